#include "platform/error_text.h"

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

}  // namespace spisotek::platform
