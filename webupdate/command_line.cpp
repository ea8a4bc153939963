/*
 * Splits a command line into arguments at unquoted blanks and tabs, dropping the double quotes,
 * and quotes a text that holds a space so that splitting gives it back as one argument.
 */
#include "webupdate/command_line.h"

namespace spisotek::webupdate {

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char c : commandLine) {
        // A quote marks an argument as begun even when nothing follows it, which is how "" yields
        // an empty argument.
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) {
                // An argument is emitted only when one has begun, so runs of blanks produce no
                // empty arguments.
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

// Only a space triggers the quotes; the text is not otherwise escaped.
std::string QuotedIfBlank(const std::string& text) {
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

}  // namespace spisotek::webupdate
