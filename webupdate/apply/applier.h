// The operations that apply a file, one per kind of the rule table
// (file_kind.h), for the engine and the helper alike.
//
// Everything the operations touch is given: the confinement rule every
// expanded or extracted name is placed by, the file system every file is
// renamed, written or deleted through, and the way programs are run and
// waited for (the engine shows its busy window and reports the command line;
// the helper runs them hidden). They log nothing: each says what happened,
// and the side that called it writes its own lines.
//
// Every replacement is one rename over the old file, so an applier can be
// stopped at any instant and run again: each file is then either wholly old
// or wholly new.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "webupdate/apply/file_kind.h"
#include "webupdate/confine/confinement.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/program_launcher.h"
#include "webupdate/transfer/expand.h"

namespace spisotek::webupdate::apply {

// The update log's name as the patch tool's output is sent to it.
inline constexpr char kPatchLogName[] = "WUPDATE.LOG";

// Whether `path` names a regular file (links followed).
bool IsRegularFile(const std::string& path);

// "patcher.exe [-v] NAME TARGET", with "-v" and the output appended to the update log when
// logging. The words stay words: a name with blanks or ">>" is one argument.
os::LaunchCommand PatchCommand(const std::string& name, const std::string& target, bool logging);

// The patch tool's second argument on `side`: the entry's local file, or the patch's name with
// ".EXE" for its extension.
std::string PatchToolTarget(Side side, const std::string& name, const std::string& localFile);

// A command as one command line that os::ParseLaunchCommand reads back into the same words:
// a word with a blank, a tab or ">" in double quotes, and the appended file after ">> ".
std::string CommandLineText(const os::LaunchCommand& command);

// What an instruction file asks: FILEi and TARGETi of section FILES, for every i from 1 up
// to COUNT that the file has one of, in order.
struct Instruction {
    std::string file;
    std::string target;
};

struct InstructionFile {
    enum class Status { kRead, kMissing, kUnreadable };
    Status status = Status::kMissing;
    // Which file it is, so that one naming itself (or a chain back to itself) is found.
    std::pair<dev_t, ino_t> identity{};
    std::vector<Instruction> instructions;
};

// What an expansion came to, step by step.
struct Expansion {
    transfer::ExpandResult result = transfer::ExpandResult::kFailed;
    // The expanded name as given: the source's name as written, with the name its header
    // stores. Empty when the file is not compressed or cannot be read.
    std::string expandedName;
    bool refused = false;  // the expanded name leads where the rule refuses
    int error = 0;         // the system's error number of a failure, when there was one
};

class Applier {
  public:
    struct Programs {
        // Runs a program of the update and waits for its end; its outcome is not used.
        std::function<void(const os::LaunchCommand&)> runAndWait;
        // The wait after a program the helper ran, before its file goes; none when empty.
        std::function<void(int milliseconds)> pause;
    };

    // Borrows the rule and the file system, which must outlive it. `keepApplied`: what was
    // applied stays although the table deletes it (the engine's KeepIntermediateFiles).
    Applier(Side side, const confine::Confinement& rule, os::FileSystem& fs, Programs programs,
            bool logging, bool keepApplied = false)
        : side_(side),
          rule_(rule),
          fs_(fs),
          programs_(std::move(programs)),
          logging_(logging),
          keepApplied_(keepApplied) {}

    Side GetSide() const { return side_; }
    const confine::Confinement& Rule() const { return rule_; }

    // New copy: `path` replaces `target` in one rename, taking the old file's permissions so
    // that a program stays runnable. 0, or the system's error number (ENOENT when there is no
    // copy).
    int ReplaceNewCopy(const std::string& path, const std::string& target);

    // Instruction file: its entries, COUNT read as the system reads a whole number (a sign and
    // the digits after it; anything else 0) and values read whole.
    InstructionFile ReadInstructions(const std::string& path) const;

    // Patch: the patch tool run in the data folder on `name` (as the command or the entry gave
    // it) for its target on this side (PatchToolTarget), waited for.
    void RunPatchTool(const std::string& name, const std::string& localFile);

    // Cabinet: every member extracted below `folder` (a confined folder), each placed by the
    // rule; one refused member refuses the whole cabinet. True when all were extracted.
    bool ExtractCabinet(const std::string& path, const std::string& folder);

    // Program: made executable, run and waited for, then the pause. False (nothing run) when
    // there is no such file.
    bool RunProgram(const std::string& path);

    // Expand: the SZDD file at `path`, which `name` (relative, as written) gave, expanded
    // straight into `folder` (a confined folder) under its expanded name. The compressed file
    // stays.
    Expansion Expand(const std::string& name, const std::string& path, const std::string& folder);

    // What the table says becomes of the file at `path` once applied (`done`: it was): it is
    // deleted or it stays. False, with errno set, when a deletion failed.
    bool Settle(FileKind kind, const std::string& path, bool done);

  private:
    Side side_;
    const confine::Confinement& rule_;
    os::FileSystem& fs_;
    Programs programs_;
    bool logging_;
    bool keepApplied_;
};

}  // namespace spisotek::webupdate::apply
