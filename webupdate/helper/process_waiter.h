// Waiting for a process that is not our child (the application the helper
// replaces) and pausing: the two things the helper needs from the system's
// processes besides starting programs (webupdate/program_launcher.h).
#pragma once

namespace spisotek::webupdate::helper {

enum class WaitOutcome {
    kEnded,          // the process has ended, or there was none to wait for
    kNotOurProgram,  // a live process that is not the program that started the helper
};

// Thread-compatible; the real implementation keeps no state.
class ProcessWaiter {
  public:
    virtual ~ProcessWaiter() = default;

    // Blocks until the process with this id has ended, when it is the program
    // that started the helper; returns at once when no process has that id
    // (or the id is not positive) and refuses at once any other process, so
    // that a stray or recycled id never holds the helper for ever.
    virtual WaitOutcome WaitForExit(long processId) = 0;
    // Pauses the caller.
    virtual void Sleep(int milliseconds) = 0;
};

// The program that started the helper is its parent, as long as it runs:
// the launcher starts the helper directly. A live process with the id that
// is not the parent is the program only if the program already ended and
// left a zombie; otherwise it is someone else's. One that started after the
// helper took the id after the program ended (its start time from /proc).
// The parent is waited for with pidfd_open and poll, checked again after the
// descriptor is open so that a recycled id is never the one waited for.
class SystemProcessWaiter final : public ProcessWaiter {
  public:
    WaitOutcome WaitForExit(long processId) override;
    void Sleep(int milliseconds) override;

    static SystemProcessWaiter& Instance();
};

}  // namespace spisotek::webupdate::helper
