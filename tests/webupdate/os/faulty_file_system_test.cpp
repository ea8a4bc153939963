/*
 * Tests FaultyFileSystem, which passes each call to the real file system while counting and
 * logging it. It can make one numbered call, or every call of one kind, fail with EIO. Round makes
 * eight calls in order: create, write, close, rename, list, open, close, remove.
 */
#include "webupdate/os/faulty_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "webupdate/test_support.h"

namespace spisotek::webupdate::os {
namespace {

using testing::ReadFile;
using testing::TempDir;

// One round of every operation; true when each one succeeded.
bool Round(FileSystem& fs, const std::string& dir) {
    auto temp = fs.CreateTempFile(dir);
    if (!temp) {
        return false;
    }
    // Close runs even when the write failed, because it stands left of "&&"; the calls after it
    // are skipped once ok is false.
    bool ok = fs.WriteAll(temp->fd, "abc", 3);
    ok = fs.Close(temp->fd) && ok;
    ok = ok && fs.Rename(temp->path, dir + "/done");
    const auto names = fs.List(dir);
    ok = ok && names && std::find(names->begin(), names->end(), "done") != names->end();
    const int log = fs.OpenForAppend(dir + "/log");
    ok = ok && log >= 0 && fs.Close(log);
    ok = ok && fs.Remove(dir + "/done");
    return ok;
}

TEST(FaultyFileSystem, PassesEverythingThroughUntilToldToFail) {
    TempDir dir;
    FaultyFileSystem fs(RealFileSystem::Instance());
    ASSERT_TRUE(Round(fs, dir.Path()));
    // One full round is exactly eight operations.
    EXPECT_EQ(fs.Operations(), 8);
    EXPECT_EQ(fs.Log().front(), FileOperation::kCreateTemp);
    EXPECT_EQ(fs.Log().back(), FileOperation::kRemove);
}

TEST(FaultyFileSystem, FailsEachOperationInTurnAndOnlyThatOne) {
    for (int failing = 1; failing <= 8; ++failing) {
        TempDir dir;
        FaultyFileSystem fs(RealFileSystem::Instance());
        fs.FailOperation(failing);
        EXPECT_FALSE(Round(fs, dir.Path())) << failing;
        // Calls up to the failing one all happen, so the count reaches at least that number.
        EXPECT_GE(fs.Operations(), failing);
        fs.FailNothing();
        // A second round with no failures set must succeed on the same wrapper.
        EXPECT_TRUE(Round(fs, dir.Path())) << "later operations work again";
    }
}

TEST(FaultyFileSystem, FailsEveryOperationOfAKind) {
    TempDir dir;
    FaultyFileSystem fs(RealFileSystem::Instance());
    fs.FailEvery(FileOperation::kRename);
    auto temp = fs.CreateTempFile(dir.Path());
    ASSERT_TRUE(temp);
    EXPECT_TRUE(fs.WriteAll(temp->fd, "x", 1));
    EXPECT_TRUE(fs.Close(temp->fd));
    errno = 0;
    EXPECT_FALSE(fs.Rename(temp->path, dir.File("a")));
    // An injected failure sets errno to EIO.
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(fs.Rename(temp->path, dir.File("b")));
    // The failed renames leave the temp file and its content where they were.
    EXPECT_EQ(ReadFile(temp->path), "x");
}

}  // namespace
}  // namespace spisotek::webupdate::os
