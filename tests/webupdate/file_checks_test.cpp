/*
 * Tests the helpers that measure a local file: its byte sum, its CRC, its size, its last write
 * time, its embedded version block and its case-insensitive path lookup. Inputs are built in a
 * temporary folder, so every expected value follows from bytes the test writes itself. The
 * byte-level writers below fill a zero-filled buffer at fixed offsets. MakePe uses them to lay out
 * a PE image whose version resource the reader has to walk to. Each check compares the file-based
 * form with the in-memory form or with the result for a missing file, so a missing file serves as
 * the reference for every failure.
 */
#include "webupdate/file_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_names.h"
#include "webupdate/test_support.h"

namespace spisotek::webupdate {
namespace {

using format::VersionPair;
using format::VersionToText;
using platform::ExistingPath;

// Writes the low byte first (little-endian). The string must already be long enough, because
// operator[] does not grow it.
void Put16(std::string& d, std::size_t at, std::uint32_t v) {
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Splits the value into two 16-bit halves, low half first. For example, 0x00010007 becomes the
// bytes 07 00 01 00.
void Put32(std::string& d, std::size_t at, std::uint32_t v) {
    Put16(d, at, v & 0xFFFF);
    Put16(d, at + 2, v >> 16);
}

// The fixed file information: signature, structure version, file version.
void PutFixedInfo(std::string& d, std::size_t at, std::uint32_t ms, std::uint32_t ls) {
    Put32(d, at, 0xFEEF04BD);
    Put32(d, at + 4, 0x00010000);
    // Each half of ms and ls holds one version number in its high and low 16 bits.
    Put32(d, at + 8, ms);
    Put32(d, at + 12, ls);
}

// A minimal PE32 image with one ".rsrc" section holding a version resource.
std::string MakePe(std::uint32_t ms, std::uint32_t ls) {
    // The image is zero-filled, so every header field not set below reads as zero. It is 0x400
    // bytes long so that it covers the raw section at 0x200 and its 0x200 bytes.
    std::string d(0x400, '\0');
    d[0] = 'M';
    d[1] = 'Z';
    // The DOS header field at 0x3C gives the file offset of the PE signature, placed at 0x40. The
    // COFF header follows the 4-byte signature at 0x44.
    Put32(d, 0x3C, 0x40);
    d.replace(0x40, 4, std::string("PE\0\0", 4));
    const std::size_t coff = 0x44;
    Put16(d, coff + 2, 1);      // one section
    Put16(d, coff + 16, 0xE0);  // optional header size
    const std::size_t optional = coff + 20;
    // 0x10B marks a PE32 optional header. Its data directories start 96 bytes in, 8 bytes each, so
    // +16 is the third one, the resource directory.
    Put16(d, optional, 0x10B);
    Put32(d, optional + 96 + 16, 0x1000);  // resource directory RVA
    Put32(d, optional + 96 + 20, 0x100);
    // The section table follows the optional header, whose size was declared as 0xE0.
    const std::size_t section = optional + 0xE0;
    d.replace(section, 5, ".rsrc");
    Put32(d, section + 8, 0x200);    // virtual size
    Put32(d, section + 12, 0x1000);  // virtual address
    Put32(d, section + 16, 0x200);   // raw size
    // With virtual address 0x1000 and raw pointer 0x200, an RVA r lies at file offset r - 0x1000 +
    // 0x200.
    Put32(d, section + 20, 0x200);   // raw pointer
    // There are three directory levels at root offsets 0, 0x18 and 0x30. Each has a 16-byte header
    // whose id-entry count at +14 is 1, then one 8-byte entry: the id, then an offset from the
    // root. The high bit of the offset marks a subdirectory.
    const std::size_t root = 0x200;
    Put16(d, root + 14, 1);
    // Type id 16 is the version resource type.
    Put32(d, root + 16, 16);
    Put32(d, root + 20, 0x80000000u | 0x18);
    Put16(d, root + 0x18 + 14, 1);
    Put32(d, root + 0x18 + 16, 1);
    Put32(d, root + 0x18 + 20, 0x80000000u | 0x30);
    Put16(d, root + 0x30 + 14, 1);
    // This offset has no high bit, so it points to the data entry at root+0x48 instead of another
    // directory.
    Put32(d, root + 0x30 + 16, 0x415);
    Put32(d, root + 0x30 + 20, 0x48);
    // RVA 0x1058 maps to file offset 0x258. The size 0x5C = 92 is the 40-byte block header plus
    // the 52-byte fixed information.
    Put32(d, root + 0x48, 0x1000 + 0x58);  // data RVA
    Put32(d, root + 0x48 + 4, 0x5C);
    // The fixed information follows the first 40 bytes of the version block (lengths, type, key
    // name and padding), which stay zero here.
    PutFixedInfo(d, root + 0x58 + 40, ms, ls);
    return d;
}

// The byte sum starts from -1 and adds each byte. For "abc", 97+98+99 = 294 and 294 - 1 = 293. An
// empty file and a missing one both give -1, and both give a CRC of 0.
TEST(FileChecksTest, ByteSumAndCrcOfKnownFiles) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("abc"), "abc");
    testing::WriteFile(dir.File("empty"), "");
    std::string block;
    // Four copies of every byte value 0..255. Bytes above 127 must be added as unsigned: 4 × 32640
    // - 1 = 130559.
    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < 256; ++b) {
            block.push_back(static_cast<char>(b));
        }
    }
    testing::WriteFile(dir.File("block"), block);

    struct Case {
        const char* name;
        std::int32_t byteSum;
        std::int32_t crc;
    };
    const Case cases[] = {
        {"abc", 293, 1821220161},
        {"empty", -1, 0},
        {"missing", -1, 0},
        {"block", 130559, -1332180591},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileByteSum(dir.File(c.name)), c.byteSum) << c.name;
        EXPECT_EQ(FileCRC(dir.File(c.name)), c.crc) << c.name;
    }
    // Not the standard CRC-32 of "abc" (352441C2).
    EXPECT_NE(FileCRC(dir.File("abc")), static_cast<std::int32_t>(0x352441C2));
    // The in-memory forms must give the same numbers as the file forms.
    EXPECT_EQ(ByteSumOf("abc"), 293);
    EXPECT_EQ(CrcOf("abc"), 1821220161);
}

TEST(FileChecksTest, ByteSumWrapsAcrossBlocks) {
    testing::TempDir dir;
    const std::string big(200000, '\xff');
    testing::WriteFile(dir.File("big"), big);
    // Computed in uint32 so that it wraps: 0xFFFFFFFF + 200000 × 255 = 50,999,999 mod 2^32.
    const std::uint32_t expected = 0xFFFFFFFFu + 200000u * 255u;
    EXPECT_EQ(FileByteSum(dir.File("big")), static_cast<std::int32_t>(expected));
    // The CRC of the 200000-byte file must match the CRC of the same bytes held in memory.
    EXPECT_EQ(FileCRC(dir.File("big")), CrcOf(big));
}

TEST(FileChecksTest, SizeOfLocalFiles) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("five"), "12345");
    testing::WriteFile(dir.File("empty"), "");
    EXPECT_EQ(LocalFileSize(dir.File("five")), 5);
    EXPECT_EQ(LocalFileSize(dir.File("empty")), 0);
    EXPECT_EQ(LocalFileSize(dir.File("missing")), -1);
    // A directory gives -1, the same as a missing file.
    EXPECT_EQ(LocalFileSize(dir.Path()), -1);
}

TEST(FileChecksTest, ReadsTheVersionOfPeFiles) {
    testing::TempDir dir;
    // 0x00010007 splits into 1 and 7, and 0x00000001 into 0 and 1, giving 1.7.0.1.
    testing::WriteFile(dir.File("app.exe"), MakePe(0x00010007, 0x00000001));
    const VersionPair version = ReadFileVersion(dir.File("app.exe"));
    EXPECT_EQ(VersionToText(version), "1.7.0.1");
}

TEST(FileChecksTest, ReadsTheBlockOurOwnExecutablesEmbed) {
    testing::TempDir dir;
    std::string elf(256, '\0');
    elf.replace(0, 4,
                "\x7f"
                "ELF");
    // This file has no PE headers. The fixed information sits at offset 128 of a file that starts
    // with the ELF mark, and it is still found.
    PutFixedInfo(elf, 128, 0x00020003, 0x00040005);
    testing::WriteFile(dir.File("spisotek"), elf);
    EXPECT_EQ(VersionToText(ReadFileVersion(dir.File("spisotek"))), "2.3.4.5");
}

TEST(FileChecksTest, OtherFilesHaveNoVersion) {
    testing::TempDir dir;
    std::string text(256, 'a');
    // The same block in a file that starts neither with the ELF mark nor with a PE header gives no
    // version.
    PutFixedInfo(text, 128, 0x00020003, 0x00040005);
    testing::WriteFile(dir.File("baza.dat"), text);
    std::string broken = MakePe(0x00010000, 0);
    // The header offset points far beyond the 0x400-byte file and close to the 32-bit limit, so
    // any offset added to it wraps.
    Put32(broken, 0x3C, 0xFFFFFFF0u);  // header pointer past the end
    testing::WriteFile(dir.File("broken.exe"), broken);
    // Cutting at 0x210 keeps the root directory's 16-byte header but drops its only entry.
    std::string truncated = MakePe(0x00010000, 0).substr(0, 0x210);
    testing::WriteFile(dir.File("truncated.exe"), truncated);
    // Only the two-byte MZ mark, with no DOS header after it.
    testing::WriteFile(dir.File("tiny"), "MZ");

    // Every unreadable case yields a version that IsValidVersion rejects, not an error.
    for (const char* name : {"baza.dat", "broken.exe", "truncated.exe", "tiny", "missing"}) {
        EXPECT_FALSE(IsValidVersion(ReadFileVersion(dir.File(name)))) << name;
    }
}

TEST(FileChecksTest, FindsLocalFilesWithoutRegardToCase) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.File("Dane"));
    testing::WriteFile(dir.File("Dane/baza.dat"), "x");
    testing::WriteFile(dir.File("exact.DAT"), "x");
    testing::WriteFile(dir.File("exact.dat"), "y");
    struct Case {
        const char* path;
        const char* found;
    };
    // Each path component is matched without regard to case, and "." is kept as written. An exact
    // name wins over a differently cased sibling. When two siblings match only by case, or a
    // component is not found, the whole path comes back as given.
    const Case cases[] = {
        {"Dane/baza.dat", "Dane/baza.dat"},
        {"DANE/BAZA.DAT", "Dane/baza.dat"},
        {"dane/./Baza.dat", "Dane/./baza.dat"},
        {"exact.dat", "exact.dat"},
        {"EXACT.dat", "EXACT.dat"},  // two candidates: neither is guessed
        {"dane/missing.dat", "dane/missing.dat"},
        {"none/baza.dat", "none/baza.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExistingPath(dir.File(c.path)), dir.File(c.found)) << c.path;
    }
    // An empty path stays empty.
    EXPECT_EQ(ExistingPath(""), "");
    // For the scope of folder, dir is the working folder, so relative paths are resolved in it and
    // come back relative.
    testing::WorkingFolder folder(dir.Path());
    EXPECT_EQ(ExistingPath("dane/BAZA.dat"), "Dane/baza.dat");
    EXPECT_EQ(LocalFileSize(ExistingPath("DANE/BAZA.DAT")), 1);
}

// A control file may name anything as the local file; only a regular file is measured, summed
// or versioned. A device or a pipe counts as missing instead of being read forever (or
// blocking on open) on the window's thread.
TEST(FileChecksTest, DevicesAndPipesCountAsMissing) {
    testing::TempDir dir;
    // ASSERT ends the test if the FIFO cannot be made. The loop compares each path with a missing
    // file, not with fixed numbers.
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    const std::string missing = dir.File("missing");
    for (const std::string& path :
         {dir.File("pipe"), std::string("/dev/zero"), std::string("/dev/urandom"), dir.Path()}) {
        EXPECT_EQ(FileByteSum(path), FileByteSum(missing)) << path;
        EXPECT_EQ(FileCRC(path), FileCRC(missing)) << path;
        EXPECT_EQ(LocalFileSize(path), -1) << path;
        EXPECT_FALSE(IsValidVersion(ReadFileVersion(path))) << path;
    }
}

TEST(FileChecksTest, ReadsALocalFilesLastWriteTime) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("a.dat"), "x");
    // Only the presence of a time is checked. A directory has none.
    EXPECT_TRUE(FileLastWriteTime(dir.File("a.dat")).has_value());
    EXPECT_FALSE(FileLastWriteTime(dir.File("missing.dat")).has_value());
    EXPECT_FALSE(FileLastWriteTime(dir.Path()).has_value());
}

}  // namespace
}  // namespace spisotek::webupdate
