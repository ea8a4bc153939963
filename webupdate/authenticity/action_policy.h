// What a control file may make this client do beyond fetching data files.
//
// Anyone who can answer for the update server (an open network, a poisoned
// name lookup) can write a control file. Data files are harmless enough:
// they are confined to the data folder and, with a key, pinned. But a
// program started, a program file replaced, a page opened on the desktop or
// the next updates sent elsewhere hand the user's account to whoever wrote
// the file. So each of those is allowed only when the control file's
// signature was verified with the operator's key; without a key, or with a
// signature that does not verify, every one of them is refused and the data
// files still come.
//
// The one place that decides; the engine asks it at each such action and
// says what it refused. Pure; nothing throws.
#pragma once

#include <string>

namespace spisotek::webupdate::authenticity {

enum class ServerAction {
    kRunBefore,          // `runbefore`: a program started before the files
    kRunAfter,           // `runafter`: a program started after them
    kPatchTool,          // the patch tool run on a downloaded patch
    kProgramComponents,  // `appcomps`: program files and installers for the helper
    kRestartProgram,     // `appname`/`appparam`: the program the helper starts again
    kSilentRestart,      // `silentrestart`: the restart without asking
    kOpenOnDesktop,      // `showURL`: a page or document opened on the desktop
    kNewUpdateAddress,   // `updateURL`: the control file's address for later updates
};

class ActionPolicy {
  public:
    // `signatureVerified`: the control file's detached signature verified with the
    // configured operator key.
    explicit ActionPolicy(bool signatureVerified) : verified_(signatureVerified) {}

    bool Allows(ServerAction action) const;

    // The update log's line for a refusal; `detail` is what the control file asked
    // (a command line, an address, a file name).
    static std::string RefusalLogLine(ServerAction action, const std::string& detail);
    // What the user is told, in Polish (Windows-1250).
    static std::string RefusalMessage(ServerAction action, const std::string& detail);

  private:
    bool verified_;
};

}  // namespace spisotek::webupdate::authenticity
