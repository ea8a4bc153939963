// --help as Debian's command-line programs answer it: the usage on standard
// output and exit status 0; a wrong command line keeps its usage on standard
// error and its error status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace spisotek::cli {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a built program without a display.
Outcome RunProgram(const std::string& program, std::vector<std::string> args) {
    QTemporaryDir scratch;
    const std::string out = scratch.filePath("out").toStdString();
    const std::string err = scratch.filePath("err").toStdString();
    args.insert(args.begin(), std::string(SPISOTEK_BIN_DIR) + "/" + program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome run;
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

TEST(HelpTest, HelpGoesToStandardOutputAndExitsZero) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* usage;  // what standard output begins with
        const char* mentions;
    } cases[] = {
        {"spisotek-cli", {"--help"}, "usage: spisotek-cli subscriber", "spisotek-cli(1)"},
        {"spisotek-cli", {"-h"}, "usage: spisotek-cli subscriber", "check-control"},
        {"spisotek-cli",
         {"subscriber", "--help"},
         "usage: spisotek-cli subscriber [--dir DIR] --surname S --locality L",
         "Exit status: 0 found"},
        {"spisotek-cli", {"company", "-h"}, "usage: spisotek-cli company", "--company C"},
        {"spisotek-cli",
         {"check-control", "--help"},
         "usage: spisotek-cli check-control FILE",
         "--verbose"},
        {"spisotek-cli",
         {"update", "--dir", "/nonexistent", "--help"},
         "usage: spisotek-cli update",
         "5 cancelled"},
        {"spisotek", {"--help"}, "usage: spisotek [--dir DIR]", "spisotek-cli"},
        {"spisotek-publish", {"--help"}, "usage: spisotek-publish --from DIR", "keygen"},
    };
    for (const auto& c : cases) {
        const Outcome run = RunProgram(c.program, c.args);
        SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind(c.usage, 0), 0u) << run.out;
        EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(HelpTest, AWrongCommandLineKeepsItsUsageOnStandardError) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* usage;
    } cases[] = {
        {{}, 64, "usage: spisotek-cli subscriber"},
        {{"bogus", "--help"}, 64, "usage: spisotek-cli subscriber"},
        {{"subscriber", "--bogus"}, 64, "usage: spisotek-cli subscriber [--dir DIR]"},
        {{"check-control"}, 64, "usage: spisotek-cli check-control FILE"},
        {{"update", "--bogus"}, 2, "usage: spisotek-cli update"},
    };
    for (const auto& c : cases) {
        const Outcome run = RunProgram("spisotek-cli", c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.rfind(c.usage, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace spisotek::cli
