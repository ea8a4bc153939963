#include "webupdate/helper/updater_helper.h"

#include "webupdate/helper/file_rules.h"
#include "webupdate/helper/helper_arguments.h"
#include "webupdate/helper/helper_log.h"
#include "webupdate/prefixes.h"

namespace spisotek::webupdate::helper {

std::function<std::string(const std::string&)> EnginePrefixExpander() {
    return [](const std::string& text) { return ExpandPrefixText(text, DefaultPrefixPath); };
}

int RunUpdaterHelper(const std::vector<std::string>& arguments, ProgramLauncher& programs,
                     ProcessWaiter& waiter, os::FileSystem& fs, const Clock& clock) {
    const std::optional<HelperArguments> parsed = ParseHelperArguments(arguments);
    if (!parsed) {
        return 0;
    }
    waiter.WaitForExit(parsed->processId);
    waiter.Sleep(500);

    const HelperLog log(parsed->logging, clock, fs);
    FileRules rules(programs, waiter, fs, log, EnginePrefixExpander());
    for (const std::string& file : parsed->files) {
        rules.Apply(file, {});
    }
    if (!parsed->restartCommand.empty()) {
        log.Write("upd restart " + parsed->restartCommand);
        programs.Start({SplitProgramCommand(parsed->restartCommand), {}});
    }
    return 0;
}

}  // namespace spisotek::webupdate::helper
