/*
 * Checks that a results page is a head, whole 15-line entry blocks and a foot, by comparing each
 * line with patterns taken once from blocks that the searches' own code builds with marker bytes
 * as field values. SplitResultsPage records the byte offsets of the parts without copying the
 * page. BlockValues and BlockDocument use those offsets later, so they must get the same page text
 * that was split. The patterns, head and foot are built on first use and kept in function-local
 * statics.
 */
#include "app/page_parts.h"

#include <array>

#include "search/html_page.h"

namespace spisotek::app {

namespace {

// Every offset step adds this terminator's two bytes to get to the next line.
constexpr std::string_view kLineEnd = "\r\n";
// Both the plain and the marked variant of a block have exactly this many lines.
constexpr std::size_t kBlockLines = 15;

// What one line of an entry block must look like: fixed text, or a fixed
// start and end around the field values.
struct LinePattern {
    std::string prefix;
    std::string suffix;
    bool fixed = true;
};

// Values may be empty, but the prefix and suffix may not overlap. With prefix "ab" and suffix
// "ba", the line "aba" starts and ends correctly but is 3 bytes, fewer than 4, so it is rejected.
bool Matches(std::string_view line, const LinePattern& pattern) {
    if (pattern.fixed) {
        return line == pattern.prefix;
    }
    return line.size() >= pattern.prefix.size() + pattern.suffix.size() &&
           line.starts_with(pattern.prefix) && line.ends_with(pattern.suffix);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(kLineEnd, start);
        lines.emplace_back(text.substr(start, end - start));
        start = end + kLineEnd.size();
    }
    return lines;
}

// The patterns come from blocks built by the searches' own code with marker
// bytes as values, so they can never drift from what the searches write.
struct BlockPatterns {
    // Per line: the plain variant's pattern and the marked variant's.
    std::array<std::array<LinePattern, 2>, kBlockLines> lines;
};

// For each line, no marker makes it fixed text. Otherwise everything from the first marker to the
// last counts as value, so the text between two values on one line is not checked. lines.at throws
// if the built block has fewer than 15 lines.
BlockPatterns MakePatterns() {
    BlockPatterns patterns;
    for (int variant = 0; variant < 2; ++variant) {
        search::HtmlPage block;
        search::AppendEntryBlock(block, "\x01", "\x02", "\x03", "\x04", "\x05", variant == 1);
        const std::vector<std::string> lines = SplitLines(block.Text());
        for (std::size_t i = 0; i < kBlockLines; ++i) {
            const std::string& line = lines.at(i);
            const std::size_t first = line.find_first_of("\x01\x02\x03\x04\x05");
            LinePattern& pattern = patterns.lines[i][static_cast<std::size_t>(variant)];
            if (first == std::string::npos) {
                pattern.prefix = line;
            } else {
                const std::size_t last = line.find_last_of("\x01\x02\x03\x04\x05");
                pattern.fixed = false;
                pattern.prefix = line.substr(0, first);
                pattern.suffix = line.substr(last + 1);
            }
        }
    }
    return patterns;
}

const BlockPatterns& Patterns() {
    static const BlockPatterns patterns = MakePatterns();
    return patterns;
}

std::string HeadText() {
    search::HtmlPage head;
    search::AppendHead(head);
    return head.Text();
}

std::string FootText() {
    search::HtmlPage foot;
    search::AppendFoot(foot);
    return foot.Text();
}

}  // namespace

std::optional<PageParts> SplitResultsPage(std::string_view page) {
    // Built once per process; a page must begin and end with these exact bytes.
    static const std::string head = HeadText();
    static const std::string foot = FootText();
    // The size test keeps the head and foot from overlapping, so headEnd <= footBegin.
    if (page.size() < head.size() + foot.size() || !page.starts_with(head) ||
        !page.ends_with(foot)) {
        return std::nullopt;
    }
    PageParts parts;
    parts.headEnd = head.size();
    parts.footBegin = page.size() - foot.size();

    const BlockPatterns& patterns = Patterns();
    std::size_t pos = parts.headEnd;
    std::size_t lineInBlock = 0;
    // Both variants are possible until line 12 shows which one a block is.
    bool plainPossible = true;
    bool markedPossible = true;
    // Every line before the foot must end with CR LF; a terminator found inside the foot rejects
    // the page.
    while (pos < parts.footBegin) {
        const std::size_t end = page.find(kLineEnd, pos);
        if (end == std::string_view::npos || end >= parts.footBegin) {
            return std::nullopt;
        }
        const std::string_view line = page.substr(pos, end - pos);
        // Each block starts with both variants possible again, so one page can mix plain and
        // marked blocks.
        if (lineInBlock == 0) {
            parts.blockBegins.push_back(pos);
            plainPossible = markedPossible = true;
        }
        // A flag that turns false stays false for the rest of the block, so a block has to fit one
        // variant on every line.
        plainPossible = plainPossible && Matches(line, patterns.lines[lineInBlock][0]);
        markedPossible = markedPossible && Matches(line, patterns.lines[lineInBlock][1]);
        if (!plainPossible && !markedPossible) {
            return std::nullopt;
        }
        lineInBlock = (lineInBlock + 1) % kBlockLines;
        pos = end + kLineEnd.size();
    }
    // A partly written last block rejects the page. A page with no blocks passes with an empty
    // blockBegins.
    if (lineInBlock != 0) {
        return std::nullopt;
    }
    return parts;
}

// Relies on SplitResultsPage's checks: each of the 15 lines ends with CR LF and, where values
// stand, holds the prefix and suffix.
BlockTexts BlockValues(std::string_view page, const PageParts& parts, std::size_t k) {
    const BlockPatterns& patterns = Patterns();
    std::string_view block =
        page.substr(parts.blockBegins.at(k), parts.BlockEnd(k) - parts.blockBegins.at(k));
    std::string_view values[kBlockLines];
    for (std::size_t i = 0; i < kBlockLines; ++i) {
        const std::size_t end = block.find(kLineEnd);
        const std::string_view line = block.substr(0, end);
        // Both variants have the same start and end around their values.
        const LinePattern& pattern = patterns.lines[i][0];
        if (!pattern.fixed) {
            values[i] = line.substr(pattern.prefix.size(),
                                    line.size() - pattern.prefix.size() - pattern.suffix.size());
        }
        block.remove_prefix(end + kLineEnd.size());
    }
    return BlockTexts{values[2], values[6], values[8], values[12]};
}

std::string BlockDocument(std::string_view page, const PageParts& parts, std::size_t k) {
    const std::size_t begin = parts.blockBegins.at(k);
    const std::size_t end = parts.BlockEnd(k);
    std::string document;
    // The exact final size, so the three appends never reallocate.
    document.reserve(parts.headEnd + (end - begin) + (page.size() - parts.footBegin));
    document.append(page.substr(0, parts.headEnd));
    document.append(page.substr(begin, end - begin));
    document.append(page.substr(parts.footBegin));
    return document;
}

}  // namespace spisotek::app
