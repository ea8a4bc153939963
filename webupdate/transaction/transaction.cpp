/*
 * Makes a set of file changes in a data folder all-or-nothing by writing a journal before each
 * change. Begin first runs Recover on anything an earlier run left behind, then Open creates the
 * transaction folder and the journal header. MakeFolder, Stage/Place, Adopt, RemoveFile and
 * KeepForMove each append a synced record, keeping the old file or link text, before they touch a
 * target. Commit places the staged files, syncs the touched folders and appends the commit record.
 * Rollback and the destructor close every handle and reuse Recover to undo from the journal on the
 * disk, as after a crash. Reserve and Charge cap the bytes written by staged files.
 */
#include "webupdate/transaction/transaction.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "platform/cp1250.h"
#include "webupdate/os/replacing_file.h"

namespace spisotek::webupdate::transaction {

namespace {

// Keeps a file nearly filling the disk from leaving the system no room.
constexpr std::uint64_t kMinimumMargin = 1u << 20;
// The largest old file copied when a hard link cannot be made.
constexpr std::size_t kCopyLimit = std::size_t{1} << 31;
// The most bytes Recover reads of a journal.
constexpr std::size_t kJournalLimit = std::size_t{64} << 20;
// A fixed name in the transaction folder, used to rebuild a link before it is renamed over its
// target; Undo removes any leftover under this name first.
constexpr char kLinkRestoreName[] = "link-restore";

// Paths are formed as data + relative, so the folder must end in '/': "" gives "./", "data" gives
// "data/", and "data/" stays as it is.
std::string WithSlash(std::string folder) {
    if (folder.empty()) {
        return "./";
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The folder part of a relative path, without its "/" ("" at the top).
std::string ParentOf(const std::string& relative) {
    // "a/b/c" gives "a/b"; "c" gives "".
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// Rejects empty and absolute paths and empty, "." or ".." parts, so "a//b" and "a/" both fail. A
// first part equal to the transaction folder's name also fails, so no change can land among the
// journal and backups.
bool ValidRelative(const std::string& relative) {
    if (relative.empty() || relative.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    bool first = true;
    // The <= lets the part after the last slash be checked as well.
    while (start <= relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::size_t end = slash == std::string::npos ? relative.size() : slash;
        const std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || (first && part == kFolderName)) {
            return false;
        }
        first = false;
        start = end + 1;
    }
    return true;
}

// Removes what is left in the transaction's folder, the journal first (it
// is what tells a later run that something remains to be undone), then the folder.
bool CleanUp(os::FileSystem& fs, const std::string& data, const std::string& folder) {
    // ENOENT is accepted at each removal, so a clean-up cut short can simply run again.
    if (!fs.Remove(folder + kJournalName) && errno != ENOENT) {
        return false;
    }
    // Once the journal's removal is on the disk, a crash leaves a folder without a journal, which
    // Recover treats as having no records and only cleans up.
    if (!fs.SyncPath(folder)) {
        return false;
    }
    const auto names = fs.List(folder);
    if (!names) {
        return false;
    }
    for (const std::string& name : *names) {
        if (!fs.Remove(folder + name) && errno != ENOENT) {
            return false;
        }
    }
    if (!fs.RemoveFolder(folder) && errno != ENOENT) {
        return false;
    }
    // Syncing the data folder makes the transaction folder's removal last.
    return fs.SyncPath(data);
}

// Gives a target back what it held, when it still holds the file the
// transaction put there. False on a failure that leaves it unsure.
bool Undo(os::FileSystem& fs, const std::string& data, const std::string& folder,
          const Record& record, RecoverySummary& summary) {
    const std::string target = data + record.path;
    const auto now = fs.Status(target);
    // For a removal record, a target that exists was either never removed or was recreated since.
    // It is left alone, and only another Status error counts as failure.
    if (record.type == Record::Type::kRemove) {
        if (now || errno != ENOENT) {
            // Never removed, or something new stands there now: not ours to replace.
            return now.has_value();
        }
    } else if (!now) {
        // Gone: removed by someone else after the rename, or never renamed.
        return errno == ENOENT;
    } else if (!now->SameFile(record.placed)) {
        // Comparing with the identity recorded before the rename tells the transaction's own file
        // apart from one saved over it later.
        return true;  // never placed, or saved anew by another program since
    }
    // Replace records reach here only while the target is still the placed file; removal records
    // reach here only when the target is missing.
    switch (record.old) {
        case OldKind::kMissing:
            if (record.type == Record::Type::kRemove) {
                return true;
            }
            // The target did not exist before, so the placed file is removed.
            if (!fs.Remove(target)) {
                return false;
            }
            ++summary.removed;
            return true;
        case OldKind::kRegular:
            // The backup is renamed over the target, so the target moves from the placed file to
            // the old content in one step.
            if (!fs.Rename(folder + record.backup, target)) {
                return false;
            }
            ++summary.restored;
            return true;
        case OldKind::kLink: {
            // Building the link under a side name and renaming it over the target means the target
            // is never missing in between.
            const std::string temp = folder + kLinkRestoreName;
            if (!fs.Remove(temp) && errno != ENOENT) {
                return false;
            }
            if (!fs.MakeSymbolicLink(record.linkText, temp) || !fs.Rename(temp, target)) {
                return false;
            }
            ++summary.restored;
            return true;
        }
    }
    return false;
}

// "a/b" gives data + "a/"; "b" gives data itself.
std::string FolderOfTarget(const std::string& data, const std::string& relative) {
    const std::string parent = ParentOf(relative);
    return parent.empty() ? data : data + parent + "/";
}

}  // namespace

// The texts are Polish, converted from UTF-8 to code page 1250; the rolled-back text includes both
// counts.
std::string RecoverySummary::Text() const {
    switch (outcome) {
        case Outcome::kNothing:
            return {};
        case Outcome::kRolledBack:
            return platform::Utf8ToCp1250(
                "Przerwana aktualizacja została cofnięta: przywrócone pliki: " +
                std::to_string(restored) + ", usunięte: " + std::to_string(removed) + ".");
        case Outcome::kFinished:
            return platform::Utf8ToCp1250("Przerwana aktualizacja została dokończona.");
        case Outcome::kCleanedUp:
            return platform::Utf8ToCp1250("Usunięto pozostałości przerwanej aktualizacji.");
    }
    return {};
}

std::optional<RecoverySummary> Recover(os::FileSystem& fs, const std::string& dataFolder) {
    const std::string data = WithSlash(dataFolder);
    const std::string folder = data + kFolderName + "/";
    RecoverySummary summary;
    // With no transaction folder there is nothing to do, and the summary is returned as
    // constructed.
    const auto status = fs.Status(data + kFolderName);
    if (!status) {
        if (errno == ENOENT) {
            return summary;
        }
        return std::nullopt;
    }
    if (status->kind != os::FileKind::kFolder) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    std::vector<Record> records;
    // A missing journal, or one whose first line is damaged, gives no records, and recovery then
    // only cleans up.
    if (const auto bytes = fs.Read(folder + kJournalName, kJournalLimit)) {
        // A journal without its first line was cut off before any change.
        records = DecodeJournal(*bytes).value_or(std::vector<Record>{});
    } else if (errno != ENOENT) {
        return std::nullopt;
    }
    // A commit record means every rename reached the disk, so nothing is undone and the folder is
    // only cleaned up.
    const bool committed = std::any_of(records.begin(), records.end(), [](const Record& record) {
        return record.type == Record::Type::kCommit;
    });
    if (!committed) {
        std::set<std::string> folders;
        // Undoing runs in reverse order, so when a target was changed twice its earliest state is
        // restored last.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (it->type != Record::Type::kReplace && it->type != Record::Type::kRemove) {
                continue;
            }
            if (!Undo(fs, data, folder, *it, summary)) {
                return std::nullopt;
            }
            folders.insert(FolderOfTarget(data, it->path));
        }
        // Each folder whose entries changed is synced once before CleanUp removes the journal that
        // would repeat the undo.
        for (const std::string& touched : folders) {
            if (!fs.SyncPath(touched) && errno != ENOENT) {
                return std::nullopt;
            }
        }
        // Reverse order removes deeper folders first: after "a" and "a/b" were journaled, "a/b"
        // goes before "a", which is then empty.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (it->type != Record::Type::kFolder) {
                continue;
            }
            // A folder someone else put a file in meanwhile stays.
            if (fs.RemoveFolder(data + it->path)) {
                ++summary.removed;
                if (!fs.SyncPath(FolderOfTarget(data, it->path))) {
                    return std::nullopt;
                }
            } else if (errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
                return std::nullopt;
            }
        }
    }
    if (!CleanUp(fs, data, folder)) {
        return std::nullopt;
    }
    // No restores and no removals, say restored 0 and removed 0 without a commit, gives
    // kCleanedUp.
    summary.outcome = committed ? RecoverySummary::Outcome::kFinished
                      : summary.restored + summary.removed > 0
                          ? RecoverySummary::Outcome::kRolledBack
                          : RecoverySummary::Outcome::kCleanedUp;
    return summary;
}

bool StagedFile::Write(std::string_view bytes) {
    // Writing after a failure, after closing or after placing is refused with EBADF, and failed_
    // then sticks so that Place refuses the file.
    if (failed_ || fd_ < 0 || placed_) {
        failed_ = true;
        errno = EBADF;
        return false;
    }
    // Charge runs before the write, so bytes over the reservation never reach the disk.
    if (!owner_.Charge(bytes.size()) || !owner_.fs_.WriteAll(fd_, bytes.data(), bytes.size())) {
        failed_ = true;
        return false;
    }
    return true;
}

// A second call does no I/O and reports the earlier outcome.
bool StagedFile::CloseForWriter() {
    if (fd_ < 0) {
        return !failed_;
    }
    const int fd = std::exchange(fd_, -1);
    const bool synced = owner_.fs_.Sync(fd);
    // Close may overwrite errno, so the sync's error is saved and reported when the sync failed.
    const int syncError = errno;
    const bool closed = owner_.fs_.Close(fd);
    if (!synced || !closed) {
        failed_ = true;
        errno = synced ? errno : syncError;
    }
    return !failed_;
}

// The data folder must exist as a folder. Recover runs before the new journal is created, and its
// summary is stored in recovered_ on the new transaction.
std::unique_ptr<Transaction> Transaction::Begin(os::FileSystem& fs, std::string dataFolder) {
    const std::string data = WithSlash(std::move(dataFolder));
    const auto status = fs.Status(data);
    if (!status) {
        return nullptr;
    }
    if (status->kind != os::FileKind::kFolder) {
        errno = ENOTDIR;
        return nullptr;
    }
    const auto summary = Recover(fs, data);
    if (!summary) {
        return nullptr;
    }
    std::unique_ptr<Transaction> transaction(new Transaction(fs, data));
    transaction->recovered_ = *summary;
    if (!transaction->Open()) {
        const int saved = errno;
        // Rollback undoes whatever Open made; errno is kept so the caller sees Open's error.
        transaction->Rollback();
        errno = saved;
        return nullptr;
    }
    return transaction;
}

// A transaction dropped without Commit or Rollback is undone here, and errno is kept intact.
Transaction::~Transaction() {
    if (!ended_) {
        const int saved = errno;
        Rollback();
        errno = saved;
    }
}

// Recover has just removed any old transaction folder, so MakeFolder finds the way clear.
bool Transaction::Open() {
    folder_ = data_ + kFolderName + "/";
    // The folder and the journal's first line reach the disk before any change.
    if (!fs_.MakeFolder(data_ + kFolderName)) {
        return false;
    }
    journal_ = fs_.OpenForAppend(folder_ + kJournalName);
    if (journal_ < 0) {
        return false;
    }
    const std::string header = JournalHeader();
    return fs_.WriteAll(journal_, header.data(), header.size()) && fs_.Sync(journal_) &&
           fs_.SyncPath(folder_) && fs_.SyncPath(data_);
}

// records_ keeps every record passed in, so RewriteWithoutCommit can write them out again.
bool Transaction::Append(const Record& record) {
    if (journal_ < 0) {
        errno = EBADF;
        return false;
    }
    const std::string line = EncodeRecord(record);
    records_.push_back(record);
    return fs_.WriteAll(journal_, line.data(), line.size()) && fs_.Sync(journal_);
}

// Subtracting instead of adding avoids overflow in used_ + bytes. With reserved_ 100, used_ 90 and
// bytes 20, this fails with ENOSPC.
bool Transaction::Charge(std::uint64_t bytes) {
    if (bytes > reserved_ - used_) {
        errno = ENOSPC;
        return false;
    }
    used_ += bytes;
    return true;
}

// A new reservation replaces the old one, counted from what is already used.
bool Transaction::Reserve(std::uint64_t bytes, Allowance allowance) {
    if (ended_) {
        errno = EINVAL;
        return false;
    }
    const auto free = fs_.FreeSpace(data_);
    if (!free) {
        return false;
    }
    // For 32 MiB the margin is 2 MiB, so at least 34 MiB must be free. Below 16 MiB the margin
    // stays at 1 MiB.
    const std::uint64_t margin = std::max(kMinimumMargin, bytes / 16);
    if (bytes > *free || *free - bytes < margin) {
        errno = ENOSPC;
        return false;
    }
    // kAnnounced allows exactly the announced bytes. Any other allowance allows all the free space
    // except the margin.
    reserved_ = used_ + (allowance == Allowance::kAnnounced ? bytes : *free - margin);
    return true;
}

// Walks every prefix, so "a/b/c" checks "a", then "a/b", then "a/b/c". An existing folder is
// skipped, a non-folder fails with ENOTDIR, and each new folder is journaled before it is made,
// then synced in its parent.
bool Transaction::MakeFolder(const std::string& relative) {
    if (ended_ || !ValidRelative(relative)) {
        errno = EINVAL;
        return false;
    }
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = relative.find('/', end + 1);
        const std::string level = relative.substr(0, end);
        const auto status = fs_.Status(data_ + level);
        if (status) {
            if (status->kind != os::FileKind::kFolder) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (errno != ENOENT) {
            return false;
        }
        Record record;
        record.type = Record::Type::kFolder;
        record.path = level;
        if (!Append(record) || !fs_.MakeFolder(data_ + level) ||
            !fs_.SyncPath(FolderOfTarget(data_, level))) {
            return false;
        }
        // A folder made here is synced again at Commit, because files may be renamed into it.
        touchedFolders_.push_back(data_ + level + "/");
    }
    return true;
}

// The parent folders are made first, and an unplaced file staged earlier for the same target is
// closed, removed and dropped, so only the latest one is placed. The new file is created in the
// transaction folder.
StagedFile* Transaction::Stage(const std::string& relative, unsigned mode) {
    if (ended_ || !ValidRelative(relative)) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string parent = ParentOf(relative);
    if (!parent.empty() && !MakeFolder(parent)) {
        return nullptr;
    }
    for (auto it = staged_.begin(); it != staged_.end(); ++it) {
        StagedFile& earlier = **it;
        if (earlier.target_ == relative && !earlier.placed_) {
            if (earlier.fd_ >= 0) {
                fs_.Close(earlier.fd_);
            }
            fs_.Remove(earlier.path_);
            staged_.erase(it);
            break;
        }
    }
    auto temp = fs_.CreateTempFile(folder_);
    if (!temp) {
        return nullptr;
    }
    staged_.push_back(std::unique_ptr<StagedFile>(
        new StagedFile(*this, relative, std::move(temp->path), temp->fd)));
    staged_.back()->mode_ = mode;
    return staged_.back().get();
}

// Backups are named "old-1", "old-2", and so on, from a counter kept for the whole transaction. A
// hard link keeps the old content under a second name without copying it.
bool Transaction::KeepOld(const std::string& target, const os::FileInfo& old, Record& record) {
    record.old = OldKind::kRegular;
    record.oldMode = old.mode;
    record.backup = "old-" + std::to_string(++backups_);
    const std::string backup = folder_ + record.backup;
    if (fs_.HardLink(target, backup)) {
        return true;
    }
    // No second name possible there (a file system without links, a file
    // owned by someone else): a copy in the same folder, with the same mode.
    const auto bytes = fs_.Read(target, kCopyLimit);
    if (!bytes) {
        return false;
    }
    auto copy = os::ReplacingFile::Create(fs_, backup);
    // The copy reaches its backup name only through Commit, and carries the old file's mode.
    return copy && copy->Write(*bytes) && fs_.SetMode(copy->Path(), old.mode) && copy->Commit();
}

// Only a file of this transaction can be placed, and placing it again does nothing.
bool Transaction::Place(StagedFile& file) {
    if (ended_ || &file.owner_ != this) {
        errno = EINVAL;
        return false;
    }
    if (file.placed_) {
        return true;
    }
    if (file.fd_ >= 0) {
        if (!file.CloseForWriter()) {
            return false;
        }
    } else if (!file.failed_) {
        // Filled through its name by another writer: count it and put it on the disk.
        const auto written = fs_.Status(file.path_);
        if (!written || !Charge(written->size) || !fs_.SyncPath(file.path_)) {
            file.failed_ = true;
            return false;
        }
    }
    if (file.failed_) {
        // Some failures leave errno at 0, so EIO stands in to make sure the caller still gets an
        // error code.
        errno = errno == 0 ? EIO : errno;
        return false;
    }
    if (!Put(file.path_, file.target_, file.mode_)) {
        return false;
    }
    file.placed_ = true;
    return true;
}

// Takes a regular file from outside the transaction folder without copying it. It keeps the file's
// own mode unless Put replaces it with the old target's mode.
bool Transaction::Adopt(const std::string& from, const std::string& relative) {
    if (ended_ || !ValidRelative(relative)) {
        errno = EINVAL;
        return false;
    }
    const auto written = fs_.Status(from);
    if (!written) {
        return false;
    }
    if (written->kind != os::FileKind::kRegular) {
        errno = EINVAL;
        return false;
    }
    // From another file system a rename cannot work: said before anything is
    // journaled, so the caller can copy the file in instead.
    const auto here = fs_.Status(folder_);
    if (!here) {
        return false;
    }
    if (here->device != written->device) {
        errno = EXDEV;
        return false;
    }
    // The file's content is made to last before the rename that publishes it.
    if (!fs_.SyncPath(from)) {
        return false;
    }
    const std::string parent = ParentOf(relative);
    return (parent.empty() || MakeFolder(parent)) && Put(from, relative, written->mode);
}

bool Transaction::Put(const std::string& from, const std::string& relative, unsigned mode) {
    const std::string target = data_ + relative;
    Record record;
    record.type = Record::Type::kReplace;
    record.path = relative;
    // A file inside the transaction folder is journaled by its name there, and an adopted file by
    // its full path.
    record.staged = from.rfind(folder_, 0) == 0 ? from.substr(folder_.size()) : from;
    if (const auto old = fs_.Status(target)) {
        switch (old->kind) {
            case os::FileKind::kRegular:
                if (!KeepOld(target, *old, record)) {
                    return false;
                }
                // A replaced regular file passes its mode to the new one.
                mode = old->mode;
                break;
            case os::FileKind::kLink: {
                auto text = fs_.ReadSymbolicLink(target);
                if (!text) {
                    return false;
                }
                record.old = OldKind::kLink;
                record.linkText = std::move(*text);
                break;
            }
            case os::FileKind::kFolder:
            case os::FileKind::kOther:
                // A folder or other special file at the target is never replaced.
                errno = EISDIR;
                return false;
        }
    } else if (errno == ENOENT) {
        record.old = OldKind::kMissing;
    } else {
        return false;
    }
    // The kept old file's name reaches the disk before the record that relies on it.
    if (!fs_.SetMode(from, mode) || !fs_.SyncPath(folder_)) {
        return false;
    }
    // The identity is taken after SetMode; the rename keeps it, so Undo can recognise the placed
    // file.
    const auto placed = fs_.Status(from);
    if (!placed) {
        return false;
    }
    record.placed = *placed;
    // The record is on the disk before the rename, so after a crash the journal covers any rename
    // that happened.
    if (!Append(record) || !fs_.Rename(from, target)) {
        return false;
    }
    touchedFolders_.push_back(FolderOfTarget(data_, relative));
    return true;
}

bool Transaction::RemoveFile(const std::string& relative) {
    // Journals and keeps the old file or link text, then removes the target.
    return KeepBeforeRemoval(relative, true);
}

bool Transaction::KeepForMove(const std::string& relative) {
    // Journals and keeps the old file or link text, but leaves the target in place.
    return KeepBeforeRemoval(relative, false);
}

bool Transaction::KeepBeforeRemoval(const std::string& relative, bool remove) {
    if (ended_ || !ValidRelative(relative)) {
        errno = EINVAL;
        return false;
    }
    const std::string target = data_ + relative;
    const auto old = fs_.Status(target);
    if (!old) {
        // A missing target needs no record and counts as success.
        return errno == ENOENT;
    }
    Record record;
    record.type = Record::Type::kRemove;
    record.path = relative;
    if (old->kind == os::FileKind::kRegular) {
        if (!KeepOld(target, *old, record) || !fs_.SyncPath(folder_)) {
            return false;
        }
    } else if (old->kind == os::FileKind::kLink) {
        auto text = fs_.ReadSymbolicLink(target);
        if (!text) {
            return false;
        }
        record.old = OldKind::kLink;
        record.linkText = std::move(*text);
    } else {
        errno = EISDIR;
        return false;
    }
    // The record is synced before the removal, so a crash between them is undone from the backup.
    if (!Append(record) || (remove && !fs_.Remove(target))) {
        return false;
    }
    touchedFolders_.push_back(FolderOfTarget(data_, relative));
    return true;
}

// Any failure before the commit record rolls back and returns the original errno.
bool Transaction::Commit() {
    if (ended_) {
        errno = EINVAL;
        return false;
    }
    for (const auto& file : staged_) {
        if (!Place(*file)) {
            const int saved = errno;
            Rollback();
            errno = saved;
            return false;
        }
    }
    // Every rename on the disk before the record that says they all are.
    std::set<std::string> folders(touchedFolders_.begin(), touchedFolders_.end());
    for (const std::string& folder : folders) {
        if (!fs_.SyncPath(folder)) {
            const int saved = errno;
            Rollback();
            errno = saved;
            return false;
        }
    }
    // Set before Append, because the commit line may reach the disk even when Append reports a
    // failure.
    commitAttempted_ = true;
    Record commit;
    commit.type = Record::Type::kCommit;
    if (!Append(commit)) {
        const int saved = errno;
        Rollback();
        errno = saved;
        return false;
    }
    committed_ = true;
    ended_ = true;
    fs_.Close(std::exchange(journal_, -1));
    // A clean-up cut short is finished by the next Recover; the update stands.
    CleanUp(fs_, data_, folder_);
    return true;
}

bool Transaction::RewriteWithoutCommit() {
    // The commit line may have reached the disk though its write failed; a
    // journal without it must replace it before anything is undone.
    std::string bytes = JournalHeader();
    for (const Record& record : records_) {
        if (record.type != Record::Type::kCommit) {
            bytes += EncodeRecord(record);
        }
    }
    // ReplacingFile swaps the new journal in whole, so a crash leaves either the old journal or
    // the new one, never a mix.
    auto journal = os::ReplacingFile::Create(fs_, folder_ + kJournalName);
    return journal && journal->Write(bytes) && journal->Commit() && fs_.SyncPath(folder_);
}

bool Transaction::Rollback() {
    if (ended_) {
        // A second call succeeds only when the first ended without a commit.
        return !committed_;
    }
    ended_ = true;
    for (const auto& file : staged_) {
        if (file->fd_ >= 0) {
            fs_.Close(std::exchange(file->fd_, -1));
        }
    }
    if (journal_ >= 0) {
        fs_.Close(std::exchange(journal_, -1));
    }
    // If the rewrite fails, the journal may still hold a commit line; nothing is undone and false
    // is returned.
    if (commitAttempted_ && !RewriteWithoutCommit()) {
        return false;
    }
    // The journal on the disk holds every change begun, so undoing goes the
    // same way as after a crash.
    const auto summary = Recover(fs_, data_);
    if (summary) {
        rolledBack_ = *summary;
    }
    // undone_ holds whether Recover succeeded; rolledBack_ keeps its counts.
    undone_ = summary.has_value();
    return undone_;
}

}  // namespace spisotek::webupdate::transaction
