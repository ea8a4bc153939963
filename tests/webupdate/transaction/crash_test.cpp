// The power fails at every step of a multi-file update, and again at every
// step of the recovery that follows; after the next start's recovery the
// data folder holds exactly the old or exactly the new publication.
#include <gtest/gtest.h>

#include "crash_file_system.h"
#include "update_scenario.h"

namespace spisotek::webupdate::transaction {
namespace {

using testing::CrashFileSystem;
using testing::NewPublication;
using testing::OldPublication;
using testing::ReadTree;
using testing::RunUpdate;
using testing::TempDir;
using testing::Tree;
using testing::WriteTree;

struct Folders {
    TempDir dir;
    std::string data = dir.File("dane");
    std::string shadow = dir.File("cien");
    Folders() {
        std::filesystem::create_directory(data);
        std::filesystem::create_directory(shadow);
        WriteTree(data, OldPublication());
    }
};

int CleanRunOperations() {
    Folders folders;
    CrashFileSystem fs(folders.shadow);
    EXPECT_TRUE(RunUpdate(fs, folders.data));
    EXPECT_EQ(ReadTree(folders.data), NewPublication());
    return fs.Operations();
}

// Crashes the update at `updateStep`, then the first recovery at
// `recoveryStep` (0: it runs to its end); returns what the next start's
// recovery leaves, and in `recoveryOperations` how many operations that one made.
Tree AfterCrashes(int updateStep, int recoveryStep, bool& committed, int& recoveryOperations) {
    Folders folders;
    {
        CrashFileSystem fs(folders.shadow);
        fs.CrashAt(updateStep);
        committed = RunUpdate(fs, folders.data);
        fs.LoseUnsynced();
    }
    if (recoveryStep > 0) {
        CrashFileSystem fs(folders.shadow);
        fs.CrashAt(recoveryStep);
        Recover(fs, folders.data);
        fs.LoseUnsynced();
    }
    // The simulated disk again, without a failure: it does not wait for real syncs.
    CrashFileSystem fs(folders.shadow);
    const auto summary = Recover(fs, folders.data);
    EXPECT_TRUE(summary);
    recoveryOperations = fs.Operations();
    return ReadTree(folders.data);
}

TEST(PowerFailure, AtEveryStepOfAnUpdateLeavesOldOrNewAfterRecovery) {
    const int operations = CleanRunOperations();
    ASSERT_GT(operations, 50);
    int old = 0;
    int fresh = 0;
    for (int step = 1; step <= operations + 1; ++step) {
        SCOPED_TRACE("update stopped at step " + std::to_string(step));
        bool committed = false;
        int recoveryOperations = 0;
        const Tree once = AfterCrashes(step, 0, committed, recoveryOperations);
        if (once == OldPublication()) {
            EXPECT_FALSE(committed) << "a commit was reported before it was on the disk";
            ++old;
        } else {
            ASSERT_EQ(once, NewPublication()) << testing::Describe(once);
            ++fresh;
        }
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
}

// A second power failure during the recovery changes nothing of the outcome.
TEST(PowerFailure, AgainDuringTheRecoveryChangesNothingOfTheOutcome) {
    const int operations = CleanRunOperations();
    int interrupted = 0;
    for (int step = 1; step <= operations + 1; ++step) {
        SCOPED_TRACE("update stopped at step " + std::to_string(step));
        bool committed = false;
        int recoveryOperations = 0;
        const Tree once = AfterCrashes(step, 0, committed, recoveryOperations);
        for (int again = 1; again <= recoveryOperations; ++again) {
            SCOPED_TRACE("recovery stopped at step " + std::to_string(again));
            int ignored = 0;
            const Tree twice = AfterCrashes(step, again, committed, ignored);
            ASSERT_EQ(twice, once) << testing::Describe(twice);
            ++interrupted;
        }
    }
    EXPECT_GT(interrupted, operations);
}

// The simulation itself: unsynced bytes and folder entries are lost, synced ones kept.
TEST(PowerFailure, TheSimulatedDiskKeepsOnlyWhatWasSynced) {
    TempDir dir;
    const std::string data = dir.File("d");
    const std::string shadow = dir.File("s");
    std::filesystem::create_directory(data);
    std::filesystem::create_directory(shadow);
    testing::WriteFile(data + "/old", "old");
    CrashFileSystem fs(shadow);
    // A synced file whose folder entry was synced.
    auto kept = fs.CreateTempFile(data + "/");
    ASSERT_TRUE(kept);
    ASSERT_TRUE(fs.WriteAll(kept->fd, "kept", 4) && fs.Sync(kept->fd) && fs.Close(kept->fd));
    ASSERT_TRUE(fs.Rename(kept->path, data + "/kept") && fs.SyncPath(data));
    // Bytes appended without a sync.
    const int fd = fs.OpenForAppend(data + "/kept");
    ASSERT_TRUE(fs.WriteAll(fd, " more", 5) && fs.Close(fd));
    // A synced file whose entry was not synced, and a removal not synced.
    auto lost = fs.CreateTempFile(data + "/");
    ASSERT_TRUE(lost);
    ASSERT_TRUE(fs.WriteAll(lost->fd, "lost", 4) && fs.Sync(lost->fd) && fs.Close(lost->fd));
    ASSERT_TRUE(fs.Remove(data + "/old"));
    ASSERT_TRUE(fs.MakeFolder(data + "/new/deeper"));
    fs.LoseUnsynced();
    EXPECT_EQ(ReadTree(data), (Tree{{"kept", "file 420 kept"}, {"old", "file 420 old"}}))
        << testing::Describe(ReadTree(data));
    EXPECT_FALSE(fs.Status(data));
}

}  // namespace
}  // namespace spisotek::webupdate::transaction
