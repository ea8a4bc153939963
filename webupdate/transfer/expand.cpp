#include "webupdate/transfer/expand.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file_names.h"
#include "platform/program_folder.h"
#include "webupdate/confine/confinement.h"
#include "webupdate/os/replacing_file.h"
#include "webupdate/transfer/mspack_io.h"
#include "webupdate/transfer/szdd_reader.h"

namespace spisotek::webupdate::transfer {

namespace {

struct SzddDeleter {
    void operator()(msszdd_decompressor* d) const { mspack_destroy_szdd_decompressor(d); }
};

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
    // The system the files come from drops trailing dots from a file name:
    // "dotless._" with no stored character is the file "dotless".
    while (expanded.size() > nameStart && expanded.back() == '.') {
        expanded.pop_back();
    }
    if (expanded.size() <= nameStart) {
        return path;  // "_" or "._" alone has nothing left to name
    }
    return expanded;
}

namespace {

constexpr unsigned char kNormal[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};

// Only a file that starts with a compress signature is touched at all. `normal`: the common
// variant rather than the QBasic one.
ExpandResult CheckSignature(const std::string& path, bool* normal = nullptr) {
    static constexpr unsigned char kQBasic[8] = {0x53, 0x5A, 0x20, 0x88, 0xF0, 0x27, 0x33, 0xD1};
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
    if (normal != nullptr) {
        *normal = std::memcmp(magic, kNormal, 8) == 0;
    }
    return ExpandResult::kExpanded;
}

std::optional<std::string> ReadWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return std::nullopt;
    }
    std::string file(static_cast<size_t>(info.st_size), '\0');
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
    return file;
}

// Where a header-chosen name may be written: the confinement's answer for it in the compressed
// file's own folder, with the existing name's letter case; nothing when refused.
std::optional<std::string> Placed(const std::string& path, const std::string& expanded,
                                  const confine::Confinement* confinement) {
    std::string folder = os::FolderOf(path);
    const std::string name = expanded.substr(folder.size());
    if (folder.empty() || folder.front() != '/') {
        folder = platform::CurrentFolder() + "/" + folder;
    }
    // Without the caller's rule, the compressed file's folder is all it may reach.
    std::optional<confine::Confinement> own;
    if (confinement == nullptr) {
        own.emplace(folder, std::vector<std::string>{});
        confinement = &*own;
    }
    const confine::Resolution where = confinement->Folder(folder);
    if (!where) {
        return std::nullopt;
    }
    const confine::Resolution place = confinement->Target(where.path, name);
    return place ? std::optional<std::string>(place.path) : std::nullopt;
}

// The common variant, through our own decoder: the same result as libmspack's (the tests hold
// them side by side), several times faster on the large tables an update brings.
ExpandResult ExpandSzdd(const std::string& path, std::string target, os::FileSystem& fs,
                        std::string* expandedPath, const confine::Confinement* confinement) {
    const std::optional<std::string> file = ReadWhole(path);
    if (!file) {
        return ExpandResult::kFailed;
    }
    SzddHeader header;
    if (!ReadSzddHeader(*file, header)) {
        return ExpandResult::kCorrupt;
    }
    if (target.empty()) {
        const auto placed = Placed(path, ExpandedName(path, header.storedChar), confinement);
        if (!placed) {
            return ExpandResult::kRefused;
        }
        target = *placed;
    }
    if (expandedPath != nullptr) {
        *expandedPath = target;
    }
    auto out = os::ReplacingFile::Create(fs, target);
    if (!out) {
        return ExpandResult::kFailed;
    }
    const SzddDecodeResult decoded = DecodeSzdd(*file, [&](const char* data, size_t size) {
        return out->Write({data, size});
    });
    if (decoded != SzddDecodeResult::kDecoded) {
        return decoded == SzddDecodeResult::kCorrupt ? ExpandResult::kCorrupt
                                                     : ExpandResult::kFailed;
    }
    return out->Commit() ? ExpandResult::kExpanded : ExpandResult::kFailed;
}

// Expands into `target` through a temp file beside it; the source stays. `target` empty: the
// name the header gives, which `expandedPath` receives.
ExpandResult Expand(const std::string& path, std::string target, os::FileSystem& fs,
                    std::string* expandedPath, const confine::Confinement* confinement) {
    bool normal = false;
    if (ExpandResult signature = CheckSignature(path, &normal);
        signature != ExpandResult::kExpanded) {
        return signature;
    }
    if (normal) {
        return ExpandSzdd(path, std::move(target), fs, expandedPath, confinement);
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
    if (target.empty()) {
        const auto placed = Placed(path, ExpandedName(path, header->missing_char), confinement);
        if (!placed) {
            szdd->close(szdd.get(), header);
            return ExpandResult::kRefused;
        }
        target = *placed;
    }
    if (expandedPath != nullptr) {
        *expandedPath = target;
    }
    const off_t expectedLength = header->length;
    auto out = os::ReplacingFile::Create(fs, target);
    if (!out || !out->CloseForWriter()) {
        szdd->close(szdd.get(), header);
        return ExpandResult::kFailed;
    }
    int error = szdd->extract(szdd.get(), header, out->Path().c_str());
    szdd->close(szdd.get(), header);
    struct stat info {};
    if (error != MSPACK_ERR_OK || ::stat(out->Path().c_str(), &info) != 0 ||
        info.st_size != expectedLength) {
        // The format has no end marker: a short or overlong result means damaged data. The
        // system's expansion would keep what a short stream gives; refused on purpose, since a
        // download cut short must never be installed.
        return error == MSPACK_ERR_OPEN || error == MSPACK_ERR_WRITE ? ExpandResult::kFailed
                                                                     : ExpandResult::kCorrupt;
    }
    return out->Commit() ? ExpandResult::kExpanded : ExpandResult::kFailed;
}

}  // namespace

ExpandResult ExpandCompressedFile(const std::string& path, os::FileSystem& fs,
                                  const confine::Confinement* confinement) {
    std::string expanded;
    const ExpandResult result = Expand(path, {}, fs, &expanded, confinement);
    if (result == ExpandResult::kExpanded && expanded != path) {
        fs.Remove(path);
    }
    return result;
}

std::optional<std::string> CompressedFileExpandedName(const std::string& path, ExpandResult* why) {
    ExpandResult result = CheckSignature(path);
    std::optional<std::string> name;
    if (result == ExpandResult::kExpanded) {
        std::unique_ptr<msszdd_decompressor, SzddDeleter> szdd(
            mspack_create_szdd_decompressor(QuietMspackSystem()));
        msszddd_header* header = szdd ? szdd->open(szdd.get(), path.c_str()) : nullptr;
        if (header == nullptr) {
            result = szdd ? ExpandResult::kCorrupt : ExpandResult::kFailed;
        } else {
            name = ExpandedName(path, header->missing_char);
            szdd->close(szdd.get(), header);
        }
    }
    if (!name && why != nullptr) {
        *why = result;
    }
    return name;
}

ExpandResult ExpandCompressedFileTo(const std::string& path, const std::string& target,
                                    os::FileSystem& fs) {
    if (target.empty()) {
        return ExpandResult::kFailed;
    }
    return Expand(path, target, fs, nullptr, nullptr);
}

}  // namespace spisotek::webupdate::transfer
