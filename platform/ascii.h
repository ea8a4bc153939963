// Byte-text rules that only look at ASCII: upper-casing, case-insensitive
// comparison and the trimming of control characters.
//
// Windows-1250 bytes above 127 pass through untouched, so these serve names,
// keys and typed texts whose non-ASCII letters must stay as they are (the
// locale-aware rules live in cp1250.h and text_collator.h).
#pragma once

#include <string>
#include <string_view>

namespace spisotek::platform {

// 'a'..'z' become 'A'..'Z'; every other byte stays.
inline char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string ToUpperAscii(std::string_view text);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// The text without the control characters and blanks (bytes 0 to 32) at
// either end, as Trim does with typed text; 0xA0 (no-break space) stays.
std::string_view TrimControls(std::string_view text);

}  // namespace spisotek::platform
