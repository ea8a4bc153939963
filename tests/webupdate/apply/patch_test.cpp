/*
 * Tests how the engine runs the external patch tool. ExecAndWait reports the command and returns a
 * result from its exit code, and a busy window stays up while the engine waits. Downloading a .pat
 * entry runs the tool with a command line that converts and quotes paths, adds -v and log
 * redirection when logging is on, and removes the patch afterwards unless intermediate files are
 * kept. InstallPatcher writes a shell script into the working folder that appends its arguments to
 * patcher-args.txt and exits with the code in exit-code. BuildEntry reads a signed one-entry
 * control file and builds the file list before each DownloadFiles.
 */
#include <sys/stat.h>

#include "apply_test_support.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

// A stand-in for the outside patch tool: records its arguments, one a line,
// says something on its output and ends with the code in "exit-code" (0 when
// that file is missing).
void InstallPatcher(const std::string& folder) {
    // The script's relative file names resolve in the folder it runs in, which the tests read as
    // work_.
    const std::string path = folder + "patcher.exe";
    WriteFile(path,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" >> patcher-args.txt\n"
              "echo \"patcher output for $*\"\n"
              "[ -f exit-code ] && exit $(cat exit-code)\n"
              "exit 0\n");
    ::chmod(path.c_str(), 0755);
}

class PatchTest : public ApplyTest {
  protected:
    void SetUp() override {
        ApplyTest::SetUp();
        engine_.SetUpdateUpdate(wuuSilent);
        engine_.SetApplyPatch(true);
        Publish("baza.pat", "patch bytes");
        Publish("baza.dat", "whole file");
    }
    // One entry for `name`, stored in the working folder as the patch tool
    // expects, with the given extra keys.
    void BuildEntry(const std::string& name, const std::string& keys,
                    const std::string& appcomps = {}) {
        // A name listed in appcomps becomes an application component, and a component is not
        // patched (see "a component" below).
        ReadSignedControl("[application]\nappupdate=1\nappname=spisotek\nappcomps=" + appcomps +
                          "\n[files]\ncount=1\n[file1]\nurl=" + Address(name) + "\n" + keys);
        ASSERT_EQ(engine_.BuildFileList(), 1);
    }
    std::string Args() const { return ReadFile(work_ + "patcher-args.txt"); }
};

TEST_F(PatchTest, ExecAndWaitReportsTheCommandAndTellsTheExitCode) {
    InstallPatcher(work_);
    struct Case {
        const char* exitCode;  // nullptr: no file, exit 0
        bool result;
    };
    // Each run appends "a b\nc\n", because the quotes keep "a b" as one argument. Three runs give
    // three copies in Args.
    for (const Case c : {Case{nullptr, true}, Case{"0", true}, Case{"5", false}}) {
        SCOPED_TRACE(c.exitCode ? c.exitCode : "none");
        std::remove((work_ + "exit-code").c_str());
        if (c.exitCode) {
            WriteFile(work_ + "exit-code", c.exitCode);
        }
        engine_.reports.clear();
        // The result follows the exit code: no file or "0" gives true, and "5" gives false.
        EXPECT_EQ(engine_.ExecAndWait("patcher.exe \"a b\" c", false, "", "", false), c.result);
        ASSERT_EQ(engine_.reports.size(), 1u);
        EXPECT_EQ(engine_.reports[0].number, status::kExec);
        EXPECT_EQ(engine_.reports[0].text, "Exec: patcher.exe \"a b\" c");
        EXPECT_EQ(engine_.reports[0].statusCode, stage::kProgress);
    }
    EXPECT_EQ(Args(), "a b\nc\na b\nc\na b\nc\n");
    EXPECT_FALSE(engine_.ExecAndWait("missing-tool.exe x", true, "", "", false));
    // Neither call passes true as the last argument, so no busy window is recorded.
    EXPECT_TRUE(host_.busy.empty());
}

TEST_F(PatchTest, BusyWindowStaysUpWhileTheProgramRuns) {
    // The window is recorded as caption|message, with the fourth argument as caption. The
    // 0.3-second sleep spans more than two busy rounds.
    EXPECT_TRUE(engine_.ExecAndWait("sleep 0.3", true, "Trwa łatanie", "Poprawki", true));
    EXPECT_EQ(host_.busy, (std::vector<std::string>{"show Poprawki|Trwa łatanie", "hide"}));
    EXPECT_GT(host_.busyRounds, 2);
    // Also when the program cannot start at all.
    host_.busy.clear();
    // The window is shown and hidden even when the program cannot start.
    EXPECT_FALSE(engine_.ExecAndWait("missing-tool.exe", true, "m", "c", true));
    EXPECT_EQ(host_.busy, (std::vector<std::string>{"show c|m", "hide"}));
}

TEST_F(PatchTest, PatchEntriesRunThePatchToolWithItsCommandLine) {
    struct Case {
        const char* label;
        bool logging;
        bool keep;
        std::string localVersion;
        std::string args;
        std::string command;
    };
    // Backslashes become '/', and a path with a blank or '>' is quoted. Logging adds -v and
    // appends ">> WUPDATE.LOG" to the reported command, while the tool still receives each name as
    // one argument.
    const std::vector<Case> cases = {
        {"quiet", false, false, "dane\\baza.dat", "baza.pat\ndane/baza.dat\n",
         "patcher.exe baza.pat dane/baza.dat"},
        {"logging", true, false, "dane\\baza.dat", "-v\nbaza.pat\ndane/baza.dat\n",
         "patcher.exe -v baza.pat dane/baza.dat>> WUPDATE.LOG"},
        {"kept", false, true, "dane\\baza.dat", "baza.pat\ndane/baza.dat\n",
         "patcher.exe baza.pat dane/baza.dat"},
        // A blank in a path would otherwise split it into two arguments.
        {"blank", false, false, "moje dane\\baza.dat", "baza.pat\nmoje dane/baza.dat\n",
         "patcher.exe baza.pat \"moje dane/baza.dat\""},
        // Nor does a name from the server redirect the tool's output.
        {"redirection", false, false, "baza.dat>>evil.txt", "baza.pat\nbaza.dat>>evil.txt\n",
         "patcher.exe baza.pat \"baza.dat>>evil.txt\""},
    };
    InstallPatcher(work_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both files are removed so each case's arguments and log start empty.
        std::remove((work_ + "patcher-args.txt").c_str());
        std::remove((work_ + "WUPDATE.LOG").c_str());
        engine_.SetLogging(c.logging);
        engine_.SetKeepIntermediateFiles(c.keep);
        BuildEntry("baza.pat", "localversion=" + c.localVersion + "\n");
        EXPECT_EQ(engine_.DownloadFiles(), 0);
        EXPECT_EQ(Args(), c.args);
        const auto exec = engine_.With(status::kExec);
        ASSERT_EQ(exec.size(), 1u);
        EXPECT_EQ(exec[0].text, "Exec: " + c.command);
        // The patch is deleted after use unless intermediate files are kept.
        EXPECT_EQ(Exists(work_ + "baza.pat"), c.keep);
        EXPECT_FALSE(Exists(work_ + "evil.txt"));
        const std::string log = ReadFile(work_ + "WUPDATE.LOG");
        if (c.logging) {
            // The tool's output lands in the update log after the engine's lines.
            EXPECT_NE(log.find("[915] Download : " + Address("baza.pat")), std::string::npos);
            EXPECT_NE(log.find("patcher output for -v baza.pat dane/baza.dat\n"), std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST_F(PatchTest, PatchesThatAreNotApplied) {
    InstallPatcher(work_);
    struct Case {
        const char* label;
        std::string name;
        std::string keys;
        std::string appcomps;
        bool applyPatch;
        bool patchStays;
    };
    // In all four cases the patch file stays where it was downloaded and no Exec is reported.
    const std::vector<Case> cases = {
        {"no local version", "baza.pat", "", "", true, true},
        {"a component", "baza.pat", "localversion=baza.dat\n", "spisotek baza.pat", true, true},
        {"patching off", "baza.pat", "localversion=baza.dat\n", "", false, true},
        {"not a patch", "baza.dat", "localversion=baza.dat\n", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        engine_.SetApplyPatch(c.applyPatch);
        BuildEntry(c.name, c.keys, c.appcomps);
        EXPECT_EQ(engine_.DownloadFiles(), 0);
        EXPECT_EQ(Exists(work_ + c.name), c.patchStays);
        EXPECT_TRUE(engine_.With(status::kExec).empty());
        // The file is removed so the next case starts without it.
        std::remove((work_ + c.name).c_str());
    }
    // The tool never ran in any case.
    EXPECT_EQ(Args(), "");
}

TEST_F(PatchTest, AMissingOrFailingPatchToolChangesNothingButThePatchGoes) {
    struct Case {
        const char* label;
        bool installed;
    };
    for (const Case c : {Case{"missing", false}, Case{"failing", true}}) {
        SCOPED_TRACE(c.label);
        if (c.installed) {
            InstallPatcher(work_);
            // An exit code of 1 makes the tool fail without touching baza.dat.
            WriteFile(work_ + "exit-code", "1");
        }
        WriteFile(work_ + "baza.dat", "old contents");
        BuildEntry("baza.pat", "localversion=baza.dat\n");
        // Even when the tool is missing or failing, the download succeeds, the patch is deleted,
        // the target is unchanged and the application update still stands.
        EXPECT_EQ(engine_.DownloadFiles(), 0);
        EXPECT_EQ(engine_.With(status::kExec).size(), 1u);
        EXPECT_FALSE(Exists(work_ + "baza.pat"));
        EXPECT_EQ(ReadFile(work_ + "baza.dat"), "old contents");
        EXPECT_TRUE(engine_.ApplicationUpdate());
    }
}

TEST_F(PatchTest, UtilitySettingsShapeTheWait) {
    InstallPatcher(work_);
    // With ShowWindow off and ShowAnimation on, a busy window uses the utility's caption and
    // message. The utility is detached before it goes out of scope.
    TWebUpdateUtility utility;
    utility.SetShowWindow(false);
    utility.SetShowAnimation(true);
    utility.SetStatusCaption("Aktualizacja");
    utility.SetStatusMessage("Nakładanie poprawki");
    engine_.SetUtility(&utility);
    BuildEntry("baza.pat", "localversion=baza.dat\n");
    EXPECT_EQ(engine_.DownloadFiles(), 0);
    engine_.SetUtility(nullptr);
    EXPECT_EQ(host_.busy,
              (std::vector<std::string>{"show Aktualizacja|Nakładanie poprawki", "hide"}));
    EXPECT_EQ(Args(), "baza.pat\nbaza.dat\n");
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
