/*
 * Turns message numbers into report text, log lines and status callbacks. StatusMessageText scans
 * a fixed table of number/text pairs, and FormatStatusMessage puts a caller's text in place of the
 * first "%s". TWebUpdate::ReportStatus builds the message once and uses it three times: as a log
 * line when logging is on, as input to NoteFailure, and as the argument of OnStatus. Every log
 * line goes through WriteLogLine into the log file in the data folder.
 */
#include <cerrno>
#include <utility>

#include "webupdate/inout_error.h"
#include "webupdate/status_codes.h"
#include "webupdate/status_messages.h"
#include "webupdate/transfer/transfer_host.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace webupdate {

namespace {

// One row of kMessages: a message number and its text, which may hold one "%s".
struct MessageEntry {
    int number;
    const char* text;
};

// status::kExec, kCancelRequested and kExtractCopiedCabinet are reported
// without text.
constexpr MessageEntry kMessages[] = {
    {status::kPromptDownloadFile, "Download update file : "},
    {status::kPromptDownloadFiles, "Download update files ?"},
    {status::kPromptShutdown, "Shutdown application to update executable files ?"},
    {status::kEqualSourceAndTarget, "Equal source and target files : %s"},
    {status::kCopySourceNotFound, "File not found : %s"},
    {status::kZeroLengthSource, "Zero length source file : %s"},
    {status::kDownload, "Download : %s"},
    {status::kHttpStatus, "Http status : %s"},
    {status::kFileNotFound, "File not found : %s"},
    {status::kCheckingConnection, "Checking for Internet connection"},
    {status::kPromptNewConnection, "Prompt to open new Internet connection"},
    {status::kOpeningConnection, "Opening Internet connection"},
    {status::kFoundConnection, "Found open Internet connection"},
    {status::kCannotOpenConnection, "Cannot open Internet connection"},
    {status::kConnectToHost, "Connect to host : %s"},
    {status::kControlFileNotFound, "Update control file not found"},
    {status::kControlFileFound, "Update control file found"},
    {status::kInvalidSignature, "Invalid signature in update control file"},
    {status::kDateBasedUpdate, "Date based update found"},
    {status::kNewVersionFound, "New version found : %s"},
    {status::kNoNewVersion, "No new version found"},
    {status::kChecksumBasedUpdate, "Checksum based update found"},
    {status::kSizeBasedUpdate, "File size based update found"},
    {status::kVersionBasedUpdate, "Version based update found"},
    {status::kMessageInstruction, "Found message instruction"},
    {status::kHtmlDialogInstruction, "Found HTML dialog instruction"},
    {status::kWhatsNewInstruction, "Found whatsnew instruction"},
    {status::kWhatsNewNotAccepted, "Whatsnew not accepted"},
    {status::kLicenseInstruction, "Found license agreement instruction"},
    {status::kUrlRedirectInstruction, "Found URL redirection instruction"},
    {status::kUrlShowInstruction, "Found URL show instruction"},
    {status::kFileUpdateInstruction, "Found file update instruction"},
    {status::kCannotDownloadFile, "Cannot download update file : %s"},
    {status::kCabinetError, "Error decompressing CAB file : %s"},
    {status::kFinishedControlFile, "Finished processing update control file"},
    {status::kClosedConnection, "Closed Internet connection"},
    {status::kSpawnFailed, "Failed to spawn updater process : %s"},
    {status::kPostCannotConnect, "Cannot connect to server for post"},
    {status::kPostCannotAccess, "Cannot access resource for post"},
    {status::kDialupFailed, "Dialup failed"},
    {status::kClosedFtpConnection, "Closed FTP connection"},
    {status::kDisconnectDialup, "Disconnect dialup"},
    {status::kAuthenticationCancelled, "Authentication cancelled"},
    {status::kSpawn, "Spawn %s"},
    {status::kRestartInDirectory, "Restart app in directory : %s"},
    {status::kApplicationComponent, "Found application component : %s"},
};

}  // namespace

// Linear scan that returns the first entry with a matching number; a number used twice would only
// ever yield its first text.
std::string_view StatusMessageText(int number) {
    for (const MessageEntry& entry : kMessages) {
        if (entry.number == number) {
            return entry.text;
        }
    }
    // A number missing from the table, or one of the three numbers reported without text, gives an
    // empty view.
    return {};
}

std::string FormatStatusMessage(int number, std::string_view text) {
    std::string message(StatusMessageText(number));
    // Only the first "%s" is replaced, and a message without one is returned unchanged: Download
    // with "a.cab" gives "Download : a.cab", while "Dialup failed" ignores the text.
    const std::size_t marker = message.find("%s");
    if (marker != std::string::npos) {
        // The replacement is not scanned again, so a "%s" inside `text` stays as it is.
        message.replace(marker, 2, text);
    }
    return message;
}

std::string FormatLogLine(format::CivilTime now, char dateSeparator, char timeSeparator, int number,
                          std::string_view message, int statusCode, int errCode) {
    // The tail follows the time: number 7, message "Dialup failed", status 0 and error 5 give " :
    // [7] Dialup failed (Status:0) (Error:5)".
    std::string line = FormatLogTime(now, dateSeparator, timeSeparator);
    line += " : [";
    line += std::to_string(number);
    line += "] ";
    line += message;
    line += " (Status:";
    line += std::to_string(statusCode);
    line += ") (Error:";
    line += std::to_string(errCode);
    line += ")";
    return line;
}

}  // namespace webupdate

// The log line and OnStatus get the same formatted message. An InOutError thrown by the log write
// leaves NoteFailure and OnStatus uncalled for that report.
void TWebUpdate::ReportStatus(int number, const std::string& text, int statusCode, int errCode) {
    const std::string message = webupdate::FormatStatusMessage(number, text);
    if (logging_) {
        // The clock supplies both the time and the separators, so the log follows its date and
        // time style.
        WriteLogLine(webupdate::FormatLogLine(clock_->Now(), clock_->DateSeparator(),
                                              clock_->TimeSeparator(), number, message, statusCode,
                                              errCode));
    }
    // Runs whether or not logging is on, so failures are tracked even without a log.
    NoteFailure(webupdate::FailureOfStatus(number, errCode));
    if (OnStatus) {
        OnStatus(*this, message, statusCode, errCode);
    }
}

// The log file's name is resolved inside the data folder on every call, and the line is appended
// through the injected file system.
void TWebUpdate::WriteLogLine(const std::string& line) {
    webupdate::AppendLogLine(*fileSystem_, InDataFolder(LogFileName()), line);
}

// The line's wording comes from the transfer helpers, so these entries match those that the helper
// writes.
void TWebUpdate::LogUnableToDelete(const std::string& path) {
    WriteLogLine(webupdate::transfer::UnableToDeleteLine(path));
}

void TWebUpdate::LogUnableToRename(const std::string& from, const std::string& to) {
    WriteLogLine(webupdate::transfer::UnableToRenameLine(from, to));
}

}  // namespace spisotek
