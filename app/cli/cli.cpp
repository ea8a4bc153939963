/*
 * Picks the sub-command named by the first argument from a fixed table and runs it with argv
 * shifted by one, so the command sees its own name as argv[0]; a help request among those
 * arguments prints that command's help instead. Anything unmatched ends in program help or the
 * synopsis on stderr.
 */
#include "app/cli/cli.h"

#include <cstdio>
#include <cstring>

#include "app/cli/commands.h"
#include "app/cli/usage.h"

namespace spisotek::cli {

namespace {

// Returned when help was written but stdout could not be flushed.
constexpr int kExitOutputFailed = 74;

struct Command {
    const char* name;
    int (*run)(int, char**);
};

constexpr Command kCommands[] = {
    {"subscriber", RunSubscriberCommand},
    {"company", RunCompanyCommand},
    {"check-control", RunCheckControlCommand},
    {"update", RunUpdateCommand},
};

}  // namespace

int Main(int argc, char** argv) {
    if (argc >= 2) {
        for (const Command& command : kCommands) {
            if (std::strcmp(argv[1], command.name) == 0) {
                if (AsksForHelp(argc - 1, argv + 1)) {
                    PrintHelp(command.name, stdout);
                    return std::fflush(stdout) == 0 ? 0 : kExitOutputFailed;
                }
                return command.run(argc - 1, argv + 1);
            }
        }
        // Help for the program comes first; after an unknown command it is an error.
        if (AsksForHelp(2, argv)) {
            PrintHelp({}, stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitOutputFailed;
        }
    }
    PrintSynopsis({}, stderr);
    return 64;
}

}  // namespace spisotek::cli
