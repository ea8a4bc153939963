/*
 * Implements the ASCII-only helpers: upper-casing and case-insensitive comparison map only a to z,
 * and trimming drops bytes 0 to 32 at both ends.
 */
#include "platform/ascii.h"

namespace spisotek::platform {

std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = ToUpperAscii(c);
    }
    return upper;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Equal length plus a full prefix match means the texts are equal.
    return a.size() == b.size() && StartsWithIgnoringAsciiCase(a, b);
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ToUpperAscii(text[i]) != ToUpperAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string_view TrimControls(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // The unsigned cast keeps bytes from 128 up out of the trim; as a signed char they would be
    // negative and pass the test.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace spisotek::platform
