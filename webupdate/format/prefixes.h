// Path prefixes: the names in braces ({APP}, {TMP}, {PF}, {WIN}, {SYS}) that
// control files and the helper's instruction files write in place of
// folders. The engine (TWebUpdate::ExpandPrefixes, which lets its host
// change the text first) and the updater helper expand them alike.
//
// Pure text rules: which folder a name stands for is given by the caller
// (PrefixFolders), so nothing here asks the system.
#pragma once

#include <functional>
#include <string>

namespace spisotek::webupdate::format {

// The folders the known names stand for; an empty one makes its name unknown.
struct PrefixFolders {
    std::string app;  // {APP}: the data folder
    std::string tmp;  // {TMP}: the user's private temp folder
    std::string pf;   // {PF}: the program-files folder
};

// A folder as a marker inserts it: with a trailing separator, then the
// separator dropped again after a drive ("C:/WINDOWS") or a dot added
// otherwise ("/opt/."; a root "C:/" becomes "C:/.").
std::string NormalisePrefixFolder(std::string folder);

// The folder a prefix name (upper case, without braces) stands for,
// normalised; empty for names with no folder, {WIN} and {SYS} among them.
std::string PrefixPath(const std::string& name, const PrefixFolders& folders);

// Scans left to right; a name in braces whose folder (by `prefixPath`, given
// the name upper-cased) is not empty is replaced by it, and scanning goes on
// after the inserted folder, so a folder whose own name holds braces is never
// expanded again. Anything else stays as it is.
std::string ExpandPrefixText(std::string value,
                             const std::function<std::string(const std::string&)>& prefixPath);

}  // namespace spisotek::webupdate::format
