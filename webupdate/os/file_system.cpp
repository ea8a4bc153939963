/*
 * Carries out each FileSystem operation with the matching POSIX call, passing back success as a
 * bool, std::optional or descriptor and leaving errno as the call set it. The few methods with
 * more logic retry interrupted or partial writes, build folders prefix by prefix, grow a buffer
 * until a link's contents fit, and keep errno across a close.
 */
#include "webupdate/os/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/read_file.h"

namespace spisotek::webupdate::os {

RealFileSystem& RealFileSystem::Instance() {
    static RealFileSystem instance;
    return instance;
}

std::optional<TempFile> RealFileSystem::CreateTempFile(const std::string& directory) {
    return os::CreateTempFile(directory);
}

bool RealFileSystem::WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // A signal that interrupts the write before any byte goes out gives EINTR and is retried;
        // any other error ends the write with errno kept.
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write moves the pointer past the bytes already written, so only the rest is sent
        // again.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool RealFileSystem::Close(int fd) {
    return ::close(fd) == 0;
}

bool RealFileSystem::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RealFileSystem::Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::optional<std::vector<std::string>> RealFileSystem::List(const std::string& folder) {
    // An empty name reads the current folder, as the other path methods do.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

int RealFileSystem::OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

std::optional<std::string> RealFileSystem::Read(const std::string& path, std::size_t limit) {
    return platform::ReadWholeFile(path, limit);
}

bool RealFileSystem::MakeFolder(const std::string& path) {
    // Starting at 1 skips the leading "/" of an absolute path: "/a/b" creates "/a", then "/a/b";
    // an existing part gives EEXIST and is passed over.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    // EEXIST is also returned for a file of that name, so the final stat confirms that a folder is
    // really there.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RealFileSystem::Sync(int fd) {
    return ::fsync(fd) == 0;
}

std::optional<FileInfo> RealFileSystem::Status(const std::string& path) {
    struct stat info {};
    // lstat reports a symbolic link itself rather than its target, so kLink can be returned.
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    FileInfo result;
    result.kind = S_ISREG(info.st_mode)   ? FileKind::kRegular
                  : S_ISDIR(info.st_mode) ? FileKind::kFolder
                  : S_ISLNK(info.st_mode) ? FileKind::kLink
                                          : FileKind::kOther;
    // Keeps the permission bits together with setuid, setgid and sticky, and drops the file-type
    // bits.
    result.mode = info.st_mode & 07777;
    result.size = static_cast<std::uint64_t>(info.st_size);
    result.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    result.device = info.st_dev;
    result.inode = info.st_ino;
    return result;
}

bool RealFileSystem::HardLink(const std::string& existing, const std::string& name) {
    return ::link(existing.c_str(), name.c_str()) == 0;
}

bool RealFileSystem::MakeSymbolicLink(const std::string& contents, const std::string& name) {
    return ::symlink(contents.c_str(), name.c_str()) == 0;
}

std::optional<std::string> RealFileSystem::ReadSymbolicLink(const std::string& path) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        // readlink neither adds a terminator nor reports truncation, so a result that fills the
        // buffer may be cut short; the buffer then doubles (256, 512, ...) and the read is tried
        // again.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool RealFileSystem::RemoveFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0;
}

bool RealFileSystem::SetMode(const std::string& path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool RealFileSystem::SyncPath(const std::string& path) {
    // O_NOFOLLOW makes the open fail on a symbolic link instead of syncing what it points to.
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // Saved so that close cannot overwrite the fsync error the caller reads.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

std::optional<std::uint64_t> RealFileSystem::FreeSpace(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.empty() ? "." : path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // f_bavail counts blocks free to unprivileged users, leaving out the reserved ones, and
    // f_frsize is the size of those blocks.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace spisotek::webupdate::os
