// Downloading and applying the file list: the download questions, the
// per-entry event, and what follows each transfer. Every entry is planned
// (webupdate/plan) before anything is fetched; what the engine applies after
// a transfer (cabinets, patches) is the one applier's (webupdate/apply).

#include "webupdate/apply/applier.h"
#include "webupdate/os/file_system.h"
#include "webupdate/plan/entry_plan.h"
#include "webupdate/status_codes.h"
#include "webupdate/status_messages.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace status = webupdate::status;
namespace stage = webupdate::stage;
namespace err = webupdate::err;
namespace plan = webupdate::plan;
namespace apply = webupdate::apply;

plan::EntryInput InputOf(const TFileDescription& entry, const std::string& address,
                         const std::string& name, const std::string& storedName) {
    plan::EntryInput input;
    input.address = address;
    input.name = name;
    input.storedName = storedName;
    input.targetDir = entry.TargetDir();
    input.localVersion = entry.LocalVersion();
    input.compressed = entry.Compressed();
    input.sha256 = entry.Sha256();
    input.fileSize = entry.FileSize();
    return input;
}

}  // namespace

int TWebUpdate::DownloadFiles() {
    failure_ = {};
    const webupdate::confine::Confinement rule = Confinement();
    const auto settingsNow = [this] {
        plan::PlanSettings settings;
        settings.extractCab = extractCAB_;
        settings.applyPatch = applyPatch_;
        settings.applicationComponents = applicationComponents_;
        settings.programInDataFolder = ProgramInDataFolder();
        settings.componentsRefused = componentsRefused_;
        return settings;
    };
    const auto refuse = [this](const plan::PlannedEntry& planned) {
        WriteLogLine("Update refused: " + planned.refusal);
        NoteFailure({webupdate::FailureCause::kRefusedName});
        ReportStatus(status::kCannotDownloadFile, planned.address, stage::kNotFound, err::kNone);
        applicationUpdate_ = false;
        return -1;
    };
    // The patch tool is waited for the engine's way: its command line reported, the
    // Utility's window settings, the busy window.
    const auto runAndWait = [this](const webupdate::os::LaunchCommand& command) {
        bool showWindow = true;
        bool showAnimation = false;
        std::string message;
        std::string caption;
        if (utility_ != nullptr) {
            showWindow = utility_->ShowWindow();
            showAnimation = utility_->ShowAnimation();
            message = utility_->StatusMessage();
            caption = utility_->StatusCaption();
        }
        ExecAndWait(apply::CommandLineText(command), showWindow, message, caption, showAnimation);
    };

    // Every entry is planned before anything is fetched: one refused name fails the update
    // before a single file is replaced. Each is placed against the folder as the entries
    // before it will leave it.
    plan::PlanSettings settings = settingsNow();
    std::vector<plan::EntryInput> inputs;
    std::vector<plan::PlannedEntry> plans;
    for (int i = 0; i < fileList_.Count(); ++i) {
        const TFileDescription& entry = fileList_.Items(i);
        const std::string name = FileNameFromURL(entry.URL());
        inputs.push_back(InputOf(entry, entry.URL(), name, name));
        plans.push_back(plan::PlanEntry(inputs.back(), settings, rule, plans));
        if (plans.back().Refused()) {
            return refuse(plans.back());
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

        const std::size_t index = static_cast<std::size_t>(i);
        std::string address = entry.URL();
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
            // What the event changed is planned again: a substituted address is stored under
            // its own name, while the tests of what the file is keep to the name the control
            // file gave.
            const std::string storedName = address == inputs[index].address
                                               ? inputs[index].storedName
                                               : FileNameFromURL(address);
            const plan::EntryInput input = InputOf(entry, address, inputs[index].name, storedName);
            const plan::PlanSettings now = settingsNow();
            if (!(input == inputs[index]) || !(now == settings)) {
                settings = now;
                inputs[index] = input;
                const std::vector<plan::PlannedEntry> earlier(plans.begin(), plans.begin() + i);
                plans[index] = plan::PlanEntry(input, settings, rule, earlier);
            }
        }
        if (mode == wuuPromptOnce) {
            mode = wuuSilent;
        }

        const plan::PlannedEntry& planned = plans[index];
        const std::string& name = planned.name;
        if (planned.after == plan::AfterTransfer::kSkippedInstalledProgram) {
            // An installed program's files belong to its package; the data still updates.
            WriteLogLine("Skipped " + name +
                         ": a file of the installed program, which its package updates");
            continue;
        }
        if (planned.after == plan::AfterTransfer::kRefusedComponent) {
            // Refused with the control file's other program actions; never fetched, so
            // nothing of it lies around for a later run to pick up.
            WriteLogLine(webupdate::authenticity::ActionPolicy::RefusalLogLine(
                webupdate::authenticity::ServerAction::kProgramComponents, name));
            continue;
        }
        if (planned.Refused()) {
            return refuse(planned);
        }
        // A folder that cannot be made shows as the download's own failure.
        fileSystem_->MakeFolder(planned.folder);

        // Held to the plan's pin and limit.
        if (!Transfers().DownloadEntryFile(planned.address, planned.target, planned.compressed,
                                           {planned.sha256, planned.maxBytes})) {
            result = -1;
            ReportStatus(status::kCannotDownloadFile, planned.address, stage::kNotFound,
                         err::kNone);
            // A partly applied update must never restart the application.
            applicationUpdate_ = false;
            continue;
        }
        entry.SetInstalled(true);
        apply::Applier applier(apply::Side::kEngine, rule, *fileSystem_, {runAndWait, {}}, logging_,
                               keepIntermediateFiles_);
        switch (planned.after) {
            case plan::AfterTransfer::kApplicationComponent:
                componentDownloaded_ = true;
                ReportStatus(status::kApplicationComponent, name, stage::kNone, err::kNone);
                break;
            case plan::AfterTransfer::kExtractCabinet: {
                // The cabinet extracted is the one of the control file's name.
                const bool extracted = !planned.appliedPath.empty() &&
                                       applier.ExtractCabinet(planned.appliedPath, planned.folder);
                if (!extracted) {
                    // Nothing of it was installed, and what came is not left behind as if it
                    // were: the update failed.
                    ReportStatus(status::kCabinetError, entry.TargetDir() + name, stage::kCabinet,
                                 err::kNone);
                    WriteLogLine("Unable to extract cabinet " + planned.folder + name +
                                 ": it is missing, damaged or one of its files is refused");
                    NoteFailure({webupdate::FailureCause::kBadArchive});
                    result = -1;
                    applicationUpdate_ = false;
                }
                applier.Settle(apply::FileKind::kCabinet,
                               extracted ? planned.appliedPath : planned.target, extracted);
                break;
            }
            case plan::AfterTransfer::kRunPatch:
                if (MayDo(webupdate::authenticity::ServerAction::kPatchTool, name)) {
                    applier.RunPatchTool(name, planned.localFile);
                    if (!planned.appliedPath.empty()) {
                        applier.Settle(apply::FileKind::kPatch, planned.appliedPath, true);
                    }
                }
                break;
            case plan::AfterTransfer::kPlainFile:
            case plan::AfterTransfer::kSkippedInstalledProgram:
            case plan::AfterTransfer::kRefusedComponent:
                break;
        }
    }
    return result;
}

}  // namespace spisotek
