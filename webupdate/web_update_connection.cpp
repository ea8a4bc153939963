// Connection life cycle of the update engine (the downloader's, given the engine's settings),
// the control-file fetch and the registry memory.

#include "webupdate/file_checks.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/program_launcher.h"
#include "webupdate/os/reachability.h"
#include "webupdate/os/settings_store.h"
#include "webupdate/os/temp_folder.h"
#include "webupdate/status_codes.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace status = webupdate::status;
namespace stage = webupdate::stage;
namespace err = webupdate::err;

constexpr const char* kApplication = "application";

webupdate::os::SettingsKey KeyOf(const TLastURLEntry& entry) {
    return {entry.RegRoot() == lurLOCALMACHINE ? webupdate::os::SettingsScope::kSystem
                                               : webupdate::os::SettingsScope::kUser,
            entry.Key(), entry.Section()};
}

bool RegistryConfigured(const TLastURLEntry& entry) {
    return !entry.Key().empty() && !entry.Section().empty();
}

bool RegistryWritable(const TLastURLEntry& entry) {
    return RegistryConfigured(entry) && entry.Save();
}

// Registry dates and times use the system's short formats: the log clock's separators.
std::string RegistryDatePattern() {
    return "dd/mm/yyyy";
}

}  // namespace

int TWebUpdate::StartConnection() {
    failure_ = {};
    return Transfers().Start(
        [this] { return url_.find("127.0.0.1") != std::string::npos || reachability_->Online(); });
}

int TWebUpdate::ConnectFTP() {
    return Transfers().ConnectFtp();
}

// Always returns 0; dropping the control file means FinishUpdate and later reads need a fresh
// ReadControlFile.
int TWebUpdate::StopConnection() {
    Transfers().Stop();
    control_.reset();
    return 0;
}

// A LastURL remembered in the registry, such as an updateURL that FinishUpdate stored through
// WriteLastURL, takes precedence over the configured url_.
std::string TWebUpdate::GetUpdateURL() {
    std::string address = ReadLastURL();
    if (address.empty()) {
        address = url_;
    }
    return ExpandPrefixes(address);
}

// Resets all state from any earlier control file first, so a missing or refused file leaves no
// flags, refused actions or control_ from a previous run.
int TWebUpdate::ReadControlFile() {
    failure_ = {};
    control_.reset();
    controlVerified_ = false;
    componentsRefused_ = false;
    refusedActions_.clear();
    // Nothing a previous control file asked for may outlive one that is refused below.
    applicationUpdate_ = false;
    silentRestart_ = false;
    const std::string address = GetUpdateURL();
    // Fetched into memory and never written anywhere: the bytes whose signature is checked
    // are the bytes every later step reads, whatever any other process does meanwhile.
    std::optional<std::string> bytes =
        Transfers().FetchBytes(address, webupdate::ControlFile::kMaxBytes);
    if (!bytes) {
        ReportStatus(status::kControlFileNotFound, {}, stage::kNotFound, err::kNone);
        return webupdate::kControlFileMissing;
    }
    ReportStatus(status::kControlFileFound, {}, stage::kProgress, err::kNone);
    // control_ is set only after authentication passes, so after a refusal it stays empty.
    auto fetched = std::make_shared<const webupdate::ControlFile>(std::move(*bytes));
    if (!AuthenticateControlFile(address, *fetched)) {
        ReportStatus(status::kInvalidSignature, {}, stage::kSignature, err::kSignature);
        return webupdate::kControlFileBadSignature;
    }
    control_ = std::move(fetched);
    const webupdate::format::ProfileFile& control = control_->Profile();

    int result = webupdate::kControlFileRead;
    // This separate check compares the file's [update] signature text with signature_; a mismatch
    // is reported and returned, but reading continues and the settings below are still taken.
    if (signatureCheck_ && control.ReadString("update", "signature") != signature_) {
        ReportStatus(status::kInvalidSignature, {}, stage::kSignature, err::kSignature);
        result = webupdate::kControlFileBadSignature;
    }
    applicationUpdate_ = control.ReadFlag(kApplication, "appupdate");
    applicationName_ = ExpandPrefixes(control.ReadString(kApplication, "appname"));
    std::string parameters = control.ReadString(kApplication, "appparam");
    // No appname means no program to restart, so the update flag from the file is dropped.
    if (applicationName_.empty()) {
        applicationUpdate_ = false;
    } else if (const webupdate::confine::Resolution program =
                   Confinement().Source(applicationName_);
               !program) {
        // The helper starts this program again: never one outside the data folder.
        WriteLogLine("Update refused: program " + applicationName_ + " " + program.refusal);
        applicationUpdate_ = false;
    }
    // The name is quoted before OnSetAppParams runs, because the handler may rewrite the
    // parameters; the joined name and parameters are later passed to MayDo as the refusal detail.
    const std::string quotedName = webupdate::os::QuoteIfBlank(applicationName_);
    if (OnSetAppParams) {
        OnSetAppParams(*this, parameters);
    }
    parameters = webupdate::os::QuoteIfBlank(parameters);
    if (!parameters.empty()) {
        applicationName_ = quotedName + " " + parameters;
    }
    applicationComponents_ = ExpandPrefixes(control.ReadString(kApplication, "appcomps"));
    silentRestart_ = control.ReadFlag(kApplication, "silentrestart");
    // Replacing the program and starting it again are the server's to ask only with the
    // operator's signature; the data files of the same update still come.
    using webupdate::authenticity::ServerAction;
    // DownloadFiles passes componentsRefused_ into its plan settings, and the planner then refuses
    // the component entries.
    if (!applicationComponents_.empty() &&
        !MayDo(ServerAction::kProgramComponents, applicationComponents_)) {
        componentsRefused_ = true;
    }
    if (applicationUpdate_ && !MayDo(ServerAction::kRestartProgram, applicationName_)) {
        applicationUpdate_ = false;
    }
    if (silentRestart_ && !MayDo(ServerAction::kSilentRestart, {})) {
        silentRestart_ = false;
    }
    return result;
}

webupdate::os::SettingsKey TWebUpdate::LastURLKey() const {
    // With no key or section configured this yields an empty SettingsKey.
    return RegistryConfigured(lastURLEntry_) ? KeyOf(lastURLEntry_) : webupdate::os::SettingsKey{};
}

std::string TWebUpdate::ReadLastURL() {
    // Reads also require Save(), so when saving is off the remembered address is ignored and url_
    // is used.
    if (!RegistryWritable(lastURLEntry_)) {
        return {};
    }
    return settingsStore_->Read(KeyOf(lastURLEntry_), "LastURL").value_or(std::string());
}

void TWebUpdate::WriteLastURL(const std::string& url) {
    if (!RegistryWritable(lastURLEntry_)) {
        return;
    }
    settingsStore_->Write(KeyOf(lastURLEntry_), "LastURL", url);
}

webupdate::format::CivilTime TWebUpdate::ReadLastUpdateDate() {
    // Without a registry location, the local control file's write time serves as the last date;
    // dateFromRegistry_ false tells FinishUpdate to stamp the installed files instead.
    if (!RegistryConfigured(lastURLEntry_)) {
        dateFromRegistry_ = false;
        return webupdate::FileLastWriteTime(updateLocalFile_)
            .value_or(webupdate::format::FallbackDate());
    }
    webupdate::format::CivilTime date = webupdate::format::FallbackDate();
    const webupdate::os::SettingsKey key = KeyOf(lastURLEntry_);
    // A LastDate that is missing or does not parse leaves FallbackDate, and the LastTime seconds
    // are still added onto it.
    if (const auto text = settingsStore_->Read(key, "LastDate")) {
        if (auto parsed = webupdate::format::ParseDateText(
                *text, RegistryDatePattern(), clock_->DateSeparator(), clock_->Now())) {
            date = *parsed;
        }
    }
    if (const auto text = settingsStore_->Read(key, "LastTime")) {
        if (auto seconds =
                webupdate::format::ParseTimeText(*text, "hh:nn:ss", clock_->TimeSeparator())) {
            date.seconds += *seconds;
        }
    }
    // This flag is set whenever the registry is configured, even if neither value was found.
    dateFromRegistry_ = true;
    return date;
}

void TWebUpdate::WriteLastUpdateDate(webupdate::format::CivilTime date, bool hasTime) {
    if (!RegistryWritable(lastURLEntry_)) {
        return;
    }
    const webupdate::os::SettingsKey key = KeyOf(lastURLEntry_);
    const char dateSep = clock_->DateSeparator();
    const char timeSep = clock_->TimeSeparator();
    settingsStore_->Write(
        key, "LastDate",
        webupdate::format::FormatCivilTime(date, RegistryDatePattern(), dateSep, timeSep));
    // FinishUpdate sets hasTime only when the control file's time parses, so without it only
    // LastDate is rewritten.
    if (hasTime) {
        settingsStore_->Write(
            key, "LastTime",
            webupdate::format::FormatCivilTime(date, "hh:nn:ss", dateSep, timeSep));
    }
}

}  // namespace spisotek
