// upd.exe: the updater helper (updater_helper.h).
#include <string>
#include <vector>

#include "webupdate/helper/updater_helper.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    return spisotek::webupdate::helper::RunUpdaterHelper(
        arguments, spisotek::webupdate::PosixProgramLauncher::Instance(),
        spisotek::webupdate::helper::SystemProcessWaiter::Instance(),
        spisotek::webupdate::os::RealFileSystem::Instance(),
        spisotek::webupdate::SystemClock::Instance());
}
