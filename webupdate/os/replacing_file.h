// The one way a file is written in place of another: a new file made
// exclusively beside its target ("WUPD" + hex + ".TMP" in the target's
// folder), written, put on the disk, closed and renamed over the target in
// one step. Until then the target is untouched, and on every other way out
// the new file is removed, so the target is always either the old file or
// the whole new one: never missing, never half written.
//
// The memo files, the updater helper written out for the restart, expanded
// files, cabinet members, the publisher's signature, the tools' outputs and
// the first filling of a user's data folder are all written so.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webupdate/os/file_system.h"

namespace spisotek::webupdate::os {

// The folder part of a path with its last "/" ("" when it has none).
std::string FolderOf(const std::string& path);

// Move-only; borrows the file system, which must outlive it.
class ReplacingFile {
  public:
    // Nothing (errno set) when no file can be made beside `target`.
    static std::optional<ReplacingFile> Create(FileSystem& fs, const std::string& target);

    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    const std::string& Target() const { return target_; }
    // The new file's own path, for a writer that needs a name (it must write
    // to it only after CloseForWriter).
    const std::string& Path() const { return temp_.path; }

    // Appends every byte; false (errno set) on failure.
    bool Write(std::string_view bytes);
    // Closes our descriptor so another writer can fill the file by its path.
    // False when the bytes written so far did not reach the disk.
    bool CloseForWriter();
    // Puts the new file in place of the target. False (errno set, the new
    // file removed, the target untouched) when it cannot.
    bool Commit();
    // The same, but only while no file bears the target's name: one that
    // appeared meanwhile (another program filling the same folder, an
    // update) is kept, and this one is dropped with errno EEXIST.
    bool CommitIfAbsent();

  private:
    // Puts the closed new file on the disk by its path when another writer filled it.
    bool SyncWrittenByPath();
    // Removes the new file after a failed placing, keeping errno.
    bool Abandon();

    ReplacingFile(FileSystem& fs, TempFile temp, std::string target)
        : fs_(&fs), temp_(std::move(temp)), target_(std::move(target)) {}

    FileSystem* fs_;
    TempFile temp_;
    std::string target_;
    bool failed_ = false;
    bool done_ = false;
};

// The whole of `bytes` as `target`, by the rule above. False (errno set)
// when the target could not be replaced; it is then as it was.
bool WriteFileReplacing(FileSystem& fs, const std::string& target, std::string_view bytes);

}  // namespace spisotek::webupdate::os
