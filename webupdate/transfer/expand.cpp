#include "webupdate/transfer/expand.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "webupdate/transfer/mspack_io.h"
#include "webupdate/transfer/szdd_reader.h"
#include "webupdate/transfer/temp_file.h"

namespace spisotek::webupdate::transfer {

namespace {

struct SzddDeleter {
    void operator()(msszdd_decompressor* d) const { mspack_destroy_szdd_decompressor(d); }
};

// The common SZDD variant, through our own decoder: the same result as libmspack's (the tests
// hold them side by side), several times faster on the large tables an update brings.
ExpandResult ExpandSzddFile(const std::string& path, os::FileSystem& fs) {
    std::string file;
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return ExpandResult::kFailed;
        }
        file.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < file.size()) {
            const ssize_t n = ::read(fd, file.data() + got, file.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        ::close(fd);
        file.resize(got);
    }
    SzddHeader header;
    if (!ReadSzddHeader(file, header)) {
        return ExpandResult::kCorrupt;
    }
    const std::string expanded = ExpandedName(path, header.storedChar);
    auto temp = fs.CreateTempFile(DirectoryPart(expanded));
    if (!temp) {
        return ExpandResult::kFailed;
    }
    const SzddDecodeResult decoded = DecodeSzdd(
        file, [&](const char* data, size_t size) { return fs.WriteAll(temp->fd, data, size); });
    const bool closed = fs.Close(temp->fd);
    if (decoded != SzddDecodeResult::kDecoded || !closed) {
        fs.Remove(temp->path);
        return decoded == SzddDecodeResult::kCorrupt ? ExpandResult::kCorrupt
                                                     : ExpandResult::kFailed;
    }
    if (!ReplaceFile(fs, temp->path, expanded)) {
        fs.Remove(temp->path);
        return ExpandResult::kFailed;
    }
    if (expanded != path) {
        fs.Remove(path);
    }
    return ExpandResult::kExpanded;
}

}  // namespace

std::string ExpandedName(const std::string& path, char storedCharacter) {
    auto slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (path.size() <= nameStart || path.back() != '_') {
        return path;
    }
    std::string expanded = path.substr(0, path.size() - 1);
    if (storedCharacter != '\0') {
        expanded += storedCharacter;
    }
    if (expanded.size() <= nameStart) {
        return path;  // "_" alone has nothing left to name
    }
    return expanded;
}

ExpandResult ExpandCompressedFile(const std::string& path, os::FileSystem& fs) {
    // Only a file that starts with a compress signature is touched at all.
    {
        static constexpr unsigned char kNormal[8] = {0x53, 0x5A, 0x44, 0x44,
                                                     0x88, 0xF0, 0x27, 0x33};
        static constexpr unsigned char kQBasic[8] = {0x53, 0x5A, 0x20, 0x88,
                                                     0xF0, 0x27, 0x33, 0xD1};
        unsigned char magic[8] = {};
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return ExpandResult::kFailed;
        }
        ssize_t got = ::read(fd, magic, sizeof magic);
        ::close(fd);
        if (got != sizeof magic ||
            (std::memcmp(magic, kNormal, 8) != 0 && std::memcmp(magic, kQBasic, 8) != 0)) {
            return ExpandResult::kNotCompressed;
        }
        if (std::memcmp(magic, kNormal, 8) == 0) {
            return ExpandSzddFile(path, fs);
        }
    }
    // The rarer QBasic variant goes through libmspack.
    std::unique_ptr<msszdd_decompressor, SzddDeleter> szdd(
        mspack_create_szdd_decompressor(QuietMspackSystem()));
    if (!szdd) {
        return ExpandResult::kFailed;
    }
    msszddd_header* header = szdd->open(szdd.get(), path.c_str());
    if (header == nullptr) {
        return ExpandResult::kCorrupt;
    }
    const std::string expanded = ExpandedName(path, header->missing_char);
    const off_t expectedLength = header->length;
    auto temp = fs.CreateTempFile(DirectoryPart(expanded));
    if (!temp) {
        szdd->close(szdd.get(), header);
        return ExpandResult::kFailed;
    }
    fs.Close(temp->fd);
    int error = szdd->extract(szdd.get(), header, temp->path.c_str());
    szdd->close(szdd.get(), header);
    struct stat info {};
    if (error != MSPACK_ERR_OK || ::stat(temp->path.c_str(), &info) != 0 ||
        info.st_size != expectedLength) {
        // The format has no end marker: a short or overlong result means damaged data.
        fs.Remove(temp->path);
        return error == MSPACK_ERR_OPEN || error == MSPACK_ERR_WRITE ? ExpandResult::kFailed
                                                                     : ExpandResult::kCorrupt;
    }
    if (!ReplaceFile(fs, temp->path, expanded)) {
        fs.Remove(temp->path);
        return ExpandResult::kFailed;
    }
    if (expanded != path) {
        fs.Remove(path);
    }
    return ExpandResult::kExpanded;
}

}  // namespace spisotek::webupdate::transfer
