#include "webupdate/os/faulty_file_system.h"

#include <algorithm>
#include <cerrno>

namespace spisotek::webupdate::os {

bool FaultyFileSystem::Fails(FileOperation kind) {
    ++count_;
    log_.push_back(kind);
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
    return !Fails(FileOperation::kWrite) && inner_.WriteAll(fd, data, size);
}

bool FaultyFileSystem::Close(int fd) {
    // A failed close still releases the descriptor, as close(2) does.
    if (Fails(FileOperation::kClose)) {
        inner_.Close(fd);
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

}  // namespace spisotek::webupdate::os
