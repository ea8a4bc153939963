/*
 * Tests Confinement, which maps names written Windows-style or as absolute paths onto real paths
 * inside one data folder and refuses everything else. The fixture builds a real data folder beside
 * an outside folder, with links that lead out, back in, to nowhere and to files, plus two file
 * names that differ only in letter case. Folder resolves folder names, Target resolves a file to
 * be written relative to a folder, and Source resolves a file to be read, following links. Each
 * returns a Resolution that is true with a path, or false with a refusal.
 */
#include "webupdate/confine/confinement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "webupdate/test_support.h"

namespace spisotek::webupdate::confine {
namespace {

using webupdate::testing::TempDir;
using webupdate::testing::WriteFile;

// A data folder beside a sentinel folder, with the links a user (or an
// earlier update) might have left in it.
class ConfinementTest : public ::testing::Test {
  protected:
    // realpath removes any link in the temp path, so expected paths compare equal to what
    // Confinement reports; the last test shows it reports the data folder by its real path.
    void SetUp() override {
        char real[4096];
        ASSERT_NE(::realpath(scratch_.Path().c_str(), real), nullptr);
        root_ = std::string(real) + "/";
        data_ = root_ + "data/";
        outside_ = root_ + "outside/";
        ::mkdir(data_.c_str(), 0700);
        ::mkdir(outside_.c_str(), 0700);
        ::mkdir((data_ + "sub").c_str(), 0700);
        WriteFile(data_ + "baza.dat", "data");
        WriteFile(data_ + "Dup.dat", "one");
        // Dup.dat and DUP.dat differ only in case, so a lookup that ignores case finds two files
        // for one name.
        WriteFile(data_ + "DUP.dat", "two");
        WriteFile(outside_ + "secret", "secret");
        // Five links: a folder link out, a folder link back inside, a dangling link, a file link
        // out and a file link in.
        ASSERT_EQ(::symlink(outside_.c_str(), (data_ + "link").c_str()), 0);
        ASSERT_EQ(::symlink((data_ + "sub").c_str(), (data_ + "inlink").c_str()), 0);
        ASSERT_EQ(::symlink((root_ + "nowhere").c_str(), (data_ + "dangle").c_str()), 0);
        ASSERT_EQ(::symlink((outside_ + "secret").c_str(), (data_ + "filelink").c_str()), 0);
        ASSERT_EQ(::symlink((data_ + "baza.dat").c_str(), (data_ + "infilelink").c_str()), 0);
    }

    struct Case {
        std::string name;
        std::string path;  // empty: refused
    };

    TempDir scratch_;
    std::string root_, data_, outside_;
};

TEST_F(ConfinementTest, FoldersStayInsideTheDataFolder) {
    // The second argument lists names that Target refuses; Folder never consults them in these
    // cases.
    const Confinement rule(data_, {"WUPDATE.LOG"});
    // Backslashes become slashes, an existing folder matches in any case, and results end in a
    // slash. '..' is resolved against the text, so "new\..\sub" lands in sub although new does not
    // exist. Climbs above the folder, absolute paths elsewhere, links leading out or nowhere, and
    // backup folder names in any case are refused.
    const std::vector<Case> cases = {
        {"", data_},
        {".", data_},
        {data_ + ".", data_},
        {"sub", data_ + "sub/"},
        {"SUB\\", data_ + "sub/"},
        {"sub\\deeper\\new", data_ + "sub/deeper/new/"},
        {"sub\\..\\sub", data_ + "sub/"},
        {"inlink", data_ + "sub/"},
        {"new\\..\\sub", data_ + "sub/"},
        {outside_, ""},
        {"..\\outside", ""},
        {"sub\\..\\..\\outside", ""},
        {"new\\..\\..\\outside", ""},
        {"..", ""},
        {"/", ""},
        {"/etc", ""},
        {"link", ""},
        {"link\\deeper", ""},
        {"dangle", ""},
        {".spisotek-backup-1", ""},
        {"sub\\.SPISOTEK-BACKUP-x", ""},
    };
    for (const Case& c : cases) {
        const Resolution resolution = rule.Folder(c.name);
        // A Resolution converts to true only on success, and a refusal must carry a reason.
        EXPECT_EQ(static_cast<bool>(resolution), !c.path.empty()) << c.name;
        if (!c.path.empty()) {
            EXPECT_EQ(resolution.path, c.path) << c.name;
        } else {
            EXPECT_FALSE(resolution.refusal.empty()) << c.name;
        }
    }
}

TEST_F(ConfinementTest, TargetsAreNeverOutsideNorTheClientsOwnFiles) {
    // A protected name can be a path inside a subfolder; it is matched whatever its letter case or
    // separator.
    const Confinement rule(data_, {"WUPDATE.LOG", "logs/other.log"});
    // Dup.dat written exactly is taken, but dup.dat matches both Dup.dat and DUP.dat and is
    // refused. spisotek.ini is refused in any case although it is not listed. Empty names, ".",
    // ".." and a name ending in a separator are refused because a file name is needed.
    const std::vector<Case> cases = {
        {"baza.dat", data_ + "baza.dat"},
        // The one existing-name rule: a different letter case names the file that is there.
        {"BAZA.DAT", data_ + "baza.dat"},
        {"nowy.dat", data_ + "nowy.dat"},
        {"sub\\nowy.dat", data_ + "sub/nowy.dat"},
        {"inlink\\x", data_ + "sub/x"},
        // A final link is replaced, not followed.
        {"filelink", data_ + "filelink"},
        {"Dup.dat", data_ + "Dup.dat"},
        {"dup.dat", ""},
        {"spisotek.ini", ""},
        {"SPISOTEK.INI", ""},
        {"WUPDATE.LOG", ""},
        {"wupdate.log", ""},
        {"logs\\OTHER.log", ""},
        {".spisotek-backup-7\\baza.dat", ""},
        {"..\\x", ""},
        {"sub/../../x", ""},
        {"link/x", ""},
        {"dangle/x", ""},
        {outside_ + "x", ""},
        {"/etc/passwd", ""},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"sub/", ""},
    };
    for (const Case& c : cases) {
        const Resolution resolution = rule.Target(data_, c.name);
        EXPECT_EQ(static_cast<bool>(resolution), !c.path.empty()) << c.name;
        if (!c.path.empty()) {
            EXPECT_EQ(resolution.path, c.path) << c.name;
        }
    }
    // Relative to a folder the rule gave.
    const Resolution sub = rule.Folder("sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(rule.Target(sub.path, "x.dat").path, data_ + "sub/x.dat");
    EXPECT_FALSE(rule.Target(sub.path, "..\\..\\outside\\x"));
    EXPECT_FALSE(rule.Target(sub.path, "..\\SPISOTEK.ini"));
}

TEST_F(ConfinementTest, SourcesFollowTheirLinksAndMustEndInside) {
    // No protected names are given, since Source only reads.
    const Confinement rule(data_, {});
    // Unlike Target, a final link is followed: infilelink gives the file it points at, while
    // filelink ends outside and is refused, as are a dangling link and an empty name.
    const std::vector<Case> cases = {
        {"baza.dat", data_ + "baza.dat"},
        {"Baza.Dat", data_ + "baza.dat"},
        {data_ + "baza.dat", data_ + "baza.dat"},
        {"infilelink", data_ + "baza.dat"},
        {"inlink\\..\\baza.dat", data_ + "baza.dat"},
        {"filelink", ""},
        {"link\\secret", ""},
        {"..\\outside\\secret", ""},
        {outside_ + "secret", ""},
        {"/etc/passwd", ""},
        {"dangle", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const Resolution resolution = rule.Source(c.name);
        EXPECT_EQ(static_cast<bool>(resolution), !c.path.empty()) << c.name;
        if (!c.path.empty()) {
            EXPECT_EQ(resolution.path, c.path) << c.name;
        }
    }
}

TEST_F(ConfinementTest, TheDataFolderIsTakenByItsRealPathAndMustBeUsable) {
    // A link to the data folder is replaced by the real folder, trailing slash included, and
    // Target works from it.
    ASSERT_EQ(::symlink(data_.c_str(), (root_ + "via").c_str()), 0);
    const Confinement viaLink(root_ + "via", {});
    EXPECT_EQ(viaLink.DataFolder(), data_);
    EXPECT_EQ(viaLink.Target(viaLink.DataFolder(), "baza.dat").path, data_ + "baza.dat");
    // A relative path, a missing folder, a file and an empty string each leave DataFolder empty,
    // and then every resolution fails.
    for (const std::string& unusable :
         {std::string("relative/folder"), root_ + "missing", data_ + "baza.dat", std::string()}) {
        const Confinement rule(unusable, {});
        EXPECT_TRUE(rule.DataFolder().empty()) << unusable;
        EXPECT_FALSE(rule.Folder("")) << unusable;
        EXPECT_FALSE(rule.Target(unusable, "x")) << unusable;
        EXPECT_FALSE(rule.Source("x")) << unusable;
    }
}

}  // namespace
}  // namespace spisotek::webupdate::confine
