/*
 * Drives Transaction on the real file system, or through FaultyFileSystem over it, using the old
 * and new publications from the update scenario. A commit must leave exactly the new files, and
 * any end before commit, including a failing operation at each step, exactly the old ones. Files
 * another program saved in the meantime must survive a rollback. Further tests cover a folder that
 * refuses writing, the space reservation, copies in place of failed hard links, and Recover's
 * outcome and one-line text after a process is lost before and after its commit record.
 */
#include "webupdate/transaction/transaction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/cp1250.h"
#include "update_scenario.h"
#include "webupdate/os/faulty_file_system.h"

namespace spisotek::webupdate::transaction {
namespace {

using os::FaultyFileSystem;
using os::FileOperation;
using os::RealFileSystem;
using testing::NewPublication;
using testing::OldPublication;
using testing::ReadFile;
using testing::ReadTree;
using testing::RunUpdate;
using testing::TempDir;
using testing::Tree;
using testing::WriteFile;
using testing::WriteTree;

class TransactionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = dir_.Sub("dane");
        // Sub's result ends with a separator, as the concatenation in a later test shows. It is
        // dropped so that data_ is the folder's plain path.
        data_.pop_back();
        WriteTree(data_, OldPublication());
    }

    TempDir dir_;
    std::string data_;
};

TEST_F(TransactionTest, ACommittedUpdateLeavesTheNewPublicationAndNothingElse) {
    ASSERT_TRUE(RunUpdate(RealFileSystem::Instance(), data_));
    EXPECT_EQ(ReadTree(data_), NewPublication()) << testing::Describe(ReadTree(data_));
}

// Every way an update can end without committing leaves the old files.
TEST_F(TransactionTest, EveryWayOutBeforeCommitLeavesTheOldPublication) {
    const struct {
        const char* name;
        // What ends the transaction: an explicit rollback, or nothing at all, which leaves the
        // undoing to its destruction at the closing brace.
        std::function<void(Transaction&)> end;
    } cases[] = {
        {"rollback", [](Transaction& t) { EXPECT_TRUE(t.Rollback()); }},
        {"destroyed unfinished", [](Transaction&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string data = dir.Sub("d") + "dane";
        std::filesystem::create_directory(data);
        // The old file is a link to a shared copy, and a file keeps unusual permissions.
        WriteTree(data, OldPublication());
        WriteFile(dir.File("shared.dat"), "wspolna kopia");
        std::filesystem::remove(data + "/baza.dat");
        // From dir/d/dane/baza.dat, ../../shared.dat reaches dir/shared.dat, the shared copy the
        // link points to.
        std::filesystem::create_symlink("../../shared.dat", data + "/baza.dat");
        const Tree before = ReadTree(data);
        {
            auto t = Transaction::Begin(RealFileSystem::Instance(), data);
            ASSERT_TRUE(t);
            ASSERT_TRUE(t->Reserve(testing::AnnouncedBytes()));
            for (const auto& file : testing::NewFiles()) {
                StagedFile* staged = t->Stage(file.target);
                ASSERT_NE(staged, nullptr) << file.target;
                ASSERT_TRUE(staged->Write(file.bytes));
                ASSERT_TRUE(t->Place(*staged)) << file.target;
            }
            // The placed files show in the folder before the transaction ends.
            EXPECT_NE(ReadTree(data), before);
            c.end(*t);
        }
        EXPECT_EQ(ReadTree(data), before) << testing::Describe(ReadTree(data));
        // Neither placing over the link nor undoing that changed the shared copy it points to.
        EXPECT_EQ(ReadFile(dir.File("shared.dat")), "wspolna kopia");
    }
}

TEST_F(TransactionTest, AFailedOperationAnywhereLeavesExactlyOldOrNew) {
    // A clean run through the counting layer gives the number of operations an update makes, so
    // that the loop can fail each one in turn.
    FaultyFileSystem counting(RealFileSystem::Instance());
    {
        TempDir dir;
        const std::string data = dir.Sub("dane");
        WriteTree(data, OldPublication());
        ASSERT_TRUE(RunUpdate(counting, data));
    }
    const int operations = counting.Operations();
    ASSERT_GT(operations, 40);
    int old = 0;
    int fresh = 0;
    for (int failing = 1; failing <= operations; ++failing) {
        SCOPED_TRACE(failing);
        TempDir dir;
        std::string data = dir.Sub("dane");
        data.pop_back();
        WriteTree(data, OldPublication());
        // A fresh folder and a fresh layer for each step, failing only that one operation.
        FaultyFileSystem fs(RealFileSystem::Instance());
        fs.FailOperation(failing);
        const bool committed = RunUpdate(fs, data);
        if (!committed) {
            // Rolled back at once, nothing left over.
            EXPECT_EQ(ReadTree(data), OldPublication()) << testing::Describe(ReadTree(data));
            ++old;
        } else {
            // A clean-up cut short is finished by the next start.
            ASSERT_TRUE(Recover(RealFileSystem::Instance(), data));
            EXPECT_EQ(ReadTree(data), NewPublication()) << testing::Describe(ReadTree(data));
            ++fresh;
        }
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
}

TEST_F(TransactionTest, RollbackKeepsWhatAnotherProgramSavedMeanwhile) {
    const std::string notes = data_ + "/notatki.txt";
    const std::string inNewFolder = data_ + "/nowy/moje.txt";
    auto& fs = RealFileSystem::Instance();
    auto t = Transaction::Begin(fs, data_);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Reserve(testing::AnnouncedBytes()));
    for (const auto& file : testing::NewFiles()) {
        StagedFile* staged = t->Stage(file.target);
        ASSERT_NE(staged, nullptr);
        ASSERT_TRUE(staged->Write(file.bytes));
        ASSERT_TRUE(t->Place(*staged));
    }
    // Another program: a new file, a file in a folder the update made, and
    // a save of an updated table (a new copy renamed over it).
    WriteFile(notes, "moje notatki");
    WriteFile(inNewFolder, "moje");
    WriteFile(data_ + "/zapis.tmp", "zapisane przez kogos");
    std::filesystem::rename(data_ + "/zapis.tmp", data_ + "/baza_firm.dat");
    ASSERT_TRUE(t->Rollback());

    Tree expected = OldPublication();
    expected["notatki.txt"] = "file 420 moje notatki";
    expected["baza_firm.dat"] = "file 420 zapisane przez kogos";
    // The folder the update made stays, since it holds the other program's file.
    expected["nowy"] = "folder";
    expected["nowy/moje.txt"] = "file 420 moje";
    Tree got = ReadTree(data_);
    for (auto& [path, what] : got) {
        if (path == "notatki.txt" || path == "nowy/moje.txt" || path == "baza_firm.dat") {
            // find(' ', 5) finds the space after the mode, since "file " is 5 characters, and the
            // mode is replaced with 420: "file 436 moje" becomes "file 420 moje".
            what = "file 420 " + what.substr(what.find(' ', 5) + 1);  // the writer's umask
        }
    }
    EXPECT_EQ(got, expected) << testing::Describe(got);
}

TEST_F(TransactionTest, ATargetInAFolderThatRefusesWritingRollsBackWithoutResidue) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root, which writes into read-only folders";
    }
    ::chmod((data_ + "/kabina").c_str(), 0555);
    const Tree before = ReadTree(data_);
    EXPECT_FALSE(RunUpdate(RealFileSystem::Instance(), data_));
    EXPECT_EQ(ReadTree(data_), before) << testing::Describe(ReadTree(data_));
    ::chmod((data_ + "/kabina").c_str(), 0755);
}

TEST_F(TransactionTest, NothingIsWrittenPastTheReservedSpace) {
    auto& fs = RealFileSystem::Instance();
    const Tree before = ReadTree(data_);
    {
        auto t = Transaction::Begin(fs, data_);
        ASSERT_TRUE(t);
        const auto free = fs.FreeSpace(data_);
        ASSERT_TRUE(free);
        errno = 0;
        // Reserving all the free space fails with ENOSPC, and so does leaving only 1000 bytes
        // free, because Reserve needs a larger margin than that.
        EXPECT_FALSE(t->Reserve(*free));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_FALSE(t->Reserve(*free - 1000));  // no margin left
        // A failed Reserve does not block a later one. The 10 bytes reserved here are exactly what
        // the next write uses.
        ASSERT_TRUE(t->Reserve(10));
        StagedFile* staged = t->Stage("baza.dat");
        ASSERT_NE(staged, nullptr);
        EXPECT_TRUE(staged->Write("0123456789"));
        errno = 0;
        // The eleventh byte goes past the reservation, so the write fails with ENOSPC and Place
        // refuses the file. Remaining is then 10 reserved minus 10 written.
        EXPECT_FALSE(staged->Write("X"));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_FALSE(t->Place(*staged));
        EXPECT_EQ(t->Remaining(), 0u);
    }
    // Leaving the scope without a commit undoes the staging, so the folder is unchanged.
    EXPECT_EQ(ReadTree(data_), before);
}

TEST_F(TransactionTest, AFileFilledThroughItsNameCountsAgainstTheReservation) {
    auto& fs = RealFileSystem::Instance();
    const Tree before = ReadTree(data_);
    auto t = Transaction::Begin(fs, data_);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Reserve(4));
    StagedFile* staged = t->Stage("baza.dat");
    ASSERT_NE(staged, nullptr);
    // The file is closed and filled through its path, outside the transaction. 5 bytes against 4
    // reserved make Place refuse it.
    ASSERT_TRUE(staged->CloseForWriter());
    WriteFile(staged->Path(), "12345");
    EXPECT_FALSE(t->Place(*staged));
    EXPECT_TRUE(t->Rollback());
    EXPECT_EQ(ReadTree(data_), before);
}

TEST_F(TransactionTest, WithoutHardLinksTheOldFilesAreCopiedAndComeBackExactly) {
    FaultyFileSystem fs(RealFileSystem::Instance());
    // Every hard link fails, so the old files must be kept as copies. The 0600 mode checks that a
    // copy comes back with its old permissions too.
    fs.FailEvery(FileOperation::kHardLink);
    ::chmod((data_ + "/baza.dat").c_str(), 0600);
    const Tree before = ReadTree(data_);
    auto t = Transaction::Begin(fs, data_);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Reserve(testing::AnnouncedBytes()));
    for (const auto& file : testing::NewFiles()) {
        StagedFile* staged = t->Stage(file.target);
        ASSERT_NE(staged, nullptr);
        ASSERT_TRUE(staged->Write(file.bytes));
        ASSERT_TRUE(t->Place(*staged));
    }
    EXPECT_TRUE(t->Rollback());
    EXPECT_EQ(ReadTree(data_), before) << testing::Describe(ReadTree(data_));
}

TEST_F(TransactionTest, RecoveryTellsInOneLineWhatItDid) {
    auto& fs = RealFileSystem::Instance();
    const std::string folder = data_ + "/" + kFolderName;
    // Nothing interrupted.
    auto summary = Recover(fs, data_);
    ASSERT_TRUE(summary);
    // With no transaction folder present, Recover reports kNothing and an empty text.
    EXPECT_EQ(summary->outcome, RecoverySummary::Outcome::kNothing);
    EXPECT_EQ(summary->Text(), "");

    // A transaction that stopped before its first change.
    std::filesystem::create_directory(folder);
    // A journal with only its header holds no records, plus a left-over temporary file. Recovery
    // has nothing to undo or finish and only removes what is left.
    WriteFile(folder + "/" + kJournalName, JournalHeader());
    WriteFile(folder + "/WUPD1234.TMP", "pol pliku");
    summary = Recover(fs, data_);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->outcome, RecoverySummary::Outcome::kCleanedUp);
    EXPECT_EQ(platform::Cp1250ToUtf8(summary->Text()),
              "Usunięto pozostałości przerwanej aktualizacji.");
    EXPECT_EQ(ReadTree(data_), OldPublication());

    // One that had replaced two files and made one when its process was
    // lost, before and after its commit record: the file system refuses
    // everything from then on, so nothing of the process's own undoing happens.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        TempDir dir;
        std::string data = dir.Sub("dane");
        data.pop_back();
        WriteTree(data, OldPublication());
        // dying passes operations on to the real file system until told to fail them. After the
        // files are placed, most operations are made to fail, so the destructor can undo nothing,
        // as with a lost process.
        FaultyFileSystem dying(fs);
        {
            auto t = Transaction::Begin(dying, data);
            ASSERT_TRUE(t);
            ASSERT_TRUE(t->Reserve(100));
            for (const char* target : {"baza.dat", "baza_firm.dat", "nowe.dat"}) {
                StagedFile* staged = t->Stage(target);
                ASSERT_NE(staged, nullptr);
                ASSERT_TRUE(staged->Write("nowe"));
                ASSERT_TRUE(t->Place(*staged));
            }
            if (commit) {
                // Dies in its clean-up, right after the commit record.
                dying.FailEvery(FileOperation::kRemove);
                // Commit still returns true: its record gets written, and only the removals of its
                // clean-up fail.
                EXPECT_TRUE(t->Commit());
            }
            for (const auto kind :
                 {FileOperation::kRename, FileOperation::kRemove, FileOperation::kStatus,
                  FileOperation::kRead, FileOperation::kMakeSymbolicLink,
                  FileOperation::kRemoveFolder, FileOperation::kSyncPath,
                  FileOperation::kCreateTemp, FileOperation::kList}) {
                dying.FailEvery(kind);
            }
        }
        // The journal is still in place, as a lost process would leave it.
        EXPECT_TRUE(std::filesystem::exists(data + "/" + kFolderName + "/" + kJournalName));
        summary = Recover(fs, data);
        ASSERT_TRUE(summary);
        // After a commit record the recovery finishes the update. Without one it restores baza.dat
        // and baza_firm.dat and removes nowe.dat, which matches the counts 2 and 1 in the text.
        if (commit) {
            EXPECT_EQ(summary->outcome, RecoverySummary::Outcome::kFinished);
            EXPECT_EQ(platform::Cp1250ToUtf8(summary->Text()),
                      "Przerwana aktualizacja została dokończona.");
            EXPECT_EQ(ReadFile(data + "/baza.dat"), "nowe");
            EXPECT_EQ(ReadFile(data + "/nowe.dat"), "nowe");
        } else {
            EXPECT_EQ(summary->outcome, RecoverySummary::Outcome::kRolledBack);
            EXPECT_EQ(platform::Cp1250ToUtf8(summary->Text()),
                      "Przerwana aktualizacja została cofnięta: przywrócone pliki: 2, "
                      "usunięte: 1.");
            EXPECT_EQ(ReadTree(data), OldPublication());
        }
        // Either way, the transaction's folder is gone after recovery.
        EXPECT_FALSE(std::filesystem::exists(data + "/" + kFolderName));
    }
}

}  // namespace
}  // namespace spisotek::webupdate::transaction
