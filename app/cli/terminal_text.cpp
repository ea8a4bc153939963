/*
 * Converts Windows-1250 text to UTF-8 one byte at a time through the code page table, turning
 * control characters into visible escapes; in kKeep mode CR, CR LF and LF each become one newline
 * and tab passes unchanged.
 */
#include "app/cli/terminal_text.h"

#include <cstdio>

#include "platform/cp1250.h"
#include "platform/utf8.h"

namespace spisotek::cli {

namespace {

bool IsControl(char16_t ch) {
    // Windows-1250 reaches no other Unicode control or reordering mark.
    return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

void AppendEscape(std::string& out, char16_t ch) {
    char text[8];
    // A byte-sized value gets two hex digits, so ESC (0x1B) prints as \x1b; wider values get four.
    if (ch < 0x100) {
        std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(ch));
    } else {
        std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(ch));
    }
    out += text;
}

}  // namespace

std::string TerminalText(std::string_view cp1250, LineBreaks breaks) {
    std::string out;
    out.reserve(cp1250.size());
    const bool keep = breaks == LineBreaks::kKeep;
    for (std::size_t i = 0; i < cp1250.size(); ++i) {
        const char16_t ch = platform::Cp1250ToUnicode(static_cast<unsigned char>(cp1250[i]));
        if (keep && ch == u'\r') {
            out += '\n';
            // A CR followed by LF consumes both bytes, so CR LF yields a single newline.
            if (i + 1 < cp1250.size() && cp1250[i + 1] == '\n') {
                ++i;
            }
        } else if (keep && (ch == u'\n' || ch == u'\t')) {
            out += static_cast<char>(ch);
        } else if (IsControl(ch)) {
            AppendEscape(out, ch);
        } else {
            platform::AppendUtf8(out, ch);
        }
    }
    return out;
}

}  // namespace spisotek::cli
