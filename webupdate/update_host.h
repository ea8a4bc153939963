// What the update engine shows, asks or starts goes through this interface:
// message and question boxes, the login dialog, letting pending window events
// run during a transfer, the page and text dialogs of an update's actions, the
// busy window while the patch tool runs, addresses handed to the desktop, and
// ending the application for the restart hand-over. Programs are started by
// the engine's one launcher (webupdate/os/program_launcher.h), not here. The Qt implementation
// (webupdate/qt/) comes with the window that owns the engine; until a host is set the engine uses
// NullUpdateHost, which shows and starts nothing and answers every question with no.
//
// Texts are Windows-1250 bytes; the host converts them at the window boundary.
#pragma once

#include <string>
#include <vector>

namespace spisotek::webupdate {

// The texts of the engine's own what's-new and licence dialogs, as the control
// file's `whatsnew` and `eula` sections give them.
struct TextDialogTexts {
    std::string caption;
    std::string okButton;
    std::string cancelButton;  // what's new only
    std::string accept;        // licence only
    std::string notAccept;     // licence only
};

class UpdateHost {
  public:
    virtual ~UpdateHost() = default;

    // Information box with an OK button. A carriage return in `text` breaks
    // the line.
    virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
    // Question with Yes and No; true for Yes.
    virtual bool QuestionBox(const std::string& text, const std::string& caption) = 0;
    // Login dialog with empty user name and password fields. True when closed
    // with OK; then both arguments hold the entered texts.
    virtual bool LoginDialog(const std::string& caption, std::string& userName,
                             std::string& password) = 0;
    // Lets the application handle its pending window events (a Cancel button).
    virtual void ProcessPendingEvents() = 0;

    // The methods below have do-nothing defaults so that hosts written for
    // transfers alone keep working; the Qt host implements all of them.

    // Shows `page`, the HTML text the engine fetched from `address`, in a
    // modal dialog that follows no link and loads nothing else.
    virtual void HtmlDialog(const std::string& address, const std::string& page) {
        (void)address;
        (void)page;
    }
    // Hands an address or document to the desktop (the user's browser or
    // viewer). True when the desktop took it.
    virtual bool OpenOnDesktop(const std::string& address) {
        (void)address;
        return false;
    }
    // The engine's own what's-new dialog: the text with OK and Cancel. True
    // for OK.
    virtual bool WhatsNewDialog(const TextDialogTexts& texts,
                                const std::vector<std::string>& text) {
        (void)texts;
        (void)text;
        return false;
    }
    // The engine's own licence dialog: the text, one OK button and the choice
    // between accepting and not accepting, not accepting chosen at first.
    // True when the accepting choice was chosen as it closed.
    virtual bool LicenseDialog(const TextDialogTexts& texts, const std::vector<std::string>& text) {
        (void)texts;
        (void)text;
        return false;
    }
    // A small modal window with a busy animation and `message`, shown while
    // the engine waits for a program; KeepBusyWindowAlive is called often
    // during the wait (repaint and animate, take no user input), and
    // HideBusyWindow ends it.
    virtual void ShowBusyWindow(const std::string& caption, const std::string& message) {
        (void)caption;
        (void)message;
    }
    virtual void KeepBusyWindowAlive() {}
    virtual void HideBusyWindow() {}
    // Ends the application the way closing its main window does; returns to
    // the caller, the application ends when control reaches its event loop.
    virtual void QuitApplication() {}
};

class NullUpdateHost final : public UpdateHost {
  public:
    void MessageBox(const std::string&, const std::string&) override {}
    bool QuestionBox(const std::string&, const std::string&) override { return false; }
    bool LoginDialog(const std::string&, std::string&, std::string&) override { return false; }
    void ProcessPendingEvents() override {}
};

}  // namespace spisotek::webupdate
