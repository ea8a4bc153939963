// The updater helper "upd.exe": the small program the update engine leaves
// behind when the running application must be replaced. It waits until the
// application's process has ended, puts the listed files into place with the
// file rule (file_rules.h), appends what it does to "WUPDATE.LOG" when asked
// to, and starts the application again. It has no window; its exit code means
// nothing. Everything it does is relative to the data folder: the folder the
// engine starts it in, which it reads once and names explicitly from then on.
//
// A run that is cut short (killed, power lost) is finished by running the
// helper again with the same command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "webupdate/helper/process_waiter.h"
#include "webupdate/os/clock.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/program_launcher.h"

namespace spisotek::webupdate::helper {

// Path prefixes of TARGET values expanded exactly as the engine expands those
// of its control file, without a host event first; {APP} is `dataFolder`.
std::function<std::string(const std::string&)> EnginePrefixExpander(const std::string& dataFolder);

// The whole helper for its command line (arguments[0] being its own path) in
// `dataFolder` (absolute, with a trailing "/"). Does nothing when argument 1
// is not a process id. When that id names a live process other than the
// program that started the helper, refuses at once: a line in WUPDATE.LOG
// (whether or not logging was asked for) and on standard error, nothing
// applied or started, and kNotOurProgramExit. Returns the exit code.
inline constexpr int kNotOurProgramExit = 3;

int RunUpdaterHelper(const std::vector<std::string>& arguments, const std::string& dataFolder,
                     os::ProgramLauncher& programs, ProcessWaiter& waiter, os::FileSystem& fs,
                     const os::Clock& clock);

}  // namespace spisotek::webupdate::helper
