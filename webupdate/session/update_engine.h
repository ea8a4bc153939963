// The engine operations one wizard run calls, as a small interface.
//
// The wizard window and the update command drive the update engine through
// UpdateSteps, which only knows this interface: the real implementation
// (WebUpdateEngine) forwards to a TWebUpdate, and tests can script the
// answers to follow every path of a run without a server. Whatever the
// operations leave behind (FileList, version texts, Aborted, the events) is
// read and written on the TWebUpdate that WebUpdate() gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "webupdate/web_update.h"

namespace spisotek::webupdate::session {

// A text the engine fetched (what's new, licence), one line per item.
using TextLines = std::vector<std::string>;

// Borrowed engine; the caller keeps it alive for the run.
class UpdateEngine {
  public:
    virtual ~UpdateEngine() = default;

    virtual TWebUpdate& WebUpdate() = 0;

    virtual int StartConnection() = 0;
    virtual int ConnectFTP() = 0;
    virtual int StopConnection() = 0;
    virtual int ReadControlFile() = 0;
    virtual int CheckVersion() = 0;
    virtual int ProcessActions() = 0;
    virtual std::optional<TextLines> GetWhatsNew() = 0;
    virtual std::optional<TextLines> GetEULA() = 0;
    virtual int BuildFileList() = 0;
    virtual int CheckFileList() = 0;
    virtual int DownloadFiles() = 0;
    virtual void SetAborted() = 0;
    virtual int FinishUpdate() = 0;
    virtual bool RestartNeeded() = 0;
    virtual void RestartApplication() = 0;
};

}  // namespace spisotek::webupdate::session
