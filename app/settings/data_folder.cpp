#include "app/settings/data_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/program_folder.h"
#include "webupdate/os/replacing_file.h"

namespace spisotek::app {

namespace {

namespace stdfs = std::filesystem;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Copies one shipped file to `target` through a new file beside it, placed only where no file
// is. False when it could not be copied whole (nothing of it is then left behind).
bool CopyNew(webupdate::os::FileSystem& fs, const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    auto file = webupdate::os::ReplacingFile::Create(fs, target);
    bool whole = file.has_value();
    std::vector<char> buffer(1 << 16);
    while (whole) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        whole = file->Write({buffer.data(), static_cast<std::size_t>(got)});
    }
    ::close(in);
    return whole && file->CommitIfAbsent();
}

// Copies the shipped files that the user's folder lacks.
void Seed(webupdate::os::FileSystem& fs, const stdfs::path& shipped, const stdfs::path& user) {
    if (!fs.MakeFolder(user.string())) {
        return;
    }
    std::error_code error;
    for (stdfs::directory_iterator it(shipped, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) {
            continue;
        }
        const std::string target = (user / it->path().filename()).string();
        if (!fs.Status(target) && errno == ENOENT) {
            CopyNew(fs, it->path().string(), target);
        }
    }
}

}  // namespace

DataFolder ResolveDataFolder(const std::string& explicitFolder, const std::string& executableFolder,
                             const std::string& home, const std::string& xdgDataHome,
                             webupdate::os::FileSystem& fs) {
    if (!explicitFolder.empty()) {
        // A relative folder is taken from where the program was started, once, here: nothing
        // later changes the working folder or reads it again.
        const std::string absolute = explicitFolder.front() == '/'
                                         ? explicitFolder
                                         : platform::CurrentFolder() + "/" + explicitFolder;
        return {WithSlash(absolute), DataFolderKind::kExplicit};
    }
    const std::string programFolder = WithSlash(executableFolder);
    std::error_code error;
    if (stdfs::exists(programFolder + kDataMarkerFile, error)) {
        return {programFolder, DataFolderKind::kPortable};
    }
    const stdfs::path shipped =
        stdfs::path(programFolder).parent_path().parent_path() / "share" / "spisotek";
    // XDG: a relative $XDG_DATA_HOME is invalid and ignored.
    stdfs::path dataHome;
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/') {
        dataHome = xdgDataHome;
    } else if (!home.empty()) {
        dataHome = stdfs::path(home) / ".local" / "share";
    }
    if (dataHome.empty() || !stdfs::is_directory(shipped, error)) {
        return {programFolder, DataFolderKind::kPortable};
    }
    const stdfs::path user = dataHome / "spisotek";
    Seed(fs, shipped, user);
    return {WithSlash(user.string()), DataFolderKind::kPerUser};
}

DataFolder ResolveDataFolder(const std::string& explicitFolder,
                             const std::string& executableFolder) {
    return ResolveDataFolder(explicitFolder, executableFolder, Environment("HOME"),
                             Environment("XDG_DATA_HOME"));
}

std::string DefaultDataFolder() {
    return ResolveDataFolder("", platform::ProgramFolder()).path;
}

}  // namespace spisotek::app
