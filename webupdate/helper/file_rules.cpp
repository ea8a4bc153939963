#include "webupdate/helper/file_rules.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/file_names.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/transfer/names.h"
#include "webupdate/transfer/temp_file.h"

namespace spisotek::webupdate::helper {

namespace {

constexpr std::string_view kNewSuffix = "_NEW";

std::string IoError(int code, std::string_view operation, const std::string& path) {
    return "upd io error " + std::to_string(code) + " in " + std::string(operation) +
           " file:" + path;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The numbers i for which FILEi or TARGETi is present, ascending, up to
// `count`: a count the file does not back with entries costs nothing.
std::vector<std::int32_t> EntryNumbers(const format::ProfileFile& profile, std::int32_t count) {
    std::vector<std::int32_t> numbers;
    for (const std::string& key : profile.KeyNames("FILES")) {
        std::string_view digits = key;
        if (digits.starts_with("FILE")) {
            digits.remove_prefix(4);
        } else if (digits.starts_with("TARGET")) {
            digits.remove_prefix(6);
        } else {
            continue;
        }
        std::int32_t number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (!digits.empty() && digits.front() != '-' && digits.front() != '+' &&
            error == std::errc() && end == digits.data() + digits.size() && number >= 1 &&
            number <= count) {
            numbers.push_back(number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// COUNT as the system's initialisation-file reader takes a whole number: an
// optional sign and the digits that follow it, whatever comes after them
// ("1 ; one file" is 1, "42A" is 42); no leading digit gives 0. Only the
// helper reads this way: the control file's integers keep their own rule.
// Numbers beyond 32 bits are held at the limit: only the entries present are
// applied (EntryNumbers), so a larger count changes nothing.
std::int32_t WholeNumber(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        i = 1;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

FileRule ClassifyFile(std::string_view name) {
    if (name.size() >= kNewSuffix.size() &&
        ::strncasecmp(name.data() + name.size() - kNewSuffix.size(), kNewSuffix.data(),
                      kNewSuffix.size()) == 0) {
        return FileRule::kNewCopy;
    }
    const std::string extension = transfer::UpperExtension(name);
    if (extension == ".INF") {
        return FileRule::kInstructionFile;
    }
    if (extension == ".PAT") {
        return FileRule::kPatch;
    }
    if (extension == ".CAB") {
        return FileRule::kCabinet;
    }
    if (extension == ".EXE") {
        return FileRule::kProgram;
    }
    return FileRule::kExpand;
}

std::string TargetFolder(const std::string& target,
                         const std::function<std::string(const std::string&)>& expandPrefixes) {
    std::string folder = expandPrefixes(target);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    return platform::ToSlashes(std::move(folder));
}

void FileRules::Apply(const std::string& name, const std::string& folder) {
    const std::string relative = platform::ToSlashes(name);
    const confine::Resolution source = rule_.Source(name);
    const confine::Resolution place = rule_.Folder(folder);
    if (!source || !place || relative.empty() || relative.back() == '/') {
        log_.Write("upd unsafe file name:" + folder + name);
        return;
    }
    const std::string& path = source.path;
    switch (ClassifyFile(relative)) {
        case FileRule::kNewCopy:
            ApplyNewCopy(name, path, folder, place.path);
            break;
        case FileRule::kInstructionFile:
            ApplyInstructionFile(name, path);
            break;
        case FileRule::kPatch:
            ApplyPatch(name, path);
            break;
        case FileRule::kCabinet:
            ApplyCabinet(name, path, folder, place.path);
            break;
        case FileRule::kProgram:
            ApplyProgram(name, path, folder);
            break;
        case FileRule::kExpand:
            ApplyExpand(name, path, folder, place.path);
            break;
    }
}

void FileRules::ApplyNewCopy(const std::string& name, const std::string& path,
                             const std::string& folder, const std::string& place) {
    // The copy replaces the file of its own name in the folder it is meant
    // for; a file of that name in the working folder is another file and is
    // left alone. "_NEW" alone or after a folder name leaves no file to replace.
    const std::string base = name.substr(0, name.size() - kNewSuffix.size());
    const confine::Resolution target = rule_.Target(place, base);
    if (!target) {
        log_.Write("upd unsafe file name:" + folder + name);
        return;
    }
    const std::string shown = folder + base;
    if (!IsRegularFile(path)) {
        log_.Write(IoError(ENOENT, "rename", shown));
        return;
    }
    // The new program must stay runnable: it takes the old file's permissions.
    struct stat old {};
    if (::stat(target.path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::chmod(path.c_str(), old.st_mode & 07777);
    }
    if (!transfer::ReplaceFile(fs_, path, target.path)) {
        log_.Write(IoError(errno, "rename", shown));
    }
}

void FileRules::ApplyInstructionFile(const std::string& name, const std::string& path) {
    log_.Write("upd inf file " + name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        log_.Write(IoError(ENOENT, "inf", name));
        return;
    }
    const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
    if (std::find(openInstructions_.begin(), openInstructions_.end(), identity) !=
            openInstructions_.end() ||
        openInstructions_.size() >= kMaxInstructionDepth) {
        log_.Write("upd inf loop:" + name);
        return;
    }
    const std::optional<format::ProfileFile> profile = format::ProfileFile::Load(path);
    if (!profile) {
        log_.Write(IoError(EIO, "inf", name));
        return;
    }
    const std::int32_t count = WholeNumber(profile->ReadString("FILES", "COUNT"));
    if (count <= 0) {
        return;
    }
    openInstructions_.push_back(identity);
    for (const std::int32_t i : EntryNumbers(*profile, count)) {
        // Values are read whole, never cut to the 128 characters the system's
        // reader would keep: a name cut short could name another file.
        const std::string file = profile->ReadString("FILES", "FILE" + std::to_string(i));
        const std::string target = profile->ReadString("FILES", "TARGET" + std::to_string(i));
        log_.Write("upd inf: " + file + " " + target);
        if (!file.empty()) {
            Apply(file, TargetFolder(target, expandPrefixes_));
        }
    }
    openInstructions_.pop_back();
}

void FileRules::ApplyPatch(const std::string& name, const std::string& path) {
    const std::string extension = transfer::UpperExtension(name);
    const std::string target = name.substr(0, name.size() - extension.size()) + ".EXE";
    if (!IsRegularFile(path)) {
        log_.Write(IoError(ENOENT, "patch", name));
        return;
    }
    // "patcher.exe -v NAME TARGET >>WUPDATE.LOG" with logging, else
    // "patcher.exe NAME TARGET", its words given as they are, so that a name
    // holding blanks or ">>" stays one argument. Hidden: no terminal.
    const os::LaunchCommand command =
        log_.Enabled() ? os::LaunchCommand{{"patcher.exe", "-v", name, target}, "WUPDATE.LOG"}
                       : os::LaunchCommand{{"patcher.exe", name, target}, {}};
    programs_.RunAndWait(command, dataFolder_, false, {});
    if (!fs_.Remove(path)) {
        log_.Write(IoError(errno, "delete", name));
    }
}

void FileRules::ApplyCabinet(const std::string& name, const std::string& path,
                             const std::string& folder, const std::string& place) {
    log_.Write("upd cab extract " + name + " " + folder);
    if (transfer::ExtractCabinet(path, place, fs_, &rule_) != 0) {
        // The cabinet stays, so a later run can extract it again.
        log_.Write(IoError(IsRegularFile(path) ? EIO : ENOENT, "cab extract", name));
        return;
    }
    if (!fs_.Remove(path)) {
        log_.Write(IoError(errno, "delete", name));
    }
}

void FileRules::ApplyProgram(const std::string& name, const std::string& path,
                             const std::string& folder) {
    log_.Write("upd execute " + name + " " + folder);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        log_.Write(IoError(ENOENT, "execute", name));
        return;
    }
    // Downloads arrive without the execute permission the rule relies on.
    ::chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR);
    programs_.RunAndWait({{path}, {}}, dataFolder_, false, {});
    waiter_.Sleep(500);
    if (!fs_.Remove(path)) {
        log_.Write(IoError(errno, "delete", name));
    }
}

void FileRules::ApplyExpand(const std::string& name, const std::string& path,
                            const std::string& folder, const std::string& place) {
    log_.Write("upd lzexpand " + name + " " + folder);
    transfer::ExpandResult why = transfer::ExpandResult::kFailed;
    const std::optional<std::string> expanded = transfer::CompressedFileExpandedName(path, &why);
    if (!expanded) {
        // A file that is not compressed is left exactly where and as it is.
        log_.Write(why == transfer::ExpandResult::kNotCompressed
                       ? "upd lzexpand not compressed:" + name
                       : IoError(IsRegularFile(path) ? EIO : ENOENT, "lzexpand", name));
        return;
    }
    // The expanded name as given: the source's name as the command or the
    // instruction file wrote it, with the header's last character.
    const std::string relative = platform::ToSlashes(name);
    const std::string given =
        relative.substr(0, relative.rfind('/') + 1) + expanded->substr(expanded->rfind('/') + 1);
    log_.Write("upd lzexpand dest. filename " + given);
    // Straight into the folder: a file of the same name in the data folder is
    // another file and must not be replaced on the way.
    const confine::Resolution target = rule_.Target(place, given);
    if (!target) {
        log_.Write("upd unsafe file name:" + folder + given);
        return;
    }
    errno = 0;
    const transfer::ExpandResult result = transfer::ExpandCompressedFileTo(path, target.path, fs_);
    if (result != transfer::ExpandResult::kExpanded) {
        const int code = result == transfer::ExpandResult::kFailed && errno != 0 ? errno : EIO;
        log_.Write(IoError(code, "lzexpand", name));
    }
}

}  // namespace spisotek::webupdate::helper
