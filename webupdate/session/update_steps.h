// The engine half of one update run: which engine operations each step of
// the wizard calls, in which order, and which page comes next.
//
// The wizard window runs one step per button (or by itself under AutoRun) and
// shows what the step answers; the update command runs the same steps one
// after the other in a terminal. Neither calls the engine's operations
// itself, so their order is the same for both and is fixed here:
//
//   Start      StartConnection, ConnectFTP (FTP only), ReadControlFile,
//              CheckVersion
//   Control    ProcessActions, GetWhatsNew, GetEULA, BuildFileList,
//              CheckFileList (stopping at the first text found)
//   WhatsNew   GetEULA, BuildFileList, CheckFileList
//   License    BuildFileList, CheckFileList
//   Download   (unchosen entries removed) DownloadFiles, SetAborted on failure
//              (and the files it replaced put back)
//   Finish     FinishUpdate, StopConnection, OnSuccess
//   Stop       StopConnection, whenever the run ends
//
// The operations are the engine's virtual ones, so a test can drive the
// steps with an engine whose operations answer as it scripts them.
//
// Nothing here touches a widget or a terminal. Texts are Windows-1250.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/session/version_info_text.h"
#include "webupdate/web_update.h"

namespace spisotek::webupdate::session {

// A text the engine fetched (what's new, licence), one line per item.
using TextLines = std::vector<std::string>;

// The wizard's pages, in the page control's order.
enum WizardPage {
    kPageStart = 0,
    kPageVersion = 1,
    kPageWhatsNew = 2,
    kPageLicense = 3,
    kPageComponents = 4,
    kPageDownload = 5,
    kPageDone = 6,
};

// One entry of the component list: a visible file entry and its position in
// the engine's FileList.
struct ComponentItem {
    std::string description;
    int position = 0;
    bool mandatory = false;
};

// Borrows the engine for one run. Every method may throw what the engine
// throws (input/output errors of temp and log files); the caller decides how
// to report it.
class UpdateSteps {
  public:
    explicit UpdateSteps(TWebUpdate& engine) : engine_(engine) {}

    TWebUpdate& Engine() { return engine_; }

    enum class StartOutcome {
        kNoConnection,   // StartConnection failed: the run ends without a word
        kNoControlFile,  // the control file could not be fetched or read
        // With the operator's key configured: the control file is not signed by it, or is
        // older than one accepted before. Nothing of it was read.
        kUnsignedControlFile,
        kChecked,  // CheckVersion ran; checkResult holds its answer
    };
    struct StartResult {
        StartOutcome outcome = StartOutcome::kNoConnection;
        int checkResult = 0;
    };
    // `connected` runs between StartConnection and the rest (the window puts
    // its pointer back to normal there).
    StartResult Start(const std::function<void()>& connected = {});
    VersionFacts Facts() const;

    // What the next page shows: the what's-new or licence text, or the
    // component page once the file list is built and checked.
    struct Next {
        WizardPage page = kPageComponents;
        TextLines text;
    };
    Next Control();
    Next AfterWhatsNew();
    // The control file names a licence that could not be fetched as published: the run is
    // aborted with no file to fetch (Control and AfterWhatsNew then give the component page
    // with none), and Engine().Failure() says why.
    bool LicenceUnavailable() const { return licenceUnavailable_; }
    // The licence was accepted: the file list is built and checked.
    void BuildFiles();

    // The visible entries of FileList (Hidden ones never are), in order.
    std::vector<ComponentItem> Components() const;
    bool HasFiles() const { return engine_.FileList().Count() > 0; }
    // Every entry is chosen except those whose positions are given; the
    // others are removed from FileList so the engine never sees them.
    void KeepChosen(const std::vector<int>& unchosenPositions);

    // DownloadFiles; false when a file failed: the run is then aborted and
    // the folders the update wrote to are put back as they were (NotRestored
    // names any file that could not be).
    bool Download();
    const std::vector<std::string>& NotRestored() const { return notRestored_; }
    // FinishUpdate. False when the run was aborted; otherwise the connection
    // is stopped, OnSuccess is raised and the answer is true.
    bool Finish();
    bool RestartNeeded() { return engine_.RestartNeeded(); }
    void Restart() { engine_.RestartApplication(); }
    void Stop() { engine_.StopConnection(); }

  private:
    Next FilesOrLicense(bool fireEvent);
    Next FilePage();

    TWebUpdate& engine_;
    std::vector<std::string> notRestored_;
    bool licenceUnavailable_ = false;
};

}  // namespace spisotek::webupdate::session
