// Starting programs from command lines as the update's control file writes
// them: programs started without waiting (`runbefore`, `runafter`, a program
// that opens an address) and programs the engine waits for (the patch tool).
//
// A command line is split into words at blanks outside double quotes, the
// quotes grouping and then removed. A ">>" outside quotes, standing alone or
// stuck to the end of a word, sends the program's output to the end of the
// file named by the next word instead of passing both on as arguments.
// A program name containing "/" is a path; a bare name is looked up in the
// current folder first, then on PATH, as the system this protocol comes from
// finds programs. Started programs inherit only standard input, output and
// error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spisotek::webupdate {

struct LaunchCommand {
    std::vector<std::string> arguments;  // arguments[0] names the program
    std::string appendOutputTo;          // empty: output goes where ours goes
};

LaunchCommand ParseLaunchCommand(std::string_view commandLine);

// A path as one word of a command line: wrapped in double quotes when it
// holds a blank, so that ParseLaunchCommand reads it back whole.
std::string QuoteIfBlank(const std::string& text);

// The program a name stands for: a path as given when it names an executable
// file, else the first executable file of that name in the current folder or
// on PATH. Empty when there is none.
std::string FindProgram(const std::string& name);

// Thread-compatible; the real implementation keeps no state.
class ProgramLauncher {
  public:
    virtual ~ProgramLauncher() = default;

    // Starts the program in a session of its own and does not wait for it.
    // 0 when it started, else the system's error number (ENOENT when the
    // program cannot be found or the command is empty).
    virtual int Start(const LaunchCommand& command) = 0;
    // Starts the program and waits for its end, calling `whileWaiting` (when
    // given) every few milliseconds meanwhile. Without `showWindow` it gets no
    // terminal: input from and output to /dev/null (except a redirected
    // output). Its exit code; nothing when it could not start or was killed by
    // a signal.
    virtual std::optional<int> RunAndWait(const LaunchCommand& command, bool showWindow,
                                          const std::function<void()>& whileWaiting) = 0;
};

// posix_spawn and waitpid. A program started without waiting is reaped by a
// small thread of its own, so it never lingers as a zombie.
class PosixProgramLauncher final : public ProgramLauncher {
  public:
    int Start(const LaunchCommand& command) override;
    std::optional<int> RunAndWait(const LaunchCommand& command, bool showWindow,
                                  const std::function<void()>& whileWaiting) override;

    static PosixProgramLauncher& Instance();
};

// Starts a command line without waiting through the system launcher; 0 when
// it started, else the system's error number. What the Qt host runs for
// StartCommandLine.
int StartCommandLineDetached(std::string_view commandLine);

}  // namespace spisotek::webupdate
