/*
 * Checks that SplitResultsPage finds, in a results page built with the search page writers, where
 * the head ends, where each entry block begins and where the foot begins. It also checks that
 * BlockDocument joins the head, one block and the foot. Text not laid out exactly as such a page
 * must not be split.
 */
#include "app/page_parts.h"

#include <gtest/gtest.h>

#include "search/html_page.h"

namespace spisotek::app::testing {
namespace {

// Writes a whole results page with one block per entry, where only the name and the marked flag
// vary.
std::string Page(const std::vector<std::pair<std::string, bool>>& entries) {
    search::HtmlPage page;
    search::AppendHead(page);
    for (const auto& [name, marked] : entries) {
        search::AppendEntryBlock(page, name, "JAN", "LIPOWA 1", "111", "Kraków", marked);
    }
    search::AppendFoot(page);
    return page.Text();
}

TEST(PagePartsTest, FindsTheBlocksOfResultsPages) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, bool>> entries;
    } cases[] = {
        {"no entry", {}},
        {"one plain", {{"NOWAK", false}}},
        {"marked", {{"NOWAK", true}, {"KOWAL", true}}},
        {"values with markup and line breaks inside a line",
         {{"<b>A&amp;B</b>", false}, {"X\rY\nZ", false}, {"", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = Page(c.entries);
        const auto parts = SplitResultsPage(page);
        ASSERT_TRUE(parts.has_value());
        ASSERT_EQ(parts->blockBegins.size(), c.entries.size());
        // The head, every block in order and the foot must rebuild the page exactly, so the blocks
        // are contiguous and cover everything between head and foot.
        std::string rebuilt = page.substr(0, parts->headEnd);
        for (std::size_t k = 0; k < c.entries.size(); ++k) {
            const std::string block =
                page.substr(parts->blockBegins[k], parts->BlockEnd(k) - parts->blockBegins[k]);
            // The k-th block must hold the k-th entry's name.
            EXPECT_NE(block.find(c.entries[k].first + "&nbsp;JAN"), std::string::npos);
            rebuilt += block;
            EXPECT_EQ(BlockDocument(page, *parts, k),
                      page.substr(0, parts->headEnd) + block + page.substr(parts->footBegin));
        }
        EXPECT_EQ(rebuilt + page.substr(parts->footBegin), page);
    }
}

TEST(PagePartsTest, AnyOtherTextIsNotSplit) {
    const std::string good = Page({{"NOWAK", false}, {"KOWAL", false}});
    const std::string blockStart = "<tr align=\"left\" bgcolor=\"#E8EEF3\">\r\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"wait page", search::BuildWaitPage().Text()},
        {"empty", ""},
        {"a value broke a line apart", Page({{"NO\r\nWAK", false}})},
        {"foot missing", good.substr(0, good.size() - 9)},
        {"a block cut short",
         [&] {
             std::string text = good;
             // Deletes one block's opening line, searching from offset 200 onward.
             text.erase(text.find(blockStart, 200), blockStart.size());
             return text;
         }()},
        {"LF line ends",
         [&] {
             std::string text;
             for (char ch : good) {
                 // Drops every CR, so lines end in LF alone.
                 if (ch != '\r') {
                     text += ch;
                 }
             }
             return text;
         }()},
        {"an altered fixed line",
         [&] {
             std::string text = good;
             // Changes one character of a colour in a fixed line.
             text.replace(text.find("#F7F8FE"), 7, "#F7F8FF");
             return text;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SplitResultsPage(c.text).has_value());
    }
}

}  // namespace
}  // namespace spisotek::app::testing
