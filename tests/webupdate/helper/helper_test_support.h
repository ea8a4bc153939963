// Shared pieces of the updater helper's tests: a process launcher that
// records what it is asked instead of starting anything, and cabinet making.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/helper/process_waiter.h"
#include "webupdate/os/program_launcher.h"

namespace spisotek::webupdate::testing {

// Records every request as one text ("run a|b >>log", "start x", "wait 12",
// "sleep 500") and the folders programs were started in; programs are not
// started.
class RecordingLauncher final : public os::ProgramLauncher, public helper::ProcessWaiter {
  public:
    int Start(const os::LaunchCommand& command, const std::string& folder) override {
        events.push_back("start " + Describe(command));
        folders.push_back(folder);
        return startError;
    }
    std::optional<int> RunAndWait(const os::LaunchCommand& command, const std::string& folder,
                                  bool showWindow, const std::function<void()>&) override {
        folders.push_back(folder);
        events.push_back(std::string(showWindow ? "run shown " : "run ") + Describe(command));
        return 0;
    }
    helper::WaitOutcome WaitForExit(long processId) override {
        events.push_back("wait " + std::to_string(processId));
        return waitOutcome;
    }
    void Sleep(int milliseconds) override {
        events.push_back("sleep " + std::to_string(milliseconds));
    }

    static std::string Describe(const os::LaunchCommand& command) {
        std::string text;
        for (const std::string& argument : command.arguments) {
            text += (text.empty() ? "" : "|") + argument;
        }
        if (!command.appendOutputTo.empty()) {
            text += " >>" + command.appendOutputTo;
        }
        return text;
    }

    std::vector<std::string> events;
    std::vector<std::string> folders;
    int startError = 0;
    helper::WaitOutcome waitOutcome = helper::WaitOutcome::kEnded;
};

// Makes a cabinet of the named files (paths relative to `folder`, stored as
// given) with gcab. False when gcab is missing or fails.
inline bool MakeCabinet(const std::string& folder, const std::string& cabinet,
                        const std::vector<std::string>& files) {
    std::string command = "cd '" + folder + "' && gcab -c '" + cabinet + "'";
    for (const std::string& file : files) {
        command += " '" + file + "'";
    }
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lines of a log file's text, each ended by CR LF.
inline std::vector<std::string> SplitLogLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Runs `work` in a child process that cannot write into `folder` (made
// read-only; the superuser, who would write anyway, becomes "nobody" in the
// child). False when the child could not be set up or did not end normally.
inline bool RunWithoutWriteAccess(const std::string& folder, const std::function<void()>& work) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 ||
        (root && ::chown(folder.c_str(), kNobody, kNobody) != 0) ||
        ::chmod(folder.c_str(), 0555) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            _exit(2);
        }
        work();
        _exit(0);
    }
    int status = 0;
    const bool ok = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    ::chmod(folder.c_str(), info.st_mode & 07777);
    if (root) {
        ::chown(folder.c_str(), info.st_uid, info.st_gid);
    }
    return ok;
}

inline bool HaveGcab() {
    return std::system("command -v gcab >/dev/null 2>&1") == 0;
}

}  // namespace spisotek::webupdate::testing
