// What a transfer needs from its owner, and the settings it runs with.
//
// The transfer library knows nothing of the engine: the engine hands each
// transfer its settings (copied), its credentials (changed by the login
// dialog) and a TransferHost that turns what the transfer says into status
// reports, log lines, events and dialogs. The texts a transfer writes itself
// (the two log lines, the login prompt) are defined here, once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "webupdate/os/file_system.h"
#include "webupdate/update_failure.h"

namespace spisotek::webupdate::confine {
class Confinement;
}  // namespace spisotek::webupdate::confine

namespace spisotek::webupdate::transfer {

// How a transfer reaches its source.
enum class Transport { kHttp, kFtp, kFile };

// When HTTP asks for a user name and password.
enum class Authentication { kNever, kAlways, kAuto };

// Everything a transfer needs from its owner: status reports, the log file, progress and the
// cancel handshake, the login dialog and the notice of a stored file. The transfer calls it on
// the caller's thread only. Whatever a host call throws ends the transfer (its temp file
// removed) and leaves the transfer operation unchanged.
class TransferHost {
  public:
    virtual ~TransferHost() = default;

    // A numbered status report: code, inserted text, stage and error detail.
    virtual void ReportStatus(int code, const std::string& text, int statusCode, int errCode) = 0;
    // A line written to the update log whether or not logging is on.
    virtual void WriteLogLine(const std::string& line) = 0;
    // After each block: the file named, bytes so far and the expected total (0 when unknown).
    virtual void FileProgress(const std::string& fileName, std::int64_t pos, std::int64_t size) = 0;
    // Asked once per block; true stops the transfer (the host reports the cancel itself).
    virtual bool ProgressCancel() = 0;
    // Lets the application handle its pending window events between blocks.
    virtual void ProcessPendingEvents() = 0;
    // The login dialog: true when confirmed, with both values replaced by what was entered.
    virtual bool ShowLoginDialog(const std::string& caption, std::string& userName,
                                 std::string& password) = 0;
    // The transfer has been stored under its target path (before any expansion).
    virtual void FileDownloaded(const std::string& path) = 0;
    // The stored name of an address; hosts may override the default rule.
    virtual std::string FileNameFromURL(const std::string& url);
    // Why the transfer is failing, where no status report says it (a dropped connection, a
    // refused size, a file that cannot be put in place). Hosts that do not explain failures
    // ignore it.
    virtual void NoteFailure(const UpdateFailure& failure);
};

// The two lines a transfer writes to the update log whether or not logging is on.
std::string UnableToDeleteLine(const std::string& path);
std::string UnableToRenameLine(const std::string& from, const std::string& to);

// User name and password for HTTP authentication and the FTP login. The login dialog replaces
// them, and they stay for the rest of the engine's life.
struct Credentials {
    std::string userId;
    std::string password;
};

// The login prompt for an address: the dialog captioned "Connect to " + its host, with empty
// fields. Confirmed: the credentials take the entered texts and the answer is true. Cancelled:
// status 956 "Authentication cancelled" is reported and the credentials stay.
bool AskForLogin(TransferHost& host, const std::string& address, Credentials& credentials);

// Settings of one engine, copied into each transfer.
struct TransferSettings {
    Transport transport = Transport::kHttp;
    std::string agent = "TWebUpdate";
    std::string proxy;
    std::string proxyUserId;
    std::string proxyPassword;
    Authentication authenticate = Authentication::kNever;
    bool keepAliveAuthentication = false;
    bool existingConnection = false;
    bool ftpPassive = false;
    std::string tempDirectory = ".";
    // Where relative local paths (the sources of file copies) are taken from: the data folder.
    // Empty: they are taken as they stand.
    std::string localFolder;
    bool keepIntermediateFiles = false;
    // A server that sends nothing for this long is given up; a transfer never hangs forever.
    long stallTimeoutSeconds = 60;
    // Slower than this for the stall time is given up too: a trickle of a byte now and then
    // would otherwise hold the program for as long as the server likes. Far below any modem.
    long lowSpeedBytesPerSecond = 256;
    // A body beyond this fails as soon as it is passed, whatever length the server announced:
    // a server that never ends its answer cannot fill the disk or the memory.
    std::int64_t downloadCeilingBytes = std::int64_t{1} << 30;
    long connectTimeoutSeconds = 30;
    long maxRedirects = 10;
    // A file of trusted certificate authorities (PEM) used instead of the system's, for an
    // operator's own; empty: the system's.
    std::string caFile;
    // Where temp files are made, written, renamed and deleted; the real file system when null.
    // Borrowed.
    os::FileSystem* fileSystem = nullptr;
    // Asked with the finished temp file before it replaces its target; false discards the
    // temp file and fails the transfer, keeping the old target. None accepts everything.
    std::function<bool(const std::string& tempPath)> acceptDownload;
    // Where what a compressed download expands to may go; null: the folder it was stored in.
    // Borrowed.
    const confine::Confinement* confinement = nullptr;
};

}  // namespace spisotek::webupdate::transfer
