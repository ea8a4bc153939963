/*
 * Tests how launch commands are read, found and run. ParseLaunchCommand splits a line into
 * arguments and an optional file to append output to. FindProgram turns a name into a runnable
 * path. PosixProgramLauncher runs a parsed command in one of two ways: RunAndWait waits for its
 * exit code, and Start returns without waiting. Tests that touch files make a TempDir the working
 * folder through WorkingFolder, so relative names such as "./patcher.exe" and redirect targets
 * resolve there.
 */
#include "webupdate/program_launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "webupdate/test_support.h"

namespace spisotek::webupdate {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WorkingFolder;
using testing::WriteFile;

// The shell line lets exec run the file directly, and mode 0755 gives it the execute bits; without
// them FindProgram and the launcher would not treat it as a program.
void WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// Waits up to five seconds for a file to have content.
std::string AwaitContent(const std::string& path) {
    // 500 tries at 10 ms give the five-second limit. An empty result means the file never got
    // content, and callers check for that with ASSERT_FALSE.
    for (int i = 0; i < 500; ++i) {
        std::string content = ReadFile(path);
        if (!content.empty()) {
            return content;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Quotes group words and can join unquoted text, so a"b c"d becomes "ab cd", and "" gives an empty
// argument. Outside quotes, ">>" ends the arguments and the rest names the log, even when ">>" is
// stuck to the word before it. A lone ">" stays an ordinary argument, and an unclosed quote runs
// to the end of the line.
TEST(ParseLaunchCommandTest, WordsQuotesAndOutputRedirection) {
    struct Case {
        std::string line;
        std::vector<std::string> arguments;
        std::string appendOutputTo;
    };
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
        // All cases share one loop, so the trace tags each failure with the line being parsed.
        SCOPED_TRACE(c.line);
        const LaunchCommand command = ParseLaunchCommand(c.line);
        EXPECT_EQ(command.arguments, c.arguments);
        EXPECT_EQ(command.appendOutputTo, c.appendOutputTo);
    }
}

// A program in the current folder comes back as "./name". A plain file or a folder gives "". "sh"
// is only found through PATH, so only its last path component is compared. A runnable absolute
// path comes back unchanged, while a missing name, a URL or an empty string gives "".
TEST(FindProgramTest, CurrentFolderFirstThenPath) {
    TempDir dir;
    WorkingFolder working(dir.Path());
    WriteScript(dir.File("patcher.exe"), "exit 0\n");
    WriteFile(dir.File("notes.txt"), "not a program");
    ::mkdir(dir.File("folder.exe").c_str(), 0755);
    EXPECT_EQ(FindProgram("patcher.exe"), "./patcher.exe");
    EXPECT_EQ(FindProgram("notes.txt"), "");
    EXPECT_EQ(FindProgram("folder.exe"), "");
    EXPECT_EQ(FindProgram("sh").substr(FindProgram("sh").rfind('/')), "/sh");
    EXPECT_EQ(FindProgram(dir.File("patcher.exe")), dir.File("patcher.exe"));
    EXPECT_EQ(FindProgram(dir.File("missing.exe")), "");
    EXPECT_EQ(FindProgram("iexplore.exe"), "");
    EXPECT_EQ(FindProgram("http://127.0.0.1/page.html"), "");
    EXPECT_EQ(FindProgram(""), "");
}

// A normal exit gives its code. Death by a signal (the script sends itself SIGKILL), a program
// that cannot be found and an empty command all give nullopt.
TEST(RunAndWaitTest, ExitCodesAndWhatCannotRun) {
    TempDir dir;
    WorkingFolder working(dir.Path());
    WriteScript(dir.File("exit3"), "exit 3\n");
    WriteScript(dir.File("killed"), "kill -9 $$\n");
    PosixProgramLauncher launcher;
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("sh -c \"exit 0\""), true, {}), 0);
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("exit3"), true, {}), 3);
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("killed"), true, {}), std::nullopt);
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("no-such-tool.exe"), true, {}), std::nullopt);
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand(""), true, {}), std::nullopt);
}

// The callback must run more than twice during a 0.3 second program, so it is called repeatedly
// while the wait goes on, not once.
TEST(RunAndWaitTest, WaitingLetsTheCallerKeepItsWindowAlive) {
    PosixProgramLauncher launcher;
    int rounds = 0;
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("sleep 0.3"), true, [&] { ++rounds; }), 0);
    EXPECT_GT(rounds, 2);
}

// The echo line parses to echo with log.txt as the append target, so the existing line stays and
// the output follows it. With false, the child's descriptors 0 and 2 are /dev/null, which readlink
// reports.
TEST(RunAndWaitTest, OutputRedirectionAppendsAndHiddenProgramsGetNoTerminal) {
    TempDir dir;
    WorkingFolder working(dir.Path());
    WriteFile(dir.File("log.txt"), "first line\n");
    PosixProgramLauncher launcher;
    EXPECT_EQ(launcher.RunAndWait(ParseLaunchCommand("echo appended>> log.txt"), false, {}), 0);
    EXPECT_EQ(ReadFile(dir.File("log.txt")), "first line\nappended\n");
    // Hidden: standard input and error lead nowhere.
    EXPECT_EQ(
        launcher.RunAndWait(
            ParseLaunchCommand("sh -c \"readlink /proc/self/fd/0 /proc/self/fd/2 > streams.txt\""),
            false, {}),
        0);
    EXPECT_EQ(ReadFile(dir.File("streams.txt")), "/dev/null\n/dev/null\n");
}

// Descriptor 57 is opened without close-on-exec, so a plain fork and exec would pass it on. The
// child's listing of /proc/self/fd must not show it and must begin with 0, 1 and 2.
TEST(RunAndWaitTest, ProgramsInheritOnlyTheStandardStreams) {
    TempDir dir;
    WorkingFolder working(dir.Path());
    // A descriptor of ours that would be inherited by an ordinary fork and exec.
    const int opened = ::open(dir.File("secret.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(opened, 0);
    const int ours = ::dup2(opened, 57);
    ::close(opened);
    ASSERT_EQ(ours, 57);
    PosixProgramLauncher launcher;
    EXPECT_EQ(
        launcher.RunAndWait(ParseLaunchCommand("sh -c \"ls /proc/self/fd > fds.txt\""), true, {}),
        0);
    ::close(ours);
    // ls itself holds one more for the folder it lists.
    const std::string fds = ReadFile(dir.File("fds.txt"));
    EXPECT_EQ(fds.find(std::to_string(ours) + "\n"), std::string::npos) << fds;
    // Six characters cover "0\n1\n2\n"; the entries after that include the one ls holds for the
    // folder it lists.
    EXPECT_EQ(fds.substr(0, 6), "0\n1\n2\n");
}

// Start returns 0 without waiting. Field 6 of /proc/<pid>/stat is the session id, which equals the
// pid only for a session leader. A missing program makes Start return ENOENT.
TEST(StartTest, StartedProgramsRunOnInTheirOwnSessionAndAreReaped) {
    TempDir dir;
    WorkingFolder working(dir.Path());
    WriteScript(dir.File("runbefore.exe"),
                "echo $$ > pid.txt\nsleep 0.3\ncut -d' ' -f6 /proc/$$/stat > sid.txt\n");
    PosixProgramLauncher launcher;
    EXPECT_EQ(launcher.Start(ParseLaunchCommand("runbefore.exe")), 0);
    const std::string pidText = AwaitContent(dir.File("pid.txt"));
    ASSERT_FALSE(pidText.empty());
    const pid_t pid = std::stoi(pidText);
    const std::string sid = AwaitContent(dir.File("sid.txt"));
    EXPECT_EQ(sid, pidText) << "the program leads a session of its own";
    // Once it has ended nothing is left of it, not even a zombie.
    bool gone = false;
    // A zombie keeps its /proc entry, so the entry disappears only once the launcher has reaped
    // the child; the loop polls for up to five seconds.
    for (int i = 0; i < 500 && !gone; ++i) {
        struct stat info {};
        gone = ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(launcher.Start(ParseLaunchCommand("missing-program.exe")), ENOENT);
}

}  // namespace
}  // namespace spisotek::webupdate
