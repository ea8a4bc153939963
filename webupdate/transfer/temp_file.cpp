#include "webupdate/transfer/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>

namespace spisotek::webupdate::transfer {

std::string ExistingNameIgnoringCase(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0) {
        return path;
    }
    const std::string directory = DirectoryPart(path);
    const std::string name = path.substr(directory.size());
    if (name.empty()) {
        return path;
    }
    DIR* folder = ::opendir(directory.empty() ? "." : directory.c_str());
    if (folder == nullptr) {
        return path;
    }
    std::string found;
    int matches = 0;
    while (dirent* entry = ::readdir(folder)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            ++matches;
        }
    }
    ::closedir(folder);
    return matches == 1 ? directory + found : path;
}

std::string DirectoryPart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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
