/*
 * Splits command lines into a program and its arguments, finds the program, and starts it with
 * posix_spawn. ParseLaunchCommand yields a LaunchCommand. Spawn resolves its first word through
 * FindProgram, gives the child a fresh signal state, optionally sends its input and output to
 * /dev/null or appends its output to a file, and closes every inherited descriptor above 2. Spawn
 * returns a process id or a negated error number. Start runs the child in a session of its own and
 * leaves reaping to a detached thread. RunAndWait either blocks in waitpid or polls it, calling
 * the caller's callback between polls.
 */
#include "webupdate/program_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace spisotek::webupdate {

namespace {

// A directory with execute permission also passes access(X_OK), so the S_ISREG test is what keeps
// a folder of the program's name from being chosen.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawnattr_init(&attributes_);
        ::posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// Starts the program; the process id, or the negated error number.
pid_t Spawn(const LaunchCommand& command, bool newSession, bool quiet) {
    if (command.arguments.empty() || command.arguments[0].empty()) {
        return -ENOENT;
    }
    const std::string program = FindProgram(command.arguments[0]);
    if (program.empty()) {
        return -ENOENT;
    }
    // Constructed only after the name is found, so the early returns above have nothing to free;
    // from here the destructor releases both objects on every return path.
    SpawnSetup setup;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    // The child starts with no signal blocked, whatever this thread had blocked.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&setup.attributes_, &none);
    // Every signal goes back to its default action in the child, so a signal this process ignores,
    // such as SIGPIPE, is not inherited as ignored.
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&setup.attributes_, &all);
    ::posix_spawnattr_setflags(&setup.attributes_, flags);
    if (quiet) {
        ::posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&setup.actions_, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&setup.actions_, 2, "/dev/null", O_WRONLY, 0);
    }
    // File actions run in order, so this open replaces the /dev/null opened on descriptor 1 above,
    // while input and error stay on /dev/null.
    if (!command.appendOutputTo.empty()) {
        ::posix_spawn_file_actions_addopen(&setup.actions_, 1, command.appendOutputTo.c_str(),
                                           O_WRONLY | O_APPEND | O_CREAT, 0644);
    }
    // Whatever descriptors this process holds (sockets, the log, temp files)
    // stay ours.
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);

    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 1);
    for (const auto& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attributes_,
                                    argv.data(), environ);
    // posix_spawn returns a positive error number, so negating it lets one value carry both
    // outcomes: ENOENT (2) comes back as -2, and callers treat any negative result as failure.
    return error == 0 ? pid : -error;
}

// A child ended by a signal has no exit code, so it yields nothing.
std::optional<int> ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return std::nullopt;
}

}  // namespace

std::string QuoteIfBlank(const std::string& text) {
    return text.find(' ') != std::string::npos ? "\"" + text + "\"" : text;
}

LaunchCommand ParseLaunchCommand(std::string_view commandLine) {
    LaunchCommand command;
    std::string word;
    bool inWord = false;
    bool inQuotes = false;
    bool redirectNext = false;
    auto finishWord = [&] {
        if (!inWord) {
            return;
        }
        // When several ">>" appear, each later target overwrites the earlier one; a ">>" with no
        // word after it leaves no redirection.
        if (redirectNext) {
            command.appendOutputTo = word;
            redirectNext = false;
        } else {
            command.arguments.push_back(word);
        }
        word.clear();
        inWord = false;
    };
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // The quote itself is dropped, and setting inWord lets an empty pair count as a word: `a
        // "" b` gives the three arguments "a", "" and "b".
        if (c == '"') {
            inQuotes = !inQuotes;
            inWord = true;
        } else if (!inQuotes && (c == ' ' || c == '\t')) {
            finishWord();
        } else if (!inQuotes && c == '>' && i + 1 < commandLine.size() &&
                   commandLine[i + 1] == '>') {
            finishWord();
            redirectNext = true;
            ++i;
        } else {
            word += c;
            inWord = true;
        }
    }
    finishWord();
    return command;
}

std::string FindProgram(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return IsExecutableFile(name) ? name : std::string();
    }
    // The current folder wins over PATH, and the result stays relative ("./name"), resolved
    // against whatever folder is current at spawn time.
    if (IsExecutableFile("./" + name)) {
        return "./" + name;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // The last entry has no colon, so rest becomes empty and the loop ends after it;
        // "/usr/bin:/bin" tries /usr/bin/name, then /bin/name.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) {
            continue;  // an empty entry would mean the current folder, already tried
        }
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

int PosixProgramLauncher::Start(const LaunchCommand& command) {
    const pid_t pid = Spawn(command, /*newSession=*/true, /*quiet=*/false);
    if (pid < 0) {
        return -pid;
    }
    try {
        // This thread waits for this one child only, collecting its status so it does not stay a
        // zombie; EINTR retries, and any other error ends the thread.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the program runs all the same and is reaped
        // when this process ends.
    }
    return 0;
}

std::optional<int> PosixProgramLauncher::RunAndWait(const LaunchCommand& command, bool showWindow,
                                                    const std::function<void()>& whileWaiting) {
    const pid_t pid = Spawn(command, /*newSession=*/false, /*quiet=*/!showWindow);
    if (pid < 0) {
        return std::nullopt;
    }
    int status = 0;
    for (;;) {
        // With a callback, WNOHANG makes waitpid return 0 while the child runs, so the loop calls
        // the callback and sleeps 20 ms; without one, waitpid blocks, and 0 cannot occur.
        const pid_t done = ::waitpid(pid, &status, whileWaiting ? WNOHANG : 0);
        if (done == pid) {
            return ExitCodeOf(status);
        }
        // An interrupted wait simply loops again.
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (done == 0) {
            whileWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

PosixProgramLauncher& PosixProgramLauncher::Instance() {
    static PosixProgramLauncher launcher;
    return launcher;
}

int StartCommandLineDetached(std::string_view commandLine) {
    return PosixProgramLauncher::Instance().Start(ParseLaunchCommand(commandLine));
}

}  // namespace spisotek::webupdate
