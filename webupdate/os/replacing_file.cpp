/*
 * Writes a file under a temporary name beside its target, then puts it in place by rename or hard
 * link. Create makes the temp file, and Write or an outside writer fills it. CloseForWriter and
 * SyncWrittenByPath put it on the disk, and Commit or CommitIfAbsent place it. done_ marks the
 * temp file as settled, so the destructor removes it only when no commit or abandon ran.
 */
#include "webupdate/os/replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace spisotek::webupdate::os {

// Keeps the last "/": "a/b.txt" gives "a/", and "b.txt" gives "", which CreateTempFile takes as
// the current folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<ReplacingFile> ReplacingFile::Create(FileSystem& fs, const std::string& target) {
    auto temp = fs.CreateTempFile(FolderOf(target));
    if (!temp) {
        return std::nullopt;
    }
    return ReplacingFile(fs, std::move(*temp), target);
}

// The moved-from object is marked done and loses its descriptor, so its destructor neither closes
// nor removes the file now owned here.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : fs_(other.fs_),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      failed_(other.failed_),
      done_(std::exchange(other.done_, true)) {
    other.temp_.fd = -1;
}

ReplacingFile::~ReplacingFile() {
    if (done_) {
        return;
    }
    // Keeps errno so that a failure reported earlier survives the cleanup.
    const int saved = errno;
    if (temp_.fd >= 0) {
        fs_->Close(temp_.fd);
    }
    fs_->Remove(temp_.path);
    errno = saved;
}

bool ReplacingFile::Write(std::string_view bytes) {
    if (failed_ || temp_.fd < 0) {
        failed_ = true;
        return false;
    }
    failed_ = !fs_->WriteAll(temp_.fd, bytes.data(), bytes.size());
    return !failed_;
}

bool ReplacingFile::CloseForWriter() {
    if (temp_.fd < 0) {
        return !failed_;
    }
    const int fd = std::exchange(temp_.fd, -1);
    const bool synced = fs_->Sync(fd);
    // Close may overwrite errno, so the sync error is kept and reported in preference to the close
    // error.
    const int syncError = errno;
    const bool closed = fs_->Close(fd);
    if (!synced || !closed) {
        failed_ = true;
        errno = synced ? errno : syncError;
    }
    return !failed_;
}

bool ReplacingFile::SyncWrittenByPath() {
    if (temp_.fd < 0 && !failed_) {
        // Filled by another writer through the path: reopen it to put it on the disk.
        const int fd = ::open(temp_.path.c_str(), O_RDONLY | O_CLOEXEC);
        failed_ = fd < 0 || !fs_->Sync(fd);
        if (fd >= 0) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
        }
    }
    return CloseForWriter();
}

bool ReplacingFile::Abandon() {
    const int saved = errno;
    fs_->Remove(temp_.path);
    done_ = true;
    errno = saved;
    return false;
}

bool ReplacingFile::Commit() {
    if (done_) {
        return false;
    }
    if (!SyncWrittenByPath() || !fs_->Rename(temp_.path, target_)) {
        return Abandon();
    }
    done_ = true;
    return true;
}

bool ReplacingFile::CommitIfAbsent() {
    if (done_) {
        return false;
    }
    if (!SyncWrittenByPath()) {
        return Abandon();
    }
    // link(2) refuses an existing name in the same step that gives the new one, so there is
    // no moment between a check and the placing.
    if (!fs_->HardLink(temp_.path, target_)) {
        if (errno == EEXIST) {
            return Abandon();
        }
        // A file system without hard links: the check and the rename are then two steps.
        const std::optional<FileInfo> existing = fs_->Status(target_);
        // Anything but "not found" ends the attempt, whether that is an existing target or an
        // error from Status.
        if (existing || errno != ENOENT) {
            errno = existing ? EEXIST : errno;
            return Abandon();
        }
        if (!fs_->Rename(temp_.path, target_)) {
            return Abandon();
        }
        done_ = true;
        return true;
    }
    // The target is now a second name for the written file, so removing the temp name leaves the
    // target in place.
    fs_->Remove(temp_.path);
    done_ = true;
    return true;
}

bool WriteFileReplacing(FileSystem& fs, const std::string& target, std::string_view bytes) {
    auto file = ReplacingFile::Create(fs, target);
    return file && file->Write(bytes) && file->Commit();
}

}  // namespace spisotek::webupdate::os
