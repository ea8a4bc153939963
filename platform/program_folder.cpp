#include "platform/program_folder.h"

#include <unistd.h>

namespace spisotek::platform {

std::string ProgramFolder() {
    // /proc/self/exe names the executable itself, whatever argv[0] or the
    // current folder say (the same source Qt's applicationDirPath uses here).
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return "./";
    }
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace spisotek::platform
