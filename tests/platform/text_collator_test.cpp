/*
 * Tests TextCollator, which compares Windows-1250 byte strings by a locale's collation and returns
 * -1, 0 or 1, with a flag that ignores case. Most comparison checks are paired with the swapped
 * order and with Equal. The fast equality path, the sort keys and the word-sort tailoring of
 * punctuation are each held to the answers Compare gives. Reference answers come from fixed case
 * tables, from the shared word-sort pairs and from a plain ICU collator opened for the same
 * locale. The environment test sets LC_ALL, LC_COLLATE and LANG and unsets them afterwards.
 */
#include "platform/text_collator.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/ucol.h>

#include <random>
#include <string>

#include "platform/cp1250.h"
#include "word_sort_pairs.h"

namespace spisotek::platform {
namespace {

TEST(TextCollator, PolishOrderAndCaseRules) {
    const TextCollator collator("pl_PL");
    struct Case {
        std::string a;
        std::string b;
        bool caseInsensitive;
        int expected;
    };
    const Case cases[] = {
        {"KOWAL", "kowal", true, 0},
        {"KOWAL", "kowal", false, 1},  // upper case after lower at the third level
        {"a", "\xB9", true, -1},       // a < ą
        {"\xB9", "b", true, -1},       // ą < b
        {"l", "\xB3", true, -1},       // l < ł
        {"\xA3\xD3"
         "D\x8F",
         "\xB3\xF3"
         "d\x9F",
         true, 0},  // ŁÓDŹ = łódź
        {"\xA3\xD3"
         "D\x8F",
         "LODZ", true, 1},           // accents still count
        {"z", "\x9F", true, -1},     // z < ź
        {"\x9F", "\xBF", true, -1},  // ź < ż
        {"", "", false, 0},
        {"", "a", true, -1},
        {"ABC", "AB", true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collator.Compare(c.a, c.b, c.caseInsensitive), c.expected)
            << c.a << " vs " << c.b << " ci=" << c.caseInsensitive;
        // Swapping the arguments must negate the sign, and Equal must hold exactly when the sign
        // is 0.
        EXPECT_EQ(collator.Compare(c.b, c.a, c.caseInsensitive), -c.expected);
        EXPECT_EQ(collator.Equal(c.a, c.b, c.caseInsensitive), c.expected == 0);
    }
}

TEST(TextCollator, LocaleComesFromTheEnvironmentWithPolishForCAndNone) {
    struct Case {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        const char* expected;
    };
    // The expected locales show that LC_ALL overrides LC_COLLATE and LC_COLLATE overrides LANG.
    // Empty values are skipped, and the encoding suffix and @ modifier are dropped. C, POSIX,
    // C.UTF-8 or no value at all give pl_PL.
    const Case cases[] = {
        {"", "", "", "pl_PL"},
        {"C", "", "de_DE.UTF-8", "pl_PL"},
        {"", "POSIX", "de_DE.UTF-8", "pl_PL"},
        {"", "", "de_DE.UTF-8", "de_DE"},
        {"", "cs_CZ.UTF-8", "de_DE", "cs_CZ"},
        {"en_US.UTF-8@euro", "cs_CZ", "de_DE", "en_US"},
        {"", "", "C.UTF-8", "pl_PL"},
    };
    for (const Case& c : cases) {
        setenv("LC_ALL", c.lcAll, 1);
        setenv("LC_COLLATE", c.lcCollate, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(TextCollator(TextCollator::LocaleFromEnvironment()).Locale(), c.expected);
    }
    // Unsetting the variables keeps these values from reaching tests that run later in the same
    // process.
    unsetenv("LC_ALL");
    unsetenv("LC_COLLATE");
    unsetenv("LANG");
}

// The fast path must agree with the collator on every pair, in locales with
// and without contractions and expansions, over the whole byte range.
TEST(TextCollator, FastEqualityAgreesWithTheCollator) {
    // A fixed seed makes every run draw the same strings, so a failure repeats.
    std::mt19937 random(20261211);
    const std::string common =
        "aAbBcChHlLsSzZ \xB7\xA5\xB9\xA3\xB3\x8C\x9C\xAF\xBF\xD3\xF3\xDF-'#.:_\xE9\xFC";
    for (const char* locale : {"pl_PL", "cs_CZ", "de_DE", "en_US", "sk_SK"}) {
        const TextCollator collator(locale);
        for (int round = 0; round < 20000; ++round) {
            auto randomText = [&](size_t maxLength) {
                // Lengths run from 0 to maxLength. One byte in four is drawn from 1 to 255 and the
                // rest from common, so both empty strings and bytes outside the table appear.
                std::string text(random() % (maxLength + 1), ' ');
                for (char& c : text) {
                    c = random() % 4 == 0 ? static_cast<char>(1 + random() % 255)
                                          : common[random() % common.size()];
                }
                return text;
            };
            std::string a = randomText(4);
            // Half the time b starts as a copy of a, giving equal pairs that random text would
            // rarely produce.
            std::string b = random() % 2 ? randomText(4) : a;
            if (random() % 2 && !b.empty()) {
                // Same text in another case: the pairs the fast path decides most.
                for (char& c : b) {
                    // Flipping bit 0x20 swaps the case of ASCII letters; for other bytes it just
                    // gives a different byte.
                    if (random() % 2)
                        c = static_cast<char>(c ^ 0x20);
                }
            }
            for (bool ci : {true, false}) {
                // ASSERT stops at the first disagreement instead of reporting one failure per
                // round across 100000 rounds.
                ASSERT_EQ(collator.Equal(a, b, ci), collator.Compare(a, b, ci) == 0)
                    << locale << " ci=" << ci << " '" << a << "' '" << b << "'";
            }
        }
    }
}

// Directory data is letters, digits and a little punctuation: those must not
// pay for the collator in the default locale.
TEST(TextCollator, PolishLettersTakeTheFastPath) {
    const TextCollator collator("pl_PL");
    const std::string plain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -'.,/"
        "\xA5\xB9\xC6\xE6\xCA\xEA\xA3\xB3\xD1\xF1\xD3\xF3\x8C\x9C\x8F\x9F\xAF\xBF";
    // Each byte is cast to unsigned char, so bytes above 0x7F reach HasFastPath as 128 to 255 and
    // not as negative values.
    for (char c : plain) {
        for (bool ci : {true, false}) {
            EXPECT_TRUE(collator.HasFastPath(static_cast<unsigned char>(c), ci))
                << "byte " << int(static_cast<unsigned char>(c)) << " ci=" << ci;
        }
    }
    EXPECT_FALSE(collator.HasFastPath(0xAD, true));  // soft hyphen is ignorable
    EXPECT_FALSE(collator.HasFastPath(0xDF, true));  // sharp s expands to "ss"
}

TEST(TextCollator, SortKeysOrderAsTheCollator) {
    const TextCollator collator("pl_PL");
    // The list mixes empty text, case pairs, prefixes and accented words, so the 15 by 15 pairs
    // cover less, equal and greater in both case modes.
    const std::string words[] = {"",
                                 "a",
                                 "A",
                                 "\xB9",
                                 "\xA5",
                                 "ab",
                                 "b",
                                 "\xB3"
                                 "ad",
                                 "lad",
                                 "Lad",
                                 "\x9F",
                                 "\xBF",
                                 "z",
                                 "ZZ",
                                 "\xA3\xF3"
                                 "d\x9F"};
    for (const auto& a : words) {
        for (const auto& b : words) {
            for (bool ci : {true, false}) {
                // std::string::compare may return any int; the expression (byKey > 0) - (byKey <
                // 0) reduces it to -1, 0 or 1 before it is compared with Compare.
                const int byKey = collator.SortKey(a, ci).compare(collator.SortKey(b, ci));
                EXPECT_EQ((byKey > 0) - (byKey < 0), collator.Compare(a, b, ci))
                    << a << " " << b << " " << ci;
            }
        }
    }
}

// The system's word sort: hyphens, apostrophes and a few punctuation marks
// against its published answers, in the Polish locale and others, through
// the comparison, equality and sort keys alike.
TEST(TextCollator, WordSortGivesTheSystemsAnswers) {
    // Each pair from WordSortPairs carries two strings, a case flag and the expected sign. The
    // same table must hold in all three locales, through Compare in both orders, Equal and the
    // sort keys.
    for (const char* locale : {"pl_PL", "en_US", "fr_FR"}) {
        const TextCollator collator(locale);
        for (const test::WordSortPair& pair : test::WordSortPairs()) {
            const std::string a(pair.a);
            const std::string b(pair.b);
            const bool ci = pair.caseInsensitive;
            SCOPED_TRACE(std::string(locale) + " '" + a + "' '" + b + "' ci=" + std::to_string(ci));
            EXPECT_EQ(collator.Compare(a, b, ci), pair.expected);
            EXPECT_EQ(collator.Compare(b, a, ci), -pair.expected);
            EXPECT_EQ(collator.Equal(a, b, ci), pair.expected == 0);
            const int byKey = collator.SortKey(a, ci).compare(collator.SortKey(b, ci));
            EXPECT_EQ((byKey > 0) - (byKey < 0), pair.expected);
        }
    }
}

// The tailoring moves only the marks it names: every other pair of
// Windows-1250 characters orders as the locale's own collation orders it,
// Polish letters included.
TEST(TextCollator, WordSortKeepsTheLocalesOrderOfEverythingElse) {
    // These are the marks the word-sort tailoring may reorder; any pair containing one of them is
    // skipped below.
    const std::string moved = "'-\"#./:\\_`{}";
    for (const char* locale : {"pl_PL", "cs_CZ", "en_US"}) {
        const TextCollator collator(locale);
        for (const bool ci : {true, false}) {
            UErrorCode status = U_ZERO_ERROR;
            UCollator* own = ucol_open(locale, &status);
            ASSERT_TRUE(U_SUCCESS(status)) << locale;
            // SECONDARY strength ignores case but keeps accents, matching the case-insensitive
            // mode; TERTIARY adds case as well.
            ucol_setStrength(own, ci ? UCOL_SECONDARY : UCOL_TERTIARY);
            int differing = 0;
            // Byte 0 is left out, so the loops cover all 255 by 255 single-byte pairs.
            for (int x = 1; x < 256; ++x) {
                for (int y = 1; y < 256; ++y) {
                    const std::string a(1, static_cast<char>(x));
                    const std::string b(1, static_cast<char>(y));
                    if (moved.find(a) != std::string::npos || moved.find(b) != std::string::npos) {
                        continue;
                    }
                    // Converting each byte to UTF-16 lets the plain ICU collator see the same
                    // character TextCollator sees. The length 1 passed below takes only the first
                    // unit of each conversion.
                    const std::u16string ua = Cp1250ToUtf16(a);
                    const std::u16string ub = Cp1250ToUtf16(b);
                    const UCollationResult expected =
                        ucol_strcoll(own, reinterpret_cast<const UChar*>(ua.data()), 1,
                                     reinterpret_cast<const UChar*>(ub.data()), 1);
                    const int sign = expected == UCOL_LESS ? -1 : expected == UCOL_GREATER ? 1 : 0;
                    // Only the first five mismatches are reported, so one wrong mapping cannot
                    // flood the output; the check after the loops still counts them all.
                    if (collator.Compare(a, b, ci) != sign && ++differing <= 5) {
                        ADD_FAILURE() << locale << " ci=" << ci << " bytes " << x << " " << y;
                    }
                }
            }
            EXPECT_EQ(differing, 0) << locale << " ci=" << ci;
            // Whole words, letters only.
            const char* words[] = {
                "\xA3\xF3"
                "d\x9F",
                "Lodz",
                "lad",
                "\xB3"
                "ad",
                "\x9Frebi\xEA",
                "zrebie",
                "\xBF"
                "aba",
                "chata",
                "hrad",
                "CUKR",
                "\xC8"
                "ech"};
            // Whole words test letter sequences, which single-byte pairs cannot. Here ICU is given
            // the full UTF-16 lengths.
            for (const char* a : words) {
                for (const char* b : words) {
                    const std::u16string ua = Cp1250ToUtf16(a);
                    const std::u16string ub = Cp1250ToUtf16(b);
                    const UCollationResult expected = ucol_strcoll(
                        own, reinterpret_cast<const UChar*>(ua.data()),
                        static_cast<int32_t>(ua.size()), reinterpret_cast<const UChar*>(ub.data()),
                        static_cast<int32_t>(ub.size()));
                    const int sign = expected == UCOL_LESS ? -1 : expected == UCOL_GREATER ? 1 : 0;
                    EXPECT_EQ(collator.Compare(a, b, ci), sign) << locale << " " << a << " " << b;
                }
            }
            // Each locale and case mode opens its own reference collator, which is closed here
            // after both checks.
            ucol_close(own);
        }
    }
}

}  // namespace
}  // namespace spisotek::platform
