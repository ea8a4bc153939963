/*
 * Checks names the helper is given: RelativeName turns "\" into "/" and rejects empty, rooted,
 * drive-letter, folder-ending or ".."-bearing names; CrossesSymlink checks each folder on the way
 * below a base with lstat.
 */
#include "webupdate/helper/safe_names.h"

#include <sys/stat.h>

namespace spisotek::webupdate::helper {

std::optional<std::string> RelativeName(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (path.empty() || path.front() == '/' || path.back() == '/' ||
        (path.size() >= 2 && path[1] == ':')) {
        return std::nullopt;
    }
    // Each part between slashes is compared whole, so "a/../b" fails at its second part while
    // "a..b" passes; since the name cannot end in "/", the last part ends at size() and start then
    // passes it.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (std::string_view(path).substr(start, end - start) == "..") {
            return std::nullopt;
        }
        start = end + 1;
    }
    return path;
}

bool CrossesSymlink(const std::string& base, const std::string& relative, bool lastToo) {
    // Each prefix ending before a slash is checked in turn: base "/d/" with "x/y/z" tests "/d/x",
    // then "/d/x/y", then "/d/x/y/z" only when lastToo is set.
    for (size_t slash = relative.find('/');; slash = relative.find('/', slash + 1)) {
        const bool last = slash == std::string::npos;
        if (last && !lastToo) {
            return false;
        }
        const std::string part = base + relative.substr(0, last ? relative.size() : slash);
        struct stat info {};
        if (::lstat(part.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return true;
        }
        if (last) {
            return false;
        }
    }
}

}  // namespace spisotek::webupdate::helper
