#include "webupdate/format/prefixes.h"

#include "platform/cp1250.h"

namespace spisotek::webupdate::format {

std::string NormalisePrefixFolder(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    if (folder.size() > 3 && folder[1] == ':') {
        folder.pop_back();
    } else {
        folder += '.';
    }
    return folder;
}

std::string PrefixPath(const std::string& name, const PrefixFolders& folders) {
    const std::string* folder = nullptr;
    if (name == "APP") {
        folder = &folders.app;
    } else if (name == "TMP") {
        folder = &folders.tmp;
    } else if (name == "PF") {
        folder = &folders.pf;
    }
    // WIN, SYS and anything else have no folder here.
    if (folder == nullptr || folder->empty()) {
        return {};
    }
    return NormalisePrefixFolder(*folder);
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

}  // namespace spisotek::webupdate::format
