#include "platform/error_text.h"

#include <cstring>

#include "platform/cp1250.h"
#include "platform/utf8.h"

namespace spisotek::platform {

std::string ErrorTextToUtf8(std::string_view what) {
    if (IsValidUtf8(what)) {
        return std::string(what);
    }
    return Cp1250ToUtf8(what);
}

std::string ExceptionText(const std::exception& error) {
    return ErrorTextToUtf8(error.what());
}

std::string SystemErrorText(int code) {
    char buffer[256];
    // The GNU variant: it may answer with its own static text instead of the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace spisotek::platform
