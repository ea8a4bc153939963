#include "wizard/wizard_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QUrl>
#include <cstdlib>
#include <stdexcept>

namespace spisotek::wizard {

void DesktopWizardHost::Message(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, owner ? owner->windowTitle() : QString(), text,
                    QMessageBox::Ok, owner);
    box.exec();
}

std::string DesktopWizardHost::TempFolder() {
    // The user's own folder, never a shared one: the memo files are opened
    // by name, so nobody else may be able to place a file there.
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        folder = std::string(runtime) + "/spisotek";
    } else {
        folder = QFile::encodeName(QDir::tempPath()).toStdString() + "/spisotek-" +
                 std::to_string(::getuid());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("Cannot create folder " + folder);
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        throw std::runtime_error("Unsafe temporary folder " + folder);
    }
    return folder + "/";
}

void DesktopWizardHost::OpenDocument(const std::string& path) {
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

}  // namespace spisotek::wizard
