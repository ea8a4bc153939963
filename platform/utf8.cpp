/*
 * Encodes one character as one to three UTF-8 bytes, and decodes single sequences strictly,
 * rejecting overlong forms, surrogates and values above U+10FFFF. IsValidUtf8 walks a whole text
 * by calling DecodeUtf8At again and again, advancing by each decoded length.
 */
#include "platform/utf8.h"

namespace spisotek::platform {

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        // Two bytes carry 11 bits. For example, U+0142 gives 0xC5 (0xC0 | 5) and then 0x82 (0x80 |
        // 0x02).
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        // Three bytes carry 16 bits, and the lead byte keeps the top 4 of them.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::optional<Utf8Char> DecodeUtf8At(std::string_view text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return Utf8Char{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // The check is written as a difference, so at plus length is never computed. Because at < size
    // is required, the subtraction cannot wrap.
    if (length > text.size() - at) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80, so
    // nothing is returned.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return Utf8Char{value, length};
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto ch = DecodeUtf8At(text, i);
        if (!ch) {
            return false;
        }
        // Every decoded length is at least 1, so the loop always advances.
        i += ch->length;
    }
    return true;
}

}  // namespace spisotek::platform
