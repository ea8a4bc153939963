// The filter list through inserts that make it grow, and through every way
// the table is filled again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memtable/mem_data.h"
#include "memtable/persistent.h"
#include "memtable/persistent_writer.h"
#include "test_tables.h"

namespace spisotek {
namespace {

std::unique_ptr<TdxMemData> MakeIdTable() {
    auto table = std::make_unique<TdxMemData>("tFiltr");
    table->AddField("id", ftInteger);
    table->AddField("nazwa", ftString, 20);
    return table;
}

void AppendId(TdxMemData& table, int id) {
    table.Append();
    table.FieldByName("id").SetAsInteger(id);
    table.FieldByName("nazwa").SetAsString("n" + std::to_string(id));
    table.Post();
}

// Visible ids in order; the cursor is left on the last record.
std::string Ids(TdxMemData& table) {
    std::string out;
    for (table.First(); !table.Eof(); table.Next()) {
        out += (out.empty() ? "" : " ") + table.FieldByName("id").AsString();
    }
    return out;
}

void FilterOddIds(TdxMemData& table) {
    table.SetOnFilterRecord([](TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("id").AsInteger() % 2 != 0;
    });
    table.SetFiltered(true);
}

// Every list length meets the moment the list must grow, for inserts at the
// front, in the middle and appended; the cursor must stand on the new record
// and the next post must still find it.
TEST(FilterUpkeepTest, AcceptedInsertsWhileTheListGrowsLeaveTheCursorOnTheRecord) {
    for (int count = 0; count <= 40; ++count) {
        for (const char* where : {"front", "middle", "append"}) {
            SCOPED_TRACE(std::to_string(count) + " " + where);
            auto table = MakeIdTable();
            table->Open();
            std::vector<int> expected;
            for (int i = 0; i < count; ++i) {
                AppendId(*table, 2 * i + 1);
                expected.push_back(2 * i + 1);
            }
            FilterOddIds(*table);
            const std::string name = where;
            int position = 0;  // 0-based visible position of the new record
            if (name == "append") {
                table->Append();
                position = count;
            } else {
                position = name == "front" ? 0 : count / 2;
                if (count > 0) {
                    table->SetRecNo(position + 1);
                }
                table->Insert();
            }
            table->FieldByName("id").SetAsInteger(1001);
            table->Post();
            ASSERT_EQ(table->RecNo(), position + 1);
            ASSERT_EQ(table->FieldByName("id").AsInteger(), 1001);
            // The next post reloads the record at the filter position.
            table->Edit();
            table->FieldByName("nazwa").SetAsString("nowy");
            table->Post();
            ASSERT_EQ(table->FieldByName("id").AsInteger(), 1001);
            ASSERT_EQ(table->FieldByName("nazwa").AsString(), "nowy");
            expected.insert(expected.begin() + position, 1001);
            std::string want;
            for (int id : expected) {
                want += (want.empty() ? "" : " ") + std::to_string(id);
            }
            ASSERT_EQ(Ids(*table), want);
        }
    }
}

// However the table is filled again, the filter stays in force: only odd ids
// show, with or without a sort field.
TEST(FilterUpkeepTest, FilterHoldsAfterEveryWayTheTableIsFilled) {
    const std::string file = "id\tnazwa\r\n4\td\r\n1\ta\r\n2\tb\r\n3\tc\r\n5\te\r\n";
    const std::string stored = [] {
        memtable::TPersistentWriter writer;
        writer.AddField("id", ftInteger);
        writer.AddField("nazwa", ftString, 20);
        for (int id : {4, 1, 2, 3, 5}) {
            writer.AddInteger(id);
            writer.AddText("n" + std::to_string(id));
        }
        return writer.Data();
    }();
    struct Case {
        const char* fill;
        const char* sortedField;
        const char* expected;
    };
    const Case cases[] = {
        {"reopen", "", "9"},          {"reopen", "id", "9"},   {"delimited", "", "1 3 5"},
        {"delimited", "id", "1 3 5"}, {"stored", "", "1 3 5"}, {"stored", "id", "1 3 5"},
        {"broken", "", "1"},          {"broken", "id", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fill) + " sorted by '" + c.sortedField + "'");
        auto table = MakeIdTable();
        table->SetSortedField(c.sortedField);
        table->Open();
        for (int id : {6, 7}) {
            AppendId(*table, id);
        }
        FilterOddIds(*table);
        ASSERT_EQ(Ids(*table), "7");
        const std::string fill = c.fill;
        if (fill == "reopen") {
            table->Close();
            table->Open();
            for (int id : {8, 9, 10}) {
                AppendId(*table, id);
            }
        } else if (fill == "delimited") {
            table->LoadDelimitedData(file);
        } else if (fill == "broken") {
            // A refused value ends the load; the records before it stay.
            EXPECT_THROW(table->LoadDelimitedData("id\tnazwa\r\n4\td\r\n1\ta\r\nx\tb\r\n"),
                         EConvertError);
        } else {
            table->LoadPersistentData(stored);
        }
        EXPECT_TRUE(table->FilteringInForce());
        EXPECT_EQ(Ids(*table), c.expected);
        table->First();
        EXPECT_EQ(table->RecNo(), 1);
        EXPECT_EQ(table->FieldByName("id").AsInteger() % 2, 1);
    }
}

}  // namespace
}  // namespace spisotek
