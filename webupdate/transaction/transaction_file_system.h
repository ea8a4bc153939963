// The file system an update engine writes through while a transaction is
// open on its data folder, so the engine's own way of writing files (temp
// file beside the target, renamed over it; cabinet members; expanded files)
// becomes the transaction's:
//  - temp files asked for inside the data folder are made in the
//    transaction's folder, and what is written to them is charged to the
//    transaction's allowance (ENOSPC past it);
//  - a rename onto a name in the data folder puts the file in place through
//    the transaction (old copy kept, journaled first);
//  - removing a file of the data folder keeps it first;
//  - folders made in the data folder are journaled.
// Everything else passes through to the inner file system unchanged.
//
// Any failure it reports for a change inside the data folder is remembered
// (Failed()): the caller must not commit after one, whatever the engine
// made of it. Borrows both, which must outlive it.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "webupdate/os/file_system.h"
#include "webupdate/transaction/transaction.h"

namespace spisotek::webupdate::transaction {

class TransactionFileSystem final : public os::FileSystem {
  public:
    TransactionFileSystem(Transaction& transaction, os::FileSystem& inner)
        : transaction_(transaction), inner_(inner) {}

    // Some change inside the data folder failed; errno of the first one.
    bool Failed() const { return failed_; }
    int FirstError() const { return firstError_; }

    std::optional<os::TempFile> CreateTempFile(const std::string& directory) override;
    bool WriteAll(int fd, const char* data, std::size_t size) override;
    bool Close(int fd) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
    std::optional<std::vector<std::string>> List(const std::string& folder) override;
    int OpenForAppend(const std::string& path) override;
    std::optional<std::string> Read(const std::string& path, std::size_t limit) override;
    bool MakeFolder(const std::string& path) override;
    bool Sync(int fd) override;
    std::optional<os::FileInfo> Status(const std::string& path) override;
    bool HardLink(const std::string& existing, const std::string& name) override;
    bool MakeSymbolicLink(const std::string& contents, const std::string& name) override;
    std::optional<std::string> ReadSymbolicLink(const std::string& path) override;
    bool RemoveFolder(const std::string& path) override;
    bool SetMode(const std::string& path, unsigned mode) override;
    bool SyncPath(const std::string& path) override;
    std::optional<std::uint64_t> FreeSpace(const std::string& path) override;

  private:
    // The name relative to the data folder ("" for the folder itself), or
    // nothing for a path outside it or inside the transaction's own folder.
    std::optional<std::string> InDataFolder(const std::string& path) const;
    bool Note(bool ok);

    Transaction& transaction_;
    os::FileSystem& inner_;
    std::set<int> stagedDescriptors_;
    std::set<std::string> staged_;  // temp files made for the data folder, not yet put in place
    bool failed_ = false;
    int firstError_ = 0;
};

}  // namespace spisotek::webupdate::transaction
