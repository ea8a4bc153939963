#pragma once

#include <string>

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

// The directory part of a path including its last separator ("" when it has none).
std::string DirectoryPart(const std::string& path);

}  // namespace spisotek::webupdate::transfer
