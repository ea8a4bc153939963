// Every command starts by bringing an interrupted update of its data folder
// to its end (rolled back, or finished when it had committed), so nothing
// ever reads or updates a folder that mixes two publications.
#pragma once

#include <string>

namespace spisotek::cli {

// Recovers `dir` and says in one line on standard error what was done;
// false (with a line saying so) when the folder could not be recovered.
bool RecoverDataFolder(const std::string& dir);

}  // namespace spisotek::cli
