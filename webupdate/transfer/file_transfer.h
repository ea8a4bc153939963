// One engine's transfers: HTTP and FTP downloads, file copies and text downloads.
//
// A FileTransfer is made for one engine operation with the engine's settings,
// credentials and host (all borrowed) and runs on the caller's thread. Every
// file lands in a temp file in the temp directory first and replaces its
// target in one rename, so a failed or cancelled transfer never loses the old
// file; the temp file removes itself on every way out except after a failed
// replace, where it stays beside the "Unable to rename" log line. What the
// user should see (status reports, progress, the login dialog, cancel) goes
// through the TransferHost once per block. A temp file that cannot be created
// or written raises InOutError; whatever the host throws passes through.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "webupdate/transfer/connection.h"
#include "webupdate/transfer/temp_file.h"
#include "webupdate/transfer/transfer_host.h"

namespace spisotek::webupdate::transfer {

// Borrows its settings, credentials and host for its whole life; not copyable in practice
// (holds references). Blocks the caller's thread.
class FileTransfer {
  public:
    FileTransfer(const TransferSettings& settings, Credentials& credentials, TransferHost& host)
        : settings_(settings), credentials_(credentials), host_(host) {}

    // Fetches the address (a path for file copies) into targetDirectory + its file name.
    // FTP addresses name a file in ftpDirectory (already expanded).
    bool DownloadFile(Connection* connection, const std::string& address,
                      const std::string& targetDirectory, bool compressed,
                      const std::string& ftpDirectory = {});
    // The same into `target`, a path the caller chose (and confined). A compressed file that
    // does not expand, or a cabinet that does not extract, fails the transfer and is removed.
    bool DownloadFileTo(Connection* connection, const std::string& address,
                        const std::string& target, bool compressed,
                        const std::string& ftpDirectory = {});

    // The bytes at the address, held in memory and never written anywhere, so that what is
    // checked is what is used. Stops as soon as the settings' ceiling is passed (logged,
    // kTooLarge noted); nothing on any failure or for an empty answer.
    std::optional<std::string> FetchBytes(Connection* connection, const std::string& address,
                                          const std::string& ftpDirectory = {});

    // Copies a file through a temp file in 16384-byte blocks.
    bool CopyLocalFile(const std::string& source, const std::string& target);

    // FetchBytes split into lines; nothing on failure.
    std::optional<std::vector<std::string>> DownloadText(Connection* connection,
                                                         const std::string& address,
                                                         const std::string& ftpDirectory = {});

    // Whether the last transfer that reached its block loop was cancelled; nothing when no
    // transfer got that far.
    std::optional<bool> Aborted() const { return aborted_; }

    // Progress, cancel and events happen once per network block.
    static constexpr size_t kNetworkBlock = 4096;
    // What libcurl may hand over per socket read (the curl tool's own buffer size).
    static constexpr size_t kReceiveBuffer = 102400;
    static constexpr size_t kCopyBlock = 16384;

  private:
    struct NetworkRequest;
    // The network download in its three steps: what to ask and where to store it (false when
    // there is nothing to ask or the login is cancelled), the request repeated while the
    // server wants a login, and the stored file announced and expanded.
    bool DownloadNetwork(Connection* connection, const std::string& address,
                         const std::string& target, bool compressed,
                         const std::string& ftpDirectory);
    bool SetUpRequest(Connection* connection, const std::string& address, const std::string& target,
                      const std::string& ftpDirectory, NetworkRequest& request);
    bool PerformWithLogin(Connection* connection, const std::string& address,
                          const NetworkRequest& request);
    bool DownloadByCopy(const std::string& address, const std::string& target, bool compressed);
    std::optional<std::string> FetchByCopy(const std::string& address);
    // A stored compressed download expanded in place: true when it expanded or was not
    // compressed after all.
    bool Expand(const std::string& target, bool copied);
    // A local source path: taken from the local folder when relative.
    std::string SourcePath(const std::string& address) const;
    void RefuseTooLarge(const std::string& address);
    os::FileSystem& Fs() const {
        return settings_.fileSystem != nullptr ? *settings_.fileSystem
                                               : os::RealFileSystem::Instance();
    }
    bool StoreTemp(const std::string& tempPath, const std::string& target);
    // Deletes a temp file that is no longer wanted, logging when it cannot.
    void DeleteTemp(OwnedTempFile& temp);

    const TransferSettings& settings_;
    Credentials& credentials_;
    TransferHost& host_;
    std::optional<bool> aborted_;
};

}  // namespace spisotek::webupdate::transfer
