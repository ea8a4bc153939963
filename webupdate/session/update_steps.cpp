#include "webupdate/session/update_steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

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
    TWebUpdate& engine = engine_.WebUpdate();
    if (engine.UpdateType() == ftpUpdate) {
        // A failed FTP connection shows in the transfers that follow.
        engine_.ConnectFTP();
    }
    // Nothing may ask the user during the download; the setting stays after the run.
    engine.SetUpdateUpdate(wuuSilent);
    if (const int read = engine_.ReadControlFile(); read != 0) {
        result.outcome = read == webupdate::kControlFileBadSignature && !engine.PublicKey().empty()
                             ? StartOutcome::kUnsignedControlFile
                             : StartOutcome::kNoControlFile;
        return result;
    }
    result.outcome = StartOutcome::kChecked;
    result.checkResult = engine_.CheckVersion();
    return result;
}

VersionFacts UpdateSteps::Facts() const {
    const TWebUpdate& engine = engine_.WebUpdate();
    return {engine.LocalDateTime(), engine.NewDateTime(), engine.LocalVersionText(),
            engine.NewVersionText(), engine.UpdateDescription()};
}

UpdateSteps::Next UpdateSteps::Control() {
    engine_.ProcessActions();
    if (auto text = engine_.GetWhatsNew()) {
        FireTextEvent(engine_.WebUpdate(), engine_.WebUpdate().OnDownloadedWhatsNew, *text);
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
            FireTextEvent(engine_.WebUpdate(), engine_.WebUpdate().OnDownloadedEULA, *text);
        }
        return {kPageLicense, std::move(*text)};
    }
    licenceUnavailable_ = engine_.WebUpdate().EULAUnavailable();
    if (licenceUnavailable_) {
        engine_.SetAborted();
        engine_.WebUpdate().FileList().Clear();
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
    const TFileList& files = engine_.WebUpdate().FileList();
    for (int i = 0; i < files.Count(); ++i) {
        const TFileDescription& entry = files.Items(i);
        if (!entry.Hidden()) {
            items.push_back({entry.Description(), i, entry.Mandatory()});
        }
    }
    return items;
}

void UpdateSteps::KeepChosen(const std::vector<int>& unchosenPositions) {
    TFileList& files = engine_.WebUpdate().FileList();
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
    TWebUpdate& engine = engine_.WebUpdate();
    os::FileSystem& fs = engine.FileSystemRef();
    notRestored_.clear();
    // The whole download is one transaction of the data folder: every file
    // the engine writes there goes through it, and anything short of a
    // commit puts the folder back as it was.
    auto update = transaction::Transaction::Begin(fs, engine.DataFolderPath());
    if (!update) {
        engine.NoteFailure({FailureCause::kCannotWrite});
        engine_.SetAborted();
        return false;
    }
    std::uint64_t announced = 0;
    const TFileList& files = engine.FileList();
    for (int i = 0; i < files.Count(); ++i) {
        announced += static_cast<std::uint64_t>(std::max(0, files.Items(i).NewSize()));
    }
    // Expanded and unpacked files grow on their way in: they may use the
    // free space, never the margin.
    if (!update->Reserve(announced, transaction::Transaction::Allowance::kFreeSpace)) {
        engine.NoteFailure({errno == ENOSPC ? FailureCause::kNoSpace : FailureCause::kCannotWrite});
        engine_.SetAborted();
        update->Rollback();
        return false;
    }
    transaction::TransactionFileSystem through(*update, fs);
    struct Through {
        TWebUpdate& engine;
        os::FileSystem& fs;
        ~Through() { engine.SetFileSystem(&fs); }
    } restore{engine, fs};
    engine.SetFileSystem(&through);
    const bool downloaded = engine_.DownloadFiles() != -1;
    engine.SetFileSystem(&fs);
    if (through.Failed()) {
        engine.NoteFailure(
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
        notRestored_.push_back(engine.DataFolderPath());
    }
    return false;
}

bool UpdateSteps::Finish() {
    engine_.FinishUpdate();
    TWebUpdate& engine = engine_.WebUpdate();
    if (engine.Aborted()) {
        return false;
    }
    engine_.StopConnection();
    if (engine.OnSuccess) {
        engine.OnSuccess(engine);
    }
    return true;
}

}  // namespace spisotek::webupdate::session
