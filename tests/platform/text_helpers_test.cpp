/*
 * Checks the platform text helpers against fixed inputs: ASCII-only case mapping and comparison,
 * trimming of control and blank bytes, strict one-sequence UTF-8 decoding and validation, and
 * whole-file reading with a size limit. The file-reading cases run in a temporary folder that the
 * fixture creates before each test and removes after it, so each test can make regular files, an
 * empty file and a FIFO by name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ascii.h"
#include "platform/read_file.h"
#include "platform/utf8.h"

namespace spisotek::platform {
namespace {

TEST(Ascii, UpperCasesOnlyAsciiLettersAndComparesTheSameWay) {
    EXPECT_EQ(ToUpperAscii("abc xyz 09 {}"), "ABC XYZ 09 {}");
    // Windows-1250 letters stay as they are: "ąż" here.
    EXPECT_EQ(ToUpperAscii("a\xb9\xbfz"), "A\xb9\xbfZ");
    struct Case {
        const char* text;
        const char* prefix;
        bool starts;
        bool equal;
    };
    // The last case shows that an empty prefix both starts and equals an empty text.
    const Case cases[] = {
        {"HTTP://host", "http://", true, false},
        {"http", "HTTP", true, true},
        {"htt", "http", false, false},
        {"\xb9", "\xa5", false, false},  // ą and Ą differ: not ASCII
        {"", "", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartsWithIgnoringAsciiCase(c.text, c.prefix), c.starts) << c.text;
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.text, c.prefix), c.equal) << c.text;
    }
}

TEST(Ascii, TrimsControlsAndBlanksButNotTheNoBreakSpace) {
    // Tab, CR, LF, space and control bytes such as 0x01 and 0x1f are cut from both ends, while the
    // inner space in the next cases stays.
    EXPECT_EQ(TrimControls(" \t\x01KOW\x1f \r\n"), "KOW");
    EXPECT_EQ(TrimControls("   "), "");
    EXPECT_EQ(TrimControls("A B"), "A B");
    // 0xA0 lies above the ASCII range, so it counts as text and is kept at both ends.
    EXPECT_EQ(TrimControls("\xa0X\xa0"), "\xa0X\xa0");
}

TEST(Utf8, DecodesStrictlyOneSequenceAtATime) {
    struct Case {
        std::string text;
        bool valid;
        char32_t first;
        std::size_t length;
    };
    const Case cases[] = {
        {"A", true, U'A', 1},
        {"\xc5\x82", true, U'\u0142', 2},
        {"\xe2\x82\xac", true, U'\u20ac', 3},
        {"\xf0\x9f\x98\x80", true, U'\U0001F600', 4},
        {"\xc0\x80", false, 0, 0},          // overlong
        {"\xed\xa0\x80", false, 0, 0},      // surrogate
        {"\xf4\x90\x80\x80", false, 0, 0},  // above U+10FFFF
        {"\xc5", false, 0, 0},              // cut short
        {"\x80", false, 0, 0},              // continuation first
    };
    for (const Case& c : cases) {
        const auto ch = DecodeUtf8At(c.text, 0);
        EXPECT_EQ(ch.has_value(), c.valid);
        EXPECT_EQ(IsValidUtf8(c.text), c.valid);
        if (ch) {
            EXPECT_EQ(ch->value, c.first);
            EXPECT_EQ(ch->length, c.length);
        }
    }
    EXPECT_TRUE(IsValidUtf8(""));
    // Valid bytes at the front do not help: the whole text fails when its last sequence is cut
    // short.
    EXPECT_FALSE(IsValidUtf8("ok \xc5"));
}

class ReadWholeFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "platform-read-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX part of the buffer in place, so pattern holds the created
        // folder's name afterwards; ASSERT stops the test when it fails.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(ReadWholeFileTest, ReadsRegularFilesOnlyAndWithinTheLimit) {
    // Writes a file of 70003 bytes whose last three bytes are checked, so the read must return the
    // very end.
    std::ofstream(dir_ + "a.txt", std::ios::binary) << std::string(70000, 'x') << "end";
    const auto whole = ReadWholeFile(dir_ + "a.txt");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 70003u);
    EXPECT_EQ(whole->substr(70000), "end");
    EXPECT_TRUE(ReadWholeFile(dir_ + "a.txt", 70003));
    // errno is cleared first so that only the failing call can leave EFBIG in it; the limit is
    // inclusive, since 70003 passes and 70002 fails.
    errno = 0;
    EXPECT_FALSE(ReadWholeFile(dir_ + "a.txt", 70002));
    EXPECT_EQ(errno, EFBIG);

    std::ofstream(dir_ + "empty", std::ios::binary);
    // An empty file gives an empty string, not an absent result.
    EXPECT_EQ(ReadWholeFile(dir_ + "empty"), std::string());

    // Nothing that could block or never end is read: a FIFO with no writer, endless devices,
    // a folder, a missing name.
    ASSERT_EQ(::mkfifo((dir_ + "pipe").c_str(), 0600), 0);
    for (const std::string& path : {dir_ + "pipe", std::string("/dev/zero"),
                                    std::string("/dev/urandom"), dir_, dir_ + "missing"}) {
        EXPECT_FALSE(ReadWholeFile(path)) << path;
    }
}

}  // namespace
}  // namespace spisotek::platform
