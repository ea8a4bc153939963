// --help as Debian's command-line programs answer it: the usage on standard
// output and exit status 0; a wrong command line keeps its usage on standard
// error and its error status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace spisotek::cli {
namespace {

using spisotek::testing::ProgramRun;

// Starts each built program as a child process and inspects its status and both streams. RunBuilt
// places the named program's path in the build's binary folder before the arguments and runs it to
// completion. The first test goes through each help form of each program and of each spisotek-cli
// command; the second goes through command lines that must be refused. Both match the usage line
// only at the very start of the stream it belongs on and require the other stream to be empty.
ProgramRun RunBuilt(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), std::string(SPISOTEK_BIN_DIR) + "/" + program);
    return spisotek::testing::RunProgram(std::move(args));
}

TEST(HelpTest, HelpGoesToStandardOutputAndExitsZero) {
    // A help request after a command gives that command's usage; in the update case it still wins
    // over a --dir naming a folder that does not exist. mentions is a phrase that must appear
    // anywhere in the help.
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
        const ProgramRun run = RunBuilt(c.program, c.args);
        // Several cases share a program, so each failure is labelled with the program and its
        // first argument.
        SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
        EXPECT_EQ(run.status, 0) << run.err;
        // rfind starting at position 0 can only match at the start, so a result of 0 means
        // standard output begins with the usage line.
        EXPECT_EQ(run.out.rfind(c.usage, 0), 0u) << run.out;
        EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(HelpTest, AWrongCommandLineKeepsItsUsageOnStandardError) {
    // No arguments or an unknown command give the general usage with status 64; an unknown update
    // option gives status 2 with the update usage.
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
        const ProgramRun run = RunBuilt("spisotek-cli", c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // The same start-of-string check, here on standard error.
        EXPECT_EQ(run.err.rfind(c.usage, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace spisotek::cli
