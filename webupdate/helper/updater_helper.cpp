#include "webupdate/helper/updater_helper.h"

#include <cstdio>
#include <optional>

#include "webupdate/format/prefixes.h"
#include "webupdate/helper/file_rules.h"
#include "webupdate/helper/helper_arguments.h"
#include "webupdate/helper/helper_log.h"
#include "webupdate/os/temp_folder.h"
#include "webupdate/transaction/transaction.h"
#include "webupdate/transaction/transaction_file_system.h"

namespace spisotek::webupdate::helper {

std::function<std::string(const std::string&)> EnginePrefixExpander(const std::string& dataFolder) {
    const format::PrefixFolders folders{dataFolder, os::PrivateTempFolder().value_or(std::string()),
                                        "/opt"};
    return [folders](const std::string& text) {
        return format::ExpandPrefixText(text, [&folders](const std::string& name) {
            return format::PrefixPath(name, folders);
        });
    };
}

int RunUpdaterHelper(const std::vector<std::string>& arguments, const std::string& dataFolder,
                     os::ProgramLauncher& programs, ProcessWaiter& waiter, os::FileSystem& fs,
                     const os::Clock& clock) {
    const std::optional<HelperArguments> parsed = ParseHelperArguments(arguments);
    if (!parsed) {
        return 0;
    }
    if (waiter.WaitForExit(parsed->processId) == WaitOutcome::kNotOurProgram) {
        // Whoever started the helper by hand, or with an id that now belongs to someone
        // else, gets nothing done and no wait: the files wait for the program's own update.
        const std::string line = "upd refused: process " + std::to_string(parsed->processId) +
                                 " is not the program that started the helper; nothing applied";
        HelperLog(true, clock, fs, dataFolder + "WUPDATE.LOG").Write(line);
        std::fprintf(stderr, "upd.exe: %s\n", line.c_str());
        return kNotOurProgramExit;
    }
    waiter.Sleep(500);

    const HelperLog log(parsed->logging, clock, fs, dataFolder + "WUPDATE.LOG");
    // The files go in as one transaction of the data folder; a run cut short
    // before is first rolled back (its sources come back with it, so this
    // run applies them all again) or finished.
    auto update = transaction::Transaction::Begin(fs, dataFolder);
    if (update && !update->Recovered().Text().empty()) {
        log.Write("upd " + update->Recovered().Text());
    }
    std::optional<transaction::TransactionFileSystem> through;
    // Unpacked and expanded files may take the free space, never the margin.
    if (update && update->Reserve(0, transaction::Transaction::Allowance::kFreeSpace)) {
        through.emplace(*update, fs);
    } else if (update) {
        log.Write("upd no room on the disk; nothing applied");
        update->Rollback();
    }
    FileRules rules(dataFolder, programs, waiter, through ? *through : fs, log,
                    EnginePrefixExpander(dataFolder));
    for (const std::string& file : parsed->files) {
        if (!update || through) {
            rules.Apply(file, {});
        }
    }
    if (through && through->Failed()) {
        log.Write("upd rolled back: a file could not be put in place");
        update->Rollback();
    } else if (through && !update->Commit()) {
        log.Write("upd rolled back: the update could not be committed");
    }
    if (!parsed->restartCommand.empty()) {
        log.Write("upd restart " + parsed->restartCommand);
        const std::vector<std::string> command = SplitProgramCommand(parsed->restartCommand);
        // The program started again is the one in the data folder, never one elsewhere.
        if (command.empty() || !rules.Rule().Source(command.front())) {
            log.Write("upd unsafe file name:" +
                      (command.empty() ? std::string() : command.front()));
        } else {
            programs.Start({command, {}}, dataFolder);
        }
    }
    return 0;
}

}  // namespace spisotek::webupdate::helper
