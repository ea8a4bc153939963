/*
 * Reads the helper's positional command line into HelperArguments, and splits a restart command
 * into a program and its arguments. The split tests growing prefixes of the line with stat, and
 * falls back to os::ParseLaunchCommand when none names a file.
 */
#include "webupdate/helper/helper_arguments.h"

#include <sys/stat.h>

#include <charconv>

#include "webupdate/os/program_launcher.h"

namespace spisotek::webupdate::helper {

std::optional<HelperArguments> ParseHelperArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    const std::string& id = arguments[1];
    std::string_view digits = id;
    // from_chars takes no "+", so one is stripped here. Empty digits, an overflowing number or any
    // trailing character refuse the whole command line.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    HelperArguments parsed;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), parsed.processId);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // Only exactly "L" turns logging on; "l" or a missing argument leaves it off.
    parsed.logging = arguments.size() > 2 && arguments[2] == "L";
    if (arguments.size() > 3 && arguments[3] != "null") {
        parsed.restartCommand = arguments[3];
    }
    for (size_t i = 4; i < arguments.size(); ++i) {
        parsed.files.push_back(arguments[i]);
    }
    return parsed;
}

std::vector<std::string> SplitProgramCommand(const std::string& commandLine) {
    if (!commandLine.empty() && commandLine.front() != '"') {
        // Prefixes end at each blank in turn from the left, with the whole line tried last:
        // "/opt/my app/run -q" tries "/opt/my" before "/opt/my app/run". The first prefix that is
        // a regular file wins, so folders never match, and the text after its blank is split by
        // ParseLaunchCommand.
        for (size_t end = commandLine.find(' ');; end = commandLine.find(' ', end + 1)) {
            const std::string program = commandLine.substr(0, end);
            struct stat info {};
            if (::stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                std::vector<std::string> result{program};
                if (end != std::string::npos) {
                    for (std::string& argument :
                         os::ParseLaunchCommand(commandLine.substr(end + 1)).arguments) {
                        result.push_back(std::move(argument));
                    }
                }
                return result;
            }
            if (end == std::string::npos) {
                break;
            }
        }
    }
    return os::ParseLaunchCommand(commandLine).arguments;
}

}  // namespace spisotek::webupdate::helper
