/*
 * Extracts every member of a cabinet file with libmspack into a target folder and returns 0, or -1
 * on the first failure. All member names are resolved through a confinement before any file is
 * written, so a name that cannot be resolved means nothing is extracted. Each member is then
 * written through a ReplacingFile on the given file system, checked against its stored length,
 * given its stored time and committed in turn. Members committed before a later failure stay in
 * place.
 */
#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_names.h"
#include "platform/program_folder.h"
#include "webupdate/confine/confinement.h"
#include "webupdate/os/replacing_file.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/transfer/mspack_io.h"
#include "webupdate/transfer/temp_file.h"

namespace spisotek::webupdate::transfer {

namespace {

struct CabDeleter {
    void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};

// Makes each prefix that ends just before a "/", starting at 1 so a leading "/" is never made as
// an empty name. For "/a/b" it makes "/a", then "/a/b". EEXIST also comes for a plain file, so the
// final stat checks that the whole path is a folder.
bool MakeDirectories(const std::string& directory) {
    if (directory.empty()) {
        return true;
    }
    for (size_t pos = 1; pos <= directory.size(); ++pos) {
        if (pos == directory.size() || directory[pos] == '/') {
            std::string part = directory.substr(0, pos);
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Converts the cabinet's date fields as local time and sets both the access and modification
// times. When mktime fails, the file keeps its own time.
void SetStoredTime(const std::string& path, const mscabd_file& file) {
    std::tm local{};
    local.tm_year = file.date_y - 1900;
    local.tm_mon = file.date_m - 1;
    local.tm_mday = file.date_d;
    local.tm_hour = file.time_h;
    local.tm_min = file.time_m;
    local.tm_sec = file.time_s;
    local.tm_isdst = -1;  // stored as local time
    std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) {
        return;
    }
    timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

int ExtractCabinet(const std::string& cabinetPath, const std::string& targetDirectory,
                   os::FileSystem& fs, const confine::Confinement* confinement) {
    // An unreadable cabinet fails before libmspack is set up.
    if (::access(cabinetPath.c_str(), R_OK) != 0) {
        return -1;
    }
    std::unique_ptr<mscab_decompressor, CabDeleter> cabd(
        mspack_create_cab_decompressor(QuietMspackSystem()));
    if (!cabd) {
        return -1;
    }
    mscabd_cabinet* cab = cabd->open(cabd.get(), cabinetPath.c_str());
    if (cab == nullptr) {
        return -1;
    }
    // A relative target is taken from the current folder, and the base always ends in "/".
    std::string base = platform::ToSlashes(targetDirectory);
    if (base.empty() || base.front() != '/') {
        base = platform::CurrentFolder() + "/" + base;
    }
    if (base.back() != '/') {
        base += '/';
    }
    // Without the caller's rule, the target folder is all a member may reach.
    std::optional<confine::Confinement> own;
    if (confinement == nullptr) {
        // With no confinement from the caller, the target folder is the root and the list is
        // empty.
        own.emplace(base, std::vector<std::string>{});
        confinement = &*own;
    }
    const confine::Resolution folder = confinement->Folder(base);
    if (!folder) {
        cabd->close(cabd.get(), cab);
        return -1;
    }
    base = folder.path;
    // Every name is placed first, so a hostile cabinet (or a hostile link in the target)
    // changes nothing at all.
    std::vector<std::string> targets;
    for (mscabd_file* file = cab->files; file != nullptr; file = file->next) {
        // A member without a name is resolved as "", and Target decides whether that is allowed.
        const std::string name = file->filename == nullptr ? std::string() : file->filename;
        const confine::Resolution place = confinement->Target(base, name);
        if (!place) {
            cabd->close(cabd.get(), cab);
            return -1;
        }
        targets.push_back(place.path);
    }
    int result = 0;
    std::size_t index = 0;
    for (mscabd_file* file = cab->files; file != nullptr && result == 0; file = file->next) {
        // Both loops walk the same member list in the same order, so index pairs each member with
        // its resolved target.
        const std::string& target = targets[index++];
        std::string directory = os::FolderOf(target);
        // The folder part's last character, the trailing "/", is dropped before the folders are
        // made.
        if (!MakeDirectories(directory.empty() ? std::string()
                                               : directory.substr(0, directory.size() - 1))) {
            result = -1;
            break;
        }
        auto out = os::ReplacingFile::Create(fs, target);
        // The writer's descriptor is closed first, because libmspack writes the member by opening
        // its path itself.
        if (!out || !out->CloseForWriter()) {
            result = -1;
            break;
        }
        struct stat info {};
        // A size that differs from the stored length catches a short or failed extraction.
        if (cabd->extract(cabd.get(), file, out->Path().c_str()) != MSPACK_ERR_OK ||
            ::stat(out->Path().c_str(), &info) != 0 ||
            static_cast<unsigned long long>(info.st_size) != file->length) {
            result = -1;
            break;
        }
        SetStoredTime(out->Path(), *file);
        if (!out->Commit()) {
            result = -1;
        }
    }
    cabd->close(cabd.get(), cab);
    return result;
}

}  // namespace spisotek::webupdate::transfer
