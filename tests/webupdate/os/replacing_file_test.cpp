#include "webupdate/os/replacing_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "webupdate/os/faulty_file_system.h"
#include "webupdate/test_support.h"

namespace spisotek::webupdate::os {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Every name in the folder with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    return files;
}

enum class Placing { kReplace, kIfAbsent };

bool Place(FileSystem& fs, const std::string& target, const std::string& bytes, Placing placing) {
    auto file = ReplacingFile::Create(fs, target);
    if (!file || !file->Write(bytes.substr(0, 3)) || !file->Write(bytes.substr(3))) {
        return false;
    }
    return placing == Placing::kReplace ? file->Commit() : file->CommitIfAbsent();
}

// Where the target stood before, what the new file does with it; also where hard links fail
// (a file system without them), which the absent-only placing must survive.
TEST(ReplacingFile, PlacesTheWholeFileOrLeavesTheTargetAsItWas) {
    const struct {
        const char* name;
        Placing placing;
        bool targetBefore;
        bool linksFail;
        bool placed;
        const char* after;
    } cases[] = {
        {"replace over a file", Placing::kReplace, true, false, true, "new bytes"},
        {"replace where none is", Placing::kReplace, false, false, true, "new bytes"},
        {"if absent, none is", Placing::kIfAbsent, false, false, true, "new bytes"},
        {"if absent, one is", Placing::kIfAbsent, true, false, false, "old"},
        {"if absent without links, none is", Placing::kIfAbsent, false, true, true, "new bytes"},
        {"if absent without links, one is", Placing::kIfAbsent, true, true, false, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.Path() + "/baza.dat";
        if (c.targetBefore) {
            WriteFile(target, "old");
        }
        FaultyFileSystem fs(RealFileSystem::Instance());
        if (c.linksFail) {
            fs.FailEvery(FileOperation::kHardLink);
        }
        errno = 0;
        EXPECT_EQ(Place(fs, target, "new bytes", c.placing), c.placed);
        if (!c.placed) {
            EXPECT_EQ(errno, EEXIST);
        }
        // Nothing but the target: the new file went in place or away.
        EXPECT_EQ(Files(dir.Path()), (std::map<std::string, std::string>{{"baza.dat", c.after}}));
    }
}

// Each operation failing in turn: the target is the old file or the whole new one, and no
// new file is left beside it.
TEST(ReplacingFile, AFailureAtAnyStepLeavesTheOldFileOrTheWholeNewOne) {
    for (const Placing placing : {Placing::kReplace, Placing::kIfAbsent}) {
        for (const bool targetBefore : {true, false}) {
            TempDir counting;
            FaultyFileSystem count(RealFileSystem::Instance());
            ASSERT_TRUE(Place(count, counting.Path() + "/x", "new bytes", placing));
            for (int failing = 1; failing <= count.Operations(); ++failing) {
                SCOPED_TRACE("placing " + std::to_string(static_cast<int>(placing)) +
                             ", target before " + std::to_string(targetBefore) + ", operation " +
                             std::to_string(failing));
                TempDir dir;
                const std::string target = dir.Path() + "/baza.dat";
                if (targetBefore) {
                    WriteFile(target, "old");
                }
                FaultyFileSystem fs(RealFileSystem::Instance());
                fs.FailOperation(failing);
                const bool placed = Place(fs, target, "new bytes", placing);
                auto files = Files(dir.Path());
                // When the removal of the new file's own name fails, that name stays, whole.
                if (fs.Log()[failing - 1] == FileOperation::kRemove) {
                    std::erase_if(files, [](const auto& file) {
                        return file.first != "baza.dat" && file.second == "new bytes";
                    });
                }
                const bool keepsOld = targetBefore && (!placed || placing == Placing::kIfAbsent);
                if (keepsOld) {
                    EXPECT_EQ(files, (std::map<std::string, std::string>{{"baza.dat", "old"}}));
                } else if (placed) {
                    EXPECT_EQ(files,
                              (std::map<std::string, std::string>{{"baza.dat", "new bytes"}}));
                } else {
                    EXPECT_TRUE(files.empty()) << files.begin()->first;
                }
            }
        }
    }
}

}  // namespace
}  // namespace spisotek::webupdate::os
