// The updater helper's file rule: each name it is asked to apply is applied
// by the kind the one rule table gives it (webupdate/apply/file_kind.h):
//
//   new copy          it replaces the file named without "_NEW", in the
//                     given folder
//   instruction file  every FILEi of section FILES applied in turn, into the
//                     folder TARGETi names (path prefixes expanded)
//   patch             "patcher.exe" run on it, then it is deleted
//   cabinet           extracted into the folder, deleted on success
//   program           run and waited for, then deleted
//   anything else     expanded when SZDD-compressed; the compressed file stays
//
// The operations are the applier's (webupdate/apply); what is here is the
// helper's own: its log lines, the instruction files followed one within
// another, and the names taken from the data folder. Every replacement is one
// rename over the old file, so the helper can be killed at any instant and
// started again with the same command line: each file is then either wholly
// old or wholly new, and the second run finishes the job. A new copy that is
// missing, or cannot be renamed, leaves the old file in place and the failure
// in the log. Every name and target folder is placed by the update's one
// confinement rule (webupdate/confine): inside the data folder, never one of
// the client's own files; a refused one is logged as "upd unsafe file name:"
// and nothing is done with it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "webupdate/apply/applier.h"
#include "webupdate/apply/file_kind.h"
#include "webupdate/confine/confinement.h"
#include "webupdate/helper/helper_log.h"
#include "webupdate/helper/process_waiter.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/program_launcher.h"

namespace spisotek::webupdate::helper {

using FileRule = apply::FileKind;

inline FileRule ClassifyFile(std::string_view name) {
    return apply::KindOf(name);
}

// A TARGET value as a folder: prefixes expanded by `expandPrefixes`, a final
// "\" added unless empty, and "\" read as "/".
std::string TargetFolder(const std::string& target,
                         const std::function<std::string(const std::string&)>& expandPrefixes);

// Applies names relative to the data folder (absolute, with a trailing "/").
// Borrows the launcher, the waiter, the file system (through which every file
// is renamed, deleted or written) and the log, which must outlive it. Never
// throws for a file that cannot be applied: the failure goes to the log and
// the next name is applied.
class FileRules {
  public:
    using PrefixExpander = std::function<std::string(const std::string&)>;

    FileRules(std::string dataFolder, os::ProgramLauncher& programs, ProcessWaiter& waiter,
              os::FileSystem& fs, const HelperLog& log, PrefixExpander expandPrefixes)
        : dataFolder_(std::move(dataFolder)),
          rule_(dataFolder_, {dataFolder_ + "WUPDATE.LOG"}),
          applier_(apply::Side::kHelper, rule_, fs,
                   {[this, &programs](const os::LaunchCommand& command) {
                        programs.RunAndWait(command, dataFolder_, false, {});
                    },
                    [&waiter](int milliseconds) { waiter.Sleep(milliseconds); }},
                   log.Enabled()),
          log_(log),
          expandPrefixes_(std::move(expandPrefixes)) {}

    // The applier holds the rule by reference: a FileRules stays where it was made.
    FileRules(const FileRules&) = delete;
    FileRules& operator=(const FileRules&) = delete;

    // `folder` is "" (the data folder) or a folder ending in "/", relative to
    // the data folder or absolute.
    void Apply(const std::string& name, const std::string& folder);

    // The rule every name is placed by.
    const confine::Confinement& Rule() const { return rule_; }

    // Instruction files may name other instruction files; a chain deeper than
    // this is cut off (a loop is cut off at once).
    static constexpr int kMaxInstructionDepth = 16;

  private:
    // `place` is the confined folder `folder` stands for.
    void ApplyNewCopy(const std::string& name, const std::string& path, const std::string& folder,
                      const std::string& place);
    void ApplyInstructionFile(const std::string& name, const std::string& path);
    void ApplyPatch(const std::string& name, const std::string& path);
    void ApplyCabinet(const std::string& name, const std::string& path, const std::string& folder,
                      const std::string& place);
    void ApplyProgram(const std::string& name, const std::string& path, const std::string& folder);
    void ApplyExpand(const std::string& name, const std::string& path, const std::string& folder,
                     const std::string& place);

    std::string dataFolder_;
    confine::Confinement rule_;
    apply::Applier applier_;
    const HelperLog& log_;
    PrefixExpander expandPrefixes_;
    // The instruction files being read, by device and inode, innermost last.
    std::vector<std::pair<dev_t, ino_t>> openInstructions_;
};

}  // namespace spisotek::webupdate::helper
