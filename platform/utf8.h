// UTF-8 encoding of one character, and decoding one sequence at a time, with the strict rules (no
// overlong forms, no surrogates, nothing above U+10FFFF) that both the
// terminal's input and the check of error texts need.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace spisotek::platform {

// Appends `ch` as UTF-8. REQUIRES: ch is at most U+FFFF (every character
// Windows-1250 can give).
void AppendUtf8(std::string& out, char32_t ch);

// The character starting at text[at] and its length in bytes; nothing when
// no valid sequence starts there. REQUIRES: at < text.size().
struct Utf8Char {
    char32_t value;
    std::size_t length;
};
std::optional<Utf8Char> DecodeUtf8At(std::string_view text, std::size_t at);

// Whether the whole text is valid UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace spisotek::platform
