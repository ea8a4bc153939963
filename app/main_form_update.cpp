// The main window's data update: the wizard over the engine, in the folder
// the program reads its data from.
#include <QFont>

#include "app/main_form.h"
#include "app/settings/main_window_settings.h"
#include "platform/cp1250.h"
#include "platform/program_folder.h"
#include "webupdate/os/file_system.h"
#include "webupdate/session/update_settings.h"
#include "webupdate/transaction/transaction.h"

namespace spisotek {

namespace app {

QString DataUpdateFailedText() {
    return QStringLiteral("Nie można wykonać aktualizacji aplikacji uruchomionej z płyty CD.");
}

}  // namespace app

void TMainForm::ConfigureUpdate() {
    // An update cut short (the program killed, the power lost) is brought to
    // its end before anything reads the data: rolled back, or finished when
    // it had committed.
    if (const auto recovered = webupdate::transaction::Recover(
            webupdate::os::RealFileSystem::Instance(), programFolder_)) {
        if (recovered->outcome != webupdate::transaction::RecoverySummary::Outcome::kNothing) {
            dialogs_.Message(QString::fromStdU16String(platform::Cp1250ToUtf16(recovered->Text())));
        }
    } else {
        dialogs_.Error(QStringLiteral(
            "Folder danych zawiera przerwaną aktualizację, której nie można cofnąć."));
    }
    app::ApplyMainWindowSettings(WebUpdate1);
    ApplyFolderSettings();
    WebUpdate1.SetDataFolder(programFolder_);
    WebUpdate1.SetProgramFolder(platform::ProgramFolder());
    WebUpdate1.SetUpdateHost(&updateHost_);

    WebUpdateWizard1.SetAutoStart(true);
    WebUpdateWizard1.SetAutoRun(true);
    WebUpdateWizard1.SetCaption(QStringLiteral("Aktualizacja Książki telefonicznej"));
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(12);
    font.setBold(true);
    WebUpdateWizard1.SetFont(font);
    WebUpdateWizard1.SetWebUpdate(&WebUpdate1);
}

void TMainForm::ApplyFolderSettings() {
    webupdate::session::ApplyUpdateAddress(WebUpdate1,
                                           webupdate::session::ReadUpdateAddress(programFolder_));
}

void TMainForm::UrlAktualizacjaClick(QObject* /*sender*/) {
    try {
        // The operator may have changed spisotek.ini (another server, the signing
        // key) while the window was open: each update goes by what it says now.
        ApplyFolderSettings();
        WebUpdateWizard1.Execute();
    } catch (...) {
        dialogs_.Message(app::DataUpdateFailedText());
    }
    LoadListsAndPictures();
}

}  // namespace spisotek
