#include "webupdate/session/update_steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "webupdate/inout_error.h"
#include "webupdate/status_codes.h"
#include "webupdate/transaction/transaction.h"
#include "webupdate/transaction/transaction_file_system.h"

namespace spisotek::webupdate::session {

namespace {

// The wizard shows the texts on its own pages; a handler of the engine's
// text events learns of them with Res = 1 and is not asked again.
void FireTextEvent(TWebUpdate& engine, const TWebUpdateTextDownloaded& event,
                   const TextLines& text) {
    if (event) {
        int res = 1;
        event(engine, text, res);
    }
}

}  // namespace

UpdateSteps::StartResult UpdateSteps::Start(const std::function<void()>& connected) {
    StartResult result;
    if (engine_.StartConnection() != 0) {
        return result;
    }
    if (connected) {
        connected();
    }
    if (engine_.UpdateType() == ftpUpdate) {
        // A failed FTP connection shows in the transfers that follow.
        engine_.ConnectFTP();
    }
    // Nothing may ask the user during the download; the setting stays after the run.
    engine_.SetUpdateUpdate(wuuSilent);
    if (const int read = engine_.ReadControlFile(); read != 0) {
        result.outcome = read == webupdate::kControlFileBadSignature && !engine_.PublicKey().empty()
                             ? StartOutcome::kUnsignedControlFile
                             : StartOutcome::kNoControlFile;
        return result;
    }
    result.outcome = StartOutcome::kChecked;
    result.checkResult = engine_.CheckVersion();
    return result;
}

VersionFacts UpdateSteps::Facts() const {
    return {engine_.LocalDateTime(), engine_.NewDateTime(), engine_.LocalVersionText(),
            engine_.NewVersionText(), engine_.UpdateDescription()};
}

UpdateSteps::Next UpdateSteps::Control() {
    engine_.ProcessActions();
    if (auto text = engine_.GetWhatsNew()) {
        FireTextEvent(engine_, engine_.OnDownloadedWhatsNew, *text);
        return {kPageWhatsNew, std::move(*text)};
    }
    return FilesOrLicense(true);
}

UpdateSteps::Next UpdateSteps::AfterWhatsNew() {
    return FilesOrLicense(false);
}

UpdateSteps::Next UpdateSteps::FilesOrLicense(bool fireEvent) {
    if (auto text = engine_.GetEULA()) {
        if (fireEvent) {
            FireTextEvent(engine_, engine_.OnDownloadedEULA, *text);
        }
        return {kPageLicense, std::move(*text)};
    }
    licenceUnavailable_ = engine_.EULAUnavailable();
    if (licenceUnavailable_) {
        engine_.SetAborted();
        engine_.FileList().Clear();
        return {kPageComponents, {}};
    }
    return FilePage();
}

UpdateSteps::Next UpdateSteps::FilePage() {
    BuildFiles();
    return {kPageComponents, {}};
}

void UpdateSteps::BuildFiles() {
    engine_.BuildFileList();
    engine_.CheckFileList();
}

std::vector<ComponentItem> UpdateSteps::Components() const {
    std::vector<ComponentItem> items;
    const TFileList& files = engine_.FileList();
    for (int i = 0; i < files.Count(); ++i) {
        const TFileDescription& entry = files.Items(i);
        if (!entry.Hidden()) {
            items.push_back({entry.Description(), i, entry.Mandatory()});
        }
    }
    return items;
}

void UpdateSteps::KeepChosen(const std::vector<int>& unchosenPositions) {
    TFileList& files = engine_.FileList();
    for (int i = 0; i < files.Count(); ++i) {
        files.Items(i).SetSelected(true);
    }
    for (const int position : unchosenPositions) {
        if (position >= 0 && position < files.Count()) {
            files.Items(position).SetSelected(false);
        }
    }
    for (int i = files.Count() - 1; i >= 0; --i) {
        if (!files.Items(i).Selected()) {
            files.Delete(i);
        }
    }
}

bool UpdateSteps::Download() {
    os::FileSystem& fs = engine_.FileSystemRef();
    notRestored_.clear();
    // The whole download is one transaction of the data folder: every file
    // the engine writes there goes through it, and anything short of a
    // commit puts the folder back as it was.
    auto update = transaction::Transaction::Begin(fs, engine_.DataFolderPath());
    if (!update) {
        engine_.NoteFailure({FailureCause::kCannotWrite});
        engine_.SetAborted();
        return false;
    }
    std::uint64_t announced = 0;
    const TFileList& files = engine_.FileList();
    for (int i = 0; i < files.Count(); ++i) {
        announced += static_cast<std::uint64_t>(std::max(0, files.Items(i).NewSize()));
    }
    // Expanded and unpacked files grow on their way in: they may use the
    // free space, never the margin.
    if (!update->Reserve(announced, transaction::Transaction::Allowance::kFreeSpace)) {
        engine_.NoteFailure(
            {errno == ENOSPC ? FailureCause::kNoSpace : FailureCause::kCannotWrite});
        engine_.SetAborted();
        update->Rollback();
        return false;
    }
    transaction::TransactionFileSystem through(*update, fs);
    struct Through {
        TWebUpdate& engine;
        os::FileSystem& fs;
        ~Through() { engine.SetFileSystem(&fs); }
    } restore{engine_, fs};
    engine_.SetFileSystem(&through);
    bool downloaded = false;
    try {
        downloaded = engine_.DownloadFiles() != -1;
    } catch (const InOutError& failure) {
        // A file that cannot be written (a full disk above all) is a failed
        // download like any other: rolled back, and told by its cause
        // rather than by an error number and a path of ours.
        engine_.NoteFailure(
            {failure.Code() == ENOSPC ? FailureCause::kNoSpace : FailureCause::kCannotWrite});
    }
    engine_.SetFileSystem(&fs);
    if (through.Failed()) {
        engine_.NoteFailure(
            {through.FirstError() == ENOSPC ? FailureCause::kNoSpace : FailureCause::kCannotWrite});
    }
    if (downloaded && !through.Failed() && update->Commit()) {
        return true;
    }
    engine_.SetAborted();
    if (!update->Ended()) {
        update->Rollback();
    }
    if (!update->Undone()) {
        // What could not be undone now stays journaled for the next start.
        notRestored_.push_back(engine_.DataFolderPath());
    }
    return false;
}

bool UpdateSteps::Finish() {
    engine_.FinishUpdate();
    if (engine_.Aborted()) {
        return false;
    }
    engine_.StopConnection();
    if (engine_.OnSuccess) {
        engine_.OnSuccess(engine_);
    }
    return true;
}

}  // namespace spisotek::webupdate::session
