// The fetched control file: the bytes as they were received, and those same
// bytes read under the profile-file rules.
//
// Made once per fetch and never changed, and never read again from any file:
// whatever a later step decides (the signature, the version check, the file
// list, the actions) reads these bytes, so another process cannot change
// what this run obeys between the check and the use.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "webupdate/format/profile_file.h"

namespace spisotek::webupdate {

class ControlFile {
  public:
    explicit ControlFile(std::string bytes)
        : bytes_(std::move(bytes)), profile_(format::ProfileFile::FromText(bytes_)) {}

    const std::string& Bytes() const { return bytes_; }
    const format::ProfileFile& Profile() const { return profile_; }

    // Far above any honest control file; a larger one is refused while it arrives.
    static constexpr std::int64_t kMaxBytes = 1024 * 1024;

  private:
    std::string bytes_;
    format::ProfileFile profile_;
};

}  // namespace spisotek::webupdate
