/*
 * Turns a numbered status report and its error code into the one failure cause it stands for. HTTP
 * reports are split by their code, other reports by number alone.
 */
#include "webupdate/update_failure.h"

#include "webupdate/status_codes.h"

namespace spisotek::webupdate {

UpdateFailure FailureOfStatus(int number, int errCode) {
    switch (number) {
        case status::kHttpStatus:
            // A missing or removed file keeps its HTTP code so the driver can quote it.
            if (errCode == 404 || errCode == 410) {
                return {FailureCause::kNotOnServer, errCode};
            }
            if (errCode == 401 || errCode == 403 || errCode == 407) {
                return {FailureCause::kAccessDenied, errCode};
            }
            // Any other code reaching here, such as 500, counts as a server error and keeps its
            // code.
            return {FailureCause::kServerError, errCode};
        case status::kFileNotFound:
            return {FailureCause::kCannotConnect};
        case status::kCopySourceNotFound:
        case status::kControlFileNotFound:
            return {FailureCause::kNotOnServer};
        case status::kCannotOpenConnection:
            return {FailureCause::kNoSession};
        case status::kDialupFailed:
            return {FailureCause::kOffline};
        case status::kInvalidSignature:
            return {FailureCause::kUnsigned};
        case status::kAuthenticationCancelled:
            return {FailureCause::kAccessDenied};
        case status::kCancelRequested:
            return {FailureCause::kCancelled};
        case status::kEqualSourceAndTarget:
        case status::kZeroLengthSource:
        case status::kCannotDownloadFile:
            return {FailureCause::kDownloadFailed};
        // Reports not listed are not failures: a default UpdateFailure (kNone, status 0), which
        // Replaces never lets overwrite a noted cause.
        default:
            return {};
    }
}

}  // namespace spisotek::webupdate
