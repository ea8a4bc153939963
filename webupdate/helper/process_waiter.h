// Waiting for a process that is not our child (the application the helper
// replaces) and pausing: the two things the helper needs from the system's
// processes besides starting programs (webupdate/program_launcher.h).
#pragma once

namespace spisotek::webupdate::helper {

// Thread-compatible; the real implementation keeps no state.
class ProcessWaiter {
  public:
    virtual ~ProcessWaiter() = default;

    // Blocks until the process with this id has ended; returns at once when
    // no process has that id (or the id is not positive).
    virtual void WaitForExit(long processId) = 0;
    // Pauses the caller.
    virtual void Sleep(int milliseconds) = 0;
};

// pidfd_open and poll, which wait for any process without a time limit and
// without being its parent.
class SystemProcessWaiter final : public ProcessWaiter {
  public:
    void WaitForExit(long processId) override;
    void Sleep(int milliseconds) override;

    static SystemProcessWaiter& Instance();
};

}  // namespace spisotek::webupdate::helper
