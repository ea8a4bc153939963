/*
 * Tests for loading stored data into a memory table on Open, for the writer that produces that
 * data, and for blob streams over a memo field. AddFields gives every table the same five fields,
 * SampleData writes three records in a different field layout, and Rows turns the visible records
 * into one string so expected results fit in a single comparison. The stored-data tests cover
 * field matching by name, RecId and auto-increment numbering, when loading happens, sorting after
 * a load, and damaged data. The stream tests cover seeking, the three open modes, and the states
 * and fields a stream refuses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memtable/blob_stream.h"
#include "memtable/db_error.h"
#include "memtable/mem_data.h"
#include "memtable/persistent.h"
#include "memtable/persistent_writer.h"

namespace spisotek {
namespace {

// The table side of every load: "kwota" has no counterpart in SampleData, and SampleData's "obcy"
// has none here.
void AddFields(TdxMemData& table) {
    table.AddField("id", ftInteger);
    table.AddField("nazwisko", ftString, 10);
    table.AddField("kwota", ftFloat);
    table.AddField("opis", ftWideString, 20);
    table.AddField("notatka", ftMemo);
}

// Each visible record becomes "RecId:id,nazwisko,kwota,opis,notatka", joined by " | "; opis shows
// only "null" or "w", so wide text never needs converting.
std::string Rows(TdxMemData& table) {
    std::string out;
    table.First();
    while (!table.Eof()) {
        if (!out.empty()) {
            out += " | ";
        }
        // RecId is read from the table's own RecIdField, so the renumbering done on load shows up
        // here.
        out += table.RecIdField().AsString() + ":" + table.FieldByName("id").AsString() + "," +
               table.FieldByName("nazwisko").AsString() + "," +
               table.FieldByName("kwota").AsString() + "," +
               (table.FieldByName("opis").IsNull() ? "null" : "w") + "," +
               table.FieldByName("notatka").AsString();
        table.Next();
    }
    return out;
}

// Fields are written by name in an order unlike the table's, with an extra "obcy" and no "kwota",
// so a load must match fields by name; "nowakowski-dlugi" has 16 characters against the field's
// 10.
std::string SampleData() {
    memtable::TPersistentWriter writer;
    writer.AddField("RecId", ftInteger);
    writer.AddField("nazwisko", ftString, 10);
    writer.AddField("obcy", ftFloat);
    writer.AddField("id", ftInteger);
    writer.AddField("notatka", ftMemo);
    writer.AddField("opis", ftWideString, 20);
    const struct {
        int recId;
        const char* name;
        int id;
        const char* memo;
    } rows[] = {{40, "KOWALSKI", 7, "m1"}, {41, "nowakowski-dlugi", 8, ""}, {9, "", 9, "m3"}};
    for (const auto& row : rows) {
        // Values go in the order of the AddField calls above, one per field for each row.
        writer.AddInteger(row.recId);
        writer.AddText(row.name);
        writer.AddDouble(1.5);
        writer.AddInteger(row.id);
        writer.AddBlob(row.memo);
        // Only the row with id 8 stores a null wide text; Rows shows it as "null".
        if (row.id == 8) {
            writer.AddNull();
        } else {
            writer.AddWideText(u"\u0141\u00F3d\u017A");
        }
    }
    return writer.Data();
}

TEST(StoredDataTest, LoadsOnOpenMatchingNamesAndRenumberingRecId) {
    TdxMemData table("tDane");
    AddFields(table);
    table.Persistent().SetData(SampleData());
    table.Open();
    // Unknown "obcy" skipped, text cut to the field's size, RecId 1..N,
    // a field without a description ("kwota") null.
    EXPECT_EQ(Rows(table), "1:7,KOWALSKI,,w,m1 | 2:8,nowakowski,,null, | 3:9,,,w,m3");
    EXPECT_EQ(table.FieldByName("opis").AsWideString(), u"\u0141\u00F3d\u017A");
    table.First();
    // The bookmark is the renumbered RecId 1, not the stored 40.
    EXPECT_EQ(table.GetBookmark(), TBookmark(1));
    // The next appended record continues after the loaded ones.
    table.Append();
    table.Post();
    // Three loaded records took RecIds 1 to 3, so the next post takes 4.
    EXPECT_EQ(table.RecIdField().AsInteger(), 4);
}

// A null auto-increment value of the stored data is numbered as any post
// numbers it: the highest value so far plus one. Stored values are kept,
// also one below the highest; a delimited load keeps its nulls.
TEST(StoredDataTest, NullAutoIncrementValuesGetTheHighestPlusOne) {
    memtable::TPersistentWriter writer;
    writer.AddField("numer", ftAutoInc);
    writer.AddField("nazwa", ftString, 10);
    const struct {
        // 0 stands for a stored null here, since no real number in these rows is 0.
        int number;  // 0: null
        const char* name;
    } rows[] = {{0, "a"}, {5, "b"}, {0, "c"}, {3, "d"}, {0, "e"}};
    for (const auto& row : rows) {
        if (row.number == 0) {
            writer.AddNull();
        } else {
            writer.AddInteger(row.number);
        }
        writer.AddText(row.name);
    }
    TdxMemData table("tAuto");
    TField& number = table.AddField("numer", ftAutoInc);
    TField& name = table.AddField("nazwa", ftString, 10);
    table.Persistent().SetData(writer.Data());
    table.Open();
    std::string numbers;
    for (table.First(); !table.Eof(); table.Next()) {
        numbers += name.AsString() + "=" + (number.IsNull() ? "null" : number.AsString()) + " ";
    }
    // Traced: a is null, giving 0+1=1; b keeps 5; c is null, giving 6; d keeps 3 although it is
    // below the highest; e gives 7. The append below then gets 8.
    EXPECT_EQ(numbers, "a=1 b=5 c=6 d=3 e=7 ");
    // The next post goes on from the highest.
    table.Append();
    table.Post();
    EXPECT_EQ(number.AsInteger(), 8);

    table.Persistent().SetData("");
    // The first data line leaves numer empty; unlike a stored null, it stays null after a
    // delimited load.
    table.LoadDelimitedData("numer\tnazwa\r\n\ta\r\n4\tb\r\n");
    table.First();
    EXPECT_TRUE(number.IsNull());
}

// With poNone, Open never loads the data. With poLoad set between BeginLoading and Loaded, Open
// leaves the table empty, and the three records arrive only at Loaded().
TEST(StoredDataTest, OptionDecidesWhenDataLoads) {
    TdxMemData none("tNone");
    AddFields(none);
    none.Persistent().SetOption(poNone);
    none.Persistent().SetData(SampleData());
    none.Open();
    EXPECT_EQ(none.RecordCount(), 0);

    TdxMemData onLoad("tLoad");
    AddFields(onLoad);
    onLoad.BeginLoading();
    onLoad.Persistent().SetOption(poLoad);
    onLoad.Persistent().SetData(SampleData());
    onLoad.Open();
    EXPECT_EQ(onLoad.RecordCount(), 0);
    onLoad.Loaded();
    EXPECT_EQ(onLoad.RecordCount(), 3);

    TdxMemData copy("tCopy");
    // Assign copies both the option and the data bytes.
    copy.Persistent().Assign(onLoad.Persistent());
    EXPECT_EQ(copy.Persistent().Option(), poLoad);
    EXPECT_EQ(copy.Persistent().Data(), SampleData());
}

// The first record shown has id 9 and RecId 3, so RecIds follow stored order and the descending
// sort is applied afterwards.
TEST(StoredDataTest, SortFieldAppliesAfterLoading) {
    TdxMemData table("tDane");
    AddFields(table);
    table.SetSortedField("id");
    table.SetSortOptions({soDesc});
    table.Persistent().SetData(SampleData());
    table.Open();
    table.First();
    EXPECT_EQ(table.FieldByName("id").AsInteger(), 9);
    EXPECT_EQ(table.RecIdField().AsInteger(), 3);
}

TEST(StoredDataTest, BadDataEndsInTheErrorOrThePartialResult) {
    const std::string good = SampleData();
    // Every truncation: never more records than complete ones, never a crash.
    int previous = 0;
    // Every prefix of the valid data, from empty to full, must still open. The record count never
    // falls as the cut grows, and only the full data gives all three records.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        TdxMemData table("tDane");
        AddFields(table);
        table.Persistent().SetData(good.substr(0, cut));
        table.Open();
        EXPECT_TRUE(table.Active());
        EXPECT_GE(table.RecordCount(), previous);
        previous = table.RecordCount();
    }
    EXPECT_EQ(previous, 3);

    // A name length of 300: the table stays open and empty.
    std::string bad("\x01\x00\x00\x00\x04\x00\x00\x00\x03\x00\x2C\x01", 12);
    bad.append(300, 'x');
    TdxMemData table("tDane");
    AddFields(table);
    table.Persistent().SetData(bad);
    // Open reports bad data by throwing EDatabaseError, yet the checks below expect the table
    // active and empty, with controls enabled and the loading flag cleared.
    try {
        table.Open();
        FAIL();
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "The data is incorrect");
    }
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_FALSE(table.Persistent().Loading());
}

// Record 2 leaves kwota and notatka null, so the round trip must keep nulls as well as values and
// RecIds 1 to 3.
TEST(StoredDataTest, WriterRoundTripsATable) {
    TdxMemData source("tSource");
    AddFields(source);
    source.Open();
    for (int i = 1; i <= 3; ++i) {
        source.Append();
        source.FieldByName("id").SetAsInteger(i * 10);
        source.FieldByName("nazwisko").SetAsString("N" + std::to_string(i));
        if (i != 2) {
            source.FieldByName("kwota").SetAsFloat(i + 0.25);
            source.FieldByName("notatka").SetAsString("memo" + std::to_string(i));
        }
        source.Post();
    }
    TdxMemData target("tTarget");
    AddFields(target);
    target.Persistent().SetData(memtable::TPersistentWriter::FromTable(source));
    target.Open();
    EXPECT_EQ(Rows(target), Rows(source));
}

TEST(BlobStreamTest, WritesReadsAndSeeks) {
    TdxMemData table("tDane");
    AddFields(table);
    table.Open();
    table.Append();
    TField& memo = table.FieldByName("notatka");
    {
        // Traced: after 11 bytes are written, Seek(-5, soEnd) gives 6. Writing "there" then
        // overwrites bytes 6 to 10, so the size stays 11. Reading 5 from 0 gives "hello", skipping
        // 1 lands on 6, ReadAll gives "there", and a further read returns 0 at the end.
        TMemBlobStream stream(memo, bmWrite);
        EXPECT_EQ(stream.Write("hello world", 11), 11);
        EXPECT_EQ(stream.Seek(-5, soEnd), 6);
        EXPECT_EQ(stream.Write("there", 5), 5);
        EXPECT_EQ(stream.Seek(0, soBeginning), 0);
        char buffer[32] = {};
        EXPECT_EQ(stream.Read(buffer, 5), 5);
        EXPECT_EQ(std::string(buffer, 5), "hello");
        EXPECT_EQ(stream.Seek(1, soCurrent), 6);
        EXPECT_EQ(stream.ReadAll(), "there");
        EXPECT_EQ(stream.Read(buffer, 10), 0);
        EXPECT_TRUE(stream.Modified());
        EXPECT_THROW(stream.Seek(-1, soBeginning), EDataError);
    }
    // The stream is destroyed before Post; after Post the field holds the written text.
    table.Post();
    EXPECT_EQ(memo.AsString(), "hello there");
    {
        TMemBlobStream reader(memo, bmRead);
        EXPECT_EQ(reader.Size(), 11);
        EXPECT_EQ(reader.ReadAll(), "hello there");
        // A read-mode stream refuses writes with EDatabaseError.
        EXPECT_THROW(reader.Write("x", 1), EDatabaseError);
    }
    // Write-only starts from an empty value, whatever the field held.
    table.Edit();
    {
        TMemBlobStream stream(memo, bmWrite);
        EXPECT_EQ(stream.Size(), 0);
        stream.Write("new", 3);
    }
    table.Post();
    EXPECT_EQ(memo.AsString(), "new");
    // Read and write keeps the value.
    table.Edit();
    {
        // Read-write mode starts from the field's current 3 bytes; seeking to the end and writing
        // appends, which gives "newer".
        TMemBlobStream stream(memo, bmReadWrite);
        EXPECT_EQ(stream.Size(), 3);
        stream.Seek(0, soEnd);
        stream.Write("er", 2);
    }
    table.Post();
    EXPECT_EQ(memo.AsString(), "newer");
}

TEST(BlobStreamTest, RefusesReadOnlyFieldsAndBrowseState) {
    TdxMemData table("tDane");
    AddFields(table);
    table.Open();
    table.Append();
    table.Post();
    TField& memo = table.FieldByName("notatka");
    // After Post the table is in browse state, so a write stream is refused at construction.
    try {
        TMemBlobStream stream(memo, bmWrite);
        FAIL();
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Dataset not in edit or insert mode");
    }
    memo.SetDisplayLabel("Notatka");
    memo.SetReadOnly(true);
    table.Edit();
    try {
        // Even in edit mode a read-only field is refused, and the message names the field by its
        // display label.
        TMemBlobStream stream(memo, bmReadWrite);
        FAIL();
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Field 'Notatka' cannot be modified");
    }
    table.Cancel();
    // A read stream works in browse state; this record's memo was never set, so its size is 0.
    TMemBlobStream reader(memo, bmRead);
    EXPECT_EQ(reader.Size(), 0);
}

}  // namespace
}  // namespace spisotek
