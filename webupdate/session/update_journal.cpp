/*
 * Implements the journal with POSIX file calls. Begin creates, for each distinct folder that
 * exists, an mkdtemp backup folder inside it, then hard-links or copies each regular file there
 * while recording the original's device and inode. Undo deletes files that were not recorded, then
 * renames each backup back over any name whose current device or inode differs. Discard then
 * removes the backup folders. Names on the keep list and names with the backup prefix are skipped
 * by both Begin and Undo.
 */
#include "webupdate/session/update_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/file_names.h"

namespace spisotek::webupdate::session {

namespace {

// Regular files whose names start with this prefix are never recorded and never deleted by Undo.
constexpr char kBackupPrefix[] = ".spisotek-backup-";

// "", "." and "./" all become "", so Begin's seen set treats them as one folder. Any other folder
// gets a trailing '/' so that path + name works: "data" becomes "data/".
std::string FolderPath(const std::string& folder) {
    if (folder.empty() || folder == "." || folder == "./") {
        return {};
    }
    std::string path = platform::ToSlashes(folder);
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

// Regular files directly inside `folder` ("" is the working folder).
std::vector<std::string> RegularFiles(const std::string& folder) {
    std::vector<std::string> names;
    // If the folder cannot be opened the list is empty: Begin records nothing there and Undo
    // deletes nothing there.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // lstat does not follow links, so symlinks, directories (including "." and "..") and
        // backup folders are not listed.
        if (::lstat((folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    // With default options copy_file fails if the target exists; the backup folder is fresh, so it
    // starts empty.
    return std::filesystem::copy_file(from, to, error) && !error;
}

}  // namespace

UpdateJournal::~UpdateJournal() {
    Discard();
}

bool UpdateJournal::IsKept(const std::string& name) const {
    return name.rfind(kBackupPrefix, 0) == 0 ||
           std::find(keep_.begin(), keep_.end(), name) != keep_.end();
}

bool UpdateJournal::Begin(const std::vector<std::string>& folders,
                          const std::vector<std::string>& keep) {
    // Starting again drops the backups of an earlier Begin.
    Discard();
    keep_ = keep;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        const std::string path = FolderPath(folder);
        // A second spelling of the same normalised path is skipped, so no folder is backed up
        // twice.
        if (!seen.insert(path).second) {
            continue;
        }
        struct stat info {};
        // The folder is missing now. It is recorded with no files and no backup folder, so Undo
        // deletes every unkept file that appears there, and Discard skips it.
        if (!path.empty() && ::stat(path.c_str(), &info) != 0) {
            // A folder the update will create: undoing removes what it got.
            folders_.push_back({path, {}, {}});
            continue;
        }
        folders_.push_back({path, {}, {}});
        // The first failure drops everything, including backups already made for earlier folders,
        // so Begin either returns true or leaves nothing behind.
        if (!Keep(folders_.back())) {
            Discard();
            return false;
        }
    }
    return true;
}

bool UpdateJournal::Keep(Folder& folder) {
    // mkdtemp replaces the X's in place and creates the folder inside folder.path; a failure here,
    // such as a folder without write permission, fails Begin.
    std::string pattern = folder.path + kBackupPrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    folder.backupFolder = pattern + "/";
    for (const std::string& name : RegularFiles(folder.path)) {
        if (IsKept(name)) {
            continue;
        }
        const std::string path = folder.path + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return false;
        }
        // Device and inode identify the original file, even when the backup ends up being a copy
        // with an inode of its own.
        Kept kept{folder.backupFolder + name, info.st_dev, info.st_ino};
        // A hard link shares the original's data at no cost. If linking fails, a full copy is
        // made; only when both fail does Keep return false.
        if (::link(path.c_str(), kept.backup.c_str()) != 0 && !CopyFile(path, kept.backup)) {
            return false;
        }
        folder.files.emplace(name, kept);
    }
    return true;
}

bool UpdateJournal::Undo() {
    failures_.clear();
    for (Folder& folder : folders_) {
        for (const std::string& name : RegularFiles(folder.path)) {
            // A name that is neither recorded nor kept appeared after Begin and is removed; if the
            // unlink fails, the path is noted.
            if (!IsKept(name) && folder.files.find(name) == folder.files.end() &&
                ::unlink((folder.path + name).c_str()) != 0) {
                failures_.push_back(folder.path + name);
            }
        }
        for (const auto& [name, kept] : folder.files) {
            const std::string path = folder.path + name;
            struct stat info {};
            // A matching device and inode mean the name still refers to the remembered file, so
            // nothing is moved. If the engine renamed a new file over "a.dat", the inode differs
            // and the backup is renamed back; a deleted file fails lstat and is restored the same
            // way.
            const bool same = ::lstat(path.c_str(), &info) == 0 && info.st_dev == kept.device &&
                              info.st_ino == kept.inode;
            // rename moves the backup out of the backup folder, so Discard no longer finds it
            // there.
            if (!same && ::rename(kept.backup.c_str(), path.c_str()) != 0) {
                failures_.push_back(path);
            }
        }
    }
    // Runs whatever the outcome, so after Undo the journal is empty and a second Undo changes
    // nothing.
    Discard();
    return failures_.empty();
}

void UpdateJournal::Discard() {
    for (const Folder& folder : folders_) {
        // Folders that were missing at Begin have no backup folder to remove.
        if (folder.backupFolder.empty()) {
            continue;
        }
        for (const std::string& name : RegularFiles(folder.backupFolder)) {
            ::unlink((folder.backupFolder + name).c_str());
        }
        ::rmdir(folder.backupFolder.c_str());
    }
    // After this, Undo has nothing to restore.
    folders_.clear();
}

}  // namespace spisotek::webupdate::session
