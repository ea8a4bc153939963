/*
 * Applies one named file from the data folder. Apply confines the name and its folder through
 * rule_, classifies the name and hands it to one handler per kind. Each handler calls the applier
 * and turns any failure into a log line. Instruction files re-enter Apply for every entry they
 * list, and openInstructions_ is the stack of their identities that stops loops and overlong
 * chains. TargetFolder turns an entry's TARGET value into the folder form that Apply takes.
 */
#include "webupdate/helper/file_rules.h"

#include <algorithm>
#include <cerrno>

#include "platform/file_names.h"

namespace spisotek::webupdate::helper {

namespace {

constexpr std::string_view kNewSuffix = "_NEW";

std::string IoError(int code, apply::FileKind kind, const std::string& path) {
    return "upd io error " + std::to_string(code) + " in " +
           std::string(apply::RuleOf(kind).operation) + " file:" + path;
}

std::string DeleteError(int code, const std::string& path) {
    return "upd io error " + std::to_string(code) + " in delete file:" + path;
}

}  // namespace

std::string TargetFolder(const std::string& target,
                         const std::function<std::string(const std::string&)>& expandPrefixes) {
    std::string folder = expandPrefixes(target);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    return platform::ToSlashes(std::move(folder));
}

void FileRules::Apply(const std::string& name, const std::string& folder) {
    // The slash form is used only to classify the name and to spot one that ends in a folder
    // separator; handlers get the name as given. A refusal is logged with the folder and name as
    // received.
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
    // A nonzero code is logged against folder + base, the file that was to be replaced.
    if (const int error = applier_.ReplaceNewCopy(path, target.path); error != 0) {
        log_.Write(IoError(error, FileRule::kNewCopy, folder + base));
    }
}

void FileRules::ApplyInstructionFile(const std::string& name, const std::string& path) {
    log_.Write("upd inf file " + name);
    const apply::InstructionFile read = applier_.ReadInstructions(path);
    // The checks run in this order. A missing file is reported as ENOENT before any loop check. An
    // identity already open, or a stack already holding kMaxInstructionDepth (16) entries, is
    // treated as a loop. Only after that is an unreadable file reported.
    if (read.status == apply::InstructionFile::Status::kMissing) {
        log_.Write(IoError(ENOENT, FileRule::kInstructionFile, name));
        return;
    }
    if (std::find(openInstructions_.begin(), openInstructions_.end(), read.identity) !=
            openInstructions_.end() ||
        openInstructions_.size() >= kMaxInstructionDepth) {
        log_.Write("upd inf loop:" + name);
        return;
    }
    if (read.status == apply::InstructionFile::Status::kUnreadable) {
        log_.Write(IoError(EIO, FileRule::kInstructionFile, name));
        return;
    }
    // An identity stays on the stack only while that file's entries are applied. So one
    // instruction file listed twice side by side is applied twice, while a file naming itself,
    // directly or further in, is cut off.
    openInstructions_.push_back(read.identity);
    for (const apply::Instruction& instruction : read.instructions) {
        log_.Write("upd inf: " + instruction.file + " " + instruction.target);
        // Entries with an empty FILE value are logged but not applied. Each TARGET is expanded
        // separately.
        if (!instruction.file.empty()) {
            Apply(instruction.file, TargetFolder(instruction.target, expandPrefixes_));
        }
    }
    openInstructions_.pop_back();
}

void FileRules::ApplyPatch(const std::string& name, const std::string& path) {
    if (!apply::IsRegularFile(path)) {
        log_.Write(IoError(ENOENT, FileRule::kPatch, name));
        return;
    }
    // After the patch tool runs, Settle is always told the step succeeded. A failed Settle is
    // logged with errno as it stands at that point.
    applier_.RunPatchTool(name, {});
    if (!applier_.Settle(FileRule::kPatch, path, true)) {
        log_.Write(DeleteError(errno, name));
    }
}

void FileRules::ApplyCabinet(const std::string& name, const std::string& path,
                             const std::string& folder, const std::string& place) {
    log_.Write("upd cab extract " + name + " " + folder);
    // Settle receives the extraction outcome. A failed extraction is logged as EIO when the
    // cabinet still exists and as ENOENT when it is gone.
    const bool extracted = applier_.ExtractCabinet(path, place);
    if (!extracted) {
        // The cabinet stays, so a later run can extract it again.
        log_.Write(IoError(apply::IsRegularFile(path) ? EIO : ENOENT, FileRule::kCabinet, name));
    }
    if (!applier_.Settle(FileRule::kCabinet, path, extracted)) {
        log_.Write(DeleteError(errno, name));
    }
}

void FileRules::ApplyProgram(const std::string& name, const std::string& path,
                             const std::string& folder) {
    log_.Write("upd execute " + name + " " + folder);
    // A program that cannot be run returns before Settle, so it is neither settled nor deleted
    // here.
    if (!applier_.RunProgram(path)) {
        log_.Write(IoError(ENOENT, FileRule::kProgram, name));
        return;
    }
    if (!applier_.Settle(FileRule::kProgram, path, true)) {
        log_.Write(DeleteError(errno, name));
    }
}

void FileRules::ApplyExpand(const std::string& name, const std::string& path,
                            const std::string& folder, const std::string& place) {
    log_.Write("upd lzexpand " + name + " " + folder);
    const apply::Expansion expansion = applier_.Expand(name, path, place);
    // An empty expanded name means no output was named. Only then is kNotCompressed told apart
    // from a real error.
    if (expansion.expandedName.empty()) {
        // A file that is not compressed is left exactly where and as it is.
        log_.Write(expansion.result == transfer::ExpandResult::kNotCompressed
                       ? "upd lzexpand not compressed:" + name
                       : IoError(expansion.error, FileRule::kExpand, name));
        return;
    }
    log_.Write("upd lzexpand dest. filename " + expansion.expandedName);
    // A refusal is known only once the expanded name is, so the log line names that output, not
    // the source.
    if (expansion.refused) {
        log_.Write("upd unsafe file name:" + folder + expansion.expandedName);
        return;
    }
    if (expansion.result != transfer::ExpandResult::kExpanded) {
        log_.Write(IoError(expansion.error, FileRule::kExpand, name));
    }
}

}  // namespace spisotek::webupdate::helper
