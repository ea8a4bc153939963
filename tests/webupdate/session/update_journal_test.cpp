/*
 * Tests UpdateJournal against a real temporary folder holding two data files, a log and a
 * subfolder. The journal is started with Begin over a list of folders and names to leave out; the
 * test then changes the files, and Undo must bring them back. Letting the journal go out of scope
 * without Undo must keep the new files and leave no extra entries behind. The last test checks the
 * same rollback through UpdateSteps::Download, whose scripted download step can fail and then
 * succeed.
 */
#include "webupdate/session/update_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>

#include "webupdate/session/scripted_engine.h"
#include "webupdate/session/update_settings.h"
#include "webupdate/session/update_steps.h"

namespace spisotek::webupdate::session::testing {
namespace {

// Truncates and writes in binary mode, so earlier, longer contents never survive in the tail.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces a file the way the engine does: a new file renamed over it.
void Replace(const std::string& path, const std::string& text) {
    Write(path + ".new", text);
    // ASSERT_EQ in a void helper ends only this helper on failure, not the calling test.
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
}

// Lists hidden and system entries too, so a leftover backup or temporary name cannot hide from the
// comparisons.
std::vector<std::string> Entries(const std::string& folder) {
    QStringList names = QDir(QString::fromStdString(folder))
                            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                       QDir::Hidden | QDir::System);
    // QStringList::sort is case-sensitive, so upper-case "WUPDATE.LOG" sorts before the lower-case
    // names in every expected list.
    names.sort();
    std::vector<std::string> result;
    for (const QString& name : names) {
        result.push_back(name.toStdString());
    }
    return result;
}

class UpdateJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Uses the local 8-bit encoding of the path and a trailing slash, so file names can be
        // appended directly.
        root_ = QFile::encodeName(dir_.path()).toStdString() + "/";
        Write(root_ + "baza.dat", "stara baza");
        Write(root_ + "firmy.dat", "stare firmy");
        Write(root_ + "WUPDATE.LOG", "line 1\n");
        ASSERT_EQ(::mkdir((root_ + "obrazy").c_str(), 0700), 0);
        Write(root_ + "obrazy/tlo.jpg", "stary obraz");
    }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(UpdateJournalTest, UndoPutsReplacedFilesBackAndRemovesNewOnesButKeepsTheLog) {
    UpdateJournal journal;
    // The folders end in a slash, a backslash, or name a folder that does not exist yet;
    // "WUPDATE.LOG" is the one name left out.
    ASSERT_TRUE(journal.Begin({root_, root_ + "obrazy\\", root_ + "nowy/"}, {"WUPDATE.LOG"}));
    Replace(root_ + "baza.dat", "nowa baza");
    Replace(root_ + "obrazy/tlo.jpg", "nowy obraz");
    Write(root_ + "miejscowosci.dat", "nowa lista");
    ASSERT_EQ(::mkdir((root_ + "nowy").c_str(), 0700), 0);
    Write(root_ + "nowy/plik", "x");
    Write(root_ + "WUPDATE.LOG", "line 1\nline 2\n");
    ::unlink((root_ + "firmy.dat").c_str());

    EXPECT_TRUE(journal.Undo());
    EXPECT_EQ(ReadFile(root_ + "baza.dat"), "stara baza");
    EXPECT_EQ(ReadFile(root_ + "firmy.dat"), "stare firmy");
    EXPECT_EQ(ReadFile(root_ + "obrazy/tlo.jpg"), "stary obraz");
    // The excluded log keeps its second line through Undo.
    EXPECT_EQ(ReadFile(root_ + "WUPDATE.LOG"), "line 1\nline 2\n");
    // "miejscowosci.dat" is gone and "nowy" is still listed; the next line shows it is left empty.
    EXPECT_EQ(Entries(root_),
              (std::vector<std::string>{"WUPDATE.LOG", "baza.dat", "firmy.dat", "nowy", "obrazy"}));
    EXPECT_TRUE(Entries(root_ + "nowy").empty());
    EXPECT_EQ(Entries(root_ + "obrazy"), std::vector<std::string>{"tlo.jpg"});
}

TEST_F(UpdateJournalTest, DiscardLeavesTheNewFilesAndNoBackup) {
    {
        UpdateJournal journal;
        ASSERT_TRUE(journal.Begin({root_}, {}));
        Replace(root_ + "baza.dat", "nowa baza");
    }
    EXPECT_EQ(ReadFile(root_ + "baza.dat"), "nowa baza");
    // No entry beyond the fixture's four remains, so discarding leaves no backup in the data
    // folder.
    EXPECT_EQ(Entries(root_),
              (std::vector<std::string>{"WUPDATE.LOG", "baza.dat", "firmy.dat", "obrazy"}));
}

TEST_F(UpdateJournalTest, AFailedDownloadStepLeavesTheDataFolderAsItWas) {
    ScriptedEngine engine;
    engine.webUpdate.SetDataFolder(root_);
    engine.files = {{"baza.dat"}, {"firmy.dat"}};
    // The step replaces a file and then reports failure, so Download has a change to roll back.
    engine.download = [this](ScriptedEngine&) {
        Replace(root_ + "baza.dat", "nowa baza");
        return -1;
    };
    UpdateSteps steps(engine);
    steps.BuildFiles();
    EXPECT_FALSE(steps.Download());
    // An empty NotRestored list means every changed file was put back.
    EXPECT_TRUE(steps.NotRestored().empty());
    EXPECT_TRUE(engine.webUpdate.Aborted());
    EXPECT_EQ(ReadFile(root_ + "baza.dat"), "stara baza");

    // The same steps object is reused, so a second Download after a failed one must also work.
    engine.download = [this](ScriptedEngine&) {
        Replace(root_ + "baza.dat", "nowa baza");
        return 0;
    };
    EXPECT_TRUE(steps.Download());
    EXPECT_EQ(ReadFile(root_ + "baza.dat"), "nowa baza");
    // After a successful download, no journal or backup entry is left beside the data files.
    EXPECT_EQ(Entries(root_),
              (std::vector<std::string>{"WUPDATE.LOG", "baza.dat", "firmy.dat", "obrazy"}));
}

}  // namespace
}  // namespace spisotek::webupdate::session::testing
