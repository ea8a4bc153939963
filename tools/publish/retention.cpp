/*
 * Keeps a folder's retirement moment in its own modification date: MarkRetired sets it, and
 * RetentionOver later compares it with the keep period.
 */
#include "tools/publish/retention.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace spisotek::publish {

void MarkRetired(const std::set<std::string>& folders, std::time_t now) {
    const timespec times[2] = {{now, 0}, {now, 0}};
    for (const std::string& folder : folders) {
        ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

bool RetentionOver(const std::string& path, const Retention& rule) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    // Widened before multiplying; for example, 1440 minutes gives 86400 seconds.
    const std::time_t keepSeconds = static_cast<std::time_t>(rule.keepMinutes) * 60;
    return rule.now - info.st_mtime >= keepSeconds;
}

}  // namespace spisotek::publish
