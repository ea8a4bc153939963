// Server text on a terminal: control characters shown, never obeyed.
#include "app/cli/terminal_text.h"

#include <gtest/gtest.h>

namespace spisotek::cli {
namespace {

// Checks TerminalText, which turns Windows-1250 bytes into UTF-8 for a terminal, against named
// cases in both line-break modes, then feeds it every byte value. In kKeep mode CR LF, a lone CR
// and LF each become a newline and tabs stay; in kEscape mode those bytes become lower-case \x
// escapes. Escape sequences, other C0 codes, DEL and bytes the code page leaves unassigned are
// escaped the same way in both modes, while assigned characters, including those in the 0x80 to
// 0x9F rows, are converted to letters.
TEST(TerminalTextTest, ControlCharactersAreEscapedAndLettersKept) {
    struct Case {
        const char* name;
        std::string cp1250;
        std::string kept;     // LineBreaks::kKeep
        std::string oneLine;  // LineBreaks::kEscape
    };
    const Case cases[] = {
        {"Polish letters", "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xA3\xD3\x8C\x8F",
         "Zażółć gęślą jaźń ŁÓŚŹ", "Zażółć gęślą jaźń ŁÓŚŹ"},
        {"line breaks of every kind", "a\r\nb\rc\nd\te", "a\nb\nc\nd\te",
         "a\\x0d\\x0ab\\x0dc\\x0ad\\x09e"},
        {"a screen clear and fake text", "\x1b[2J\x1b[HZainstalowano",
         "\\x1b[2J\\x1b[HZainstalowano", "\\x1b[2J\\x1b[HZainstalowano"},
        {"a clipboard write ended by BEL", "\x1b]52;c;cm0gLXJmIH4=\x07",
         "\\x1b]52;c;cm0gLXJmIH4=\\x07", "\\x1b]52;c;cm0gLXJmIH4=\\x07"},
        {"other C0 and DEL", std::string("\x00\x01\x08\x0b\x0c\x1f\x7f", 7),
         "\\x00\\x01\\x08\\x0b\\x0c\\x1f\\x7f", "\\x00\\x01\\x08\\x0b\\x0c\\x1f\\x7f"},
        {"bytes Windows-1250 leaves unassigned land in C1", "\x81\x83\x88\x90\x98",
         "\\x81\\x83\\x88\\x90\\x98", "\\x81\\x83\\x88\\x90\\x98"},
        {"assigned bytes of the same rows stay characters", "\x80\x84\x85\x99\x9F", "€„…™ź",
         "€„…™ź"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalText(c.cp1250, LineBreaks::kKeep), c.kept);
        EXPECT_EQ(TerminalText(c.cp1250, LineBreaks::kEscape), c.oneLine);
    }
}

// Whatever the bytes, nothing a terminal obeys comes out.
TEST(TerminalTextTest, NoByteValueReachesTheTerminalAsAControl) {
    std::string every;
    // Each byte value from 0 to 255 appears exactly once, so one call covers them all.
    for (int byte = 0; byte < 256; ++byte) {
        every += static_cast<char>(byte);
    }
    for (const LineBreaks breaks : {LineBreaks::kKeep, LineBreaks::kEscape}) {
        const std::string shown = TerminalText(every, breaks);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto byte = static_cast<unsigned char>(shown[i]);
            // Only kKeep may emit a raw newline or tab; every other byte below 0x20 must have been
            // escaped.
            const bool allowedBreak = breaks == LineBreaks::kKeep && (byte == '\n' || byte == '\t');
            // The index is printed so a failure points at the offending position.
            EXPECT_TRUE(byte >= 0x20 || allowedBreak) << i;
            EXPECT_NE(byte, 0x7F) << i;
            // UTF-8 of U+0080..U+009F starts 0xC2 0x80..0x9F.
            if (byte == 0xC2 && i + 1 < shown.size()) {
                // So any 0xC2 lead byte must be followed by a byte from 0xA0 up, which keeps C1
                // controls out of the output.
                EXPECT_GE(static_cast<unsigned char>(shown[i + 1]), 0xA0) << i;
            }
        }
    }
}

}  // namespace
}  // namespace spisotek::cli
