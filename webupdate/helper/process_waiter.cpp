#include "webupdate/helper/process_waiter.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace spisotek::webupdate::helper {

namespace {

struct ProcessState {
    char state = '?';
    unsigned long long startTicks = 0;  // since boot
};

// From /proc/PID/stat: the fields after the command name, which may itself
// hold blanks and parentheses, so they are counted from its last ")".
std::optional<ProcessState> ReadProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) {
        return std::nullopt;
    }
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(close + 1));
    ProcessState result;
    fields >> result.state;
    // The start time is field 22; the state is field 3.
    std::string skipped;
    for (int field = 4; field < 22 && fields >> skipped; ++field) {
    }
    if (!(fields >> result.startTicks)) {
        return std::nullopt;
    }
    return result;
}

bool Exists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

void WaitForParent(pid_t parent) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
    if (pidfd < 0) {
        if (errno == ENOSYS) {
            // Kernels before 5.3: we are reparented when it ends.
            while (::getppid() == parent) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return;
    }
    // Still our parent once the descriptor is open: the descriptor is the
    // program's, not a newcomer's that took its id.
    if (::getppid() == parent) {
        pollfd entry{pidfd, POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }
    ::close(pidfd);
}

}  // namespace

WaitOutcome SystemProcessWaiter::WaitForExit(long processId) {
    if (processId <= 0 || processId > INT32_MAX) {
        return WaitOutcome::kEnded;
    }
    const auto pid = static_cast<pid_t>(processId);
    if (pid == ::getppid()) {
        WaitForParent(pid);
        return WaitOutcome::kEnded;
    }
    if (!Exists(pid)) {
        return WaitOutcome::kEnded;
    }
    const std::optional<ProcessState> theirs = ReadProcessState(pid);
    if (!theirs) {
        return Exists(pid) ? WaitOutcome::kNotOurProgram : WaitOutcome::kEnded;
    }
    if (theirs->state == 'Z' || theirs->state == 'X') {
        return WaitOutcome::kEnded;  // ended; only its parent can still reap it
    }
    const std::optional<ProcessState> ours = ReadProcessState(::getpid());
    if (ours && ours->startTicks < theirs->startTicks) {
        return WaitOutcome::kEnded;  // the program's id, taken again after it ended
    }
    return WaitOutcome::kNotOurProgram;
}

void SystemProcessWaiter::Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SystemProcessWaiter& SystemProcessWaiter::Instance() {
    static SystemProcessWaiter waiter;
    return waiter;
}

}  // namespace spisotek::webupdate::helper
