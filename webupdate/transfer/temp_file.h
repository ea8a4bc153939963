#pragma once

#include <string>

#include "webupdate/os/file_system.h"

namespace spisotek::webupdate::transfer {

using os::TempFile;

// Puts the file at `from` in place of `to` in one step, so that `to` is either the old or the
// new file and never missing. Across file systems the file is first copied beside `to`.
// `from` is gone only on success.
bool ReplaceFile(os::FileSystem& fs, const std::string& from, const std::string& to);

// The path itself when it exists; otherwise, for names written on a system that ignores case,
// the one file in its folder whose name matches without regard to ASCII case (the path
// unchanged when there is none or more than one).
std::string ExistingNameIgnoringCase(const std::string& path);

// The directory part of a path including its last separator ("" when it has none).
std::string DirectoryPart(const std::string& path);

}  // namespace spisotek::webupdate::transfer
