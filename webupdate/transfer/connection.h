// The open connection a transfer runs on.
//
// The engine opens one session per update (StartConnection) and, for FTP,
// one logged-in connection (ConnectFTP); every transfer of that update runs
// on it. Here both are one libcurl easy handle: its connection cache keeps
// HTTP connections alive and the FTP login open between transfers. The
// engine owns the Connection (through TransferSession); transfers borrow it.
// Opening fails only when the client library cannot be set up or, for FTP,
// when the server cannot be reached or refuses the login.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "webupdate/transfer/transfer_host.h"

typedef void CURL;

namespace spisotek::webupdate::transfer {

// An open session or FTP connection: one libcurl handle whose connection cache carries
// keep-alive HTTP connections and the FTP login between transfers. Used on one thread only.
class Connection {
  public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // An HTTP session; nothing when the client library cannot be set up.
    static std::unique_ptr<Connection> OpenSession();

    // Logs in to an FTP server (anonymously unless both user and password are given);
    // nothing when the server cannot be reached or refuses the login.
    static std::unique_ptr<Connection> ConnectFtp(const TransferSettings& settings,
                                                  const std::string& host, int port,
                                                  const Credentials& credentials);

    CURL* Handle() const { return handle_; }
    bool IsFtp() const { return ftp_; }
    // "ftp://host:port/" for FTP connections.
    const std::string& FtpBase() const { return ftpBase_; }
    const Credentials& FtpCredentials() const { return ftpCredentials_; }
    bool FtpDirectoryEntered() const { return ftpDirectoryEntered_; }
    // Marks the directory entered whatever the outcome; names are then looked up where the
    // connection is: in the directory when it could be entered, else in the login folder.
    void SetFtpDirectoryEntered(bool entered, std::string current = {}) {
        ftpDirectoryEntered_ = entered;
        ftpCurrentDirectory_ = std::move(current);
    }
    // Relative to the login folder (or absolute); empty for the login folder itself.
    const std::string& FtpCurrentDirectory() const { return ftpCurrentDirectory_; }

  private:
    explicit Connection(CURL* handle) : handle_(handle) {}

    CURL* handle_;
    bool ftp_ = false;
    std::string ftpBase_;
    Credentials ftpCredentials_;
    bool ftpDirectoryEntered_ = false;
    std::string ftpCurrentDirectory_;
};

// Options every transfer on the handle shares: agent, proxy, timeouts, redirects, protocols.
void ApplyCommonOptions(CURL* handle, const TransferSettings& settings);

}  // namespace spisotek::webupdate::transfer
