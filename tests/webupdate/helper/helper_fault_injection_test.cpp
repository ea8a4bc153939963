// The updater helper killed at every step of a realistic update and started
// again with the same command line: every target is at each moment either
// the complete old or the complete new file, and the second run completes
// the update.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../test_support.h"
#include "helper_test_support.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate::helper {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// Runs a program in `folder` with extra environment settings; its wait status.
int RunIn(const std::string& folder, const std::vector<std::string>& arguments,
          const std::map<std::string, std::string>& environment = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

// The id of a process that has ended and been reaped.
long EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        _exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// Distinct, not very compressible content of a given length.
std::string Content(const std::string& seed, size_t length) {
    std::string text;
    unsigned state = static_cast<unsigned>(std::hash<std::string>{}(seed));
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        text += static_cast<char>('a' + (state >> 16) % 26);
        if (text.size() % 61 == 0) {
            text += seed;
        }
    }
    return text.substr(0, length);
}

struct Target {
    std::string path;
    std::string oldContent;
    std::string newContent;
};

// A program folder holding an update: two new copies, an instruction file
// naming a cabinet and a new copy for other folders, and an SZDD file.
class Scenario {
  public:
    explicit Scenario(const std::string& folder) : folder_(folder) {
        const std::string f = folder + "/";
        fs::create_directories(f + "pics/sub");
        fs::create_directories(f + "lists");
        fs::create_directories(f + "cabsrc/sub");
        Add("spisotek", 70000);
        ::chmod((f + "spisotek").c_str(), 0755);
        WriteFile(f + "spisotek_NEW", targets_.back().newContent);
        Add("libzorvan.so", 9000);
        WriteFile(f + "libzorvan.so_NEW", targets_.back().newContent);
        Add("pics/tlo.jpg", 30000);
        WriteFile(f + "cabsrc/tlo.jpg", targets_.back().newContent);
        Add("pics/sub/banner.jpg", 12000);
        WriteFile(f + "cabsrc/sub/banner.jpg", targets_.back().newContent);
        Add("lists/miejscowosci.dat", 5000);
        WriteFile(f + "miejscowosci.dat_NEW", targets_.back().newContent);
        Add("baza.dat", 50000);
        WriteFile(f + "baza.da_", CompressSzdd(targets_.back().newContent, 't'));
        WriteFile(f + "dane.inf",
                  "[FILES]\r\nCOUNT=2\r\nFILE1=obrazki.cab\r\nTARGET1={APP}\\pics\r\n"
                  "FILE2=miejscowosci.dat_NEW\r\nTARGET2={APP}\\lists\r\n");
    }

    bool MakeCabinet() const {
        return testing::MakeCabinet(folder_ + "/cabsrc", folder_ + "/obrazki.cab",
                                    {"tlo.jpg", "sub/banner.jpg"});
    }

    std::vector<std::string> Arguments(const std::string& helper, long processId) const {
        return {helper,         std::to_string(processId), "L",        "null",
                "spisotek_NEW", "libzorvan.so_NEW",        "dane.inf", "baza.da_"};
    }

    // "" when every target is complete old or complete new (or, with
    // `onlyNew`, complete new); otherwise what is wrong.
    std::string Check(bool onlyNew) const {
        std::string problems;
        for (const Target& target : targets_) {
            const std::string path = folder_ + "/" + target.path;
            if (!fs::exists(path)) {
                problems += target.path + " missing; ";
                continue;
            }
            const std::string content = ReadFile(path);
            if (content != target.newContent && (onlyNew || content != target.oldContent)) {
                problems += target.path + " has " + std::to_string(content.size()) +
                            " bytes of neither version; ";
            }
        }
        struct stat info {};
        if (onlyNew && (::stat((folder_ + "/spisotek").c_str(), &info) != 0 ||
                        (info.st_mode & 0777) != 0755)) {
            problems += "spisotek lost its permissions; ";
        }
        return problems;
    }

  private:
    void Add(const std::string& path, size_t length) {
        targets_.push_back({path, Content("old " + path, length), Content("new " + path, length)});
        WriteFile(folder_ + "/" + path, targets_.back().oldContent);
    }

    std::string folder_;
    std::vector<Target> targets_;
};

TEST(HelperFaultInjectionTest, KilledAtEveryStepAndRunAgainTheUpdateCompletes) {
    if (!testing::HaveGcab()) {
        GTEST_SKIP() << "gcab is not installed (scripts/bootstrap installs it)";
    }
    // How many steps a whole run takes.
    testing::TempDir probe;
    Scenario full(probe.Path());
    ASSERT_TRUE(full.MakeCabinet());
    const std::string countFile = probe.File("steps");
    ASSERT_EQ(RunIn(probe.Path(), full.Arguments(SPISOTEK_KILLABLE_HELPER, EndedProcessId()),
                    {{"SPISOTEK_STEP_COUNT", countFile}}),
              0);
    ASSERT_EQ(full.Check(true), "");
    const long steps = std::stol(ReadFile(countFile));
    // Three new copies, two extracted files, the cabinet's deletion and the
    // expansion at the very least: otherwise the kill switch misses steps.
    ASSERT_GE(steps, 7);

    for (long killAt = 1; killAt <= steps; ++killAt) {
        SCOPED_TRACE("killed before step " + std::to_string(killAt));
        testing::TempDir dir;
        Scenario scenario(dir.Path());
        ASSERT_TRUE(scenario.MakeCabinet());
        const long processId = EndedProcessId();
        const int status =
            RunIn(dir.Path(), scenario.Arguments(SPISOTEK_KILLABLE_HELPER, processId),
                  {{"SPISOTEK_KILL_AT", std::to_string(killAt)}});
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(scenario.Check(false), "");
        // The real helper, started again with the same command line.
        ASSERT_EQ(RunIn(dir.Path(), scenario.Arguments(SPISOTEK_HELPER, processId)), 0);
        EXPECT_EQ(scenario.Check(true), "");
    }
}

TEST(HelperFaultInjectionTest, ACompletedUpdateRunAgainStaysComplete) {
    if (!testing::HaveGcab()) {
        GTEST_SKIP() << "gcab is not installed (scripts/bootstrap installs it)";
    }
    testing::TempDir dir;
    Scenario scenario(dir.Path());
    ASSERT_TRUE(scenario.MakeCabinet());
    const long processId = EndedProcessId();
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(RunIn(dir.Path(), scenario.Arguments(SPISOTEK_HELPER, processId)), 0);
        EXPECT_EQ(scenario.Check(true), "") << "run " << run;
    }
    // The second run says what it could not find; nothing else changed.
    const std::string log = ReadFile(dir.File("WUPDATE.LOG"));
    EXPECT_NE(log.find(" : upd io error 2 in rename file:spisotek\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : upd lzexpand dest. filename baza.dat\r\n"), std::string::npos);
}

TEST(HelperProgramTest, CommandLinesWithoutAProcessIdChangeNothing) {
    testing::TempDir dir;
    WriteFile(dir.File("Prog.exe"), "old");
    WriteFile(dir.File("Prog.exe_NEW"), "new");
    const std::vector<std::vector<std::string>> cases = {
        {SPISOTEK_HELPER},
        {SPISOTEK_HELPER, ""},
        {SPISOTEK_HELPER, "12ab", "L", "null", "Prog.exe_NEW"},
    };
    for (const auto& arguments : cases) {
        const int status = RunIn(dir.Path(), arguments);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ReadFile(dir.File("Prog.exe")), "old");
    EXPECT_EQ(ReadFile(dir.File("Prog.exe_NEW")), "new");
    EXPECT_FALSE(fs::exists(dir.File("WUPDATE.LOG")));
}

TEST(HelperProgramTest, MissingFilesAreLoggedAndTheRestIsApplied) {
    testing::TempDir dir;
    WriteFile(dir.File("Prog.exe"), "old");
    WriteFile(dir.File("Prog.exe_NEW"), "new");
    ASSERT_EQ(RunIn(dir.Path(), {SPISOTEK_HELPER, std::to_string(EndedProcessId()), "L", "null",
                                 "gone.exe_NEW", "gone.inf", "gone.cab", "Prog.exe_NEW"}),
              0);
    EXPECT_EQ(ReadFile(dir.File("Prog.exe")), "new");
    const std::string log = ReadFile(dir.File("WUPDATE.LOG"));
    for (const char* message :
         {" : upd io error 2 in rename file:gone.exe\r\n", " : upd inf file gone.inf\r\n",
          " : upd io error 2 in inf file:gone.inf\r\n", " : upd cab extract gone.cab \r\n",
          " : upd io error 2 in cab extract file:gone.cab\r\n"}) {
        EXPECT_NE(log.find(message), std::string::npos) << message << "\n" << log;
    }
}

}  // namespace
}  // namespace spisotek::webupdate::helper
