// Names for the numbers the update engine reports and returns.
//
// A status report carries a message number (the `Status` enumerators, which
// select a text of the message table in status_report.cpp; 909 to 911 are
// prompt texts of the same table, never reported), a stage (`Stage`) and an
// error detail (`ErrDetail`, or an HTTP status or system error code). The
// numbers themselves are what logs, OnStatus handlers and update servers'
// operators see, so they never change; the names only keep call sites
// readable and checkable against the table.
#pragma once

namespace spisotek::webupdate {

// Message numbers of status reports and prompts.
namespace status {
inline constexpr int kExec = 18;                      // "Exec: " + command line, no text
inline constexpr int kPromptDownloadFile = 909;       // prompt; the file name is appended
inline constexpr int kPromptDownloadFiles = 910;      // prompt
inline constexpr int kPromptShutdown = 911;           // prompt
inline constexpr int kEqualSourceAndTarget = 912;     // file copy
inline constexpr int kCopySourceNotFound = 913;       // file copy
inline constexpr int kZeroLengthSource = 914;         // file copy
inline constexpr int kDownload = 915;                 // a transfer starts
inline constexpr int kHttpStatus = 916;               // HTTP answered 300 or above
inline constexpr int kFileNotFound = 917;             // address or FTP file not opened
inline constexpr int kCheckingConnection = 918;       // StartConnection begins
inline constexpr int kPromptNewConnection = 919;      // dialling with a prompt
inline constexpr int kOpeningConnection = 920;        // dialling silently
inline constexpr int kFoundConnection = 921;          // connection present or dialled
inline constexpr int kCannotOpenConnection = 922;     // no session
inline constexpr int kConnectToHost = 923;            // FTP connect
inline constexpr int kControlFileNotFound = 925;      // control file fetch failed
inline constexpr int kControlFileFound = 926;         // control file fetched
inline constexpr int kInvalidSignature = 927;         // signature mismatch
inline constexpr int kDateBasedUpdate = 928;          // update section has a date
inline constexpr int kNewVersionFound = 929;          // an update was found
inline constexpr int kNoNewVersion = 930;             // no update
inline constexpr int kChecksumBasedUpdate = 931;      // checksum test chosen
inline constexpr int kSizeBasedUpdate = 932;          // size test chosen
inline constexpr int kVersionBasedUpdate = 933;       // version test chosen, or a checksum compared
inline constexpr int kMessageInstruction = 934;       // msg action
inline constexpr int kHtmlDialogInstruction = 935;    // htmldlg action
inline constexpr int kWhatsNewInstruction = 937;      // a what's-new file is named
inline constexpr int kWhatsNewNotAccepted = 938;      // own what's-new dialog cancelled
inline constexpr int kLicenseInstruction = 939;       // a licence file is named
inline constexpr int kUrlRedirectInstruction = 941;   // updateURL action
inline constexpr int kUrlShowInstruction = 942;       // showURL action
inline constexpr int kFileUpdateInstruction = 943;    // files count > 0
inline constexpr int kCannotDownloadFile = 946;       // a file entry failed
inline constexpr int kCabinetError = 947;             // cabinet extraction failed
inline constexpr int kFinishedControlFile = 948;      // FinishUpdate done
inline constexpr int kClosedConnection = 949;         // session closed
inline constexpr int kSpawnFailed = 950;              // the helper could not start
inline constexpr int kPostCannotConnect = 951;        // post-update POST
inline constexpr int kPostCannotAccess = 952;         // post-update POST
inline constexpr int kDialupFailed = 953;             // dialling failed
inline constexpr int kClosedFtpConnection = 954;      // FTP connection closed
inline constexpr int kDisconnectDialup = 955;         // dialled connection hung up
inline constexpr int kAuthenticationCancelled = 956;  // login dialog cancelled
inline constexpr int kSpawn = 958;                    // the helper is started
inline constexpr int kRestartInDirectory = 959;       // restart hand-over begins
inline constexpr int kApplicationComponent = 962;     // a downloaded file is a component
inline constexpr int kCancelRequested = 964;          // OnProgressCancel asked to cancel
inline constexpr int kExtractCopiedCabinet = 965;     // file copy of a ".CAB", no text
}  // namespace status

// The StatusCode carried with a report: the stage or category it belongs to.
namespace stage {
inline constexpr int kNone = 0;
inline constexpr int kNoConnection = 1;
inline constexpr int kNotFound = 2;
inline constexpr int kProgress = 3;
inline constexpr int kNoUpdate = 4;
inline constexpr int kUpdateFound = 5;
inline constexpr int kHttpStatus = 6;
inline constexpr int kHtmlDialog = 7;
inline constexpr int kCabinet = 8;
inline constexpr int kSpawn = 9;
inline constexpr int kCopy = 10;
inline constexpr int kSignature = 11;
inline constexpr int kWhatsNew = 12;
inline constexpr int kLicense = 13;
inline constexpr int kWhatsNewRefused = 14;
inline constexpr int kPostConnect = 16;
inline constexpr int kPostAccess = 17;
}  // namespace stage

// The fixed ErrCode values; others carry an HTTP status or system error.
namespace err {
inline constexpr int kNone = 0;
inline constexpr int kNotFound = 1;
inline constexpr int kZeroLength = 2;
inline constexpr int kEqualFiles = 3;
inline constexpr int kSignature = 4;
inline constexpr int kPost = 5;
}  // namespace err

// Results of TWebUpdate::CheckVersion.
enum CheckVersionResult : int {
    kNewerDate = 6,
    kNoUpdate = 7,
    kUnconditionalUpdate = 8,
    kSizeBasedUpdate = 9,
    kChecksumBasedUpdate = 10,
    kVersionBasedUpdate = 11,
    kCustomValidated = 12,
};

// Results of TWebUpdate::ReadControlFile.
enum ReadControlFileResult : int {
    kControlFileRead = 0,
    kControlFileMissing = 4,
    kControlFileBadSignature = 5,
};

}  // namespace spisotek::webupdate
