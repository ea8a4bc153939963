/*
 * Reads the update server address and login from the settings file in the data folder, filling in
 * the built-in host and control-file path where keys are missing. ApplyUpdateSettings hands the
 * result to an engine after the main window's own settings. WorkingFolder switches the process's
 * working directory for a scope and returns to the previous one when destroyed.
 */
#include "wizard/update_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "webupdate/main_window_settings.h"
#include "webupdate/profile_file.h"

namespace spisotek::wizard {

UpdateAddress ReadUpdateAddress(const std::string& folder) {
    UpdateAddress address;
    // A file that fails to load leaves all four fields empty, so the defaults below apply.
    const auto settings = webupdate::ProfileFile::Load(folder + kSettingsFileName);
    if (settings) {
        address.host = settings->ReadString("update", "host");
        address.url = settings->ReadString("update", "url");
        address.user = settings->ReadString("update", "user");
        address.password = settings->ReadString("update", "password");
    }
    if (address.host.empty()) {
        address.host = webupdate::kUpdateServerHost;
    }
    if (address.url.empty()) {
        address.url = "http://" + address.host + webupdate::kControlFilePath;
    }
    return address;
}

void ApplyUpdateSettings(TWebUpdate& engine, const UpdateAddress& address) {
    webupdate::ApplyMainWindowSettings(engine, address.host);
    engine.SetURL(address.url);
    // The engine sends Basic authentication whenever either is set.
    engine.SetUserID(address.user);
    engine.SetPassword(address.password);
}

WorkingFolder::WorkingFolder(const std::string& folder) {
    // Keeps a descriptor rather than a path, so fchdir can return to the same folder even if its
    // name changes meanwhile.
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The error text is taken before close, which may change errno.
    if (previous_ < 0 || ::chdir(folder.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        if (previous_ >= 0) {
            ::close(previous_);
        }
        throw std::runtime_error("Cannot use the folder " + folder + ": " + reason);
    }
}

WorkingFolder::~WorkingFolder() {
    // Nothing sensible is left to do when the old folder has gone meanwhile.
    [[maybe_unused]] const int back = ::fchdir(previous_);
    ::close(previous_);
}

}  // namespace spisotek::wizard
