// Where the program fetches its updates from, as the operator configures it.
//
// The control-file address comes from the file "spisotek.ini" in the data
// folder, so an operator can point an installation at another server without
// rebuilding:
//
//   [update]
//   host=aktualizacje.example.net      ; the server (FTP host, and the HTTP
//                                      ; address below when url is not given)
//   url=http://aktualizacje.example.net:8080/softupdate/spisotek/spisotek.inf
//   user=abonent                       ; Basic authentication, when the server
//   password=...                       ; asks for it (both optional)
//   publickey=<64 hexadecimal digits>  ; the operator's signing key: only
//                                      ; control files signed with it count
//
// Without the file or the keys the address is the operator's path
// "/softupdate/spisotek/spisotek.inf" on the built-in host.
#pragma once

#include <string>

#include "webupdate/web_update.h"

namespace spisotek::webupdate::session {

inline constexpr char kSettingsFileName[] = "spisotek.ini";

// Host of the operator's update server; the deployment's configuration names
// the real one.
inline constexpr const char* kUpdateServerHost = "localhost";
inline constexpr const char* kControlFilePath = "/softupdate/spisotek/spisotek.inf";

struct UpdateAddress {
    std::string host;  // never empty
    std::string url;   // never empty
    std::string user;  // the engine's UserID and Password; empty: none
    std::string password;
    std::string publicKey;  // empty: unsigned control files are accepted
};

// Reads folder + "spisotek.ini" (`folder` ends with '/'); a missing or
// unreadable file gives the defaults.
UpdateAddress ReadUpdateAddress(const std::string& folder);

// Points the engine at the address: Host, URL, UserID, Password and PublicKey.
void ApplyUpdateAddress(TWebUpdate& engine, const UpdateAddress& address);

}  // namespace spisotek::webupdate::session
