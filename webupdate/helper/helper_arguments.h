// The updater helper's command line, as the engine's restart hand-over writes
// it: the helper's own path, the application's process id, "L" or "X" for
// logging, the restart command ("null" for none), then the files to apply.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace spisotek::webupdate::helper {

struct HelperArguments {
    long processId = 0;              // may name no process, or be zero or negative
    bool logging = false;            // exactly "L"
    std::string restartCommand;      // empty when nothing is to be started
    std::vector<std::string> files;  // in the order given
};

// Nothing when argument 1 is missing or is not a whole decimal number (with an
// optional sign): the helper then does nothing at all. A missing restart
// command, an empty one and "null" all start nothing.
std::optional<HelperArguments> ParseHelperArguments(const std::vector<std::string>& arguments);

// The program and its arguments for a command line to start. A line that
// starts with a quote, or names no existing file before a blank, is split as
// the helper's own command line is; otherwise, as Windows reads an unquoted
// path with blanks, the shortest text before a blank that names an existing
// file is the program and the rest its arguments.
std::vector<std::string> SplitProgramCommand(const std::string& commandLine);

}  // namespace spisotek::webupdate::helper
