// The file-system operations of the update engine, its transfers and the
// updater helper, behind one small interface in the spirit of an
// environment object: the real implementation is what users run; tests put
// FaultyFileSystem in its place to make any one operation fail in turn and
// prove that nothing is lost when it does.
//
// Every operation reports failure through its result with errno set, never
// by throwing; the callers decide what a failure means. Paths are bytes as
// the system takes them ("/" separators).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/os/temp_folder.h"

namespace spisotek::webupdate::os {

enum class FileKind { kRegular, kFolder, kLink, kOther };

// What lstat(2) tells of one entry. Device, inode, modification time and
// size together say whether a name still holds the very file someone wrote:
// a program saving anew (new copy renamed over) changes the inode, one
// writing in place changes the time or size.
struct FileInfo {
    FileKind kind = FileKind::kOther;
    unsigned mode = 0;  // permission bits
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool SameFile(const FileInfo& other) const {
        return device == other.device && inode == other.inode && modifiedNs == other.modifiedNs &&
               size == other.size;
    }
};

// Stateless from the caller's view; implementations used from one thread.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // A new "WUPD" + hex + ".TMP" file created exclusively in the directory
    // (empty: the current one), open for writing.
    virtual std::optional<TempFile> CreateTempFile(const std::string& directory) = 0;
    // Writes every byte, retrying short writes.
    virtual bool WriteAll(int fd, const char* data, std::size_t size) = 0;
    // Closes a descriptor; false when the last writes could not be completed.
    virtual bool Close(int fd) = 0;
    // Puts `from` in place of `to` in one step (rename(2) semantics).
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Deletes a file; false (errno ENOENT) when there is none.
    virtual bool Remove(const std::string& path) = 0;
    // The names in a folder, "." and ".." left out; nothing when it cannot be read.
    virtual std::optional<std::vector<std::string>> List(const std::string& folder) = 0;
    // Opens a file for appending, creating it when missing; -1 on failure.
    virtual int OpenForAppend(const std::string& path) = 0;
    // The bytes of a regular file, at most `limit` of them; nothing when it
    // cannot be read, is no regular file or is longer (errno EFBIG).
    virtual std::optional<std::string> Read(const std::string& path, std::size_t limit) = 0;
    // Makes a folder and every missing parent; true when it exists afterwards.
    virtual bool MakeFolder(const std::string& path) = 0;
    // Puts what was written to the descriptor on the disk.
    virtual bool Sync(int fd) = 0;

    // The entry itself, a link not followed; nothing (errno) when there is none.
    virtual std::optional<FileInfo> Status(const std::string& path) = 0;
    // A second name for an existing file (link(2)).
    virtual bool HardLink(const std::string& existing, const std::string& name) = 0;
    // A symbolic link `name` holding `contents`.
    virtual bool MakeSymbolicLink(const std::string& contents, const std::string& name) = 0;
    // What a symbolic link holds.
    virtual std::optional<std::string> ReadSymbolicLink(const std::string& path) = 0;
    // Removes an empty folder.
    virtual bool RemoveFolder(const std::string& path) = 0;
    // Sets the permission bits.
    virtual bool SetMode(const std::string& path, unsigned mode) = 0;
    // Puts a file's bytes, or a folder's entries, on the disk by its name.
    virtual bool SyncPath(const std::string& path) = 0;
    // Bytes an unprivileged writer may still put on the file system holding `path`.
    virtual std::optional<std::uint64_t> FreeSpace(const std::string& path) = 0;
};

// The system's own file operations.
class RealFileSystem final : public FileSystem {
  public:
    // One shared instance, never destroyed before its users.
    static RealFileSystem& Instance();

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
};

}  // namespace spisotek::webupdate::os
