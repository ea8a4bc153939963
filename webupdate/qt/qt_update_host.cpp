/*
 * Implements QtUpdateHost by turning each engine request into a modal Qt dialog or message box
 * parented to owner_. Windows-1250 texts are converted on the way in, and typed input is converted
 * back on the way out. The busy window lives in busy_ from ShowBusyWindow until HideBusyWindow,
 * and KeepBusyWindowAlive pumps only non-input events in between. Addresses pass through
 * DesktopUrl and then the free OpenOnDesktop.
 */
#include "webupdate/qt/qt_update_host.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QUrl>

#include "webupdate/qt/busy_window.h"
#include "webupdate/qt/login_form.h"
#include "webupdate/qt/qt_text.h"
#include "webupdate/qt/text_dialogs.h"

namespace spisotek::webupdate::qt {

namespace {

// An empty caption falls back to the application's display name, so every box still gets a title.
QString Caption(const std::string& caption) {
    return caption.empty() ? QGuiApplication::applicationDisplayName() : FromCp1250(caption);
}

// An address with a scheme stays as it is; anything else is a local file,
// which the engine names by its absolute path.
QUrl DesktopUrl(const QString& target) {
    // Strict parsing rejects loose input instead of guessing a URL out of it.
    const QUrl url(target, QUrl::StrictMode);
    // A scheme must be longer than one letter: "C:/data/a.txt" parses with scheme "c" and so goes
    // to fromLocalFile as a drive path, not as a URL.
    if (url.isValid() && url.scheme().size() > 1) {
        return url;
    }
    return QUrl::fromLocalFile(target);
}

}  // namespace

bool OpenOnDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

// owner_ is a QPointer, so if the owner widget is destroyed it reads as null and later dialogs
// open without a parent.
QtUpdateHost::QtUpdateHost(QWidget* owner) : owner_(owner) {}

QtUpdateHost::~QtUpdateHost() = default;

void QtUpdateHost::MessageBox(const std::string& text, const std::string& caption) {
    // MessageLines turns the engine's CR line breaks into the '\n' breaks the box shows.
    QMessageBox box(QMessageBox::Information, Caption(caption), MessageLines(text), QMessageBox::Ok,
                    owner_);
    box.exec();
}

bool QtUpdateHost::QuestionBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, Caption(caption), MessageLines(text),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    // Yes is the default, so Enter confirms.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool QtUpdateHost::LoginDialog(const std::string& caption, std::string& userName,
                               std::string& password) {
    TLoginForm form(owner_);
    form.setWindowTitle(FromCp1250(caption));
    // Cancel or closing the window leaves userName and password as the caller passed them.
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    userName = ToCp1250(form.UserName()->text());
    password = ToCp1250(form.Password()->text());
    return true;
}

void QtUpdateHost::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void QtUpdateHost::HtmlDialog(const std::string& address, const std::string& page) {
    // The returned dialog is destroyed at the end of this statement, after exec returns.
    MakePageDialog(address, page, owner_)->exec();
}

bool QtUpdateHost::OpenOnDesktop(const std::string& address) {
    return qt::OpenOnDesktop(DesktopUrl(FromCp1250(address)));
}

bool QtUpdateHost::WhatsNewDialog(const TextDialogTexts& texts,
                                  const std::vector<std::string>& text) {
    return MakeWhatsNewDialog(texts, text, owner_)->exec() == QDialog::Accepted;
}

bool QtUpdateHost::LicenseDialog(const TextDialogTexts& texts,
                                 const std::vector<std::string>& text) {
    // The exec result is ignored: the answer comes only from the radio choice, so OK with
    // "notAccept" chosen gives false, and closing the window with "accept" chosen gives true.
    auto dialog = MakeLicenseDialog(texts, text, owner_);
    dialog->exec();
    return LicenseAccepted(*dialog);
}

void QtUpdateHost::ShowBusyWindow(const std::string& caption, const std::string& message) {
    // Assigning a new window destroys any busy window still shown, so a second Show replaces the
    // first.
    busy_ = std::make_unique<BusyWindow>(FromCp1250(caption), FromCp1250(message), owner_);
    busy_->show();
    // repaint paints at once, because the engine may block before the event loop gets another
    // turn.
    busy_->repaint();
    KeepBusyWindowAlive();
}

void QtUpdateHost::KeepBusyWindowAlive() {
    // Paints and animates; clicks and keys wait, as they would while the
    // program runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUpdateHost::HideBusyWindow() {
    // Resetting an already empty pointer does nothing, so a Hide without a Show is harmless.
    busy_.reset();
}

void QtUpdateHost::QuitApplication() {
    // Queued, so quit runs only when an event loop picks it up, not inside the engine call that
    // asked for it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

}  // namespace spisotek::webupdate::qt
