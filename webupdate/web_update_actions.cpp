// The control file's actions (message, page dialog, program before, custom
// processing, page shown in the browser), the what's-new and licence texts,
// the engine's own text dialogs, and the shell's "open".

#include <cctype>
#include <cstring>
#include <filesystem>

#include "platform/error_text.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/os/program_launcher.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/names.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace status = webupdate::status;
namespace stage = webupdate::stage;
namespace err = webupdate::err;

constexpr const char* kAction = "action";
constexpr const char* kCustom = "custom";

// The control file writes a line break in a message as the two characters
// "\n"; the message box breaks its lines at a carriage return.
std::string WithLineBreaks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            result += '\r';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// "http:", "mailto:" and the like; a drive letter ("C:") is not a scheme.
bool HasScheme(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!(std::isalnum(c) || ((c == '+' || c == '-' || c == '.') && i > 0))) {
            return false;
        }
    }
    return std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

}  // namespace

webupdate::os::ProgramLauncher& TWebUpdate::ProgramLauncherRef() const {
    return programLauncher_ != nullptr ? *programLauncher_
                                       : webupdate::os::PosixProgramLauncher::Instance();
}

int TWebUpdate::ProcessActions() {
    const auto controlIndex = LoadControlFile();
    const webupdate::format::ProfileFile& control = *controlIndex;

    const std::string message = WithLineBreaks(control.ReadString(kAction, "msg"));
    if (!message.empty()) {
        ReportStatus(status::kMessageInstruction, {}, stage::kProgress, err::kNone);
        updateHost_->MessageBox(message, {});
    }

    const std::string page = ExpandPrefixes(control.ReadString(kAction, "htmldlg"));
    if (!page.empty()) {
        ReportStatus(status::kHtmlDialogInstruction, {}, stage::kHtmlDialog, err::kNone);
        // The page comes through the engine's own transfer, with its
        // credentials and proxy; one that cannot be fetched has already been
        // reported by the transfer and is not shown.
        if (auto lines = DownloadText(page)) {
            updateHost_->HtmlDialog(page, JoinLines(*lines));
        }
    }

    // A command line from a Windows-written file: its "\" are path separators.
    const std::string before = ExpandPath(control.ReadString(kAction, "runbefore"));
    if (!before.empty() && MayDo(webupdate::authenticity::ServerAction::kRunBefore, before)) {
        StartProgram(before);
    }

    if (OnCustomProcess) {
        OnCustomProcess(*this, control.ReadString(kCustom, "processmsg"),
                        control.ReadString(kCustom, "processparam"));
    }

    std::string address = ExpandPrefixes(control.ReadString(kAction, "showURL"));
    if (!address.empty() && MayDo(webupdate::authenticity::ServerAction::kOpenOnDesktop, address)) {
        ReportStatus(status::kUrlShowInstruction, {}, stage::kProgress, err::kNone);
        address =
            webupdate::transfer::RewriteWithProxyCredentials(address, proxyUserID_, proxyPassword_);
        if (!ShellOpen("iexplore.exe", "-new " + address) && !ShellOpen(address, {})) {
            WriteLogLine("Unable to open " + address);
        }
    }
    return 0;
}

bool TWebUpdate::StartProgram(const std::string& commandLine) {
    const int error = ProgramLauncherRef().Start(webupdate::os::ParseLaunchCommand(commandLine),
                                                 DataFolderPath());
    if (error != 0) {
        // WinExec's answer went unread; a program that never started would
        // then leave no trace of why the update went on without it.
        WriteLogLine("Unable to start program " + commandLine + ": " +
                     platform::SystemErrorText(error));
    }
    return error == 0;
}

bool TWebUpdate::ShellOpen(const std::string& file, const std::string& parameters) {
    if (!webupdate::os::FindProgram(file, DataFolderPath()).empty()) {
        // The shell's answer alone tells: the caller falls back to the desktop.
        return ProgramLauncherRef().Start(
                   webupdate::os::ParseLaunchCommand(webupdate::os::QuoteIfBlank(file) +
                                                     (parameters.empty() ? "" : " " + parameters)),
                   DataFolderPath()) == 0;
    }
    // An address or an existing document is the desktop's; a program name
    // that names nothing fails, as the shell's own lookup would.
    if (HasScheme(file)) {
        return updateHost_->OpenOnDesktop(file);
    }
    const std::string document = InDataFolder(file);
    if (std::filesystem::exists(document)) {
        return updateHost_->OpenOnDesktop(document);
    }
    return false;
}

std::optional<std::vector<std::string>> TWebUpdate::GetWhatsNew() {
    const std::string file = LoadControlFile()->ReadString("whatsnew" + languageID_, "file");
    if (file.empty()) {
        return std::nullopt;
    }
    ReportStatus(status::kWhatsNewInstruction, {}, stage::kWhatsNew, err::kNone);
    return Transfers().DownloadSectionText(
        file, LoadControlFile()->ReadString("whatsnew" + languageID_, "sha256"));
}

std::optional<std::vector<std::string>> TWebUpdate::GetEULA() {
    eulaUnavailable_ = false;
    const std::string file = LoadControlFile()->ReadString("eula" + languageID_, "file");
    if (file.empty()) {
        return std::nullopt;
    }
    ReportStatus(status::kLicenseInstruction, {}, stage::kLicense, err::kNone);
    failure_ = {};
    auto text = Transfers().DownloadSectionText(
        file, LoadControlFile()->ReadString("eula" + languageID_, "sha256"));
    if (!text) {
        eulaUnavailable_ = true;
        WriteLogLine("Update refused: the licence at " + file +
                     " could not be fetched as published");
        NoteFailure({webupdate::FailureCause::kDownloadFailed});
    }
    return text;
}

int TWebUpdate::ShowWhatsNewDialog(const std::vector<std::string>& text) {
    if (OnDownloadedWhatsNew) {
        int res = 0;
        OnDownloadedWhatsNew(*this, text, res);
        return res == 1 ? 0 : -1;
    }
    const auto controlIndex = LoadControlFile();
    const webupdate::format::ProfileFile& control = *controlIndex;
    webupdate::TextDialogTexts texts;
    texts.caption = control.ReadString("whatsnew", "caption");
    texts.okButton = control.ReadString("whatsnew", "okbtn", "Ok");
    texts.cancelButton = control.ReadString("whatsnew", "cancelbtn", "Cancel");
    if (!updateHost_->WhatsNewDialog(texts, text)) {
        ReportStatus(status::kWhatsNewNotAccepted, {}, stage::kWhatsNewRefused, err::kNone);
        return -1;
    }
    return 0;
}

int TWebUpdate::ShowLicenseDialog(const std::vector<std::string>& text) {
    if (OnDownloadedEULA) {
        int res = 0;
        OnDownloadedEULA(*this, text, res);
        return res == 1 ? 0 : -1;
    }
    const auto controlIndex = LoadControlFile();
    const webupdate::format::ProfileFile& control = *controlIndex;
    webupdate::TextDialogTexts texts;
    texts.caption = control.ReadString("eula", "caption");
    texts.okButton = control.ReadString("eula", "okbtn", "Ok");
    texts.accept = control.ReadString("eula", "accept", "I accept");
    texts.notAccept = control.ReadString("eula", "notaccept", "I do not accept");
    return updateHost_->LicenseDialog(texts, text) ? 0 : -1;
}

}  // namespace spisotek
