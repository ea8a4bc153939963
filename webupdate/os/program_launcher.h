// The one way programs are started: the control file's command lines
// (`runbefore`, `runafter`, a program that opens an address), the patch tool
// the engine waits for, the updater helper and what it runs, and the
// whole-application updater the main window starts.
//
// A command line is split into words at blanks outside double quotes, the
// quotes grouping and then removed. A ">>" outside quotes, standing alone or
// stuck to the end of a word, sends the program's output to the end of the
// file named by the next word instead of passing both on as arguments.
//
// Every start names a folder: the data folder, where the design expects the
// programs of an update to run. A bare program name is looked up there first,
// then on PATH, as the system this protocol comes from finds programs; a
// relative path (a program name with "/" or the redirect's file) is taken
// from it, and the started program runs in it. The caller's own working
// folder is never consulted and never changed. Started programs inherit only
// standard input, output and error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spisotek::webupdate::os {

struct LaunchCommand {
    std::vector<std::string> arguments;  // arguments[0] names the program
    std::string appendOutputTo;          // empty: output goes where ours goes
};

LaunchCommand ParseLaunchCommand(std::string_view commandLine);

// A path as one word of a command line: wrapped in double quotes when it
// holds a blank, so that ParseLaunchCommand reads it back whole.
std::string QuoteIfBlank(const std::string& text);

// The program a name stands for, seen from `folder` (with or without a
// trailing "/"): a path (relative ones taken from `folder`) when it names an
// executable file, else the first executable file of that name in `folder`
// or on PATH. Empty when there is none.
std::string FindProgram(const std::string& name, const std::string& folder);

// Thread-compatible; the real implementation keeps no state.
class ProgramLauncher {
  public:
    virtual ~ProgramLauncher() = default;

    // Starts the program in `folder`, in a session of its own, and does not
    // wait for it. 0 when it started, else the system's error number (ENOENT
    // when the program cannot be found or the command is empty).
    virtual int Start(const LaunchCommand& command, const std::string& folder) = 0;
    // Starts the program in `folder` and waits for its end, calling
    // `whileWaiting` (when given) every few milliseconds meanwhile. Without
    // `showWindow` it gets no terminal: input from and output to /dev/null
    // (except a redirected output). Its exit code; nothing when it could not
    // start or was killed by a signal.
    virtual std::optional<int> RunAndWait(const LaunchCommand& command, const std::string& folder,
                                          bool showWindow,
                                          const std::function<void()>& whileWaiting) = 0;
};

// posix_spawn and waitpid. A program started without waiting is reaped by a
// small thread of its own, so it never lingers as a zombie.
class PosixProgramLauncher final : public ProgramLauncher {
  public:
    int Start(const LaunchCommand& command, const std::string& folder) override;
    std::optional<int> RunAndWait(const LaunchCommand& command, const std::string& folder,
                                  bool showWindow,
                                  const std::function<void()>& whileWaiting) override;

    static PosixProgramLauncher& Instance();
};

}  // namespace spisotek::webupdate::os
