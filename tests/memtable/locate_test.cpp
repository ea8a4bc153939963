/*
 * Tests Locate, Lookup and FindRecNoByValue on TdxMemData, mostly against the seven-record table
 * that LoadedBaza fills from tab-delimited text. Each test first places the cursor, then checks
 * both the result and where the cursor ends up, because a miss or an error must leave the cursor
 * where it was. The cases cover the case-insensitive and partial-key options, how the key field
 * list is parsed, error texts, converting a key to its field's stored type, refusing out-of-range
 * keys through the scan, a sort field and an index, edited and cleared records, and wide-text
 * keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memtable/mem_data.h"
#include "memtable/mem_index.h"
#include "test_tables.h"

namespace spisotek {
namespace {

using test::ErrorText;
using test::MakeBaza;

// Most multi-field cases use both options at once, so partial and case-insensitive matching apply
// to every key field together.
const TLocateOptions kBoth{loCaseInsensitive, loPartialKey};

// nazwisko, miasto, clientid; record 6 has no surname, record 4 no clientid.
std::unique_ptr<TdxMemData> LoadedBaza() {
    auto table = MakeBaza();
    // Record numbers follow the line order of the data, so KOWALSKI is record 1 and ZAKOWALSKI is
    // record 7.
    table->LoadDelimitedData(
        "nazwisko\tmiasto\tclientid\n"
        "KOWALSKI\tOPOLE\t11\n"
        "NOWAK\tNYSA\t12\n"
        "KOWALCZYK\tOPOLE\t13\n"
        "kowal\topole\t\n"
        "\xA3\xA5\x43KA\tOPOLE\t15\n"  // ŁĄCKA
        "\tNYSA\t16\n"
        "ZAKOWALSKI\tOPOLE\t17\n");
    return table;
}

// Each case starts on record 4, yet "KOW"/"OPOLE" yields record 1, so the search runs from the
// first record and not from the cursor. For "", "NYSA", record 2 is passed over even though its
// locality is NYSA, because its surname is not empty; only record 6 matches.
TEST(LocateTest, SurnameAndLocalityWithBothOptions) {
    struct Case {
        TVariant surname;
        TVariant locality;
        int recNo;  // 0: not found
    };
    const std::vector<Case> cases = {
        {"KOW", "OPOLE", 1},
        {"kowalc", "op", 3},
        {"KOWAL", "OPOLE", 1},
        {"KOWALSKIEGO", "OPOLE", 0},  // longer than every surname
        {"NOWAK", "NYSA", 2},         // the whole text
        {"WAL", "OPOLE", 0},          // never in the middle
        {"\xB3\xB9", "opole", 5},     // łą finds ŁĄCKA
        {"\xA3\xA5\x43KA", "OPOLE", 5},
        {"L", "OPOLE", 0},        // Ł is not L
        {"", "NYSA", 6},          // empty key: empty or null text only
        {TVariant(), "NYSA", 6},  // null key: null field only
        {"NOWAK", TVariant(), 0},
        {"kowal", "opole", 1},
    };
    auto table = LoadedBaza();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surname.AsString() + "/" + c.locality.AsString());
        table->SetRecNo(4);
        const bool found =
            table->Locate("nazwisko;miasto", TVariant::Array({c.surname, c.locality}), kBoth);
        EXPECT_EQ(found, c.recNo != 0);
        // On a miss the cursor must stay on record 4 and must not fall to Eof.
        EXPECT_EQ(table->RecNo(), c.recNo != 0 ? c.recNo : 4);
        EXPECT_FALSE(table->Eof());
    }
}

TEST(LocateTest, OptionsOnOneField) {
    struct Case {
        TVariant key;
        TLocateOptions options;
        int recNo;
    };
    // Without options "kowal" matches only record 4 and not KOWALSKI: the match is exact and
    // case-sensitive. A one-element array behaves like the plain value.
    const std::vector<Case> cases = {
        {"NOWAK", {}, 2},
        {"nowak", {}, 0},
        {"nowak", {loCaseInsensitive}, 2},
        {"now", {loCaseInsensitive}, 0},
        {"NOW", {loPartialKey}, 2},
        {"now", {loPartialKey}, 0},
        {"kowal", {}, 4},
        {TVariant::Array({"NOWAK"}), {}, 2},
    };
    auto table = LoadedBaza();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.IsArray() ? std::string("array") : c.key.AsString());
        table->First();
        EXPECT_EQ(table->Locate("nazwisko", c.key, c.options), c.recNo != 0);
        EXPECT_EQ(table->RecNo(), c.recNo != 0 ? c.recNo : 1);
    }
}

TEST(LocateTest, KeyFieldListRules) {
    auto table = LoadedBaza();
    // The cursor starts on record 3 so the checks below can show that a miss leaves it there,
    // while a hit moves it.
    table->SetRecNo(3);
    // Two names with one plain value find nothing.
    EXPECT_FALSE(table->Locate("nazwisko;miasto", "NOWAK", kBoth));
    // A leading space: the whole list is no field name, so a plain value finds
    // nothing while an array is searched by the trimmed name.
    EXPECT_FALSE(table->Locate(" nazwisko", "NOWAK", {}));
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_TRUE(table->Locate(" nazwisko", TVariant::Array({"NOWAK"}), {}));
    EXPECT_EQ(table->RecNo(), 2);
    // Names compare without regard to case.
    EXPECT_TRUE(table->Locate("MIASTO ; Nazwisko", TVariant::Array({"nysa", ""}), kBoth));
    EXPECT_EQ(table->RecNo(), 6);
}

TEST(LocateTest, Failures) {
    auto table = LoadedBaza();
    table->SetRecNo(3);
    // An empty list gives the error without the "tBaza: " prefix, whereas a missing name inside a
    // list carries it.
    EXPECT_EQ(ErrorText([&] { table->Locate("", "X", kBoth); }), "Field '' not found");
    EXPECT_EQ(ErrorText([&] {
                  table->Locate("nazwisko;brak", TVariant::Array({"A", "B"}), kBoth);
              }),
              "tBaza: Field 'brak' not found");
    EXPECT_EQ(ErrorText([&] { table->Locate(";", "X", kBoth); }), "tBaza: Field '' not found");
    // A key array shorter than the field list throws a variant error rather than a field error.
    EXPECT_THROW(table->Locate("nazwisko;miasto", TVariant::Array({"A"}), kBoth), EVariantError);
    EXPECT_EQ(ErrorText([&] { table->Locate("clientid", "abc", {}); }),
              "'abc' is not a valid integer value");
    // None of the thrown errors above moved the cursor.
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_EQ(ErrorText([&] { table->Lookup("brak", "X", "miasto"); }),
              "tBaza: Field 'brak' not found");
}

TEST(LocateTest, KeysTakeTheirFieldsStoredForm) {
    auto table = LoadedBaza();
    // The text "13", the integer 15 and the float 16.0 all convert to the integer field's value. A
    // null key matches record 4, the only record without a clientid.
    EXPECT_TRUE(table->Locate("clientid", "13", {}));
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_TRUE(table->Locate("clientid", 15, {}));
    EXPECT_EQ(table->RecNo(), 5);
    EXPECT_TRUE(table->Locate("clientid", 16.0, kBoth));
    EXPECT_EQ(table->RecNo(), 6);
    EXPECT_TRUE(table->Locate("clientid", TVariant(), {}));
    EXPECT_EQ(table->RecNo(), 4);
    EXPECT_FALSE(table->Locate("clientid", 99, {}));
}

// A key converts as an assignment to its field would: a value outside the
// field's range is refused with the assignment's error, never wrapped onto
// a record holding the wrapped value; keys inside the range find their
// records, through the scan, the sort field and an index alike.
TEST(LocateTest, KeysOutsideTheFieldsRangeAreRefusedAsAnAssignmentRefusesThem) {
    struct Case {
        TFieldType type;
        // Each stored value is what the key wraps to in the field's width. For example, 70000 -
        // 65536 = 4464 in a 16-bit field, and 4294967301 - 2^32 = 5 in a 32-bit one. So a wrapping
        // conversion would land on record 2 instead of throwing.
        int64_t stored;  // a record's value: what the key would wrap to
        TVariant key;
    };
    const Case refused[] = {
        {ftSmallint, 4464, TVariant(70000)},
        {ftSmallint, -32768, TVariant(32768)},
        {ftSmallint, 0, TVariant(int64_t{65536})},
        {ftWord, 65535, TVariant(-1)},
        {ftWord, 4464, TVariant(70000)},
        {ftWord, 0, TVariant("65536")},
        {ftInteger, 5, TVariant(int64_t{4294967301})},
        {ftInteger, -1, TVariant(4294967295.0)},
        {ftAutoInc, 7, TVariant((int64_t{1} << 32) + 7)},
    };
    for (const char* path : {"scan", "sort field", "index"}) {
        for (const Case& c : refused) {
            SCOPED_TRACE(std::string(path) + " " + FieldTypeName(c.type) + " " + c.key.AsString());
            TdxMemData table("tKlucz");
            TField& field = table.AddField("liczba", c.type);
            table.AddField("opis", ftString, 10);
            if (std::string(path) == "sort field") {
                table.SetSortedField("liczba");
            } else if (std::string(path) == "index") {
                table.Indexes().Add().SetFieldName("liczba");
            }
            table.Open();
            for (int64_t value : {int64_t{1}, c.stored}) {
                table.Append();
                field.SetAsLargeInt(value);
                table.FieldByName("opis").SetAsString(std::to_string(value));
                table.Post();
            }
            // The expected error text is captured by assigning the key to record 1 in edit mode.
            // Cancel then restores the record and returns the table to browse mode before Locate
            // runs.
            table.SetRecNo(1);
            const int before = table.RecNo();
            table.Edit();
            const std::string assignment = ErrorText([&] { field.SetValue(c.key); });
            table.Cancel();
            // The assignment itself must fail, or comparing Locate's error with it would prove
            // nothing.
            ASSERT_NE(assignment, "<no error>");
            for (const TLocateOptions options : {TLocateOptions{}, kBoth}) {
                EXPECT_EQ(ErrorText([&] { table.Locate("liczba", c.key, options); }), assignment);
                EXPECT_EQ(table.RecNo(), before);
            }
            EXPECT_EQ(ErrorText([&] { table.Lookup("liczba", c.key, "opis"); }), assignment);
            // The stored value itself is found.
            ASSERT_TRUE(table.Locate("liczba", TVariant(c.stored), {}));
            EXPECT_EQ(table.FieldByName("opis").AsString(), std::to_string(c.stored));
        }
    }
}

TEST(LocateTest, EmptyAndEditedTables) {
    auto table = MakeBaza();
    // A closed table has no records to find and no stored fields.
    EXPECT_FALSE(table->Locate("nazwisko", "A", kBoth));
    // On a closed table, Lookup returns an empty text and FindRecNoByValue returns -1, with no
    // error.
    EXPECT_EQ(table->Lookup("nazwisko", "A", "miasto"), TVariant(std::string()));
    EXPECT_EQ(table->FindRecNoByValue("A", "nazwisko"), -1);
    table->Open();
    EXPECT_FALSE(table->Locate("nazwisko", "A", kBoth));

    // Reassigning the pointer destroys the first table before the loaded one is used.
    table = LoadedBaza();
    table->SetRecNo(2);
    table->Edit();
    table->FieldByName("nazwisko").SetAsString("NOWICKI");
    // Locate leaves edit mode first, posting the change.
    EXPECT_TRUE(table->Locate("nazwisko", "nowi", kBoth));
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(table->RecNo(), 2);
}

TEST(LocateTest, ClearedFieldIsNotFoundByItsFormerValue) {
    auto table = LoadedBaza();
    table->SetRecNo(2);
    table->Edit();
    table->FieldByName("nazwisko").Clear();
    table->FieldByName("clientid").Clear();
    table->Post();
    EXPECT_FALSE(table->Locate("nazwisko", "NOWAK", kBoth));
    EXPECT_FALSE(table->Locate("clientid", 12, {}));
    // Like a never-assigned field it reads as empty text and 0.
    table->Last();
    EXPECT_TRUE(table->Locate("nazwisko;miasto", TVariant::Array({"", "NYSA"}), kBoth));
    EXPECT_EQ(table->RecNo(), 2);
    EXPECT_TRUE(table->Locate("clientid", 0, {}));
    EXPECT_EQ(table->RecNo(), 2);
}

TEST(LocateTest, FoundLastRecordClearsEof) {
    auto table = LoadedBaza();
    table->Last();
    table->Next();
    ASSERT_TRUE(table->Eof());
    // Only ZAKOWALSKI starts with "ZAK". A successful Locate from past the end puts the cursor
    // back on a record and clears Eof.
    EXPECT_TRUE(table->Locate("nazwisko", "ZAK", kBoth));
    EXPECT_EQ(table->RecNo(), 7);
    EXPECT_FALSE(table->Eof());
    EXPECT_TRUE(table->Locate("nazwisko", "KOWALSKI", kBoth));
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_FALSE(table->Eof());
}

TEST(LocateTest, LocateThenScanToTheEnd) {
    auto table = LoadedBaza();
    // The search finds record 3. Next then walks the remaining records in order, including record
    // 6 with its empty surname.
    ASSERT_TRUE(table->Locate("nazwisko;miasto", TVariant::Array({"KOWALC", "OPOLE"}), kBoth));
    std::vector<std::string> seen;
    while (!table->Eof()) {
        seen.push_back(std::string(table->FieldByName("nazwisko").AsStringView()));
        table->Next();
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"KOWALCZYK", "kowal", "\xA3\xA5\x43KA", "", "ZAKOWALSKI"}));
}

TEST(LocateTest, Lookup) {
    auto table = LoadedBaza();
    table->SetRecNo(3);
    // A hit returns the result field's value, and a null clientid comes back as null. A miss
    // returns empty text for a text result field but false for an integer one, and an unknown
    // result field also gives false. The "RecId" result gives the record number.
    EXPECT_EQ(table->Lookup("nazwisko", "NOWAK", "miasto"), TVariant("NYSA"));
    EXPECT_EQ(table->Lookup("nazwisko", "NOWAK", "clientid"), TVariant(12));
    EXPECT_TRUE(table->Lookup("nazwisko", "kowal", "clientid").IsNull());
    EXPECT_EQ(table->Lookup("nazwisko", "nowak", "miasto"), TVariant(std::string()));  // exact
    EXPECT_EQ(table->Lookup("nazwisko", "BRAK", "miasto"), TVariant(std::string()));
    EXPECT_EQ(table->Lookup("nazwisko", "BRAK", "clientid"), TVariant(false));
    EXPECT_EQ(table->Lookup("nazwisko", "NOWAK", "nieznane"), TVariant(false));
    EXPECT_EQ(table->Lookup("nazwisko;miasto", TVariant::Array({"KOWALCZYK", "OPOLE"}), "RecId"),
              TVariant(3));
    // Lookup neither moves the cursor nor changes the current record's field values.
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_EQ(table->FieldByName("nazwisko").AsString(), "KOWALCZYK");
}

TEST(LocateTest, FindRecNoByValue) {
    auto table = LoadedBaza();
    table->SetRecNo(5);
    int inserts = 0;
    table->BeforeInsert = [&inserts](TDataSet&) { ++inserts; };
    // Matching is exact and case-sensitive: neither "nowak" nor the prefix "NOW" finds record 2.
    // The text "13" still converts for the integer field.
    EXPECT_EQ(table->FindRecNoByValue("NOWAK", "nazwisko"), 2);
    EXPECT_EQ(table->FindRecNoByValue("nowak", "nazwisko"), -1);
    EXPECT_EQ(table->FindRecNoByValue("NOW", "nazwisko"), -1);
    EXPECT_EQ(table->FindRecNoByValue(17, "clientid"), 7);
    EXPECT_EQ(table->FindRecNoByValue("13", "clientid"), 3);
    EXPECT_EQ(table->FindRecNoByValue(TVariant(), "clientid"), 4);
    EXPECT_EQ(table->FindRecNoByValue("X", "brak"), -1);
    EXPECT_EQ(inserts, 6);  // one insert per call that names a stored field
    EXPECT_EQ(table->RecNo(), 5);
    // Although the calls trigger BeforeInsert, no record is added, the table is back in browse
    // mode, and the cursor is still on record 5.
    EXPECT_EQ(table->RecordCount(), 7);
    EXPECT_EQ(table->State(), dsBrowse);
}

TEST(LocateTest, WideTextKeys) {
    TdxMemData table("t");
    TField& wide = table.AddField("w", ftWideString, 7);
    table.Open();
    for (const char16_t* text : {u"Żaba", u"żagiel", u"abc"}) {
        table.Append();
        wide.SetAsWideString(text);
        table.Post();
    }
    // "ŻAG", matched case-insensitively as a prefix, finds żagiel (record 2) and not Żaba.
    EXPECT_TRUE(table.Locate("w", std::u16string(u"ŻAG"), kBoth));
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_TRUE(table.Locate("w", std::u16string(u"abc"), {}));
    EXPECT_EQ(table.RecNo(), 3);
    // An empty key with a partial match takes the first record.
    EXPECT_TRUE(table.Locate("w", std::u16string(), kBoth));
    EXPECT_EQ(table.RecNo(), 1);
    // Keys are cut to half the declared size, rounded down: "abcX" becomes "abc".
    table.First();
    EXPECT_TRUE(table.Locate("w", std::u16string(u"abcX"), {}));
    EXPECT_EQ(table.RecNo(), 3);
    // "abX" is three characters, so it is kept whole and matches nothing.
    EXPECT_FALSE(table.Locate("w", std::u16string(u"abX"), {}));
}

}  // namespace
}  // namespace spisotek
