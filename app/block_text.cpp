#include "app/block_text.h"

#include <string_view>

#include "platform/cp1250.h"

namespace spisotek::app {

namespace {

constexpr std::string_view kNbsp = "&nbsp;";

// Appends the value's text; false when the value is not plain words. Regular
// spaces must stand alone between other characters, where HTML keeps them
// as they are; "&nbsp;" is a character of its own and reads as a space.
bool AppendSimple(std::string_view value, QString& text) {
    if (value.empty()) {
        return false;
    }
    bool lastWasSpace = true;  // no space may start a value
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte == '&') {
            if (value.substr(i, kNbsp.size()) != kNbsp) {
                return false;
            }
            text += QLatin1Char(' ');
            i += kNbsp.size() - 1;
            lastWasSpace = false;
            continue;
        }
        if (byte == ' ') {
            if (lastWasSpace) {
                return false;
            }
            lastWasSpace = true;
            text += QLatin1Char(' ');
            continue;
        }
        // Control characters, markup, no-break and soft hyphens and the
        // bytes Windows-1250 leaves undefined are left to the parser.
        if (byte < 0x21 || byte == '<' || byte == '>' || byte == 0x7f || byte == 0xa0 ||
            byte == 0xad || byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 ||
            byte == 0x98) {
            return false;
        }
        text += QChar(platform::Cp1250ToUnicode(byte));
        lastWasSpace = false;
    }
    return !lastWasSpace;
}

}  // namespace

std::optional<QString> SimpleBlockText(const BlockTexts& texts) {
    QString text;
    text.reserve(static_cast<qsizetype>(texts.heading.size() + texts.address.size() +
                                        texts.telephone.size() + texts.locality.size() + 16));
    text += QLatin1Char('\n');
    if (!AppendSimple(texts.heading, text)) {
        return std::nullopt;
    }
    text += QLatin1Char('\n');
    if (!AppendSimple(texts.address, text)) {
        return std::nullopt;
    }
    text += QLatin1Char('\n');
    if (!AppendSimple(texts.telephone, text)) {
        return std::nullopt;
    }
    // Five no-break spaces and a space follow the number.
    text += QStringLiteral("      \n");
    if (!AppendSimple(texts.locality, text)) {
        return std::nullopt;
    }
    text += QStringLiteral("\n \n");
    return text;
}

}  // namespace spisotek::app
