// A file system for tests that behaves like a disk losing power: it passes
// every operation to the real one, remembers what has not been put on the
// disk yet (bytes written since a file's last sync, folder entries made,
// renamed or removed since the folder's last sync), and at the operation
// chosen stops, failing that one and every later one with EIO and nothing
// done. LoseUnsynced then drops what the disk would not have kept: files are
// cut back to their last synced length and every folder changed since its
// last sync gets back the entries it had then.
//
// Entries a folder had are kept as hard links in a shadow folder, which
// must be on the same file system as the files. Syncs are not passed on:
// durability here is the simulation's, not the machine's.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "webupdate/os/file_system.h"

namespace spisotek::webupdate::testing {

class CrashFileSystem final : public os::FileSystem {
  public:
    explicit CrashFileSystem(std::string shadowFolder);
    ~CrashFileSystem() override;
    CrashFileSystem(const CrashFileSystem&) = delete;
    CrashFileSystem& operator=(const CrashFileSystem&) = delete;

    // The power fails at this 1-based operation (0: never).
    void CrashAt(int operation) { crashAt_ = operation; }
    int Operations() const { return count_; }
    bool Crashed() const { return crashed_; }
    // Leaves the files as the disk holds them after the power failure.
    void LoseUnsynced();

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
    struct Entry {
        os::FileKind kind = os::FileKind::kOther;
        std::string shadow;  // a regular file's second name
        std::string link;    // a link's text
    };
    struct Snapshot {
        bool existed = false;
        std::map<std::string, Entry> entries;
    };
    struct Written {
        int copy = -1;  // our own descriptor, to cut the file back after the crash
        off_t synced = 0;
    };

    // Counts the operation; false (errno EIO) from the crash on.
    bool Step();
    // Remembers a folder's entries before its first change since its last sync.
    void Remember(const std::string& folder);
    void RememberParent(const std::string& path);
    void Track(int fd);
    void Synced(int fd);

    std::string shadow_;
    int crashAt_ = 0;
    int count_ = 0;
    int shadowCount_ = 0;
    bool crashed_ = false;
    std::map<std::string, Snapshot> snapshots_;            // by folder, no trailing "/"
    std::map<std::pair<dev_t, ino_t>, Written> unsynced_;  // files written since their sync
};

}  // namespace spisotek::webupdate::testing
