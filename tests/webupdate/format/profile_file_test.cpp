/*
 * Tests ProfileFile, which reads INI-style control files from text or from disk and answers
 * lookups by section and key without regard to case. Strings come back trimmed and with matching
 * outer quotes removed. Integers and flags fall back to the caller's default when a value cannot
 * be parsed. The tests cover line-end forms, repeated sections and keys, a value length cap,
 * binary or malformed input, and a 10 MiB file. They also check the separate integer parser and
 * the backslash conversion used for paths read from these files.
 */
#include "webupdate/format/profile_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_names.h"
#include "webupdate/test_support.h"

namespace spisotek::webupdate::format {
namespace {

// "<default>" as expected means the key was not found.
struct StringCase {
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
};

TEST(ProfileFileTest, ReadsStringsByProfileRules) {
    // Section and key names match without regard to case. Spaces are trimmed around brackets,
    // names and values. A value loses one pair of matching outer quotes, double or single, and
    // splits only at the first '='. Lines starting with ';', even indented, are ignored. The first
    // of repeated keys wins, and a repeated section adds nothing: "other" exists only in the
    // second [Update]. Keys before any section and lines without '=' are dropped. An empty value
    // gives "", not the default. Bytes above 0x7F and backslashes pass unchanged.
    const StringCase cases[] = {
        {"[update]\ndescr=Nowa baza\n", "update", "descr", "Nowa baza"},
        {"[UPDATE]\nDESCR=x\n", "update", "descr", "x"},
        {"[update]\ndescr=x\n", "UpDaTe", "DeScR", "x"},
        {"  [ update ]  \n  descr  =   a b  \n", "update", "descr", "a b"},
        {"[update]\r\ndescr=crlf\r\n", "update", "descr", "crlf"},
        {"[update]\ndescr=\"quoted value\"\n", "update", "descr", "quoted value"},
        {"[update]\ndescr='single'\n", "update", "descr", "single"},
        {"[update]\ndescr=\"\"inner\"\"\n", "update", "descr", "\"inner\""},
        {"[update]\ndescr=\"unbalanced\n", "update", "descr", "\"unbalanced"},
        {"[update]\ndescr=a=b=c\n", "update", "descr", "a=b=c"},
        {"[update]\n;descr=comment\ndescr=real\n", "update", "descr", "real"},
        {"[update]\n  ; descr=comment\n", "update", "descr", "<default>"},
        {"[update]\ndescr=first\ndescr=second\n", "update", "descr", "first"},
        {"[update]\ndescr=first\n[Update]\ndescr=second\nother=y\n", "update", "descr", "first"},
        {"[update]\ndescr=first\n[Update]\nother=y\n", "update", "other", "<default>"},
        {"descr=before any section\n[update]\n", "update", "descr", "<default>"},
        {"[update]\nnoequals\n", "update", "noequals", "<default>"},
        {"[update]\ndescr=\n", "update", "descr", ""},
        {"[files]\ncount=3\n", "update", "count", "<default>"},
        {"[update]\ndescr=\xb9\xe6\xea\xb3\n", "update", "descr", "\xb9\xe6\xea\xb3"},
        {"[update]\nlocalversion={APP}\\baza.dat\n", "update", "localversion", "{APP}\\baza.dat"},
        {"", "update", "descr", "<default>"},
    };
    for (const StringCase& c : cases) {
        const ProfileFile profile = ProfileFile::FromText(c.text);
        EXPECT_EQ(profile.ReadString(c.section, c.key, "<default>"), c.expected) << c.text;
    }
}

// Files written with CR LF, LF or CR alone (old editors and tools) read the
// same: each form gives the same values, key lists and sections.
TEST(ProfileFileTest, LinesEndAtCrLfLfOrCrAlone) {
    // [update] appears twice, so the text has four distinct sections.
    const std::string lines[] = {
        "; control file",
        "[update]",
        "descr = Nowa baza ",
        "newversion=2.1",
        "",
        "[files]",
        "count=2",
        "[file1]",
        "url=http://h/baza.da_",
        "compressed=1",
        "[file2]",
        "url=http://h/firmy.da_",
        "[update]",
        "descr=repeated section",
    };
    // Ends every line, including the last.
    auto joined = [&](std::string_view end) {
        std::string text;
        for (const std::string& line : lines) {
            text += line;
            text += end;
        }
        return text;
    };
    // Mixed ends, as a file edited by several tools; no final line end.
    std::string mixed;
    for (size_t i = 0; i < std::size(lines); ++i) {
        mixed += lines[i];
        mixed +=
            i + 1 == std::size(lines) ? "" : (i % 3 == 0 ? "\r\n" : (i % 3 == 1 ? "\r" : "\n"));
    }
    const std::pair<const char*, std::string> forms[] = {
        {"CR LF", joined("\r\n")},
        {"LF", joined("\n")},
        {"CR", joined("\r")},
        {"mixed", mixed},
    };
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    // The second [update] is not counted, and its descr is not read. KeyNames returns names in
    // upper case, in no fixed order, hence the sorting.
    for (const auto& [form, text] : forms) {
        SCOPED_TRACE(form);
        const ProfileFile profile = ProfileFile::FromText(text);
        EXPECT_EQ(profile.SectionCount(), 4u);
        EXPECT_TRUE(profile.HasSection("update"));
        EXPECT_TRUE(profile.HasSection("files"));
        EXPECT_FALSE(profile.HasSection("file3"));
        // 2 comes from [file1] and [file2]; [files] is not a numbered section.
        EXPECT_EQ(profile.HighestNumberedSection("file"), 2);
        EXPECT_EQ(profile.ReadString("update", "descr"), "Nowa baza");
        EXPECT_EQ(profile.ReadString("update", "newversion"), "2.1");
        EXPECT_EQ(profile.ReadInteger("files", "count", 0), 2);
        EXPECT_TRUE(profile.ReadFlag("file1", "compressed"));
        EXPECT_EQ(profile.ReadString("file2", "url"), "http://h/firmy.da_");
        EXPECT_EQ(sorted(profile.KeyNames("update")),
                  (std::vector<std::string>{"DESCR", "NEWVERSION"}));
        EXPECT_EQ(sorted(profile.KeyNames("file1")),
                  (std::vector<std::string>{"COMPRESSED", "URL"}));
        EXPECT_EQ(profile.KeyNames("files"), std::vector<std::string>{"COUNT"});
    }
    // A file read from disk takes the same rule.
    testing::TempDir dir;
    // Load splits lines by the same rule.
    testing::WriteFile(dir.File("cr.inf"), joined("\r"));
    const auto loaded = ProfileFile::Load(dir.File("cr.inf"));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->ReadString("file1", "url"), "http://h/baza.da_");
}

TEST(ProfileFileTest, ValueIsCutTo2047Characters) {
    const std::string longValue(100000, 'v');
    const ProfileFile profile = ProfileFile::FromText("[update]\ndescr=" + longValue + "\n");
    // The 100000-character value is cut to 2047 characters.
    EXPECT_EQ(profile.ReadString("update", "descr"), std::string(2047, 'v'));
}

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

TEST(ProfileFileTest, ParsesIntegersAsWritten) {
    // Decimal takes a sign and leading spaces. Hexadecimal takes "$" or "0x" in either case and up
    // to 32 bits, read as signed, so $FFFFFFFF is -1 and 0x80000000 is INT32_MIN; a sign may come
    // before it. A decimal value outside int32, a nine-digit hex value, an empty digit part or
    // trailing characters give nullopt.
    const IntegerCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"  12", 12},
        {"$FF", 255},
        {"$ff", 255},
        {"0x10", 16},
        {"0X10", 16},
        {"$FFFFFFFF", -1},
        {"0x80000000", INT32_MIN},
        {"-$10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"yes", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"$G", std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(ParseProfileInteger(c.text), c.expected) << c.text;
    }
}

TEST(ProfileFileTest, IntegersAndFlagsFallBackToDefaults) {
    const ProfileFile profile = ProfileFile::FromText(
        "[file1]\nnewsize=abc\nnewchecksum=0x1F\ncompressed=yes\nmandatory=1\nhidden=2\n"
        "filesize=\"12\"\n");
    EXPECT_EQ(profile.ReadInteger("file1", "newsize", 0), 0);
    EXPECT_EQ(profile.ReadInteger("file1", "newchecksum", -1), 31);
    // The quotes are removed before parsing, so "12" reads as 12.
    EXPECT_EQ(profile.ReadInteger("file1", "filesize", 0), 12);
    EXPECT_EQ(profile.ReadInteger("file1", "missing", -1), -1);
    // Of the shown values, only 1 reads as true; "yes", 2 and a missing key read as false.
    EXPECT_FALSE(profile.ReadFlag("file1", "compressed"));
    EXPECT_TRUE(profile.ReadFlag("file1", "mandatory"));
    EXPECT_FALSE(profile.ReadFlag("file1", "hidden"));
    EXPECT_FALSE(profile.ReadFlag("file1", "missing"));
}

TEST(ProfileFileTest, LoadsFilesAndRefusesWhatCannotBeRead) {
    webupdate::testing::TempDir dir;
    webupdate::testing::WriteFile(dir.File("spisotek.inf"), "[files]\ncount=2\n");
    const auto profile = ProfileFile::Load(dir.File("spisotek.inf"));
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->ReadInteger("files", "count", 0), 2);
    EXPECT_TRUE(profile->HasSection("FILES"));
    EXPECT_FALSE(profile->HasSection("file1"));
    // A missing file and a directory give nullopt, not an empty profile.
    EXPECT_FALSE(ProfileFile::Load(dir.File("missing.inf")).has_value());
    EXPECT_FALSE(ProfileFile::Load(dir.Path()).has_value());
}

TEST(ProfileFileTest, BadInputGivesDefaultsWithoutCrashing) {
    std::string binary;
    // 37 is odd, so i * 37 mod 256 passes through all 256 byte values in each run of 256,
    // including NUL, CR, LF, '[' and '='.
    for (int i = 0; i < 4096; ++i) {
        binary.push_back(static_cast<char>((i * 37) & 0xFF));
    }
    // The length of 22 keeps the NUL and "def" but drops the final line end. Also covered: an
    // unclosed header, empty names, and 10 MiB of '['.
    const std::string texts[] = {
        binary,
        std::string("[upd"),
        std::string("[update]\ndescr=abc\0def\n", 22),
        std::string("[]\n=\n[\n]\n==\n"),
        std::string(10 * 1024 * 1024, '['),
    };
    for (const std::string& text : texts) {
        const ProfileFile profile = ProfileFile::FromText(text);
        // None of these texts defines the keys, so the defaults must come back.
        EXPECT_EQ(profile.ReadInteger("files", "count", 0), 0);
        EXPECT_EQ(profile.ReadInteger("update", "newchecksum", -1), -1);
    }
}

TEST(ProfileFileTest, TenMegabytesOfSectionsReadInFull) {
    // 2000000000 fits in int32, whose maximum is 2147483647.
    std::string text = "[files]\ncount=2000000000\n";
    int sections = 0;
    // Appends numbered sections until the text reaches 10 MiB. sections ends at the last number
    // written.
    while (text.size() < 10 * 1024 * 1024) {
        ++sections;
        text += "[file" + std::to_string(sections) + "]\nurl=http://h/" + std::to_string(sections) +
                "\n";
    }
    const ProfileFile profile = ProfileFile::FromText(text);
    EXPECT_EQ(profile.ReadInteger("files", "count", 0), 2000000000);
    EXPECT_EQ(profile.ReadString("file" + std::to_string(sections), "url"),
              "http://h/" + std::to_string(sections));
    // The next number must be absent, so no section is lost or invented at the end of the text.
    EXPECT_FALSE(profile.HasSection("file" + std::to_string(sections + 1)));
}

TEST(ProfileFileTest, BackslashesReadAsSlashes) {
    // Each backslash becomes a slash, while ReadString itself keeps backslashes.
    EXPECT_EQ(platform::ToSlashes("{APP}\\dane\\baza.dat"), "{APP}/dane/baza.dat");
    EXPECT_EQ(platform::ToSlashes("plain"), "plain");
}

}  // namespace
}  // namespace spisotek::webupdate::format
