// The helper acts only on files inside the folders it was given: a name from
// its command line or from an instruction file is a path relative to the
// working folder (or to an instruction file's target folder), never one that
// climbs out through "..", starts at the root or a drive, or passes through a
// symbolic link. The target folder an instruction file names is taken as
// meant, links and all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spisotek::webupdate::helper {

// The name with "\" read as "/"; nothing when it is empty, absolute ("/...",
// "X:..."), names a folder (ends in "/") or has a ".." part.
std::optional<std::string> RelativeName(std::string_view name);

// Whether a folder on the way from `base` ("" or ending in "/") to
// base + relative is a symbolic link; with `lastToo` the last part counts
// as well. Parts that do not exist are not links.
bool CrossesSymlink(const std::string& base, const std::string& relative, bool lastToo);

}  // namespace spisotek::webupdate::helper
