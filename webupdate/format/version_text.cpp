/*
 * Turns version text into a VersionPair of two 32-bit halves, each packing two 16-bit numbers,
 * turns a pair back into dotted text, and orders pairs. ParseVersion splits on one separator and
 * reads each part with ReadPart. A part that is not wholly an integer ends the parse early, and
 * the text after it is read as one more part.
 */
#include "webupdate/format/version_text.h"

#include "webupdate/format/profile_file.h"

namespace spisotek::webupdate::format {

namespace {

struct PartValue {
    std::int32_t value = 0;
    bool reads = false;  // the whole part is an integer
};

// A part that is not wholly an integer still counts with the value of its
// leading digits (after blanks and a sign): "2a" gives 2, "x" gives 0.
PartValue ReadPart(std::string_view part) {
    if (const auto whole = ParseProfileInteger(part)) {
        return {*whole, true};
    }
    std::size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        negative = part[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(part[i] - '0');
    }
    if (negative) {
        value = 0u - value;
    }
    return {static_cast<std::int32_t>(value), false};
}

// Keeps only the low 16 bits of each number: Pack(1, 2) is 0x00010002, and Pack(70000, 0) keeps
// 4464 as the major.
std::int32_t Pack(std::int32_t upper, std::int32_t lower) {
    const std::uint32_t bits = ((static_cast<std::uint32_t>(upper) & 0xFFFFu) << 16) |
                               (static_cast<std::uint32_t>(lower) & 0xFFFFu);
    return static_cast<std::int32_t>(bits);
}

}  // namespace

VersionPair ParseVersion(std::string_view text) {
    VersionPair version;
    char separator = 0;
    if (text.find(',') != std::string_view::npos) {
        separator = ',';
    } else if (text.find('.') != std::string_view::npos) {
        separator = '.';
    }
    // A text with no separator must be one whole integer, which becomes the major; otherwise both
    // halves stay -1. "5" gives high 0x00050000 and low 0.
    if (separator == 0) {
        if (const auto whole = ParseProfileInteger(text)) {
            version.high = Pack(*whole, 0);
            version.low = 0;
        }
        return version;
    }

    std::string_view rest = text;
    std::size_t cut = rest.find(separator);
    const PartValue major = ReadPart(rest.substr(0, cut));
    rest.remove_prefix(cut + 1);
    cut = rest.find(separator);
    // With only two parts, or a major that is not wholly an integer, the whole rest becomes the
    // minor: "2a.3.4" gives 2:3 with low 0.
    if (cut == std::string_view::npos || !major.reads) {
        version.high = Pack(major.value, ReadPart(rest).value);
        version.low = 0;
        return version;
    }

    const PartValue minor = ReadPart(rest.substr(0, cut));
    version.high = Pack(major.value, minor.value);
    rest.remove_prefix(cut + 1);
    cut = rest.find(separator);
    // "1.2.3" gives low 0x00030000. The release need not be wholly an integer.
    if (cut == std::string_view::npos || !minor.reads) {
        version.low = Pack(ReadPart(rest).value, 0);
        return version;
    }

    const PartValue release = ReadPart(rest.substr(0, cut));
    rest.remove_prefix(cut + 1);
    // The build must be wholly an integer, or low stays -1 and the pair is invalid. "1.2.3.4.5"
    // leaves the build text "4.5", which is refused.
    if (const auto build = ParseProfileInteger(rest)) {
        version.low = Pack(release.value, *build);
    }
    return version;
}

std::string VersionToText(const VersionPair& version) {
    // Unsigned shifts print each number as 0 to 65535, so an unread pair prints as
    // 65535.65535.65535.65535.
    const auto high = static_cast<std::uint32_t>(version.high);
    const auto low = static_cast<std::uint32_t>(version.low);
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFFu) + "." +
           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFFu);
}

// Because the comparison is signed, a major of 32768 or more makes high negative, so "32768.0" is
// not greater than "1.0".
bool VersionGreater(const VersionPair& a, const VersionPair& b) {
    if (a.high != b.high) {
        return a.high > b.high;
    }
    return a.low > b.low;
}

}  // namespace spisotek::webupdate::format
