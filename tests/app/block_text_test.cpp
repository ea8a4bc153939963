#include "app/block_text.h"

#include <gtest/gtest.h>

#include <QTextDocument>
#include <random>

#include "platform/cp1250.h"
#include "search/html_page.h"

namespace spisotek::app::testing {
namespace {

// Random values from pieces that sit near the rules: spaces alone and in
// runs, entities, markup, Polish letters, control and soft-hyphen bytes.
// Most values use only the pieces the direct reading may accept, so that
// whole blocks of them are common.
std::string RandomValue(std::mt19937& random) {
    static const char* const acceptable[] = {
        "A", "Z",      "5", "-", ".", "/", "\xa3\xf3" /* Łó */, "\x8c" /* Ś */,
        " ", "&nbsp;", "'", "\""};
    static const char* const others[] = {"  ", "&amp;", "&",    "<b>",  "</b>",
                                         "\t", "\xa0",  "\xad", "\x81", "&nbsp"};
    std::uniform_int_distribution<int> length(0, 5);
    std::bernoulli_distribution other(0.03);
    std::uniform_int_distribution<std::size_t> pickAcceptable(0, std::size(acceptable) - 1);
    std::uniform_int_distribution<std::size_t> pickOther(0, std::size(others) - 1);
    std::string value;
    for (int i = length(random); i > 0; --i) {
        value += other(random) ? others[pickOther(random)] : acceptable[pickAcceptable(random)];
    }
    return value;
}

// The direct text must be exactly what parsing the block gives, whenever it
// answers at all.
TEST(BlockTextTest, AgreesWithTheParserOnRandomValues) {
    std::mt19937 random(20261212);
    int answered = 0;
    for (int round = 0; round < 3000; ++round) {
        search::HtmlPage page;
        search::AppendHead(page);
        const std::string h1 = RandomValue(random);
        const std::string h2 = RandomValue(random);
        const std::string a = RandomValue(random);
        const std::string t = RandomValue(random);
        const std::string m = RandomValue(random);
        search::AppendEntryBlock(page, h1, h2, a, t, m, round % 2 == 0);
        search::AppendFoot(page);
        const std::string text = page.Text();
        const auto parts = SplitResultsPage(text);
        ASSERT_TRUE(parts.has_value());
        const std::optional<QString> simple = SimpleBlockText(BlockValues(text, *parts, 0));
        if (!simple) {
            continue;
        }
        ++answered;
        QTextDocument document;
        document.setHtml(QString::fromStdU16String(platform::Cp1250ToUtf16(text)));
        ASSERT_EQ(*simple, document.toPlainText()) << "H1 [" << h1 << "] H2 [" << h2 << "] A [" << a
                                                   << "] T [" << t << "] M [" << m << "]";
    }
    // Plain words are common enough here for the comparison to mean much.
    EXPECT_GT(answered, 100);
}

TEST(BlockTextTest, ValuesOfPlainWordsAreReadDirectly) {
    search::HtmlPage page;
    search::AppendHead(page);
    search::AppendEntryBlock(page, "NOWAK", "JAN", "D\xb3uga&nbsp;5/3", "12-34", "Krak\xf3w",
                             false);
    search::AppendFoot(page);
    const std::string text = page.Text();
    const std::optional<QString> simple =
        SimpleBlockText(BlockValues(text, *SplitResultsPage(text), 0));
    ASSERT_TRUE(simple.has_value());
    EXPECT_EQ(*simple, QString("\nNOWAK JAN\nDługa 5/3\n12-34      \nKraków\n \n"));
}

}  // namespace
}  // namespace spisotek::app::testing
