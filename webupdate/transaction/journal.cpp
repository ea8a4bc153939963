/*
 * Encodes and decodes the lines of a transaction journal. A record becomes blank-separated fields
 * with paths and link texts escaped, then is sealed with " #", eight hex digits of a 32-bit
 * checksum of the payload, and a newline. EncodeRecord and ParseRecord mirror each other field for
 * field: identity numbers in the same order, and the old file's mode in octal both ways.
 * DecodeJournal takes lines in order, requires the header as the first sealed line, and stops at
 * the first line whose seal or fields do not check, keeping what came before.
 */
#include "webupdate/transaction/journal.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace spisotek::webupdate::transaction {

namespace {

// The header's payload; when the first intact line holds anything else, DecodeJournal returns
// nothing.
constexpr std::string_view kMagic = "spisotek-transaction 1";

// Each byte is XORed into the hash, which is then multiplied; uint32_t arithmetic wraps modulo
// 2^32. The unsigned char cast stops bytes above 0x7f from being sign-extended.
std::uint32_t Checksum(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

// Nine chars hold eight lower-case, zero-padded digits and the terminator: 255 becomes "000000ff".
std::string Hex32(std::uint32_t value) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

// Blank, control bytes, '%' and DEL become %XX, so a field never holds a blank and every '%'
// starts an escape: "my file%" becomes "my%20file%25". Bytes from 0x80 up pass unchanged.
std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == '%' || byte == 0x7f) {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

// Only upper-case letters count, which is what the "%02X" in Escape writes.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%41" gives "A"; a '%' lacking two following characters, or followed by a non-digit, makes the
// whole field invalid.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Splits at every blank: "C" gives ["C"], "a  b" gives ["a", "", "b"], and "" gives [""]. The <=
// lets the part after the last blank be pushed, even when it is empty.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t blank = line.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// The whole text must be consumed and must not be empty, so "12x" and "" fail; a '-' fails for the
// unsigned fields.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
}

// The order device, inode, modification time, size is the order ParseRecord reads back from fields
// 3 to 6.
std::string Identity(const os::FileInfo& info) {
    return std::to_string(info.device) + " " + std::to_string(info.inode) + " " +
           std::to_string(info.modifiedNs) + " " + std::to_string(info.size);
}

// The checksum covers the payload only, not the " #" or the newline.
std::string Sealed(const std::string& payload) {
    return payload + " #" + Hex32(Checksum(payload)) + "\n";
}

// The old state from field `at` on: "M", "F backup mode" or "L text", last in the line.
bool ParseOld(const std::vector<std::string_view>& fields, std::size_t at, Record& record) {
    // Each kind demands an exact field count, so the old state must end the line and any trailing
    // field rejects the record.
    if (fields[at] == "M" && fields.size() == at + 1) {
        record.old = OldKind::kMissing;
        return true;
    }
    if (fields[at] == "F" && fields.size() == at + 3) {
        auto backup = Unescape(fields[at + 1]);
        // The mode is read as octal, matching the "%o" in OldText: "755" gives 0755.
        if (!backup || !ParseNumber(fields[at + 2], record.oldMode, 8)) {
            return false;
        }
        record.old = OldKind::kRegular;
        record.backup = std::move(*backup);
        return true;
    }
    if (fields[at] == "L" && fields.size() == at + 2) {
        auto text = Unescape(fields[at + 1]);
        if (!text) {
            return false;
        }
        record.old = OldKind::kLink;
        record.linkText = std::move(*text);
        return true;
    }
    return false;
}

std::string OldText(const Record& record) {
    switch (record.old) {
        case OldKind::kMissing:
            return "M";
        case OldKind::kRegular: {
            char mode[16];
            std::snprintf(mode, sizeof mode, "%o", record.oldMode);
            return "F " + Escape(record.backup) + " " + mode;
        }
        case OldKind::kLink:
            return "L " + Escape(record.linkText);
    }
    return "M";
}

// C and D need exact field counts. X and R need a minimum, and ParseOld then checks the exact
// count for the old state.
std::optional<Record> ParseRecord(std::string_view payload) {
    const auto fields = Fields(payload);
    Record record;
    if (fields.size() == 1 && fields[0] == "C") {
        record.type = Record::Type::kCommit;
        return record;
    }
    if (fields.size() == 2 && fields[0] == "D") {
        auto path = Unescape(fields[1]);
        if (!path) {
            return std::nullopt;
        }
        record.type = Record::Type::kFolder;
        record.path = std::move(*path);
        return record;
    }
    // X path old [backup mode | link]
    if (fields.size() >= 3 && fields[0] == "X") {
        auto path = Unescape(fields[1]);
        if (!path || !ParseOld(fields, 2, record)) {
            return std::nullopt;
        }
        record.type = Record::Type::kRemove;
        record.path = std::move(*path);
        return record;
    }
    // R path staged dev ino mtime size old [backup mode | link]
    if (fields.size() < 8 || fields[0] != "R") {
        // Eight fields is the least an R line has: the tag, path, staged name, four identity
        // numbers, and the old kind at index 7.
        return std::nullopt;
    }
    record.type = Record::Type::kReplace;
    auto path = Unescape(fields[1]);
    auto staged = Unescape(fields[2]);
    if (!path || !staged || !ParseNumber(fields[3], record.placed.device) ||
        !ParseNumber(fields[4], record.placed.inode) ||
        !ParseNumber(fields[5], record.placed.modifiedNs) ||
        !ParseNumber(fields[6], record.placed.size)) {
        return std::nullopt;
    }
    record.path = std::move(*path);
    record.staged = std::move(*staged);
    if (!ParseOld(fields, 7, record)) {
        return std::nullopt;
    }
    return record;
}

}  // namespace

std::string JournalHeader() {
    return Sealed(std::string(kMagic));
}

std::string EncodeRecord(const Record& record) {
    switch (record.type) {
        case Record::Type::kCommit:
            return Sealed("C");
        case Record::Type::kFolder:
            return Sealed("D " + Escape(record.path));
        case Record::Type::kReplace:
            return Sealed("R " + Escape(record.path) + " " + Escape(record.staged) + " " +
                          Identity(record.placed) + " " + OldText(record));
        case Record::Type::kRemove:
            return Sealed("X " + Escape(record.path) + " " + OldText(record));
    }
    return {};
}

// A damaged line ends decoding instead of failing it, so records written before a cut stay usable.
std::optional<std::vector<Record>> DecodeJournal(const std::string& bytes) {
    std::vector<Record> records;
    bool headerSeen = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            // A last line without its newline counts as cut off and is dropped with anything after
            // it.
            break;  // cut off before its end
        }
        const std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        // rfind takes the last " #", which is the seal's even when a field begins with '#', as in
        // "D #a".
        const std::size_t mark = line.rfind(" #");
        std::uint32_t sum = 0;
        // The seal must be exactly eight hex digits whose value equals the payload's checksum.
        if (mark == std::string_view::npos || !ParseNumber(line.substr(mark + 2), sum, 16) ||
            line.size() - mark - 2 != 8 || sum != Checksum(line.substr(0, mark))) {
            break;
        }
        const std::string_view payload = line.substr(0, mark);
        if (!headerSeen) {
            // A first line that is intact but not the header means the bytes are not a journal at
            // all.
            if (payload != kMagic) {
                return std::nullopt;
            }
            headerSeen = true;
            continue;
        }
        auto record = ParseRecord(payload);
        if (!record) {
            break;
        }
        records.push_back(std::move(*record));
    }
    // Empty bytes, or a damaged first line, leave no header seen.
    if (!headerSeen) {
        return std::nullopt;
    }
    return records;
}

}  // namespace spisotek::webupdate::transaction
