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
//   cafile=/etc/ssl/operator-ca.pem    ; HTTPS: trust this authority (PEM)
//                                      ; instead of the system's
//
// A program built with the operator's key (builtin_key.h) uses that key
// whatever the file says: a file in a data folder can neither turn it off
// nor replace it. `publickey=` serves programs built without one.
//
// Without the file or the keys the address is the operator's path
// "/softupdate/spisotek/spisotek.inf" on the built-in host.
#pragma once

#include <string>
#include <string_view>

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
    std::string caFile;     // empty: the system's certificate authorities
};

// Reads folder + "spisotek.ini" (`folder` ends with '/'); a missing or
// unreadable file gives the defaults.
UpdateAddress ReadUpdateAddress(const std::string& folder);
// The same with `builtInKey` as the key built in (empty: none).
UpdateAddress ReadUpdateAddress(const std::string& folder, std::string_view builtInKey);

// Points the engine at the address: Host, URL, UserID, Password, PublicKey and CAFile.
void ApplyUpdateAddress(TWebUpdate& engine, const UpdateAddress& address);

}  // namespace spisotek::webupdate::session
