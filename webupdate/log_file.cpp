// The update log's file and the time that begins each of its lines, apart
// from the engine's status reports so that the updater helper writes the
// same lines without carrying the engine.
#include <cerrno>

#include "webupdate/inout_error.h"
#include "webupdate/status_messages.h"

namespace spisotek::webupdate {

std::string FormatLogTime(format::CivilTime now, char dateSeparator, char timeSeparator) {
    return format::FormatCivilTime(now, "dd/mm/yyyy hh:nn:ss", dateSeparator, timeSeparator);
}

void AppendLogLine(os::FileSystem& fs, const std::string& fileName, std::string_view line) {
    const int fd = fs.OpenForAppend(fileName);
    if (fd < 0) {
        throw InOutError(errno, fileName);
    }
    std::string bytes(line);
    bytes += "\r\n";
    const bool written = fs.WriteAll(fd, bytes.data(), bytes.size());
    const int writeError = errno;
    if (!fs.Close(fd) || !written) {
        throw InOutError(written ? errno : writeError, fileName);
    }
}

}  // namespace spisotek::webupdate
