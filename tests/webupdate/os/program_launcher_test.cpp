/*
 * Tests os::ParseLaunchCommand, FindProgram and PosixProgramLauncher with real scripts in temp
 * folders. Parsing splits a line into words, honours double quotes and takes a trailing ">>" as
 * output redirection. FindProgram looks in the given folder, then PATH. Start runs a program
 * detached in its own session and returns 0 or an errno. RunAndWait returns the exit code, or
 * nullopt when the program cannot run or is killed. It runs the program in the given folder and
 * calls the caller's callback while waiting.
 */
#include "webupdate/os/program_launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "webupdate/test_support.h"

namespace spisotek::webupdate::os {
namespace {

using webupdate::testing::ReadFile;
using webupdate::testing::TempDir;
using webupdate::testing::WriteFile;

// Writes a shell script and marks it executable (0755).
void WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// Waits up to five seconds for a file to have content.
std::string AwaitContent(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::string content = ReadFile(path);
        if (!content.empty()) {
            return content;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(ParseLaunchCommandTest, WordsQuotesAndOutputRedirection) {
    struct Case {
        std::string line;
        std::vector<std::string> arguments;
        std::string appendOutputTo;
    };
    // Quoted pieces join their neighbours ("a\"b c\"d" gives "ab cd"), and "" gives an empty
    // argument. ">>" counts only outside quotes, and a single ">" is an ordinary word. An unclosed
    // quote runs to the end of the line.
    const std::vector<Case> cases = {
        {"patcher.exe baza.pat baza.dat", {"patcher.exe", "baza.pat", "baza.dat"}, ""},
        {"  a \t b  ", {"a", "b"}, ""},
        {"\"My Tool.exe\" \"a b\" c", {"My Tool.exe", "a b", "c"}, ""},
        {"x \"\" y", {"x", "", "y"}, ""},
        {"x a\"b c\"d", {"x", "ab cd"}, ""},
        // The patch tool's verbose line: ">>" stuck to the local file's name.
        {"patcher.exe -v baza.pat baza.dat>> WUPDATE.LOG",
         {"patcher.exe", "-v", "baza.pat", "baza.dat"},
         "WUPDATE.LOG"},
        {"tool >>log.txt", {"tool"}, "log.txt"},
        {"tool \"a>>b\"", {"tool", "a>>b"}, ""},
        {"tool > single", {"tool", ">", "single"}, ""},
        {"tool >> \"my log.txt\"", {"tool"}, "my log.txt"},
        {"", {}, ""},
        {"\"unclosed quote", {"unclosed quote"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const LaunchCommand command = ParseLaunchCommand(c.line);
        EXPECT_EQ(command.arguments, c.arguments);
        EXPECT_EQ(command.appendOutputTo, c.appendOutputTo);
    }
}

// Sets PATH for one test and puts it back.
class ScopedPath {
  public:
    explicit ScopedPath(const std::string& path) {
        const char* old = std::getenv("PATH");
        // An unset PATH is put back as an empty one, not unset.
        old_ = old != nullptr ? old : "";
        ::setenv("PATH", path.c_str(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

TEST(FindProgramTest, TheGivenFolderFirstThenPathNeverTheWorkingFolder) {
    TempDir dir;
    const std::string folder = dir.Path() + "/";
    WriteScript(dir.File("patcher.exe"), "exit 0\n");
    WriteFile(dir.File("notes.txt"), "not a program");
    ::mkdir(dir.File("folder.exe").c_str(), 0755);
    ::mkdir(dir.File("sub").c_str(), 0755);
    WriteScript(dir.File("sub/tool"), "exit 0\n");
    EXPECT_EQ(FindProgram("patcher.exe", folder), folder + "patcher.exe");
    // The folder works with or without a trailing "/".
    EXPECT_EQ(FindProgram("patcher.exe", dir.Path()), folder + "patcher.exe");
    EXPECT_EQ(FindProgram("sub/tool", folder), folder + "sub/tool");
    // Files that are not executable, and folders, are not found.
    EXPECT_EQ(FindProgram("notes.txt", folder), "");
    EXPECT_EQ(FindProgram("folder.exe", folder), "");
    // "sh" is not in the folder, so it comes from PATH; only the final name is checked.
    EXPECT_EQ(FindProgram("sh", folder).substr(FindProgram("sh", folder).rfind('/')), "/sh");
    EXPECT_EQ(FindProgram(dir.File("patcher.exe"), "/"), dir.File("patcher.exe"));
    // A missing absolute path, Windows-only names, URLs and "" all yield "".
    EXPECT_EQ(FindProgram(dir.File("missing.exe"), folder), "");
    EXPECT_EQ(FindProgram("iexplore.exe", folder), "");
    EXPECT_EQ(FindProgram("http://127.0.0.1/page.html", folder), "");
    EXPECT_EQ(FindProgram("", folder), "");
    // A program beside the caller is not found unless the folder names it.
    TempDir other;
    EXPECT_EQ(FindProgram("patcher.exe", other.Path()), "");
    {
        ScopedPath path("/nonexistent:" + dir.Path());
        // The nonexistent PATH entry is skipped, and the second entry finds the program.
        EXPECT_EQ(FindProgram("patcher.exe", other.Path()), folder + "patcher.exe");
    }
}

// The whole-application updater as the main window starts it: from its data folder or from
// PATH, and only when it is a program that can run.
TEST(StartTest, WhatCountsAsStarted) {
    TempDir data;
    TempDir bin;
    TempDir marks;
    const std::string mark = marks.File("ran");
    const std::string script = "echo started > '" + mark + "'\n";
    struct Case {
        const char* label;
        std::function<void()> prepare;
        std::string path;
        bool started;
    };
    // The cases build on one another: each prepare turns the previous case's files into the next,
    // so their order matters.
    const std::vector<Case> cases = {
        {"missing", [] {}, "/nonexistent", false},
        {"not executable",
         [&] { WriteFile(data.File("Aktualizacja.exe"), "#!/bin/sh\n" + script); }, "/nonexistent",
         false},
        {"a folder of that name",
         [&] {
             ::unlink(data.File("Aktualizacja.exe").c_str());
             ::mkdir(data.File("Aktualizacja.exe").c_str(), 0755);
         },
         "/nonexistent", false},
        {"no binary format",
         [&] {
             ::rmdir(data.File("Aktualizacja.exe").c_str());
             // A file no binary format accepts, mode 0500, so the start fails even though the file
             // is executable.
             WriteFile(data.File("Aktualizacja.exe"), std::string("\x7f\x45\x4c\x46garbage", 11));
             ::chmod(data.File("Aktualizacja.exe").c_str(), 0500);
         },
         "/nonexistent", false},
        {"on PATH",
         [&] {
             ::unlink(data.File("Aktualizacja.exe").c_str());
             WriteScript(bin.File("Aktualizacja.exe"), script);
         },
         "/nonexistent:" + bin.Path(), true},
        {"in the data folder",
         [&] {
             ::unlink(bin.File("Aktualizacja.exe").c_str());
             WriteScript(data.File("Aktualizacja.exe"), script);
         },
         "/nonexistent", true},
    };
    PosixProgramLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.prepare();
        ::unlink(mark.c_str());
        ScopedPath path(c.path);
        // Start returns 0 only when the program really began.
        EXPECT_EQ(launcher.Start({{"Aktualizacja.exe"}, {}}, data.Path()) == 0, c.started);
        if (c.started) {
            // The mark shows the script ran, not just that Start returned 0.
            EXPECT_EQ(AwaitContent(mark), "started\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(mark));
        }
    }
}

TEST(RunAndWaitTest, ExitCodesAndWhatCannotRun) {
    TempDir dir;
    const std::string folder = dir.Path();
    WriteScript(dir.File("exit3"), "exit 3\n");
    WriteScript(dir.File("killed"), "kill -9 $$\n");
    WriteScript(dir.File("where"), "pwd > where.txt\n");
    PosixProgramLauncher launcher;
    // The third argument is true for a visible program and false for a hidden one.
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("sh -c \"exit 0\""), folder, true, {}), 0);
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("exit3"), folder, true, {}), 3);
    // A program killed by a signal has no exit code and yields nullopt, as do a missing program
    // and an empty line.
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("killed"), folder, true, {}), std::nullopt);
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("no-such-tool.exe"), folder, true, {}),
              std::nullopt);
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand(""), folder, true, {}), std::nullopt);
    // The program runs in the folder it is given, whatever ours is.
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("where"), folder, true, {}), 0);
    char real[PATH_MAX];
    // The temp path may pass through links, so it is resolved before comparing with what pwd
    // printed.
    ASSERT_NE(::realpath(folder.c_str(), real), nullptr);
    EXPECT_EQ(ReadFile(dir.File("where.txt")), std::string(real) + "\n");
}

TEST(RunAndWaitTest, WaitingLetsTheCallerKeepItsWindowAlive) {
    PosixProgramLauncher launcher;
    int rounds = 0;
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("sleep 0.3"), "/", true, [&] { ++rounds; }),
              0);
    // A 0.3-second sleep must call the callback more than twice while waiting.
    EXPECT_GT(rounds, 2);
}

TEST(RunAndWaitTest, OutputRedirectionAppendsAndHiddenProgramsGetNoTerminal) {
    TempDir dir;
    WriteFile(dir.File("log.txt"), "first line\n");
    PosixProgramLauncher launcher;
    EXPECT_EQ(
        launcher.RunAndWait(ParseLaunchCommand("echo appended>> log.txt"), dir.Path(), false, {}),
        0);
    // ">>" appends to the existing file rather than replacing it.
    EXPECT_EQ(ReadFile(dir.File("log.txt")), "first line\nappended\n");
    // Hidden: standard input and error lead nowhere.
    EXPECT_EQ(
        launcher.RunAndWait(
            ParseLaunchCommand("sh -c \"readlink /proc/self/fd/0 /proc/self/fd/2 > streams.txt\""),
            dir.Path(), false, {}),
        0);
    EXPECT_EQ(ReadFile(dir.File("streams.txt")), "/dev/null\n/dev/null\n");
}

TEST(RunAndWaitTest, ProgramsInheritOnlyTheStandardStreams) {
    TempDir dir;
    // A descriptor of ours that would be inherited by an ordinary fork and exec.
    const int opened = ::open(dir.File("secret.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(opened, 0);
    // Moves the descriptor to 57, high enough that the started program would not otherwise open
    // that number.
    const int ours = ::dup2(opened, 57);
    ::close(opened);
    ASSERT_EQ(ours, 57);
    PosixProgramLauncher launcher;
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("sh -c \"ls /proc/self/fd > fds.txt\""),
                                  dir.Path(), true, {}),
              0);
    ::close(ours);
    // ls itself holds one more for the folder it lists.
    const std::string fds = ReadFile(dir.File("fds.txt"));
    EXPECT_EQ(fds.find(std::to_string(ours) + "\n"), std::string::npos) << fds;
    // Only 0, 1 and 2 come from us; any higher entry belongs to ls.
    EXPECT_EQ(fds.substr(0, 6), "0\n1\n2\n");
}

TEST(StartTest, StartedProgramsRunOnInTheirOwnSessionAndAreReaped) {
    TempDir dir;
    // The script records its pid, waits, then records its session id from /proc.
    WriteScript(dir.File("runbefore.exe"),
                "echo $$ > pid.txt\nsleep 0.3\ncut -d' ' -f6 /proc/$$/stat > sid.txt\n");
    PosixProgramLauncher launcher;
    EXPECT_EQ(launcher.Start(ParseLaunchCommand("runbefore.exe"), dir.Path()), 0);
    const std::string pidText = AwaitContent(dir.File("pid.txt"));
    ASSERT_FALSE(pidText.empty());
    const pid_t pid = std::stoi(pidText);
    const std::string sid = AwaitContent(dir.File("sid.txt"));
    // A session id equal to the pid means the program leads a new session.
    EXPECT_EQ(sid, pidText) << "the program leads a session of its own";
    // Once it has ended nothing is left of it, not even a zombie.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        struct stat info {};
        // A zombie keeps its /proc entry, so the entry disappears only once the launcher has
        // reaped the program.
        gone = ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    // A missing program makes Start return ENOENT.
    EXPECT_EQ(launcher.Start(ParseLaunchCommand("missing-program.exe"), dir.Path()), ENOENT);
}

}  // namespace
}  // namespace spisotek::webupdate::os
