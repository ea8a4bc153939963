// Running a test in another collation locale.
//
// The user's collator is chosen once per process from the environment, so a
// test that needs another locale runs itself again in a child process with
// LC_ALL set to it, and passes when the child passes. Usage, first thing in
// a test body:
//
//     if (!test::InLocale("cs_CZ.UTF-8")) return;  // the child ran the body
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace spisotek::test {

// True in the process that should run the test body (its LC_ALL names the
// locale); otherwise runs the current test in a child in that locale,
// checks that it passed and returns false.
inline bool InLocale(const std::string& locale) {
    const char* current = std::getenv("LC_ALL");
    if (current != nullptr && locale == current) {
        return true;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("LC_ALL=", 0) != 0 && variable.rfind("LC_COLLATE=", 0) != 0 &&
            variable.rfind("LANG=", 0) != 0) {
            variables.push_back(variable);
        }
    }
    variables.push_back("LC_ALL=" + locale);
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::vector<char*> argv = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            return false;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed in the child process with LC_ALL=" << locale;
    return false;
}

}  // namespace spisotek::test
