// What the wizard window asks of the desktop: message boxes, a private temp
// folder for the memo files, and opening a document in the user's editor.
//
// The window talks to this interface instead of to QMessageBox and the desktop
// so tests can read the messages and the opened files without a modal box
// stopping them. DesktopWizardHost is what users get.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace spisotek::wizard {

class WizardHost {
  public:
    virtual ~WizardHost() = default;

    // An information box with an OK button, modal over `owner`.
    virtual void Message(QWidget* owner, const QString& text) = 0;
    // The user's private temp folder with a trailing '/'; throws
    // WizardError when it cannot be made safe.
    virtual std::string TempFolder() = 0;
    // Hands a document to the desktop to open; the answer is not checked.
    virtual void OpenDocument(const std::string& path) = 0;
};

class DesktopWizardHost : public WizardHost {
  public:
    void Message(QWidget* owner, const QString& text) override;
    std::string TempFolder() override;
    void OpenDocument(const std::string& path) override;
};

}  // namespace spisotek::wizard
