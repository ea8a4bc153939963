// One update of a data folder as a single durable transaction: after it, the
// folder holds exactly the old files or exactly the new ones, whatever fails
// and wherever the machine stops.
//
// The transaction keeps everything of its own in one folder inside the data
// folder (kFolderName), on the data's own file system:
//  - the journal, written and put on the disk before each change it announces;
//  - the new copies, staged there, written and put on the disk before they
//    are renamed into place;
//  - the old copies, kept as hard links (a copy only where a link cannot be
//    made), so they cost no space and keep their exact bytes and mode.
// A replaced link is remembered by what it pointed to and put back as a link.
//
// Commit puts every touched folder on the disk, then the commit record; only
// then is the transaction's folder cleaned up. Rollback (on any failure,
// Cancel, or a signal, and by Recover after a crash) puts back each target
// that still holds the very file the transaction wrote (same device, inode,
// time and size), removes the files and folders it made, and touches nothing
// else: a file another program saved meanwhile is kept.
//
// Writes to staged files count against the space Reserve checked, so a body
// is never written past it.
//
// Paths given to the transaction are relative to the data folder, with "/"
// separators, no "." or ".." parts; keeping them inside the data folder is
// the caller's rule. Single-threaded; every file operation goes through the
// file system it is given, so a test can fail or cut off any one of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webupdate/os/file_system.h"
#include "webupdate/transaction/journal.h"

namespace spisotek::webupdate::transaction {

// The transaction's own folder inside the data folder.
inline constexpr char kFolderName[] = ".spisotek-backup-transaction";
// Its journal inside that folder.
inline constexpr char kJournalName[] = "journal";

// What Recover found and did.
struct RecoverySummary {
    enum class Outcome {
        kNothing,     // no interrupted transaction
        kRolledBack,  // it had not committed: the old files are back
        kFinished,    // it had committed: its clean-up was finished
        kCleanedUp,   // it had changed nothing yet: its folder was removed
    };
    Outcome outcome = Outcome::kNothing;
    int restored = 0;  // targets given back their old file or link
    int removed = 0;   // files and folders the transaction had made, removed

    // One line for the user, in Polish, Windows-1250 ("" for kNothing).
    std::string Text() const;
};

// Brings an interrupted transaction of the data folder to its end: rolls it
// back, or finishes its clean-up when it had committed. Nothing (errno set)
// when some step failed; the journal then stays for the next attempt.
std::optional<RecoverySummary> Recover(os::FileSystem& fs, const std::string& dataFolder);

class Transaction;

// A new copy of one target, staged in the transaction's folder. Owned by its
// transaction; valid until the transaction ends.
class StagedFile {
  public:
    const std::string& Target() const { return target_; }
    // The staged file's path, for a writer that fills it by name (only after
    // CloseForWriter).
    const std::string& Path() const { return path_; }
    // Appends bytes within the reserved space; false (errno set, ENOSPC past
    // the reservation) otherwise.
    bool Write(std::string_view bytes);
    // Puts what was written on the disk and closes the descriptor.
    bool CloseForWriter();

  private:
    friend class Transaction;
    StagedFile(Transaction& owner, std::string target, std::string path, int fd)
        : owner_(owner), target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

    Transaction& owner_;
    std::string target_;
    std::string path_;
    int fd_;
    bool failed_ = false;
    bool placed_ = false;
    unsigned mode_ = 0644;
};

class Transaction {
  public:
    // Starts a transaction on an existing data folder, first recovering an
    // interrupted one (its summary is kept for Recovered()). Nothing (errno
    // set) when the journal cannot be put on the disk.
    static std::unique_ptr<Transaction> Begin(os::FileSystem& fs, std::string dataFolder);

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back unless committed.
    ~Transaction();

    // What the recovery at Begin did.
    const RecoverySummary& Recovered() const { return recovered_; }
    // What Rollback undid.
    const RecoverySummary& RolledBack() const { return rolledBack_; }

    // How much Reserve allows to be written.
    enum class Allowance {
        kAnnounced,  // exactly the announced bytes
        kFreeSpace,  // the free space less the margin: for files that grow
                     // on their way in (expanded, unpacked), whose final
                     // sizes nobody announces
    };
    // Checks that `bytes` (the announced sizes of everything to be written)
    // plus a margin fit in the free space, and allows bytes to be written
    // as `allowance` says. False (errno ENOSPC) when they do not fit.
    bool Reserve(std::uint64_t bytes, Allowance allowance = Allowance::kAnnounced);
    // Takes bytes about to be written from the allowance; false (errno
    // ENOSPC) when they are more than is left.
    bool Charge(std::uint64_t bytes);
    // Bytes that may still be staged.
    std::uint64_t Remaining() const { return reserved_ - used_; }

    // Makes a folder and its missing parents, each one journaled first.
    bool MakeFolder(const std::string& relative);
    // A new copy for `relative` (its missing folders are made); nullptr
    // (errno set) on failure. A later Stage of the same target replaces the
    // earlier staged copy when that one was not placed yet.
    StagedFile* Stage(const std::string& relative, unsigned mode = 0644);
    // Renames a staged copy into place after keeping the old one. False
    // (errno set) on failure; the caller then rolls back.
    bool Place(StagedFile& file);
    // Puts a finished file (on the data folder's file system) in place of
    // `relative` the way Place does, for writers that make their own files.
    // A rename takes no new space, so nothing is charged; EXDEV, before
    // anything changed, for a file on another file system.
    bool Adopt(const std::string& from, const std::string& relative);
    // Removes `relative` after keeping it, so a rollback brings it back.
    bool RemoveFile(const std::string& relative);
    // Keeps `relative` as RemoveFile does, for a caller about to move it away.
    bool KeepForMove(const std::string& relative);
    // The transaction's own folder, with "/".
    const std::string& Folder() const { return folder_; }
    // Places whatever is staged and not placed, puts every change on the
    // disk, writes the commit record and cleans up. False (errno set) when
    // the commit record could not be written; the transaction is then rolled back.
    bool Commit();
    // Undoes every change; false when some change could not be undone (the
    // journal then stays for Recover).
    bool Rollback();

    bool Committed() const { return committed_; }
    // A rollback ran to its end: the folder is as it was.
    bool Undone() const { return undone_; }
    bool Ended() const { return ended_; }
    // The data folder with a trailing "/".
    const std::string& DataFolder() const { return data_; }

  private:
    friend class StagedFile;
    Transaction(os::FileSystem& fs, std::string data) : fs_(fs), data_(std::move(data)) {}

    bool Open();
    bool Put(const std::string& from, const std::string& relative, unsigned mode);
    bool KeepBeforeRemoval(const std::string& relative, bool remove);
    bool Append(const Record& record);
    bool RewriteWithoutCommit();
    bool KeepOld(const std::string& target, const os::FileInfo& old, Record& record);

    os::FileSystem& fs_;
    std::string data_;    // with "/"
    std::string folder_;  // the transaction's folder, with "/"
    int journal_ = -1;
    std::uint64_t reserved_ = 0;
    std::uint64_t used_ = 0;
    int backups_ = 0;
    std::vector<std::unique_ptr<StagedFile>> staged_;
    std::vector<std::string> touchedFolders_;
    std::vector<Record> records_;
    bool commitAttempted_ = false;
    RecoverySummary recovered_;
    RecoverySummary rolledBack_;
    bool committed_ = false;
    bool undone_ = false;
    bool ended_ = false;
};

}  // namespace spisotek::webupdate::transaction
