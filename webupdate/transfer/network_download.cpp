// HTTP and FTP downloads of FileTransfer: the libcurl request and its callbacks, in three
// steps (set-up, perform with the login retry, finish).
#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

#include "platform/ascii.h"
#include "platform/file_names.h"
#include "webupdate/inout_error.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/transfer/file_transfer.h"
#include "webupdate/transfer/names.h"
#include "webupdate/transfer/temp_file.h"

namespace spisotek::webupdate::transfer {

namespace {

using Clock = std::chrono::steady_clock;

// What one request delivered; filled by the libcurl callbacks.
struct Pass {
    TransferHost* host = nullptr;
    os::FileSystem* fs = nullptr;
    CURL* handle = nullptr;
    bool http = true;
    std::string tempDirectory;
    std::string target;
    std::optional<OwnedTempFile> temp;
    std::string* memory = nullptr;  // the body goes here instead of a temp file when set
    std::int64_t total = 0;
    std::int64_t expected = 0;
    bool delivered = false;
    bool cancel = false;
    bool rejected = false;
    std::int64_t ceiling = 0;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool ioError = false;
    int ioCode = 0;
    std::string ioPath;
    std::exception_ptr hostError;  // thrown by a host call inside a libcurl callback
    Clock::time_point lastActivity = Clock::now();
    Clock::time_point lastCancelCheck = Clock::now();
};

size_t OnData(char* data, size_t size, size_t count, void* userData) {
    auto& pass = *static_cast<Pass*>(userData);
    size_t length = size * count;
    if (length == 0) {
        return 0;
    }
    if (!pass.temp && !pass.delivered) {
        if (pass.http) {
            // The body of an error answer is never stored.
            long code = 0;
            curl_easy_getinfo(pass.handle, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 300) {
                pass.rejected = true;
                return 0;
            }
        }
        if (pass.memory == nullptr) {
            pass.temp = OwnedTempFile::Create(*pass.fs, pass.tempDirectory);
            if (!pass.temp) {
                pass.ioError = true;
                pass.ioCode = errno;
                pass.ioPath = pass.tempDirectory;
                return 0;
            }
        }
        curl_off_t expected = -1;
        curl_easy_getinfo(pass.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        pass.expected = expected > 0 ? expected : 0;
    }
    // Refused as soon as the ceiling is passed: returning short makes libcurl close the
    // connection, so no more of the body is read whatever length was announced.
    if (static_cast<std::int64_t>(length) > pass.ceiling - pass.received) {
        pass.tooLarge = true;
        return 0;
    }
    pass.received += static_cast<std::int64_t>(length);
    if (pass.memory != nullptr) {
        pass.memory->append(data, length);
    } else if (!pass.fs->WriteAll(pass.temp->Fd(), data, length)) {
        pass.ioError = true;
        pass.ioCode = errno;
        pass.ioPath = pass.temp->Path();
        return 0;
    }
    pass.delivered = true;
    // libcurl reads the socket in large pieces (as the curl tool does); the host still sees
    // the transfer in blocks of at most 4096 bytes: progress, cancel and events for each.
    // Nothing may be thrown through libcurl: it is kept and raised after the transfer.
    try {
        for (size_t done = 0; done < length;) {
            const size_t block = std::min(FileTransfer::kNetworkBlock, length - done);
            done += block;
            pass.total += static_cast<std::int64_t>(block);
            pass.host->FileProgress(pass.target, pass.total, pass.expected);
            if (pass.host->ProgressCancel()) {
                pass.cancel = true;
                return 0;
            }
            pass.host->ProcessPendingEvents();
        }
    } catch (...) {
        pass.hostError = std::current_exception();
        return 0;
    }
    pass.lastActivity = pass.lastCancelCheck = Clock::now();
    return length;
}

// Between blocks libcurl calls this too; while a server is silent it keeps the window alive and
// lets a Cancel click end the wait instead of only the stall timeout.
int OnIdle(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& pass = *static_cast<Pass*>(userData);
    auto now = Clock::now();
    if (now - pass.lastActivity < std::chrono::milliseconds(100)) {
        return 0;
    }
    try {
        pass.host->ProcessPendingEvents();
        if (now - pass.lastCancelCheck >= std::chrono::milliseconds(500)) {
            pass.lastCancelCheck = now;
            if (pass.host->ProgressCancel()) {
                pass.cancel = true;
                return 1;
            }
        }
    } catch (...) {
        pass.hostError = std::current_exception();
        return 1;
    }
    return 0;
}

std::string FtpPath(const std::string& directory, const std::string& name) {
    std::string path;
    std::string dir = platform::ToSlashes(directory);
    if (!dir.empty() && dir.front() == '/') {
        path = "%2F";  // an absolute directory, not one below the login folder
    }
    size_t start = 0;
    while (start <= dir.size()) {
        size_t end = dir.find('/', start);
        if (end == std::string::npos) {
            end = dir.size();
        }
        if (end > start) {
            path += PercentEncode(std::string_view(dir).substr(start, end - start)) + "/";
        }
        start = end + 1;
    }
    return path + PercentEncode(name);
}

// Enters the directory once per connection, marking it entered whatever the outcome: a
// directory that cannot be entered leaves the connection in the login folder.
void EnterFtpDirectory(Connection& connection, const TransferSettings& settings,
                       const std::string& directory) {
    CURL* handle = connection.Handle();
    curl_easy_reset(handle);
    ApplyCommonOptions(handle, settings);
    const std::string url = connection.FtpBase() + FtpPath(directory, "");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    const Credentials& login = connection.FtpCredentials();
    if (!login.userId.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, login.userId.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, login.password.c_str());
    }
    const bool entered = curl_easy_perform(handle) == CURLE_OK;
    connection.SetFtpDirectoryEntered(true, entered ? directory : std::string());
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

// What the set-up decides for one network download.
struct FileTransfer::NetworkRequest {
    bool http = true;
    std::string url;                // as libcurl receives it
    std::string target;             // where the file is stored, or the name its progress shows
    std::string* memory = nullptr;  // set: the body is kept here and stored nowhere
};

bool FileTransfer::DownloadNetwork(Connection* connection, const std::string& address,
                                   const std::string& target, bool compressed,
                                   const std::string& ftpDirectory) {
    host_.ReportStatus(status::kDownload, address, stage::kProgress, err::kNone);
    NetworkRequest request;
    if (!SetUpRequest(connection, address, target, ftpDirectory, request) ||
        !PerformWithLogin(connection, address, request)) {
        return false;
    }
    host_.FileDownloaded(request.target);
    return !compressed || Expand(request.target, false);
}

std::optional<std::string> FileTransfer::FetchBytes(Connection* connection,
                                                    const std::string& address,
                                                    const std::string& ftpDirectory) {
    if (settings_.transport == Transport::kFile) {
        return FetchByCopy(address);
    }
    host_.ReportStatus(status::kDownload, address, stage::kProgress, err::kNone);
    std::string bytes;
    NetworkRequest request;
    request.memory = &bytes;
    if (!SetUpRequest(connection, address, host_.FileNameFromURL(address), ftpDirectory, request) ||
        !PerformWithLogin(connection, address, request)) {
        return std::nullopt;
    }
    return bytes;
}

bool FileTransfer::SetUpRequest(Connection* connection, const std::string& address,
                                const std::string& target, const std::string& ftpDirectory,
                                NetworkRequest& request) {
    const std::string name = host_.FileNameFromURL(address);
    request.http = settings_.transport == Transport::kHttp;
    if (connection == nullptr || connection->IsFtp() == request.http) {
        host_.ReportStatus(status::kFileNotFound, address, stage::kNotFound, err::kNotFound);
        return false;
    }
    if (!request.http && !ftpDirectory.empty() && !connection->FtpDirectoryEntered()) {
        EnterFtpDirectory(*connection, settings_, ftpDirectory);
    }
    request.url = request.http
                      ? RewriteWithProxyCredentials(PercentEncodeForRequestLine(address),
                                                    settings_.proxyUserId, settings_.proxyPassword)
                      : connection->FtpBase() + FtpPath(connection->FtpCurrentDirectory(), name);
    request.target = target;
    return !(request.http && settings_.authenticate == Authentication::kAlways &&
             (credentials_.userId.empty() || credentials_.password.empty()) &&
             !AskForLogin(host_, address, credentials_));
}

bool FileTransfer::PerformWithLogin(Connection* connection, const std::string& address,
                                    const NetworkRequest& request) {
    const bool http = request.http;
    const bool secure = http && platform::ToUpperAscii(request.url.substr(0, 8)) == "HTTPS://";
    CURL* handle = connection->Handle();
    Pass pass;
    CURLcode result = CURLE_OK;
    long code = 0;
    char reason[CURL_ERROR_SIZE] = {};
    for (;;) {
        curl_easy_reset(handle);
        ApplyCommonOptions(handle, settings_);
        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        if (secure) {
            // What came over HTTPS must not be sent on where anyone on the way can answer.
            curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        }
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveBuffer));
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnData);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &pass);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnIdle);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &pass);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        reason[0] = '\0';
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, reason);
        HeaderList headers;
        if (http) {
            // Always from the server: reload, no cache write, pragma no-cache.
            headers.Add("Pragma: no-cache");
            headers.Add("Cache-Control: no-cache");
            if (settings_.keepAliveAuthentication) {
                headers.Add("Connection: Keep-Alive");
            }
            if (!credentials_.userId.empty() || !credentials_.password.empty()) {
                headers.Add("Authorization: Basic " +
                            Base64Encode(credentials_.userId + ":" + credentials_.password));
            }
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
            if (!settings_.existingConnection) {
                curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
            }
        } else {
            const Credentials& login = connection->FtpCredentials();
            if (!login.userId.empty()) {
                curl_easy_setopt(handle, CURLOPT_USERNAME, login.userId.c_str());
                curl_easy_setopt(handle, CURLOPT_PASSWORD, login.password.c_str());
            }
            curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
            if (!settings_.ftpPassive) {
                curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");
            }
        }

        pass = Pass{};
        if (request.memory != nullptr) {
            request.memory->clear();
        }
        pass.memory = request.memory;
        pass.host = &host_;
        pass.fs = &Fs();
        pass.handle = handle;
        pass.http = http;
        pass.tempDirectory = settings_.tempDirectory;
        pass.target = request.target;
        pass.ceiling = settings_.downloadCeilingBytes;
        result = curl_easy_perform(handle);
        // The handle outlives this frame: it must not keep pointing at the buffer.
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
        code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        if (pass.temp) {
            pass.temp->Close();
        }
        if (http && code == 401 && settings_.authenticate == Authentication::kAuto &&
            !pass.ioError && !pass.cancel && !pass.hostError) {
            if (pass.temp) {
                DeleteTemp(*pass.temp);
            }
            if (!AskForLogin(host_, address, credentials_)) {
                return false;
            }
            continue;
        }
        break;
    }

    // Failures of the host or of the temp file leave as exceptions; the temp file removes itself.
    if (pass.hostError) {
        std::rethrow_exception(pass.hostError);
    }
    if (pass.ioError) {
        throw InOutError(pass.ioCode, pass.ioPath);
    }
    if (pass.tooLarge) {
        if (pass.temp) {
            DeleteTemp(*pass.temp);
        }
        RefuseTooLarge(address);
        return false;
    }
    if (!pass.cancel &&
        (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE ||
         (secure && result == CURLE_UNSUPPORTED_PROTOCOL))) {
        // Said apart from a server that is down: the user is to learn that someone else may
        // have answered.
        if (pass.temp) {
            DeleteTemp(*pass.temp);
        }
        const std::string why = reason[0] != '\0' ? reason : curl_easy_strerror(result);
        if (result == CURLE_UNSUPPORTED_PROTOCOL) {
            host_.WriteLogLine("Redirect refused: " + address +
                               " sends on to an address without HTTPS: " + why);
            host_.NoteFailure({FailureCause::kInsecureRedirect});
        } else {
            host_.WriteLogLine("Certificate refused: " + address + ": " + why);
            host_.NoteFailure({FailureCause::kBadCertificate});
        }
        host_.ReportStatus(status::kFileNotFound, address, stage::kNotFound, err::kNotFound);
        return false;
    }
    if (http && code >= 300) {
        if (pass.temp) {
            DeleteTemp(*pass.temp);
        }
        host_.ReportStatus(status::kHttpStatus, std::to_string(code), stage::kHttpStatus,
                           static_cast<int>(code));
        return false;
    }
    if (result != CURLE_OK && !pass.delivered && !pass.cancel) {
        if (http && code != 0) {
            // The server answered, but its headers could not be read (a length that is no
            // number, a header beyond libcurl's limit): the log keeps libcurl's reason.
            host_.WriteLogLine("Unable to read the answer from " + address + ": " +
                               (reason[0] != '\0' ? reason : curl_easy_strerror(result)));
            host_.NoteFailure({FailureCause::kServerError});
        }
        host_.ReportStatus(status::kFileNotFound, address, stage::kNotFound, err::kNotFound);
        return false;
    }
    aborted_ = pass.cancel;
    if (pass.cancel || result != CURLE_OK) {
        if (!pass.cancel) {
            // Part of the file came, then the server went away or fell silent: a user who
            // sees the update fail finds why in the log.
            host_.WriteLogLine("Connection lost while downloading " + address + " after " +
                               std::to_string(pass.received) + " bytes: " +
                               (reason[0] != '\0' ? reason : curl_easy_strerror(result)));
            host_.NoteFailure({FailureCause::kConnectionLost});
        }
        if (pass.temp) {
            DeleteTemp(*pass.temp);
        }
        return false;
    }
    if (!pass.delivered) {
        // An empty answer is not an update: the existing target stays.
        return false;
    }
    if (pass.memory != nullptr) {
        return true;
    }
    if (settings_.acceptDownload && !settings_.acceptDownload(pass.temp->Path())) {
        DeleteTemp(*pass.temp);
        return false;
    }
    // A failed replace leaves the temp file where it is, beside the log line saying so.
    pass.temp->Keep();
    return StoreTemp(pass.temp->Path(), request.target);
}

}  // namespace spisotek::webupdate::transfer
