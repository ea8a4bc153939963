// Key location through a sort field or an index gives the scan's answer in
// locales whose collation joins letters into one (Czech "ch" sorts after
// "h"), also for a partial key whose end meets such a pair in the text; and
// the engine's sorting, indexes and key location follow the system's word
// sort as the collator does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../platform/word_sort_pairs.h"
#include "in_locale.h"
#include "memtable/collation_key.h"
#include "memtable/mem_data.h"
#include "memtable/mem_index.h"
#include "memtable/partial_key_guard.h"
#include "platform/text_collator.h"

namespace spisotek {
namespace {

// The record number Locate moves to, 0 when it finds nothing.
int Found(TdxMemData& table, std::string_view fields, const TVariant& key, TLocateOptions options) {
    table.First();
    return table.Locate(fields, key, options) ? table.RecNo() : 0;
}

TEST(LocaleLocateTest, CzechContractionsGiveTheScansAnswer) {
    if (!test::InLocale("cs_CZ.UTF-8")) {
        return;
    }
    ASSERT_EQ(platform::TextCollator::User().Locale().substr(0, 2), "cs");
    // In Czech "ch" is one letter after "h": CHATA sorts after HRAD.
    ASSERT_GT(platform::TextCollator::User().Compare("CHATA", "HRAD", false), 0);
    const char* names[] = {"CHATA",
                           "cukr",
                           "Hrad",
                           "chalupa",
                           "CIBULE",
                           "Dub",
                           "Bob",
                           "ch",
                           "c",
                           "Ch\xE1ta",
                           "ICH",
                           "BACH",
                           "HCH",
                           "Cecha",
                           "ccha",
                           "CH",
                           "Iva",
                           "\xC8"
                           "ech"};
    const char* keys[] = {"C",  "c",   "CH", "ch", "Ch", "H",    "h",    "I",   "B",
                          "BA", "BAC", "HC", "Cc", "cc", "\xC8", "\xE8", "CHA", "Ce"};
    const TLocateOptions optionSets[] = {
        {}, {loPartialKey}, {loCaseInsensitive}, {loCaseInsensitive, loPartialKey}};
    for (const char* path : {"sort field", "index"}) {
        for (const bool caseInsensitive : {false, true}) {
            for (const bool descending : {false, true}) {
                TdxMemData table("tCz");
                table.AddField("id", ftInteger);
                table.AddField("nazwa", ftString, 20);
                TdxSortOptions sortOptions;
                if (caseInsensitive && descending) {
                    sortOptions = {soCaseInsensitive, soDesc};
                } else if (caseInsensitive) {
                    sortOptions = {soCaseInsensitive};
                } else if (descending) {
                    sortOptions = {soDesc};
                }
                table.SetSortOptions(sortOptions);
                if (std::string(path) == "index") {
                    table.Indexes().Add().SetFieldName("nazwa");
                } else {
                    table.SetSortedField("nazwa");
                }
                table.Open();
                int id = 0;
                for (const char* name : names) {
                    table.Append();
                    table.FieldByName("id").SetAsInteger(++id);
                    table.FieldByName("nazwa").SetAsString(name);
                    table.Post();
                }
                for (const char* key : keys) {
                    for (const TLocateOptions options : optionSets) {
                        SCOPED_TRACE(std::string(path) + " ci=" + std::to_string(caseInsensitive) +
                                     " desc=" + std::to_string(descending) + " key " + key +
                                     " options " +
                                     std::to_string(options.Contains(loCaseInsensitive)) +
                                     std::to_string(options.Contains(loPartialKey)));
                        // Two key fields always scan.
                        const int scan =
                            Found(table, "nazwa;nazwa", TVariant::Array({key, key}), options);
                        EXPECT_EQ(Found(table, "nazwa", TVariant(key), options), scan);
                    }
                }
            }
        }
    }
}

// The guard lets plain endings through, so the fast path stays in use.
TEST(LocaleLocateTest, GuardRefusesOnlyEndingsAContractionContinues) {
    const platform::TextCollator czechCollator("cs_CZ");
    const platform::TextCollator polishCollator("pl_PL");
    const memtable::TPartialKeyGuard czech(czechCollator);
    const memtable::TPartialKeyGuard polish(polishCollator);
    struct Case {
        const memtable::TPartialKeyGuard* guard;
        const char* key;
        bool caseInsensitive;
        bool holds;
    };
    const Case cases[] = {
        {&czech, "C", false, false},    {&czech, "xc", true, false}, {&czech, "CH", false, true},
        {&czech, "NOVAK", true, true},  {&czech, "B", false, true},  {&polish, "C", false, true},
        {&polish, "KOWAL", true, true},  // "l" with a middle dot keeps the weights of "l"
        {&polish, "\xAD", true, false},  // soft hyphen weighs nothing
        {&polish, "", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.guard->RangeHolds(c.key, c.caseInsensitive), c.holds) << c.key;
    }
}

// The word sort's pairs through the engine's fast paths: keys made from
// per-byte weights sort the store, an index orders its entries, each pair as
// the system orders it; Locate through the sort field or the index, exact or
// by any beginning of a text, finds what the scan finds.
void CheckWordSortThroughTheEngine() {
    std::vector<std::string> names;
    for (const test::WordSortPair& pair : test::WordSortPairs()) {
        for (const std::string_view text : {pair.a, pair.b}) {
            if (std::find(names.begin(), names.end(), text) == names.end()) {
                names.emplace_back(text);
            }
        }
    }
    const int count = static_cast<int>(names.size());
    auto idOf = [&](std::string_view text) {
        return static_cast<int>(std::find(names.begin(), names.end(), text) - names.begin());
    };
    for (const bool caseInsensitive : {false, true}) {
        // The fast paths are the ones in use: every text has per-byte keys,
        // and partial keys ending in a letter search by range.
        const memtable::TCollationKeyMaker* maker =
            memtable::TCollationKeyMaker::ForUser(caseInsensitive);
        ASSERT_NE(maker, nullptr);
        for (const std::string& name : names) {
            ASSERT_TRUE(maker->Serves(name)) << name;
        }
        for (const char* key : {"NOWAK", "NOWAK-Z", "D'A", "co-o"}) {
            EXPECT_TRUE(memtable::TPartialKeyGuard::ForUser().RangeHolds(key, caseInsensitive))
                << key;
        }
        const TLocateOptions exact =
            caseInsensitive ? TLocateOptions{loCaseInsensitive} : TLocateOptions{};
        const TLocateOptions partial = caseInsensitive
                                           ? TLocateOptions{loCaseInsensitive, loPartialKey}
                                           : TLocateOptions{loPartialKey};
        for (const char* path : {"sort field", "index"}) {
            for (const bool descending : {false, true}) {
                SCOPED_TRACE(std::string(path) + " ci=" + std::to_string(caseInsensitive) +
                             " desc=" + std::to_string(descending));
                TdxMemData table("tSlowa");
                table.AddField("id", ftInteger);
                table.AddField("nazwa", ftString, 30);
                TdxSortOptions sortOptions;
                if (caseInsensitive) {
                    sortOptions = descending ? TdxSortOptions{soCaseInsensitive, soDesc}
                                             : TdxSortOptions{soCaseInsensitive};
                } else if (descending) {
                    sortOptions = {soDesc};
                }
                table.SetSortOptions(sortOptions);
                TdxMemIndex* index = nullptr;
                if (std::string(path) == "index") {
                    index = &table.Indexes().Add();
                    index->SetFieldName("nazwa");
                } else {
                    table.SetSortedField("nazwa");
                }
                table.Open();
                // Added last text first, so that the store's order is not
                // already the sorted one.
                for (int id = count - 1; id >= 0; --id) {
                    table.Append();
                    table.FieldByName("id").SetAsInteger(id);
                    table.FieldByName("nazwa").SetAsString(names[static_cast<size_t>(id)]);
                    table.Post();
                }
                // Every text and every beginning of one as a key.
                for (const std::string& name : names) {
                    for (size_t length = 1; length <= name.size(); ++length) {
                        const std::string key = name.substr(0, length);
                        for (const TLocateOptions options : {exact, partial}) {
                            SCOPED_TRACE("key '" + key + "' partial " +
                                         std::to_string(options.Contains(loPartialKey)));
                            const int scan =
                                Found(table, "nazwa;nazwa", TVariant::Array({key, key}), options);
                            ASSERT_EQ(Found(table, "nazwa", TVariant(key), options), scan);
                            if (length == name.size()) {
                                ASSERT_NE(scan, 0);
                            }
                        }
                    }
                }
                // Each text's place in the order: the visible order of the
                // sorted store, the index's entries otherwise (the store holds
                // the texts as added).
                std::vector<int> rank(names.size());
                if (index == nullptr) {
                    int position = 0;
                    for (table.First(); !table.Eof(); table.Next()) {
                        rank[static_cast<size_t>(table.FieldByName("id").AsInteger())] = position++;
                    }
                } else {
                    ASSERT_EQ(index->Entries().size(), names.size());
                    for (int position = 0; position < count; ++position) {
                        const int raw = index->Entries()[static_cast<size_t>(position)];
                        rank[static_cast<size_t>(count - 1 - raw)] = position;
                    }
                }
                for (const test::WordSortPair& pair : test::WordSortPairs()) {
                    if (pair.caseInsensitive != caseInsensitive || pair.expected == 0) {
                        continue;
                    }
                    const bool aFirst = rank[static_cast<size_t>(idOf(pair.a))] <
                                        rank[static_cast<size_t>(idOf(pair.b))];
                    EXPECT_EQ(aFirst, (pair.expected < 0) != descending)
                        << "'" << pair.a << "' '" << pair.b << "'";
                }
            }
        }
    }
}

TEST(LocaleLocateTest, WordSortThroughTheEngineInPolish) {
    if (!test::InLocale("pl_PL.UTF-8")) {
        return;
    }
    ASSERT_EQ(platform::TextCollator::User().Locale(), "pl_PL");
    CheckWordSortThroughTheEngine();
}

TEST(LocaleLocateTest, WordSortThroughTheEngineInEnglish) {
    if (!test::InLocale("en_US.UTF-8")) {
        return;
    }
    ASSERT_EQ(platform::TextCollator::User().Locale(), "en_US");
    CheckWordSortThroughTheEngine();
}

}  // namespace
}  // namespace spisotek
