#include "webupdate/helper/process_waiter.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace spisotek::webupdate::helper {

void SystemProcessWaiter::WaitForExit(long processId) {
    if (processId <= 0 || processId > INT32_MAX) {
        return;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, processId, 0));
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        return;
    }
    if (errno != ENOSYS) {
        return;  // ESRCH: nothing to wait for
    }
    // Kernels before 5.3: ask whether the process is still there.
    while (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SystemProcessWaiter::Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SystemProcessWaiter& SystemProcessWaiter::Instance() {
    static SystemProcessWaiter waiter;
    return waiter;
}

}  // namespace spisotek::webupdate::helper
