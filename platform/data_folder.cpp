/*
 * Picks the folder the program keeps its data in, trying each source in turn. An explicit folder
 * wins and is made absolute. Next, the program folder counts as portable when it holds the
 * kDataMarkerFile file. Otherwise a per-user folder under the XDG data home is used, after files
 * shipped beside the install are seeded into it; without a data home or shipped files, the program
 * folder is used after all. Every returned path ends in "/".
 */
#include "platform/data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/program_folder.h"

namespace spisotek::platform {

namespace {

namespace fs = std::filesystem;

// An empty folder becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as "", the same as one set to empty, and callers treat both as
    // absent.
    return value != nullptr ? value : "";
}

// Copies the shipped files that the user's folder lacks.
void Seed(const fs::path& shipped, const fs::path& user) {
    std::error_code error;
    fs::create_directories(user, error);
    // An error opening or advancing the shipped folder just ends the loop; Seed reports nothing,
    // and its caller uses the user folder regardless.
    for (fs::directory_iterator it(shipped, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        const fs::path target = user / it->path().filename();
        std::error_code copyError;
        // A file already in the user folder is never overwritten, so the user's changes survive
        // every start.
        if (!fs::exists(target, copyError)) {
            // A partly copied file must never look like the data.
            const fs::path partial = target.string() + ".part";
            if (fs::copy_file(it->path(), partial, fs::copy_options::overwrite_existing,
                              copyError)) {
                // The rename stays inside one folder, so the finished file appears under its real
                // name in one step.
                fs::rename(partial, target, copyError);
            }
            // A failed copy or rename leaves no ".part" file behind.
            if (copyError) {
                fs::remove(partial, copyError);
            }
        }
    }
}

}  // namespace

DataFolder ResolveDataFolder(const std::string& explicitFolder, const std::string& executableFolder,
                             const std::string& home, const std::string& xdgDataHome) {
    if (!explicitFolder.empty()) {
        // A relative folder is taken from where the program was started, once, here: nothing
        // later changes the working folder or reads it again.
        const std::string absolute =
            explicitFolder.front() == '/' ? explicitFolder : CurrentFolder() + "/" + explicitFolder;
        return {WithSlash(absolute), DataFolderKind::kExplicit};
    }
    const std::string programFolder = WithSlash(executableFolder);
    std::error_code error;
    if (fs::exists(programFolder + kDataMarkerFile, error)) {
        return {programFolder, DataFolderKind::kPortable};
    }
    // For "/opt/x/bin/", the first parent_path drops the empty name after the slash ("/opt/x/bin")
    // and the second gives "/opt/x", so shipped is "/opt/x/share/spisotek".
    const fs::path shipped =
        fs::path(programFolder).parent_path().parent_path() / "share" / "spisotek";
    // XDG: a relative $XDG_DATA_HOME is invalid and ignored.
    fs::path dataHome;
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/') {
        dataHome = xdgDataHome;
    } else if (!home.empty()) {
        dataHome = fs::path(home) / ".local" / "share";
    }
    // Only an existing shipped folder makes the install per-user.
    if (dataHome.empty() || !fs::is_directory(shipped, error)) {
        return {programFolder, DataFolderKind::kPortable};
    }
    const fs::path user = dataHome / "spisotek";
    Seed(shipped, user);
    return {WithSlash(user.string()), DataFolderKind::kPerUser};
}

DataFolder ResolveDataFolder(const std::string& explicitFolder,
                             const std::string& executableFolder) {
    return ResolveDataFolder(explicitFolder, executableFolder, Environment("HOME"),
                             Environment("XDG_DATA_HOME"));
}

std::string DefaultDataFolder() {
    return ResolveDataFolder("", ProgramFolder()).path;
}

}  // namespace spisotek::platform
