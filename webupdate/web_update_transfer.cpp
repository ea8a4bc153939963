// The engine's single transfers: thin wrappers over webupdate/transfer with the engine as
// their host (status reports, log lines, progress and cancel events, the login dialog).

#include "webupdate/format/profile_file.h"
#include "webupdate/os/temp_folder.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/transfer/file_transfer.h"
#include "webupdate/transfer/names.h"
#include "webupdate/transfer/transfer_session.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace transfer = webupdate::transfer;
namespace status = webupdate::status;
namespace stage = webupdate::stage;
namespace err = webupdate::err;

// Routes what a transfer tells its host to the engine's reports, events and UpdateHost.
class EngineTransferHost final : public transfer::TransferHost {
  public:
    explicit EngineTransferHost(TWebUpdate& engine) : engine_(engine) {}

    void ReportStatus(int code, const std::string& text, int statusCode, int errCode) override {
        engine_.ReportStatus(code, text, statusCode, errCode);
    }
    void WriteLogLine(const std::string& line) override { engine_.WriteLogLine(line); }
    void FileProgress(const std::string& fileName, std::int64_t pos, std::int64_t size) override {
        if (engine_.OnFileProgress) {
            engine_.OnFileProgress(engine_, fileName, pos, size);
        }
    }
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

  private:
    TWebUpdate& engine_;
};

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

// Runs one transfer with the engine's settings; the login dialog's answers stay in the
// engine (also when an InOutError leaves the transfer) and the cancel outcome becomes Aborted.
template <typename Operation>
auto RunTransfer(TWebUpdate& engine, std::optional<bool>& aborted, const TransferChecks& checks,
                 Operation operation) {
    transfer::TransferSettings settings;
    settings.transport = TransportOf(engine.UpdateType());
    settings.agent = engine.Agent();
    settings.proxy = engine.Proxy();
    settings.proxyUserId = engine.ProxyUserID();
    settings.proxyPassword = engine.ProxyPassword();
    settings.authenticate = AuthenticationOf(engine.Authenticate());
    settings.keepAliveAuthentication = engine.HTTPKeepAliveAuthentication();
    settings.existingConnection = engine.ExistingConnection();
    settings.ftpPassive = engine.FTPPassive();
    settings.tempDirectory = engine.InDataFolder(engine.TempDirectory());
    settings.localFolder = engine.DataFolderPath();
    settings.keepIntermediateFiles = engine.KeepIntermediateFiles();
    settings.fileSystem = &engine.FileSystemRef();
    settings.acceptDownload = checks.accept;
    settings.caFile =
        engine.CAFile().empty() ? std::string() : engine.InDataFolder(engine.CAFile());
    if (checks.maxBytes > 0) {
        settings.downloadCeilingBytes = checks.maxBytes;
    }
    const webupdate::confine::Confinement confinement = engine.Confinement();
    settings.confinement = &confinement;
    transfer::Credentials credentials{engine.UserID(), engine.Password()};
    EngineTransferHost host(engine);
    transfer::FileTransfer fileTransfer(settings, credentials, host);
    auto keepOutcome = [&] {
        engine.SetUserID(credentials.userId);
        engine.SetPassword(credentials.password);
    };
    try {
        auto result = operation(fileTransfer);
        keepOutcome();
        aborted = fileTransfer.Aborted();
        return result;
    } catch (...) {
        keepOutcome();
        throw;
    }
}

}  // namespace

std::string TWebUpdate::FtpDirectoryForTransfer() {
    if (updateType_ != ftpUpdate || ftpDirectory_.empty()) {
        return {};
    }
    // libcurl names the directory in every request of the connection; entering it counts
    // once, whatever the outcome.
    ftpDirectoryEntered_ = true;
    return ExpandPath(ftpDirectory_);
}

bool TWebUpdate::RefuseName(const std::string& what, const std::string& name,
                            const std::string& why) {
    WriteLogLine("Update refused: " + what + " " + name + " " + why);
    NoteFailure({webupdate::FailureCause::kRefusedName});
    return false;
}

bool TWebUpdate::DownloadFile(webupdate::TransferSession* connection, const std::string& address,
                              const std::string& targetDir, bool compressed) {
    const webupdate::confine::Confinement rule = Confinement();
    const webupdate::confine::Resolution folder = rule.Folder(targetDir);
    if (!folder) {
        return RefuseName("target folder", targetDir, folder.refusal);
    }
    const std::string name = FileNameFromURL(address);
    const webupdate::confine::Resolution target = rule.Target(folder.path, name);
    if (!target) {
        return RefuseName("file", name, target.refusal);
    }
    const std::string ftpDirectory = FtpDirectoryForTransfer();
    transfer::Connection* handle = connection != nullptr ? connection->Connection() : nullptr;
    std::optional<bool> aborted;
    const bool ok = RunTransfer(*this, aborted, {}, [&](transfer::FileTransfer& t) {
        return t.DownloadFileTo(handle, address, target.path, compressed, ftpDirectory);
    });
    aborted_ = aborted.value_or(aborted_);
    return ok;
}

bool TWebUpdate::DownloadFileTo(const std::string& address, const std::string& target,
                                bool compressed, const TransferChecks& checks) {
    const std::string ftpDirectory = FtpDirectoryForTransfer();
    transfer::Connection* handle = connection_ ? connection_->Connection() : nullptr;
    std::optional<bool> aborted;
    const bool ok = RunTransfer(*this, aborted, checks, [&](transfer::FileTransfer& t) {
        return t.DownloadFileTo(handle, address, target, compressed, ftpDirectory);
    });
    aborted_ = aborted.value_or(aborted_);
    return ok;
}

std::optional<std::string> TWebUpdate::FetchBytes(const std::string& address,
                                                  std::int64_t maxBytes) {
    const std::string ftpDirectory = FtpDirectoryForTransfer();
    transfer::Connection* handle = connection_ ? connection_->Connection() : nullptr;
    std::optional<bool> aborted;
    TransferChecks checks;
    checks.maxBytes = maxBytes;
    auto bytes = RunTransfer(*this, aborted, checks, [&](transfer::FileTransfer& t) {
        return t.FetchBytes(handle, address, ftpDirectory);
    });
    aborted_ = aborted.value_or(aborted_);
    return bytes;
}

std::optional<std::vector<std::string>> TWebUpdate::DownloadText(const std::string& address) {
    const std::optional<std::string> bytes = FetchBytes(address, kTextMaxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return transfer::SplitLines(*bytes);
}

bool TWebUpdate::CopyLocalFile(const std::string& source, const std::string& target) {
    std::optional<bool> aborted;
    const bool ok = RunTransfer(*this, aborted, {}, [&](transfer::FileTransfer& t) {
        return t.CopyLocalFile(InDataFolder(source), InDataFolder(target));
    });
    aborted_ = aborted.value_or(aborted_);
    return ok;
}

bool TWebUpdate::ExpandCompressedFile(const std::string& path) {
    const webupdate::confine::Confinement rule = Confinement();
    const transfer::ExpandResult result =
        transfer::ExpandCompressedFile(InDataFolder(path), *fileSystem_, &rule);
    return result == transfer::ExpandResult::kExpanded ||
           result == transfer::ExpandResult::kNotCompressed;
}

int TWebUpdate::ExtractCabinet(const std::string& cabinetPath, const std::string& targetDir) {
    const webupdate::confine::Confinement rule = Confinement();
    return transfer::ExtractCabinet(InDataFolder(cabinetPath), InDataFolder(targetDir),
                                    *fileSystem_, &rule);
}

std::string TWebUpdate::FileNameFromURL(const std::string& url) {
    std::string name = transfer::DefaultFileNameFromURL(url);
    if (OnFileNameFromURL) {
        const std::string given = name;
        OnFileNameFromURL(*this, given, name);
    }
    return name;
}

bool TWebUpdate::Authenticate(const std::string& address) {
    EngineTransferHost host(*this);
    transfer::Credentials credentials{userID_, password_};
    if (!transfer::AskForLogin(host, address, credentials)) {
        return false;
    }
    userID_ = credentials.userId;
    password_ = credentials.password;
    return true;
}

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

void TWebUpdate::SetAborted() {
    aborted_ = true;
}

}  // namespace spisotek
