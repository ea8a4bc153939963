#include "webupdate/apply/applier.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/file_names.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/transfer/names.h"
#include "webupdate/transfer/temp_file.h"

namespace spisotek::webupdate::apply {

namespace {

bool IsRegularFile(const std::string& path, struct stat* info) {
    return ::stat(path.c_str(), info) == 0 && S_ISREG(info->st_mode);
}

// A word that a blank would split, or whose ">" would send the output elsewhere.
std::string QuotedIfSpecial(const std::string& text) {
    return text.find_first_of(" \t>") != std::string::npos ? "\"" + text + "\"" : text;
}

// The numbers i for which FILEi or TARGETi is present, ascending, up to `count`: a count the
// file does not back with entries costs nothing.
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

// COUNT as the system's initialisation-file reader takes a whole number: an optional sign and
// the digits that follow it, whatever comes after them ("1 ; one file" is 1, "42A" is 42); no
// leading digit gives 0. Only instruction files are read this way: the control file's
// integers keep their own rule. Numbers beyond 32 bits are held at the limit: only the entries
// present are applied (EntryNumbers), so a larger count changes nothing.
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

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return IsRegularFile(path, &info);
}

os::LaunchCommand PatchCommand(const std::string& name, const std::string& target, bool logging) {
    if (logging) {
        return {{"patcher.exe", "-v", name, target}, kPatchLogName};
    }
    return {{"patcher.exe", name, target}, {}};
}

std::string PatchToolTarget(Side side, const std::string& name, const std::string& localFile) {
    switch (PatchTargetOf(side)) {
        case PatchTarget::kLocalFile:
            return localFile;
        case PatchTarget::kSameNameExe:
            return name.substr(0, name.size() - transfer::UpperExtension(name).size()) + ".EXE";
        case PatchTarget::kNone:
            break;
    }
    return {};
}

std::string CommandLineText(const os::LaunchCommand& command) {
    std::string text;
    for (const std::string& word : command.arguments) {
        text += (text.empty() ? "" : " ") + QuotedIfSpecial(word);
    }
    if (!command.appendOutputTo.empty()) {
        text += ">> " + QuotedIfSpecial(command.appendOutputTo);
    }
    return text;
}

int Applier::ReplaceNewCopy(const std::string& path, const std::string& target) {
    if (!IsRegularFile(path)) {
        return ENOENT;
    }
    struct stat old {};
    if (IsRegularFile(target, &old)) {
        ::chmod(path.c_str(), old.st_mode & 07777);
    }
    errno = 0;
    if (!transfer::ReplaceFile(fs_, path, target)) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

InstructionFile Applier::ReadInstructions(const std::string& path) const {
    InstructionFile read;
    struct stat info {};
    if (!IsRegularFile(path, &info)) {
        return read;
    }
    read.identity = {info.st_dev, info.st_ino};
    const std::optional<format::ProfileFile> profile = format::ProfileFile::Load(path);
    if (!profile) {
        read.status = InstructionFile::Status::kUnreadable;
        return read;
    }
    read.status = InstructionFile::Status::kRead;
    const std::int32_t count = WholeNumber(profile->ReadString("FILES", "COUNT"));
    if (count <= 0) {
        return read;
    }
    for (const std::int32_t i : EntryNumbers(*profile, count)) {
        // Values are read whole, never cut to the 128 characters the system's reader would
        // keep: a name cut short could name another file.
        read.instructions.push_back({profile->ReadString("FILES", "FILE" + std::to_string(i)),
                                     profile->ReadString("FILES", "TARGET" + std::to_string(i))});
    }
    return read;
}

void Applier::RunPatchTool(const std::string& name, const std::string& localFile) {
    programs_.runAndWait(PatchCommand(name, PatchToolTarget(side_, name, localFile), logging_));
}

bool Applier::ExtractCabinet(const std::string& path, const std::string& folder) {
    return transfer::ExtractCabinet(path, folder, fs_, &rule_) == 0;
}

bool Applier::RunProgram(const std::string& path) {
    struct stat info {};
    if (!IsRegularFile(path, &info)) {
        return false;
    }
    // Downloads arrive without the execute permission the rule relies on.
    ::chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR);
    programs_.runAndWait({{path}, {}});
    if (programs_.pause) {
        programs_.pause(500);
    }
    return true;
}

Expansion Applier::Expand(const std::string& name, const std::string& path,
                          const std::string& folder) {
    Expansion expansion;
    const std::optional<std::string> expanded =
        transfer::CompressedFileExpandedName(path, &expansion.result);
    if (!expanded) {
        if (expansion.result != transfer::ExpandResult::kNotCompressed) {
            expansion.error = IsRegularFile(path) ? EIO : ENOENT;
        }
        return expansion;
    }
    // The source's name as written, with the header's last character.
    const std::string relative = platform::ToSlashes(name);
    expansion.expandedName =
        relative.substr(0, relative.rfind('/') + 1) + expanded->substr(expanded->rfind('/') + 1);
    // Straight into the folder: a file of the same name in the data folder is another file and
    // must not be replaced on the way.
    const confine::Resolution target = rule_.Target(folder, expansion.expandedName);
    if (!target) {
        expansion.refused = true;
        expansion.result = transfer::ExpandResult::kRefused;
        return expansion;
    }
    errno = 0;
    expansion.result = transfer::ExpandCompressedFileTo(path, target.path, fs_);
    if (expansion.result != transfer::ExpandResult::kExpanded) {
        expansion.error =
            expansion.result == transfer::ExpandResult::kFailed && errno != 0 ? errno : EIO;
    }
    return expansion;
}

bool Applier::Settle(FileKind kind, const std::string& path, bool done) {
    switch (LeftoverOf(side_, kind)) {
        case Leftover::kNotApplied:
        case Leftover::kStays:
        case Leftover::kMovedIn:
            return true;
        case Leftover::kGoesIfDone:
            if (!done || keepApplied_) {
                return true;
            }
            break;
        case Leftover::kGoesAlways:
            if (done && keepApplied_) {
                return true;
            }
            break;
    }
    return fs_.Remove(path);
}

}  // namespace spisotek::webupdate::apply
