// The updater helper as the fault-injection test runs it: the same library
// over a file system that kills the process with SIGKILL just before the
// change to a file the test chooses.
//
//   SPISOTEK_KILL_AT=N       die before the Nth rename or delete (from 1)
//   SPISOTEK_STEP_COUNT=F    when it ends normally, write the number of
//                            renames and deletes it made to the file F
//
// Every change the helper makes to a file it puts in place is a rename or a
// delete, so the kill points cover every state a target can be left in. The
// 500 ms pause after waiting is skipped: it protects nothing here, and the
// test runs the helper many times.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "webupdate/helper/updater_helper.h"

namespace {

using spisotek::webupdate::os::FileSystem;
using spisotek::webupdate::os::RealFileSystem;
using spisotek::webupdate::os::TempFile;

class KillingFileSystem final : public FileSystem {
  public:
    explicit KillingFileSystem(long killAt) : killAt_(killAt) {}
    long Steps() const { return steps_; }

    std::optional<TempFile> CreateTempFile(const std::string& directory) override {
        return real_.CreateTempFile(directory);
    }
    bool WriteAll(int fd, const char* data, std::size_t size) override {
        return real_.WriteAll(fd, data, size);
    }
    bool Close(int fd) override { return real_.Close(fd); }
    bool Rename(const std::string& from, const std::string& to) override {
        Step();
        return real_.Rename(from, to);
    }
    bool Remove(const std::string& path) override {
        Step();
        return real_.Remove(path);
    }
    std::optional<std::vector<std::string>> List(const std::string& folder) override {
        return real_.List(folder);
    }
    int OpenForAppend(const std::string& path) override { return real_.OpenForAppend(path); }
    std::optional<std::string> Read(const std::string& path, std::size_t limit) override {
        return real_.Read(path, limit);
    }
    bool MakeFolder(const std::string& path) override { return real_.MakeFolder(path); }
    bool Sync(int fd) override { return real_.Sync(fd); }
    std::optional<spisotek::webupdate::os::FileInfo> Status(const std::string& path) override {
        return real_.Status(path);
    }
    bool HardLink(const std::string& existing, const std::string& name) override {
        return real_.HardLink(existing, name);
    }
    bool MakeSymbolicLink(const std::string& contents, const std::string& name) override {
        return real_.MakeSymbolicLink(contents, name);
    }
    std::optional<std::string> ReadSymbolicLink(const std::string& path) override {
        return real_.ReadSymbolicLink(path);
    }
    bool RemoveFolder(const std::string& path) override {
        Step();
        return real_.RemoveFolder(path);
    }
    bool SetMode(const std::string& path, unsigned mode) override {
        return real_.SetMode(path, mode);
    }
    bool SyncPath(const std::string& path) override { return real_.SyncPath(path); }
    std::optional<std::uint64_t> FreeSpace(const std::string& path) override {
        return real_.FreeSpace(path);
    }

  private:
    void Step() {
        if (++steps_ == killAt_) {
            ::raise(SIGKILL);
        }
    }

    RealFileSystem& real_ = RealFileSystem::Instance();
    long killAt_;
    long steps_ = 0;
};

class NoPauseWaiter final : public spisotek::webupdate::helper::ProcessWaiter {
  public:
    spisotek::webupdate::helper::WaitOutcome WaitForExit(long processId) override {
        return spisotek::webupdate::helper::SystemProcessWaiter::Instance().WaitForExit(processId);
    }
    void Sleep(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    const char* killAt = std::getenv("SPISOTEK_KILL_AT");
    KillingFileSystem fs(killAt != nullptr ? std::atol(killAt) : 0L);
    NoPauseWaiter waiter;
    const int result = spisotek::webupdate::helper::RunUpdaterHelper(
        std::vector<std::string>(argv, argv + argc), spisotek::platform::CurrentFolder() + "/",
        spisotek::webupdate::os::PosixProgramLauncher::Instance(), waiter, fs,
        spisotek::webupdate::os::SystemClock::Instance());
    if (const char* countFile = std::getenv("SPISOTEK_STEP_COUNT")) {
        std::ofstream(countFile) << fs.Steps();
    }
    return result;
}
