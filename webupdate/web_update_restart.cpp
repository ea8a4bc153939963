// The engine's side of the restart hand-over: writing the updater helper out
// of the "UPD" resource and starting it with the command line it reads
// (webupdate/helper/), then ending the application so that the helper can
// replace its files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/error_text.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/program_launcher.h"
#include "webupdate/os/replacing_file.h"
#include "webupdate/os/temp_folder.h"
#include "webupdate/status_codes.h"
#include "webupdate/status_messages.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace webupdate {
// Defined by the generated source of webupdate_updater_resource. Weak, so
// that programs that carry no helper (the helper itself, most tests) link
// without it and find no helper.
[[gnu::weak]] std::string_view UpdaterResource();
}  // namespace webupdate

std::string TWebUpdate::ExtractUpdater() {
    const std::optional<std::string> folder = webupdate::os::PrivateTempFolder();
    if (!folder) {
        return {};
    }
    const std::string helper = *folder + "upd.exe";
    const std::string compressed = *folder + "upd.ex_";
    webupdate::os::FileSystem& fs = FileSystemRef();
    // A helper left by an earlier update must never be started in place of
    // the one this program carries.
    fs.Remove(helper);
    const std::string_view bytes =
        updaterResource_ ? std::string_view(*updaterResource_)
                         : (&webupdate::UpdaterResource != nullptr ? webupdate::UpdaterResource()
                                                                   : std::string_view());
    if (bytes.empty()) {
        return {};
    }
    if (!webupdate::os::WriteFileReplacing(fs, compressed, bytes)) {
        return {};
    }
    if (webupdate::transfer::ExpandCompressedFile(compressed, fs) !=
            webupdate::transfer::ExpandResult::kExpanded ||
        ::chmod(helper.c_str(), 0700) != 0) {
        fs.Remove(compressed);
        fs.Remove(helper);
        return {};
    }
    return helper;
}

std::string TWebUpdate::UpdaterCommandLine(const std::string& helperPath) const {
    std::string line = webupdate::os::QuoteIfBlank(helperPath) + " ";
    line += std::to_string(::getpid());
    line += logging_ ? " L " : " X ";
    line += webupdate::os::QuoteIfBlank(DataFolderPath() + applicationName_);
    line += " ";
    line += applicationComponents_;
    return line;
}

void TWebUpdate::RestartApplication() {
    if (!MayDo(webupdate::authenticity::ServerAction::kRestartProgram, applicationName_)) {
        return;
    }
    std::string folder = DataFolderPath();
    folder.pop_back();
    ReportStatus(webupdate::status::kRestartInDirectory, folder, webupdate::stage::kNone,
                 webupdate::err::kNone);
    if (DoProgressCancel()) {
        return;
    }
    bool allow = true;
    if (OnAppRestart) {
        OnAppRestart(*this, allow);
    } else if (!silentRestart_) {
        allow = updateHost_->QuestionBox(
            std::string(webupdate::StatusMessageText(webupdate::status::kPromptShutdown)), {});
    }
    if (!allow) {
        return;
    }
    // A helper that could not be written out is reported as the system
    // reports a missing program, and nothing of that name is looked for
    // anywhere else.
    const std::string helper = ExtractUpdater();
    const std::string commandLine = UpdaterCommandLine(
        helper.empty() ? webupdate::os::PrivateTempFolder().value_or(std::string()) + "upd.exe"
                       : helper);
    ReportStatus(webupdate::status::kSpawn, commandLine, webupdate::stage::kNone,
                 webupdate::err::kNone);
    // Split as the helper reads its own command line; started in a session
    // of its own, with no descriptor of ours but the standard three.
    const int error = helper.empty()
                          ? ENOENT
                          : ProgramLauncherRef().Start(
                                webupdate::os::ParseLaunchCommand(commandLine), DataFolderPath());
    if (error != 0) {
        ReportStatus(webupdate::status::kSpawnFailed, platform::SystemErrorText(error),
                     webupdate::stage::kSpawn, error);
    }
    if (OnAppDoClose) {
        OnAppDoClose(*this);
    } else {
        updateHost_->QuitApplication();
    }
}

}  // namespace spisotek
