// What the update decisions learn about a local file: its size, its last
// write, its two kinds of checksum and the version in its fixed file
// information.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "webupdate/format/civil_time.h"
#include "webupdate/format/version_text.h"

namespace spisotek::webupdate {

// Last-write time as local wall-clock time; nothing when the file does not
// exist or is not a regular file.
std::optional<format::CivilTime> FileLastWriteTime(const std::string& path);

// Gives a regular file the last-write time `when` (local wall-clock time; the
// last access is left alone). False when the file is missing, not a regular
// file or cannot be changed.
bool SetFileLastWriteTime(const std::string& path, format::CivilTime when);

// Length in bytes; -1 when the file is missing or not a regular file.
std::int64_t LocalFileSize(const std::string& path);

// Starts at -1 (FFFFFFFF) and adds every byte as an unsigned number, modulo
// 2^32. Empty or missing file: -1.
std::int32_t FileByteSum(const std::string& path);

// Like the CRC-32 register walk, except that each step's value is added to
// the register instead of replacing it; the result is the register's ones'
// complement. Not the standard CRC-32. Empty or missing file: 0.
std::int32_t FileCRC(const std::string& path);

// The same sums over bytes already in memory.
std::int32_t ByteSumOf(const std::string& bytes);
std::int32_t CrcOf(const std::string& bytes);

// File version from the fixed file information block (signature FEEF04BD):
// found through the version resource of a Windows PE file, or embedded in one
// of our own ELF executables. Invalid (-1, -1) for any other file.
format::VersionPair ReadFileVersion(const std::string& path);

}  // namespace spisotek::webupdate
