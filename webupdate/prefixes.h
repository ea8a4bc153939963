// Path prefixes: the names in braces ({APP}, {TMP}, {PF}, {WIN}, {SYS}) that
// control files and the helper's instruction files write in place of
// folders. The engine (TWebUpdate::ExpandPrefixes, which lets its host
// change the text first) and the updater helper expand them alike.
#pragma once

#include <functional>
#include <string>

namespace spisotek::webupdate {

// The folder a prefix name (upper case, without braces) stands for,
// normalised as it is inserted: "{APP}" the current folder, "{TMP}" the
// user's private temp folder, "{PF}" /opt, each followed by "/." (a drive
// path keeps no separator). Empty for names with no folder here, {WIN} and
// {SYS} among them.
std::string DefaultPrefixPath(const std::string& name);

// Scans left to right; a name in braces whose folder (by `prefixPath`, given
// the name upper-cased) is not empty is replaced by it, and scanning goes on
// after the inserted folder, so a folder whose own name holds braces is never
// expanded again. Anything else stays as it is.
std::string ExpandPrefixText(std::string value,
                             const std::function<std::string(const std::string&)>& prefixPath);

}  // namespace spisotek::webupdate
