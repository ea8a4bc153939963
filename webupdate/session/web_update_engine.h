// UpdateEngine over a real TWebUpdate: what users run.
#pragma once

#include "webupdate/session/update_engine.h"

namespace spisotek::webupdate::session {

// Borrows the engine; every call goes straight to it.
class WebUpdateEngine final : public UpdateEngine {
  public:
    // Stores a reference only, so the TWebUpdate must outlive this wrapper.
    explicit WebUpdateEngine(TWebUpdate& engine) : engine_(engine) {}

    // Returns the same engine the constructor was given.
    TWebUpdate& WebUpdate() override { return engine_; }
    // Each override calls the engine's method of the same name and hands its return value back
    // unchanged. For example, ReadControlFile's 0, 4 or 5 reaches the caller as is.
    int StartConnection() override { return engine_.StartConnection(); }
    int ConnectFTP() override { return engine_.ConnectFTP(); }
    int StopConnection() override { return engine_.StopConnection(); }
    int ReadControlFile() override { return engine_.ReadControlFile(); }
    int CheckVersion() override { return engine_.CheckVersion(); }
    int ProcessActions() override { return engine_.ProcessActions(); }
    // An empty optional, meaning no text was fetched, is passed through as it is.
    std::optional<TextLines> GetWhatsNew() override { return engine_.GetWhatsNew(); }
    std::optional<TextLines> GetEULA() override { return engine_.GetEULA(); }
    int BuildFileList() override { return engine_.BuildFileList(); }
    int CheckFileList() override { return engine_.CheckFileList(); }
    int DownloadFiles() override { return engine_.DownloadFiles(); }
    void SetAborted() override { engine_.SetAborted(); }
    int FinishUpdate() override { return engine_.FinishUpdate(); }
    bool RestartNeeded() override { return engine_.RestartNeeded(); }
    void RestartApplication() override { engine_.RestartApplication(); }

  private:
    TWebUpdate& engine_;
};

}  // namespace spisotek::webupdate::session
