/*
 * Parses profile text into a map from folded section names to maps of folded key names and cleaned
 * values, then answers lookups from those maps. Load reads a file and hands its bytes to FromText,
 * which walks the text line by line. Every lookup folds the names it is given with the same
 * FoldName used while parsing, so names match whatever their ASCII case and surrounding blanks.
 * ReadInteger builds on ReadString and ParseProfileInteger, and ReadFlag builds on ReadInteger.
 */
#include "webupdate/format/profile_file.h"

#include <algorithm>
#include <limits>

#include "platform/ascii.h"
#include "platform/read_file.h"

namespace spisotek::webupdate::format {

namespace {

// The six characters std::isspace accepts in the C locale, tested directly so the result depends
// on neither the locale nor the signedness of char.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Section and key names are ASCII in practice; folding only ASCII letters keeps
// Windows-1250 bytes of other names intact and still distinct.
std::string FoldName(std::string_view name) {
    return platform::ToUpperAscii(Trim(name));
}

// Quotes are stripped only as a matching pair around at least two characters: "ab" gives ab, while
// 'ab" and a lone quote stay as they are. The length cut counts bytes and comes after the quotes
// are removed.
std::string CleanValue(std::string_view raw) {
    std::string_view value = Trim(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() > kMaxProfileValue) {
        value = value.substr(0, kMaxProfileValue);
    }
    return std::string(value);
}

// Gives -1 for a character that is no hexadecimal digit and for a digit not below base, so 'a' is
// refused in base 10.
int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

}  // namespace

// Only spaces and tabs may lead, and nothing may trail. Worked: "-0x10" sets negative and base 16,
// reads value 16, and 0 - 16 gives -16. "$FFFFFFFF" gives -1. "-2147483648" meets the negative
// limit 0x80000000, whose unsigned negation is itself, giving the lowest int32.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, a lone sign, or a lone "$" or "0x" has no digits and is refused.
    if (i >= text.size()) {
        return std::nullopt;
    }
    // Decimal must fit a signed 32-bit value; hexadecimal may use all 32 bits
    // (FFFFFFFF is -1), as checksums are written.
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checking after every digit keeps value below 16 times 2^32, so the 64-bit arithmetic
        // never overflows.
        if (value > limit) {
            return std::nullopt;
        }
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) {
        bits = 0u - bits;
    }
    return static_cast<std::int32_t>(bits);
}

std::optional<ProfileFile> ProfileFile::Load(const std::string& path) {
    const std::optional<std::string> text = platform::ReadWholeFile(path);
    if (!text) {
        return std::nullopt;
    }
    return FromText(*text);
}

ProfileFile ProfileFile::FromText(std::string_view text) {
    ProfileFile profile;
    Entries* current = nullptr;  // null before the first section and in repeats
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end at CR LF, LF or CR alone: files from old editors and tools
        // that end lines with CR alone must read as the same sections.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = Trim(text.substr(pos, end - pos));
        // With no line end found, end equals the size, the two-character view is empty and pos
        // moves past the end, which stops the loop. An LF CR pair counts as two line ends, and the
        // empty line between them is skipped.
        pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // The name runs to the last "]", or to the end of the line when there is none: "[a]b]"
            // gives a]b.
            std::string_view name = line.substr(1);
            const std::size_t close = name.rfind(']');
            if (close != std::string_view::npos) {
                name = name.substr(0, close);
            }
            const auto [it, inserted] = profile.sections_.try_emplace(FoldName(name));
            // A repeated section is not merged: its entries are dropped until the next new section
            // starts.
            current = inserted ? &it->second : nullptr;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) {
            continue;
        }
        // Only the first "=" splits, so a value may hold more of them. A key already present keeps
        // its first value.
        current->try_emplace(FoldName(line.substr(0, equals)), CleanValue(line.substr(equals + 1)));
    }
    return profile;
}

bool ProfileFile::HasSection(std::string_view section) const {
    return sections_.find(FoldName(section)) != sections_.end();
}

// Counts only names made of the folded prefix followed by nothing but decimal digits, the first of
// them not 0. With prefix FILE, FILE12 gives 12, while FILE, FILE012 and FILE1A are skipped.
// std::min clamps every step at 2^31 - 1, so the int64 never overflows.
std::int32_t ProfileFile::HighestNumberedSection(std::string_view prefix) const {
    const std::string folded = FoldName(prefix);
    constexpr std::int64_t kLimit = 0x7FFFFFFF;
    std::int64_t highest = 0;
    for (const auto& [name, entries] : sections_) {
        if (name.size() <= folded.size() || name.compare(0, folded.size(), folded) != 0 ||
            name[folded.size()] == '0') {
            continue;
        }
        std::int64_t number = 0;
        bool digits = true;
        for (std::size_t i = folded.size(); i < name.size() && digits; ++i) {
            digits = name[i] >= '0' && name[i] <= '9';
            number = std::min(kLimit, number * 10 + (name[i] - '0'));
        }
        if (digits) {
            highest = std::max(highest, number);
        }
    }
    return static_cast<std::int32_t>(highest);
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const auto s = sections_.find(FoldName(section));
    if (s == sections_.end()) {
        return std::string(defaultValue);
    }
    const auto k = s->second.find(FoldName(key));
    if (k == s->second.end()) {
        return std::string(defaultValue);
    }
    return k->second;
}

std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
    // A missing key and an empty value both give the default, as does a value that
    // ParseProfileInteger refuses.
    const std::string text = ReadString(section, key);
    if (text.empty()) {
        return defaultValue;
    }
    return ParseProfileInteger(text).value_or(defaultValue);
}

bool ProfileFile::ReadFlag(std::string_view section, std::string_view key) const {
    // "1", "+1", "01", "$1" and "0x1" all read as yes; "yes" and "2" read as no.
    return ReadInteger(section, key, 0) == 1;
}

// Names come from the first occurrence of the section and are already upper-cased. A missing
// section gives an empty vector.
std::vector<std::string> ProfileFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const auto s = sections_.find(FoldName(section));
    if (s != sections_.end()) {
        for (const auto& entry : s->second) {
            names.push_back(entry.first);
        }
    }
    return names;
}

}  // namespace spisotek::webupdate::format
