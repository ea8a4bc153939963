/*
 * Reads a whole file into memory and splits it into lines. The bytes are returned exactly as
 * stored; no text conversion happens here.
 */
#include "app/list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_text.h"

namespace spisotek::app {

// Text after the first NUL is dropped. CR LF, a lone CR and a lone LF each end one line. A final
// break adds no empty line. For example, "A\r\nB\rC\n\nD" gives A, B, C, an empty line, and D.
std::vector<std::string> SplitListLines(std::string_view bytes) {
    size_t end = bytes.find('\0');
    if (end != std::string_view::npos) {
        bytes = bytes.substr(0, end);
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t i = start;
        while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') {
            ++i;
        }
        lines.emplace_back(bytes.substr(start, i - start));
        if (i < bytes.size()) {
            bool cr = bytes[i] == '\r';
            ++i;
            if (cr && i < bytes.size() && bytes[i] == '\n') {
                ++i;
            }
        }
        start = i;
    }
    return lines;
}

// Reads in 64 KiB chunks and retries reads cut short by EINTR. Failing to open or to read throws
// ListFileError carrying the file name and the system's error text; the descriptor is closed first
// on a read failure.
std::vector<std::string> LoadListFile(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ListFileError("Cannot open file \"" + fileName + "\". " +
                            platform::SystemErrorText(errno));
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            ::close(fd);
            throw ListFileError("Cannot read file \"" + fileName + "\". " +
                                platform::SystemErrorText(error));
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return SplitListLines(bytes);
}

}  // namespace spisotek::app
