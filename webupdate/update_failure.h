// Why an update operation failed, as the engine saw it happen.
//
// The numbered status reports say what the engine did; a user who sees only
// "it failed" needs the one reason that ended the operation. The engine
// notes it where the failure happens (a status report, a refused or dropped
// transfer), and the drivers put it into words (webupdate/session/failure_reason.h).
#pragma once

namespace spisotek::webupdate {

enum class FailureCause {
    kNone,              // nothing failed, or nothing more was known
    kOffline,           // the system reports no network connection
    kNoSession,         // the network library could not be started
    kCannotConnect,     // the server gave no answer: down, unreachable, refusing connections
    kConnectionLost,    // the server answered, then dropped the connection or stalled
    kNotOnServer,       // the server has no such file (HTTP 404 or 410, a missing source file)
    kAccessDenied,      // the server wants a login that was not given (HTTP 401, 403, 407)
    kServerError,       // any other HTTP status of 300 or more
    kTooLarge,          // beyond the size a download may have
    kChangedFile,       // the bytes differ from the sha256 the control file pins
    kUnsigned,          // with the operator's key: nothing signed vouches for the file
    kCannotWrite,       // the downloaded file could not be put in place
    kBadArchive,        // a compressed file or cabinet did not expand whole: nothing installed
    kRefusedName,       // a name leads outside the data folder or to the client's own files
    kNoSpace,           // the data folder's disk has no room for the update
    kCancelled,         // the user cancelled
    kDownloadFailed,    // a file failed and nothing more precise was noted
    kBadCertificate,    // HTTPS: the server's certificate is not for its name or not trusted
    kInsecureRedirect,  // HTTPS: the server sent the client on to an address without it
};

struct UpdateFailure {
    FailureCause cause = FailureCause::kNone;
    int httpStatus = 0;  // the server's answer, for the HTTP causes

    bool operator==(const UpdateFailure&) const = default;
};

// The failure a status report stands for; kNone for a report that is none.
UpdateFailure FailureOfStatus(int number, int errCode);

// Whether `next` replaces `noted`: the first cause of an operation is the one
// that ended it, except that a cancel outranks everything that followed from it.
constexpr bool Replaces(const UpdateFailure& next, const UpdateFailure& noted) {
    return next.cause != FailureCause::kNone &&
           (noted.cause == FailureCause::kNone || next.cause == FailureCause::kCancelled);
}

}  // namespace spisotek::webupdate
