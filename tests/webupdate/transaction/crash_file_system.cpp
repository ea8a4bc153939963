/*
 * Wraps RealFileSystem to simulate a crash at a chosen operation and the loss of everything not
 * yet made durable. Every operation first counts a step; from step crashAt_ onward, each one fails
 * with EIO. Before an operation changes a folder, the folder's entries are snapshotted once:
 * regular files as hard links in a private shadow folder, links by their target text, and
 * subfolders by name. Files written through the wrapper are tracked by device and inode together
 * with their size when first seen, and Sync or SyncPath drop those records. LoseUnsynced then cuts
 * tracked files back and resets every remembered folder to its snapshot.
 */
#include "crash_file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace spisotek::webupdate::testing {

namespace {

// Normalises the path lexically and strips trailing slashes, keeping a lone "/"; for example,
// "a/b/../c/" becomes "a/c".
std::string Normal(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

// Normalises first, so "a/b/" yields "a" rather than "a/b"; a bare name yields "", which Remember
// treats as ".".
std::string ParentOf(const std::string& path) {
    return std::filesystem::path(Normal(path)).parent_path().string();
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

CrashFileSystem::CrashFileSystem(std::string shadowFolder) {
    // A folder of its own, so no name of an earlier instance's is taken for ours.
    std::string pattern = shadowFolder + "/shadow-XXXXXX";
    // mkdtemp fills in the X's in place; if it fails, the given folder itself is used as the
    // shadow.
    shadow_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : shadowFolder;
}

CrashFileSystem::~CrashFileSystem() {
    // Closes the duplicate descriptors still held for files that were never synced.
    for (auto& [key, written] : unsynced_) {
        ::close(written.copy);
    }
}

// crashAt_ of 0 never crashes; with crashAt_ 3, the first two calls pass and every later one
// fails, because crashed_ is never reset here.
bool CrashFileSystem::Step() {
    ++count_;
    if (crashAt_ != 0 && count_ >= crashAt_) {
        crashed_ = true;
    }
    if (crashed_) {
        errno = EIO;
        return false;
    }
    return true;
}

// Only the first call per folder records anything, so the snapshot holds the state before the
// first change since the folder was last synced or since the last loss.
void CrashFileSystem::Remember(const std::string& folder) {
    const std::string key = Normal(folder.empty() ? "." : folder);
    if (snapshots_.count(key) != 0) {
        return;
    }
    Snapshot& snapshot = snapshots_[key];
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is not snapshotted as a folder;
    // a missing folder is recorded with existed false and skipped on loss.
    snapshot.existed = std::filesystem::is_directory(std::filesystem::symlink_status(key, error));
    if (!snapshot.existed) {
        return;
    }
    for (const auto& item : std::filesystem::directory_iterator(key, error)) {
        const std::string name = item.path().filename().string();
        const std::string path = key + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            continue;
        }
        Entry entry;
        if (S_ISREG(info.st_mode)) {
            entry.kind = os::FileKind::kRegular;
            entry.shadow = shadow_ + "/" + std::to_string(++shadowCount_);
            // The hard link keeps the original inode alive after the name is replaced or removed;
            // it needs the shadow folder on the same file system.
            if (::link(path.c_str(), entry.shadow.c_str()) != 0) {
                std::abort();  // the simulation would restore the wrong file
            }
        } else if (S_ISLNK(info.st_mode)) {
            entry.kind = os::FileKind::kLink;
            entry.link = std::filesystem::read_symlink(path, error).string();
        } else if (S_ISDIR(info.st_mode)) {
            entry.kind = os::FileKind::kFolder;
        } else {
            continue;
        }
        snapshot.entries.emplace(name, std::move(entry));
    }
}

void CrashFileSystem::RememberParent(const std::string& path) {
    Remember(ParentOf(path));
}

// Keyed by device and inode, so several descriptors for one file share a record; the size at first
// sight is the size restored on loss.
void CrashFileSystem::Track(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return;
    }
    const auto key = std::make_pair(info.st_dev, info.st_ino);
    if (unsynced_.count(key) == 0) {
        // The duplicate descriptor lets the file be truncated later, even after the caller closes
        // its descriptor or the name is removed.
        unsynced_[key] = Written{::dup(fd), info.st_size};
    }
}

// Drops the file's record, making its current contents survive a later loss.
void CrashFileSystem::Synced(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return;
    }
    const auto it = unsynced_.find(std::make_pair(info.st_dev, info.st_ino));
    if (it != unsynced_.end()) {
        ::close(it->second.copy);
        unsynced_.erase(it);
    }
}

void CrashFileSystem::LoseUnsynced() {
    // Marks the wrapper crashed, so every later operation fails as well.
    crashed_ = true;
    for (auto& [key, written] : unsynced_) {
        // A file removed since is cut back all the same: a shadow name may still hold it.
        [[maybe_unused]] const int cut = ::ftruncate(written.copy, written.synced);
        ::close(written.copy);
    }
    unsynced_.clear();
    // Parents first: a folder whose own entry was lost is not brought back.
    std::vector<std::string> folders;
    for (const auto& [folder, snapshot] : snapshots_) {
        folders.push_back(folder);
    }
    // Shorter paths come first, so a parent such as "d" is reset before "d/sub"; a child removed
    // by its parent's reset then fails the folder check below and is skipped.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::error_code error;
    for (const std::string& folder : folders) {
        const Snapshot& snapshot = snapshots_[folder];
        if (!snapshot.existed ||
            !std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
            continue;
        }
        std::vector<std::string> present;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            present.push_back(item.path().filename().string());
        }
        // Any entry not present in the snapshot is removed together with everything under it.
        for (const std::string& name : present) {
            if (snapshot.entries.count(name) == 0) {
                RemoveTree(folder + "/" + name);
            }
        }
        for (const auto& [name, entry] : snapshot.entries) {
            const std::string path = folder + "/" + name;
            struct stat now {};
            const bool exists = ::lstat(path.c_str(), &now) == 0;
            switch (entry.kind) {
                case os::FileKind::kRegular: {
                    struct stat kept {};
                    ::lstat(entry.shadow.c_str(), &kept);
                    // A different inode means the name was replaced (for example, by rename), so
                    // the shadow's inode is linked back under the old name.
                    if (!exists || now.st_ino != kept.st_ino) {
                        RemoveTree(path);
                        ::link(entry.shadow.c_str(), path.c_str());
                    }
                    break;
                }
                case os::FileKind::kLink:
                    if (!exists || !S_ISLNK(now.st_mode) ||
                        std::filesystem::read_symlink(path, error).string() != entry.link) {
                        RemoveTree(path);
                        ::symlink(entry.link.c_str(), path.c_str());
                    }
                    break;
                case os::FileKind::kFolder:
                    if (!exists || !S_ISDIR(now.st_mode)) {
                        RemoveTree(path);
                        ::mkdir(path.c_str(), 0777);
                    }
                    break;
                case os::FileKind::kOther:
                    break;
            }
        }
    }
    // After the loss nothing counts as remembered, so a later call starts a fresh snapshot.
    snapshots_.clear();
}

std::optional<os::TempFile> CrashFileSystem::CreateTempFile(const std::string& directory) {
    if (!Step()) {
        return std::nullopt;
    }
    // Remembers the folder itself, since the new temporary file appears in it.
    Remember(directory);
    auto temp = os::RealFileSystem::Instance().CreateTempFile(directory);
    if (temp) {
        Track(temp->fd);
    }
    return temp;
}

bool CrashFileSystem::WriteAll(int fd, const char* data, std::size_t size) {
    if (!Step()) {
        return false;
    }
    // Tracked before writing, so the size kept is the size from before this write.
    Track(fd);
    return os::RealFileSystem::Instance().WriteAll(fd, data, size);
}

bool CrashFileSystem::Close(int fd) {
    if (!Step()) {
        ::close(fd);  // the descriptor goes anyway, as close(2) has it
        errno = EIO;
        return false;
    }
    return os::RealFileSystem::Instance().Close(fd);
}

bool CrashFileSystem::Rename(const std::string& from, const std::string& to) {
    if (!Step()) {
        return false;
    }
    // Both folders are remembered, since a rename can remove a name from one and add a name to the
    // other.
    RememberParent(from);
    RememberParent(to);
    return os::RealFileSystem::Instance().Rename(from, to);
}

bool CrashFileSystem::Remove(const std::string& path) {
    if (!Step()) {
        return false;
    }
    RememberParent(path);
    return os::RealFileSystem::Instance().Remove(path);
}

std::optional<std::vector<std::string>> CrashFileSystem::List(const std::string& folder) {
    if (!Step()) {
        return std::nullopt;
    }
    // Reads such as this one count a step but change nothing, so they snapshot nothing.
    return os::RealFileSystem::Instance().List(folder);
}

int CrashFileSystem::OpenForAppend(const std::string& path) {
    if (!Step()) {
        return -1;
    }
    RememberParent(path);
    const int fd = os::RealFileSystem::Instance().OpenForAppend(path);
    if (fd >= 0) {
        Track(fd);
    }
    return fd;
}

std::optional<std::string> CrashFileSystem::Read(const std::string& path, std::size_t limit) {
    if (!Step()) {
        return std::nullopt;
    }
    return os::RealFileSystem::Instance().Read(path, limit);
}

bool CrashFileSystem::MakeFolder(const std::string& path) {
    if (!Step()) {
        return false;
    }
    // Walks each prefix of the path and remembers the parent of every level that does not exist
    // yet; for "a/b/c" with only "a" present, "a" and the not-yet-existing "a/b" are remembered.
    const std::string normal = Normal(path);
    // Starting at 1 keeps the leading "/" of an absolute path from producing an empty level.
    for (std::size_t pos = 1; pos <= normal.size(); ++pos) {
        if (pos == normal.size() || normal[pos] == '/') {
            const std::string level = normal.substr(0, pos);
            struct stat info {};
            if (::lstat(level.c_str(), &info) != 0) {
                RememberParent(level);
            }
        }
    }
    return os::RealFileSystem::Instance().MakeFolder(path);
}

bool CrashFileSystem::Sync(int fd) {
    if (!Step()) {
        return false;
    }
    // No real sync is made; the file only stops being tracked as unsynced.
    Synced(fd);
    return true;
}

std::optional<os::FileInfo> CrashFileSystem::Status(const std::string& path) {
    if (!Step()) {
        return std::nullopt;
    }
    return os::RealFileSystem::Instance().Status(path);
}

bool CrashFileSystem::HardLink(const std::string& existing, const std::string& name) {
    if (!Step()) {
        return false;
    }
    RememberParent(name);
    return os::RealFileSystem::Instance().HardLink(existing, name);
}

bool CrashFileSystem::MakeSymbolicLink(const std::string& contents, const std::string& name) {
    if (!Step()) {
        return false;
    }
    RememberParent(name);
    return os::RealFileSystem::Instance().MakeSymbolicLink(contents, name);
}

std::optional<std::string> CrashFileSystem::ReadSymbolicLink(const std::string& path) {
    if (!Step()) {
        return std::nullopt;
    }
    return os::RealFileSystem::Instance().ReadSymbolicLink(path);
}

bool CrashFileSystem::RemoveFolder(const std::string& path) {
    if (!Step()) {
        return false;
    }
    RememberParent(path);
    return os::RealFileSystem::Instance().RemoveFolder(path);
}

bool CrashFileSystem::SetMode(const std::string& path, unsigned mode) {
    if (!Step()) {
        return false;
    }
    // Mode changes are not recorded, so LoseUnsynced leaves them as they are.
    return os::RealFileSystem::Instance().SetMode(path, mode);
}

bool CrashFileSystem::SyncPath(const std::string& path) {
    if (!Step()) {
        return false;
    }
    struct stat info {};
    if (::lstat(path.empty() ? "." : path.c_str(), &info) != 0) {
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // Syncing a folder drops its snapshot, so its current entries survive a later loss.
        snapshots_.erase(Normal(path.empty() ? "." : path));
        return true;
    }
    // The file is opened only to find its device and inode for Synced.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    Synced(fd);
    ::close(fd);
    return true;
}

std::optional<std::uint64_t> CrashFileSystem::FreeSpace(const std::string& path) {
    if (!Step()) {
        return std::nullopt;
    }
    return os::RealFileSystem::Instance().FreeSpace(path);
}

}  // namespace spisotek::webupdate::testing
