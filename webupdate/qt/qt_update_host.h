// What the update engine shows, asks and starts, on the desktop with Qt
// Widgets: the UpdateHost users run. The application and the update wizard
// give one to their engine (TWebUpdate::SetUpdateHost).
//
// Dialogs are modal over the owner widget (or the application when there is
// none); standard buttons take the application's installed Qt translations,
// Polish in this program. Addresses and documents go to the desktop's handler.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "webupdate/update_host.h"

namespace spisotek::webupdate::qt {

class BusyWindow;

// Hands an address or a local document to the desktop (the user's browser or
// editor): the one place the program opens something outside itself. True
// when the desktop took it.
bool OpenOnDesktop(const QUrl& url);

// Needs a QApplication. The owner is watched, not owned: it may go away
// first. Single-threaded (the GUI thread).
class QtUpdateHost final : public UpdateHost {
  public:
    explicit QtUpdateHost(QWidget* owner = nullptr);
    ~QtUpdateHost() override;
    QtUpdateHost(const QtUpdateHost&) = delete;
    QtUpdateHost& operator=(const QtUpdateHost&) = delete;

    void SetOwner(QWidget* owner) { owner_ = owner; }

    void MessageBox(const std::string& text, const std::string& caption) override;
    bool QuestionBox(const std::string& text, const std::string& caption) override;
    bool LoginDialog(const std::string& caption, std::string& userName,
                     std::string& password) override;
    void ProcessPendingEvents() override;
    void HtmlDialog(const std::string& address, const std::string& page) override;
    bool OpenOnDesktop(const std::string& address) override;
    bool WhatsNewDialog(const TextDialogTexts& texts,
                        const std::vector<std::string>& text) override;
    bool LicenseDialog(const TextDialogTexts& texts, const std::vector<std::string>& text) override;
    void ShowBusyWindow(const std::string& caption, const std::string& message) override;
    void KeepBusyWindowAlive() override;
    void HideBusyWindow() override;
    // Asks the application to quit once control is back in its event loop,
    // ending every loop running then (a modal wizard's included).
    void QuitApplication() override;

  private:
    QPointer<QWidget> owner_;
    std::unique_ptr<BusyWindow> busy_;
};

}  // namespace spisotek::webupdate::qt
