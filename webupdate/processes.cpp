#include "webupdate/processes.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace spisotek::webupdate {

namespace {

// A bare name found in the current folder runs from there, as Windows would
// run it; otherwise posix_spawnp searches PATH.
std::string ProgramPath(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const std::string local = "./" + name;
    return ::access(local.c_str(), X_OK) == 0 ? local : name;
}

// Spawns with only descriptors 0 to 2 open in the child. Returns 0 or the
// error number; the process id through `pid`.
int Spawn(const std::vector<std::string>& arguments, bool newSession, pid_t& pid) {
    if (arguments.empty() || arguments.front().empty()) {
        return ENOENT;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string program = ProgramPath(arguments.front());

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, flags);
    const int error =
        program.find('/') == std::string::npos
            ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
            : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

int SystemProcessLauncher::StartDetached(const std::vector<std::string>& arguments) {
    // Its own session keeps it out of our terminal's signals; it is never
    // waited for, and whoever ends first leaves it to the system to reap.
    pid_t pid = 0;
    return Spawn(arguments, true, pid);
}

std::optional<int> SystemProcessLauncher::RunAndWait(const std::vector<std::string>& arguments) {
    pid_t pid = 0;
    if (Spawn(arguments, false, pid) != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    if (!WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

void SystemProcessLauncher::WaitForExit(long processId) {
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

void SystemProcessLauncher::Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SystemProcessLauncher& SystemProcessLauncher::Instance() {
    static SystemProcessLauncher launcher;
    return launcher;
}

std::string SystemErrorText(int error) {
    return std::strerror(error);
}

}  // namespace spisotek::webupdate
