// Downloading and applying the file list: the download questions, the
// per-entry event, target folders, application components, cabinets and
// patches.

#include "webupdate/os/file_system.h"
#include "webupdate/status_codes.h"
#include "webupdate/status_messages.h"
#include "webupdate/transfer/names.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace status = webupdate::status;
namespace stage = webupdate::stage;
namespace err = webupdate::err;

// A name or path with a blank would reach the patch tool as two arguments,
// and one with ">>" would send its output elsewhere: such a text is quoted.
std::string QuotedIfSpecial(const std::string& text) {
    return text.find_first_of(" \t>") != std::string::npos ? "\"" + text + "\"" : text;
}

void DeleteIntermediate(TWebUpdate& engine, const std::string& path) {
    engine.FileSystemRef().Remove(path);
}

// Runs the patch tool on a downloaded patch `name` (a bare file name) for the
// local file the entry names. The tool is an outside program that must be
// present in the current folder; its outcome changes nothing.
void ApplyPatchFile(TWebUpdate& engine, const std::string& name, const std::string& localVersion) {
    bool showWindow = true;
    bool showAnimation = false;
    std::string message;
    std::string caption;
    if (const TWebUpdateUtility* utility = engine.Utility()) {
        showWindow = utility->ShowWindow();
        showAnimation = utility->ShowAnimation();
        message = utility->StatusMessage();
        caption = utility->StatusCaption();
    }
    const std::string arguments = QuotedIfSpecial(name) + " " + QuotedIfSpecial(localVersion);
    const std::string commandLine = engine.Logging()
                                        ? "patcher.exe -v " + arguments + ">> WUPDATE.LOG"
                                        : "patcher.exe " + arguments;
    engine.ExecAndWait(commandLine, showWindow, message, caption, showAnimation);
}

}  // namespace

int TWebUpdate::DownloadFiles() {
    failure_ = {};
    TWebUpdateUpdate mode = updateUpdate_;
    int result = 0;
    for (int i = 0; i < fileList_.Count(); ++i) {
        TFileDescription& entry = fileList_.Items(i);
        if (mode == wuuPromptAll) {
            const std::string question =
                std::string(webupdate::StatusMessageText(status::kPromptDownloadFile)) +
                FileNameFromURL(entry.URL());
            if (!updateHost_->QuestionBox(question, {})) {
                continue;
            }
        } else if (mode == wuuPromptOnce) {
            const std::string question(webupdate::StatusMessageText(status::kPromptDownloadFiles));
            if (!updateHost_->QuestionBox(question, {})) {
                break;
            }
        }

        std::string address = entry.URL();
        // The tests below keep to the name the control file gave, whatever
        // address the event substitutes.
        const std::string name = FileNameFromURL(address);
        fileList_.SetCurrentIndex(i);
        if (OnBeforeFileDownload) {
            OnBeforeFileDownload(*this, i + 1, entry, address);
            // The event may change the entry, not the list. A list reshaped
            // under the loop may have freed the entry: stop, and count the
            // update as failed so that it never restarts the application.
            if (i >= fileList_.Count() || &fileList_.Items(i) != &entry) {
                ReportStatus(status::kCannotDownloadFile, address, stage::kNotFound, err::kNone);
                applicationUpdate_ = false;
                return -1;
            }
        }

        const std::string targetDir = entry.TargetDir();
        if (!targetDir.empty()) {
            // A folder that cannot be made shows as the download's own failure.
            fileSystem_->MakeFolder(InDataFolder(targetDir));
        }

        if (componentsRefused_ && IsApplicationComponent(name)) {
            // Refused with the control file's other program actions; never fetched, so
            // nothing of it lies around for a later run to pick up.
            WriteLogLine(webupdate::authenticity::ActionPolicy::RefusalLogLine(
                webupdate::authenticity::ServerAction::kProgramComponents, name));
        } else if (!DownloadEntryFile(entry, address, targetDir)) {
            result = -1;
            ReportStatus(status::kCannotDownloadFile, address, stage::kNotFound, err::kNone);
            // A partly applied update must never restart the application.
            applicationUpdate_ = false;
        } else {
            const bool component = IsApplicationComponent(name);
            if (component) {
                componentDownloaded_ = true;
                ReportStatus(status::kApplicationComponent, name, stage::kNone, err::kNone);
            }
            const std::string extension = webupdate::transfer::UpperExtension(name);
            const std::string stored = targetDir + name;
            // A compressed cabinet was unpacked by the transfer already.
            if (extension == ".CAB" && extractCAB_ && !component && !entry.Compressed()) {
                if (ExtractCabinet(InDataFolder(stored), InDataFolder(targetDir)) == -1) {
                    ReportStatus(status::kCabinetError, stored, stage::kCabinet, err::kNone);
                } else if (!keepIntermediateFiles_) {
                    DeleteIntermediate(*this, InDataFolder(stored));
                }
            }
            if (extension == ".PAT" && applyPatch_ && !entry.LocalVersion().empty() && !component &&
                MayDo(webupdate::authenticity::ServerAction::kPatchTool, name)) {
                ApplyPatchFile(*this, name, entry.LocalVersion());
                if (!keepIntermediateFiles_) {
                    DeleteIntermediate(*this, InDataFolder(stored));
                }
            }
        }
        if (mode == wuuPromptOnce) {
            mode = wuuSilent;
        }
    }
    return result;
}

}  // namespace spisotek
