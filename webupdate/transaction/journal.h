// The transaction's journal: one line per record, appended and put on the
// disk before the change it announces. Each line carries a checksum, so a
// line the power cut off halfway is recognised and ends the journal: its
// change was never begun.
//
// Fields are separated by single blanks; a path or link text is written with
// every byte below '!', '%' and DEL as %XX, so any name survives the trip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/os/file_system.h"

namespace spisotek::webupdate::transaction {

// What stood at a target before the transaction replaced it.
enum class OldKind { kMissing, kRegular, kLink };

// One journal record.
struct Record {
    enum class Type {
        kFolder,   // a folder is about to be made
        kReplace,  // a staged file is about to be renamed over a target
        kCommit,   // every replacement is on the disk
        kRemove,   // a target is about to be removed (kept as `old`)
    };
    Type type = Type::kCommit;
    std::string path;  // relative to the data folder (folder or target)
    // kReplace only:
    std::string staged;   // the staged file's name in the transaction folder
    os::FileInfo placed;  // the identity of the staged file, kept by the rename
    OldKind old = OldKind::kMissing;
    std::string backup;    // kRegular: the old file's name in the transaction folder
    unsigned oldMode = 0;  // kRegular
    std::string linkText;  // kLink
};

// The line for a record, "\n" included.
std::string EncodeRecord(const Record& record);

// The records of a journal's bytes, up to the first damaged or cut-off line.
// Nothing when the bytes do not start with a journal's first line.
std::optional<std::vector<Record>> DecodeJournal(const std::string& bytes);

// The first line of every journal, "\n" included.
std::string JournalHeader();

}  // namespace spisotek::webupdate::transaction
