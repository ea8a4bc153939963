// The downloader: one update's connection to its server and every transfer made on it.
//
// It opens the session (Start), for FTP logs in (ConnectFtp), and closes both (Stop); it
// fetches what the client decides on (the control file, its signature, the what's-new,
// licence and page texts) into memory, stopped as soon as a limit is passed, and the files of
// an update into paths the caller confined, held to what the control file pins of them.
//
// It reads nothing of the engine: what it needs comes in explicitly. Configure gives the
// settings the following operations use (the engine passes its current ones before each);
// each transfer copies them at its start, so a host event that reconfigures it meanwhile
// changes only later transfers. Whatever it tells or asks (status reports, log lines, progress,
// cancel, the login dialog, why a transfer failed, whether it was cancelled) goes through the
// DownloadHost, on the caller's thread. The user name and password belong to the downloader:
// what the login dialog answers stays for every later transfer.
//
// Texts are Windows-1250 bytes throughout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/confine/confinement.h"
#include "webupdate/transfer/transfer_host.h"
#include "webupdate/transfer/transfer_session.h"

namespace spisotek::webupdate::download {

// Limits of what is fetched into memory besides the control file (ControlFile::kMaxBytes).
inline constexpr std::int64_t kSignatureMaxBytes = 64 * 1024;
inline constexpr std::int64_t kTextMaxBytes = 1024 * 1024;

// What one transfer is held to besides the settings: given with the transfer, never left
// behind for the next one.
struct TransferChecks {
    std::int64_t maxBytes = 0;  // 0: the settings' general ceiling
    // Asked with the finished temp file; false refuses it and keeps the old target.
    std::function<bool(const std::string& tempPath)> accept;
};

// What the control file promises about a file's bytes.
struct Pin {
    std::string sha256;     // hexadecimal; empty: not pinned
    std::int64_t size = 0;  // 0: not known
};

// When the connection may be dialled, and whether a dialled one is hung up at the end.
enum class Dialling { kNone, kNoConnect, kPrompt, kPromptHangup, kSilent, kSilentHangup };

struct DownloadSettings {
    // Transport, agent, proxy, authentication, temp folder, data folder, CA file, file system;
    // the per-transfer ceiling and acceptance come from each call's TransferChecks, the
    // confinement from `confinement` below.
    transfer::TransferSettings transfer;
    Dialling dialling = Dialling::kNoConnect;
    std::string host;  // FTP server
    int port = 21;
    // The folder FTP names are looked up in, prefixes already expanded; empty: the login folder.
    std::string ftpDirectory;
    // Where a stored file and what it expands to may go; none: refuse every stored name.
    std::optional<confine::Confinement> confinement;
    // The operator's key is configured: a file or text without a pin is refused unfetched.
    bool pinsRequired = false;
};

// The transfer host plus what only a whole update needs to know.
class DownloadHost : public transfer::TransferHost {
  public:
    // After each transfer that reached its block loop: whether the user cancelled it.
    virtual void TransferCancelled(bool cancelled) = 0;
};

// Not copyable; borrows its host for its whole life. Single-threaded.
class Downloader {
  public:
    explicit Downloader(DownloadHost& host) : host_(host) {}
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    void Configure(DownloadSettings settings) { settings_ = std::move(settings); }
    const DownloadSettings& Settings() const { return settings_; }

    // ---- The connection ------------------------------------------------------
    // Checks the connection (`online`, asked once or twice), then opens the session:
    // 0 ready (also without a session for file copies and Dialling::kNone); 1 offline and no
    // dialling allowed; 2 no session. Dial-up does not exist here: dialling counts as done.
    int Start(const std::function<bool()>& online);
    // Logs in to the FTP server with the settings and credentials: 0, or -1.
    int ConnectFtp();
    // Closes the FTP connection and the session, reporting each.
    void Stop();
    bool Connected() const { return connected_; }
    bool Dialled() const { return dialled_; }
    // The settings' FTP directory was named on this FTP connection.
    bool FtpDirectoryEntered() const { return ftpDirectoryEntered_; }
    // The HTTP session or the FTP connection; none when closed.
    TransferSession* ConnectionHandle() const { return connection_.get(); }
    // The user name and password every transfer and the FTP login use.
    transfer::Credentials& Credentials() { return credentials_; }
    const transfer::Credentials& Credentials() const { return credentials_; }
    // Asks the user for a login for `address`; false (and status 956) when cancelled.
    bool AskForLogin(const std::string& address);

    // ---- Transfers -----------------------------------------------------------------
    // Into targetDir + the address's stored name, both confined; a refused name fails
    // unfetched with a log line.
    bool DownloadFile(TransferSession* connection, const std::string& address,
                      const std::string& targetDir, bool compressed);
    // Into `target`, a path the caller confined, held to `checks`.
    bool DownloadFileTo(const std::string& address, const std::string& target, bool compressed,
                        const TransferChecks& checks);
    // A file entry into `target` (confined by the caller), held to its pin: the bytes must
    // have the pinned sha256, and a pinned file of a known size is stopped as soon as it
    // passes that size. Unpinned while pins are required: refused unfetched.
    bool DownloadEntryFile(const std::string& address, const std::string& target, bool compressed,
                           const Pin& pin);
    // The bytes at an address, in memory, stopped as soon as they pass `maxBytes`.
    std::optional<std::string> FetchBytes(const std::string& address, std::int64_t maxBytes);
    // The lines of a text, fetched into memory up to kTextMaxBytes; nothing on failure.
    std::optional<std::vector<std::string>> DownloadText(const std::string& address);
    // The text a control-file section names, held to the section's `sha256` the same way as
    // a file entry; nothing when it cannot be fetched or is refused.
    std::optional<std::vector<std::string>> DownloadSectionText(const std::string& address,
                                                                const std::string& sha256);
    // Copies a local file (absolute paths) through a temp file.
    bool CopyLocalFile(const std::string& source, const std::string& target);

  private:
    // One transfer with the settings as they are now and the call's checks; the cancel
    // outcome goes to the host.
    template <typename Operation>
    auto Run(const TransferChecks& checks, Operation operation);
    // The FTP directory a transfer names (marking it entered); empty for none.
    std::string FtpDirectoryForTransfer();
    // Logs "Update refused: " + subject and notes `cause`; false.
    bool Refuse(const std::string& subject, FailureCause cause);

    DownloadHost& host_;
    DownloadSettings settings_;
    transfer::Credentials credentials_;

    std::shared_ptr<TransferSession> session_;
    std::shared_ptr<TransferSession> connection_;  // for HTTP the session itself
    bool dialled_ = false;
    bool connected_ = false;
    bool ftpDirectoryEntered_ = false;
};

}  // namespace spisotek::webupdate::download
