/*
 * Opens and closes an update's connection and runs each transfer through a FileTransfer built from
 * the current settings. Start resets and opens the session, which for HTTP is also the connection.
 * ConnectFtp replaces the connection with an FTP login on that session, and Stop tears down the
 * FTP connection before the session. Every transfer passes through Run, which copies the settings
 * and the confinement and applies the call's TransferChecks. It then hands the cancel outcome to
 * the host. Names from the server are confined before any fetch, and a pinned file or text is
 * checked against its sha256 before it is accepted.
 */
#include "webupdate/download/downloader.h"

#include "webupdate/authenticity/authenticity.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/connection.h"
#include "webupdate/transfer/file_transfer.h"
#include "webupdate/transfer/names.h"

namespace spisotek::webupdate::download {

namespace {

constexpr char kRefused[] = "Update refused: ";

bool Hangs(Dialling dialling) {
    return dialling == Dialling::kPromptHangup || dialling == Dialling::kSilentHangup;
}

}  // namespace

int Downloader::Start(const std::function<bool()>& online) {
    // Both are dropped first so a failed start never leaves an earlier session in use.
    session_.reset();
    connection_.reset();
    const Dialling dialling = settings_.dialling;
    // Local file copies need no session and report nothing here.
    if (settings_.transfer.transport == transfer::Transport::kFile) {
        return 0;
    }
    host_.ReportStatus(status::kCheckingConnection, {}, stage::kProgress, err::kNone);
    // kNone skips every check but still reports "checking", with no session opened.
    if (dialling == Dialling::kNone) {
        return 0;
    }
    const bool onlineNow = online();
    // Only kNoConnect gives up when offline; the prompt and silent modes go on to report and open
    // a session.
    if (!onlineNow && dialling == Dialling::kNoConnect) {
        host_.NoteFailure({FailureCause::kOffline});
        return 1;
    }
    // Dial-up does not exist here: the missing function counts as success, and since
    // nothing was dialled there is nothing to hang up later.
    if (!onlineNow && (dialling == Dialling::kPrompt || dialling == Dialling::kPromptHangup)) {
        host_.ReportStatus(status::kPromptNewConnection, {}, stage::kProgress, err::kNone);
    }
    if (!online() && (dialling == Dialling::kSilent || dialling == Dialling::kSilentHangup)) {
        host_.ReportStatus(status::kOpeningConnection, {}, stage::kProgress, err::kNone);
    }
    host_.ReportStatus(status::kFoundConnection, {}, stage::kProgress, err::kNone);
    auto session = transfer::Connection::OpenSession();
    if (!session) {
        host_.ReportStatus(status::kCannotOpenConnection, {}, stage::kNoConnection, err::kNone);
        return 2;
    }
    session_ = std::make_shared<TransferSession>(std::move(session));
    // For HTTP the connection is the session itself; for FTP it stays empty until ConnectFtp.
    if (settings_.transfer.transport == transfer::Transport::kHttp) {
        connection_ = session_;
    }
    connected_ = true;
    return 0;
}

int Downloader::ConnectFtp() {
    // A new FTP connection has not named the directory yet.
    ftpDirectoryEntered_ = false;
    host_.ReportStatus(status::kConnectToHost, settings_.host, stage::kProgress, err::kNone);
    // Reset before the login so a failed login leaves no connection behind.
    connection_.reset();
    if (!session_) {
        return -1;
    }
    auto ftp = transfer::Connection::ConnectFtp(settings_.transfer, settings_.host, settings_.port,
                                                credentials_);
    if (!ftp) {
        return -1;
    }
    connection_ = std::make_shared<TransferSession>(std::move(ftp));
    return 0;
}

void Downloader::Stop() {
    const transfer::Transport transport = settings_.transfer.transport;
    if (transport != transfer::Transport::kFile) {
        // For HTTP connection_ is the session, so only a distinct FTP connection is closed and
        // reported here.
        if (transport == transfer::Transport::kFtp && connection_ && connection_ != session_) {
            connection_.reset();
            host_.ReportStatus(status::kClosedFtpConnection, {}, stage::kProgress, err::kNone);
        }
        if (session_) {
            session_.reset();
            connection_.reset();
            host_.ReportStatus(status::kClosedConnection, {}, stage::kProgress, err::kNone);
        }
        // The hang-up is reported only for a dialled connection in a hang-up mode.
        if (dialled_ && Hangs(settings_.dialling)) {
            host_.ReportStatus(status::kDisconnectDialup, {}, stage::kProgress, err::kNone);
        }
        dialled_ = false;
        host_.ReportStatus(status::kClosedConnection, {}, stage::kProgress, err::kNone);
    }
    // Cleared for every transport, file copies included.
    connected_ = false;
}

bool Downloader::AskForLogin(const std::string& address) {
    return transfer::AskForLogin(host_, address, credentials_);
}

template <typename Operation>
auto Downloader::Run(const TransferChecks& checks, Operation operation) {
    // Copied: a host event may reconfigure the downloader while this transfer runs.
    const std::optional<confine::Confinement> confinement = settings_.confinement;
    // The call's checks go into a copy, so a maxBytes of 0 keeps the settings' ceiling and an
    // accept check never reaches later transfers.
    transfer::TransferSettings settings = settings_.transfer;
    settings.acceptDownload = checks.accept;
    if (checks.maxBytes > 0) {
        settings.downloadCeilingBytes = checks.maxBytes;
    }
    // The pointer refers to the local copy above, which lives until the transfer ends even if
    // Configure replaces settings_.
    settings.confinement = confinement ? &*confinement : nullptr;
    transfer::FileTransfer fileTransfer(settings, credentials_, host_);
    auto result = operation(fileTransfer);
    // Aborted gives nothing when the transfer never reached its block loop, and then the host is
    // not told.
    if (const std::optional<bool> cancelled = fileTransfer.Aborted()) {
        host_.TransferCancelled(*cancelled);
    }
    return result;
}

std::string Downloader::FtpDirectoryForTransfer() {
    if (settings_.transfer.transport != transfer::Transport::kFtp ||
        settings_.ftpDirectory.empty()) {
        return {};
    }
    // libcurl names the directory in every request of the connection; entering it counts
    // once, whatever the outcome.
    ftpDirectoryEntered_ = true;
    return settings_.ftpDirectory;
}

bool Downloader::Refuse(const std::string& subject, FailureCause cause) {
    host_.WriteLogLine(kRefused + subject);
    host_.NoteFailure({cause});
    // Returning false lets callers and accept checks hand this straight back as their result.
    return false;
}

bool Downloader::DownloadFile(TransferSession* connection, const std::string& address,
                              const std::string& targetDir, bool compressed) {
    if (!settings_.confinement) {
        return Refuse("target folder " + targetDir + " lies in no data folder",
                      FailureCause::kRefusedName);
    }
    // A copy, for the same reason as in Run: the confinement must stay put while this call uses
    // it.
    const confine::Confinement rule = *settings_.confinement;
    const confine::Resolution folder = rule.Folder(targetDir);
    if (!folder) {
        return Refuse("target folder " + targetDir + " " + folder.refusal,
                      FailureCause::kRefusedName);
    }
    const std::string name = host_.FileNameFromURL(address);
    // The stored name is confined inside the resolved folder, e.g. target folder "sub" and address
    // ".../a.cab" give <data>/sub/a.cab.
    const confine::Resolution target = rule.Target(folder.path, name);
    if (!target) {
        return Refuse("file " + name + " " + target.refusal, FailureCause::kRefusedName);
    }
    const std::string ftpDirectory = FtpDirectoryForTransfer();
    // A null connection leaves the handle null, and the transfer runs without one.
    transfer::Connection* handle = connection != nullptr ? connection->Connection() : nullptr;
    return Run({}, [&](transfer::FileTransfer& t) {
        return t.DownloadFileTo(handle, address, target.path, compressed, ftpDirectory);
    });
}

bool Downloader::DownloadFileTo(const std::string& address, const std::string& target,
                                bool compressed, const TransferChecks& checks) {
    const std::string ftpDirectory = FtpDirectoryForTransfer();
    transfer::Connection* handle = connection_ ? connection_->Connection() : nullptr;
    return Run(checks, [&](transfer::FileTransfer& t) {
        return t.DownloadFileTo(handle, address, target, compressed, ftpDirectory);
    });
}

bool Downloader::DownloadEntryFile(const std::string& address, const std::string& target,
                                   bool compressed, const Pin& pin) {
    // With pins required, a file without a sha256 is refused before any byte is fetched.
    if (settings_.pinsRequired && pin.sha256.empty()) {
        return Refuse(address + " has no sha256", FailureCause::kUnsigned);
    }
    TransferChecks checks;
    if (!pin.sha256.empty()) {
        // The expected hash and the address are captured by value because the check runs later, on
        // the finished temp file; a false keeps the old target.
        checks.accept = [this, expected = pin.sha256, address](const std::string& temp) {
            if (authenticity::FileMatchesSha256(temp, expected)) {
                return true;
            }
            return Refuse(address + " does not match its sha256", FailureCause::kChangedFile);
        };
        // A pinned file of a known size can be no longer: more would only be refused later.
        if (pin.size > 0) {
            // For example, a pin of 1000 bytes stops the transfer once it passes 1000 bytes, since
            // such bytes could not match the hash.
            checks.maxBytes = pin.size;
        }
    }
    return DownloadFileTo(address, target, compressed, checks);
}

std::optional<std::string> Downloader::FetchBytes(const std::string& address,
                                                  std::int64_t maxBytes) {
    const std::string ftpDirectory = FtpDirectoryForTransfer();
    transfer::Connection* handle = connection_ ? connection_->Connection() : nullptr;
    TransferChecks checks;
    // The limit is set on the checks, so the transfer is stopped once it passes it.
    checks.maxBytes = maxBytes;
    return Run(checks, [&](transfer::FileTransfer& t) {
        return t.FetchBytes(handle, address, ftpDirectory);
    });
}

std::optional<std::vector<std::string>> Downloader::DownloadText(const std::string& address) {
    const std::optional<std::string> bytes = FetchBytes(address, kTextMaxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return transfer::SplitLines(*bytes);
}

std::optional<std::vector<std::string>> Downloader::DownloadSectionText(const std::string& address,
                                                                        const std::string& sha256) {
    // Only a log line is written here; unlike Refuse, no failure cause is noted.
    if (settings_.pinsRequired && sha256.empty()) {
        host_.WriteLogLine(kRefused + address + " has no sha256");
        return std::nullopt;
    }
    const std::optional<std::string> bytes = FetchBytes(address, kTextMaxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    // The hash is checked on the bytes in memory, before they are split into lines.
    if (!sha256.empty() && !authenticity::BytesMatchSha256(*bytes, sha256)) {
        Refuse(address + " does not match its sha256", FailureCause::kChangedFile);
        return std::nullopt;
    }
    return transfer::SplitLines(*bytes);
}

bool Downloader::CopyLocalFile(const std::string& source, const std::string& target) {
    // Passes through Run so the copy uses the same copied settings and cancel report as downloads.
    return Run({}, [&](transfer::FileTransfer& t) { return t.CopyLocalFile(source, target); });
}

}  // namespace spisotek::webupdate::download
