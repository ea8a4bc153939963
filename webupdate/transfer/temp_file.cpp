/*
 * Implements the cleanup of transfer temp files and the replace that puts a finished file in
 * place. OwnedTempFile closes its descriptor through the borrowed file system and deletes its path
 * on destruction unless Keep() was called or Remove() already succeeded. A move hands the
 * descriptor and path to the new owner and disarms the old one, so the file is closed and deleted
 * at most once. ReplaceFile tries a plain rename first and falls back to copying into a
 * ReplacingFile beside the target only when the rename fails because the two paths are on
 * different devices.
 */
#include "webupdate/transfer/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "webupdate/os/replacing_file.h"

namespace spisotek::webupdate::transfer {

OwnedTempFile::~OwnedTempFile() {
    Close();
    if (!kept_ && !removed_ && fs_ != nullptr) {
        fs_->Remove(file_.path);
    }
}

OwnedTempFile::OwnedTempFile(OwnedTempFile&& other) noexcept
    : fs_(other.fs_), file_(std::move(other.file_)), kept_(other.kept_), removed_(other.removed_) {
    // Nulling the source's file system makes its destructor a no-op: Close returns at once and the
    // removal is skipped. The descriptor is set to -1 explicitly rather than relying on what the
    // move leaves behind.
    other.fs_ = nullptr;
    other.file_.fd = -1;
}

OwnedTempFile& OwnedTempFile::operator=(OwnedTempFile&& other) noexcept {
    if (this != &other) {
        // Destroying and rebuilding in place reuses the destructor's cleanup and the move
        // constructor's hand-over; without the self check an object would delete its own file
        // before taking it over.
        this->~OwnedTempFile();
        new (this) OwnedTempFile(std::move(other));
    }
    return *this;
}

std::optional<OwnedTempFile> OwnedTempFile::Create(os::FileSystem& fs,
                                                   const std::string& directory) {
    auto file = fs.CreateTempFile(directory);
    if (!file) {
        return std::nullopt;
    }
    return OwnedTempFile(fs, std::move(*file));
}

bool OwnedTempFile::Close() {
    if (file_.fd < 0 || fs_ == nullptr) {
        return true;
    }
    // The descriptor is cleared before closing, so a later Close, including the destructor's,
    // returns true without closing it twice.
    const int fd = std::exchange(file_.fd, -1);
    return fs_->Close(fd);
}

bool OwnedTempFile::Remove() {
    Close();
    // A file that is already gone counts as removed; either way removed_ stops the destructor from
    // trying again.
    removed_ = fs_->Remove(file_.path) || errno == ENOENT;
    return removed_;
}

bool WriteAll(int fd, const char* data, size_t size) {
    return os::RealFileSystem::Instance().WriteAll(fd, data, size);
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    return ReplaceFile(os::RealFileSystem::Instance(), from, to);
}

bool ReplaceFile(os::FileSystem& fs, const std::string& from, const std::string& to) {
    if (fs.Rename(from, to)) {
        return true;
    }
    // Only a cross-device rename is retried as a copy; any other failure returns with the rename's
    // errno.
    if (errno != EXDEV) {
        return false;
    }
    // Another file system: copy beside the target first so the final step is still a rename.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    auto beside = os::ReplacingFile::Create(fs, to);
    if (!beside) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        // An interrupted read is retried; 0 is end of file and ends the copy as a success, a
        // negative count as a failure.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!beside->Write({buffer, static_cast<size_t>(got)})) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // The source is deleted only after the commit has put the copy in place; the result stays true
    // even if that delete fails, and on any failure `from` is left as it was.
    if (ok && beside->Commit()) {
        fs.Remove(from);
        return true;
    }
    return false;
}

}  // namespace spisotek::webupdate::transfer
