/*
 * Builds the text of a publication's control file, plus the checks it relies on. ControlFileText
 * drives a Writer, which appends comments, sections and key=value lines with CR LF ends. Every
 * value passes through ProfileValue, which refuses line breaks and over-long values and quotes
 * values the reader would otherwise alter. Utf8ToCp1250Strict and LooksLikeUtf8Text share
 * NextCodePoint, a strict UTF-8 decoder: one turns operator text into single Windows-1250 bytes,
 * the other only tests whether text is UTF-8.
 */
#include "tools/publish/control_text.h"

#include <cstdint>

#include "platform/cp1250.h"
#include "tools/publish/publish_error.h"
#include "webupdate/format/profile_file.h"

namespace spisotek::publish {

namespace {

// Layouts for FormatCivilTime; the date and the time go under separate keys.
constexpr const char* kDateFormat = "dd/mm/yyyy";
constexpr const char* kTimeFormat = "hh:nn:ss";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Decodes one UTF-8 sequence at `i`; false when there is none.
bool NextCodePoint(std::string_view text, size_t& i, char32_t& out) {
    // The lead byte fixes the sequence length and its payload bits, and each continuation byte
    // adds six more bits. Example: C5 82 starts with 0x05, then (0x05 << 6) | 0x02 = 0x142.
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        out = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        out = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        out = lead & 0x07;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (i + length > text.size()) {
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        out = (out << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and UTF-16 surrogates. For example, C0 80
    // decodes to 0, which is below the two-byte minimum of 0x80.
    if (out < minimum || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) {
        return false;
    }
    // `i` moves only on success, so on failure it still points at the bad lead byte.
    i += length;
    return true;
}

// Accumulates the control file text in order. Take moves the text out, so it is called once, at
// the end.
class Writer {
  public:
    void Section(const std::string& name) { text_ += "[" + name + "]\r\n"; }
    // The key name is also the `what` in ProfileValue's errors, so a refused value is reported by
    // its key.
    void Key(const char* key, std::string_view value) {
        text_ += key;
        text_ += '=';
        text_ += ProfileValue(value, key);
        text_ += "\r\n";
    }
    void Number(const char* key, std::int64_t value) { Key(key, std::to_string(value)); }
    void Comment(std::string_view text) {
        text_ += "; ";
        text_ += text;
        text_ += "\r\n";
    }
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

// Both keys format the same CivilTime with different layouts; the time line is omitted when
// hasTime is false.
void WriteDate(Writer& out, webupdate::format::CivilTime date, bool hasTime) {
    out.Key("date", webupdate::format::FormatCivilTime(date, kDateFormat, '/', ':'));
    if (hasTime) {
        out.Key("time", webupdate::format::FormatCivilTime(date, kTimeFormat, '/', ':'));
    }
}

// The client stores every file in its program folder, which {APP} names.
std::string ClientPath(const std::string& localName) {
    return "{APP}\\" + localName;
}

}  // namespace

std::string FileUrl(const Publication& publication, const std::string& storedName) {
    return publication.baseUrl + "/" + kSitePath + "/" + publication.folder + "/" + storedName;
}

std::string ProfileValue(std::string_view value, std::string_view what) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        throw PublishError(std::string(what) + ": a control file value cannot hold a line break");
    }
    if (value.size() > webupdate::format::kMaxProfileValue) {
        throw PublishError(std::string(what) + ": longer than the " +
                           std::to_string(webupdate::format::kMaxProfileValue) +
                           " characters a client reads");
    }
    // The reader trims blanks and drops one pair of enclosing quotes: a value that would lose
    // either is quoted once more, and then only that pair is dropped.
    const bool edgeBlank = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    // Example: " a" is written as "\" a\"", and 'x' in single quotes gets a pair of double quotes
    // around it. The reader drops the outer pair and gets back the original. A lone quote
    // character (size 1) is left as is.
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    if (edgeBlank || quoted) {
        std::string quotedValue(1, '"');
        quotedValue.append(value);
        quotedValue += '"';
        return quotedValue;
    }
    return std::string(value);
}

// Each code point becomes exactly one byte, so the output never exceeds the input. The reported
// position is the 1-based byte offset where the bad sequence starts.
std::string Utf8ToCp1250Strict(std::string_view text, std::string_view what) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        char32_t ch = 0;
        if (!NextCodePoint(text, i, ch)) {
            throw PublishError(std::string(what) + ": not UTF-8 text (byte " +
                               std::to_string(start + 1) + ")");
        }
        unsigned char byte = 0;
        if (!platform::UnicodeToCp1250(ch, byte)) {
            throw PublishError(std::string(what) + ": the character \"" +
                               std::string(text.substr(start, i - start)) +
                               "\" has no Windows-1250 form");
        }
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

// Empty or pure ASCII text gives false, as does any invalid sequence. The result is true only when
// the whole text decodes and at least one code point is 0x80 or above.
bool LooksLikeUtf8Text(std::string_view text) {
    bool beyondAscii = false;
    size_t i = 0;
    while (i < text.size()) {
        char32_t ch = 0;
        if (!NextCodePoint(text, i, ch)) {
            return false;
        }
        beyondAscii = beyondAscii || ch >= 0x80;
    }
    return beyondAscii;
}

// Sections come in a fixed order: update; application only when appName is set; files followed by
// one fileN section per file; then whatsnew and eula, each only when its name is set.
std::string ControlFileText(const Publication& publication) {
    Writer out;
    out.Comment("Written by spisotek-publish; publish again rather than edit by hand.");
    out.Section("update");
    out.Key("signature", "WebUpdate");
    out.Key("descr", publication.descr);
    WriteDate(out, publication.date, publication.hasTime);
    out.Key("localversion", ClientPath(publication.updateLocalFile));

    if (!publication.appName.empty()) {
        out.Section("application");
        out.Number("appupdate", 1);
        out.Key("appname", publication.appName);
        out.Key("appcomps", publication.appComponents);
    }

    out.Section("files");
    out.Number("count", static_cast<std::int64_t>(publication.files.size()));
    for (size_t i = 0; i < publication.files.size(); ++i) {
        const PublishedFile& file = publication.files[i];
        // Numbering starts at 1, so with count=3 the sections are file1, file2 and file3.
        out.Section("file" + std::to_string(i + 1));
        out.Key("url", FileUrl(publication, file.storedName));
        out.Key("localversion", ClientPath(file.localName));
        WriteDate(out, file.date, file.hasTime);
        out.Key("targetdir", "{APP}");
        out.Number("filesize", file.storedSize);
        out.Key("descr", file.descr);
        // The mandatory, compressed and sha256 lines appear only when set; a false flag or an
        // empty hash writes nothing.
        if (file.mandatory) {
            out.Number("mandatory", 1);
        }
        if (file.compressed) {
            out.Number("compressed", 1);
        }
        if (!file.sha256.empty()) {
            out.Key("sha256", file.sha256);
        }
    }
    if (!publication.whatsNewName.empty()) {
        out.Section("whatsnew");
        out.Key("file", FileUrl(publication, publication.whatsNewName));
        if (!publication.whatsNewSha256.empty()) {
            out.Key("sha256", publication.whatsNewSha256);
        }
    }
    if (!publication.eulaName.empty()) {
        out.Section("eula");
        out.Key("file", FileUrl(publication, publication.eulaName));
        if (!publication.eulaSha256.empty()) {
            out.Key("sha256", publication.eulaSha256);
        }
    }
    return out.Take();
}

}  // namespace spisotek::publish
