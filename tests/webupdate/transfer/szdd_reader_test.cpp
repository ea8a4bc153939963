#include "webupdate/transfer/szdd_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "libmspack_reference.h"
#include "transfer_test_support.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate::transfer::test {
namespace {

std::optional<std::string> Decode(const std::string& packed) {
    std::string out;
    const SzddDecodeResult result = DecodeSzdd(packed, [&out](const char* data, size_t size) {
        out.append(data, size);
        return true;
    });
    if (result != SzddDecodeResult::kDecoded) {
        return std::nullopt;
    }
    return out;
}

std::string Header(std::uint32_t length, char last = 't') {
    std::string header(
        "SZDD\x88\xF0\x27\x33"
        "A",
        9);
    header.push_back(last);
    for (int shift = 0; shift < 32; shift += 8) {
        header.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    return header;
}

// Damaged and hand-made inputs: the program's decoder and libmspack (with the length check
// the program applies) agree on every one, byte for byte or both refusing.
TEST(SzddReaderTest, AgreesWithLibmspackOnDamagedAndHandMadeInput) {
    ScratchDir scratch;
    std::mt19937 random(4242);
    std::vector<std::string> inputs;
    const std::string text = Pattern(30000) + std::string(9000, ' ') + Pattern(5000, 7);
    const std::string packed = CompressSzdd(text, 't');
    // Cut short anywhere, including inside the header.
    for (size_t cut = 0; cut < packed.size(); cut += 1 + random() % 997) {
        inputs.push_back(packed.substr(0, cut));
    }
    // Trailing bytes: a lone flag byte, half a reference, whole extra items.
    for (const char* tail : {"\x00", "\x00\x01",
                             "\x01"
                             "x",
                             "\xFF"
                             "abc",
                             "\x00\x12\x34"}) {
        inputs.push_back(packed + std::string(tail, std::char_traits<char>::length(tail) + 1));
        inputs.push_back(packed + std::string(tail, 1));
    }
    // Flipped bytes and other declared lengths.
    for (int round = 0; round < 150; ++round) {
        std::string damaged = packed;
        const size_t at = 14 + random() % (damaged.size() - 14);
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8)));
        inputs.push_back(damaged);
        const std::uint32_t length = static_cast<std::uint32_t>(text.size()) +
                                     static_cast<std::uint32_t>(random() % 41) - 20;
        inputs.push_back(Header(length) + packed.substr(14));
    }
    // Random items after a random length, references into the initial blanks included.
    for (int round = 0; round < 200; ++round) {
        std::string data;
        for (size_t i = random() % 400; i > 0; --i) {
            data.push_back(static_cast<char>(random()));
        }
        inputs.push_back(Header(static_cast<std::uint32_t>(random() % 700)) + data);
    }
    int decoded = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i) + ", " + std::to_string(inputs[i].size()) +
                     " bytes");
        const auto ours = Decode(inputs[i]);
        const auto reference =
            inputs[i].size() >= 14 ? LibmspackExpand(inputs[i], scratch) : std::nullopt;
        ASSERT_EQ(ours.has_value(), reference.has_value());
        if (ours) {
            ASSERT_TRUE(*ours == *reference);
            ++decoded;
        }
    }
    // Both outcomes occur often enough to mean something.
    EXPECT_GT(decoded, 20);
    EXPECT_LT(decoded, static_cast<int>(inputs.size()) - 20);
}

TEST(SzddReaderTest, ReferencesBeforeTheFirstByteReadBlanks) {
    // Item 1: a reference to ring position 0 (a blank, written before any data) of length 5;
    // item 2: literal 'x'.
    const std::string packed = Header(6) + std::string("\x02\x00\x02x", 4);
    EXPECT_EQ(Decode(packed), std::optional<std::string>("     x"));
    ScratchDir scratch;
    EXPECT_EQ(LibmspackExpand(packed, scratch), std::optional<std::string>("     x"));
}

TEST(SzddReaderTest, AFailedWriteIsReported) {
    const std::string packed = CompressSzdd(Pattern(1100000), 't');
    int calls = 0;
    EXPECT_EQ(DecodeSzdd(packed,
                         [&calls](const char*, size_t) {
                             ++calls;
                             return false;
                         }),
              SzddDecodeResult::kWriteFailed);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(DecodeSzdd("plain text, long enough", [](const char*, size_t) { return true; }),
              SzddDecodeResult::kNotSzdd);
}

TEST(SzddReaderTest, ExpansionOfDamagedDataChangesNothing) {
    ScratchDir scratch;
    const std::string data = Pattern(20000);
    std::string packed = CompressSzdd(data, 't');
    packed.resize(packed.size() / 2);
    WriteFile(scratch / "baza.da_", packed);
    WriteFile(scratch / "baza.dat", "old");
    EXPECT_EQ(ExpandCompressedFile(scratch / "baza.da_"), ExpandResult::kCorrupt);
    EXPECT_EQ(ReadFile(scratch / "baza.da_"), packed);
    EXPECT_EQ(ReadFile(scratch / "baza.dat"), "old");
    EXPECT_TRUE(TempFilesIn(scratch.Path()).empty());
}

}  // namespace
}  // namespace spisotek::webupdate::transfer::test
