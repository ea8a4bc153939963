// The update engine.
//
// TWebUpdate performs one update for a driver (the update wizard) that calls
// its operations one after the other: StartConnection, ReadControlFile,
// CheckVersion, ProcessActions, GetWhatsNew, GetEULA, BuildFileList,
// CheckFileList, DownloadFiles, FinishUpdate, StopConnection, then
// RestartNeeded and RestartApplication. Each operation returns an integer code
// (0 success, small positive values for distinct outcomes, -1 failure) and
// announces its steps as numbered status reports (ReportStatus), which reach
// the update log when Logging is on and the OnStatus event when assigned.
//
// The control file fetched by ReadControlFile is read with the profile-file
// rules of ProfileFile; the decisions drawn from it (is an update offered,
// which file entries are kept) live in update_decisions.cpp; status reports
// and the log in status_report.cpp; the connection and every transfer belong to
// the downloader (webupdate/download), which web_update_connection.cpp and
// web_update_transfer.cpp hand the engine's settings and events.
//
// Everything runs on the caller's thread; transfers let the host process its
// pending events once per block through UpdateHost. The engine never touches a
// widget: whatever it shows or asks goes through UpdateHost.
//
// Texts are Windows-1250 bytes throughout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "webupdate/authenticity/action_policy.h"
#include "webupdate/confine/confinement.h"
#include "webupdate/control_file.h"
#include "webupdate/download/downloader.h"
#include "webupdate/format/civil_time.h"
#include "webupdate/os/clock.h"
#include "webupdate/update_failure.h"
#include "webupdate/update_host.h"

namespace spisotek {

namespace webupdate {
namespace format {
class ProfileFile;
}  // namespace format
namespace os {
class FileSystem;
class ProgramLauncher;
class Reachability;
class SettingsStore;
struct SettingsKey;
}  // namespace os
}  // namespace webupdate

class TWebUpdate;

enum TWebUpdateAuthentication { waAlways, waAuto, waNever };
enum TWebUpdateType { ftpUpdate, httpUpdate, fileUpdate };
enum TWebUpdateConnect {
    wucNone,
    wucNoConnect,
    wucConnectPrompt,
    wucConnectPromptHangup,
    wucConnectSilent,
    wucConnectSilentHangup
};
enum TWebUpdateUpdate { wuuPromptOnce, wuuPromptAll, wuuSilent };
enum TWebUpdateVersionCheck { vcUpdateOnly, vcAlways };
enum TLastURLReg { lurLOCALUSER, lurLOCALMACHINE };

// Registry memory of the last control-file address and update date. Held by
// the engine; configured when Key and Section are both set.
class TLastURLEntry {
  public:
    bool Save() const { return save_; }
    void SetSave(bool value) { save_ = value; }
    const std::string& Key() const { return key_; }
    void SetKey(std::string value) { key_ = std::move(value); }
    const std::string& Section() const { return section_; }
    void SetSection(std::string value) { section_ = std::move(value); }
    TLastURLReg RegRoot() const { return regRoot_; }
    void SetRegRoot(TLastURLReg value) { regRoot_ = value; }

  private:
    bool save_ = false;
    std::string key_;
    std::string section_;
    TLastURLReg regRoot_ = lurLOCALUSER;
};

// The optional HTTP POST after an update. Held by the engine.
class TPostUpdateInfo {
  public:
    const std::string& Server() const { return server_; }
    void SetServer(std::string value) { server_ = std::move(value); }
    const std::string& Action() const { return action_; }
    void SetAction(std::string value) { action_ = std::move(value); }
    const std::string& Data() const { return data_; }
    void SetData(std::string value) { data_ = std::move(value); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    // The answer of the last POST.
    const std::string& ResponseText() const { return responseText_; }
    void SetResponseText(std::string value) { responseText_ = std::move(value); }

  private:
    std::string server_;
    std::string action_;
    std::string data_;
    bool enabled_ = false;
    std::string responseText_;
};

// Companion component for the patch tool. Not owned by the engine: whoever
// links it with SetUtility must unlink it (SetUtility(nullptr)) before
// destroying it.
class TWebUpdateUtility {
  public:
    bool ShowWindow() const { return showWindow_; }
    void SetShowWindow(bool value) { showWindow_ = value; }
    bool ShowAnimation() const { return showAnimation_; }
    void SetShowAnimation(bool value) { showAnimation_ = value; }
    const std::string& StatusMessage() const { return statusMessage_; }
    void SetStatusMessage(std::string value) { statusMessage_ = std::move(value); }
    const std::string& StatusCaption() const { return statusCaption_; }
    void SetStatusCaption(std::string value) { statusCaption_ = std::move(value); }

  private:
    bool showWindow_ = false;
    bool showAnimation_ = false;
    std::string statusMessage_;
    std::string statusCaption_;
};

// One file entry of the control file (section fileN). Values are as read:
// URL, LocalVersion and TargetDir with prefixes expanded, TargetDir ending in
// "\" when not empty. Selected belongs to the driver.
class TFileDescription {
  public:
    const std::string& URL() const { return url_; }
    void SetURL(std::string value) { url_ = std::move(value); }
    const std::string& NewVersion() const { return newVersion_; }
    void SetNewVersion(std::string value) { newVersion_ = std::move(value); }
    int NewSize() const { return newSize_; }
    void SetNewSize(int value) { newSize_ = value; }
    int NewCheckSum() const { return newCheckSum_; }
    void SetNewCheckSum(int value) { newCheckSum_ = value; }
    const std::string& NewCustomVer() const { return newCustomVer_; }
    void SetNewCustomVer(std::string value) { newCustomVer_ = std::move(value); }
    const std::string& NewDate() const { return newDate_; }
    void SetNewDate(std::string value) { newDate_ = std::move(value); }
    const std::string& NewTime() const { return newTime_; }
    void SetNewTime(std::string value) { newTime_ = std::move(value); }
    const std::string& LocalVersion() const { return localVersion_; }
    void SetLocalVersion(std::string value) { localVersion_ = std::move(value); }
    const std::string& Description() const { return description_; }
    void SetDescription(std::string value) { description_ = std::move(value); }
    const std::string& TargetDir() const { return targetDir_; }
    void SetTargetDir(std::string value) { targetDir_ = std::move(value); }
    bool Compressed() const { return compressed_; }
    void SetCompressed(bool value) { compressed_ = value; }
    int FileSize() const { return fileSize_; }
    void SetFileSize(int value) { fileSize_ = value; }
    bool Mandatory() const { return mandatory_; }
    void SetMandatory(bool value) { mandatory_ = value; }
    bool Hidden() const { return hidden_; }
    void SetHidden(bool value) { hidden_ = value; }
    bool Selected() const { return selected_; }
    void SetSelected(bool value) { selected_ = value; }
    // Set once the entry's file was fetched and put in place by this update.
    bool Installed() const { return installed_; }
    void SetInstalled(bool value) { installed_ = value; }
    // Hexadecimal sha256 the downloaded bytes must have; empty when not pinned.
    const std::string& Sha256() const { return sha256_; }
    void SetSha256(std::string value) { sha256_ = std::move(value); }

  private:
    std::string url_;
    std::string newVersion_;
    int newSize_ = 0;
    int newCheckSum_ = -1;
    std::string newCustomVer_;
    std::string newDate_;
    std::string newTime_;
    std::string localVersion_;
    std::string description_;
    std::string targetDir_;
    bool compressed_ = false;
    int fileSize_ = 0;
    bool mandatory_ = false;
    bool hidden_ = false;
    bool selected_ = false;
    bool installed_ = false;
    std::string sha256_;
};

// The engine's list of file entries. Owns its entries; removing one frees it.
// Indices count from 0.
class TFileList {
  public:
    TFileDescription& Add();
    int Count() const { return static_cast<int>(items_.size()); }
    // REQUIRES: 0 <= index < Count().
    TFileDescription& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
    const TFileDescription& Items(int index) const {
        return *items_.at(static_cast<size_t>(index));
    }
    // REQUIRES: 0 <= index < Count().
    void Delete(int index);
    void Clear();

    // Index of the entry being downloaded.
    int CurrentIndex() const { return currentIndex_; }
    void SetCurrentIndex(int value) { currentIndex_ = value; }
    // Sum of FileSize over all entries.
    std::int64_t TotalSize() const;
    // Sum of FileSize over the entries before CurrentIndex.
    std::int64_t DoneSize() const;

  private:
    std::vector<std::unique_ptr<TFileDescription>> items_;
    int currentIndex_ = 0;
};

// Event types. Every event takes the sending engine first and answers
// through its by-reference arguments.
using TWebUpdateFileProgress = std::function<void(TWebUpdate& sender, const std::string& fileName,
                                                  std::int64_t pos, std::int64_t size)>;
using TWebUpdateFileDownloaded =
    std::function<void(TWebUpdate& sender, const std::string& fileName)>;
using TWebUpdateFileVersionCheck =
    std::function<void(TWebUpdate& sender, const std::string& newVersion,
                       const std::string& localVersion, bool& isNew)>;
using TWebUpdateProcessPostResult = std::function<void(TWebUpdate& sender, bool& allowPostResult)>;
using TWebUpdateBeforePost = std::function<void(TWebUpdate& sender, bool& allowPost)>;
using TWebUpdateProgress = std::function<void(TWebUpdate& sender, int action)>;
using TWebUpdateProgressCancel = std::function<void(TWebUpdate& sender, bool& cancel)>;
using TWebUpdateStatus = std::function<void(TWebUpdate& sender, const std::string& statusStr,
                                            int statusCode, int errCode)>;
using TWebUpdateThreadDone = std::function<void(TWebUpdate& sender)>;
using TWebUpdateRestart = std::function<void(TWebUpdate& sender, bool& allow)>;
using TWebUpdateEvent = std::function<void(TWebUpdate& sender)>;
using TWebUpdateBeforeDownload = std::function<void(
    TWebUpdate& sender, int fileIdx, TFileDescription& fileDescription, std::string& url)>;
using TWebUpdateCustomValidate = std::function<void(TWebUpdate& sender, const std::string& msg,
                                                    const std::string& param, bool& allow)>;
using TWebUpdateCustomProcess =
    std::function<void(TWebUpdate& sender, const std::string& msg, const std::string& param)>;
using TWebUpdateFileList = std::function<void(TWebUpdate& sender, std::vector<std::string>& list)>;
using TWebUpdateConvertPrefix = std::function<void(TWebUpdate& sender, std::string& path)>;
using TWebUpdateSetParams = std::function<void(TWebUpdate& sender, std::string& appParams)>;
using TWebUpdateTextDownloaded =
    std::function<void(TWebUpdate& sender, const std::vector<std::string>& text, int& res)>;
using TWebUpdateFileNameFromURL =
    std::function<void(TWebUpdate& sender, const std::string& url, std::string& fName)>;
using TNotifyEvent = std::function<void(TWebUpdate& sender)>;

// The update engine. Owns its LastURLEntry, PostUpdateInfo and FileList; the
// host, clock and Utility are borrowed and must outlive the engine (or be
// replaced first), as are the file system, settings store and reachability.
// Not copyable. Single-threaded: no operation may start
// while another runs.
class TWebUpdate {
  public:
    TWebUpdate();
    virtual ~TWebUpdate();
    TWebUpdate(const TWebUpdate&) = delete;
    TWebUpdate& operator=(const TWebUpdate&) = delete;

    // ---- Published properties -------------------------------------------
    const std::string& Agent() const { return agent_; }
    void SetAgent(std::string value) { agent_ = std::move(value); }
    bool ApplyPatch() const { return applyPatch_; }
    void SetApplyPatch(bool value) { applyPatch_ = value; }
    TWebUpdateAuthentication Authenticate() const { return authenticate_; }
    void SetAuthenticate(TWebUpdateAuthentication value) { authenticate_ = value; }
    const std::string& DateFormat() const { return dateFormat_; }
    void SetDateFormat(std::string value) { dateFormat_ = std::move(value); }
    char DateSeparator() const { return dateSeparator_; }
    void SetDateSeparator(char value) { dateSeparator_ = value; }
    bool ExtractCAB() const { return extractCAB_; }
    void SetExtractCAB(bool value) { extractCAB_ = value; }
    bool ExistingConnection() const { return existingConnection_; }
    void SetExistingConnection(bool value) { existingConnection_ = value; }
    const std::string& FTPDirectory() const { return ftpDirectory_; }
    void SetFTPDirectory(std::string value) { ftpDirectory_ = std::move(value); }
    bool FTPPassive() const { return ftpPassive_; }
    void SetFTPPassive(bool value) { ftpPassive_ = value; }
    const std::string& Host() const { return host_; }
    void SetHost(std::string value) { host_ = std::move(value); }
    bool HTTPKeepAliveAuthentication() const { return httpKeepAliveAuthentication_; }
    void SetHTTPKeepAliveAuthentication(bool value) { httpKeepAliveAuthentication_ = value; }
    bool KeepIntermediateFiles() const { return keepIntermediateFiles_; }
    void SetKeepIntermediateFiles(bool value) { keepIntermediateFiles_ = value; }
    const std::string& LanguageID() const { return languageID_; }
    void SetLanguageID(std::string value) { languageID_ = std::move(value); }
    bool Logging() const { return logging_; }
    void SetLogging(bool value) { logging_ = value; }
    // One name for every engine in the process: assigning it on any engine
    // sets the name all of them log into.
    static std::string LogFileName();
    static void SetLogFileName(std::string value);
    TLastURLEntry& LastURLEntry() { return lastURLEntry_; }
    const TLastURLEntry& LastURLEntry() const { return lastURLEntry_; }
    // The login belongs to the downloader, where the login dialog's answers stay.
    const std::string& Password() const { return downloader_.Credentials().password; }
    void SetPassword(std::string value) { downloader_.Credentials().password = std::move(value); }
    int Port() const { return port_; }
    void SetPort(int value) { port_ = value; }
    TPostUpdateInfo& PostUpdateInfo() { return postUpdateInfo_; }
    const TPostUpdateInfo& PostUpdateInfo() const { return postUpdateInfo_; }
    const std::string& Proxy() const { return proxy_; }
    void SetProxy(std::string value) { proxy_ = std::move(value); }
    const std::string& ProxyUserID() const { return proxyUserID_; }
    void SetProxyUserID(std::string value) { proxyUserID_ = std::move(value); }
    const std::string& ProxyPassword() const { return proxyPassword_; }
    void SetProxyPassword(std::string value) { proxyPassword_ = std::move(value); }
    const std::string& Signature() const { return signature_; }
    void SetSignature(std::string value) { signature_ = std::move(value); }
    bool SignatureCheck() const { return signatureCheck_; }
    void SetSignatureCheck(bool value) { signatureCheck_ = value; }
    // The operator's Ed25519 public key in hexadecimal; empty (the default) accepts unsigned
    // control files. A key that does not parse accepts nothing.
    const std::string& PublicKey() const { return publicKey_; }
    void SetPublicKey(std::string value) { publicKey_ = std::move(value); }
    // A file of certificate authorities (PEM) that HTTPS servers are checked against instead
    // of the system's, for an operator's own; a relative name is taken from the data folder.
    // Empty (the default): the system's.
    const std::string& CAFile() const { return caFile_; }
    void SetCAFile(std::string value) { caFile_ = std::move(value); }
    const std::string& TempDirectory() const { return tempDirectory_; }
    void SetTempDirectory(std::string value) { tempDirectory_ = std::move(value); }
    const std::string& TimeFormat() const { return timeFormat_; }
    void SetTimeFormat(std::string value) { timeFormat_ = std::move(value); }
    char TimeSeparator() const { return timeSeparator_; }
    void SetTimeSeparator(char value) { timeSeparator_ = value; }
    TWebUpdateType UpdateType() const { return updateType_; }
    void SetUpdateType(TWebUpdateType value) { updateType_ = value; }
    TWebUpdateConnect UpdateConnect() const { return updateConnect_; }
    void SetUpdateConnect(TWebUpdateConnect value) { updateConnect_ = value; }
    TWebUpdateUpdate UpdateUpdate() const { return updateUpdate_; }
    void SetUpdateUpdate(TWebUpdateUpdate value) { updateUpdate_ = value; }
    const std::string& URL() const { return url_; }
    void SetURL(std::string value) { url_ = std::move(value); }
    const std::string& UserID() const { return downloader_.Credentials().userId; }
    void SetUserID(std::string value) { downloader_.Credentials().userId = std::move(value); }
    bool UseCRC32() const { return useCRC32_; }
    void SetUseCRC32(bool value) { useCRC32_ = value; }
    TWebUpdateUtility* Utility() const { return utility_; }
    void SetUtility(TWebUpdateUtility* value) { utility_ = value; }
    TWebUpdateVersionCheck VersionCheck() const { return versionCheck_; }
    void SetVersionCheck(TWebUpdateVersionCheck value) { versionCheck_ = value; }
    // The engine's own version; assigning is ignored.
    std::string Version() const { return "1.7.0.1"; }
    void SetVersion(const std::string&) {}

    // ---- Events (all optional) ------------------------------------------
    TWebUpdateFileProgress OnFileProgress;
    TWebUpdateFileDownloaded OnFileDownloaded;
    TWebUpdateFileVersionCheck OnFileVersionCheck;
    TWebUpdateProcessPostResult OnProcessPostResult;
    TWebUpdateBeforePost OnBeforePost;
    TWebUpdateProgress OnProgress;  // never raised
    TWebUpdateProgressCancel OnProgressCancel;
    TWebUpdateStatus OnStatus;
    TWebUpdateThreadDone OnThreadUpdateDone;  // never raised
    TWebUpdateRestart OnAppRestart;
    TWebUpdateEvent OnAppDoClose;
    TWebUpdateBeforeDownload OnBeforeFileDownload;
    TWebUpdateCustomValidate OnCustomValidate;
    TWebUpdateCustomProcess OnCustomProcess;
    TWebUpdateFileList OnGetFileList;
    TWebUpdateConvertPrefix OnConvertPrefix;
    TWebUpdateSetParams OnSetAppParams;
    TWebUpdateTextDownloaded OnDownloadedWhatsNew;
    TWebUpdateTextDownloaded OnDownloadedEULA;
    TWebUpdateFileNameFromURL OnFileNameFromURL;
    TNotifyEvent OnSuccess;  // raised by the driver, never by the engine

    // ---- Where the update happens -----------------------------------------
    // The data folder: where the update writes, what {APP} stands for and what
    // every relative name (TempDirectory ".", the log file, "patcher.exe",
    // local files, target folders) is taken from. The process's working
    // folder is never used and never changed. Until set, the working folder
    // at the time of use; a host always sets it.
    const std::string& DataFolder() const { return dataFolder_; }
    void SetDataFolder(std::string folder);
    // The data folder as an absolute path with a trailing "/".
    std::string DataFolderPath() const;
    // A name given relative to the data folder as an absolute path ("\" read
    // as "/"); an absolute name as it stands.
    std::string InDataFolder(const std::string& name) const;
    // The one rule for every name a server or its files give: inside the data
    // folder, never one of the client's own files (spisotek.ini, the update
    // log, the settings store's files, the journal's backups).
    webupdate::confine::Confinement Confinement() const;
    // The folder the running program lives in. Entries for the program's own
    // files (application components) are applied only where it is the data
    // folder (a portable folder); an installed program belongs to its package.
    // Until set, the program counts as living in the data folder.
    const std::string& ProgramFolder() const { return programFolder_; }
    void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    bool ProgramInDataFolder() const;
    // The folders DownloadFiles writes to for the current file list: the data
    // folder and every target folder the rule allows, absolute with "/".
    std::vector<std::string> TargetFolders() const;

    // ---- Collaborators ---------------------------------------------------
    // What the engine shows or asks; NullUpdateHost until set. Borrowed.
    webupdate::UpdateHost& UpdateHostRef() const { return *updateHost_; }
    void SetUpdateHost(webupdate::UpdateHost* host);
    // The clock that stamps log lines and supplies the current year; the
    // system clock until set. Borrowed.
    const webupdate::os::Clock& ClockRef() const { return *clock_; }
    void SetClock(const webupdate::os::Clock* clock);
    // Temp files, renames, deletions and the log file; the real file system
    // until set. Borrowed.
    webupdate::os::FileSystem& FileSystemRef() const { return *fileSystem_; }
    void SetFileSystem(webupdate::os::FileSystem* fileSystem);
    // The registry memory (LastURLEntry); QSettings until set. Borrowed.
    webupdate::os::SettingsStore& SettingsStoreRef() const { return *settingsStore_; }
    void SetSettingsStore(webupdate::os::SettingsStore* store);
    // Whether the system is online, asked by StartConnection; Qt's network
    // information until set. Borrowed.
    webupdate::os::Reachability& ReachabilityRef() const { return *reachability_; }
    void SetReachability(webupdate::os::Reachability* reachability);

    // ---- State the driver reads -----------------------------------------
    const std::string& UpdateDescription() const { return updateDescription_; }
    webupdate::format::CivilTime NewDateTime() const { return newDateTime_; }
    webupdate::format::CivilTime LocalDateTime() const { return localDateTime_; }
    const std::string& NewVersionText() const { return newVersionText_; }
    const std::string& LocalVersionText() const { return localVersionText_; }
    bool Aborted() const { return aborted_; }
    // Why the last StartConnection, ReadControlFile or DownloadFiles failed: the first
    // cause noted since it began, a cancel outranking any other (webupdate::Replaces).
    // Meaningful only after a failure.
    const webupdate::UpdateFailure& Failure() const { return failure_; }
    void NoteFailure(const webupdate::UpdateFailure& failure) {
        if (webupdate::Replaces(failure, failure_)) {
            failure_ = failure;
        }
    }
    TFileList& FileList() { return fileList_; }
    const TFileList& FileList() const { return fileList_; }
    bool Connected() const { return downloader_.Connected(); }
    // The handle transfers use: the HTTP session or the FTP connection; none when closed.
    webupdate::TransferSession* ConnectionHandle() const { return downloader_.ConnectionHandle(); }
    // The control file the last ReadControlFile fetched and verified; none
    // before, after a failed read and after StopConnection.
    const std::shared_ptr<const webupdate::ControlFile>& Control() const { return control_; }
    // For a driver that has the control file itself (the check-control
    // command): the bytes the decisions read. Empty bytes: none.
    void SetControlBytes(std::string bytes);
    // The same from a local file, read once now (up to ControlFile::kMaxBytes);
    // false when it cannot be read or is larger. An empty path: none.
    bool SetControlFileCopy(const std::string& path);
    bool ApplicationUpdate() const { return applicationUpdate_; }
    // Whether the control file last read was verified with the operator's key: the one
    // condition under which it may start programs, replace program files, open pages on the
    // desktop or move later updates elsewhere (authenticity/action_policy.h).
    bool ControlFileVerified() const { return controlVerified_; }
    // What the user is to be told was refused since the last call, in order (Windows-1250);
    // each refusal also left its line in the update log.
    std::vector<std::string> TakeRefusedActions() { return std::exchange(refusedActions_, {}); }
    const std::string& ApplicationName() const { return applicationName_; }
    const std::string& ApplicationComponents() const { return applicationComponents_; }
    bool SilentRestart() const { return silentRestart_; }
    bool ComponentDownloaded() const { return componentDownloaded_; }
    bool DateFromRegistry() const { return dateFromRegistry_; }
    const std::string& UpdateLocalFile() const { return updateLocalFile_; }

    // ---- Operations (connections and transfers) --------------------------
    // 0 ready; 1 no connection and no dialling; 2 no session; 3 dialling failed.
    virtual int StartConnection();
    // 0 connected; -1 failed.
    virtual int ConnectFTP();
    virtual int StopConnection();
    virtual std::string GetUpdateURL();
    // A webupdate::ReadControlFileResult: read, missing (4) or bad signature (5).
    virtual int ReadControlFile();
    // Into targetDir + the stored name, both confined (Confinement): a
    // refused name fails unfetched, with a log line.
    bool DownloadFile(webupdate::TransferSession* connection, const std::string& address,
                      const std::string& targetDir, bool compressed);
    // The lines of the text at `address`, or nothing when it cannot be fetched.
    std::optional<std::vector<std::string>> DownloadText(const std::string& address);
    // Expands in place; the expanded name is confined. False when it did not expand.
    bool ExpandCompressedFile(const std::string& path);
    // 0 on success, -1 on failure.
    int ExtractCabinet(const std::string& cabinetPath, const std::string& targetDir);
    std::string FileNameFromURL(const std::string& url);
    bool CopyLocalFile(const std::string& source, const std::string& target);
    // Asks the user for a user name and password for `address` (caption
    // "Connect to " + host). False when cancelled (status 956).
    bool Authenticate(const std::string& address);
    std::string ReadLastURL();
    void WriteLastURL(const std::string& url);
    webupdate::format::CivilTime ReadLastUpdateDate();
    void WriteLastUpdateDate(webupdate::format::CivilTime date, bool hasTime);
    // Raises OnProgressCancel; true (and status 964) when it asked to cancel.
    virtual bool DoProgressCancel();
    virtual void DoFileDownloaded(const std::string& fileName);
    virtual void SetAborted();
    // With a public key set: whether `control` (the bytes fetched from `address`) is signed by
    // it (address + ".sig", fetched into memory) and not older than the last signed one
    // accepted; a refusal is logged. Always true without a key. See
    // web_update_authenticity.cpp.
    bool AuthenticateControlFile(const std::string& address, const webupdate::ControlFile& control);
    // Limits of what is fetched into memory (the downloader's).
    static constexpr std::int64_t kSignatureMaxBytes = webupdate::download::kSignatureMaxBytes;
    static constexpr std::int64_t kTextMaxBytes = webupdate::download::kTextMaxBytes;

    // ---- Operations (decisions) -------------------------------------------
    // A webupdate::CheckVersionResult (6 to 12); see update_decisions.cpp.
    virtual int CheckVersion();
    // Reads the file entries of the control file; gives their number.
    virtual int BuildFileList();
    // 0, or -1 when no entry remains.
    virtual int CheckFileList();
    // Whether the new file described by the arguments is newer than the local
    // file. On the version path both texts are rewritten as four numbers.
    virtual bool IsNewer(std::string& newVersion, std::string& localFile, int newSize,
                         int newCheckSum);
    virtual bool RestartNeeded() const;
    // Whether a downloaded file belongs to the running application: its name
    // occurs anywhere in the application components text, compared without
    // regard to case (so in.exe is a component of "main.exe"). An empty name
    // never is.
    bool IsApplicationComponent(const std::string& fileName) const;
    std::string ExpandPrefixes(std::string value);
    // Directory for a prefix name (upper case), normalised; empty when unknown.
    virtual std::string GetPrefixPath(const std::string& name);

    // ---- Status reports and log ---------------------------------------------
    // `number` selects the message; `text` goes in at its "%s".
    virtual void ReportStatus(int number, const std::string& text, int statusCode, int errCode);
    // Appends one line to the log file, creating it when missing. Throws
    // webupdate::InOutError when the file can be neither opened nor created.
    void WriteLogLine(const std::string& line);
    // The two log lines transfers write whether or not Logging is on:
    // "Unable to delete file " + path, and
    // "Unable to rename file " + from + " to " + to.
    void LogUnableToDelete(const std::string& path);
    void LogUnableToRename(const std::string& from, const std::string& to);

    // ---- Restart hand-over ------------------------------------------------
    // Hands the update over to the updater helper: reports 959, gives the
    // host its cancel, asks (OnAppRestart, else prompt 911 unless the restart
    // is silent), writes the helper out (ExtractUpdater), starts it with the
    // hand-over command line through ProgramLauncherRef (958; 950 with the
    // system's reason when it cannot start) and ends the application (OnAppDoClose, else the host's
    // QuitApplication), whether or not the helper started.
    virtual void RestartApplication();
    // Writes the compressed helper to the private temp folder as "upd.ex_"
    // and expands it there to "upd.exe", executable. Its path; empty when no
    // helper is carried or it could not be written (no stale "upd.exe" is
    // then left to be started).
    virtual std::string ExtractUpdater();
    // The command line that hands over to the helper at `helperPath`:
    // helper, process id, " L " or " X ", application path, " " and the
    // application components; the helper path and the application path in
    // double quotes when they contain a blank.
    std::string UpdaterCommandLine(const std::string& helperPath) const;
    // The SZDD-compressed helper ExtractUpdater writes out. Until set, the
    // "UPD" resource of the program (webupdate_updater_resource) when the
    // program links it, none otherwise.
    void SetUpdaterResource(std::string bytes) { updaterResource_ = std::move(bytes); }
    // ---- Actions, file application and the end of an update ---------------
    // Shows the message, the HTML dialog and the page, starts the program
    // before and raises OnCustomProcess, as the control file's `action` and
    // `custom` sections ask. Always 0; an unreachable page is reported by its
    // transfer and skipped.
    virtual int ProcessActions();
    // The what's-new or licence text the control file names (section
    // `whatsnew` or `eula` + LanguageID), fetched with DownloadText; nothing
    // when none is named or it cannot be fetched.
    virtual std::optional<std::vector<std::string>> GetWhatsNew();
    virtual std::optional<std::vector<std::string>> GetEULA();
    // The last GetEULA found a licence named that could not be fetched as published (missing,
    // or its bytes differ from their pin): nothing may then be installed, since the user
    // would agree to a text never shown.
    bool EULAUnavailable() const { return eulaUnavailable_; }
    // Downloads and applies every entry of FileList in order: asks as
    // UpdateUpdate says, raises OnBeforeFileDownload, creates missing target
    // folders, marks application components, extracts cabinets and runs the
    // patch tool on patches. 0, or -1 when an entry failed (application
    // update is then off).
    virtual int DownloadFiles();
    // The post to the server, remembered date, new control-file address and
    // program after. 0; -1 when Aborted is set or the host refused the post's
    // result.
    virtual int FinishUpdate();
    // Runs a command line and waits for its end, with a busy window when
    // `showAnimation`. True only when it ran and ended with exit code 0.
    bool ExecAndWait(const std::string& commandLine, bool showWindow, const std::string& message,
                     const std::string& caption, bool showAnimation);
    // POSTs PostUpdateInfo's Data to its Server and Action; the answer lands
    // in PostUpdateInfo().ResponseText(). Does nothing unless both are set.
    void SendPostInfo();
    // The engine's own text dialogs (the wizard shows the texts itself):
    // 0 accepted, -1 refused. OnDownloadedWhatsNew / OnDownloadedEULA decide
    // in place of the dialog when assigned.
    virtual int ShowWhatsNewDialog(const std::vector<std::string>& text);
    virtual int ShowLicenseDialog(const std::vector<std::string>& text);
    // The shell's "open": a program found in the data folder or on PATH is
    // started with `parameters`; anything else goes to the desktop. True when
    // it was started or taken.
    bool ShellOpen(const std::string& file, const std::string& parameters);
    // Starts a command line in the data folder without waiting; true when it
    // started. A program that cannot start leaves the log line
    // "Unable to start program " + command line + ": " + the reason.
    bool StartProgram(const std::string& commandLine);
    // Asks the action policy about an action the control file asks for; a refusal is logged
    // with `detail` and kept for TakeRefusedActions.
    bool MayDo(webupdate::authenticity::ServerAction action, const std::string& detail);
    // Starts every program of an update (the actions' programs, the patch
    // tool, the updater helper); the system launcher until set. Borrowed.
    webupdate::os::ProgramLauncher& ProgramLauncherRef() const;
    void SetProgramLauncher(webupdate::os::ProgramLauncher* launcher) {
        programLauncher_ = launcher;
    }

  protected:
    // The fetched control file under the profile-file rules; empty when there
    // is none. Every later operation sees the bytes that were fetched and checked.
    std::shared_ptr<const webupdate::format::ProfileFile> LoadControlFile() const;
    // A control-file date plus time under DateFormat/DateSeparator and
    // TimeFormat/TimeSeparator: 1 January 1980 for a date that does not read,
    // nothing added for a time that does not read.
    webupdate::format::CivilTime ParseDateTime(const std::string& date,
                                               const std::string& time) const;
    // A path value: prefixes expanded, "\" read as "/".
    std::string ExpandPath(const std::string& value);
    // Where a local file named by the control file is found: taken from the
    // data folder, by the one existing-name rule; empty for an empty name and
    // for one the confinement refuses (outside the data folder).
    std::string LocalPath(const std::string& name) const;

    // The downloader, configured with the engine's settings as they are now: every transfer
    // (file entries, texts, the control file and its signature) goes through it.
    webupdate::download::Downloader& Transfers();

  private:
    // Routes what the downloader tells its host to the engine's reports, events and UpdateHost.
    class EngineDownloadHost;
    std::unique_ptr<webupdate::download::DownloadHost> MakeDownloadHost();
    // The engine's settings for the downloader; `forTransfers` adds what only transfers use
    // (the FTP directory with its prefixes expanded, the confinement), so that opening and
    // closing the connection raise no prefix event.
    webupdate::download::DownloadSettings DownloadSettingsNow(bool forTransfers);
    // Where the engine keeps the dates of accepted signed updates, and the
    // registry memory's key.
    static webupdate::os::SettingsKey AcceptedDatesKey();
    webupdate::os::SettingsKey LastURLKey() const;

    // Published property storage.
    std::string agent_ = "TWebUpdate";
    bool applyPatch_ = false;
    TWebUpdateAuthentication authenticate_ = waNever;
    std::string dateFormat_ = "dd/mm/yyyy";
    char dateSeparator_ = '/';
    bool extractCAB_ = false;
    bool existingConnection_ = false;
    std::string ftpDirectory_;
    bool ftpPassive_ = false;
    std::string host_;
    bool httpKeepAliveAuthentication_ = false;
    bool keepIntermediateFiles_ = false;
    std::string languageID_;
    bool logging_ = false;
    TLastURLEntry lastURLEntry_;
    int port_ = 21;
    TPostUpdateInfo postUpdateInfo_;
    std::string proxy_;
    std::string proxyUserID_;
    std::string proxyPassword_;
    std::string signature_ = "WebUpdate";
    bool signatureCheck_ = false;
    std::string publicKey_;
    std::string caFile_;
    std::string tempDirectory_ = ".";
    std::string timeFormat_ = "hh:nn";
    char timeSeparator_ = ':';
    TWebUpdateType updateType_ = ftpUpdate;
    TWebUpdateConnect updateConnect_ = wucNoConnect;
    TWebUpdateUpdate updateUpdate_ = wuuPromptOnce;
    std::string url_;
    bool useCRC32_ = false;
    TWebUpdateUtility* utility_ = nullptr;
    TWebUpdateVersionCheck versionCheck_ = vcUpdateOnly;

    std::string dataFolder_;     // empty: the working folder at the time of use
    std::string programFolder_;  // empty: the data folder

    // Collaborators.
    webupdate::UpdateHost* updateHost_;
    const webupdate::os::Clock* clock_;
    webupdate::os::FileSystem* fileSystem_;
    webupdate::os::SettingsStore* settingsStore_;
    webupdate::os::Reachability* reachability_;

    // The connection and the transfers, with the login; the host first, as the downloader
    // borrows it.
    std::unique_ptr<webupdate::download::DownloadHost> downloadHost_ = MakeDownloadHost();
    webupdate::download::Downloader downloader_{*downloadHost_};

    // What the operations leave for each other and for the driver.
    std::shared_ptr<const webupdate::ControlFile> control_;
    bool applicationUpdate_ = false;
    std::string applicationName_;
    std::string applicationComponents_;
    bool silentRestart_ = false;
    bool controlVerified_ = false;
    bool componentsRefused_ = false;
    std::vector<std::string> refusedActions_;
    bool componentDownloaded_ = false;  // never cleared
    std::string updateDescription_;
    webupdate::format::CivilTime newDateTime_;
    webupdate::format::CivilTime localDateTime_;
    bool dateFromRegistry_ = false;
    std::string updateLocalFile_;
    std::string newVersionText_;
    std::string localVersionText_;
    bool aborted_ = false;
    bool eulaUnavailable_ = false;
    webupdate::UpdateFailure failure_;
    TFileList fileList_;

    // Restart hand-over.
    std::optional<std::string> updaterResource_;  // nothing: the linked resource
    // Actions and file application.
    webupdate::os::ProgramLauncher* programLauncher_ = nullptr;  // nullptr: the system launcher
};

}  // namespace spisotek
