// Every stored field type walked through its row of the type table: stored
// and loaded, written and read as text, compared, given sort keys, sorted
// and located, written to stored table data and to a delimited file and read
// back. One table of cases, one per type, each with values in their order.
#include "memtable/field_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "memtable/mem_data.h"
#include "memtable/mem_index.h"
#include "memtable/persistent.h"
#include "memtable/persistent_writer.h"
#include "test_tables.h"

namespace spisotek {
namespace {

using memtable::FieldTypeOf;
using memtable::TStoredValue;
using memtable::TValueKind;

struct Sample {
    TVariant value;    // what the field reads as
    std::string text;  // its edit text
};

struct TypeCase {
    TFieldType type;
    int size;
    int dataSize;  // the stored width the design gives for this size
    int code;      // the code in stored table data
    // In ascending order, unless the type never orders.
    std::vector<Sample> samples;
};

TVariant Date(double value) {
    return TVariant::FromDateTime(value);
}

std::vector<TypeCase> Cases() {
    const std::vector<Sample> blob = {{TVariant("surowe 2"), "surowe 2"},
                                      {TVariant("bajty 1"), "bajty 1"}};
    return {
        {ftString,
         20,
         21,
         1,
         {{TVariant("Adam"), "Adam"},
          {TVariant("Kowal"), "Kowal"},
          {TVariant("\xA3ukasz"), "\xA3ukasz"}}},
        {ftSmallint, 0, 2, 2, {{-300, "-300"}, {7, "7"}, {32767, "32767"}}},
        {ftInteger, 0, 4, 3, {{-70000, "-70000"}, {12, "12"}, {2000000000, "2000000000"}}},
        {ftWord, 0, 2, 4, {{1, "1"}, {300, "300"}, {65535, "65535"}}},
        {ftBoolean, 0, 2, 5, {{false, "False"}, {true, "True"}}},
        {ftFloat, 0, 8, 6, {{-2.25, "-2.25"}, {0.5, "0.5"}, {1e10, "10000000000"}}},
        {ftCurrency, 0, 8, 7, {{-1.5, "-1.5"}, {3.75, "3.75"}, {1234.5, "1234.5"}}},
        {ftBCD,
         0,
         34,
         8,
         {{TVariant::FromCurrency(-12345), "-1.2345"},
          {TVariant::FromCurrency(70000), "7"},
          {TVariant::FromCurrency(123456789), "12345.6789"}}},
        {ftDate,
         0,
         4,
         9,
         {{Date(36525), "1999-12-31"}, {Date(36526), "2000-01-01"}, {Date(45351), "2024-02-29"}}},
        {ftTime,
         0,
         4,
         10,
         {{Date(0.25), "06:00:00"}, {Date(0.5), "12:00:00"}, {Date(0.75), "18:00:00"}}},
        {ftDateTime,
         0,
         8,
         11,
         {{Date(36525.25), "1999-12-31 06:00:00"},
          {Date(36526.5), "2000-01-01 12:00:00"},
          {Date(45351), "2024-02-29"}}},
        {ftAutoInc, 0, 4, 12, {{5, "5"}, {9, "9"}, {40, "40"}}},
        {ftBlob, 0, 0, 13, blob},
        {ftMemo, 0, 0, 14, blob},
        {ftGraphic, 0, 0, 15, blob},
        {ftFmtMemo, 0, 0, 16, blob},
        {ftParadoxOle, 0, 0, 17, blob},
        {ftDBaseOle, 0, 0, 18, blob},
        {ftTypedBinary, 0, 0, 19, blob},
        {ftWideString,
         40,
         4,
         20,
         {{TVariant(std::u16string(u"Adam")), "Adam"},
          {TVariant(std::u16string(u"Kowal")), "Kowal"},
          {TVariant(std::u16string(u"\u017Baba")),
           "\xAF"
           "aba"}}},
        {ftLargeint,
         0,
         8,
         21,
         {{int64_t{-9000000000}, "-9000000000"},
          {int64_t{1}, "1"},
          {int64_t{9000000000}, "9000000000"}}},
    };
}

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// A table with an integer "id" and the field "v" of the case's type, holding
// one record per sample in sample order (even ones assigned as typed values,
// odd ones as text) and, withNull, a last record where "v" is not assigned.
std::unique_ptr<TdxMemData> Filled(const TypeCase& c, bool withNull = true) {
    auto table = std::make_unique<TdxMemData>("tTypy");
    table->AddField("id", ftInteger);
    table->AddField("v", c.type, c.size);
    table->Open();
    for (size_t i = 0; i < c.samples.size() + (withNull ? 1 : 0); ++i) {
        table->Append();
        table->FieldByName("id").SetAsInteger(static_cast<int>(i) + 1);
        if (i < c.samples.size()) {
            TField& field = table->FieldByName("v");
            if (i % 2 == 0) {
                field.SetValue(c.samples[i].value);
            } else {
                field.SetAsString(c.samples[i].text);
            }
        }
        table->Post();
    }
    return table;
}

// "id" of every record in visible order.
std::vector<int> Ids(TdxMemData& table) {
    std::vector<int> ids;
    for (table.First(); !table.Eof(); table.Next()) {
        ids.push_back(table.FieldByName("id").AsInteger());
    }
    return ids;
}

// The values of "v" in visible order, null as a null variant.
std::vector<TVariant> Values(TdxMemData& table) {
    std::vector<TVariant> values;
    for (table.First(); !table.Eof(); table.Next()) {
        values.push_back(table.FieldByName("v").Value());
    }
    return values;
}

// The values Filled() stores: the samples, then null, except that an
// auto-increment field numbers the record it was not given a value for.
std::vector<TVariant> Expected(const TypeCase& c) {
    std::vector<TVariant> values;
    for (const Sample& sample : c.samples) {
        values.push_back(sample.value);
    }
    values.push_back(FieldTypeOf(c.type)->autoIncrement
                         ? TVariant(c.samples.back().value.AsInteger() + 1)
                         : TVariant());
    return values;
}

TEST(FieldTypeTest, EveryStoredTypeHasOneRowAndNoOtherTypeHasOne) {
    const std::vector<TypeCase> cases = Cases();
    ASSERT_EQ(memtable::FieldTypes().size(), cases.size());
    for (int t = 0; t < kFieldTypeCount; ++t) {
        const auto type = static_cast<TFieldType>(t);
        SCOPED_TRACE(FieldTypeName(type));
        const TypeCase* c = nullptr;
        for (const TypeCase& candidate : cases) {
            c = candidate.type == type ? &candidate : c;
        }
        const memtable::TFieldTypeInfo* info = FieldTypeOf(type);
        EXPECT_EQ(info != nullptr, c != nullptr);
        EXPECT_EQ(TdxMemData::IsSupportedType(type), c != nullptr);
        if (c == nullptr) {
            EXPECT_EQ(FieldDataSize(type, 10), 0);
            EXPECT_EQ(memtable::PersistentCodeOf(type), 0);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->type, type);
        EXPECT_EQ(FieldDataSize(type, c->size), c->dataSize);
        EXPECT_EQ(memtable::PersistentCodeOf(type), c->code);
        EXPECT_EQ(memtable::PersistentTypeOf(c->code), type);
        EXPECT_EQ(memtable::FieldTypeOfStoredCode(c->code), info);
        EXPECT_EQ(IsBlobType(type), info->kind == TValueKind::kBlob);
        EXPECT_EQ(IsBlobType(type), type >= ftBlob && type <= ftTypedBinary);
    }
    EXPECT_EQ(memtable::FieldTypeOfStoredCode(0), nullptr);
    EXPECT_EQ(memtable::FieldTypeOfStoredCode(22), nullptr);
}

// Through the row alone: a sample's text parses to a stored value that loads
// as the sample and formats as its text; the sample stored as a typed value
// is the same stored value.
TEST(FieldTypeTest, EveryTypeConvertsItsValuesThroughItsRow) {
    for (const TypeCase& c : Cases()) {
        SCOPED_TRACE(FieldTypeName(c.type));
        TdxMemData table("tTypy");
        const TField& field = table.AddField("v", c.type, c.size);
        const memtable::TFieldTypeInfo& info = *FieldTypeOf(c.type);
        for (const Sample& sample : c.samples) {
            SCOPED_TRACE(sample.text);
            EXPECT_EQ(sample.value.VarType(), info.valueType);
            TStoredValue parsed;
            info.ops->parse(sample.text, field, parsed);
            ASSERT_FALSE(parsed.IsNull());
            EXPECT_EQ(info.ops->load(parsed.Data()), sample.value);
            EXPECT_EQ(info.ops->format(parsed.Data()), sample.text);
            TStoredValue stored;
            info.ops->store(sample.value, field, stored);
            ASSERT_FALSE(stored.IsNull());
            EXPECT_EQ(info.ops->format(stored.Data()), sample.text);
            if (info.kind == TValueKind::kFixed) {
                EXPECT_EQ(std::memcmp(parsed.Data(), stored.Data(),
                                      static_cast<size_t>(info.DataSize(c.size))),
                          0);
            }
        }
        // An empty text is null for the fixed-size types and a value (an
        // empty text or empty bytes) for the others.
        TStoredValue empty;
        info.ops->parse("", field, empty);
        EXPECT_EQ(empty.IsNull(), info.kind == TValueKind::kFixed);
    }
}

TEST(FieldTypeTest, EveryTypeIsStoredLoadedAndReadAsText) {
    for (const TypeCase& c : Cases()) {
        SCOPED_TRACE(FieldTypeName(c.type));
        auto table = Filled(c);
        EXPECT_EQ(Values(*table), Expected(c));
        TField& field = table->FieldByName("v");
        table->First();
        for (const Sample& sample : c.samples) {
            EXPECT_EQ(field.AsString(), sample.text);
            EXPECT_EQ(field.AsStringView(), sample.text);
            table->Next();
        }
        EXPECT_EQ(field.Value(), Expected(c).back());
        // Each value's text assigned again keeps the value.
        for (table->First(); !table->Eof(); table->Next()) {
            const TVariant before = field.Value();
            const std::string text = field.AsString();
            table->Edit();
            field.Clear();
            field.SetAsString(text);
            table->Post();
            if (!before.IsNull()) {
                EXPECT_EQ(field.Value(), before) << text;
            }
        }
    }
}

// Comparison and sort keys come from one order: the sign of CompareValues
// is the sign of the keys' byte comparison for every pair of samples, and a
// value equals a copy of itself.
TEST(FieldTypeTest, EveryTypeComparesAsItsSortKeysOrder) {
    for (const TypeCase& c : Cases()) {
        SCOPED_TRACE(FieldTypeName(c.type));
        auto table = Filled(c);
        const memtable::TFieldTypeInfo& info = *FieldTypeOf(c.type);
        const bool ordered = info.kind != TValueKind::kBlob;
        TField& field = table->FieldByName("v");
        std::vector<TStoredValue> stored(c.samples.size());
        table->First();
        for (TStoredValue& value : stored) {
            value.Assign(info.kind, table->GetFieldData(field), field.DataSize());
            table->Next();
        }
        for (bool caseInsensitive : {false, true}) {
            for (size_t a = 0; a < stored.size(); ++a) {
                for (size_t b = 0; b < stored.size(); ++b) {
                    SCOPED_TRACE(c.samples[a].text + " against " + c.samples[b].text);
                    const int expected = ordered ? (a < b ? -1 : a > b ? 1 : 0) : 0;
                    const int compared = table->CompareValues(stored[a].Data(), stored[b].Data(),
                                                              c.type, caseInsensitive);
                    EXPECT_EQ(compared, expected);
                    std::string keyA;
                    std::string keyB;
                    EXPECT_EQ(
                        TdxMemData::ValueSortKey(stored[a].Data(), c.type, caseInsensitive, keyA),
                        ordered);
                    TdxMemData::ValueSortKey(stored[b].Data(), c.type, caseInsensitive, keyB);
                    EXPECT_EQ(Sign(keyA.compare(keyB)), expected);
                }
                EXPECT_EQ(table->CompareValues(stored[a].Data(), nullptr, c.type, false), 1);
                EXPECT_EQ(table->CompareValues(nullptr, stored[a].Data(), c.type, false), -1);
            }
        }
    }
}

// A sort field orders the records by their values both ways (blob fields
// never sort), and key location through the sorted store, through an index
// and by the scan finds every value.
TEST(FieldTypeTest, EveryTypeSortsAndLocatesByItsOrder) {
    for (const TypeCase& c : Cases()) {
        SCOPED_TRACE(FieldTypeName(c.type));
        // Stored in descending order, so that sorting has to move them.
        TypeCase reversed = c;
        std::reverse(reversed.samples.begin(), reversed.samples.end());
        auto table = Filled(FieldTypeOf(c.type)->autoIncrement ? c : reversed, false);
        const bool ordered = FieldTypeOf(c.type)->kind != TValueKind::kBlob;
        const int count = static_cast<int>(c.samples.size());
        std::vector<int> stored = Ids(*table);
        table->SetSortedField("v");
        if (!ordered) {
            EXPECT_EQ(table->SortField(), nullptr);
            EXPECT_EQ(Ids(*table), stored);
            continue;
        }
        ASSERT_NE(table->SortField(), nullptr);
        const auto idOf = [&](int sample) {
            // The id of the record holding c.samples[sample].
            return FieldTypeOf(c.type)->autoIncrement ? sample + 1 : count - sample;
        };
        std::vector<int> ascending;
        for (int i = 0; i < count; ++i) {
            ascending.push_back(idOf(i));
        }
        EXPECT_EQ(Ids(*table), ascending);
        table->SetSortOptions({soDesc});
        EXPECT_EQ(Ids(*table), std::vector<int>(ascending.rbegin(), ascending.rend()));
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass == 0 ? "sorted store" : pass == 1 ? "index" : "scan");
            if (pass == 1) {
                table->SetSortedField("");
                table->Indexes().Add().SetFieldName("v");
            } else if (pass == 2) {
                table->Indexes().Clear();
            }
            for (int i = 0; i < count; ++i) {
                const Sample& sample = c.samples[static_cast<size_t>(i)];
                ASSERT_TRUE(table->Locate("v", sample.value, {})) << sample.text;
                EXPECT_EQ(table->FieldByName("id").AsInteger(), idOf(i)) << sample.text;
            }
        }
    }
}

// Written to stored table data and to a delimited file (blob fields have no
// column there), each table reads back the same values in the same order.
TEST(FieldTypeTest, EveryTypeGoesThroughStoredDataAndTheDelimitedFile) {
    test::TempDir dir;
    for (const TypeCase& c : Cases()) {
        SCOPED_TRACE(FieldTypeName(c.type));
        auto table = Filled(c);
        const std::string data = memtable::TPersistentWriter::FromTable(*table);
        TdxMemData copy("tKopia");
        copy.AddField("id", ftInteger);
        copy.AddField("v", c.type, c.size);
        copy.Persistent().SetData(data);
        copy.Open();
        EXPECT_EQ(Ids(copy), Ids(*table));
        EXPECT_EQ(Values(copy), Expected(c));

        if (FieldTypeOf(c.type)->kind == TValueKind::kBlob) {
            continue;
        }
        const std::string file = dir.Path(std::string(FieldTypeName(c.type)) + ".dat");
        table->SaveDelimitedFile(file);
        TdxMemData loaded("tPlik");
        loaded.AddField("id", ftInteger);
        loaded.AddField("v", c.type, c.size);
        loaded.LoadDelimitedFile(file);
        EXPECT_EQ(Ids(loaded), Ids(*table));
        EXPECT_EQ(Values(loaded), Expected(c));
    }
}

// A NaN orders after every number and equals only a NaN, both when compared
// and in the sort key, so the sorted store and the scan find the same record.
TEST(FieldTypeTest, NanOrdersAfterEveryNumberAndEqualsOnlyNan) {
    TdxMemData table("tLiczby");
    TField& value = table.AddField("v", ftFloat);
    table.Open();
    for (double number : {std::nan(""), 1.0, -0.0, 0.0}) {
        table.Append();
        value.SetAsFloat(number);
        table.Post();
    }
    const double nan = std::nan("");
    const double one = 1.0;
    const double minusZero = -0.0;
    const double zero = 0.0;
    EXPECT_EQ(table.CompareValues(&nan, &one, ftFloat, false), 1);
    EXPECT_EQ(table.CompareValues(&one, &nan, ftFloat, false), -1);
    EXPECT_EQ(table.CompareValues(&nan, &nan, ftFloat, false), 0);
    EXPECT_EQ(table.CompareValues(&minusZero, &zero, ftFloat, false), 0);

    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "scan");
        table.SetSortedField(sorted ? "v" : "");
        ASSERT_TRUE(table.Locate("v", TVariant(one), {}));
        EXPECT_EQ(value.AsFloat(), 1.0);
        ASSERT_TRUE(table.Locate("v", TVariant(nan), {}));
        EXPECT_TRUE(std::isnan(value.AsFloat()));
        ASSERT_TRUE(table.Locate("v", TVariant(zero), {}));
        EXPECT_EQ(value.AsFloat(), 0.0);
    }
    table.SetSortedField("v");
    table.Last();
    EXPECT_TRUE(std::isnan(value.AsFloat()));
}

}  // namespace
}  // namespace spisotek
