// A randomized differential test of the memory table against a plain model.
//
// A table with a filter event, a sort field that comes and goes, and indexes
// on a text and an integer field is driven through random inserts, appends,
// edits, deletes, moves, closes and reopens, delimited and stored-data
// loads, and changes of the filter and the sort settings. After every step
// the visible records and the cursor must be the model's, and Locate must
// answer as the model does through every path: the scan (two key fields
// always scan), the sort field and the indexes. The model is a list of
// records in store order, re-sorted by the comparison itself whenever a sort
// field applies. It runs in the Polish locale, in Czech, whose collation
// joins "ch" into one letter, and in English. Seeded; a failure names its
// seed and step.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "in_locale.h"
#include "memtable/mem_data.h"
#include "memtable/mem_index.h"
#include "memtable/persistent_writer.h"
#include "platform/cp1250.h"
#include "platform/text_collator.h"

namespace spisotek {
namespace {

constexpr int kTextSize = 12;

struct Row {
    int recId = 0;
    int id = 0;
    std::optional<std::string> name;  // nazwisko; null when empty
    std::string city;                 // miasto, never null
    std::string note;                 // opis, a lookup value: "" until a refresh
};

bool Accepted(const Row& row) {
    return row.id % 3 != 0;
}

class Model {
  public:
    std::vector<Row> store;
    int highestRecId = 0;
    bool filtered = false;
    std::string sortedField;  // "", "nazwisko" or "id"
    TdxSortOptions options;
    int recNo = 0;  // 1-based visible position; 0 when nothing is visible

    std::vector<const Row*> Visible() const {
        std::vector<const Row*> rows;
        for (const Row& row : store) {
            if (!filtered || Accepted(row)) {
                rows.push_back(&row);
            }
        }
        return rows;
    }
    int VisibleCount() const { return static_cast<int>(Visible().size()); }
    // 0-based visible position of a record, or where it would be.
    int VisiblePosition(int recId) const {
        int position = 0;
        for (const Row& row : store) {
            if (row.recId == recId) {
                return position;
            }
            position += !filtered || Accepted(row) ? 1 : 0;
        }
        return position;
    }
    bool Sorted() const { return !sortedField.empty(); }
    void Sort() {
        if (!Sorted()) {
            return;
        }
        const bool ci = options.Contains(soCaseInsensitive);
        const bool desc = options.Contains(soDesc);
        std::sort(store.begin(), store.end(), [&](const Row& a, const Row& b) {
            int c = 0;
            if (sortedField == "id") {
                c = a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
            } else if (sortedField == "opis") {
                c = platform::TextCollator::User().Compare(a.note, b.note, ci);
            } else {
                c = platform::TextCollator::User().Compare(a.name.value_or(""), b.name.value_or(""),
                                                           ci);
            }
            c = desc ? -c : c;
            return c != 0 ? c < 0 : a.recId < b.recId;
        });
    }
    // After a posted record: the cursor follows it, or when the filter hides
    // it, stands on the visible record that followed it (else the last).
    void Posted(const Row& row) {
        Sort();
        const int count = VisibleCount();
        const int position = VisiblePosition(row.recId);
        recNo = count == 0 ? 0 : std::min(position, count - 1) + 1;
    }
    void Fill(std::vector<Row> rows) {
        store = std::move(rows);
        highestRecId = 0;
        for (Row& row : store) {
            row.recId = ++highestRecId;
        }
        Sort();
        recNo = VisibleCount() > 0 ? 1 : 0;
    }
};

// The text match of Locate: equal texts, or with PartialKey a beginning.
bool TextMatches(const std::string& key, const std::string& text, TLocateOptions options) {
    const auto& collator = platform::TextCollator::User();
    if (options.Empty()) {
        return collator.Compare(key, text, false) == 0;
    }
    const bool ci = options.Contains(loCaseInsensitive);
    if (text.size() < key.size()) {
        return false;
    }
    if (text.size() > key.size() && !(options.Contains(loPartialKey) && !key.empty())) {
        return false;
    }
    return collator.Compare(key, text.substr(0, key.size()), ci) == 0;
}

class Driver {
  public:
    Driver(uint32_t seed) : random_(seed), notes_("tOpisy"), table_("tRoznice") {
        // The lookup table: a note per id, changed now and then; the table
        // takes the notes only when refreshed.
        notes_.AddField("kod", ftInteger);
        notes_.AddField("opis", ftString, kTextSize);
        notes_.Open();
        for (int id = 0; id < 12; ++id) {
            noteOf_.push_back(Text(4));
            notes_.Append();
            notes_.FieldByName("kod").SetAsInteger(id);
            notes_.FieldByName("opis").SetAsString(noteOf_.back());
            notes_.Post();
        }
        table_.AddField("id", ftInteger);
        table_.AddField("nazwisko", ftString, kTextSize);
        table_.AddField("miasto", ftString, kTextSize);
        TField& note = table_.AddField("opis", ftString, kTextSize, fkLookup);
        note.SetLookupDataSet(&notes_);
        note.SetKeyFields("id");
        note.SetLookupKeyFields("kod");
        note.SetLookupResultField("opis");
        table_.Indexes().Add().SetFieldName("miasto");
        table_.Indexes().Add().SetFieldName("id");
        table_.SetOnFilterRecord([](TDataSet& dataSet, bool& accept) {
            accept = Accepted({0, dataSet.FieldByName("id").AsInteger(), {}, {}, {}});
        });
        table_.Open();
        model_.recNo = 0;
    }

    // What the last step did, for the failure message.
    const std::string& LastStep() const { return lastStep_; }

    void Step() {
        const int choice = Pick(112);
        static const char* const kSteps[] = {
            "insert/append", "edit",   "delete",     "move",         "reopen",  "delimited load",
            "stored load",   "filter", "sort field", "sort options", "refresh", "note change"};
        const int limits[] = {22, 40, 50, 60, 64, 70, 76, 82, 90, 100, 106, 112};
        for (int i = 0; i < 12; ++i) {
            if (choice < limits[i]) {
                lastStep_ = kSteps[i];
                break;
            }
        }
        if (choice < 22) {
            InsertRow(Pick(2) == 0);
        } else if (choice < 40) {
            EditRow();
        } else if (choice < 50) {
            DeleteRow();
        } else if (choice < 60) {
            if (model_.VisibleCount() > 0) {
                model_.recNo = 1 + Pick(model_.VisibleCount());
                table_.SetRecNo(model_.recNo);
            }
        } else if (choice < 64) {
            table_.Close();
            table_.Open();
            model_.Fill({});
        } else if (choice < 70) {
            LoadDelimited();
        } else if (choice < 76) {
            LoadStored();
        } else if (choice < 82) {
            model_.filtered = !model_.filtered;
            table_.SetFiltered(model_.filtered);
            model_.recNo = model_.VisibleCount() > 0 ? 1 : 0;
        } else if (choice < 90) {
            const char* fields[] = {"", "nazwisko", "nazwisko", "id", "opis"};
            SortChanged([&] { table_.SetSortedField(fields[Pick(5)]); }, table_.SortedField());
        } else if (choice < 100) {
            const TdxSortOptions sets[] = {
                {}, {soDesc}, {soCaseInsensitive}, {soDesc, soCaseInsensitive}};
            SortChanged([&] { table_.SetSortOptions(sets[Pick(4)]); }, table_.SortedField());
        } else if (choice < 106) {
            Refresh();
        } else {
            const int id = Pick(12);
            noteOf_[static_cast<size_t>(id)] = Text(4);
            ASSERT_TRUE(notes_.Locate("kod", TVariant(id), {}));
            notes_.Edit();
            notes_.FieldByName("opis").SetAsString(noteOf_[static_cast<size_t>(id)]);
            notes_.Post();
        }
    }

    void Check() {
        ASSERT_EQ(table_.FilteringInForce(), model_.filtered);
        const std::vector<const Row*> visible = model_.Visible();
        ASSERT_EQ(table_.RecordCount(), static_cast<int>(visible.size()));
        if (visible.empty()) {
            table_.First();
            ASSERT_TRUE(table_.Eof());
            return;
        }
        ASSERT_EQ(table_.RecNo(), model_.recNo);
        ASSERT_EQ(table_.RecIdField().AsInteger(), visible[model_.recNo - 1]->recId);
        std::string shown;
        std::string expected;
        for (table_.First(); !table_.Eof(); table_.Next()) {
            shown += table_.RecIdField().AsString() + ":" + table_.FieldByName("id").AsString() +
                     ":" + table_.FieldByName("nazwisko").AsString() + ":" +
                     table_.FieldByName("miasto").AsString() + ":" +
                     table_.FieldByName("opis").AsString() + " ";
        }
        for (const Row* row : visible) {
            expected += std::to_string(row->recId) + ":" + std::to_string(row->id) + ":" +
                        row->name.value_or("") + ":" + row->city + ":" + row->note + " ";
        }
        ASSERT_EQ(shown, expected);
        table_.SetRecNo(model_.recNo);
        for (int i = 0; i < 4; ++i) {
            CheckLocate(visible);
        }
        ASSERT_EQ(table_.RecNo(), model_.recNo);
    }

  private:
    int Pick(int count) { return static_cast<int>(random_() % static_cast<uint32_t>(count)); }

    std::string Text(int maxLength) {
        // Letters of the contractions (c, h, l with a middle dot), Polish and
        // Czech letters in both cases, digits, a space, a soft hyphen, and the
        // marks the word sort weighs apart (hyphen, apostrophe, punctuation).
        static const std::string kLetters =
            "cChHaAlLkKoOzZsS \xB9\xA5\xB3\xA3\xE6\xC6\xE8\xC8\x9C\x8C\xBF\xAF\xF3\xD3"
            "19-'#._";
        std::string text(static_cast<size_t>(Pick(maxLength + 1)), ' ');
        for (char& c : text) {
            const int rare = Pick(40);
            c = rare == 0 ? '\xB7' : (rare == 1 ? '\xAD' : kLetters[Pick(kLetters.size())]);
        }
        return text;
    }
    Row RandomRow() {
        Row row;
        row.id = Pick(12);
        const std::string name = Text(6);
        if (!name.empty()) {
            row.name = name;
        }
        row.city = Text(4);
        if (row.city.empty()) {
            row.city = "x";
        }
        return row;
    }
    void Write(const Row& row) {
        table_.FieldByName("id").SetAsInteger(row.id);
        if (row.name) {
            table_.FieldByName("nazwisko").SetAsString(*row.name);
        } else {
            table_.FieldByName("nazwisko").Clear();
        }
        table_.FieldByName("miasto").SetAsString(row.city);
    }

    // Lookup values are recomputed for the visible records; the record
    // number stays, the store is sorted again when a note it is sorted by
    // changed.
    void Refresh() {
        table_.Refresh();
        if (model_.VisibleCount() == 0) {
            return;
        }
        for (Row& row : model_.store) {
            if (!model_.filtered || Accepted(row)) {
                row.note = noteOf_[static_cast<size_t>(row.id)];
            }
        }
        model_.Sort();
    }

    void InsertRow(bool append) {
        Row row = RandomRow();
        row.recId = ++model_.highestRecId;
        // Insert goes before the current record in the store; into a table
        // showing nothing, at the front.
        auto at = model_.store.end();
        if (!append) {
            const auto visible = model_.Visible();
            at = visible.empty()
                     ? model_.store.begin()
                     : model_.store.begin() +
                           (visible[static_cast<size_t>(model_.recNo - 1)] - model_.store.data());
            table_.Insert();
        } else {
            table_.Append();
        }
        Write(row);
        table_.Post();
        model_.store.insert(at, row);
        model_.Posted(row);
    }
    void EditRow() {
        const auto visible = model_.Visible();
        if (visible.empty()) {
            return;
        }
        Row& row =
            model_.store[static_cast<size_t>(visible[model_.recNo - 1] - model_.store.data())];
        const Row fresh = RandomRow();
        switch (Pick(3)) {
            case 0:
                row.name = fresh.name;
                break;
            case 1:
                row.city = fresh.city;
                break;
            default:
                row.id = fresh.id;
        }
        table_.Edit();
        Write(row);
        table_.Post();
        model_.Posted(Row(row));
    }
    void DeleteRow() {
        const auto visible = model_.Visible();
        if (visible.empty()) {
            return;
        }
        const int position = model_.recNo - 1;
        model_.store.erase(model_.store.begin() + (visible[position] - model_.store.data()));
        table_.Delete();
        const int count = model_.VisibleCount();
        model_.recNo = count == 0 ? 0 : std::min(position, count - 1) + 1;
    }
    std::vector<Row> RandomRows() {
        std::vector<Row> rows(static_cast<size_t>(Pick(30)));
        for (Row& row : rows) {
            row = RandomRow();
        }
        return rows;
    }
    void LoadDelimited() {
        std::vector<Row> rows = RandomRows();
        std::string file = "id\tnazwisko\tmiasto\r\n";
        for (const Row& row : rows) {
            file +=
                std::to_string(row.id) + "\t" + row.name.value_or("") + "\t" + row.city + "\r\n";
        }
        // Now and then a refused value ends the load part-way; the lines
        // before it stay.
        if (!rows.empty() && Pick(4) == 0) {
            const size_t bad = static_cast<size_t>(Pick(static_cast<int>(rows.size())));
            size_t lineStart = 0;
            for (size_t line = 0; line <= bad; ++line) {
                lineStart = file.find("\r\n", lineStart) + 2;
            }
            file.insert(lineStart, "x");
            rows.resize(bad);
            EXPECT_THROW(table_.LoadDelimitedData(file), EConvertError);
        } else {
            table_.LoadDelimitedData(file);
        }
        model_.Fill(std::move(rows));
    }
    void LoadStored() {
        std::vector<Row> rows = RandomRows();
        memtable::TPersistentWriter writer;
        writer.AddField("miasto", ftString, kTextSize);
        writer.AddField("id", ftInteger);
        writer.AddField("nazwisko", ftString, kTextSize);
        for (const Row& row : rows) {
            writer.AddText(row.city);
            writer.AddInteger(row.id);
            if (row.name) {
                writer.AddText(*row.name);
            } else {
                writer.AddNull();
            }
        }
        table_.LoadPersistentData(writer.Data());
        model_.Fill(std::move(rows));
    }
    template <typename Change>
    void SortChanged(Change change, const std::string& /*before*/) {
        change();
        const bool applies = !table_.SortedField().empty();
        const bool changed =
            table_.SortedField() != model_.sortedField || !(table_.SortOptions() == model_.options);
        model_.sortedField = table_.SortedField();
        model_.options = table_.SortOptions();
        if (!changed || !applies) {
            return;  // nothing sorted: store and cursor stay
        }
        model_.Sort();
        if (model_.filtered) {
            model_.recNo = model_.VisibleCount() > 0 ? 1 : 0;
        }
    }

    // Locate through the scan, the sort field and the indexes against the
    // model, for a key drawn from the records or made up.
    void CheckLocate(const std::vector<const Row*>& visible) {
        const TLocateOptions optionSets[] = {
            {}, {loPartialKey}, {loCaseInsensitive}, {loCaseInsensitive, loPartialKey}};
        const TLocateOptions options = optionSets[Pick(4)];
        const bool onCity = Pick(3) == 0;
        const Row& source = *visible[static_cast<size_t>(Pick(static_cast<int>(visible.size())))];
        std::string key =
            Pick(4) == 0 ? Text(3) : (onCity ? source.city : source.name.value_or(""));
        key = key.substr(0, static_cast<size_t>(Pick(static_cast<int>(key.size()) + 1)));
        if (Pick(3) == 0) {
            key = platform::ToUpperCp1250(key);
        }
        const std::string field = onCity ? "miasto" : "nazwisko";
        int expected = 0;
        for (size_t i = 0; i < visible.size() && expected == 0; ++i) {
            const std::string& text = onCity ? visible[i]->city : visible[i]->name.value_or("");
            if (TextMatches(key, text, options)) {
                expected = static_cast<int>(i) + 1;
            }
        }
        SCOPED_TRACE("Locate " + field + " '" + key + "' options " +
                     std::to_string(options.Contains(loCaseInsensitive)) +
                     std::to_string(options.Contains(loPartialKey)));
        ASSERT_EQ(Found(field + ";" + field, TVariant::Array({key, key}), options), expected);
        ASSERT_EQ(Found(field, TVariant(key), options), expected);
        // The integer index, exact keys.
        const int id = Pick(13);
        int expectedId = 0;
        for (size_t i = 0; i < visible.size() && expectedId == 0; ++i) {
            if (visible[i]->id == id) {
                expectedId = static_cast<int>(i) + 1;
            }
        }
        ASSERT_EQ(Found("id", TVariant(id), {}), expectedId);
    }
    int Found(const std::string& fields, const TVariant& key, TLocateOptions options) {
        const bool found = table_.Locate(fields, key, options);
        const int recNo = found ? table_.RecNo() : 0;
        table_.SetRecNo(model_.recNo);
        return recNo;
    }

    std::mt19937 random_;
    std::string lastStep_;
    std::vector<std::string> noteOf_;  // by id
    TdxMemData notes_;
    TdxMemData table_;
    Model model_;
};

void RunSeeds() {
    for (uint32_t seed : {20261212u, 7u, 991u, 424242u}) {
        Driver driver(seed);
        for (int step = 1; step <= 150; ++step) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            driver.Step();
            SCOPED_TRACE("after " + driver.LastStep());
            driver.Check();
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(TableDifferentialTest, PolishLocale) {
    if (!test::InLocale("pl_PL.UTF-8")) {
        return;
    }
    ASSERT_EQ(platform::TextCollator::User().Locale().substr(0, 2), "pl");
    RunSeeds();
}

TEST(TableDifferentialTest, EnglishLocale) {
    if (!test::InLocale("en_US.UTF-8")) {
        return;
    }
    ASSERT_EQ(platform::TextCollator::User().Locale().substr(0, 2), "en");
    RunSeeds();
}

TEST(TableDifferentialTest, CzechLocale) {
    if (!test::InLocale("cs_CZ.UTF-8")) {
        return;
    }
    ASSERT_EQ(platform::TextCollator::User().Locale().substr(0, 2), "cs");
    RunSeeds();
}

}  // namespace
}  // namespace spisotek
