// Reading a whole file into memory, for the small texts the program reads at
// once (control files, what's-new texts, version blocks).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace spisotek::platform {

// The bytes of a regular file, at most `limit` of them. Nothing (errno set)
// when it cannot be opened, is not a regular file (a device, a pipe or a
// folder is never read: it could block or never end), cannot be read, or is
// longer than the limit (errno EFBIG).
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t limit = static_cast<std::size_t>(-1));

}  // namespace spisotek::platform
