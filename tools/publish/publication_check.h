#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "tools/publish/publication.h"

namespace spisotek::publish {

// Reads a written control file back the way a client's update engine reads it (the engine's
// own profile reader, CheckVersion, BuildFileList and CheckFileList, with the settings the
// program gives its engine) and checks that it offers what `publication` means to publish:
//  - to a client folder with no data: the update, and every file with its address, flags,
//    size and description;
//  - to a client folder that holds this publication's files (written at `now`): nothing;
//  - to a client that holds `previous` (when given): exactly the files that changed.
// The client folders are made in a private temporary folder and removed again. Throws
// PublishError saying what differs.
void CheckPublication(const std::string& controlPath, const Publication& publication,
                      const std::optional<Publication>& previous, std::time_t now);

}  // namespace spisotek::publish
