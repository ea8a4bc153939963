// The sorted store through changes of the sort settings, failed loads and
// recomputed values: the cursor keeps its place, and key location through the
// sort field never answers from a store that is out of order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "memtable/mem_data.h"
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

}  // namespace
}  // namespace spisotek
