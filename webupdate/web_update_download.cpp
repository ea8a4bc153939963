// Downloading and applying the file list: the download questions, the
// per-entry event, target folders, application components, cabinets and
// patches.

#include "webupdate/os/file_system.h"
#include "webupdate/status_codes.h"
#include "webupdate/status_messages.h"
#include "webupdate/transfer/expand.h"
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

namespace {

// Where one entry goes, resolved by the one rule; a refusal says why.
struct EntryPlace {
    std::string folder;   // the target folder, absolute with "/"
    std::string target;   // the stored file
    std::string refused;  // empty when allowed: the log line's subject and reason
};

EntryPlace PlaceEntry(TWebUpdate& engine, const webupdate::confine::Confinement& rule,
                      const TFileDescription& entry, const std::string& name) {
    EntryPlace place;
    const webupdate::confine::Resolution folder = rule.Folder(entry.TargetDir());
    if (!folder) {
        place.refused = "target folder " + entry.TargetDir() + " " + folder.refusal;
        return place;
    }
    const webupdate::confine::Resolution target = rule.Target(folder.path, name);
    if (!target) {
        place.refused = "file " + name + " " + target.refusal;
        return place;
    }
    place.folder = folder.path;
    place.target = target.path;
    const std::string extension = webupdate::transfer::UpperExtension(name);
    if (extension == ".PAT" && engine.ApplyPatch() && !entry.LocalVersion().empty()) {
        const webupdate::confine::Resolution local = rule.Source(entry.LocalVersion());
        if (!local) {
            place.refused = "local file " + entry.LocalVersion() + " " + local.refusal;
        }
    }
    return place;
}

}  // namespace

int TWebUpdate::DownloadFiles() {
    failure_ = {};
    const webupdate::confine::Confinement rule = Confinement();
    const bool programHere = ProgramInDataFolder();
    // Every entry is placed before anything is fetched: one refused name fails the update
    // before a single file is replaced.
    for (int i = 0; i < fileList_.Count(); ++i) {
        const TFileDescription& entry = fileList_.Items(i);
        const EntryPlace place = PlaceEntry(*this, rule, entry, FileNameFromURL(entry.URL()));
        if (!place.refused.empty()) {
            WriteLogLine("Update refused: " + place.refused);
            NoteFailure({webupdate::FailureCause::kRefusedName});
            ReportStatus(status::kCannotDownloadFile, entry.URL(), stage::kNotFound, err::kNone);
            applicationUpdate_ = false;
            return -1;
        }
    }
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
        if (mode == wuuPromptOnce) {
            mode = wuuSilent;
        }

        const bool component = IsApplicationComponent(name);
        if (component && !programHere) {
            // An installed program's files belong to its package; the data still updates.
            WriteLogLine("Skipped " + name +
                         ": a file of the installed program, which its package updates");
            continue;
        }
        if (component && componentsRefused_) {
            // Refused with the control file's other program actions; never fetched, so
            // nothing of it lies around for a later run to pick up.
            WriteLogLine(webupdate::authenticity::ActionPolicy::RefusalLogLine(
                webupdate::authenticity::ServerAction::kProgramComponents, name));
            continue;
        }
        // Placed again: the event may have changed the entry, and a substituted address is
        // stored under its own name.
        const EntryPlace place = PlaceEntry(*this, rule, entry, FileNameFromURL(address));
        if (!place.refused.empty()) {
            WriteLogLine("Update refused: " + place.refused);
            NoteFailure({webupdate::FailureCause::kRefusedName});
            ReportStatus(status::kCannotDownloadFile, address, stage::kNotFound, err::kNone);
            applicationUpdate_ = false;
            return -1;
        }
        // A folder that cannot be made shows as the download's own failure.
        fileSystem_->MakeFolder(place.folder);

        if (!Transfers().DownloadEntryFile(address, place.target, entry.Compressed(),
                                           {entry.Sha256(), entry.FileSize()})) {
            result = -1;
            ReportStatus(status::kCannotDownloadFile, address, stage::kNotFound, err::kNone);
            // A partly applied update must never restart the application.
            applicationUpdate_ = false;
            continue;
        }
        entry.SetInstalled(true);
        if (component) {
            componentDownloaded_ = true;
            ReportStatus(status::kApplicationComponent, name, stage::kNone, err::kNone);
        }
        const std::string extension = webupdate::transfer::UpperExtension(name);
        // The tests keep to the control file's name: the cabinet extracted is the one of
        // that name.
        const webupdate::confine::Resolution named = rule.Target(place.folder, name);
        // A compressed cabinet was unpacked by the transfer already.
        if (extension == ".CAB" && extractCAB_ && !component && !entry.Compressed()) {
            if (!named || webupdate::transfer::ExtractCabinet(named.path, place.folder,
                                                              *fileSystem_, &rule) == -1) {
                // Nothing of it was installed, and what came is not left behind as if it were:
                // the update failed.
                ReportStatus(status::kCabinetError, entry.TargetDir() + name, stage::kCabinet,
                             err::kNone);
                WriteLogLine("Unable to extract cabinet " + place.folder + name +
                             ": it is missing, damaged or one of its files is refused");
                NoteFailure({webupdate::FailureCause::kBadArchive});
                DeleteIntermediate(*this, place.target);
                result = -1;
                applicationUpdate_ = false;
            } else if (!keepIntermediateFiles_) {
                DeleteIntermediate(*this, named.path);
            }
        }
        if (extension == ".PAT" && applyPatch_ && !entry.LocalVersion().empty() && !component &&
            MayDo(webupdate::authenticity::ServerAction::kPatchTool, name)) {
            ApplyPatchFile(*this, name, entry.LocalVersion());
            if (!keepIntermediateFiles_ && named) {
                DeleteIntermediate(*this, named.path);
            }
        }
    }
    return result;
}

}  // namespace spisotek
