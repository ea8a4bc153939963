// The restart hand-over end to end, with real processes: a stand-in
// application hands over with RestartApplication and ends; the helper the
// program carries is written out, waits for the application's process to
// end, applies the update and starts the new program, which leaves a mark.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "helper_test_support.h"
#include "restart_test_support.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate {
std::string_view UpdaterResource();

namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// The messages of the log lines, without their date and time.
Lines LoggedMessages(const std::string& path) {
    Lines messages;
    for (const std::string& line : testing::SplitLogLines(ReadFile(path))) {
        const size_t separator = line.find(" : ");
        messages.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
    }
    return messages;
}

bool WaitForFile(const std::string& path, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(HandoverTest, TheProgramCarriesACompressedHelper) {
    const std::string_view resource = UpdaterResource();
    ASSERT_GT(resource.size(), 14u);
    EXPECT_EQ(resource.substr(0, 10), std::string_view("SZDD\x88\xF0\x27\x33"
                                                       "Ae",
                                                       10));
}

// Plain folders, and a program folder and temp folder whose names hold
// blanks (a profile folder such as "Moje dokumenty").
class HandoverFoldersTest : public ::testing::TestWithParam<const char*> {};

TEST_P(HandoverFoldersTest, StandInApplicationHandsOverAndTheNewProgramStarts) {
    if (!testing::HaveGcab()) {
        GTEST_SKIP() << "gcab is not installed (scripts/bootstrap installs it)";
    }
    testing::TempDir top;
    const std::string folder = top.Path() + GetParam();
    fs::create_directories(folder);
    testing::PrivateRuntimeFolder runtime(GetParam());
    const std::string p = folder + "/";
    const std::string mark = p + "restarted";
    WriteFile(p + "spisotek", "#!/bin/sh\necho old program > \"" + mark + "\"\n");
    ::chmod((p + "spisotek").c_str(), 0755);
    WriteFile(p + "spisotek_NEW", "#!/bin/sh\n{ echo new program; pwd; echo \"$@\"; } > \"" + mark +
                                      ".tmp\"\n"
                                      "mv \"" +
                                      mark + ".tmp\" \"" + mark + "\"\n");
    fs::create_directories(p + "cabsrc");
    WriteFile(p + "cabsrc/tlo.jpg", "new picture");
    ASSERT_TRUE(testing::MakeCabinet(p + "cabsrc", p + "obrazki.cab", {"tlo.jpg"}));
    fs::create_directories(p + "pics");
    WriteFile(p + "pics/tlo.jpg", "old picture");
    WriteFile(p + "baza.dat", "old data");
    WriteFile(p + "baza.da_", CompressSzdd("new data", 't'));
    WriteFile(p + "dane.inf", "[FILES]\r\nCOUNT=1\r\nFILE1=obrazki.cab\r\nTARGET1={APP}\\pics\r\n");
    const std::string control =
        "[update]\r\ndate=19/06/2030\r\n[application]\r\nappupdate=1\r\nappname=spisotek\r\n"
        "appparam=--po-aktualizacji\r\nappcomps=spisotek_NEW dane.inf baza.da_\r\n";

    // The stand-in application: this test's code in a process of its own.
    const pid_t application = ::fork();
    ASSERT_GE(application, 0);
    if (application == 0) {
        int code = 1;
        {
            TWebUpdate engine;
            // Named, not entered: the helper must be started in it all the same.
            engine.SetDataFolder(folder);
            testing::RestartHost host;
            engine.SetUpdateHost(&host);
            engine.SetLogging(true);
            if (testing::ReadControl(engine, folder, control)) {
                engine.OnAppDoClose = [](TWebUpdate& sender) {
                    // Still running a while: the helper must wait for the end.
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                    sender.WriteLogLine("stand-in application ends");
                };
                engine.RestartApplication();
                code = host.questions.size() == 1 && host.quits == 0 ? 0 : 2;
            }
            engine.SetUpdateHost(nullptr);
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(application, &status, 0), application);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    ASSERT_TRUE(WaitForFile(mark, std::chrono::seconds(20))) << ReadFile(p + "WUPDATE.LOG");
    EXPECT_EQ(ReadFile(mark), "new program\n" + folder + "\n--po-aktualizacji\n");
    EXPECT_EQ(ReadFile(p + "pics/tlo.jpg"), "new picture");
    EXPECT_EQ(ReadFile(p + "baza.dat"), "new data");
    EXPECT_FALSE(fs::exists(p + "obrazki.cab"));
    EXPECT_FALSE(fs::exists(p + "spisotek_NEW"));
    struct stat info {};
    ASSERT_EQ(::stat((p + "spisotek").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    const std::string helper = runtime.TempFolder() + "upd.exe";
    const std::string quotedHelper =
        helper.find(' ') == std::string::npos ? helper : "\"" + helper + "\"";
    const std::string commandLine = quotedHelper + " " + std::to_string(application) + " L \"" +
                                    folder + "/spisotek --po-aktualizacji\" " +
                                    "spisotek_NEW dane.inf baza.da_";
    const Lines expected = {
        "[959] Restart app in directory : " + folder + " (Status:0) (Error:0)",
        "[958] Spawn " + commandLine + " (Status:0) (Error:0)",
        "stand-in application ends",
        "upd inf file dane.inf",
        "upd inf: obrazki.cab {APP}\\pics",
        "upd cab extract obrazki.cab " + folder + "/./pics/",
        "upd lzexpand baza.da_ ",
        "upd lzexpand dest. filename baza.dat",
        "upd restart " + folder + "/spisotek --po-aktualizacji",
    };
    const Lines logged = LoggedMessages(p + "WUPDATE.LOG");
    ASSERT_GE(logged.size(), expected.size());
    // The control file's own fetch reports come first.
    EXPECT_EQ(Lines(logged.end() - static_cast<long>(expected.size()), logged.end()), expected);
    EXPECT_TRUE(fs::exists(helper));
}

INSTANTIATE_TEST_SUITE_P(Folders, HandoverFoldersTest,
                         ::testing::Values("", "/Moje dokumenty/Spis TVK"));

}  // namespace
}  // namespace spisotek::webupdate
