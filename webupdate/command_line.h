// Command lines as the update engine writes them and the updater helper reads
// them: arguments separated by blanks, double quotes grouping an argument that
// holds blanks. The engine builds one text (it is what the log shows) and both
// sides turn it into arguments with SplitCommandLine, so the helper receives
// exactly the fields the engine meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace spisotek::webupdate {

// Splits at runs of blanks and tabs outside double quotes; the quotes
// themselves are removed ("a b"c is one argument a bc). A quoted empty text
// ("") is an empty argument; blanks alone give no arguments.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The text in double quotes when it contains a blank, as it stands otherwise.
std::string QuotedIfBlank(const std::string& text);

}  // namespace spisotek::webupdate
