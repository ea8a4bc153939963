#include "webupdate/transfer/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace spisotek::webupdate::transfer {

std::string DirectoryPart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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
    if (errno != EXDEV) {
        return false;
    }
    // Another file system: copy beside the target first so the final step is still a rename.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    auto beside = fs.CreateTempFile(DirectoryPart(to));
    if (!beside) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!fs.WriteAll(beside->fd, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ok = fs.Close(beside->fd) && ok;
    if (ok && fs.Rename(beside->path, to)) {
        fs.Remove(from);
        return true;
    }
    int saved = errno;
    fs.Remove(beside->path);
    errno = saved;
    return false;
}

}  // namespace spisotek::webupdate::transfer
