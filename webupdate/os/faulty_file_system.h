// A file system for tests that passes every operation to another one and
// fails the operations it is told to, with errno EIO and nothing done: the
// n-th operation counted from the start, or every operation of one kind.
// Counting lets a test run a scenario once to learn how many operations it
// makes, then again failing each in turn.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "webupdate/os/file_system.h"

namespace spisotek::webupdate::os {

enum class FileOperation {
    kCreateTemp,
    kWrite,
    kClose,
    kRename,
    kRemove,
    kList,
    kOpenForAppend,
    kRead,
    kMakeFolder,
    kSync,
    kStatus,
    kHardLink,
    kMakeSymbolicLink,
    kReadSymbolicLink,
    kRemoveFolder,
    kSetMode,
    kSyncPath,
    kFreeSpace,
};

// Borrows the inner file system, which must outlive it.
class FaultyFileSystem final : public FileSystem {
  public:
    explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

    // Fails the operation with this 1-based number (0: none).
    void FailOperation(int number) { failAt_ = number; }
    // Fails every operation of this kind from now on.
    void FailEvery(FileOperation kind) { failing_.push_back(kind); }
    void FailNothing() {
        failAt_ = 0;
        failing_.clear();
    }
    // Operations seen so far, failed ones included.
    int Operations() const { return count_; }
    // The kinds seen, in order.
    const std::vector<FileOperation>& Log() const { return log_; }

    std::optional<TempFile> CreateTempFile(const std::string& directory) override;
    bool WriteAll(int fd, const char* data, std::size_t size) override;
    bool Close(int fd) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
    std::optional<std::vector<std::string>> List(const std::string& folder) override;
    int OpenForAppend(const std::string& path) override;
    std::optional<std::string> Read(const std::string& path, std::size_t limit) override;
    bool MakeFolder(const std::string& path) override;
    bool Sync(int fd) override;
    std::optional<FileInfo> Status(const std::string& path) override;
    bool HardLink(const std::string& existing, const std::string& name) override;
    bool MakeSymbolicLink(const std::string& contents, const std::string& name) override;
    std::optional<std::string> ReadSymbolicLink(const std::string& path) override;
    bool RemoveFolder(const std::string& path) override;
    bool SetMode(const std::string& path, unsigned mode) override;
    bool SyncPath(const std::string& path) override;
    std::optional<std::uint64_t> FreeSpace(const std::string& path) override;

  private:
    // Counts the operation; true when it must fail (errno is then EIO).
    bool Fails(FileOperation kind);

    FileSystem& inner_;
    int failAt_ = 0;
    int count_ = 0;
    std::vector<FileOperation> failing_;
    std::vector<FileOperation> log_;
};

}  // namespace spisotek::webupdate::os
