// An update engine whose answers a test scripts, for the session's steps and
// the wizard's window: the operations a run calls answer as set and record
// their order; the state the steps read is the real engine's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/session/update_steps.h"
#include "webupdate/web_update.h"

namespace spisotek::webupdate::session::testing {

// Windows-1250 bytes of a UTF-8 literal.
std::string Cp(const char* utf8);

// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

struct ScriptedFile {
    std::string description;
    bool hidden = false;
    bool mandatory = false;
    int size = 1000;
};

// A real engine whose driver-facing operations answer as scripted and record
// the order of the calls; everything else (properties, FileList, Aborted,
// the events, DoProgressCancel) is the engine's own.
class ScriptedEngine : public TWebUpdate {
  public:
    // HTTP, as the main window's engine.
    ScriptedEngine() { SetUpdateType(httpUpdate); }

    int StartConnection() override { return Call("StartConnection", startResult); }
    int ConnectFTP() override { return Call("ConnectFTP", 0); }
    int StopConnection() override { return Call("StopConnection", 0); }
    int ReadControlFile() override { return Call("ReadControlFile", readResult); }
    int CheckVersion() override { return Call("CheckVersion", checkResult); }
    int ProcessActions() override { return Call("ProcessActions", 0); }
    std::optional<TextLines> GetWhatsNew() override {
        Call("GetWhatsNew", 0);
        return whatsNew;
    }
    std::optional<TextLines> GetEULA() override {
        Call("GetEULA", 0);
        return eula;
    }
    int BuildFileList() override;
    int CheckFileList() override;
    int DownloadFiles() override;
    void SetAborted() override {
        Call("SetAborted", 0);
        TWebUpdate::SetAborted();
    }
    int FinishUpdate() override { return Call("FinishUpdate", Aborted() ? -1 : 0); }
    bool RestartNeeded() const override {
        return Call("RestartNeeded", restartNeeded ? 1 : 0) != 0;
    }
    void RestartApplication() override { Call("RestartApplication", 0); }

    // Calls without the StopConnection and RestartNeeded ones, which the
    // window makes whenever it looks or closes.
    std::vector<std::string> Steps() const;
    int Count(const std::string& name) const;

    // RestartNeeded is a question, yet it is recorded like every other call.
    mutable std::vector<std::string> calls;
    int startResult = 0;
    int readResult = 0;
    int checkResult = 11;
    int downloadResult = 0;
    bool restartNeeded = false;
    std::optional<TextLines> whatsNew;
    std::optional<TextLines> eula;
    std::vector<ScriptedFile> files;
    bool checkKeepsNothing = false;
    std::string throwIn;  // an operation that throws std::runtime_error("boom")
    // Runs inside DownloadFiles; its answer replaces downloadResult.
    std::function<int(ScriptedEngine&)> download;
    std::vector<std::string> downloaded;  // descriptions DownloadFiles saw

  private:
    int Call(const std::string& name, int result) const;
};

// Reports progress for every file in `steps` blocks, with `blockMs` of real
// time per block spent processing events, and asks the cancel handler after
// each block as a transfer does (DoProgressCancel). -1 (and Aborted) when
// cancelled.
int SlowDownload(ScriptedEngine& engine, int steps, int blockMs);

}  // namespace spisotek::webupdate::session::testing
