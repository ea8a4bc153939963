/*
 * Builds an UpdateAddress from the [update] section of the settings file in a folder, then fills
 * in the built-in key and default host and URL. ApplyUpdateAddress copies the result onto a
 * TWebUpdate.
 */
#include "webupdate/session/update_settings.h"

#include "webupdate/format/profile_file.h"
#include "webupdate/session/builtin_key.h"

namespace spisotek::webupdate::session {

UpdateAddress ReadUpdateAddress(const std::string& folder) {
    return ReadUpdateAddress(folder, BuiltInPublicKey());
}

UpdateAddress ReadUpdateAddress(const std::string& folder, std::string_view builtInKey) {
    UpdateAddress address;
    // The folder is joined directly to the file name, so it needs its own trailing separator. A
    // missing file leaves every field empty, and the defaults below apply.
    const auto settings = format::ProfileFile::Load(folder + kSettingsFileName);
    if (settings) {
        address.host = settings->ReadString("update", "host");
        address.url = settings->ReadString("update", "url");
        address.user = settings->ReadString("update", "user");
        address.password = settings->ReadString("update", "password");
        address.publicKey = settings->ReadString("update", "publickey");
        address.caFile = settings->ReadString("update", "cafile");
    }
    // A built-in key always wins over the file's publickey, so the settings file cannot replace
    // it.
    if (!builtInKey.empty()) {
        address.publicKey = builtInKey;
    }
    if (address.host.empty()) {
        address.host = kUpdateServerHost;
    }
    if (address.url.empty()) {
        address.url = "http://" + address.host + kControlFilePath;
    }
    return address;
}

void ApplyUpdateAddress(TWebUpdate& engine, const UpdateAddress& address) {
    engine.SetHost(address.host);
    engine.SetURL(address.url);
    // The engine sends Basic authentication whenever either is set.
    engine.SetUserID(address.user);
    engine.SetPassword(address.password);
    engine.SetPublicKey(address.publicKey);
    engine.SetCAFile(address.caFile);
}

}  // namespace spisotek::webupdate::session
