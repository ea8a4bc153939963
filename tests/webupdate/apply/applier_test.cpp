// The one applier on its own: its rule table, the patch tool's command on
// each side, what each side leaves behind, and names placed by the rule,
// against real files in a real data folder.
#include "webupdate/apply/applier.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/apply/file_kind.h"
#include "webupdate/test_support.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate::apply {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

TEST(FileKindTest, KindsByNameAndWhatEachSideDoesWithThem) {
    struct Case {
        const char* name;
        FileKind kind;
    };
    const Case names[] = {
        {"Prog.exe_NEW", FileKind::kNewCopy},   {"pack.cab_new", FileKind::kNewCopy},
        {"a_NEW.txt", FileKind::kExpand},       {"UPDATE.INF", FileKind::kInstructionFile},
        {"baza.pat", FileKind::kPatch},         {"BAZA.PAT", FileKind::kPatch},
        {"pack.Cab", FileKind::kCabinet},       {"setup.EXE", FileKind::kProgram},
        {"dir.cab\\readme", FileKind::kExpand}, {"dir.cab/readme", FileKind::kExpand},
        {"baza.da_", FileKind::kExpand},        {"archive.cab.bak", FileKind::kExpand},
    };
    for (const Case& c : names) {
        EXPECT_EQ(KindOf(c.name), c.kind) << c.name;
    }

    // The engine applies cabinets and patches right after their transfer; the helper applies
    // every kind.
    struct Row {
        FileKind kind;
        const char* operation;
        Leftover engine;
        Leftover helper;
    };
    const Row rows[] = {
        {FileKind::kNewCopy, "rename", Leftover::kNotApplied, Leftover::kMovedIn},
        {FileKind::kInstructionFile, "inf", Leftover::kNotApplied, Leftover::kStays},
        {FileKind::kPatch, "patch", Leftover::kGoesAlways, Leftover::kGoesAlways},
        {FileKind::kCabinet, "cab extract", Leftover::kGoesAlways, Leftover::kGoesIfDone},
        {FileKind::kProgram, "execute", Leftover::kNotApplied, Leftover::kGoesAlways},
        {FileKind::kExpand, "lzexpand", Leftover::kNotApplied, Leftover::kStays},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.operation);
        EXPECT_EQ(RuleOf(r.kind).kind, r.kind);
        EXPECT_EQ(RuleOf(r.kind).operation, r.operation);
        EXPECT_EQ(LeftoverOf(Side::kEngine, r.kind), r.engine);
        EXPECT_EQ(LeftoverOf(Side::kHelper, r.kind), r.helper);
        EXPECT_EQ(Applies(Side::kEngine, r.kind), r.engine != Leftover::kNotApplied);
        EXPECT_TRUE(Applies(Side::kHelper, r.kind));
    }
}

// A data folder with the one rule, an applier per side, and the commands it ran.
class ApplierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = fs::canonical(scratch_.Path()).string() + "/data/";
        outside_ = fs::canonical(scratch_.Path()).string() + "/outside/";
        fs::create_directories(data_);
        fs::create_directories(outside_);
        rule_.emplace(data_, std::vector<std::string>{"WUPDATE.LOG"});
    }
    Applier Make(Side side, bool logging = false, bool keepApplied = false) {
        return Applier(side, *rule_, fs_,
                       {[this](const os::LaunchCommand& command) { ran_.push_back(command); },
                        [this](int milliseconds) { pauses_.push_back(milliseconds); }},
                       logging, keepApplied);
    }

    TempDir scratch_;
    std::string data_;
    std::string outside_;
    std::optional<confine::Confinement> rule_;
    os::FileSystem& fs_ = os::RealFileSystem::Instance();
    std::vector<os::LaunchCommand> ran_;
    std::vector<int> pauses_;
};

TEST_F(ApplierTest, ThePatchToolsCommandOnEachSide) {
    struct Case {
        Side side;
        bool logging;
        std::string name;
        std::string localFile;
        std::vector<std::string> words;
        std::string appended;
        std::string text;  // as the engine reports and runs it
    };
    const std::vector<Case> cases = {
        {Side::kEngine,
         false,
         "baza.pat",
         "dane/baza.dat",
         {"patcher.exe", "baza.pat", "dane/baza.dat"},
         "",
         "patcher.exe baza.pat dane/baza.dat"},
        {Side::kEngine,
         true,
         "baza.pat",
         "dane/baza.dat",
         {"patcher.exe", "-v", "baza.pat", "dane/baza.dat"},
         "WUPDATE.LOG",
         "patcher.exe -v baza.pat dane/baza.dat>> WUPDATE.LOG"},
        {Side::kEngine,
         false,
         "baza.pat",
         "moje dane/baza.dat",
         {"patcher.exe", "baza.pat", "moje dane/baza.dat"},
         "",
         "patcher.exe baza.pat \"moje dane/baza.dat\""},
        {Side::kEngine,
         true,
         "baza.pat",
         "baza.dat>>evil.txt",
         {"patcher.exe", "-v", "baza.pat", "baza.dat>>evil.txt"},
         "WUPDATE.LOG",
         "patcher.exe -v baza.pat \"baza.dat>>evil.txt\">> WUPDATE.LOG"},
        {Side::kEngine,
         false,
         "baza.pat",
         "a\tb",
         {"patcher.exe", "baza.pat", "a\tb"},
         "",
         "patcher.exe baza.pat \"a\tb\""},
        // The helper patches the program of the patch's name; the local file is not its.
        {Side::kHelper,
         false,
         "fix.pat",
         "ignored.dat",
         {"patcher.exe", "fix.pat", "fix.EXE"},
         "",
         "patcher.exe fix.pat fix.EXE"},
        {Side::kHelper,
         true,
         "sub\\Fix.PAT",
         "",
         {"patcher.exe", "-v", "sub\\Fix.PAT", "sub\\Fix.EXE"},
         "WUPDATE.LOG",
         "patcher.exe -v sub\\Fix.PAT sub\\Fix.EXE>> WUPDATE.LOG"},
        {Side::kHelper,
         false,
         "my fix.pat",
         "",
         {"patcher.exe", "my fix.pat", "my fix.EXE"},
         "",
         "patcher.exe \"my fix.pat\" \"my fix.EXE\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ran_.clear();
        Make(c.side, c.logging).RunPatchTool(c.name, c.localFile);
        ASSERT_EQ(ran_.size(), 1u);
        EXPECT_EQ(ran_[0].arguments, c.words);
        EXPECT_EQ(ran_[0].appendOutputTo, c.appended);
        EXPECT_EQ(CommandLineText(ran_[0]), c.text);
        // The text the engine runs is read back into the very same words.
        const os::LaunchCommand reread = os::ParseLaunchCommand(CommandLineText(ran_[0]));
        EXPECT_EQ(reread.arguments, c.words);
        EXPECT_EQ(reread.appendOutputTo, c.appended);
    }
    EXPECT_TRUE(pauses_.empty());
}

TEST_F(ApplierTest, WhatEachSideLeavesBehind) {
    struct Case {
        Side side;
        FileKind kind;
        bool done;
        bool keepApplied;
        bool stays;
    };
    const Case cases[] = {
        // The engine: a patch goes whatever its tool did, unless intermediate files are kept;
        // a cabinet that did not extract goes even then.
        {Side::kEngine, FileKind::kPatch, true, false, false},
        {Side::kEngine, FileKind::kPatch, true, true, true},
        {Side::kEngine, FileKind::kCabinet, true, false, false},
        {Side::kEngine, FileKind::kCabinet, true, true, true},
        {Side::kEngine, FileKind::kCabinet, false, false, false},
        {Side::kEngine, FileKind::kCabinet, false, true, false},
        {Side::kEngine, FileKind::kExpand, true, false, true},
        // The helper: a cabinet that failed stays for a later run; a program and a patch go;
        // instruction files and compressed sources stay.
        {Side::kHelper, FileKind::kCabinet, true, false, false},
        {Side::kHelper, FileKind::kCabinet, false, false, true},
        {Side::kHelper, FileKind::kPatch, false, false, false},
        {Side::kHelper, FileKind::kProgram, true, false, false},
        {Side::kHelper, FileKind::kInstructionFile, true, false, true},
        {Side::kHelper, FileKind::kExpand, true, false, true},
        {Side::kHelper, FileKind::kNewCopy, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(RuleOf(c.kind).operation) +
                     (c.side == Side::kEngine ? " engine" : " helper") +
                     (c.done ? " done" : " failed") + (c.keepApplied ? " kept" : ""));
        const std::string path = data_ + "applied.file";
        WriteFile(path, "bytes");
        EXPECT_TRUE(Make(c.side, false, c.keepApplied).Settle(c.kind, path, c.done));
        EXPECT_EQ(fs::exists(path), c.stays);
    }
    // A deletion that fails says so.
    errno = 0;
    EXPECT_FALSE(Make(Side::kHelper).Settle(FileKind::kProgram, data_ + "none.exe", true));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(ApplierTest, ExpandedNamesArePlacedByTheRule) {
    struct Case {
        const char* label;
        std::string name;
        std::string bytes;
        std::string expandedName;  // empty: none
        transfer::ExpandResult result;
        int error;
        std::string written;  // relative to the data folder; empty: nothing
    };
    const std::string good = CompressSzdd("new data", 't');
    const std::vector<Case> cases = {
        {"expanded beside its own folder's name", "sub/baza.da_", good, "sub/baza.dat",
         transfer::ExpandResult::kExpanded, 0, "sub/baza.dat"},
        {"the client's settings", "spisotek.in_", CompressSzdd("[update]\n", 'i'), "spisotek.ini",
         transfer::ExpandResult::kRefused, 0, ""},
        {"the log in another case", "wupdate.lo_", CompressSzdd("x", 'G'), "wupdate.loG",
         transfer::ExpandResult::kRefused, 0, ""},
        {"not compressed", "notes.txt", "plain text", "", transfer::ExpandResult::kNotCompressed, 0,
         ""},
        {"damaged", "cut.da_", good.substr(0, good.size() - 3), "cut.dat",
         transfer::ExpandResult::kCorrupt, EIO, ""},
        {"missing", "none.da_", "", "", transfer::ExpandResult::kFailed, ENOENT, ""},
    };
    fs::create_directories(data_ + "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = data_ + c.name;
        if (!c.bytes.empty()) {
            WriteFile(path, c.bytes);
        }
        const Expansion expansion = Make(Side::kHelper).Expand(c.name, path, data_);
        EXPECT_EQ(expansion.expandedName, c.expandedName);
        EXPECT_EQ(expansion.result, c.result);
        EXPECT_EQ(expansion.refused, c.result == transfer::ExpandResult::kRefused);
        EXPECT_EQ(expansion.error, c.error);
        if (!c.written.empty()) {
            EXPECT_EQ(ReadFile(data_ + c.written), "new data");
        }
        // The compressed file stays as it came.
        EXPECT_EQ(fs::exists(path), !c.bytes.empty());
        if (!c.bytes.empty()) {
            EXPECT_EQ(ReadFile(path), c.bytes);
        }
    }
    EXPECT_FALSE(fs::exists(data_ + "spisotek.ini"));
    EXPECT_FALSE(fs::exists(data_ + "wupdate.loG"));
    EXPECT_TRUE(fs::is_empty(outside_));
}

TEST_F(ApplierTest, ACabinetWithOneRefusedMemberIsRefusedWhole) {
    const std::string work = fs::canonical(scratch_.Path()).string() + "/cab/";
    fs::create_directories(work);
    WriteFile(work + "baza.dat", "new data");
    WriteFile(work + "SPISOTEK.INI", "[update]\nurl=http://attacker/\n");
    ASSERT_EQ(std::system(("cd '" + work + "' && gcab -c good.cab baza.dat >/dev/null && " +
                           "gcab -c bad.cab baza.dat SPISOTEK.INI >/dev/null")
                              .c_str()),
              0);
    WriteFile(data_ + "spisotek.ini", "[update]\nurl=http://genuine/\n");
    Applier applier = Make(Side::kEngine);
    EXPECT_FALSE(applier.ExtractCabinet(work + "bad.cab", data_));
    EXPECT_FALSE(fs::exists(data_ + "baza.dat"));
    EXPECT_EQ(ReadFile(data_ + "spisotek.ini"), "[update]\nurl=http://genuine/\n");
    EXPECT_TRUE(applier.ExtractCabinet(work + "good.cab", data_));
    EXPECT_EQ(ReadFile(data_ + "baza.dat"), "new data");
    EXPECT_FALSE(applier.ExtractCabinet(work + "missing.cab", data_));
}

TEST_F(ApplierTest, NewCopiesProgramsAndInstructionFiles) {
    // A new copy takes the old file's permissions and replaces it in one rename.
    WriteFile(data_ + "Prog.exe", "old");
    ::chmod((data_ + "Prog.exe").c_str(), 0751);
    WriteFile(data_ + "Prog.exe_NEW", "new");
    ::chmod((data_ + "Prog.exe_NEW").c_str(), 0600);
    Applier applier = Make(Side::kHelper);
    EXPECT_EQ(applier.ReplaceNewCopy(data_ + "Prog.exe_NEW", data_ + "Prog.exe"), 0);
    EXPECT_EQ(ReadFile(data_ + "Prog.exe"), "new");
    EXPECT_EQ(fs::status(data_ + "Prog.exe").permissions(), static_cast<fs::perms>(0751));
    EXPECT_EQ(applier.ReplaceNewCopy(data_ + "Prog.exe_NEW", data_ + "Prog.exe"), ENOENT);
    EXPECT_EQ(ReadFile(data_ + "Prog.exe"), "new");

    // A program is made runnable, run, and waited after.
    WriteFile(data_ + "setup.exe", "#!/bin/sh\n");
    ::chmod((data_ + "setup.exe").c_str(), 0600);
    EXPECT_TRUE(applier.RunProgram(data_ + "setup.exe"));
    ASSERT_EQ(ran_.size(), 1u);
    EXPECT_EQ(ran_[0].arguments, std::vector<std::string>{data_ + "setup.exe"});
    EXPECT_EQ(pauses_, std::vector<int>{500});
    EXPECT_NE(fs::status(data_ + "setup.exe").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_FALSE(applier.RunProgram(data_ + "none.exe"));
    EXPECT_EQ(ran_.size(), 1u);

    // An instruction file's entries, as far as COUNT reaches and the file has them.
    WriteFile(data_ + "a.inf",
              "[FILES]\r\nCOUNT=3 ; three\r\nFILE1=x.cab\r\nTARGET1={APP}\\data\r\n"
              "FILE3=y_NEW\r\nFILE4=beyond_NEW\r\n");
    const InstructionFile read = applier.ReadInstructions(data_ + "a.inf");
    EXPECT_EQ(read.status, InstructionFile::Status::kRead);
    ASSERT_EQ(read.instructions.size(), 2u);
    EXPECT_EQ(read.instructions[0].file, "x.cab");
    EXPECT_EQ(read.instructions[0].target, "{APP}\\data");
    EXPECT_EQ(read.instructions[1].file, "y_NEW");
    EXPECT_EQ(read.instructions[1].target, "");
    struct stat info {};
    ASSERT_EQ(::stat((data_ + "a.inf").c_str(), &info), 0);
    EXPECT_EQ(read.identity, std::make_pair(info.st_dev, info.st_ino));
    EXPECT_EQ(applier.ReadInstructions(data_ + "none.inf").status,
              InstructionFile::Status::kMissing);
}

}  // namespace
}  // namespace spisotek::webupdate::apply
