// Temp files of transfers and the final replace.
//
// Temp files are made exclusively in a given folder (see
// webupdate/os/temp_folder.h for the names) and owned by the step that made
// them: OwnedTempFile closes and deletes itself unless the step keeps it. The
// replace puts a finished file in place of its target in one rename, so the
// target is always either the old or the new file.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "webupdate/os/file_system.h"

namespace spisotek::webupdate::transfer {

using os::CreateTempFile;
using os::TempFile;

// Writes every byte, retrying short writes; false on error.
bool WriteAll(int fd, const char* data, size_t size);

// Puts the file at `from` in place of `to` in one step, so that `to` is either the old or the
// new file and never missing. Across file systems the file is first copied beside `to`.
// `from` is gone only on success. Without a file system, the real one.
bool ReplaceFile(os::FileSystem& fs, const std::string& from, const std::string& to);
bool ReplaceFile(const std::string& from, const std::string& to);

// A temp file owned by one transfer step. It closes and deletes itself on every way out
// (a failure, a cancel, an exception from the host) unless Keep() hands it over: stored under
// its target, or left behind after a failed replace. Move-only; the file system is borrowed.
class OwnedTempFile {
  public:
    OwnedTempFile(os::FileSystem& fs, TempFile file) : fs_(&fs), file_(std::move(file)) {}
    ~OwnedTempFile();
    OwnedTempFile(OwnedTempFile&& other) noexcept;
    // Cleans up the file held so far (as the destructor would), then takes the other one.
    OwnedTempFile& operator=(OwnedTempFile&& other) noexcept;
    OwnedTempFile(const OwnedTempFile&) = delete;
    OwnedTempFile& operator=(const OwnedTempFile&) = delete;

    // Creates one in the directory; nothing (errno set) when it cannot.
    static std::optional<OwnedTempFile> Create(os::FileSystem& fs, const std::string& directory);

    const std::string& Path() const { return file_.path; }
    int Fd() const { return file_.fd; }
    // Closes the descriptor (once); false when the last writes did not complete.
    bool Close();
    // Deletes the file now; false (errno set) when it could not be deleted.
    bool Remove();
    // The file stays where it is; nothing is done on destruction.
    void Keep() { kept_ = true; }

  private:
    os::FileSystem* fs_;
    TempFile file_;
    bool kept_ = false;
    bool removed_ = false;
};

}  // namespace spisotek::webupdate::transfer
