// The sorted store through changes of the sort settings, failed loads and
// recomputed values: the cursor keeps its place, and key location through the
// sort field never answers from a store that is out of order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "memtable/mem_data.h"
#include "memtable/mem_index.h"
#include "platform/text_collator.h"
#include "test_tables.h"

namespace spisotek {
namespace {

std::unique_ptr<TdxMemData> MakeNameTable() {
    auto table = std::make_unique<TdxMemData>("tSort");
    table->AddField("id", ftInteger);
    table->AddField("nazwisko", ftString, 20);
    return table;
}

const char kNames[] =
    "id\tnazwisko\r\n"
    "1\tNowak\r\n"
    "2\tadamek\r\n"
    "3\tZawada\r\n"
    "4\tKowal\r\n"
    "5\tBana\x9C\r\n";

// Ids in visible order.
std::string Ids(TdxMemData& table) {
    std::string out;
    for (table.First(); !table.Eof(); table.Next()) {
        out += table.FieldByName("id").AsString();
    }
    return out;
}

TEST(SortUpkeepTest, ApplyingASortKeepsTheCursorsPositionNumber) {
    struct Case {
        const char* change;
        std::function<void(TdxMemData&)> apply;
        const char* order;
    };
    const Case cases[] = {
        {"sort field", [](TdxMemData& t) { t.SetSortedField("nazwisko"); }, "25413"},
        {"options", [](TdxMemData& t) { t.SetSortOptions({soDesc}); }, "54321"},
        {"sort field and options",
         [](TdxMemData& t) {
             t.SetSortedField("nazwisko");
             t.SetSortOptions({soDesc, soCaseInsensitive});
         },
         "31452"},
    };
    for (const Case& c : cases) {
        for (int recNo = 1; recNo <= 5; ++recNo) {
            SCOPED_TRACE(std::string(c.change) + " at " + std::to_string(recNo));
            auto table = MakeNameTable();
            if (std::string(c.change) == "options") {
                table->SetSortedField("id");
            }
            table->LoadDelimitedData(kNames);
            table->SetRecNo(recNo);
            c.apply(*table);
            EXPECT_EQ(table->RecNo(), recNo);
            const std::string order = c.order;
            EXPECT_EQ(table->FieldByName("id").AsString(),
                      order.substr(static_cast<size_t>(recNo - 1), 1));
            EXPECT_EQ(Ids(*table), order);
        }
    }
}

// Every record is found by its own value through the fast path, and the
// visible order is the sort order.
void ExpectEveryValueFound(TdxMemData& table, const std::string& fieldName) {
    TField& field = table.FieldByName(fieldName);
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next()) {
        values.push_back(field.AsString());
    }
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_LE(platform::TextCollator::User().Compare(values[i - 1], values[i], false), 0)
            << values[i - 1] << " before " << values[i];
    }
    for (const std::string& value : values) {
        EXPECT_TRUE(table.Locate(fieldName, TVariant(value), {})) << value;
        EXPECT_EQ(field.AsString(), value);
    }
}

// A load that failed part-way keeps its earlier records; setting the same
// sort field again must not leave them in file order for the fast path.
TEST(SortUpkeepTest, SameSortFieldAfterAFailedLoadSearchesASortedStore) {
    auto table = MakeNameTable();
    table->SetSortedField("nazwisko");
    EXPECT_THROW(table->LoadDelimitedData(std::string(kNames) + "x\tWrona\r\n"), EConvertError);
    table->SetSortedField("nazwisko");
    EXPECT_EQ(table->SortField(), table->FindField("nazwisko"));
    ExpectEveryValueFound(*table, "nazwisko");
    EXPECT_EQ(Ids(*table), "25413");
}

// Refresh recomputes lookup values in internal mode, where records are not
// placed one by one; the store is sorted again afterwards, and an index on
// the field follows.
TEST(SortUpkeepTest, RefreshedSortValuesAreSortedAgain) {
    for (const bool useIndex : {false, true}) {
        SCOPED_TRACE(useIndex ? "index" : "sort field");
        TdxMemData cities("tMiasta");
        cities.AddField("kod", ftInteger);
        cities.AddField("nazwa", ftString, 20);
        cities.Open();
        const char* names[] = {"Radom", "Opole", "Bytom", "Zabrze", "Kalisz", "Elbl\xB9g"};
        for (int code = 0; code < 6; ++code) {
            cities.Append();
            cities.FieldByName("kod").SetAsInteger(code);
            cities.FieldByName("nazwa").SetAsString(names[code]);
            cities.Post();
        }
        TdxMemData people("tOsoby");
        people.AddField("kod_miasta", ftInteger);
        TField& city = people.AddField("miasto", ftString, 20, fkLookup);
        city.SetLookupDataSet(&cities);
        city.SetKeyFields("kod_miasta");
        city.SetLookupKeyFields("kod");
        city.SetLookupResultField("nazwa");
        if (useIndex) {
            people.Indexes().Add().SetFieldName("miasto");
        } else {
            people.SetSortedField("miasto");
        }
        people.Open();
        for (int code : {5, 1, 3, 0, 4, 2, 1}) {
            people.Append();
            people.FieldByName("kod_miasta").SetAsInteger(code);
            people.Post();
        }
        // Found once through the fast path, so an index is built before
        // the values change.
        EXPECT_FALSE(people.Locate("miasto", TVariant("Radom"), {}));
        people.SetRecNo(3);
        people.Refresh();
        if (!useIndex) {
            EXPECT_EQ(people.RecNo(), 3);
            ExpectEveryValueFound(people, "miasto");
        } else {
            for (const char* name : names) {
                ASSERT_TRUE(people.Locate("miasto", TVariant(name), {})) << name;
                EXPECT_EQ(people.FieldByName("miasto").AsString(), name);
            }
        }
    }
}

// Indexes order by the table's sort options whether or not a sort field
// applies; changing the options must not leave an index in the old order.
TEST(SortUpkeepTest, IndexFollowsChangedSortOptionsWithoutASortField) {
    auto table = MakeNameTable();
    table->Indexes().Add().SetFieldName("id");
    table->LoadDelimitedData(kNames);
    ASSERT_TRUE(table->Locate("id", TVariant(2), {}));  // the index is built
    for (const TdxSortOptions options : {TdxSortOptions{soDesc}, TdxSortOptions{}}) {
        table->SetSortOptions(options);
        for (int id = 1; id <= 5; ++id) {
            ASSERT_TRUE(table->Locate("id", TVariant(id), {})) << id;
            EXPECT_EQ(table->RecNo(), id);
        }
    }
}

}  // namespace
}  // namespace spisotek
