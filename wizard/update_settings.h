// Where the program fetches its updates from, as the operator configures it.
//
// The engine gets the main window's settings; the control-file address comes
// from the file "spisotek.ini" in the folder the program reads its data from,
// so an operator can point an installation at another server without
// rebuilding:
//
//   [update]
//   host=aktualizacje.example.net      ; the server (FTP host, and the HTTP
//                                      ; address below when url is not given)
//   url=http://aktualizacje.example.net:8080/softupdate/spisotek/spisotek.inf
//   user=abonent                       ; Basic authentication, when the server
//   password=...                       ; asks for it (both optional)
//
// Without the file or the keys the address is the operator's path
// "/softupdate/spisotek/spisotek.inf" on the built-in host.
#pragma once

#include <string>

#include "webupdate/web_update.h"

namespace spisotek::wizard {

inline constexpr char kSettingsFileName[] = "spisotek.ini";

struct UpdateAddress {
    std::string host;  // never empty
    std::string url;   // never empty
    std::string user;  // the engine's UserID and Password; empty: none
    std::string password;
};

// Reads folder + "spisotek.ini" (`folder` ends with '/'); a missing or
// unreadable file gives the defaults.
UpdateAddress ReadUpdateAddress(const std::string& folder);

// The main window's settings for its engine, with the configured address.
void ApplyUpdateSettings(TWebUpdate& engine, const UpdateAddress& address);

// Makes `folder` the process's working folder until destroyed, then goes
// back. The engine's relative names (temp files ".", the log, "patcher.exe")
// and the updater helper's files are relative to the working folder, and an
// update must land in the folder the program reads its data from. Throws
// std::runtime_error when the folder cannot be entered. Not thread-safe: the
// working folder belongs to the whole process.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::string& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    int previous_ = -1;  // descriptor of the folder to go back to
};

}  // namespace spisotek::wizard
