/*
 * Owns the served site tree for one publisher run. The constructor takes a non-blocking exclusive
 * flock, builds softupdate/spisotek as real folders, deletes files a killed run staged and makes a
 * fresh hidden staging folder. Stage fills that folder while StageControlFile prepares the control
 * file. Commit dates the folders the served control file names as retired, renames the staging
 * folder into service, commits the control file and removes expired publications; the destructor
 * discards anything uncommitted before releasing the lock.
 */
#include "tools/publish/site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/error_text.h"
#include "tools/publish/publication.h"
#include "tools/publish/publish_error.h"
#include "webupdate/os/file_system.h"

namespace spisotek::publish {

namespace {

constexpr const char* kLockName = ".spisotek-publish.lock";
constexpr const char* kStagingPrefix = ".staging-";

// Reads errno when called, so it must come before anything that could change errno.
PublishError SystemError(const std::string& path, const std::string& what) {
    return PublishError(path + ": " + what + ": " + platform::SystemErrorText(errno));
}

// A link planted in the site would have the publication written, and old publications
// cleaned up, wherever it points; so the tree is taken only as real folders.
PublishError LinkError(const std::string& path) {
    return PublishError(path + ": is a symbolic link; the site folder must hold real folders only");
}

// EEXIST is accepted so reruns work, and lstat then refuses a link and reports a non-folder as
// ENOTDIR.
void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        throw SystemError(path, "cannot create the folder");
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        throw SystemError(path, "cannot create the folder");
    }
    if (S_ISLNK(info.st_mode)) {
        throw LinkError(path);
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        throw SystemError(path, "cannot create the folder");
    }
}

// The folder the operator named, with any missing parents; the named folder itself may be a
// link, since the operator chose it.
void MakeSiteFolder(const std::string& path) {
    // The error from create_directories only feeds the message; stat follows links, so a named
    // folder that links to a folder is accepted.
    std::error_code error;
    std::filesystem::create_directories(path, error);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw PublishError(path + ": not a folder" +
                           (error ? ": " + platform::SystemErrorText(error.value()) : ""));
    }
}

// Makes renames inside the folder survive a power cut.
void SyncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// "p" + yyyymmdd + "-" + hhmmss, optionally "-" + a number: the folders this tool made.
bool IsPublicationFolder(std::string_view name) {
    // "p20261212-140509" has 16 characters with '-' at index 9; "p20261212-140509-2" adds '-' at
    // index 16 and digits after it; a 17-character name would end in a lone '-'.
    if (name.size() < 16 || name[0] != 'p' || name[9] != '-') {
        return false;
    }
    for (size_t i = 1; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (i == 9 || (i == 16 && name.size() > 16)) {
            if (name[i] != '-') {
                return false;
            }
        } else if (!digit) {
            return false;
        }
    }
    return name.size() != 17;  // a "-" must be followed by a number
}

std::vector<std::string> FolderNames(const std::string& path) {
    std::vector<std::string> names;
    // An unreadable folder gives no names; '.' and '..' are included, and callers either skip them
    // or never match them.
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

// The files a publisher stages beside the served ones are named like every new file written
// in place of another (webupdate/os/temp_folder.h); under the site's lock, any there were left
// by a publisher that was killed.
bool IsStagedFile(std::string_view name) {
    return name.size() == 12 && name.substr(0, 4) == "WUPD" && name.substr(8) == ".TMP";
}

void RemoveStagedFiles(const std::string& folder) {
    for (const std::string& name : FolderNames(folder)) {
        if (IsStagedFile(name)) {
            ::unlink((folder + name).c_str());
        }
    }
}

// The folder of a served address below the site path ("p20261212-140509" of
// ".../softupdate/spisotek/p20261212-140509/baza.dat"), or its relative path.
std::optional<std::string> RelativeSitePath(const std::string& url) {
    // kSitePath is found as a path segment anywhere in the address, so scheme, host and any prefix
    // before it do not matter.
    const std::string marker = std::string("/") + kSitePath + "/";
    const auto at = url.find(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string relative = url.substr(at + marker.size());
    // The result is appended to spisotekDir_, so an empty or absolute remainder and any '.' or
    // '..' component are refused.
    if (relative.empty() || relative.front() == '/') {
        return std::nullopt;
    }
    for (const auto& part : std::filesystem::path(relative)) {
        if (part == ".." || part == ".") {
            return std::nullopt;
        }
    }
    return relative;
}

}  // namespace

SiteFolder::SiteFolder(const std::string& siteDir) : siteDir_(siteDir) {
    MakeSiteFolder(siteDir_);
    if (siteDir_.back() != '/') {
        siteDir_ += '/';
    }
    const std::string lockPath = siteDir_ + kLockName;
    // O_NOFOLLOW refuses a lock file that is a link; LOCK_NB makes a second publisher fail at once
    // instead of waiting.
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (lockFd_ < 0) {
        throw SystemError(siteDir_, "cannot write in the site folder");
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        throw PublishError(siteDir_ + ": another publication into this folder is running");
    }
    // A throwing constructor runs no destructor, so the catch below closes the lock descriptor
    // itself.
    try {
        // Each level is made with MakeFolder, which refuses links; the substr drops the trailing
        // '/' of spisotekDir_ for mkdir and lstat.
        MakeFolder(siteDir_ + "softupdate");
        spisotekDir_ = siteDir_ + kSitePath + "/";
        MakeFolder(spisotekDir_.substr(0, spisotekDir_.size() - 1));
        RefuseLinks(spisotekDir_);
        // Done only after the lock is taken, so any staged file found was left by a publisher no
        // longer running.
        RemoveStagedFiles(spisotekDir_);
        std::string pattern = spisotekDir_ + kStagingPrefix + "XXXXXX";
        // mkdtemp makes the folder mode 0700; the chmod widens it to 0755 so the web server can
        // read the publication once it is renamed into place.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw SystemError(spisotekDir_, "cannot write in the site folder");
        }
        ::chmod(pattern.c_str(), 0755);
        staging_ = pattern + "/";
    } catch (...) {
        ::close(lockFd_);
        throw;
    }
}

// Descends only into publication-named folders; any other entry is checked only for being a link
// itself.
void SiteFolder::RefuseLinks(const std::string& folder) {
    for (const std::string& name : FolderNames(folder)) {
        struct stat info {};
        if (name != "." && name != ".." && ::lstat((folder + name).c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                throw LinkError(folder + name);
            }
            if (S_ISDIR(info.st_mode) && IsPublicationFolder(name)) {
                RefuseLinks(folder + name + "/");
            }
        }
    }
}

SiteFolder::~SiteFolder() {
    control_.reset();  // while the lock still keeps other publishers out
    // Empty once Commit renamed the staging folder, so a publication put in service is never
    // removed here.
    if (!staging_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(staging_, ignored);
    }
    ::close(lockFd_);
}

std::optional<webupdate::format::ProfileFile> SiteFolder::ServedControl() const {
    return webupdate::format::ProfileFile::Load(spisotekDir_ + kControlFileName);
}

std::optional<std::string> SiteFolder::ServedFile(const std::string& url) const {
    const auto relative = RelativeSitePath(url);
    if (!relative) {
        return std::nullopt;
    }
    const std::string path = spisotekDir_ + *relative;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return path;
}

std::string SiteFolder::NewFolderName(webupdate::format::CivilTime now) const {
    std::string base(1, 'p');
    base += webupdate::format::FormatCivilTime(now, "yyyymmdd-hhnnss", '/', ':');
    std::string name = base;
    // Appends -2, -3 and so on until no entry has the name; a second publication within the same
    // second gets p20261212-140509-2.
    for (int n = 2; ::access((spisotekDir_ + name).c_str(), F_OK) == 0; ++n) {
        name = base + "-" + std::to_string(n);
    }
    return name;
}

std::string SiteFolder::StagedPath(const std::string& name) const {
    return staging_ + name;
}

void SiteFolder::Stage(const std::string& name, std::string_view bytes) {
    const std::string path = StagedPath(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw SystemError(path, "cannot write");
    }
    const bool written =
        webupdate::os::RealFileSystem::Instance().WriteAll(fd, bytes.data(), bytes.size()) &&
        ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // The write's errno is saved because close may overwrite it; when only close fails, close's
    // own errno is reported.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : writeError;
        throw SystemError(path, "cannot write");
    }
}

std::string SiteFolder::StageControlFile(const std::string& controlText) {
    const std::string control = spisotekDir_ + kControlFileName;
    webupdate::os::FileSystem& fs = webupdate::os::RealFileSystem::Instance();
    if (auto created = webupdate::os::ReplacingFile::Create(fs, control)) {
        control_.emplace(std::move(*created));
    }
    // Readable by the web server whatever the operator's umask.
    if (!control_ || !control_->Write(controlText) || !fs.SetMode(control_->Path(), 0644) ||
        !control_->CloseForWriter()) {
        PublishError error = SystemError(control, "cannot stage the control file");
        control_.reset();
        throw error;
    }
    return control_->Path();
}

bool SiteFolder::WithdrawSignature(const std::string& signatureName) {
    const std::string path = spisotekDir_ + signatureName;
    if (::unlink(path.c_str()) == 0) {
        SyncFolder(spisotekDir_);
        return true;
    }
    if (errno != ENOENT) {
        throw SystemError(path, "cannot remove the previous publication's signature");
    }
    return false;
}

void SiteFolder::Commit(const std::string& folder, const Retention& retention) {
    // The folders the control file served until now name the publication clients may still
    // be fetching from.
    std::set<std::string> keep{folder};
    if (const auto served = ServedControl()) {
        const int count = served->ReadInteger("files", "count", 0);
        // The loop is capped at 100000 entries against a damaged count; only the first component
        // of each relative path, the publication folder, is kept.
        for (int i = 1; i <= count && i <= 100000; ++i) {
            const std::string url = served->ReadString("file" + std::to_string(i), "url");
            if (const auto relative = RelativeSitePath(url)) {
                keep.insert(std::filesystem::path(*relative).begin()->string());
            }
        }
    }

    // Dated before the control file is replaced, so that no moment exists in which a folder
    // is retired but still carries the older date of its making.
    std::set<std::string> retiring;
    for (const std::string& name : keep) {
        if (name != folder && IsPublicationFolder(name)) {
            retiring.insert(spisotekDir_ + name);
        }
    }
    MarkRetired(retiring, retention.now);

    // Synced before the rename so the staged files' entries are on disk when the folder comes into
    // service.
    SyncFolder(staging_);
    const std::string target = spisotekDir_ + folder;
    if (::rename(staging_.substr(0, staging_.size() - 1).c_str(), target.c_str()) != 0) {
        throw SystemError(target, "cannot put the publication in place");
    }
    // Cleared at once so the destructor no longer removes the folder now in service.
    staging_.clear();
    // On failure the newly placed folder is removed, so the control file still served names only
    // folders that remain.
    if (!control_->Commit()) {
        PublishError error =
            SystemError(control_->Target(), "cannot put the control file in place");
        std::error_code ignored;
        std::filesystem::remove_all(target, ignored);
        throw error;
    }
    SyncFolder(spisotekDir_);
    // Cleanup runs after the new control file is in service; keep holds both the new folder and
    // those the replaced control file named.
    RemoveOldPublications(keep, retention);
}

void SiteFolder::RemoveOldPublications(const std::set<std::string>& keep,
                                       const Retention& retention) const {
    for (const std::string& name : FolderNames(spisotekDir_)) {
        // Staging folders found here are removed regardless of age; this run's own one has been
        // renamed already.
        const bool leftover = name.rfind(kStagingPrefix, 0) == 0;
        // A publication folder goes only when not in keep and retired at least keepMinutes ago:
        // with 1440, one retired at noon goes with the first publication from noon the next day.
        const bool expired = IsPublicationFolder(name) && keep.count(name) == 0 &&
                             RetentionOver(spisotekDir_ + name, retention);
        if (expired || leftover) {
            std::error_code ignored;
            std::filesystem::remove_all(spisotekDir_ + name, ignored);
        }
    }
}

}  // namespace spisotek::publish
