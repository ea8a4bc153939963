// The real helper decides whose end it waits for: only the program that
// started it; a stray or recycled process id is refused at once or taken as
// the program's end, never waited on for ever.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "../test_support.h"
#include "webupdate/helper/process_waiter.h"
#include "webupdate/helper/updater_helper.h"

extern char** environ;

namespace spisotek::webupdate::helper {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// Starts the real helper in `folder` as a child of this process; its pid.
pid_t StartHelper(const std::string& folder, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, SPISOTEK_HELPER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The helper's exit code, or -1; a helper that is still waiting after a
// minute is killed rather than holding the suite.
int Finish(pid_t helper) {
    auto ended = std::async(std::launch::async, [helper] {
        int status = 0;
        ::waitpid(helper, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ::kill(helper, SIGKILL);
        ADD_FAILURE() << "the helper was still waiting";
    }
    return ended.get();
}

// A child that sleeps until killed; started before the helper.
pid_t Sleeper() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::pause();
        _exit(0);
    }
    return pid;
}

struct Case {
    const char* name;
    std::function<pid_t()> process;  // the id on the command line, set up before the helper
    bool applied;
};

TEST(HelperProcessCheckTest, OnlyTheProgramThatStartedTheHelperIsWaitedFor) {
    std::vector<pid_t> cleanup;
    const Case cases[] = {
        {"the system's first process", [] { return pid_t{1}; }, false},
        {"a live process that started before the helper and is not its parent",
         [&cleanup] {
             const pid_t pid = Sleeper();
             cleanup.push_back(pid);
             return pid;
         },
         false},
        {"an id that names no process",
         [] {
             const pid_t pid = ::fork();
             if (pid == 0) {
                 _exit(0);
             }
             ::waitpid(pid, nullptr, 0);
             return pid;
         },
         true},
        {"a program that ended and was not yet reaped",
         [&cleanup] {
             const pid_t pid = ::fork();
             if (pid == 0) {
                 _exit(0);
             }
             // A zombie until the end of the test.
             siginfo_t info{};
             ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
             cleanup.push_back(pid);
             return pid;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string folder = dir.Path() + "/";
        WriteFile(folder + "a.txt", "old");
        WriteFile(folder + "a.txt_NEW", "new");
        const pid_t process = c.process();
        const pid_t helper = StartHelper(
            folder, {SPISOTEK_HELPER, std::to_string(process), "X", "null", "a.txt_NEW"});
        ASSERT_GT(helper, 0);
        const int code = Finish(helper);
        if (c.applied) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(ReadFile(folder + "a.txt"), "new");
            EXPECT_FALSE(fs::exists(folder + "WUPDATE.LOG"));
        } else {
            EXPECT_EQ(code, kNotOurProgramExit);
            EXPECT_EQ(ReadFile(folder + "a.txt"), "old");
            EXPECT_EQ(ReadFile(folder + "a.txt_NEW"), "new");
            // Logged although the command line did not ask for a log.
            EXPECT_NE(ReadFile(folder + "WUPDATE.LOG")
                          .find(" : upd refused: process " + std::to_string(process) +
                                " is not the program that started the helper"),
                      std::string::npos)
                << ReadFile(folder + "WUPDATE.LOG");
        }
    }
    for (const pid_t pid : cleanup) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// The program starts the helper and is still running a while: the helper
// waits for its end before it touches a file.
TEST(HelperProcessCheckTest, TheProgramThatStartedTheHelperIsWaitedFor) {
    testing::TempDir dir;
    const std::string folder = dir.Path() + "/";
    WriteFile(folder + "a.txt", "old");
    WriteFile(folder + "a.txt_NEW", "new");
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        const pid_t helper = StartHelper(
            folder, {SPISOTEK_HELPER, std::to_string(::getpid()), "X", "null", "a.txt_NEW"});
        // Time for a helper that does not wait to do the wrong thing.
        ::usleep(400 * 1000);
        const bool untouched = ReadFile(folder + "a.txt") == "old";
        _exit(helper > 0 && untouched ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "applied before the end";
    for (int i = 0; i < 2000 && ReadFile(folder + "a.txt") != "new"; ++i) {
        ::usleep(10 * 1000);
    }
    EXPECT_EQ(ReadFile(folder + "a.txt"), "new");
}

// An id that a process started after the helper holds was the program's, taken
// again after the program ended: there is nothing left to wait for.
TEST(HelperProcessCheckTest, AnIdTakenAfterTheHelperStartedIsNotWaitedFor) {
    const pid_t later = Sleeper();  // started after this process, which plays the helper
    ASSERT_GT(later, 0);
    auto waited = std::async(
        std::launch::async, [later] { return SystemProcessWaiter::Instance().WaitForExit(later); });
    const bool returned = waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::kill(later, SIGKILL);
    ::waitpid(later, nullptr, 0);
    ASSERT_TRUE(returned);
    EXPECT_EQ(waited.get(), WaitOutcome::kEnded);
    for (long id : {-1L, 0L, 4194304L * 8, 99999999999L}) {
        EXPECT_EQ(SystemProcessWaiter::Instance().WaitForExit(id), WaitOutcome::kEnded) << id;
    }
    EXPECT_EQ(SystemProcessWaiter::Instance().WaitForExit(1), WaitOutcome::kNotOurProgram);
}

}  // namespace
}  // namespace spisotek::webupdate::helper
