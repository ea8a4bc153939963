// The end of an update (the post to the server, remembered date, new
// control-file address, program after), the post itself, and running a
// program to its end.

#include <algorithm>

#include "webupdate/file_checks.h"
#include "webupdate/format/civil_time.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/os/program_launcher.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/post_form.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace status = webupdate::status;
namespace stage = webupdate::stage;
namespace err = webupdate::err;

// Takes the busy window down however the wait ends.
class BusyWindowScope {
  public:
    BusyWindowScope(webupdate::UpdateHost& host, bool shown, const std::string& caption,
                    const std::string& message)
        : host_(host), shown_(shown) {
        if (shown_) {
            host_.ShowBusyWindow(caption, message);
        }
    }
    ~BusyWindowScope() {
        if (shown_) {
            host_.HideBusyWindow();
        }
    }
    BusyWindowScope(const BusyWindowScope&) = delete;
    BusyWindowScope& operator=(const BusyWindowScope&) = delete;

  private:
    webupdate::UpdateHost& host_;
    bool shown_;
};

}  // namespace

int TWebUpdate::FinishUpdate() {
    if (aborted_) {
        return -1;
    }
    if (postUpdateInfo_.Enabled()) {
        bool allow = true;
        if (OnBeforePost) {
            OnBeforePost(*this, allow);
        }
        if (allow) {
            SendPostInfo();
            allow = true;
            if (OnProcessPostResult) {
                OnProcessPostResult(*this, allow);
            }
            if (!allow) {
                return -1;
            }
        }
    }

    const auto controlIndex = LoadControlFile();
    const webupdate::format::ProfileFile& control = *controlIndex;
    if (dateFromRegistry_) {
        const bool hasTime = webupdate::format::ParseTimeText(control.ReadString("update", "time"),
                                                              timeFormat_, timeSeparator_)
                                 .has_value();
        WriteLastUpdateDate(newDateTime_, hasTime);
    }
    // Without a remembered date the next check reads the local file's write time, which is
    // when this client fetched it, not when the publication was made: a later publication
    // dated before that moment would never be offered. The installed files carry their
    // publication's date instead, so the next check compares publication with publication.
    // Never a date after now: a control file dated years ahead would otherwise keep every
    // genuine publication after it from being offered, long after that server is gone.
    const auto stampDate = [this](const std::string& name, webupdate::format::CivilTime date) {
        date = std::min(date, clock_->Now());
        const std::string path = LocalPath(name);
        if (path.empty()) {
            return;
        }
        if (!webupdate::SetFileLastWriteTime(path, date)) {
            WriteLogLine("Unable to set the date of " + path + " to " +
                         webupdate::format::FormatCivilTime(date, "dd/mm/yyyy hh:nn:ss", '/', ':'));
        }
    };
    for (int i = 0; i < fileList_.Count(); ++i) {
        const TFileDescription& entry = fileList_.Items(i);
        if (entry.Installed() && !entry.LocalVersion().empty() && !entry.NewDate().empty()) {
            stampDate(entry.LocalVersion(), ParseDateTime(entry.NewDate(), entry.NewTime()));
        }
    }
    // Last, so that the file the whole update is judged by carries the update's own date.
    if (!dateFromRegistry_ && !control.ReadString("update", "date").empty()) {
        stampDate(ExpandPath(control.ReadString("update", "localversion")), newDateTime_);
    }

    const std::string updateURL = control.ReadString("action", "updateURL");
    if (!updateURL.empty() &&
        MayDo(webupdate::authenticity::ServerAction::kNewUpdateAddress, updateURL)) {
        ReportStatus(status::kUrlRedirectInstruction, {}, stage::kProgress, err::kNone);
        WriteLastURL(updateURL);
    }

    // No patch tool travels inside this program (the Utility would write one
    // out); one must already be present when patches are applied.

    // A command line from a Windows-written file: its "\" are path separators.
    const std::string after = ExpandPath(control.ReadString("action", "runafter"));
    if (!after.empty() && MayDo(webupdate::authenticity::ServerAction::kRunAfter, after)) {
        StartProgram(after);
    }

    ReportStatus(status::kFinishedControlFile, {}, stage::kProgress, err::kNone);
    return 0;
}

bool TWebUpdate::ExecAndWait(const std::string& commandLine, bool showWindow,
                             const std::string& message, const std::string& caption,
                             bool showAnimation) {
    ReportStatus(status::kExec, "Exec: " + commandLine, stage::kProgress, err::kNone);
    BusyWindowScope busy(*updateHost_, showAnimation, caption, message);
    std::function<void()> whileWaiting;
    if (showAnimation) {
        whileWaiting = [this] { updateHost_->KeepBusyWindowAlive(); };
    }
    const std::optional<int> exitCode = ProgramLauncherRef().RunAndWait(
        webupdate::os::ParseLaunchCommand(commandLine), DataFolderPath(), showWindow, whileWaiting);
    return exitCode == 0;
}

void TWebUpdate::SendPostInfo() {
    if (postUpdateInfo_.Server().empty() || postUpdateInfo_.Action().empty()) {
        return;
    }
    postUpdateInfo_.SetResponseText({});
    auto result = webupdate::transfer::PostForm(postUpdateInfo_.Server(), postUpdateInfo_.Action(),
                                                agent_, postUpdateInfo_.Data(),
                                                [this] { updateHost_->ProcessPendingEvents(); });
    postUpdateInfo_.SetResponseText(std::move(result.response));
    switch (result.outcome) {
        case webupdate::transfer::PostOutcome::kSent:
            break;
        case webupdate::transfer::PostOutcome::kCannotConnect:
            ReportStatus(status::kPostCannotConnect, {}, stage::kPostConnect, err::kPost);
            break;
        case webupdate::transfer::PostOutcome::kCannotOpenRequest:
            ReportStatus(status::kPostCannotAccess, {}, stage::kPostAccess, err::kPost);
            break;
    }
}

}  // namespace spisotek
