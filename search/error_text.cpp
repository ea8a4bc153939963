/*
 * Converts an error text for display: valid UTF-8 passes unchanged, and anything else is read as
 * Windows-1250.
 */
#include "platform/cp1250.h"
#include "platform/utf8.h"
#include "search/directory_search.h"

namespace spisotek::search {

std::string ErrorTextToUtf8(std::string_view what) {
    if (platform::IsValidUtf8(what)) {
        return std::string(what);
    }
    return platform::Cp1250ToUtf8(what);
}

}  // namespace spisotek::search
