// TWebUpdateWizardLanguage: the 28 texts of the update wizard.
//
// A language component the wizard reads its captions and messages from; the
// constructor gives every text its Polish default. Texts are Windows-1250
// bytes like every other text of the program; the window decodes them.
#pragma once

#include <string>

namespace spisotek {

// Plain value component: copyable, owns nothing, never fails.
class TWebUpdateWizardLanguage {
  public:
    // Gives all 28 texts their defaults, so a new object never has an empty text until a setter
    // supplies one.
    TWebUpdateWizardLanguage();

    // Copies all 28 texts of `source`; a null source changes nothing.
    void Assign(const TWebUpdateWizardLanguage* source);

    // Each getter returns a reference into this object. It stays valid until the matching setter
    // or Assign replaces that text, or the object is destroyed.
    const std::string& Welcome() const { return welcome_; }
    // Each setter takes its value by value and moves it in, so a temporary is not copied twice. No
    // setter checks the bytes, so callers must pass Windows-1250 text, the encoding the window
    // decodes.
    void SetWelcome(std::string value) { welcome_ = std::move(value); }
    const std::string& StartButton() const { return startButton_; }
    void SetStartButton(std::string value) { startButton_ = std::move(value); }
    const std::string& NextButton() const { return nextButton_; }
    void SetNextButton(std::string value) { nextButton_ = std::move(value); }
    const std::string& ExitButton() const { return exitButton_; }
    void SetExitButton(std::string value) { exitButton_ = std::move(value); }
    const std::string& RestartButton() const { return restartButton_; }
    void SetRestartButton(std::string value) { restartButton_ = std::move(value); }
    const std::string& CancelButton() const { return cancelButton_; }
    void SetCancelButton(std::string value) { cancelButton_ = std::move(value); }
    const std::string& FailedDownload() const { return failedDownload_; }
    void SetFailedDownload(std::string value) { failedDownload_ = std::move(value); }
    const std::string& GetUpdateButton() const { return getUpdateButton_; }
    void SetGetUpdateButton(std::string value) { getUpdateButton_ = std::move(value); }
    // VersionInfoText joins NewVersionFound, CurrentVersion and NewVersion, the last two followed
    // by " : " and the dates or versions, for results 6 and 11.
    const std::string& NewVersionFound() const { return newVersionFound_; }
    void SetNewVersionFound(std::string value) { newVersionFound_ = std::move(value); }
    const std::string& NewVersion() const { return newVersion_; }
    void SetNewVersion(std::string value) { newVersion_ = std::move(value); }
    // VersionInfoText returns NoNewVersionAvail on its own for result 7, and NewVersionAvail on
    // its own for results 8, 9, 10 and 12.
    const std::string& NoNewVersionAvail() const { return noNewVersionAvail_; }
    void SetNoNewVersionAvail(std::string value) { noNewVersionAvail_ = std::move(value); }
    const std::string& NewVersionAvail() const { return newVersionAvail_; }
    void SetNewVersionAvail(std::string value) { newVersionAvail_ = std::move(value); }
    const std::string& CurrentVersion() const { return currentVersion_; }
    void SetCurrentVersion(std::string value) { currentVersion_ = std::move(value); }
    const std::string& NoFilesFound() const { return noFilesFound_; }
    void SetNoFilesFound(std::string value) { noFilesFound_ = std::move(value); }
    // Its setter replaces the text whole; no part of the default is kept.
    const std::string& NoUpdateOnServer() const { return noUpdateOnServer_; }
    void SetNoUpdateOnServer(std::string value) { noUpdateOnServer_ = std::move(value); }
    const std::string& CannotConnect() const { return cannotConnect_; }
    void SetCannotConnect(std::string value) { cannotConnect_ = std::move(value); }
    const std::string& InvalidSignature() const { return invalidSignature_; }
    void SetInvalidSignature(std::string value) { invalidSignature_ = std::move(value); }
    // WhatsNew and License are separate from the popup texts below, so changing one leaves the
    // other as it was.
    const std::string& WhatsNew() const { return whatsNew_; }
    void SetWhatsNew(std::string value) { whatsNew_ = std::move(value); }
    const std::string& License() const { return license_; }
    void SetLicense(std::string value) { license_ = std::move(value); }
    const std::string& AcceptLicense() const { return acceptLicense_; }
    void SetAcceptLicense(std::string value) { acceptLicense_ = std::move(value); }
    const std::string& NotAcceptLicense() const { return notAcceptLicense_; }
    void SetNotAcceptLicense(std::string value) { notAcceptLicense_ = std::move(value); }
    const std::string& ComponentsAvail() const { return componentsAvail_; }
    void SetComponentsAvail(std::string value) { componentsAvail_ = std::move(value); }
    const std::string& DownloadingFiles() const { return downloadingFiles_; }
    void SetDownloadingFiles(std::string value) { downloadingFiles_ = std::move(value); }
    const std::string& CurrentProgress() const { return currentProgress_; }
    void SetCurrentProgress(std::string value) { currentProgress_ = std::move(value); }
    const std::string& TotalProgress() const { return totalProgress_; }
    void SetTotalProgress(std::string value) { totalProgress_ = std::move(value); }
    const std::string& UpdateComplete() const { return updateComplete_; }
    void SetUpdateComplete(std::string value) { updateComplete_ = std::move(value); }
    const std::string& RestartInfo() const { return restartInfo_; }
    void SetRestartInfo(std::string value) { restartInfo_ = std::move(value); }
    // WhatsNewPopup and LicensePopup share a default but are stored apart, so setting one never
    // changes the other.
    const std::string& WhatsNewPopup() const { return whatsNewPopup_; }
    void SetWhatsNewPopup(std::string value) { whatsNewPopup_ = std::move(value); }
    const std::string& LicensePopup() const { return licensePopup_; }
    void SetLicensePopup(std::string value) { licensePopup_ = std::move(value); }

  private:
    // The 28 fields follow the same order as the constructor's initializer list, which is the
    // order in which they are built.
    std::string welcome_;
    std::string startButton_;
    std::string nextButton_;
    std::string exitButton_;
    std::string restartButton_;
    std::string cancelButton_;
    std::string failedDownload_;
    std::string getUpdateButton_;
    std::string newVersionFound_;
    std::string newVersion_;
    std::string noNewVersionAvail_;
    std::string newVersionAvail_;
    std::string currentVersion_;
    std::string noFilesFound_;
    std::string noUpdateOnServer_;
    std::string cannotConnect_;
    std::string invalidSignature_;
    // Used as the what's-new caption, kept apart from whatsNewPopup_.
    std::string whatsNew_;
    std::string license_;
    std::string acceptLicense_;
    std::string notAcceptLicense_;
    std::string componentsAvail_;
    std::string downloadingFiles_;
    std::string currentProgress_;
    std::string totalProgress_;
    std::string updateComplete_;
    std::string restartInfo_;
    std::string whatsNewPopup_;
    // The last of the 28 fields. Adding a text needs a field, its pair of accessors and its
    // default in the constructor; Assign copies it without further changes.
    std::string licensePopup_;
};

}  // namespace spisotek
