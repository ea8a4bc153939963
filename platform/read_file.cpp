#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace spisotek::platform {

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before the type check refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        ::close(fd);
        errno = error != 0 ? error : EINVAL;
        return std::nullopt;
    }
    std::string bytes;
    const auto announced = static_cast<std::size_t>(info.st_size);
    if (announced > limit) {
        ::close(fd);
        errno = EFBIG;
        return std::nullopt;
    }
    bytes.reserve(announced);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        // A file that grows while it is read is still held to the limit.
        if (static_cast<std::size_t>(got) > limit - bytes.size()) {
            ::close(fd);
            errno = EFBIG;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace spisotek::platform
