// Key location through a sort field or an index gives the scan's answer in
// locales whose collation joins letters into one (Czech "ch" sorts after
// "h"), also for a partial key whose end meets such a pair in the text.
#include <gtest/gtest.h>

#include <string>

#include "in_locale.h"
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
    const memtable::TPartialKeyGuard czech("cs_CZ");
    const memtable::TPartialKeyGuard polish("pl_PL");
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

}  // namespace
}  // namespace spisotek
