// The engine's single transfers: thin forwards to its downloader, which gets the engine's
// settings as they are at each call and tells the engine (status reports, log lines, progress
// and cancel events, the login dialog, Aborted) through EngineDownloadHost.

#include "webupdate/download/downloader.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/os/temp_folder.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/transfer/names.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace transfer = webupdate::transfer;
namespace download = webupdate::download;
namespace status = webupdate::status;
namespace stage = webupdate::stage;
namespace err = webupdate::err;

// Maps the engine's setting enums onto the downloader's and the transfer layer's types, and sends
// each single transfer through one member downloader that is given a fresh settings value, built
// from the engine's current fields, right before the call. EngineDownloadHost is the downloader's
// way back: each of its callbacks forwards to the engine's status reports, log, handlers, host
// dialogs or Aborted flag. ExpandCompressedFile and ExtractCabinet skip the downloader and call
// the transfer layer directly with the engine's confinement rule. TransportOf gives HTTP for
// httpUpdate and for any value outside the listed cases.
transfer::Transport TransportOf(TWebUpdateType type) {
    switch (type) {
        case ftpUpdate:
            return transfer::Transport::kFtp;
        case fileUpdate:
            return transfer::Transport::kFile;
        case httpUpdate:
            break;
    }
    return transfer::Transport::kHttp;
}

// waNever and any unlisted value both fall through to kNever.
transfer::Authentication AuthenticationOf(TWebUpdateAuthentication value) {
    switch (value) {
        case waAlways:
            return transfer::Authentication::kAlways;
        case waAuto:
            return transfer::Authentication::kAuto;
        case waNever:
            break;
    }
    return transfer::Authentication::kNever;
}

// wucNoConnect and any unlisted value both fall through to kNoConnect.
download::Dialling DiallingOf(TWebUpdateConnect value) {
    switch (value) {
        case wucNone:
            return download::Dialling::kNone;
        case wucConnectPrompt:
            return download::Dialling::kPrompt;
        case wucConnectPromptHangup:
            return download::Dialling::kPromptHangup;
        case wucConnectSilent:
            return download::Dialling::kSilent;
        case wucConnectSilentHangup:
            return download::Dialling::kSilentHangup;
        case wucNoConnect:
            break;
    }
    return download::Dialling::kNoConnect;
}

}  // namespace

// Holds the engine by reference, so it is usable only while that engine lives; MakeDownloadHost
// makes one per call.
class TWebUpdate::EngineDownloadHost final : public download::DownloadHost {
  public:
    explicit EngineDownloadHost(TWebUpdate& engine) : engine_(engine) {}

    void ReportStatus(int code, const std::string& text, int statusCode, int errCode) override {
        engine_.ReportStatus(code, text, statusCode, errCode);
    }
    void WriteLogLine(const std::string& line) override { engine_.WriteLogLine(line); }
    // Without an OnFileProgress handler the progress is dropped.
    void FileProgress(const std::string& fileName, std::int64_t pos, std::int64_t size) override {
        if (engine_.OnFileProgress) {
            engine_.OnFileProgress(engine_, fileName, pos, size);
        }
    }
    // Goes through DoProgressCancel, so a cancel answered here also produces a kCancelRequested
    // status report.
    bool ProgressCancel() override { return engine_.DoProgressCancel(); }
    void ProcessPendingEvents() override { engine_.UpdateHostRef().ProcessPendingEvents(); }
    bool ShowLoginDialog(const std::string& caption, std::string& userName,
                         std::string& password) override {
        return engine_.UpdateHostRef().LoginDialog(caption, userName, password);
    }
    void FileDownloaded(const std::string& path) override { engine_.DoFileDownloaded(path); }
    std::string FileNameFromURL(const std::string& url) override {
        return engine_.FileNameFromURL(url);
    }
    void NoteFailure(const webupdate::UpdateFailure& failure) override {
        engine_.NoteFailure(failure);
    }
    // Every transfer sets Aborted to its own cancel outcome.
    void TransferCancelled(bool cancelled) override { engine_.aborted_ = cancelled; }

  private:
    // Borrowed; never owned or freed by the host.
    TWebUpdate& engine_;
};

std::unique_ptr<download::DownloadHost> TWebUpdate::MakeDownloadHost() {
    return std::make_unique<EngineDownloadHost>(*this);
}

// Builds a new value from scratch on each call. Relative names (the temp directory, the CA file)
// are resolved against the data folder here, at call time.
download::DownloadSettings TWebUpdate::DownloadSettingsNow() {
    download::DownloadSettings settings;
    transfer::TransferSettings& t = settings.transfer;
    t.transport = TransportOf(updateType_);
    t.agent = agent_;
    t.proxy = proxy_;
    t.proxyUserId = proxyUserID_;
    t.proxyPassword = proxyPassword_;
    t.authenticate = AuthenticationOf(authenticate_);
    t.keepAliveAuthentication = httpKeepAliveAuthentication_;
    t.existingConnection = existingConnection_;
    t.ftpPassive = ftpPassive_;
    t.tempDirectory = InDataFolder(tempDirectory_);
    t.localFolder = DataFolderPath();
    t.keepIntermediateFiles = keepIntermediateFiles_;
    t.fileSystem = fileSystem_;
    // An empty caFile stays empty instead of being passed through InDataFolder.
    t.caFile = caFile_.empty() ? std::string() : InDataFolder(caFile_);
    settings.dialling = DiallingOf(updateConnect_);
    settings.host = host_;
    settings.port = port_;
    // The FTP directory is set only for FTP updates with a directory configured; otherwise the
    // settings keep their default.
    if (updateType_ == ftpUpdate && !ftpDirectory_.empty()) {
        settings.ftpDirectory = ExpandPath(ftpDirectory_);
    }
    settings.confinement = Confinement();
    // Pinning is required whenever a public key is configured.
    settings.pinsRequired = !publicKey_.empty();
    return settings;
}

// Reconfigures before handing out the downloader, so a property changed between two transfers
// takes effect on the next one.
download::Downloader& TWebUpdate::Transfers() {
    downloader_.Configure(DownloadSettingsNow());
    return downloader_;
}

bool TWebUpdate::DownloadFile(webupdate::TransferSession* connection, const std::string& address,
                              const std::string& targetDir, bool compressed) {
    return Transfers().DownloadFile(connection, address, targetDir, compressed);
}

std::optional<std::vector<std::string>> TWebUpdate::DownloadText(const std::string& address) {
    return Transfers().DownloadText(address);
}

// Both paths are taken relative to the data folder before the copy.
bool TWebUpdate::CopyLocalFile(const std::string& source, const std::string& target) {
    return Transfers().CopyLocalFile(InDataFolder(source), InDataFolder(target));
}

// A file that turns out not to be compressed counts as success; every other result gives false.
bool TWebUpdate::ExpandCompressedFile(const std::string& path) {
    const webupdate::confine::Confinement rule = Confinement();
    const transfer::ExpandResult result =
        transfer::ExpandCompressedFile(InDataFolder(path), *fileSystem_, &rule);
    return result == transfer::ExpandResult::kExpanded ||
           result == transfer::ExpandResult::kNotCompressed;
}

// The transfer layer's result is returned unchanged.
int TWebUpdate::ExtractCabinet(const std::string& cabinetPath, const std::string& targetDir) {
    const webupdate::confine::Confinement rule = Confinement();
    return transfer::ExtractCabinet(InDataFolder(cabinetPath), InDataFolder(targetDir),
                                    *fileSystem_, &rule);
}

// The handler gets the default name as `given` (a separate copy) and may overwrite `name`; without
// a handler the default is returned.
std::string TWebUpdate::FileNameFromURL(const std::string& url) {
    std::string name = transfer::DefaultFileNameFromURL(url);
    if (OnFileNameFromURL) {
        const std::string given = name;
        OnFileNameFromURL(*this, given, name);
    }
    return name;
}

// Unlike the transfer calls, this does not reconfigure the downloader first; it uses the settings
// of the last transfer.
bool TWebUpdate::Authenticate(const std::string& address) {
    return downloader_.AskForLogin(address);
}

// Without an OnProgressCancel handler nothing is ever cancelled.
bool TWebUpdate::DoProgressCancel() {
    bool cancel = false;
    if (OnProgressCancel) {
        OnProgressCancel(*this, cancel);
    }
    if (cancel) {
        ReportStatus(status::kCancelRequested, {}, stage::kNone, err::kNone);
    }
    return cancel;
}

void TWebUpdate::DoFileDownloaded(const std::string& fileName) {
    if (OnFileDownloaded) {
        OnFileDownloaded(*this, fileName);
    }
}

// Transfers also write aborted_ through TransferCancelled, so a later transfer can clear this
// again.
void TWebUpdate::SetAborted() {
    aborted_ = true;
}

}  // namespace spisotek
