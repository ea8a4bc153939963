/*
 * Sets every option of the update engine to fixed values. The update is an HTTP download of the
 * control file from the update server. It runs silently, without opening a connection, and applies
 * patches. Signature checks, version checks other than update-only, CRC32 and logging are set off
 * or limited. Intermediate files are not kept, and the last URL is not saved.
 */
#include "app/settings/main_window_settings.h"

#include "webupdate/session/update_settings.h"

namespace spisotek::app {

void ApplyMainWindowSettings(TWebUpdate& engine) {
    // One copy of the host, used both by SetHost and when the URL is built below.
    const std::string serverHost = webupdate::session::kUpdateServerHost;
    engine.SetAgent("TWebUpdate");
    engine.SetApplyPatch(true);
    engine.SetDateFormat("dd/mm/yyyy");
    engine.SetDateSeparator('/');
    engine.SetTimeFormat("hh:nn");
    engine.SetTimeSeparator(':');
    engine.SetExtractCAB(false);
    engine.SetExistingConnection(false);
    engine.SetFTPDirectory("softupdate");
    engine.SetFTPPassive(false);
    engine.SetHost(serverHost);
    engine.SetPort(21);
    engine.SetHTTPKeepAliveAuthentication(false);
    engine.SetKeepIntermediateFiles(false);
    engine.SetLogging(false);
    // Called on the class, not on this engine.
    TWebUpdate::SetLogFileName("WUPDATE.LOG");
    engine.LastURLEntry().SetSave(false);
    engine.LastURLEntry().SetRegRoot(lurLOCALUSER);
    engine.PostUpdateInfo().SetEnabled(false);
    engine.SetSignature("WebUpdate");
    engine.SetSignatureCheck(false);
    engine.SetTempDirectory(".");
    engine.SetUpdateType(httpUpdate);
    engine.SetUpdateConnect(wucNoConnect);
    engine.SetUpdateUpdate(wuuSilent);
    engine.SetURL("http://" + serverHost + webupdate::session::kControlFilePath);
    engine.SetUseCRC32(false);
    engine.SetVersionCheck(vcUpdateOnly);
}

}  // namespace spisotek::app
