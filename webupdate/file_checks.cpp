/*
 * Gathers what the update checks need about a local file: its size, its last-write time, two
 * running checksums and an embedded file version. The checksums stream a regular file in 64 KiB
 * blocks through ForEachBlock. A path that is not a readable regular file never reaches the step
 * function, so the sum keeps its start value. The in-memory variants run the same step functions
 * over a string. Version reading first checks four bytes for an MZ or ELF header, then loads the
 * file (at most 64 MiB) and either walks the PE headers and resource tree or scans an ELF image
 * whole for the fixed information block.
 */
#include "webupdate/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/cp1250.h"
#include "platform/read_file.h"

namespace spisotek::webupdate {

using format::VersionPair;

namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
// Second word that must follow the signature for a scan hit; requiring both makes a lone signature
// value in code or data less likely to be taken as the block.
constexpr std::uint32_t kFixedInfoStrucVersion = 0x00010000u;
// Executables carrying a version are small; reading more would only slow
// down a file list that names a huge data file by mistake.
constexpr std::size_t kMaxVersionScan = 64u * 1024u * 1024u;
// Read size per system call; one buffer of this size is reused for the whole file.
constexpr std::size_t kBlock = 65536;

using Crc32Table = std::array<std::uint32_t, 256>;

// Builds at compile time the 256-entry table for the reflected CRC-32 polynomial: each index is
// shifted right eight times, xoring in the polynomial whenever the bit shifted out is 1, so entry
// 0 stays 0.
constexpr Crc32Table MakeCrc32Table() {
    Crc32Table table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr Crc32Table kCrc32Table = MakeCrc32Table();

// Feeds the bytes of a regular file to `step`; anything else (a device that never ends, a
// pipe that would block the window's thread, a folder) is treated as missing.
template <typename Step>
bool ForEachBlock(const std::string& path, Step step) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before the type check refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A failed open means the step is never called, so the caller's sum keeps its start value.
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // The type check uses the descriptor that the reads will use, so it refers to the same file
    // that is then read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    std::vector<unsigned char> buffer(kBlock);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried rather than taken as the end of the file.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero marks end of file.
        if (got <= 0) {
            break;
        }
        step(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

// Wrapping unsigned addition, so the result is the start value plus the byte total, modulo 2^32.
void AddBytes(std::uint32_t& sum, const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        sum += data[i];
    }
}

// Each step indexes the table by the low byte of register xor data byte; that entry, xored with
// the register shifted right by eight, is added to the register rather than assigned, so the
// result differs from the standard CRC-32.
void CrcBytes(std::uint32_t& reg, const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        reg += kCrc32Table[(reg ^ data[i]) & 0xFFu] ^ (reg >> 8);
    }
}

// Little-endian reads with unchecked indexing; callers must first make sure the bytes exist, with
// Fits or a loop bound.
std::uint32_t U16(const std::string& d, std::size_t at) {
    return static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8;
}

std::uint32_t U32(const std::string& d, std::size_t at) {
    return U16(d, at) | U16(d, at + 2) << 16;
}

// Compares size with the room left after `at` instead of adding, so `at + size` can never
// overflow; with a 10-byte string, at 8 and size 4 give 4 <= 2, false.
bool Fits(const std::string& d, std::size_t at, std::size_t size) {
    return at <= d.size() && size <= d.size() - at;
}

// Takes the file version as the high and low 32-bit words at offsets 8 and 12; a short buffer or
// wrong signature gives a default-constructed VersionPair.
VersionPair FixedInfoAt(const std::string& d, std::size_t at) {
    // dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS.
    if (!Fits(d, at, 16) || U32(d, at) != kFixedInfoSignature) {
        return {};
    }
    return VersionPair{static_cast<std::int32_t>(U32(d, at + 8)),
                       static_cast<std::int32_t>(U32(d, at + 12))};
}

// The first fixed information block at a 4-byte boundary of [from, to).
VersionPair ScanFixedInfo(const std::string& d, std::size_t from, std::size_t to) {
    // Clamping `to` keeps every probe inside the data even when the caller's end comes from a size
    // field in the file.
    to = std::min(to, d.size());
    // Rounds `from` up to a multiple of four (5 becomes 8, 8 stays 8); all 16 bytes of a candidate
    // must lie before `to`.
    for (std::size_t at = (from + 3) & ~std::size_t{3}; at + 16 <= to; at += 4) {
        if (U32(d, at) == kFixedInfoSignature && U32(d, at + 4) == kFixedInfoStrucVersion) {
            return FixedInfoAt(d, at);
        }
    }
    return {};
}

// File offset of a relative virtual address, through the section table.
std::optional<std::size_t> RvaToOffset(const std::string& d, std::size_t sections, unsigned count,
                                       std::uint32_t rva) {
    for (unsigned i = 0; i < count; ++i) {
        // Section headers are 40 bytes each and follow the optional header; the walk stops if one
        // runs past the data.
        const std::size_t s = sections + i * 40u;
        if (!Fits(d, s, 40)) {
            return std::nullopt;
        }
        const std::uint32_t virtualSize = U32(d, s + 8);
        const std::uint32_t virtualAddress = U32(d, s + 12);
        const std::uint32_t rawSize = U32(d, s + 16);
        const std::uint32_t rawPointer = U32(d, s + 20);
        // The larger of virtual and raw size decides the match; virtual address 0x2000, raw
        // pointer 0x600 and rva 0x2010 give offset 0x610.
        const std::uint32_t span = std::max(virtualSize, rawSize);
        if (rva >= virtualAddress && rva - virtualAddress < span) {
            return std::size_t{rawPointer} + (rva - virtualAddress);
        }
    }
    return std::nullopt;
}

// First entry of a resource directory matching `id` (or the first one when
// `id` is 0); its offset field.
std::optional<std::uint32_t> ResourceEntry(const std::string& d, std::size_t dir,
                                           std::uint32_t id) {
    if (!Fits(d, dir, 16)) {
        return std::nullopt;
    }
    const unsigned named = U16(d, dir + 12);
    const unsigned ids = U16(d, dir + 14);
    // Named entries and ID entries are walked together, so with id 0 the first entry of either
    // kind is taken.
    for (unsigned i = 0; i < named + ids; ++i) {
        const std::size_t e = dir + 16 + i * 8u;
        if (!Fits(d, e, 8)) {
            return std::nullopt;
        }
        const std::uint32_t name = U32(d, e);
        // A set high bit marks an entry named by string, which never matches a numeric id.
        if (id == 0 || ((name & 0x80000000u) == 0 && name == id)) {
            // Its high bit marks a subdirectory offset; clear, it is a data entry offset. Either
            // is relative to the resource root.
            return U32(d, e + 4);
        }
    }
    return std::nullopt;
}

VersionPair PeVersion(const std::string& d) {
    if (!Fits(d, 0x3C, 4)) {
        return {};
    }
    // The DOS header word at 0x3C holds the file offset of the PE signature.
    const std::size_t pe = U32(d, 0x3C);
    if (!Fits(d, pe, 24) || d.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
        return {};
    }
    const unsigned sectionCount = U16(d, pe + 6);
    // Optional header size as stated in the file; the section table starts right after it.
    const unsigned optionalSize = U16(d, pe + 20);
    const std::size_t optional = pe + 24;
    if (!Fits(d, optional, 2)) {
        return {};
    }
    const std::uint32_t magic = U16(d, optional);
    // Data directories start 112 bytes into a PE32+ optional header (magic 0x20B) and 96 bytes
    // into a PE32 one.
    const std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
    const std::size_t resourceDir = directories + 2 * 8;  // third data directory
    // Refuses images whose optional header is too short to contain the resource directory entry.
    if (!Fits(d, resourceDir, 8) || resourceDir + 8 > optional + optionalSize) {
        return {};
    }
    const std::uint32_t resourceRva = U32(d, resourceDir);
    const std::size_t sections = optional + optionalSize;
    const auto root = RvaToOffset(d, sections, sectionCount, resourceRva);
    if (!root) {
        return {};
    }
    // Type RT_VERSION (16), then the first name, then the first language.
    auto entry = ResourceEntry(d, *root, 16);
    // Goes down at most two more levels (name, then language) while the entry still points at a
    // subdirectory: type 16, then the name directory, then the language directory, then the data
    // entry.
    for (int level = 0; level < 2 && entry && (*entry & 0x80000000u) != 0; ++level) {
        entry = ResourceEntry(d, *root + (*entry & 0x7FFFFFFFu), 0);
    }
    // After the walk the entry must be a data entry; a deeper subdirectory or a missing entry
    // gives no version.
    if (!entry || (*entry & 0x80000000u) != 0) {
        return {};
    }
    const std::size_t dataEntry = *root + *entry;
    if (!Fits(d, dataEntry, 16)) {
        return {};
    }
    // The data entry holds an RVA, not a file offset, so it is translated through the section
    // table again.
    const auto data = RvaToOffset(d, sections, sectionCount, U32(d, dataEntry));
    if (!data) {
        return {};
    }
    const std::size_t size = U32(d, dataEntry + 4);
    // The resource size bounds the scan, and ScanFixedInfo clamps the end to the data.
    return ScanFixedInfo(d, *data, *data + std::min<std::size_t>(size, d.size()));
}

}  // namespace

std::optional<format::CivilTime> FileLastWriteTime(const std::string& path) {
    struct stat info {};
    // Folders and other non-regular paths count as missing.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return format::CivilFromSystemTime(static_cast<std::int64_t>(info.st_mtime));
}

bool SetFileLastWriteTime(const std::string& path, format::CivilTime when) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    // UTIME_OMIT keeps the access time; the modification time gets the earliest system time that
    // reads locally as `when`, with zero nanoseconds.
    struct timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(format::SystemTimeFromCivil(when));
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::int64_t LocalFileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::int32_t FileByteSum(const std::string& path) {
    // A missing file leaves FFFFFFFF, which is -1; bytes 01 and 02 give FFFFFFFF + 3 = 2.
    std::uint32_t sum = 0xFFFFFFFFu;
    ForEachBlock(path,
                 [&](const unsigned char* data, std::size_t size) { AddBytes(sum, data, size); });
    return static_cast<std::int32_t>(sum);
}

std::int32_t FileCRC(const std::string& path) {
    std::uint32_t reg = 0xFFFFFFFFu;
    ForEachBlock(path,
                 [&](const unsigned char* data, std::size_t size) { CrcBytes(reg, data, size); });
    // Empty or missing input leaves FFFFFFFF, whose complement is 0.
    return static_cast<std::int32_t>(~reg);
}

std::int32_t ByteSumOf(const std::string& bytes) {
    std::uint32_t sum = 0xFFFFFFFFu;
    AddBytes(sum, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return static_cast<std::int32_t>(sum);
}

std::int32_t CrcOf(const std::string& bytes) {
    std::uint32_t reg = 0xFFFFFFFFu;
    CrcBytes(reg, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return static_cast<std::int32_t>(~reg);
}

VersionPair ReadFileVersion(const std::string& path) {
    const std::int64_t size = LocalFileSize(path);
    // A missing file (size -1) or one under four bytes cannot hold either magic number.
    if (size < 4) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::string head(4, '\0');
    if (!in.read(head.data(), 4)) {
        return {};
    }
    // Every PE file starts with an MZ stub. ELF images have no resource tree, so they are scanned
    // from start to end instead.
    const bool isPe = head[0] == 'M' && head[1] == 'Z';
    const bool isElf = head == std::string(
                                   "\x7f"
                                   "ELF",
                                   4);
    // Oversized files are refused before the full read, which is given the same limit.
    if ((!isPe && !isElf) || static_cast<std::uint64_t>(size) > kMaxVersionScan) {
        return {};
    }
    // The probe stream is closed before the same file is read again in full.
    in.close();
    const std::optional<std::string> data = platform::ReadWholeFile(path, kMaxVersionScan);
    if (!data) {
        return {};
    }
    return isPe ? PeVersion(*data) : ScanFixedInfo(*data, 0, data->size());
}

}  // namespace spisotek::webupdate
