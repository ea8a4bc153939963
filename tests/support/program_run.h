// Runs a built program as a child process, its standard output and error
// captured: how the command-line tests meet the programs users run.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace spisotek::testing {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the program did not end normally
    std::string out;
    std::string err;
};

// How a program started in the background runs.
struct ProgramStart {
    // Standard output and error into these files; empty: discarded.
    ProgramStart(std::string outPath = {}, std::string errPath = {})
        : out(std::move(outPath)), err(std::move(errPath)) {}

    std::string out;
    std::string err;
    std::string folder;        // its working folder; empty: the test's
    std::optional<uid_t> uid;  // as this user, with the group of the same number
    std::optional<std::vector<std::string>> environment;  // nothing: the test's own
};

// Starts argv (argv[0] the program's path) without waiting, standard input from /dev/null.
// -1 when it cannot be started; a child that cannot be set up as asked exits 125 or 126.
inline pid_t StartProgram(std::vector<std::string> argv, const ProgramStart& how) {
    // Everything the child needs is made before the fork: the test runs server threads.
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    };
    std::vector<std::string> environment;
    if (how.environment) {
        environment = *how.environment;
    }
    const std::vector<char*> args = pointers(argv);
    const std::vector<char*> envp = pointers(environment);
    // The files are made before the start returns, so a test never reads what an earlier run
    // left in them.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int outFd = ::open(how.out.empty() ? "/dev/null" : how.out.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = ::open(how.err.empty() ? "/dev/null" : how.err.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = in < 0 || outFd < 0 || errFd < 0 ? -1 : ::fork();
    if (pid == 0) {
        if (::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
            (!how.folder.empty() && ::chdir(how.folder.c_str()) != 0)) {
            ::_exit(126);
        }
        if (how.uid &&
            (::setgroups(0, nullptr) != 0 || ::setgid(*how.uid) != 0 || ::setuid(*how.uid) != 0)) {
            ::_exit(125);
        }
        if (how.environment) {
            ::execve(args[0], args.data(), envp.data());
        } else {
            ::execv(args[0], args.data());
        }
        ::_exit(127);
    }
    for (const int fd : {in, outFd, errFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return pid;
}

// Waits for a program StartProgram started; what it wrote where `how` sent it.
inline ProgramRun FinishProgram(pid_t pid, const ProgramStart& how) {
    ProgramRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    run.out = how.out.empty() ? "" : read(how.out);
    run.err = how.err.empty() ? "" : read(how.err);
    return run;
}

// Runs argv (argv[0] the program's path) to its end. Without a display: a program that needs
// one must not find it by accident.
inline ProgramRun RunProgram(std::vector<std::string> argv) {
    const TempDir scratch("program-run");
    ProgramStart how(scratch.File("out"), scratch.File("err"));
    how.environment.emplace();
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=")) {
            how.environment->emplace_back(text);
        }
    }
    return FinishProgram(StartProgram(std::move(argv), how), how);
}

// Polls `done` every 10 ms until it answers true or `timeoutMs` pass.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace spisotek::testing
