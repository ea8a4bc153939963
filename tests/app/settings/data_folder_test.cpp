/*
 * Checks how ResolveDataFolder picks the folder a program reads its tables from: a folder given
 * explicitly, the program's own folder when data lies beside it, or a per-user folder seeded from
 * the installed share tree, falling back to the program's folder. The fixture gives each test a
 * fresh temporary tree with prefix/bin and home, plus helpers to write and read whole files. The
 * fault tests first run once on a counting file system to learn how many operations a clean copy
 * takes. They then fail or interrupt each operation in turn and check that every file ends whole
 * or absent. The last test starts four real command-line processes together against an empty home.
 */
#include "app/settings/data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "tools/directory_generator.h"
#include "webupdate/os/faulty_file_system.h"

extern char** environ;

namespace spisotek::app {
namespace {

namespace fs = std::filesystem;

class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel test runs and separate tests out of each
        // other's folders. The remove_all clears whatever an earlier crashed run left behind.
        root = fs::temp_directory_path() /
               ("spisotek-data-folder-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // This mirrors an installed layout: the program lives in prefix/bin and the shipped data,
        // which tests create when needed, in prefix/share/spisotek.
        fs::create_directories(root / "prefix" / "bin");
        fs::create_directories(root / "home");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& file, const std::string& text) {
        // The parent folders are made first, so a test can write a nested path such as
        // share/spisotek/baza.dat in one call.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The trailing slash matches the form ResolveDataFolder returns its paths in: "/srv/dane"
    // comes back as "/srv/dane/".
    std::string Bin() const { return (root / "prefix" / "bin").string() + "/"; }
    std::string Home() const { return (root / "home").string(); }

    fs::path root;
};

TEST_F(DataFolderTest, AnExplicitFolderWins) {
    Write(root / "prefix" / "bin" / "baza.dat", "portable");
    // A non-empty first argument is returned even though baza.dat sits beside the program.
    const DataFolder folder = ResolveDataFolder("/srv/dane", Bin(), Home(), "");
    EXPECT_EQ(folder.path, "/srv/dane/");
    EXPECT_EQ(folder.kind, DataFolderKind::kExplicit);
}

TEST_F(DataFolderTest, DataBesideTheProgramIsAPortableFolder) {
    Write(root / "prefix" / "bin" / "baza.dat", "portable");
    Write(root / "prefix" / "share" / "spisotek" / "baza.dat", "shipped");
    // With baza.dat in bin, the program's folder wins over the shipped tree. The check below shows
    // that no per-user folder was created.
    const DataFolder folder = ResolveDataFolder("", Bin(), Home(), "");
    EXPECT_EQ(folder.path, Bin());
    EXPECT_EQ(folder.kind, DataFolderKind::kPortable);
    EXPECT_FALSE(fs::exists(root / "home" / ".local"));
}

TEST_F(DataFolderTest, AnInstalledProgramSeedsTheUsersFolderOnceAndKeepsUpdates) {
    const fs::path shipped = root / "prefix" / "share" / "spisotek";
    Write(shipped / "baza.dat", "shipped data");
    Write(shipped / "firmy.dat", "shipped firms");
    fs::create_directories(shipped / "sub");
    // The XDG value goes in as an argument, not through the environment. A relative value such as
    // "xdg" falls back to home/.local/share, like an empty one.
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
        // Only files are seeded; the shipped subfolder is not carried over.
        EXPECT_FALSE(fs::exists(c.expected / "sub"));

        // An update replaced one file and the user's folder lost another.
        Write(c.expected / "baza.dat", "updated data");
        // The second resolve must restore the missing firmy.dat from the shipped tree, leave the
        // updated baza.dat alone, and leave no ".part" file.
        fs::remove(c.expected / "firmy.dat");
        ResolveDataFolder("", Bin(), Home(), c.xdg);
        EXPECT_EQ(Read(c.expected / "baza.dat"), "updated data");
        EXPECT_EQ(Read(c.expected / "firmy.dat"), "shipped firms");
        for (const auto& entry : fs::directory_iterator(c.expected)) {
            EXPECT_NE(entry.path().extension(), ".part");
        }
    }
}

TEST_F(DataFolderTest, WithoutDataOrAnInstalledTreeTheProgramsFolderIsUsed) {
    EXPECT_EQ(ResolveDataFolder("", Bin(), Home(), "").path, Bin());
    // An empty home still ends at the program's folder when there is neither portable data nor a
    // shipped tree.
    EXPECT_EQ(ResolveDataFolder("", Bin(), "", "").path, Bin());
}

// Bytes by their size and a digest, short enough to print.
std::string Digest(const std::string& bytes) {
    // The size is part of the string, so a failure message shows a length mismatch at a glance.
    // Two maps of these strings compare equal only when every size and hash matches.
    return std::to_string(bytes.size()) + " bytes, " +
           std::to_string(std::hash<std::string>()(bytes));
}

// Every file of a folder with the digest of its bytes.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
    // A std::map keeps names sorted, so two listings compare equal whatever order the directory
    // yields. Only the folder's top level is read.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            Digest(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

// A copy cut short at any step (a failed write, a full disk, a failed rename) leaves each file
// either whole or absent, never a half file under the data's name and no leftover of the copy;
// the next start completes the folder.
TEST_F(DataFolderTest, ACopyFailingAtAnyStepLeavesNoHalfFileAndTheNextStartCompletesIt) {
    const fs::path shipped = root / "prefix" / "share" / "spisotek";
    Write(shipped / "baza.dat", std::string(300000, 'b'));  // several writes long
    Write(shipped / "firmy.dat", "shipped firms");
    Write(shipped / "miejscowosci.dat", std::string(70000, 'm'));
    const auto expected = FolderFiles(shipped);
    const fs::path user = root / "home" / ".local" / "share" / "spisotek";

    // A clean run through a counting wrapper gives the number of operations a full seeding takes.
    // Each of them is then failed in turn, from 1 up to that count.
    webupdate::os::FaultyFileSystem counting(webupdate::os::RealFileSystem::Instance());
    ResolveDataFolder("", Bin(), Home(), "", counting);
    ASSERT_EQ(FolderFiles(user), expected);
    const int operations = counting.Operations();

    int incomplete = 0;
    for (int failing = 1; failing <= operations; ++failing) {
        SCOPED_TRACE("operation " + std::to_string(failing) + " fails");
        // Each round starts as a user who never ran the program, so every round repeats the whole
        // copy.
        fs::remove_all(user);
        webupdate::os::FaultyFileSystem faulty(webupdate::os::RealFileSystem::Instance());
        faulty.FailOperation(failing);
        const DataFolder folder = ResolveDataFolder("", Bin(), Home(), "", faulty);
        // The path is returned even when the seeding failed part way.
        EXPECT_EQ(folder.path, user.string() + "/");
        if (!fs::exists(user)) {
            ++incomplete;  // the folder itself could not be made
            continue;
        }
        auto seeded = FolderFiles(user);
        // When the removal of a copy's own name fails, that name stays beside the data, whole;
        // never a data file's name with a part of its bytes.
        std::vector<std::string> leftovers;
        // Log is 0-based while failing is 1-based. Only when a removal failed may a name starting
        // with "WUPD" remain, and its bytes must match some shipped file whole.
        if (faulty.Log()[failing - 1] == webupdate::os::FileOperation::kRemove) {
            for (const auto& [name, bytes] : seeded) {
                if (name.rfind("WUPD", 0) == 0) {
                    leftovers.push_back(name);
                    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                            [&](const auto& file) { return file.second == bytes; }))
                        << name;
                }
            }
        }
        for (const std::string& name : leftovers) {
            seeded.erase(name);
        }
        // Every other file must carry a shipped name with exactly the shipped bytes, so a
        // half-written file would show as a different size or digest.
        for (const auto& [name, bytes] : seeded) {
            ASSERT_EQ(expected.count(name), 1u) << name << " is no shipped file";
            EXPECT_EQ(bytes, expected.at(name)) << name;
        }
        // This counts rounds that left a shipped file missing, for the closing check that the
        // failures really cut copies short.
        incomplete += seeded.size() < expected.size() ? 1 : 0;

        // With no file system passed, this call uses the real one and must add whatever the failed
        // round did not copy.
        ResolveDataFolder("", Bin(), Home(), "");
        auto completed = FolderFiles(user);
        for (const std::string& name : leftovers) {
            completed.erase(name);
        }
        EXPECT_EQ(completed, expected);
    }
    // The failures reached the copies, not only steps that change nothing.
    EXPECT_GT(incomplete, 0);
}

// The real file system, running `interrupt` once when the `at`-th write begins: what another
// program does at that moment of a copy.
class InterruptedFileSystem final : public webupdate::os::FileSystem {
  public:
    // at is 1-based. The counter is at least 1 after its increment, so at 0 never interrupts and
    // the wrapper only counts.
    InterruptedFileSystem(int at, std::function<void()> interrupt)
        : at_(at), interrupt_(std::move(interrupt)) {}
    int Writes() const { return writes_; }

    bool WriteAll(int fd, const char* data, std::size_t size) override {
        // The interrupt runs before this write reaches the disk, so the other program's work falls
        // between two writes of the same copy.
        if (++writes_ == at_) {
            interrupt_();
        }
        return real_.WriteAll(fd, data, size);
    }
    std::optional<webupdate::os::TempFile> CreateTempFile(const std::string& d) override {
        return real_.CreateTempFile(d);
    }
    bool Close(int fd) override { return real_.Close(fd); }
    bool Rename(const std::string& f, const std::string& t) override { return real_.Rename(f, t); }
    bool Remove(const std::string& p) override { return real_.Remove(p); }
    std::optional<std::vector<std::string>> List(const std::string& f) override {
        return real_.List(f);
    }
    int OpenForAppend(const std::string& p) override { return real_.OpenForAppend(p); }
    std::optional<std::string> Read(const std::string& p, std::size_t l) override {
        return real_.Read(p, l);
    }
    bool MakeFolder(const std::string& p) override { return real_.MakeFolder(p); }
    bool Sync(int fd) override { return real_.Sync(fd); }
    std::optional<webupdate::os::FileInfo> Status(const std::string& p) override {
        return real_.Status(p);
    }
    bool HardLink(const std::string& e, const std::string& n) override {
        return real_.HardLink(e, n);
    }
    bool MakeSymbolicLink(const std::string& c, const std::string& n) override {
        return real_.MakeSymbolicLink(c, n);
    }
    std::optional<std::string> ReadSymbolicLink(const std::string& p) override {
        return real_.ReadSymbolicLink(p);
    }
    bool RemoveFolder(const std::string& p) override { return real_.RemoveFolder(p); }
    bool SetMode(const std::string& p, unsigned m) override { return real_.SetMode(p, m); }
    bool SyncPath(const std::string& p) override { return real_.SyncPath(p); }
    std::optional<std::uint64_t> FreeSpace(const std::string& p) override {
        return real_.FreeSpace(p);
    }

  private:
    // Every operation other than WriteAll goes straight to the process-wide real file system.
    webupdate::os::RealFileSystem& real_ = webupdate::os::RealFileSystem::Instance();
    int at_;
    std::function<void()> interrupt_;
    int writes_ = 0;
};

// A second program filling the same folder, or an update writing a data file, in the middle
// of each write of a copy: every file ends whole, the update's file is kept, and no copy's
// leftover remains.
TEST_F(DataFolderTest, AnotherProgramWritingDuringTheCopyWinsWholeAndNothingIsLeftBehind) {
    const fs::path shipped = root / "prefix" / "share" / "spisotek";
    Write(shipped / "baza.dat", std::string(300000, 'b'));
    Write(shipped / "miejscowosci.dat", std::string(70000, 'm'));
    const fs::path user = root / "home" / ".local" / "share" / "spisotek";
    const auto expected = FolderFiles(shipped);

    // With at set to 0 the interrupt never fires; this run only counts the writes of a clean copy.
    InterruptedFileSystem counting(0, [] {});
    ResolveDataFolder("", Bin(), Home(), "", counting);
    const int writes = counting.Writes();
    // More than two writes lets the later rounds interrupt in the middle of a file and not only at
    // its start.
    ASSERT_GT(writes, 2);

    const struct {
        const char* name;
        std::function<void()> meanwhile;
        const char* baza;  // what baza.dat holds at the end; nullptr: the shipped bytes
    } cases[] = {
        {"a second program starting", [&] { ResolveDataFolder("", Bin(), Home(), ""); }, nullptr},
        {"an update writing baza.dat", [&] { Write(user / "baza.dat", "updated"); }, "updated"},
    };
    for (const auto& c : cases) {
        for (int at = 1; at <= writes; ++at) {
            SCOPED_TRACE(std::string(c.name) + " at write " + std::to_string(at));
            fs::remove_all(user);
            InterruptedFileSystem interrupted(at, c.meanwhile);
            ResolveDataFolder("", Bin(), Home(), "", interrupted);
            auto want = expected;
            if (c.baza != nullptr) {
                // Only baza.dat changes in the expected listing, to the update's bytes;
                // miejscowosci.dat stays as shipped.
                want["baza.dat"] = Digest(c.baza);
            }
            EXPECT_EQ(FolderFiles(user), want);
        }
    }
}

// Several programs of an installed tree started at once by a user who never ran one: they
// fill the same folder together, each search reads whole tables, and the folder ends with
// exactly the shipped files.
TEST_F(DataFolderTest, ProgramsStartingAtOnceFillTheUsersFolderOnceWhole) {
    const fs::path shipped = root / "prefix" / "share" / "spisotek";
    fs::create_directories(shipped);
    tools::GeneratorOptions options;
    options.subscribers = 60000;  // megabytes, so the copies overlap
    tools::GenerateDirectory(shipped.string() + "/", options);
    const std::string cli = Bin() + "spisotek-cli";
    // Copying the built CLI into bin makes its own folder prefix/bin, with the shipped tree at
    // prefix/share beside it.
    fs::copy_file(std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli", cli);

    const std::vector<std::string> search = {"subscriber", "--surname", "NOWAK",
                                             "--locality", "Kra",       "--text"};
    std::vector<std::string> reference = {cli};
    reference.insert(reference.end(), search.begin(), search.end());
    // A run with --dir pointing at the shipped folder gives the output every concurrent run must
    // match.
    reference.insert(reference.end(), {"--dir", shipped.string()});
    const testing::ProgramRun expected = testing::RunProgram(reference);
    ASSERT_EQ(expected.status, 0) << expected.err;

    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        // HOME and XDG_DATA_HOME are dropped and HOME is set to the test's home, so each child
        // resolves to home/.local/share/spisotek.
        if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_DATA_HOME=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back("HOME=" + Home());
    std::vector<std::string> argv = {cli};
    argv.insert(argv.end(), search.begin(), search.end());
    std::vector<testing::ProgramStart> hows;
    std::vector<pid_t> running;
    // All four processes are started before any is awaited, so their seeding of the same empty
    // folder overlaps.
    for (int i = 0; i < 4; ++i) {
        // Each run gets its own output path under root, keeping the outputs of the four processes
        // apart.
        hows.emplace_back((root / ("out" + std::to_string(i))).string());
        hows.back().environment = environment;
        running.push_back(testing::StartProgram(argv, hows.back()));
        ASSERT_GT(running.back(), 0);
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
        const testing::ProgramRun run = testing::FinishProgram(running[i], hows[i]);
        EXPECT_EQ(run.status, 0) << "program " << i;
        EXPECT_EQ(run.out, expected.out) << "program " << i;
    }
    // The folder must end with exactly the shipped files and bytes: no extras, no temporary names,
    // no partial tables.
    EXPECT_EQ(FolderFiles(root / "home" / ".local" / "share" / "spisotek"), FolderFiles(shipped));
}

}  // namespace
}  // namespace spisotek::app
