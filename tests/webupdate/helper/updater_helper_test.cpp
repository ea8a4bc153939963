/*
 * Tests RunUpdaterHelper, the program run after the application ends. Its arguments are its own
 * path, a process id, an L or X logging flag, the program to start again, and files to put in
 * place. It waits for that process, pauses, puts each file ending "_NEW" or "_new" in place of the
 * name without the suffix, and starts the program. A RecordingLauncher serves as both waiter and
 * launcher, recording "wait", "sleep" and "start" events, and a fixed clock makes log lines exact.
 * Real processes check SystemProcessWaiter and PosixProgramLauncher's detached Start.
 */
#include "webupdate/helper/updater_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "../test_support.h"
#include "helper_test_support.h"

namespace spisotek::webupdate::helper {
namespace {

using Lines = std::vector<std::string>;
using testing::ReadFile;
using testing::WriteFile;

class UpdaterHelperTest : public ::testing::Test {
  protected:
    // The working folder is the data folder, so relative names such as "Prog.exe" and
    // "WUPDATE.LOG" land where the helper looks.
    UpdaterHelperTest() : working_(dir_.Path()), clock_(testing::At(2026, 12, 12, 9, 0, 1)) {}

    // launcher_ fills both roles passed here; its waitOutcome decides what the wait reports.
    int Run(const Lines& arguments) {
        return RunUpdaterHelper(arguments, dir_.Path() + "/", launcher_, launcher_,
                                os::RealFileSystem::Instance(), clock_);
    }

    // The program the helper starts again: in the data folder, as the engine names it.
    std::string Program() const { return dir_.Path() + "/Prog.exe"; }

    testing::TempDir dir_;
    testing::WorkingFolder working_;
    testing::FixedClock clock_;
    testing::RecordingLauncher launcher_;
};

TEST_F(UpdaterHelperTest, WaitsSleepsAppliesThenRestarts) {
    WriteFile("Prog.exe", "old");
    WriteFile("Prog.exe_NEW", "new");
    // Arguments in order: the helper's own path, the process id, the flag, the program, then the
    // files to apply.
    Run({"/tmp/upd.exe", "1234", "X", Program(), "Prog.exe_NEW"});
    EXPECT_EQ(ReadFile("Prog.exe"), "new");
    // The wait comes first, then a 500 pause, and the start only after the files are applied.
    EXPECT_EQ(launcher_.events, (Lines{"wait 1234", "sleep 500", "start " + Program()}));
    EXPECT_FALSE(std::filesystem::exists("WUPDATE.LOG"));
}

TEST_F(UpdaterHelperTest, WithLoggingTheRestartIsLogged) {
    Run({"/tmp/upd.exe", "1234", "L", Program()});
    // With "L", a single CRLF-ended line stamped from the fixed clock names the restarted program.
    EXPECT_EQ(ReadFile("WUPDATE.LOG"), "12/12/2026 09:00:01 : upd restart " + Program() + "\r\n");
}

// The program started again lies in the data folder: one named elsewhere is never started.
TEST_F(UpdaterHelperTest, AProgramOutsideTheDataFolderIsNotStarted) {
    // "bin" inside the data folder links to /usr/bin, so "bin/true" only looks local. The check
    // must follow the link to refuse it.
    std::filesystem::create_directory_symlink("/usr/bin", "bin");
    for (const std::string& program :
         {std::string("/app/Prog.exe"), std::string("../Prog.exe"), std::string("bin/true")}) {
        SCOPED_TRACE(program);
        ::unlink("WUPDATE.LOG");
        launcher_.events.clear();
        Run({"/tmp/upd.exe", "1234", "L", program});
        // The wait and pause still happen; only the start is withheld.
        EXPECT_EQ(launcher_.events, (Lines{"wait 1234", "sleep 500"}));
        EXPECT_NE(ReadFile("WUPDATE.LOG").find("upd unsafe file name:" + program),
                  std::string::npos);
    }
}

TEST_F(UpdaterHelperTest, NullStartsNothingButFilesAreApplied) {
    WriteFile("a.txt_new", "new a");
    // "null" as the program means start nothing, while the listed files are still applied.
    Run({"/tmp/upd.exe", "5", "X", "null", "a.txt_new"});
    EXPECT_EQ(ReadFile("a.txt"), "new a");
    EXPECT_EQ(launcher_.events, (Lines{"wait 5", "sleep 500"}));
}

TEST_F(UpdaterHelperTest, CommandLinesWithoutAProcessIdDoNothing) {
    WriteFile("a.txt_NEW", "new a");
    // An empty list, a list with only the helper's path, and a non-numeric id. None waits, applies
    // a file or logs, even with "L".
    const Lines cases[] = {
        {}, {"/tmp/upd.exe"}, {"/tmp/upd.exe", "pid", "L", "/app/x", "a.txt_NEW"}};
    for (const Lines& arguments : cases) {
        Run(arguments);
    }
    EXPECT_EQ(launcher_.events, Lines{});
    EXPECT_TRUE(std::filesystem::exists("a.txt_NEW"));
    EXPECT_FALSE(std::filesystem::exists("WUPDATE.LOG"));
}

TEST_F(UpdaterHelperTest, AProcessThatIsNotTheProgramIsRefusedWithALogLine) {
    WriteFile("a.txt_NEW", "new a");
    // The waiter reports that the process is not the program, so the helper stops right after the
    // wait.
    launcher_.waitOutcome = WaitOutcome::kNotOurProgram;
    for (const char* logging : {"X", "L"}) {
        SCOPED_TRACE(logging);
        std::filesystem::remove("WUPDATE.LOG");
        launcher_.events.clear();
        EXPECT_EQ(Run({"/tmp/upd.exe", "1", logging, "/app/Prog.exe", "a.txt_NEW"}),
                  kNotOurProgramExit);
        // No pause, no file, no program.
        EXPECT_EQ(launcher_.events, Lines{"wait 1"});
        EXPECT_TRUE(std::filesystem::exists("a.txt_NEW"));
        EXPECT_FALSE(std::filesystem::exists("a.txt"));
        // The refusal is logged under both "X" and "L".
        EXPECT_EQ(ReadFile("WUPDATE.LOG"),
                  "12/12/2026 09:00:01 : upd refused: process 1 is not the program that started "
                  "the helper; nothing applied\r\n");
    }
}

TEST_F(UpdaterHelperTest, RestartCommandIsSplitLikeTheHelpersOwn) {
    // The program argument is split with quotes honoured, and the launcher records its fields
    // joined by "|".
    Run({"upd.exe", "1", "X", Program() + " -x \"two words\""});
    EXPECT_EQ(launcher_.events.back(), "start " + Program() + "|-x|two words");
}

// Waiting for the program itself is tested with real processes in
// process_check_test.cpp.
TEST(SystemProcessWaiterTest, IdsThatNameNoProcessDoNotBlock) {
    // The child exits at once and is reaped, so its id names no process afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(0);
    }
    ::waitpid(child, nullptr, 0);  // its id now names no process
    // Ids naming no process, including -1, 0 and very large values, must each return kEnded. The
    // 20-second limit turns a hang into a failure.
    for (long id : {static_cast<long>(child), -1L, 0L, 4194304L * 8, 99999999999L}) {
        auto waited = std::async(std::launch::async,
                                 [id] { return SystemProcessWaiter::Instance().WaitForExit(id); });
        ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready) << id;
        EXPECT_EQ(waited.get(), WaitOutcome::kEnded) << id;
    }
}

// How the engine starts the helper and the helper the application.
TEST(HandOverStartTest, DetachedProgramGetsItsOwnSessionAndNoExtraDescriptors) {
    // The probe renames its ".fd" file to ".done" last, so the poll below sees both results
    // complete.
    testing::TempDir dir;
    // Says whether descriptor $2 is open in it and which session it is in.
    WriteFile(
        dir.File("probe"),
        "#!/bin/sh\nif [ -e /proc/$$/fd/$2 ]; then echo open; else echo closed; fi > \"$1.fd\"\n"
        "cut -d' ' -f6 /proc/$$/stat > \"$1.sid\"\nmv \"$1.fd\" \"$1.done\"\n");
    ::chmod(dir.File("probe").c_str(), 0755);
    // A descriptor left open and inheritable; Start must keep it from reaching the started
    // program.
    const int leaked = ::open(dir.File("probe").c_str(), O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 3);
    // The descriptor's number goes to the probe as its second argument.
    ASSERT_EQ(os::PosixProgramLauncher::Instance().Start(
                  {{dir.File("probe"), dir.File("m"), std::to_string(leaked)}, {}}, dir.Path()),
              0);
    ::close(leaked);
    // Polls for up to five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir.File("m.done")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadFile(dir.File("m.done")), "closed\n");
    // The started program runs in a different session from the test.
    EXPECT_NE(std::stol(ReadFile(dir.File("m.sid"))), static_cast<long>(::getsid(0)));
    // A program that does not exist yields ENOENT from Start itself.
    EXPECT_EQ(os::PosixProgramLauncher::Instance().Start({{dir.File("missing")}, {}}, dir.Path()),
              ENOENT);
}

}  // namespace
}  // namespace spisotek::webupdate::helper
