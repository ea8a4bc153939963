/*
 * Wraps another FileSystem so that each operation first goes through Fails, which counts it,
 * records its kind and decides whether it fails with EIO. A failed operation never reaches the
 * inner file system, except Close, which still releases the descriptor. Every other call is passed
 * on unchanged, along with its result and errno.
 */
#include "webupdate/os/faulty_file_system.h"

#include <algorithm>
#include <cerrno>

namespace spisotek::webupdate::os {

bool FaultyFileSystem::Fails(FileOperation kind) {
    // The count and the log grow before the check, so a failed operation is numbered too; count_
    // is at least 1 here, so failAt_ 0 never matches.
    ++count_;
    log_.push_back(kind);
    // Either rule is enough: FailOperation(3) fails only the third call, while FailEvery(kWrite)
    // fails every later write whatever its number.
    if (count_ == failAt_ || std::find(failing_.begin(), failing_.end(), kind) != failing_.end()) {
        errno = EIO;
        return true;
    }
    return false;
}

std::optional<TempFile> FaultyFileSystem::CreateTempFile(const std::string& directory) {
    if (Fails(FileOperation::kCreateTemp)) {
        return std::nullopt;
    }
    return inner_.CreateTempFile(directory);
}

bool FaultyFileSystem::WriteAll(int fd, const char* data, std::size_t size) {
    // The short-circuit keeps the inner write from running when this one fails, so no bytes reach
    // the file.
    return !Fails(FileOperation::kWrite) && inner_.WriteAll(fd, data, size);
}

bool FaultyFileSystem::Close(int fd) {
    // A failed close still releases the descriptor, as close(2) does.
    if (Fails(FileOperation::kClose)) {
        inner_.Close(fd);
        // Set again after the inner close, which may have changed errno, so the caller sees EIO.
        errno = EIO;
        return false;
    }
    return inner_.Close(fd);
}

bool FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
    return !Fails(FileOperation::kRename) && inner_.Rename(from, to);
}

bool FaultyFileSystem::Remove(const std::string& path) {
    return !Fails(FileOperation::kRemove) && inner_.Remove(path);
}

std::optional<std::vector<std::string>> FaultyFileSystem::List(const std::string& folder) {
    if (Fails(FileOperation::kList)) {
        return std::nullopt;
    }
    return inner_.List(folder);
}

int FaultyFileSystem::OpenForAppend(const std::string& path) {
    // Returns -1, matching the interface's failure value, with errno already EIO from Fails.
    return Fails(FileOperation::kOpenForAppend) ? -1 : inner_.OpenForAppend(path);
}

std::optional<std::string> FaultyFileSystem::Read(const std::string& path, std::size_t limit) {
    if (Fails(FileOperation::kRead)) {
        return std::nullopt;
    }
    return inner_.Read(path, limit);
}

bool FaultyFileSystem::MakeFolder(const std::string& path) {
    return !Fails(FileOperation::kMakeFolder) && inner_.MakeFolder(path);
}

bool FaultyFileSystem::Sync(int fd) {
    return !Fails(FileOperation::kSync) && inner_.Sync(fd);
}

std::optional<FileInfo> FaultyFileSystem::Status(const std::string& path) {
    if (Fails(FileOperation::kStatus)) {
        return std::nullopt;
    }
    return inner_.Status(path);
}

bool FaultyFileSystem::HardLink(const std::string& existing, const std::string& name) {
    return !Fails(FileOperation::kHardLink) && inner_.HardLink(existing, name);
}

bool FaultyFileSystem::MakeSymbolicLink(const std::string& contents, const std::string& name) {
    return !Fails(FileOperation::kMakeSymbolicLink) && inner_.MakeSymbolicLink(contents, name);
}

std::optional<std::string> FaultyFileSystem::ReadSymbolicLink(const std::string& path) {
    if (Fails(FileOperation::kReadSymbolicLink)) {
        return std::nullopt;
    }
    return inner_.ReadSymbolicLink(path);
}

bool FaultyFileSystem::RemoveFolder(const std::string& path) {
    return !Fails(FileOperation::kRemoveFolder) && inner_.RemoveFolder(path);
}

bool FaultyFileSystem::SetMode(const std::string& path, unsigned mode) {
    return !Fails(FileOperation::kSetMode) && inner_.SetMode(path, mode);
}

bool FaultyFileSystem::SyncPath(const std::string& path) {
    return !Fails(FileOperation::kSyncPath) && inner_.SyncPath(path);
}

std::optional<std::uint64_t> FaultyFileSystem::FreeSpace(const std::string& path) {
    if (Fails(FileOperation::kFreeSpace)) {
        return std::nullopt;
    }
    return inner_.FreeSpace(path);
}

}  // namespace spisotek::webupdate::os
