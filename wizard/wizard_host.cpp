#include "wizard/wizard_host.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

#include "webupdate/os/temp_folder.h"
#include "webupdate/qt/qt_update_host.h"
#include "wizard/wizard_error.h"

namespace spisotek::wizard {

void DesktopWizardHost::Message(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, owner ? owner->windowTitle() : QString(), text,
                    QMessageBox::Ok, owner);
    box.exec();
}

std::string DesktopWizardHost::TempFolder() {
    // The user's own folder, never a shared one: the memo files are opened
    // by name, so nobody else may be able to place a file there.
    const std::optional<std::string> folder = webupdate::os::PrivateTempFolder();
    if (!folder) {
        throw WizardError("Cannot create the private temporary folder");
    }
    return *folder;
}

void DesktopWizardHost::OpenDocument(const std::string& path) {
    webupdate::qt::OpenOnDesktop(
        QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

}  // namespace spisotek::wizard
