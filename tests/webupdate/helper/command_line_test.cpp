
/*
 * Checks how the helper is started. ParseLaunchCommand splits the command line the engine writes
 * into arguments. ParseHelperArguments reads the process id, the logging flag, the restart command
 * and the file names from those arguments. SplitProgramCommand finds a program path that contains
 * blanks, and HelperLog appends dated lines to a log file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_support.h"
#include "webupdate/helper/helper_arguments.h"
#include "webupdate/helper/helper_log.h"
#include "webupdate/os/program_launcher.h"

namespace spisotek::webupdate::helper {
namespace {

using Args = std::vector<std::string>;

// The engine writes one command line; the helper receives these arguments.
TEST(HandOverCommandLineTest, BlanksSeparateAndQuotesGroup) {
    struct Case {
        const char* line;
        Args expected;
    };
    // Blanks and tabs end an argument only outside quotes. Quotes are dropped and join the text
    // around them, so a"b c"d gives ab cd. An empty pair of quotes still gives an empty argument,
    // and a quote left open runs to the end of the line.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"upd.exe 1234 X null", {"upd.exe", "1234", "X", "null"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"/tmp/my dir/upd.exe\" 77 L", {"/tmp/my dir/upd.exe", "77", "L"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\" x", {"", "x"}},
        {"\"unterminated quote", {"unterminated quote"}},
        {"x \"\"", {"x", ""}},
        {"\"C:\\App\\Prog.exe\" -x", {"C:\\App\\Prog.exe", "-x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::ParseLaunchCommand(c.line).arguments, c.expected) << c.line;
    }
}

TEST(HelperArgumentsTest, ProcessIdMustBeAWholeNumber) {
    struct Case {
        Args arguments;
        bool parses;
        long processId;
    };
    // The second argument must be a whole number as it stands: one optional sign, then digits
    // only. A leading blank, a trailing letter or a value out of range for a long all fail.
    const Case cases[] = {
        {{}, false, 0},
        {{"upd.exe"}, false, 0},
        {{"upd.exe", ""}, false, 0},
        {{"upd.exe", "abc"}, false, 0},
        {{"upd.exe", "12x"}, false, 0},
        {{"upd.exe", " 12"}, false, 0},
        {{"upd.exe", "99999999999999999999999"}, false, 0},
        {{"upd.exe", "1234"}, true, 1234},
        {{"upd.exe", "+7"}, true, 7},
        {{"upd.exe", "-5"}, true, -5},
        {{"upd.exe", "0"}, true, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseHelperArguments(c.arguments);
        ASSERT_EQ(parsed.has_value(), c.parses) << ::testing::PrintToString(c.arguments);
        if (parsed) {
            EXPECT_EQ(parsed->processId, c.processId);
        }
    }
}

TEST(HelperArgumentsTest, LoggingRestartAndFiles) {
    struct Case {
        Args arguments;
        bool logging;
        std::string restart;
        Args files;
    };
    // Only a third argument of exactly L turns logging on. The fourth argument is the restart
    // command unless it is the lowercase null, which means none; NULL is kept as a command. Every
    // argument after the fourth is a file to apply.
    const Case cases[] = {
        {{"upd.exe", "1"}, false, "", {}},
        {{"upd.exe", "1", "L"}, true, "", {}},
        {{"upd.exe", "1", "l"}, false, "", {}},
        {{"upd.exe", "1", "LL"}, false, "", {}},
        {{"upd.exe", "1", "X", "null"}, false, "", {}},
        {{"upd.exe", "1", "X", "NULL"}, false, "NULL", {}},
        {{"upd.exe", "1", "L", "/app/spisotek -x"}, true, "/app/spisotek -x", {}},
        {{"upd.exe", "1", "X", "null", "Prog.exe_NEW", "data.inf"},
         false,
         "",
         {"Prog.exe_NEW", "data.inf"}},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseHelperArguments(c.arguments);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->logging, c.logging) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed->restartCommand, c.restart);
        EXPECT_EQ(parsed->files, c.files);
    }
}

TEST(SplitProgramCommandTest, AnUnquotedProgramPathWithBlanksIsFoundAsWindowsFindsIt) {
    testing::TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("My Programs")));
    testing::WriteFile(dir.File("My Programs/spisotek"), "#!/bin/sh\n");
    const std::string program = dir.File("My Programs/spisotek");
    // The path with a blank names an existing file, so it is kept whole rather than split at the
    // blank. Arguments after it still split at blanks and group by quotes.
    EXPECT_EQ(SplitProgramCommand(program), (Args{program}));
    EXPECT_EQ(SplitProgramCommand(program + " -x \"a b\""), (Args{program, "-x", "a b"}));
    EXPECT_EQ(SplitProgramCommand("\"" + program + "\" -x"), (Args{program, "-x"}));
    // Nothing named by a shorter text: split at blanks as usual.
    EXPECT_EQ(SplitProgramCommand(dir.File("none here")), (Args{dir.File("none"), "here"}));
}

TEST(HelperLogTest, LineIsDateTimeSpaceColonSpaceMessage) {
    testing::TempDir dir;
    // The clock puts '.' between date parts and '-' between time parts, which gives the expected
    // lines below their shape.
    const testing::FixedClock clock(testing::At(2026, 1, 5, 9, 3, 7), '.', '-');
    HelperLog(true, clock, os::RealFileSystem::Instance(), dir.File("WUPDATE.LOG"))
        .Write("upd restart /app/spisotek");
    HelperLog(true, clock, os::RealFileSystem::Instance(), dir.File("WUPDATE.LOG"))
        .Write("upd inf file x.inf");
    // A log built with false writes nothing. Only the two lines above reach the file, in the order
    // written, each ended by CR LF.
    HelperLog(false, clock, os::RealFileSystem::Instance(), dir.File("WUPDATE.LOG"))
        .Write("never written");
    EXPECT_EQ(testing::ReadFile(dir.File("WUPDATE.LOG")),
              "05.01.2026 09-03-07 : upd restart /app/spisotek\r\n"
              "05.01.2026 09-03-07 : upd inf file x.inf\r\n");
}

TEST(HelperLogTest, AnUnwritableLogIsNoFailure) {
    testing::TempDir dir;
    const testing::FixedClock clock(testing::At(2026, 1, 5));
    // A folder in the log file's place can be neither opened nor created.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("WUPDATE.LOG")));
    // A log file that cannot be opened loses the line, and Write does not throw.
    EXPECT_NO_THROW(HelperLog(true, clock, os::RealFileSystem::Instance(), dir.File("WUPDATE.LOG"))
                        .Write("upd restart x"));
}

}  // namespace
}  // namespace spisotek::webupdate::helper
