// The program folder: where the running executable lives, with a trailing
// "/". The program's data, lists, pictures and helper sit beside it, as in a
// portable install; the window and the command line find them the same way.
#pragma once

#include <string>

namespace spisotek::platform {

// The executable's folder ("./" when the system cannot tell).
std::string ProgramFolder();

// The process's working folder, without a trailing "/"; empty when the
// system cannot tell (the folder was removed, or its path is absurdly long).
std::string CurrentFolder();

}  // namespace spisotek::platform
