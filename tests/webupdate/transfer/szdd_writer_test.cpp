#include "webupdate/transfer/szdd_writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "libmspack_reference.h"
#include "transfer_test_support.h"
#include "webupdate/transfer/expand.h"

namespace spisotek::webupdate::transfer::test {
namespace {

bool HaveProgram(const std::string& name) {
    std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string RandomBytes(size_t size, unsigned seed, int alphabet = 256) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) {
        c = static_cast<char>(random() % static_cast<unsigned>(alphabet));
    }
    return data;
}

std::string EveryByteValue() {
    std::string data;
    for (int round = 0; round < 40; ++round) {
        for (int value = 0; value < 256; ++value) {
            data.push_back(static_cast<char>(round % 2 == 0 ? value : 255 - value));
        }
    }
    return data;
}

// A text like the directory's tables: many repeated words at varied distances.
std::string DirectoryLikeText(size_t lines) {
    static const char* const kSurnames[] = {"NOWAK",     "KOWALSKI", "WIŚNIEWSKI",  "WÓJCIK",
                                            "KOWALCZYK", "KAMIŃSKI", "LEWANDOWSKI", "ZIELIŃSKI"};
    static const char* const kPlaces[] = {"Kraków",    "Kraśnik", "Zabierzów",
                                          "Wieliczka", "Skawina", "Niepołomice"};
    std::mt19937 random(7);
    std::string text = "nazwisko\timie\tmiejscowosc\tulica\tnumer_tel\r\n";
    for (size_t i = 0; i < lines; ++i) {
        text += kSurnames[random() % 8];
        text += "\tJan\t";
        text += kPlaces[random() % 6];
        text += "\tul. Długa " + std::to_string(random() % 200) + "\t" +
                std::to_string(100000 + random() % 900000) + "\r\n";
    }
    return text;
}

// 4096 random bytes twice: the only matches lie exactly a whole window back.
std::string RepeatedWindow() {
    std::string block = RandomBytes(4096, 11);
    return block + block + "tail";
}

struct Case {
    const char* name;
    std::string data;
};

std::vector<Case> Cases() {
    return {
        {"empty", ""},
        {"one byte", "x"},
        {"three equal bytes", "aaa"},
        {"every byte value", EveryByteValue()},
        {"longer than the window", Pattern(50000)},
        {"highly repetitive", std::string(300000, 'a') + std::string(70000, '\0')},
        {"random", RandomBytes(100000, 3)},
        {"leading blanks", std::string(5000, ' ') + "koniec"},
        {"directory text", DirectoryLikeText(4000)},
        {"whole window back", RepeatedWindow()},
    };
}

class SzddWriterTest : public ::testing::Test {
  protected:
    // Expands `packed` with the program's own expansion under a name ending in "_", checking
    // that the stored character restores the name.
    std::string ExpandAsTheProgramDoes(const std::string& packed) {
        const std::string compressed = scratch_ / "baza.da_";
        WriteFile(compressed, packed);
        EXPECT_EQ(ExpandCompressedFile(compressed), ExpandResult::kExpanded);
        EXPECT_FALSE(Exists(compressed));
        std::string expanded = ReadFile(scratch_ / "baza.dat");
        ::unlink((scratch_ / "baza.dat").c_str());
        return expanded;
    }

    ScratchDir scratch_;
};

TEST_F(SzddWriterTest, HeaderDescribesTheData) {
    const std::string packed = CompressSzdd("Lorem ipsum", 't');
    ASSERT_GE(packed.size(), 14u);
    EXPECT_EQ(packed.substr(0, 10), std::string("SZDD\x88\xF0\x27\x33"
                                                "At",
                                                10));
    EXPECT_EQ(packed.substr(10, 4), std::string("\x0B\0\0\0", 4));
    // Eleven literals: two flag bytes, the second announcing three items.
    EXPECT_EQ(packed.size(), 14u + 2 + 11);
    EXPECT_EQ(static_cast<unsigned char>(packed[14]), 0xFF);
}

TEST_F(SzddWriterTest, LibmspackAndTheProgramExpandEveryCase) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string packed = CompressSzdd(c.data, 't');
        EXPECT_TRUE(LibmspackExpand(packed, scratch_) == c.data);
        EXPECT_TRUE(ExpandAsTheProgramDoes(packed) == c.data);
        // Never more than a flag bit per literal over the input, whatever it holds.
        EXPECT_LE(packed.size(), 14 + c.data.size() + (c.data.size() + 7) / 8);
    }
}

TEST_F(SzddWriterTest, ClassicExpandToolReadsEveryCase) {
    if (!HaveProgram("msexpand")) {
        GTEST_SKIP() << "msexpand (Debian package mscompress) is not installed";
    }
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteFile(scratch_ / "in.da_", CompressSzdd(c.data, 't'));
        ASSERT_TRUE(RunIn(scratch_.Path(), "{ msexpand < in.da_ > out.dat; }"));
        EXPECT_TRUE(ReadFile(scratch_ / "out.dat") == c.data);
    }
}

TEST_F(SzddWriterTest, RepetitionCompressesToAFraction) {
    // A maximal match (18 bytes in two bytes and a flag bit) bounds the best ratio near 1:8.
    const std::string data(300000, 'a');
    EXPECT_LT(CompressSzdd(data, 'a').size(), data.size() / 8 + 100);
    const std::string text = DirectoryLikeText(4000);
    EXPECT_LT(CompressSzdd(text, 't').size(), text.size() / 2);
}

TEST_F(SzddWriterTest, NoLargerThanTheClassicCompressor) {
    if (!HaveProgram("mscompress")) {
        GTEST_SKIP() << "mscompress (Debian package mscompress) is not installed";
    }
    // Inputs of a few bytes are left out: the classic tool writes broken data for them.
    for (const Case& c : Cases()) {
        if (c.data.size() < 1000) {
            continue;
        }
        SCOPED_TRACE(c.name);
        WriteFile(scratch_ / "classic.dat", c.data);
        ASSERT_TRUE(RunIn(scratch_.Path(), "mscompress classic.dat"));
        const std::string classic = ReadFile(scratch_ / "classic.dat_");
        ::unlink((scratch_ / "classic.dat_").c_str());
        EXPECT_LE(CompressSzdd(c.data, 't').size(), classic.size());
    }
}

TEST_F(SzddWriterTest, RandomInputsAgainstLibmspack) {
    // Small alphabets give dense, overlapping matches at every distance; lengths straddle the
    // window and the internal block size.
    std::mt19937 random(2026);
    for (int round = 0; round < 60; ++round) {
        const size_t size = random() % (round % 10 == 0 ? 140000 : 9000);
        const int alphabet = 1 + static_cast<int>(random() % 6) * (round % 3 == 0 ? 50 : 1);
        const std::string data = RandomBytes(size, random(), alphabet);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");
        ASSERT_TRUE(LibmspackExpand(CompressSzdd(data, 't'), scratch_) == data);
    }
}

TEST_F(SzddWriterTest, LastCharacterIsStoredAsGiven) {
    for (char last : {'t', 'E', '\0', '_'}) {
        const std::string packed = CompressSzdd("abcabcabc", last);
        EXPECT_EQ(packed[9], last);
    }
    // No stored character: the expanded name drops the "_".
    WriteFile(scratch_ / "readme_", CompressSzdd("plain text here", '\0'));
    ASSERT_EQ(ExpandCompressedFile(scratch_ / "readme_"), ExpandResult::kExpanded);
    EXPECT_EQ(ReadFile(scratch_ / "readme"), "plain text here");
}

int RunTool(const std::string& arguments) {
    std::string command =
        std::string(SPISOTEK_BIN_DIR) + "/spisotek-szdd " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SzddWriterTest, ToolStoresTheInputNamesLastCharacter) {
    const std::string data = DirectoryLikeText(500);
    WriteFile(scratch_ / "firmy.dat", data);
    ASSERT_EQ(RunTool("'" + (scratch_ / "firmy.dat") + "' '" + (scratch_ / "out.da_") + "'"), 0);
    const std::string packed = ReadFile(scratch_ / "out.da_");
    EXPECT_EQ(packed, CompressSzdd(data, 't'));
    ASSERT_EQ(ExpandCompressedFile(scratch_ / "out.da_"), ExpandResult::kExpanded);
    EXPECT_EQ(ReadFile(scratch_ / "out.dat"), data);
}

TEST_F(SzddWriterTest, ToolFailsWithoutLeavingOutput) {
    EXPECT_EQ(RunTool("'" + (scratch_ / "missing.dat") + "' '" + (scratch_ / "out.da_") + "'"), 1);
    EXPECT_FALSE(Exists(scratch_ / "out.da_"));
    WriteFile(scratch_ / "in.dat", "data");
    EXPECT_EQ(RunTool("'" + (scratch_ / "in.dat") + "' '" + (scratch_ / "no/such/out.da_") + "'"),
              1);
    EXPECT_EQ(RunTool("only-one-argument"), 64);
}

}  // namespace
}  // namespace spisotek::webupdate::transfer::test
