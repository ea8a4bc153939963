/*
 * Tests how TWebUpdate hands a program update over to its helper, after a signed control file has
 * asked for one. RestartApplication asks the restart question, or lets OnAppRestart or
 * silentrestart decide instead. It then writes the helper, expanded from its compressed resource,
 * into the private temp folder and starts it through a recording launcher. The command line
 * carries the process id, a logging flag, the program path and the component files, and the
 * application then ends through the host. The fixture wires one engine to a RestartHost and a
 * RecordingLauncher and records each status as "text (status,error)".
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "helper_test_support.h"
#include "restart_test_support.h"
#include "webupdate/os/program_launcher.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate {
namespace {

using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// A control file that asks for an update of program "spisotek" with two component files.
// ReadControl signs it with the test operator's key, and the engine honours a program update only
// from a signed file.
constexpr const char* kControl =
    "[update]\r\ndate=19/06/2030\r\n"
    "[application]\r\nappupdate=1\r\nappname=spisotek\r\nappcomps=spisotek_NEW dane.inf\r\n";

// Member order matters: dir_ must exist before working_ is built from its path, and runtime_
// points XDG_RUNTIME_DIR at a fresh folder for the test's life, so Helper() names a file no other
// test shares.
class RestartApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_.SetUpdateHost(&host_);
        engine_.SetProgramLauncher(&launcher_);
        // The helper resource is a two-line shell script, so a test can compare the expanded
        // upd.exe with this exact text.
        engine_.SetUpdaterResource(CompressSzdd("#!/bin/sh\nexit 0\n", 'e'));
        // Each status is recorded with its status and error codes, so a failure can be checked as
        // "(9,errno)" as well as by its text.
        engine_.OnStatus = [this](TWebUpdate&, const std::string& text, int statusCode,
                                  int errCode) {
            statuses_.push_back(text + " (" + std::to_string(statusCode) + "," +
                                std::to_string(errCode) + ")");
        };
    }
    void TearDown() override { engine_.SetUpdateHost(nullptr); }

    bool Read(const std::string& control = kControl) {
        return testing::ReadControl(engine_, dir_.Path(), control);
    }
    std::string Cwd() const { return fs::current_path().string(); }
    // Where ExtractUpdater is expected to write the expanded helper: "upd.exe" in the private temp
    // folder, which ends in "/".
    std::string Helper() const { return runtime_.TempFolder() + "upd.exe"; }

    testing::TempDir dir_;
    testing::WorkingFolder working_{dir_.Path()};
    testing::PrivateRuntimeFolder runtime_;
    testing::RestartHost host_;
    testing::RecordingLauncher launcher_;
    TWebUpdate engine_;
    Lines statuses_;
};

// Statuses are cleared after reading the control file, so only the restart's own two lines remain.
TEST_F(RestartApplicationTest, AskedThenHelperWrittenStartedAndApplicationEnded) {
    ASSERT_TRUE(Read());
    statuses_.clear();
    engine_.RestartApplication();
    // The expected command line: the helper path, our process id, "X" because logging was never
    // switched on, the program path made absolute from the working folder, then the component
    // files.
    const std::string commandLine = Helper() + " " + std::to_string(::getpid()) + " X " + Cwd() +
                                    "/spisotek spisotek_NEW dane.inf";
    EXPECT_EQ(host_.questions, Lines{"Shutdown application to update executable files ?"});
    EXPECT_EQ(statuses_, (Lines{"Restart app in directory : " + Cwd() + " (0,0)",
                                "Spawn " + commandLine + " (0,0)"}));
    // The launcher records the parsed arguments joined by "|", so the command line must split back
    // into exactly these six fields.
    EXPECT_EQ(launcher_.events, Lines{"start " + Helper() + "|" + std::to_string(::getpid()) +
                                      "|X|" + Cwd() + "/spisotek|spisotek_NEW|dane.inf"});
    EXPECT_EQ(host_.quits, 1);
    EXPECT_EQ(ReadFile(Helper()), "#!/bin/sh\nexit 0\n");
    struct stat info {};
    ASSERT_EQ(::stat(Helper().c_str(), &info), 0);
    // The helper must be executable by its owner, or the start would fail with a permission error.
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
    // The compressed intermediate "upd.ex_" must not be left beside the expanded helper.
    EXPECT_FALSE(fs::exists(runtime_.TempFolder() + "upd.ex_"));
}

// Each case builds its own engine, host and launcher, so question lists and quit counts start at
// zero. All cases reuse dir_, whose control files ReadControl rewrites each time.
TEST_F(RestartApplicationTest, WhoDecidesAndWhatStops) {
    struct Case {
        const char* name;
        bool silent;
        int onAppRestart;  // -1 unassigned, 0 refuses, 1 allows
        bool answer;
        bool cancel;
        Lines questions;
        bool started;
    };
    const Case cases[] = {
        {"question answered no",
         false,
         -1,
         false,
         false,
         {"Shutdown application to update executable files ?"},
         false},
        {"question answered yes",
         false,
         -1,
         true,
         false,
         {"Shutdown application to update executable files ?"},
         true},
        {"silent restart asks nothing", true, -1, false, false, {}, true},
        {"OnAppRestart refuses", false, 0, true, false, {}, false},
        {"OnAppRestart allows", false, 1, false, false, {}, true},
        {"cancel before anything", true, -1, true, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWebUpdate engine;
        testing::RestartHost host;
        testing::RecordingLauncher launcher;
        // What the host answers if the question is asked at all.
        host.answer = c.answer;
        engine.SetUpdateHost(&host);
        engine.SetProgramLauncher(&launcher);
        engine.SetUpdaterResource(CompressSzdd("helper", 'e'));
        ASSERT_TRUE(testing::ReadControl(
            engine, dir_.Path(), std::string(kControl) + (c.silent ? "silentrestart=1\r\n" : "")));
        if (c.onAppRestart >= 0) {
            // OnAppRestart is assigned only for cases 0 and 1. When assigned, it decides in place
            // of the question, so no question is recorded even when the host would answer yes.
            engine.OnAppRestart = [&c](TWebUpdate&, bool& allow) { allow = c.onAppRestart == 1; };
        }
        Lines statuses;
        engine.OnStatus = [&statuses](TWebUpdate&, const std::string& text, int, int) {
            statuses.push_back(text);
        };
        // The cancel case is also silent: nothing is asked, yet cancelling still stops the start
        // and the quit.
        engine.OnProgressCancel = [&c](TWebUpdate&, bool& cancel) { cancel = c.cancel; };
        engine.RestartApplication();
        EXPECT_EQ(host.questions, c.questions);
        EXPECT_EQ(launcher.events.size(), c.started ? 1u : 0u);
        EXPECT_EQ(host.quits, c.started ? 1 : 0);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), "Restart app in directory : " + Cwd());
        // Started runs report "Restart app…" and "Spawn…"; a cancelled run reports a second line
        // too; a refusal or a "no" stops after the first line.
        EXPECT_EQ(statuses.size(), c.started ? 2u : c.cancel ? 2u : 1u);
        engine.SetUpdateHost(nullptr);
    }
}

// The launcher fails with ENOEXEC. The engine still reports the attempt, and OnAppDoClose, being
// assigned, ends the application.
TEST_F(RestartApplicationTest, HelperThatCannotStartIsReportedAndTheApplicationStillEnds) {
    ASSERT_TRUE(Read());
    launcher_.startError = ENOEXEC;
    bool closed = false;
    engine_.OnAppDoClose = [&closed](TWebUpdate&) { closed = true; };
    statuses_.clear();
    engine_.RestartApplication();
    // Three statuses: the restart folder, the spawn line, then the failure with status 9 and the
    // launcher's errno.
    ASSERT_EQ(statuses_.size(), 3u);
    EXPECT_EQ(statuses_[2], std::string("Failed to spawn updater process : ") +
                                std::strerror(ENOEXEC) + " (9," + std::to_string(ENOEXEC) + ")");
    EXPECT_TRUE(closed);
    EXPECT_EQ(host_.quits, 0);  // OnAppDoClose takes the host's place
}

// The resource is not compressed, so no helper is written.
TEST_F(RestartApplicationTest, HelperThatCannotBeWrittenIsReportedMissingAndNothingElseStarts) {
    ASSERT_TRUE(Read());
    // A program of the helper's name where a search would find it.
    WriteFile("upd.exe", "#!/bin/sh\n");
    ::chmod("upd.exe", 0755);
    // Extraction fails on this resource and leaves no helper file.
    engine_.SetUpdaterResource("not compressed at all");
    statuses_.clear();
    engine_.RestartApplication();
    ASSERT_EQ(statuses_.size(), 3u);
    // rfind with position 0 tests a prefix: the spawn line still names the expected helper path
    // even though nothing was written there.
    EXPECT_EQ(statuses_[1].rfind("Spawn " + Helper() + " ", 0), 0u) << statuses_[1];
    // The missing helper is reported as ENOENT without asking the launcher, so the decoy upd.exe
    // in the working folder is never run.
    EXPECT_EQ(statuses_[2], std::string("Failed to spawn updater process : ") +
                                std::strerror(ENOENT) + " (9," + std::to_string(ENOENT) + ")");
    EXPECT_EQ(launcher_.events, Lines{});
    EXPECT_FALSE(fs::exists(Helper()));
    // The application still quits after the failed spawn.
    EXPECT_EQ(host_.quits, 1);
}

// Round-trips UpdaterCommandLine through ParseLaunchCommand. A blank in the helper path or the
// program name must be quoted so each stays one field. appparam joins the program's field, for
// example "<cwd>/spisotek -x".
TEST_F(RestartApplicationTest, CommandLineQuotesPathsWithBlanksAndSaysWhetherToLog) {
    struct Case {
        bool logging;
        const char* appname;
        const char* appparam;
        const char* helper;
        Lines fields;  // after the process id
    };
    const std::string cwd = Cwd();
    const Case cases[] = {
        {true,
         "spisotek",
         "",
         "/run/upd.exe",
         {"L", cwd + "/spisotek", "spisotek_NEW", "dane.inf"}},
        {false,
         "My App.exe",
         "",
         "/run/a b/upd.exe",
         {"X", cwd + "/My App.exe", "spisotek_NEW", "dane.inf"}},
        {false,
         "spisotek",
         "-x",
         "/run/upd.exe",
         {"X", cwd + "/spisotek -x", "spisotek_NEW", "dane.inf"}},
    };
    for (const Case& c : cases) {
        TWebUpdate engine;
        engine.SetLogging(c.logging);
        ASSERT_TRUE(testing::ReadControl(engine, dir_.Path(),
                                         std::string("[application]\r\nappupdate=1\r\nappname=") +
                                             c.appname + "\r\nappparam=" + c.appparam +
                                             "\r\nappcomps=spisotek_NEW dane.inf\r\n"));
        // No host or launcher is set here; only the built line is examined.
        const std::string line = engine.UpdaterCommandLine(c.helper);
        const Lines fields = os::ParseLaunchCommand(line).arguments;
        ASSERT_GE(fields.size(), 2u) << line;
        EXPECT_EQ(fields[0], c.helper) << line;
        EXPECT_EQ(fields[1], std::to_string(::getpid()));
        EXPECT_EQ(Lines(fields.begin() + 2, fields.end()), c.fields) << line;
        // The logging flag is a word of its own, "L" with logging and "X" without.
        EXPECT_NE(line.find(c.logging ? " L " : " X "), std::string::npos);
    }
}

// A 100003-byte helper whose last three bytes are "end", so the comparison catches a truncated
// expansion.
TEST_F(RestartApplicationTest, ExtractUpdaterWritesAndExpandsTheHelper) {
    const std::string program(100000, 'u');
    engine_.SetUpdaterResource(CompressSzdd(program + "end", 'e'));
    const std::string helper = engine_.ExtractUpdater();
    EXPECT_EQ(helper, Helper());
    EXPECT_EQ(ReadFile(helper), program + "end");
    EXPECT_FALSE(fs::exists(runtime_.TempFolder() + "upd.ex_"));
}

// Three resources that must yield no helper: empty, plain uncompressed bytes, and the first 20
// bytes of a compressed one.
TEST_F(RestartApplicationTest, ExtractUpdaterNeverLeavesAStaleHelper) {
    // No helper carried, or one that does not expand: nothing to start.
    for (const std::string& resource :
         {std::string(), std::string("plain bytes"), CompressSzdd("helper", 'e').substr(0, 20)}) {
        // A good helper is extracted first, so the failing extraction below must also remove the
        // file left from before.
        ASSERT_EQ(engine_.ExtractUpdater(), Helper());  // a good one first
        engine_.SetUpdaterResource(resource);
        EXPECT_EQ(engine_.ExtractUpdater(), "");
        EXPECT_FALSE(fs::exists(Helper()));
        EXPECT_FALSE(fs::exists(runtime_.TempFolder() + "upd.ex_"));
        // Restores the good resource so the next round's first extraction succeeds.
        engine_.SetUpdaterResource(CompressSzdd("#!/bin/sh\nexit 0\n", 'e'));
    }
}

}  // namespace
}  // namespace spisotek::webupdate
