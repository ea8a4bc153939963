// The updater helper as the fault-injection test runs it: the same library,
// linked with rename and unlink wrapped (-Wl,--wrap), so that it kills itself
// with SIGKILL just before the change to a file the test chooses.
//
//   SPISOTEK_KILL_AT=N       die before the Nth rename or unlink (from 1)
//   SPISOTEK_STEP_COUNT=F    when it ends normally, write the number of
//                            renames and unlinks it made to the file F
//
// Every change the helper makes to a file it puts in place is a rename or an
// unlink, so the kill points cover every state a target can be left in. The
// 500 ms pause after waiting is skipped: it protects nothing here, and the
// test runs the helper many times.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "webupdate/helper/updater_helper.h"

namespace {

long steps = 0;

void Step() {
    ++steps;
    static const long killAt = [] {
        const char* value = std::getenv("SPISOTEK_KILL_AT");
        return value != nullptr ? std::atol(value) : 0L;
    }();
    if (steps == killAt) {
        ::raise(SIGKILL);
    }
}

class NoPauseLauncher final : public spisotek::webupdate::ProcessLauncher {
  public:
    int StartDetached(const std::vector<std::string>& arguments) override {
        return real_.StartDetached(arguments);
    }
    std::optional<int> RunAndWait(const std::vector<std::string>& arguments) override {
        return real_.RunAndWait(arguments);
    }
    void WaitForExit(long processId) override { real_.WaitForExit(processId); }
    void Sleep(int) override {}

  private:
    spisotek::webupdate::SystemProcessLauncher real_;
};

}  // namespace

extern "C" {
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);

int __wrap_rename(const char* from, const char* to) {
    Step();
    return __real_rename(from, to);
}

int __wrap_unlink(const char* path) {
    Step();
    return __real_unlink(path);
}
}

int main(int argc, char** argv) {
    NoPauseLauncher launcher;
    const int result = spisotek::webupdate::helper::RunUpdaterHelper(
        std::vector<std::string>(argv, argv + argc), launcher,
        spisotek::webupdate::SystemClock::Instance());
    if (const char* countFile = std::getenv("SPISOTEK_STEP_COUNT")) {
        std::ofstream(countFile) << steps;
    }
    return result;
}
