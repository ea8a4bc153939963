#include "webupdate/os/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace spisotek::webupdate::os {

namespace {

std::string JoinDirectory(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    if (directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

std::string EnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The folder itself, as lstat sees it: a link to a folder is not a folder.
bool IsOwnFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        errno = EACCES;
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> PrivateTempFolder() {
    std::string folder;
    if (const std::string runtime = EnvironmentFolder("XDG_RUNTIME_DIR"); !runtime.empty()) {
        folder = JoinDirectory(runtime, "spisotek");
    } else {
        std::string base = EnvironmentFolder("TMPDIR");
        if (base.empty()) {
            base = "/tmp";
        }
        folder = JoinDirectory(base, "spisotek-" + std::to_string(::geteuid()));
    }
    // mkdir never follows a link at the last component, so whatever stands
    // under the name already is judged by lstat below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (!IsOwnFolder(folder)) {
        return std::nullopt;
    }
    return folder + "/";
}

std::optional<TempFile> CreateTempFile(const std::string& directory) {
    // Names are drawn from a random start and walk the whole 16-bit space, so a crowded folder
    // still finds a free name; O_EXCL makes the claim atomic against other processes and never
    // follows a link planted under the name.
    static thread_local std::mt19937 random{std::random_device{}()};
    const unsigned start = random() & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "WUPD%04X.TMP", (start + i) & 0xFFFF);
        std::string path = JoinDirectory(directory, name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return TempFile{path, fd};
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    errno = EEXIST;
    return std::nullopt;
}

}  // namespace spisotek::webupdate::os
