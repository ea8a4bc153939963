// Names a hostile server gives, against every place of the engine that turns
// one into a local path: nothing may appear or change outside the data folder
// (a sentinel folder beside it and the test's home folder stay as they were),
// the client's own files stay as they were, and the update fails before
// anything is replaced.
#include <sys/stat.h>

#include <filesystem>

#include "apply_test_support.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate::apply_test {
namespace {

namespace fs = std::filesystem;

// Every entry below `root` with its contents (links as their targets), for "unchanged" checks.
std::vector<std::pair<std::string, std::string>> Tree(const std::string& root) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const std::string path = it->path().string();
        if (it->is_symlink()) {
            entries.emplace_back(path, "-> " + fs::read_symlink(it->path()).string());
        } else if (it->is_regular_file()) {
            entries.emplace_back(path, ReadFile(path));
        } else {
            entries.emplace_back(path, "(folder)");
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

class HostileNamesTest : public ApplyTest {
  protected:
    void SetUp() override {
        ApplyTest::SetUp();
        outside_ = scratch_.Sub("outside");
        home_ = scratch_.Sub("home");
        const char* old = std::getenv("HOME");
        oldHome_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("HOME", home_.c_str(), 1);
        WriteFile(outside_ + "victim.dat", "the user's own file");
        WriteFile(home_ + ".profile", "the user's shell start-up file");
        fs::create_directory_symlink(outside_, work_ + "link");
        fs::create_directory_symlink(home_, work_ + "homelink");
        WriteFile(work_ + "spisotek.ini", kSettings);
        WriteFile(work_ + "baza.dat", "old data");
        engine_.SetDataFolder(work_);
        engine_.SetApplyPatch(true);
        engine_.SetExtractCAB(true);
        engine_.SetUpdateUpdate(wuuSilent);
    }
    void TearDown() override {
        if (oldHome_) {
            ::setenv("HOME", oldHome_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
        ApplyTest::TearDown();
    }

    // One file entry; `keys` are extra lines of its section.
    std::string Entry(int number, const std::string& name, const std::string& keys) {
        return "[file" + std::to_string(number) + "]\nurl=" + Address(name) + "\n" + keys;
    }
    std::string Control(const std::vector<std::string>& entries, const std::string& extra = {}) {
        std::string text = extra + "[files]\ncount=" + std::to_string(entries.size()) + "\n";
        for (const std::string& entry : entries) {
            text += entry;
        }
        return text;
    }
    std::string Cabinet(const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string dir = scratch_.Sub("cabwork");
        std::string list;
        for (const auto& [name, data] : files) {
            fs::create_directories(fs::path(dir + name).parent_path());
            WriteFile(dir + name, data);
            list += " '" + name + "'";
        }
        EXPECT_TRUE(RunIn(dir, "gcab -c -z out.cab" + list));
        const std::string cab = ReadFile(dir + "out.cab");
        fs::remove_all(dir);
        return cab;
    }

    static constexpr char kSettings[] = "[update]\r\nurl=http://127.0.0.1:1/genuine.inf\r\n";
    std::string outside_, home_;
    std::optional<std::string> oldHome_;
};

TEST_F(HostileNamesTest, NoNameLeadsOutOfTheDataFolderOrToTheClientsOwnFiles) {
    Publish("evil.dat", "planted");
    Publish("spisotek.ini", "[update]\r\nurl=http://attacker.example/x.inf\r\n");
    Publish("SPISOTEK.INI", "[update]\r\nurl=http://attacker.example/x.inf\r\n");
    Publish("WUPDATE.log", "forged log");
    Publish("SpIsOtEk.In_", CompressSzdd("[update]\r\nurl=http://attacker/\r\n", 'i'));
    Publish("escape.cab", Cabinet({{"link/evil.dat", "planted"}}));
    Publish("own.cab", Cabinet({{"Spisotek.ini", "[update]\r\nurl=http://attacker/\r\n"}}));
    Publish("home.cab", Cabinet({{"homelink/.profile", "planted"}}));
    Publish("baza.pat", "patch");
    // The patch tool would leave its mark if it ran.
    WriteFile(work_ + "patcher.exe", "#!/bin/sh\necho ran > patcher-ran.txt\n");
    ::chmod((work_ + "patcher.exe").c_str(), 0755);

    struct Case {
        const char* label;
        std::string name;
        std::string keys;  // of its section
    };
    const std::vector<Case> cases = {
        {"absolute target folder", "evil.dat", "targetdir=" + outside_ + "\n"},
        {"target folder above the data folder", "evil.dat", "targetdir={APP}\\..\\outside\n"},
        {"target folder through a link", "evil.dat", "targetdir=link\n"},
        {"target folder in the home folder", "evil.dat", "targetdir=" + home_ + "\n"},
        {"the settings file", "spisotek.ini", ""},
        {"the settings file in capitals", "SPISOTEK.INI", ""},
        {"the update log", "WUPDATE.log", ""},
        {"a compressed file expanding to the settings file", "SpIsOtEk.In_", "compressed=1\n"},
        {"a cabinet member through a link", "escape.cab", ""},
        {"a compressed cabinet member through a link", "escape.cab", "compressed=1\n"},
        {"a cabinet member naming the settings file", "own.cab", ""},
        {"a cabinet member into the home folder", "home.cab", ""},
        {"a patch for a file outside", "baza.pat", "localversion=" + outside_ + "victim.dat\n"},
        {"a patch for a file above the data folder", "baza.pat",
         "localversion={APP}\\..\\outside\\victim.dat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto outsideBefore = Tree(outside_);
        const auto homeBefore = Tree(home_);
        ::unlink((work_ + "WUPDATE.LOG").c_str());
        // A harmless entry first: a refused name fails the update before it is fetched.
        ReadControl(Control({Entry(1, "evil.dat", ""), Entry(2, c.name, c.keys)}));
        ASSERT_EQ(engine_.BuildFileList(), 2);
        EXPECT_EQ(engine_.DownloadFiles(), -1);
        EXPECT_TRUE(engine_.Failure().cause == FailureCause::kRefusedName ||
                    engine_.Failure().cause == FailureCause::kBadArchive);
        EXPECT_EQ(Tree(outside_), outsideBefore);
        EXPECT_EQ(Tree(home_), homeBefore);
        EXPECT_EQ(ReadFile(work_ + "spisotek.ini"), kSettings);
        EXPECT_FALSE(Exists(work_ + "patcher-ran.txt"));
        EXPECT_NE(ReadFile(work_ + "WUPDATE.LOG").find("refused"), std::string::npos)
            << ReadFile(work_ + "WUPDATE.LOG");
        engine_.StopConnection();
        ::unlink((work_ + "evil.dat").c_str());
    }
}

// What a server names to be read decides nothing outside the data folder: a file of the
// user's elsewhere counts as missing (its date, size and checksum stay unknown to the
// server), and the program the helper is to start again must lie inside.
TEST_F(HostileNamesTest, NamesReadOrStartedStayInsideTheDataFolder) {
    Publish("a.dat", "new");
    // The outside file is newer than the entry's date: were it read, the entry would go.
    ReadControl(
        Control({Entry(1, "a.dat", "date=01/01/2001\nlocalversion=" + outside_ + "victim.dat\n"),
                 Entry(2, "a.dat", "date=01/01/2001\nlocalversion=link\\victim.dat\n")}));
    ASSERT_EQ(engine_.BuildFileList(), 2);
    EXPECT_EQ(engine_.CheckFileList(), 0);
    EXPECT_EQ(engine_.FileList().Count(), 2);
    // The whole update's localversion alike: a file outside counts as missing.
    ReadControl("[update]\ndate=01/01/2001\nlocalversion=" + outside_ + "victim.dat\n");
    EXPECT_EQ(engine_.CheckVersion(), 6);
    EXPECT_EQ(engine_.UpdateLocalFile(), "");

    for (const std::string& program :
         {std::string("..\\outside\\prog"), outside_ + "prog", std::string("link/prog")}) {
        SCOPED_TRACE(program);
        // Signed: the operator's word, and still no program outside the data folder.
        ReadSignedControl("[application]\nappupdate=1\nappname=" + program + "\nappcomps=a.dat\n");
        EXPECT_FALSE(engine_.ApplicationUpdate());
    }
    ReadSignedControl("[application]\nappupdate=1\nappname=spisotek\nappcomps=a.dat\n");
    EXPECT_TRUE(engine_.ApplicationUpdate());
}

// Targets follow the one existing-name rule reads use: an entry named in another letter
// case replaces the file the program reads, and no second file appears beside it.
TEST_F(HostileNamesTest, TargetsFollowTheExistingNameInAnyLetterCase) {
    Publish("BAZA.DAT", "new data");
    fs::create_directory(work_ + "Dane");
    WriteFile(work_ + "Dane/miasta.dat", "old towns");
    Publish("MIASTA.DAT", "new towns");
    ReadControl(Control({Entry(1, "BAZA.DAT", ""), Entry(2, "MIASTA.DAT", "targetdir=DANE\n")}));
    ASSERT_EQ(engine_.BuildFileList(), 2);
    ASSERT_EQ(engine_.DownloadFiles(), 0);
    EXPECT_EQ(ReadFile(work_ + "baza.dat"), "new data");
    EXPECT_FALSE(Exists(work_ + "BAZA.DAT"));
    EXPECT_EQ(ReadFile(work_ + "Dane/miasta.dat"), "new towns");
    EXPECT_FALSE(Exists(work_ + "DANE"));
}

// An installed program's own files lie outside its data folder and belong to its package:
// entries for them are skipped with a clear line while the data still updates. A portable
// folder (the program beside its data) takes them.
TEST_F(HostileNamesTest, ProgramFilesUpdateOnlyInAPortableFolder) {
    Publish("baza.dat", "new data");
    Publish("spisotek", "new program");
    const std::string control = Control({Entry(1, "baza.dat", ""), Entry(2, "spisotek", "")},
                                        "[application]\nappupdate=1\nappname=spisotek\n"
                                        "appcomps=spisotek\n");
    struct Case {
        const char* label;
        std::string programFolder;
        bool programTaken;
    };
    const Case cases[] = {
        {"installed", scratch_.Sub("bin"), false},
        {"portable", work_, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::unlink((work_ + "spisotek").c_str());
        ::unlink((work_ + "WUPDATE.LOG").c_str());
        WriteFile(work_ + "baza.dat", "old data");
        engine_.SetProgramFolder(c.programFolder);
        // Signed by the operator: only then may an update replace the program at all.
        ReadSignedControl(control);
        ASSERT_EQ(engine_.BuildFileList(), 2);
        EXPECT_EQ(engine_.DownloadFiles(), 0);
        EXPECT_EQ(ReadFile(work_ + "baza.dat"), "new data");
        EXPECT_EQ(Exists(work_ + "spisotek"), c.programTaken);
        EXPECT_EQ(engine_.RestartNeeded(), c.programTaken);
        EXPECT_EQ(ReadFile(work_ + "WUPDATE.LOG")
                          .find("Skipped spisotek: a file of the installed program, which its "
                                "package updates") != std::string::npos,
                  !c.programTaken);
        engine_.StopConnection();
    }
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
