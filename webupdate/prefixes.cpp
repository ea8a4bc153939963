#include "webupdate/prefixes.h"

#include "platform/cp1250.h"
#include "platform/program_folder.h"
#include "webupdate/os/temp_folder.h"

namespace spisotek::webupdate {

namespace {

// A directory as markers insert it: with a trailing separator, then the
// separator dropped again after a drive ("C:\WINDOWS") or a dot added
// otherwise ("/opt/." ; a root "C:\" becomes "C:\.").
std::string NormaliseDirectory(std::string dir) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    if (dir.size() > 3 && dir[1] == ':') {
        dir.pop_back();
    } else {
        dir += '.';
    }
    return dir;
}

}  // namespace

std::string DefaultPrefixPath(const std::string& name) {
    std::string dir;
    if (name == "APP") {
        dir = platform::CurrentFolder();
    } else if (name == "TMP") {
        // The user's private temp folder; unknown when it is refused.
        dir = os::PrivateTempFolder().value_or(std::string());
    } else if (name == "PF") {
        dir = "/opt";
    } else {
        // WIN, SYS and anything else have no directory here.
        return {};
    }
    if (dir.empty()) {
        return {};
    }
    return NormaliseDirectory(std::move(dir));
}

std::string ExpandPrefixText(std::string value,
                             const std::function<std::string(const std::string&)>& prefixPath) {
    std::size_t open = std::string::npos;
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] == '{' && open == std::string::npos) {
            open = i;
        } else if (value[i] == '}' && open != std::string::npos) {
            const std::string name =
                platform::ToUpperCp1250(std::string_view(value).substr(open + 1, i - open - 1));
            const std::string dir = prefixPath(name);
            const std::size_t start = open;
            open = std::string::npos;
            if (!dir.empty()) {
                value.replace(start, i - start + 1, dir);
                // Scanning resumes after the inserted directory: a folder
                // whose name holds braces must not be expanded again, or a
                // current directory named "{APP}" would never end.
                i = start + dir.size();
                continue;
            }
        }
        ++i;
    }
    return value;
}

}  // namespace spisotek::webupdate
