/*
 * Turns names written the Windows way into paths that exist here. ExistingPath walks a path one
 * component at a time, keeping each component that exists as written. A missing component is
 * looked up with MatchingEntry, which scans the folder once and compares names after Windows-1250
 * upper-casing. Exists uses lstat, so a dangling symbolic link still counts as present.
 */
#include "platform/file_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "platform/cp1250.h"

namespace spisotek::platform {

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::optional<std::string> MatchingEntry(const std::string& folder, const std::string& name,
                                         bool* ambiguous) {
    const std::string wanted = ToUpperCp1250(name);
    std::optional<std::string> match;
    std::error_code error;
    // An unreadable folder gives no match and leaves `ambiguous` unset.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
         !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (ToUpperCp1250(candidate) == wanted) {
            if (match) {
                if (ambiguous != nullptr) {
                    *ambiguous = true;
                }
                // The scan stops at the second match, so a folder holding "a.txt" and "A.TXT"
                // answers nothing for "a.TXT".
                return std::nullopt;
            }
            match = candidate;
        }
    }
    return match;
}

std::string ToSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

std::string ExistingPath(const std::string& path) {
    if (path.empty() || Exists(path)) {
        return path;
    }
    // Walk the components; keep each one that exists as written.
    std::string resolved;
    std::size_t start = 0;
    if (path.front() == '/') {
        resolved = "/";
        start = 1;
    }
    // Empty parts from doubled or trailing slashes are skipped, so the result drops them;
    // "Data//x/" resolves to "Data/x".
    while (start <= path.size()) {
        std::size_t cut = path.find('/', start);
        if (cut == std::string::npos) {
            cut = path.size();
        }
        const std::string part = path.substr(start, cut - start);
        if (!part.empty()) {
            const std::string folder = resolved;
            std::string next =
                folder.empty() || folder.back() == '/' ? folder + part : folder + "/" + part;
            // For example, "DATA/lista.txt" with only "Data/LISTA.TXT" on disk first becomes
            // "Data", then "Data/LISTA.TXT". "." and ".." are kept as written and never matched.
            if (!Exists(next) && part != "." && part != "..") {
                const auto match = MatchingEntry(folder, part);
                if (!match) {
                    // One unresolvable component returns the whole input unchanged, not a partly
                    // resolved path.
                    return path;
                }
                next = folder.empty() || folder.back() == '/' ? folder + *match
                                                              : folder + "/" + *match;
            }
            resolved = std::move(next);
        }
        start = cut + 1;
    }
    return resolved;
}

}  // namespace spisotek::platform
