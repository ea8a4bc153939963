/*
 * Tests ResolveDataFolder, which picks the folder for the program's data files from an explicit
 * folder, the program's bin folder, a home folder and an XDG_DATA_HOME value. Each test builds a
 * scratch prefix with bin, and sometimes share/spisotek, beside it, plus a home. It then checks
 * the returned path, which ends in a slash in every case shown, and its kind. The tested order is:
 * the explicit folder, then data beside the program, then a per-user folder seeded from
 * share/spisotek, then the program's folder.
 */
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace spisotek::platform {
namespace {

namespace fs = std::filesystem;

class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests apart; removing the
        // root first clears what a crashed earlier run left.
        root = fs::temp_directory_path() /
               ("spisotek-data-folder-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "prefix" / "bin");
        fs::create_directories(root / "home");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The trailing slash matches the form ResolveDataFolder returns, so the results compare as
    // plain strings.
    std::string Bin() const { return (root / "prefix" / "bin").string() + "/"; }
    std::string Home() const { return (root / "home").string(); }

    fs::path root;
};

TEST_F(DataFolderTest, AnExplicitFolderWins) {
    Write(root / "prefix" / "bin" / "baza.dat", "portable");
    // A portable baza.dat sits beside the program, yet the explicit folder still wins and gains a
    // trailing slash.
    const DataFolder folder = ResolveDataFolder("/srv/dane", Bin(), Home(), "");
    EXPECT_EQ(folder.path, "/srv/dane/");
    EXPECT_EQ(folder.kind, DataFolderKind::kExplicit);
}

TEST_F(DataFolderTest, DataBesideTheProgramIsAPortableFolder) {
    Write(root / "prefix" / "bin" / "baza.dat", "portable");
    Write(root / "prefix" / "share" / "spisotek" / "baza.dat", "shipped");
    const DataFolder folder = ResolveDataFolder("", Bin(), Home(), "");
    EXPECT_EQ(folder.path, Bin());
    EXPECT_EQ(folder.kind, DataFolderKind::kPortable);
    EXPECT_FALSE(fs::exists(root / "home" / ".local"));
}

TEST_F(DataFolderTest, AnInstalledProgramSeedsTheUsersFolderOnceAndKeepsUpdates) {
    const fs::path shipped = root / "prefix" / "share" / "spisotek";
    Write(shipped / "baza.dat", "shipped data");
    Write(shipped / "firmy.dat", "shipped firms");
    // The subdirectory in the shipped tree checks that only files are copied into the user's
    // folder.
    fs::create_directories(shipped / "sub");
    // Each case gives an XDG_DATA_HOME value and the folder it must lead to; a relative value
    // falls back to home/.local/share like an empty one.
    const struct {
        const char* name;
        std::string xdg;
        fs::path expected;
    } cases[] = {
        {"default", "", root / "home" / ".local" / "share" / "spisotek"},
        {"XDG_DATA_HOME", (root / "xdg").string(), root / "xdg" / "spisotek"},
        {"relative XDG_DATA_HOME is ignored", "xdg",
         root / "home" / ".local" / "share" / "spisotek"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(c.expected);  // a user who never started the program
        const DataFolder folder = ResolveDataFolder("", Bin(), Home(), c.xdg);
        EXPECT_EQ(folder.kind, DataFolderKind::kPerUser);
        EXPECT_EQ(folder.path, c.expected.string() + "/");
        EXPECT_EQ(Read(c.expected / "baza.dat"), "shipped data");
        EXPECT_EQ(Read(c.expected / "firmy.dat"), "shipped firms");
        EXPECT_FALSE(fs::exists(c.expected / "sub"));

        // An update replaced one file and the user's folder lost another.
        Write(c.expected / "baza.dat", "updated data");
        fs::remove(c.expected / "firmy.dat");
        // Only the copying done by this second call is checked: the changed file stays as it is,
        // and the missing one comes back from the shipped tree.
        ResolveDataFolder("", Bin(), Home(), c.xdg);
        EXPECT_EQ(Read(c.expected / "baza.dat"), "updated data");
        EXPECT_EQ(Read(c.expected / "firmy.dat"), "shipped firms");
        // A file left under a .part extension would fail this check.
        for (const auto& entry : fs::directory_iterator(c.expected)) {
            EXPECT_NE(entry.path().extension(), ".part");
        }
    }
}

TEST_F(DataFolderTest, WithoutDataOrAnInstalledTreeTheProgramsFolderIsUsed) {
    EXPECT_EQ(ResolveDataFolder("", Bin(), Home(), "").path, Bin());
    // An empty home still leads to the program's folder.
    EXPECT_EQ(ResolveDataFolder("", Bin(), "", "").path, Bin());
}

}  // namespace
}  // namespace spisotek::platform
