// upd.exe: the updater helper (updater_helper.h).
#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "webupdate/helper/updater_helper.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    // The engine starts the helper in the data folder; from here on it is named.
    return spisotek::webupdate::helper::RunUpdaterHelper(
        arguments, spisotek::platform::CurrentFolder() + "/",
        spisotek::webupdate::os::PosixProgramLauncher::Instance(),
        spisotek::webupdate::helper::SystemProcessWaiter::Instance(),
        spisotek::webupdate::os::RealFileSystem::Instance(),
        spisotek::webupdate::os::SystemClock::Instance());
}
