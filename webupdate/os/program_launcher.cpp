/*
 * Starts external programs with posix_spawn and reaps them with waitpid. ParseLaunchCommand splits
 * a command line into words and an optional append target. FindProgram resolves the first word
 * against a folder and PATH. The private Spawn then sets attributes and file actions (signals
 * reset, optional new session, standard streams, redirect, starting folder, descriptors above 2
 * closed) before posix_spawn. Start returns at once and leaves reaping to a detached thread, while
 * RunAndWait blocks or polls until the same kind of child ends.
 */
#include "webupdate/os/program_launcher.h"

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

namespace spisotek::webupdate::os {

namespace {

// stat follows links, so a link to an executable file counts; S_ISREG keeps out folders, which
// also pass the X_OK test.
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

// Absolute or empty paths, and any path when the folder is empty, come back unchanged; "/data" or
// "/data/" with "log.txt" both give "/data/log.txt".
std::string InFolder(const std::string& folder, const std::string& path) {
    if (path.empty() || path.front() == '/' || folder.empty()) {
        return path;
    }
    return folder.back() == '/' ? folder + path : folder + "/" + path;
}

// Starts the program in `givenFolder`; the process id, or the negated error number.
pid_t Spawn(const LaunchCommand& command, const std::string& givenFolder, bool newSession,
            bool quiet) {
    if (command.arguments.empty() || command.arguments[0].empty()) {
        return -ENOENT;
    }
    // The child enters the folder before it runs the program, so every path handed to it
    // must already be absolute.
    std::string folder;
    if (!givenFolder.empty()) {
        // realpath gives an absolute path with links resolved; when it fails, for example on a
        // missing folder, its errno comes back negated.
        char* real = ::realpath(givenFolder.c_str(), nullptr);
        if (real == nullptr) {
            return -errno;
        }
        folder = real;
        std::free(real);
    }
    // FindProgram sees the resolved folder, so a name found in that folder comes back as an
    // absolute path.
    const std::string program = FindProgram(command.arguments[0], folder);
    if (program.empty()) {
        return -ENOENT;
    }
    SpawnSetup setup;
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process blocks or ignores.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) {
        // A new session detaches the child from our controlling terminal and process group, so
        // signals sent to them do not reach it.
        flags |= POSIX_SPAWN_SETSID;
    }
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&setup.attributes_, &none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&setup.attributes_, &all);
    ::posix_spawnattr_setflags(&setup.attributes_, flags);
    if (quiet) {
        ::posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&setup.actions_, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&setup.actions_, 2, "/dev/null", O_WRONLY, 0);
    }
    // File actions run in the order added, so this append file replaces the /dev/null given to
    // descriptor 1 above.
    const std::string appendTo = InFolder(folder, command.appendOutputTo);
    if (!appendTo.empty()) {
        ::posix_spawn_file_actions_addopen(&setup.actions_, 1, appendTo.c_str(),
                                           O_WRONLY | O_APPEND | O_CREAT, 0644);
    }
    if (!folder.empty()) {
        // The child's own starting folder; ours stays where it is.
        ::posix_spawn_file_actions_addchdir_np(&setup.actions_, folder.c_str());
    }
    // Whatever descriptors this process holds (sockets, the log, temp files)
    // stay ours.
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);

    // The const_cast only meets posix_spawn's signature; the pointers stay valid while command
    // lives, and the list ends with the required null.
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 1);
    for (const auto& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attributes_,
                                    argv.data(), environ);
    // posix_spawn returns its error number rather than setting errno; negating it lets one pid_t
    // carry either result.
    return error == 0 ? pid : -error;
}

std::optional<int> ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return std::nullopt;
}

}  // namespace

// Only a space brings the quotes, and quotes already in the text stay as they are: "/data/my file"
// becomes "\"/data/my file\"".
std::string QuoteIfBlank(const std::string& text) {
    return text.find(' ') != std::string::npos ? "\"" + text + "\"" : text;
}

// Example: prog "a b" >>log.txt gives the arguments prog and a b, with appendOutputTo log.txt. A
// later ">>" target overwrites an earlier one, and a ">>" with no word after it sets nothing.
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
        // A quote marks a word even when nothing else follows, so "" gives an empty argument.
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

std::string FindProgram(const std::string& name, const std::string& folder) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        const std::string path = InFolder(folder, name);
        return IsExecutableFile(path) ? path : std::string();
    }
    // A bare name is tried in the folder first ("." when none is given), then in each PATH entry
    // in order; the first executable match wins.
    const std::string local = InFolder(folder.empty() ? "." : folder, name);
    if (IsExecutableFile(local)) {
        return local;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) {
            continue;  // an empty entry would mean the current folder: never consulted
        }
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

// A failed spawn returns the positive error number. After a successful spawn, a detached thread
// blocks in waitpid to reap the child and retries when a signal interrupts it.
int PosixProgramLauncher::Start(const LaunchCommand& command, const std::string& folder) {
    const pid_t pid = Spawn(command, folder, /*newSession=*/true, /*quiet=*/false);
    if (pid < 0) {
        return -pid;
    }
    try {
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

// With whileWaiting the wait polls with WNOHANG, calling it and sleeping 20 ms between polls;
// without it waitpid blocks. Interrupted waits are retried, other wait errors give nothing, and
// the child stays in our session.
std::optional<int> PosixProgramLauncher::RunAndWait(const LaunchCommand& command,
                                                    const std::string& folder, bool showWindow,
                                                    const std::function<void()>& whileWaiting) {
    const pid_t pid = Spawn(command, folder, /*newSession=*/false, /*quiet=*/!showWindow);
    if (pid < 0) {
        return std::nullopt;
    }
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, whileWaiting ? WNOHANG : 0);
        if (done == pid) {
            return ExitCodeOf(status);
        }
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

}  // namespace spisotek::webupdate::os
