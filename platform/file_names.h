// File names written for Windows, read on this system.
//
// Control files and instruction files name local files the Windows way: "\"
// as separator and letters in any case, because Windows ignores case. Here
// "\" is read as "/" (ToSlashes), and a name that does not exist as written
// is found by one rule (ExistingPath), used wherever such a name is opened:
// folder by folder, a component that exists as written is kept; otherwise
// the entries of its folder are compared with it after Windows-1250
// upper-casing, and the one entry that matches is taken. Two or more
// matches are never guessed between: an update must not read or replace a
// file it was not given.
#pragma once

#include <optional>
#include <string>

namespace spisotek::platform {

// The one entry of `folder` ("" is the working folder) whose name equals
// `name` after Windows-1250 upper-casing; nothing when there is none or more
// than one (then `ambiguous`, when given, is set).
std::optional<std::string> MatchingEntry(const std::string& folder, const std::string& name,
                                         bool* ambiguous = nullptr);

// Reads "\" in a Windows path as "/".
std::string ToSlashes(std::string path);

// The path under which the named file is found, by the rule above. The path
// comes back unchanged when it exists as written or a component matches
// nothing or more than one entry.
std::string ExistingPath(const std::string& path);

}  // namespace spisotek::platform
