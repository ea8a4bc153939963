// The main window's data update: the wizard over the engine, in the folder
// the program reads its data from.
#include <QFont>

#include "app/main_form.h"
#include "app/settings/main_window_settings.h"
#include "platform/program_folder.h"
#include "webupdate/session/update_settings.h"

namespace spisotek {

namespace app {

QString DataUpdateFailedText() {
    return QStringLiteral("Nie można wykonać aktualizacji aplikacji uruchomionej z płyty CD.");
}

}  // namespace app

void TMainForm::ConfigureUpdate() {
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
