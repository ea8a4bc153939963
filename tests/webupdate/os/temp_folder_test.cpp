/*
 * Tests the private temporary folder and the temporary files made in it. PrivateTempFolder uses
 * XDG_RUNTIME_DIR when it is set and not empty, and otherwise a per-user folder under TMPDIR. It
 * must create the folder with mode 0700, or narrow an existing one to 0700, and it returns nothing
 * when the name is taken by a link or a file, or when the folder cannot be made. ScopedEnv changes
 * the environment for one case at a time, and ModeOf reads modes without following links.
 * CreateTempFile is checked for the shape of its names, for uniqueness and for failing on a
 * missing folder.
 */
#include "webupdate/os/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "webupdate/test_support.h"

namespace spisotek::webupdate::os {
namespace {

using testing::TempDir;

// Sets (or, with nothing, unsets) an environment variable for one test.
class ScopedEnv {
  public:
    // Keeps the current value before it is overwritten so the destructor can put it back; a
    // variable that was unset stays nullopt and is unset again on restore.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }
    // Copying is deleted because each copy would restore the old value again on its own
    // destruction.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // setenv with overwrite 1 replaces any existing value, and an empty optional string is set as
    // empty rather than unset, which the third case needs to test an empty XDG_RUNTIME_DIR.
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Borrows the caller's string, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Uses lstat, so a symbolic link reports its own mode and S_ISDIR is false for a link to a folder;
// a missing path yields 0, which fails both the directory and the permission checks.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(PrivateTempFolder, LivesUnderTheRuntimeFolderOrAPerUserFolderAndOnlyTheUserEntersIt) {
    TempDir dir;
    const std::string uidFolder = "spisotek-" + std::to_string(::geteuid());
    struct Case {
        std::optional<std::string> runtime;
        std::optional<std::string> tmpdir;
        std::string expected;
    };
    // Three cases: a set runtime folder gets a fixed subfolder; an unset one falls back to TMPDIR
    // plus the per-user name from the effective uid; an empty one also falls back, and a TMPDIR of
    // ".../tmp2/" gives ".../tmp2/" plus that name and "/", with no doubled slash.
    const Case cases[] = {
        {dir.File("run"), dir.File("tmp"), dir.File("run") + "/spisotek/"},
        {std::nullopt, dir.File("tmp"), dir.File("tmp") + "/" + uidFolder + "/"},
        {std::string(), dir.File("tmp2") + "/", dir.File("tmp2") + "/" + uidFolder + "/"},
    };
    ::mkdir(dir.File("run").c_str(), 0700);
    ::mkdir(dir.File("tmp").c_str(), 0777);
    ::mkdir(dir.File("tmp2").c_str(), 0777);
    for (const Case& c : cases) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        const auto folder = PrivateTempFolder();
        ASSERT_TRUE(folder) << c.expected;
        EXPECT_EQ(*folder, c.expected);
        EXPECT_TRUE(S_ISDIR(ModeOf(*folder)));
        // Masking with 0777 drops the type and special bits, leaving only the permission bits to
        // compare.
        EXPECT_EQ(ModeOf(*folder) & 0777, 0700u) << *folder;
        // Asking again finds the same folder.
        EXPECT_EQ(PrivateTempFolder(), folder);
    }
}

TEST(PrivateTempFolder, RefusesALinkOrAFileUnderItsNameAndClosesAnOpenFolderOfOurs) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
    const std::string name = dir.File("spisotek");

    // A link planted under the name (to a folder someone else could read) is never followed.
    ::mkdir(dir.File("elsewhere").c_str(), 0755);
    // Recording the link target's mode first shows the call did not follow the link and chmod the
    // folder it points to.
    const mode_t before = ModeOf(dir.File("elsewhere"));
    ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), name.c_str()), 0);
    EXPECT_FALSE(PrivateTempFolder());
    EXPECT_EQ(ModeOf(dir.File("elsewhere")), before);
    ::unlink(name.c_str());

    testing::WriteFile(name, "x");
    EXPECT_FALSE(PrivateTempFolder());
    ::unlink(name.c_str());

    // The existing folder is opened to 0777 with chmod because mkdir's mode is cut by the umask;
    // the call must accept it and narrow it to 0700.
    ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
    ::chmod(name.c_str(), 0777);
    ASSERT_TRUE(PrivateTempFolder());
    EXPECT_EQ(ModeOf(name) & 0777, 0700u);
}

TEST(PrivateTempFolder, NothingWhenTheFolderCannotBeMade) {
    TempDir dir;
    // The parent "missing" does not exist either, so the folder cannot be made and the call
    // returns nothing instead of creating the chain.
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.File("missing/deeper"));
    EXPECT_FALSE(PrivateTempFolder());
}

TEST(CreateTempFile, MakesANewWupdNameAndNeverReusesAnExistingOne) {
    TempDir dir;
    // Four uppercase hex digits between the fixed prefix and suffix.
    const std::regex shape("WUPD[0-9A-F]{4}\\.TMP");
    auto first = CreateTempFile(dir.Path());
    ASSERT_TRUE(first);
    // With a trailing slash on the folder, the path must still have one separator, which the
    // prefix check below verifies for both files.
    auto second = CreateTempFile(dir.Path() + "/");
    ASSERT_TRUE(second);
    EXPECT_NE(first->path, second->path);
    for (const TempFile* file : {&*first, &*second}) {
        const std::string name = file->path.substr(file->path.rfind('/') + 1);
        EXPECT_TRUE(std::regex_match(name, shape)) << name;
        EXPECT_EQ(file->path.substr(0, dir.Path().size() + 1), dir.Path() + "/");
        ::close(file->fd);
    }
    EXPECT_FALSE(CreateTempFile(dir.File("no-such-folder")));
}

}  // namespace
}  // namespace spisotek::webupdate::os
