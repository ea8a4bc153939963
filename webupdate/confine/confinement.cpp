/*
 * Decides whether a name from an update server may become a local path, by resolving it against
 * the real data folder and refusing what leads outside or onto the client's own files. The
 * constructor fixes the data folder's real path and resolves each own file once, storing it
 * upper-cased. Resolve walks the name one component at a time on the live file system. It matches
 * a missing component case-insensitively and follows links on the way, collecting the components
 * that do not exist yet. Folder, Target and Source choose whether the final link is followed and
 * whether the result is a folder, then add the own-file check.
 */
#include "webupdate/confine/confinement.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "platform/cp1250.h"
#include "platform/file_names.h"

namespace spisotek::webupdate::confine {

namespace {

constexpr char kOutside[] = "lies outside the data folder";
constexpr char kOwnFile[] = "is one of the client's own files";
constexpr char kNoFile[] = "names no file";
constexpr char kAmbiguous[] = "matches more than one file in letter case";
constexpr char kDangling[] = "passes through a link that leads nowhere";
constexpr char kUnusable[] = "has no usable data folder";

// realpath with a null buffer allocates the result, which is copied and freed here; failure
// (missing target, dangling link) gives nothing.
std::optional<std::string> RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return std::nullopt;
    }
    std::string result(real);
    std::free(real);
    return result;
}

// Both "/a" (slash at 0) and a path without a slash give "/", so ".." never climbs above the root.
std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Avoids a double slash when joining onto the root.
std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Keeps empty components, e.g. "a//b/" gives "a", "", "b", "" and "" gives one empty part; Resolve
// skips them.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

Confinement::Confinement(const std::string& dataFolder, std::vector<std::string> ownFiles) {
    const std::string given = platform::ToSlashes(dataFolder);
    struct stat info {};
    if (given.empty() || given.front() != '/' || ::stat(given.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return;
    }
    const std::optional<std::string> real = RealPath(given);
    if (!real) {
        return;
    }
    // The trailing slash makes the later prefix test exact: "/home/u/data/" is not a prefix of
    // "/home/u/data2/x".
    dataFolder_ = *real == "/" ? *real : *real + "/";
    ownFiles.emplace_back(kSettingsFileName);
    for (const std::string& own : ownFiles) {
        const std::string path = platform::ToSlashes(own);
        if (path.empty()) {
            continue;
        }
        // Resolved as a target would be, so that any spelling of it meets the same path.
        const Resolution resolved = Resolve(dataFolder_, path, false, false);
        // A refused resolution may carry no path (ambiguous, dangling), and then the name as
        // written is stored instead; an own file outside the data folder keeps its resolved path.
        ownUpper_.push_back(platform::ToUpperCp1250(resolved.path.empty() ? path : resolved.path));
    }
}

bool Confinement::IsOwn(const std::string& path) const {
    const std::string upper = platform::ToUpperCp1250(path);
    for (const std::string& own : ownUpper_) {
        if (upper == own) {
            return true;
        }
    }
    // The remainder after the data folder's length is looked at only when the path is longer, so
    // the data folder itself is never a backup.
    if (upper.size() <= dataFolder_.size()) {
        return false;
    }
    const std::string backup = platform::ToUpperCp1250(kBackupPrefix);
    // Any component of the part below the data folder that starts with the prefix counts, e.g.
    // "sub/.SPISOTEK-BACKUP-3/x" matches at its second component.
    for (const std::string& part : Components(upper.substr(dataFolder_.size()))) {
        if (part.rfind(backup, 0) == 0) {
            return true;
        }
    }
    return false;
}

Resolution Confinement::Resolve(const std::string& base, const std::string& name, bool followLast,
                                bool folder) const {
    if (dataFolder_.empty()) {
        return {{}, kUnusable};
    }
    const std::string path = platform::ToSlashes(name);
    // Everything is walked from a real, link-free folder: the root or the data folder.
    std::string current = !path.empty() && path.front() == '/' ? "/" : base;
    // The trailing slash is dropped so Join and Parent see a plain path.
    if (current.size() > 1 && current.back() == '/') {
        current.pop_back();
    }
    std::vector<std::string> missing;  // components below the last one that exists
    const std::vector<std::string> parts = Components(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." first cancels a component that does not exist yet, and only otherwise climbs
            // from the real folder, so "new/../x" stays where it began.
            if (!missing.empty()) {
                missing.pop_back();
            } else {
                current = Parent(current);
            }
            continue;
        }
        // Once one component is missing, nothing below it can exist, so the rest is only
        // collected.
        if (!missing.empty()) {
            missing.push_back(part);
            continue;
        }
        std::string candidate = Join(current, part);
        struct stat info {};
        // lstat, not stat, so a link is seen as a link and followed only by the choice below.
        if (::lstat(candidate.c_str(), &info) != 0) {
            bool ambiguous = false;
            const std::optional<std::string> match =
                platform::MatchingEntry(current, part, &ambiguous);
            if (ambiguous) {
                return {{}, kAmbiguous};
            }
            if (!match) {
                missing.push_back(part);
                continue;
            }
            candidate = Join(current, *match);
            if (::lstat(candidate.c_str(), &info) != 0) {
                missing.push_back(part);
                continue;
            }
        }
        // Every link before the last component is replaced by its real path; the last one is
        // followed only for a read source or a folder.
        if (S_ISLNK(info.st_mode) && (!last || followLast || folder)) {
            const std::optional<std::string> real = RealPath(candidate);
            if (!real) {
                return {{}, kDangling};
            }
            current = *real;
        } else {
            current = candidate;
        }
    }
    std::string resolved = current;
    for (const std::string& part : missing) {
        resolved = Join(resolved, part);
    }
    if (folder && resolved.back() != '/') {
        resolved += '/';
    }
    const std::string inside = dataFolder_.substr(0, dataFolder_.size() - 1);
    const bool isData = resolved == dataFolder_ || resolved == inside;
    // The data folder itself, with or without its slash, is inside; anything else must begin with
    // dataFolder_ including its slash.
    if (!isData && resolved.rfind(dataFolder_, 0) != 0) {
        return {resolved, kOutside};
    }
    // The data folder itself can be a folder answer but never a file.
    if (isData && !folder) {
        return {resolved, kNoFile};
    }
    return {resolved, {}};
}

Resolution Confinement::Folder(const std::string& name) const {
    Resolution resolution = Resolve(dataFolder_, name, true, true);
    // The resolved folder ends with "/", which is cut off so it can equal an own path stored
    // without one.
    if (resolution && IsOwn(resolution.path.substr(0, resolution.path.size() - 1))) {
        resolution.refusal = kOwnFile;
    }
    return resolution;
}

Resolution Confinement::Target(const std::string& folder, const std::string& name) const {
    const std::string path = platform::ToSlashes(name);
    if (path.empty() || path.back() == '/') {
        return {{}, kNoFile};
    }
    // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is its last
    // component.
    const std::string last = path.substr(path.rfind('/') + 1);
    if (last == "." || last == "..") {
        return {{}, kNoFile};
    }
    // An empty folder means the data folder; the final link is not followed, so a written file
    // replaces the link itself.
    Resolution resolution = Resolve(folder.empty() ? dataFolder_ : folder, path, false, false);
    if (resolution && IsOwn(resolution.path)) {
        resolution.refusal = kOwnFile;
    }
    return resolution;
}

Resolution Confinement::Source(const std::string& name) const {
    if (platform::ToSlashes(name).empty()) {
        return {{}, kNoFile};
    }
    return Resolve(dataFolder_, name, true, false);
}

}  // namespace spisotek::webupdate::confine
