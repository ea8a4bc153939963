/*
 * Checks FileRules, which applies each file the helper is given according to what its name says. A
 * new copy replaces an older file, an instruction file lists further files and their target
 * folders, a patch runs the patcher, a cabinet is extracted, a program is run, and any other file
 * is expanded. ClassifyFile picks the rule, TargetFolder turns a TARGET entry into a folder, and
 * FileRules::Apply carries the rule out. Apply writes to the helper log and starts programs
 * through a recording launcher. The fixture runs each test in a temporary folder that is also the
 * working folder, so relative names refer to it.
 */
#include "webupdate/helper/file_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../test_support.h"
#include "helper_test_support.h"
#include "webupdate/helper/updater_helper.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate::helper {
namespace {

using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// The rules are tried in order and the first that fits wins. A name ending in _NEW, in any case,
// comes first; then the extensions .inf, .pat, .cab and .exe, in any case; anything else is
// expanded. Only the text after the last dot of the last name part counts, and a backslash also
// ends a folder name, so dir.exe\readme and archive.cab.bak are expanded.
TEST(FileRuleTest, FirstMatchingCaseInOrder) {
    struct Case {
        const char* name;
        FileRule rule;
    };
    const Case cases[] = {
        {"Prog.exe_NEW", FileRule::kNewCopy},
        {"prog.exe_new", FileRule::kNewCopy},
        {"data.inf_New", FileRule::kNewCopy},  // the ending wins over the extension
        {"a_NEW.txt", FileRule::kExpand},      // _NEW elsewhere is nothing special
        {"_NEW", FileRule::kNewCopy},
        {"update.inf", FileRule::kInstructionFile},
        {"UPDATE.INF", FileRule::kInstructionFile},
        {"fix.pat", FileRule::kPatch},
        {"data.Cab", FileRule::kCabinet},
        {"setup.EXE", FileRule::kProgram},
        {"dir.exe\\readme", FileRule::kExpand},  // the dot is in a folder name
        {"data.da_", FileRule::kExpand},
        {"noextension", FileRule::kExpand},
        {"archive.cab.bak", FileRule::kExpand},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyFile(c.name), c.rule) << c.name;
    }
}

TEST(TargetFolderTest, PrefixesExpandedAndFinalSeparatorAdded) {
    // An expander that replaces only a leading {APP} and leaves any other text as it is.
    const auto expand = [](const std::string& text) {
        std::string result = text;
        if (result.rfind("{APP}", 0) == 0) {
            result.replace(0, 5, "/prog/.");
        }
        return result;
    };
    struct Case {
        const char* target;
        const char* folder;
    };
    // Backslashes become slashes, and one final slash is added unless one is already there. An
    // empty target stays empty, with no slash added.
    const Case cases[] = {
        {"", ""},
        {"{APP}", "/prog/./"},
        {"{APP}\\data", "/prog/./data/"},
        {"{APP}\\data\\", "/prog/./data/"},
        {"{XYZ}\\data", "{XYZ}/data/"},
        {"data", "data/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetFolder(c.target, expand), c.folder) << c.target;
    }
}

TEST(TargetFolderTest, TheEnginesPrefixes) {
    testing::TempDir dir;
    const std::string cwd = dir.Path();
    // EnginePrefixExpander maps {APP}, in any case, to the folder it is given followed by ./, and
    // maps {PF} to /opt/./. Names it does not know are left as written.
    const auto expand = EnginePrefixExpander(cwd + "/");
    EXPECT_EQ(TargetFolder("{APP}\\data", expand), cwd + "/./data/");
    EXPECT_EQ(TargetFolder("{app}", expand), cwd + "/./");
    EXPECT_EQ(TargetFolder("{PF}\\spisotek", expand), "/opt/./spisotek/");
    // Names with no folder here stay as written.
    EXPECT_EQ(TargetFolder("{WIN}\\system", expand), "{WIN}/system/");
    EXPECT_EQ(TargetFolder("{NOPE}\\x", expand), "{NOPE}/x/");
}

// A program folder as the working folder, a recording launcher and the log.
class FileRulesTest : public ::testing::Test {
  protected:
    // Members are built in declaration order. dir_ comes first, then working_ makes it the working
    // folder. The clock is built before the log that uses it, and launcher_ is built before
    // rules_, which takes it for two parameters.
    FileRulesTest()
        : working_(dir_.Path()),
          clock_(testing::At(2026, 12, 12, 14, 3, 22)),
          log_(true, clock_, os::RealFileSystem::Instance(), dir_.Path() + "/WUPDATE.LOG"),
          rules_(dir_.Path() + "/", launcher_, launcher_, os::RealFileSystem::Instance(), log_,
                 EnginePrefixExpander(dir_.Path() + "/")) {}

    // The messages logged so far, without their date and time.
    Lines Logged() const {
        Lines messages;
        for (const std::string& line : testing::SplitLogLines(ReadFile("WUPDATE.LOG"))) {
            // Every line starts with the fixed clock's date and time and " : ", 22 characters in
            // all: 10 of date, a blank, 8 of time and 3 for the separator.
            EXPECT_EQ(line.substr(0, 22), "12/12/2026 14:03:22 : ");
            messages.push_back(line.substr(22));
        }
        return messages;
    }
    std::string Cwd() const { return fs::current_path().string(); }

    testing::TempDir dir_;
    testing::WorkingFolder working_;
    testing::FixedClock clock_;
    HelperLog log_;
    testing::RecordingLauncher launcher_;
    FileRules rules_;
};

TEST_F(FileRulesTest, NewCopyReplacesTheOldFileAndKeepsItsPermissions) {
    WriteFile("Prog.exe", "old program");
    ::chmod("Prog.exe", 0751);
    WriteFile("Prog.exe_NEW", "new program");
    ::chmod("Prog.exe_NEW", 0600);
    rules_.Apply("Prog.exe_NEW", "");
    EXPECT_EQ(ReadFile("Prog.exe"), "new program");
    EXPECT_FALSE(fs::exists("Prog.exe_NEW"));
    struct stat info {};
    ASSERT_EQ(::stat("Prog.exe", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    // A successful replacement writes nothing to the log.
    EXPECT_EQ(Logged(), Lines{});
}

TEST_F(FileRulesTest, NewCopyNamesCompareWithoutRegardToCase) {
    WriteFile("prog.exe", "old");
    // The _NEW copy finds prog.exe by a case-blind comparison and writes into that name rather
    // than creating PROG.EXE.
    WriteFile("PROG.EXE_new", "new");
    rules_.Apply("PROG.EXE_new", "");
    EXPECT_EQ(ReadFile("prog.exe"), "new");
    EXPECT_FALSE(fs::exists("PROG.EXE"));
    EXPECT_FALSE(fs::exists("PROG.EXE_new"));
}

TEST_F(FileRulesTest, MissingNewCopyLeavesTheOldFileAndIsLogged) {
    WriteFile("Prog.exe", "old program");
    rules_.Apply("Prog.exe_NEW", "");
    EXPECT_EQ(ReadFile("Prog.exe"), "old program");
    // The logged name is the target, which is the new copy's name without _NEW.
    EXPECT_EQ(Logged(), Lines{"upd io error 2 in rename file:Prog.exe"});
}

TEST_F(FileRulesTest, FailedRenameLeavesTheOldFileAndIsLogged) {
    // A folder in the target's place cannot be renamed over.
    fs::create_directory("Prog.exe");
    WriteFile("Prog.exe/keep", "kept");
    WriteFile("Prog.exe_NEW", "new program");
    rules_.Apply("Prog.exe_NEW", "");
    EXPECT_EQ(ReadFile("Prog.exe/keep"), "kept");
    // The new copy is kept when the rename fails. Only the start of the log line and the file name
    // are fixed, not the error number.
    EXPECT_EQ(ReadFile("Prog.exe_NEW"), "new program");
    const Lines logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("upd io error ", 0), 0u);
    EXPECT_NE(logged[0].find(" in rename file:Prog.exe"), std::string::npos) << logged[0];
}

TEST_F(FileRulesTest, ReadOnlyProgramFolderLosesNothing) {
    WriteFile("Prog.exe", "old program");
    WriteFile("Prog.exe_NEW", "new program");
    WriteFile("baza.da_", CompressSzdd("new data", 't'));
    WriteFile("baza.dat", "old data");
    // The folder is made read-only while both rules run. ran reports whether that could be set up,
    // and it is checked before anything else.
    const bool ran = testing::RunWithoutWriteAccess(".", [this] {
        rules_.Apply("Prog.exe_NEW", "");
        rules_.Apply("baza.da_", "");
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(ReadFile("Prog.exe"), "old program");
    EXPECT_EQ(ReadFile("Prog.exe_NEW"), "new program");
    EXPECT_EQ(ReadFile("baza.dat"), "old data");
    // Neither the replacement nor the expansion changes a file, and the log file cannot be created
    // either.
    EXPECT_FALSE(fs::exists("WUPDATE.LOG"));  // could not be written either
}

TEST_F(FileRulesTest, InstructionFileExtractsACabinetIntoItsTargetFolder) {
    // Building the cabinet needs the gcab tool, so the test is skipped without it.
    if (!testing::HaveGcab()) {
        GTEST_SKIP() << "gcab is not installed (scripts/bootstrap installs it)";
    }
    fs::create_directories("src/sub");
    WriteFile("src/a.txt", "first");
    WriteFile("src/sub/b.txt", "second");
    ASSERT_TRUE(testing::MakeCabinet(Cwd() + "/src", Cwd() + "/x.cab", {"a.txt", "sub/b.txt"}));
    // The file has one entry: the cabinet x.cab with the target {APP}\data, which becomes the data
    // folder below the working folder.
    WriteFile("upd.inf", "[Files]\r\nCount=1\r\nFile1=x.cab\r\nTarget1={APP}\\data\r\n");
    rules_.Apply("upd.inf", "");
    EXPECT_EQ(ReadFile("data/a.txt"), "first");
    EXPECT_EQ(ReadFile("data/sub/b.txt"), "second");
    // The extracted cabinet is deleted, while the instruction file itself stays.
    EXPECT_FALSE(fs::exists("x.cab"));
    EXPECT_TRUE(fs::exists("upd.inf"));
    // Each entry logs its FILE and TARGET as written, and the extraction then logs the expanded
    // folder.
    EXPECT_EQ(Logged(), (Lines{"upd inf file upd.inf", "upd inf: x.cab {APP}\\data",
                               "upd cab extract x.cab " + Cwd() + "/./data/"}));
}

TEST_F(FileRulesTest, CabinetThatFailsStays) {
    WriteFile("bad.cab", "not a cabinet");
    rules_.Apply("bad.cab", "");
    EXPECT_EQ(ReadFile("bad.cab"), "not a cabinet");
    // Applied on its own with an empty second argument, the cabinet is logged with nothing after
    // its name. A failed extraction keeps the cabinet.
    EXPECT_EQ(Logged(),
              (Lines{"upd cab extract bad.cab ", "upd io error 5 in cab extract file:bad.cab"}));
}

// The new copy replaces the file in the folder it is meant for; the file of
// the same name in the working folder is another file and keeps its data.
TEST_F(FileRulesTest, NewCopyThroughAnInstructionFileReplacesTheFileInTheTargetFolder) {
    fs::create_directory("lib");
    WriteFile("lib/x.dll", "old library");
    WriteFile("x.dll", "unrelated file of the same name");
    WriteFile("x.dll_NEW", "new library");
    // Upper-case section and key names work like the [Files] and Count above, so these names are
    // read without regard to case.
    WriteFile("libs.inf", "[FILES]\nCOUNT=1\nFILE1=x.dll_NEW\nTARGET1={APP}\\lib\n");
    rules_.Apply("libs.inf", "");
    EXPECT_EQ(ReadFile("lib/x.dll"), "new library");
    // The file of the same name in the working folder is left alone.
    EXPECT_EQ(ReadFile("x.dll"), "unrelated file of the same name");
    EXPECT_FALSE(fs::exists("x.dll_NEW"));
}

TEST_F(FileRulesTest, BadInstructionFilesAreBoundedAndLogged) {
    struct Case {
        const char* name;
        std::string text;
        Lines logged;
    };
    // Every case logs the instruction file first. Each entry then logs its FILE and TARGET, and a
    // rename error names the file without _NEW. A COUNT of 2147483647 applies only FILE1 and
    // FILE2000000000, the two entries present. A negative, missing or non-numeric COUNT, or no
    // [FILES] section, applies nothing. In gaps.inf, entry 1 has a TARGET but no FILE and logs an
    // empty name, entry 2 is absent and logs nothing, and FILE4 lies beyond COUNT. A file naming
    // itself, in either case, is opened once more and then stopped as a loop. Names leading above
    // the folder, and absolute names, are refused.
    const Case cases[] = {
        {"huge.inf",
         "[FILES]\nCOUNT=2147483647\nFILE1=a_NEW\nFILE2000000000=b_NEW\n",
         {"upd inf file huge.inf", "upd inf: a_NEW ", "upd io error 2 in rename file:a",
          "upd inf: b_NEW ", "upd io error 2 in rename file:b"}},
        {"negative.inf", "[FILES]\nCOUNT=-5\nFILE1=a_NEW\n", {"upd inf file negative.inf"}},
        {"nocount.inf", "[FILES]\nFILE1=a_NEW\n", {"upd inf file nocount.inf"}},
        {"text.inf", "[FILES]\nCOUNT=many\nFILE1=a_NEW\n", {"upd inf file text.inf"}},
        {"nosection.inf", "COUNT=1\nFILE1=a_NEW\n", {"upd inf file nosection.inf"}},
        {"gaps.inf",
         "[FILES]\nCOUNT=3\nTARGET1=x\nFILE3=c_NEW\nFILE4=d_NEW\n",
         {"upd inf file gaps.inf", "upd inf:  x", "upd inf: c_NEW ",
          "upd io error 2 in rename file:c"}},
        {"self.inf",
         "[FILES]\nCOUNT=2\nFILE1=self.inf\nFILE2=SELF.INF\n",
         {"upd inf file self.inf", "upd inf: self.inf ", "upd inf file self.inf",
          "upd inf loop:self.inf", "upd inf: SELF.INF ", "upd inf file SELF.INF",
          "upd inf loop:SELF.INF"}},
        {"escape.inf",
         "[FILES]\nCOUNT=2\nFILE1=..\\outside_NEW\nFILE2=/etc/passwd_NEW\n",
         {"upd inf file escape.inf", "upd inf: ..\\outside_NEW ",
          "upd unsafe file name:..\\outside_NEW", "upd inf: /etc/passwd_NEW ",
          "upd unsafe file name:/etc/passwd_NEW"}},
    };
    for (const Case& c : cases) {
        WriteFile(c.name, c.text);
        ::unlink("WUPDATE.LOG");
        rules_.Apply(c.name, "");
        EXPECT_EQ(Logged(), c.logged) << c.name;
    }
}

// COUNT is read as the system reads a whole number: a sign and the digits
// that follow it, whatever comes after; no leading digit is 0.
TEST_F(FileRulesTest, InstructionCountTakesItsLeadingDigits) {
    struct Case {
        const char* count;
        Lines applied;  // the entries applied, in order
    };
    // Blanks around the value and a pair of quotes are dropped. 42A reads as 42, but only three
    // entries exist, so three are applied, the same as with the number too large to hold. 0x3
    // reads as 0. A sign followed by a blank applies nothing, and so does a value that starts with
    // a letter or a ';'.
    const Case cases[] = {
        {"1 ; one file", {"a_NEW"}},
        {"1;x", {"a_NEW"}},
        {"2 files", {"a_NEW", "b_NEW"}},
        {"42A", {"a_NEW", "b_NEW", "c_NEW"}},
        {"+2", {"a_NEW", "b_NEW"}},
        {"\"2\"", {"a_NEW", "b_NEW"}},
        {"  1  ", {"a_NEW"}},
        {"99999999999999999999", {"a_NEW", "b_NEW", "c_NEW"}},
        {"0x3", {}},
        {"-2", {}},
        {"-", {}},
        {"+ 2", {}},
        {"A42", {}},
        {"; 2", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        WriteFile("count.inf", std::string("[FILES]\nCOUNT=") + c.count +
                                   "\nFILE1=a_NEW\nFILE2=b_NEW\nFILE3=c_NEW\n");
        ::unlink("WUPDATE.LOG");
        rules_.Apply("count.inf", "");
        Lines expected = {"upd inf file count.inf"};
        for (const std::string& entry : c.applied) {
            expected.push_back("upd inf: " + entry + " ");
            // No entry's file exists, so each applied entry logs its header and then a rename
            // error. That error names the file without _NEW, which here is its first letter.
            expected.push_back("upd io error 2 in rename file:" + entry.substr(0, 1));
        }
        EXPECT_EQ(Logged(), expected);
    }
}

// An instruction file written with CR alone at line ends is read like one
// with CR LF.
TEST_F(FileRulesTest, InstructionFileWithCrLineEndsIsApplied) {
    fs::create_directory("lib");
    WriteFile("lib/x.dll", "old library");
    WriteFile("x.dll_NEW", "new library");
    // Every line ends with CR only, and COUNT has text after a ';', yet it is still read as 1.
    WriteFile("cr.inf", "[FILES]\rCOUNT=1 ; the library\rFILE1=x.dll_NEW\rTARGET1={APP}\\lib\r");
    rules_.Apply("cr.inf", "");
    EXPECT_EQ(ReadFile("lib/x.dll"), "new library");
    EXPECT_EQ(Logged(), (Lines{"upd inf file cr.inf", "upd inf: x.dll_NEW {APP}\\lib"}));
}

TEST_F(FileRulesTest, InstructionFilesNamingEachOtherStop) {
    WriteFile("a.inf", "[FILES]\nCOUNT=1\nFILE1=b.inf\n");
    WriteFile("b.inf", "[FILES]\nCOUNT=1\nFILE1=a.inf\n");
    rules_.Apply("a.inf", "");
    // a.inf is opened a second time before the loop is detected, so the chain stops at the first
    // name that repeats in it.
    EXPECT_EQ(Logged(), (Lines{"upd inf file a.inf", "upd inf: b.inf ", "upd inf file b.inf",
                               "upd inf: a.inf ", "upd inf file a.inf", "upd inf loop:a.inf"}));
}

TEST_F(FileRulesTest, LongChainsOfInstructionFilesAreCutOff) {
    // There are four more files than the depth limit, each naming the next, so the chain would run
    // past the limit.
    const int files = FileRules::kMaxInstructionDepth + 4;
    for (int i = 0; i < files; ++i) {
        WriteFile("c" + std::to_string(i) + ".inf",
                  "[FILES]\nCOUNT=1\nFILE1=c" + std::to_string(i + 1) + ".inf\n");
    }
    rules_.Apply("c0.inf", "");
    const Lines logged = Logged();
    const std::string cut =
        "upd inf loop:c" + std::to_string(FileRules::kMaxInstructionDepth) + ".inf";
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), cut);
    // The cut comes at the file whose number equals the limit. It is the last line logged and
    // appears only once, so nothing deeper is read.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), cut), 1);
}

TEST_F(FileRulesTest, MissingInstructionFileIsLogged) {
    rules_.Apply("none.inf", "");
    EXPECT_EQ(Logged(), (Lines{"upd inf file none.inf", "upd io error 2 in inf file:none.inf"}));
}

TEST_F(FileRulesTest, PatchRunsThePatcherAndIsDeletedWhateverTheOutcome) {
    WriteFile("fix.PAT", "patch");
    // The patch file is deleted after the patcher is started.
    rules_.Apply("fix.PAT", "");
    EXPECT_FALSE(fs::exists("fix.PAT"));
    WriteFile("quiet.pat", "patch");
    // A second FileRules with logging off shows how the patcher's arguments change.
    const HelperLog quiet(false, clock_, os::RealFileSystem::Instance(), Cwd() + "/WUPDATE.LOG");
    FileRules quietRules(Cwd() + "/", launcher_, launcher_, os::RealFileSystem::Instance(), quiet,
                         EnginePrefixExpander(Cwd() + "/"));
    quietRules.Apply("quiet.pat", "");
    EXPECT_FALSE(fs::exists("quiet.pat"));
    // With logging on, the patcher gets -v and an appending redirection to WUPDATE.LOG. Its last
    // argument is the patch name with the extension replaced by .EXE. The launcher records each
    // start as its arguments joined by '|'.
    EXPECT_EQ(launcher_.events, (Lines{"run patcher.exe|-v|fix.PAT|fix.EXE >>WUPDATE.LOG",
                                       "run patcher.exe|quiet.pat|quiet.EXE"}));
}

TEST_F(FileRulesTest, ProgramRunsIsWaitedForAndDeleted) {
    WriteFile("setup.exe", "#!/bin/sh\n");
    rules_.Apply("setup.exe", "");
    // The program is started by its full path, then a sleep is recorded, and then the file is
    // deleted.
    EXPECT_EQ(launcher_.events, (Lines{"run " + dir_.Path() + "/setup.exe", "sleep 500"}));
    EXPECT_FALSE(fs::exists("setup.exe"));
    EXPECT_EQ(Logged(), Lines{"upd execute setup.exe "});
}

TEST_F(FileRulesTest, MissingProgramOrPatchStartsNothing) {
    rules_.Apply("none.exe", "");
    rules_.Apply("none.pat", "");
    EXPECT_EQ(launcher_.events, Lines{});
    // A missing program still logs its execute line before the error, while a missing patch logs
    // only the error. Neither reaches the launcher.
    EXPECT_EQ(Logged(), (Lines{"upd execute none.exe ", "upd io error 2 in execute file:none.exe",
                               "upd io error 2 in patch file:none.pat"}));
}

TEST_F(FileRulesTest, CompressedFileIsExpandedAndStays) {
    // The 't' fills the final '_' of the name, so baza.da_ expands to baza.dat.
    const std::string compressed = CompressSzdd("expanded directory data", 't');
    WriteFile("baza.da_", compressed);
    WriteFile("baza.dat", "old data");
    rules_.Apply("baza.da_", "");
    EXPECT_EQ(ReadFile("baza.dat"), "expanded directory data");
    // Unlike a cabinet, the compressed file stays after expansion.
    EXPECT_EQ(ReadFile("baza.da_"), compressed);
    EXPECT_EQ(Logged(), (Lines{"upd lzexpand baza.da_ ", "upd lzexpand dest. filename baza.dat"}));
}

TEST_F(FileRulesTest, CompressedFileInAnInstructionFileExpandsStraightIntoItsFolder) {
    fs::create_directory("data");
    WriteFile("baza.da_", CompressSzdd("new data", 't'));
    WriteFile("baza.dat", "working folder file");
    WriteFile("data.inf", "[FILES]\nCOUNT=1\nFILE1=baza.da_\nTARGET1={APP}\\data\n");
    rules_.Apply("data.inf", "");
    // The target folder receives the expanded file directly, and the working folder's baza.dat is
    // untouched.
    EXPECT_EQ(ReadFile("data/baza.dat"), "new data");
    EXPECT_EQ(ReadFile("baza.dat"), "working folder file");
}

TEST_F(FileRulesTest, FileThatIsNotCompressedIsLeftIntact) {
    WriteFile("notes.txt", "plain text, no compression");
    rules_.Apply("notes.txt", "");
    EXPECT_EQ(ReadFile("notes.txt"), "plain text, no compression");
    // A file that is not compressed is only logged, and nothing is changed.
    EXPECT_EQ(Logged(),
              (Lines{"upd lzexpand notes.txt ", "upd lzexpand not compressed:notes.txt"}));
}

TEST_F(FileRulesTest, DamagedCompressedFileChangesNothing) {
    const std::string compressed = CompressSzdd(std::string(5000, 'x') + "tail", 't');
    // Cutting three bytes from the end leaves the compressed data incomplete.
    WriteFile("baza.da_", compressed.substr(0, compressed.size() - 3));
    WriteFile("baza.dat", "old data");
    rules_.Apply("baza.da_", "");
    EXPECT_EQ(ReadFile("baza.dat"), "old data");
    EXPECT_EQ(Logged().back(), "upd io error 5 in lzexpand file:baza.da_");
    // No file ending in .TMP may remain in the folder after the failed expansion.
    for (const auto& entry : fs::directory_iterator(".")) {
        EXPECT_NE(entry.path().extension(), ".TMP") << "temp file left: " << entry.path();
    }
}

TEST_F(FileRulesTest, NamesNeverLeadOutOfTheFolders) {
    testing::TempDir outside;
    WriteFile(outside.File("victim"), "outside data");
    WriteFile(outside.File("x_NEW"), "hostile");
    fs::create_directory_symlink(outside.Path(), "linked");
    fs::create_symlink(outside.File("x_NEW"), "evil_NEW");
    WriteFile("victim_NEW", "hostile");
    // These names are all refused: one that leads above the folder, an absolute path, a folder
    // link written with either separator, and a link to a file outside.
    const std::string names[] = {"../victim_NEW", outside.File("x_NEW"), "linked/x_NEW",
                                 "linked\\x_NEW", "evil_NEW"};
    // New copies that name no file to replace.
    WriteFile("_NEW", "nameless");
    fs::create_directory("sub");
    WriteFile("sub/_NEW", "nameless");
    // A name that is only _NEW, alone or after a folder, leaves nothing to replace and is refused
    // as well.
    rules_.Apply("_NEW", "");
    rules_.Apply("sub\\_NEW", "");
    EXPECT_EQ(Logged(), (Lines{"upd unsafe file name:_NEW", "upd unsafe file name:sub\\_NEW"}));
    EXPECT_EQ(ReadFile("_NEW"), "nameless");
    ::unlink("WUPDATE.LOG");
    for (const std::string& name : names) {
        rules_.Apply(name, "");
    }
    EXPECT_EQ(ReadFile(outside.File("victim")), "outside data");
    EXPECT_EQ(ReadFile(outside.File("x_NEW")), "hostile");
    // The ../victim_NEW case is refused, so victim_NEW in this folder is not touched.
    EXPECT_EQ(ReadFile("victim_NEW"), "hostile");
    const Lines logged = Logged();
    // Each of the five names logs exactly one refusal, in the order the names were applied.
    ASSERT_EQ(logged.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(logged[i], "upd unsafe file name:" + names[i]);
    }
}

// An instruction file's FILE and TARGET, and the program started again, are placed by the
// update's one rule: whatever they name outside the data folder (absolute, above it, through
// a link, the user's home) or among the client's own files is refused and logged, and
// nothing outside changes.
TEST_F(FileRulesTest, InstructionFilesNeverLeadOutOfTheDataFolder) {
    testing::TempDir elsewhere;
    WriteFile(elsewhere.File("shared.dat"), "old shared");
    fs::create_directory_symlink(elsewhere.Path(), "away");
    WriteFile("settings.dat", "ours");
    WriteFile("spisotek.ini", "[update]\nurl=http://genuine/\n");
    // A TARGET that goes up from {APP} and then down into a folder with the same name as
    // elsewhere.
    const std::string above = "{APP}\\..\\" + fs::path(elsewhere.Path()).filename().string();
    // Every case: the FILE and TARGET of one instruction.
    struct Case {
        std::string file;
        std::string target;
    };
    // Each case is refused: absolute targets with or without a final slash, a link to elsewhere
    // used as the target or inside the FILE name, a relative climb, and a new copy of spisotek.ini
    // in either case.
    const Case cases[] = {
        {"shared.dat_NEW", elsewhere.Path()},
        {"shared.dat_NEW", elsewhere.Path() + "/"},
        {"shared.dat_NEW", "away"},
        {"shared.dat_NEW", "{APP}\\away"},
        {"away\\shared.dat_NEW", ""},
        {"../x/shared.dat_NEW", ""},
        {"spisotek.ini_NEW", ""},
        {"SPISOTEK.INI_NEW", "{APP}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " -> " + c.target);
        // before is read in every round, so each case is judged only on its own change.
        const auto before = ReadFile(elsewhere.File("shared.dat"));
        WriteFile("shared.dat_NEW", "hostile");
        WriteFile(elsewhere.File("shared.dat_NEW"), "hostile");
        // The sources are written again in every round, so each case finds them whatever the case
        // before it did.
        WriteFile("spisotek.ini_NEW", "[update]\nurl=http://attacker/\n");
        WriteFile("SPISOTEK.INI_NEW", "[update]\nurl=http://attacker/\n");
        WriteFile("away.inf", "[FILES]\nCOUNT=1\nFILE1=" + c.file + "\nTARGET1=" + c.target + "\n");
        ::unlink("WUPDATE.LOG");
        rules_.Apply("away.inf", "");
        EXPECT_EQ(ReadFile(elsewhere.File("shared.dat")), before);
        EXPECT_EQ(ReadFile("spisotek.ini"), "[update]\nurl=http://genuine/\n");
        // Each refusal must appear in the log.
        EXPECT_NE(ReadFile("WUPDATE.LOG").find("upd unsafe file name:"), std::string::npos)
            << ReadFile("WUPDATE.LOG");
    }
    // {APP}\.. leads above the data folder as well.
    WriteFile("away.inf", "[FILES]\nCOUNT=1\nFILE1=shared.dat_NEW\nTARGET1=" + above + "\n");
    rules_.Apply("away.inf", "");
    // The outside shared.dat keeps its first text.
    EXPECT_EQ(ReadFile(elsewhere.File("shared.dat")), "old shared");
    // A TARGET inside the data folder is followed, links that stay inside included.
    fs::create_directory("dane");
    // A link inside the folder that points to another folder inside it.
    fs::create_directory_symlink("dane", "alias");
    WriteFile("dane/shared.dat", "old");
    WriteFile("away.inf", "[FILES]\nCOUNT=1\nFILE1=shared.dat_NEW\nTARGET1={APP}\\alias\n");
    rules_.Apply("away.inf", "");
    // The link is followed, so the new copy reaches dane/shared.dat through alias.
    EXPECT_EQ(ReadFile("dane/shared.dat"), "hostile");
}

}  // namespace
}  // namespace spisotek::webupdate::helper
