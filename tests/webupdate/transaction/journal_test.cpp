/*
 * Checks the journal's text form: records with unusual names and field values are encoded behind
 * JournalHeader, decoded again and compared field by field. Every prefix of the bytes must decode
 * to the whole records before the cut, and a damaged record must end the list there. Bytes that
 * lack the header must not decode at all. Replace, Folder and Sample build the records, Encoded
 * joins them behind the header, and ExpectSame does the comparison.
 */
#include "webupdate/transaction/journal.h"

#include <gtest/gtest.h>

namespace spisotek::webupdate::transaction {
namespace {

// Builds a replace record whose extra fields follow the old kind: a backup name and old mode only
// for a regular old file, link text only for a link, and neither for kMissing.
Record Replace(std::string path, OldKind old) {
    Record record;
    record.type = Record::Type::kReplace;
    record.path = std::move(path);
    record.staged = "WUPD00AF.TMP";
    // The placed info holds a value above 32 bits and a negative one; ExpectSame compares it only
    // through SameFile.
    record.placed = {os::FileKind::kRegular, 0644, 12345678901ull, -5, 64769, 987654321};
    record.old = old;
    if (old == OldKind::kRegular) {
        record.backup = "old-3";
        record.oldMode = 0640;
    } else if (old == OldKind::kLink) {
        record.linkText = "../wspólne/baza 100%.dat";
    }
    return record;
}

Record Folder(std::string path) {
    Record record;
    record.type = Record::Type::kFolder;
    record.path = std::move(path);
    return record;
}

std::vector<Record> Sample() {
    Record commit;
    commit.type = Record::Type::kCommit;
    Record removed = Replace("stary plik.cab", OldKind::kRegular);
    // A remove record keeps the backup or link text of its old kind, but has no staged name and no
    // placed info.
    removed.type = Record::Type::kRemove;
    removed.staged.clear();
    removed.placed = {};
    Record removedLink = Replace("link", OldKind::kLink);
    removedLink.type = Record::Type::kRemove;
    removedLink.staged.clear();
    removedLink.placed = {};
    // Seven records: a folder, a replace for each old kind, a remove for each of two old kinds,
    // and the commit last. The names hold spaces, percent signs, a newline, a tab and escaped raw
    // bytes.
    return {Folder("nowy folder/gł\xea\x62oki"),
            Replace("baza.dat", OldKind::kRegular),
            Replace("a b/%41\n\t.dat", OldKind::kMissing),
            Replace("firmy.dat", OldKind::kLink),
            removed,
            removedLink,
            commit};
}

void ExpectSame(const std::vector<Record>& got, const std::vector<Record>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].path, want[i].path);
        EXPECT_EQ(got[i].staged, want[i].staged);
        EXPECT_TRUE(got[i].placed.SameFile(want[i].placed));
        EXPECT_EQ(got[i].old, want[i].old);
        EXPECT_EQ(got[i].backup, want[i].backup);
        EXPECT_EQ(got[i].oldMode, want[i].oldMode);
        EXPECT_EQ(got[i].linkText, want[i].linkText);
    }
}

std::string Encoded(const std::vector<Record>& records) {
    std::string bytes = JournalHeader();
    for (const Record& record : records) {
        bytes += EncodeRecord(record);
    }
    return bytes;
}

TEST(Journal, EveryRecordComesBackWhateverBytesItsNamesHold) {
    const auto records = Sample();
    const std::string bytes = Encoded(records);
    // One line per record: no name may break a line.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 8);
    const auto decoded = DecodeJournal(bytes);
    ASSERT_TRUE(decoded);
    ExpectSame(*decoded, records);
}

TEST(Journal, ALineCutOffOrDamagedEndsTheJournal) {
    const auto records = Sample();
    const std::string bytes = Encoded(records);
    // Cut at every length: what is read is always a whole-record prefix.
    for (std::size_t length = JournalHeader().size(); length <= bytes.size(); ++length) {
        const auto decoded = DecodeJournal(bytes.substr(0, length));
        ASSERT_TRUE(decoded) << length;
        // Whole records in the prefix are the newlines up to the cut minus the header's one. A
        // record counts only once its closing newline is inside the prefix, so at the header's own
        // length this is 0.
        const std::size_t lines =
            std::count(bytes.begin(), bytes.begin() + static_cast<long>(length), '\n') - 1;
        ExpectSame(*decoded, std::vector<Record>(records.begin(),
                                                 records.begin() + static_cast<long>(lines)));
    }
    // A changed byte inside the second record drops it and all after it.
    std::string damaged = bytes;
    const std::size_t second = damaged.find("\nR ") + 3;
    // Sets the byte to x, or to y if it already was x, so it always changes.
    damaged[second] = damaged[second] == 'x' ? 'y' : 'x';
    const auto decoded = DecodeJournal(damaged);
    ASSERT_TRUE(decoded);
    ExpectSame(*decoded, std::vector<Record>(records.begin(), records.begin() + 1));
}

TEST(Journal, BytesWithoutTheFirstLineAreNoJournal) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header cut off", JournalHeader().substr(0, 10)},
        {"other text", "baza.dat\n"},
        {"records without header", EncodeRecord(Folder("x"))},
    };
    for (const auto& c : cases) {
        // Each case must decode to nothing at all, not to an empty list of records.
        EXPECT_FALSE(DecodeJournal(c.bytes)) << c.name;
    }
}

}  // namespace
}  // namespace spisotek::webupdate::transaction
