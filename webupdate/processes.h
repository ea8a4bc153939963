// Starting programs and waiting for processes, for the restart hand-over: the
// engine starts the updater helper so that it outlives the application, and
// the helper waits for the application to end, runs installers and the patch
// tool, and starts the application again.
//
// Programs are named as Windows would find them: a name with a "/" is a path;
// a bare name is looked up in the current folder first, then on PATH.
// Started programs inherit only standard input, output and error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace spisotek::webupdate {

// Thread-compatible; the real implementation keeps no state.
class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;

    // Starts arguments[0] with the arguments in a session of its own, not
    // waited for, so it outlives this process. 0 when it started, otherwise
    // the system's error number (ENOENT for an empty argument list).
    virtual int StartDetached(const std::vector<std::string>& arguments) = 0;
    // Runs and waits for the end; its exit status, nothing when it could not
    // start or did not exit normally.
    virtual std::optional<int> RunAndWait(const std::vector<std::string>& arguments) = 0;
    // Blocks until the process with this id has ended; returns at once when
    // no process has that id (or the id is not positive).
    virtual void WaitForExit(long processId) = 0;
    // Pauses the caller.
    virtual void Sleep(int milliseconds) = 0;
};

// posix_spawn, waitpid, and pidfd_open with poll for processes that are not
// our children.
class SystemProcessLauncher final : public ProcessLauncher {
  public:
    int StartDetached(const std::vector<std::string>& arguments) override;
    std::optional<int> RunAndWait(const std::vector<std::string>& arguments) override;
    void WaitForExit(long processId) override;
    void Sleep(int milliseconds) override;

    static SystemProcessLauncher& Instance();
};

// The system's text for an error number.
std::string SystemErrorText(int error);

}  // namespace spisotek::webupdate
