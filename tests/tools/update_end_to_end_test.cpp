// The operator's whole road: spisotek-publish writes a site, a real nginx with the operator's
// server block serves it, and a client's `spisotek-cli update` takes the update into its data
// folder, where `spisotek-cli subscriber` finds the new entries.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/cp1250.h"
#include "publish_test_support.h"
#include "support/nginx_server.h"

namespace spisotek::publish::test {
namespace {

using spisotek::testing::NginxServer;

std::string Cli() {
    return std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli";
}

class UpdateEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        spisotek::testing::OpenToNginx(scratch_.Path());
        site_ = scratch_.Sub("site");
        client_ = scratch_.Sub("client");
        server_ = std::make_unique<NginxServer>(site_, scratch_.Sub("nginx"));
        server_->SetBasicAuth({{"abonent", "tajne"}});
        StartForTest(*server_);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        Configure("tajne");
    }

    // The client's settings beside its data: the server's address and its credentials.
    void Configure(const std::string& password) {
        WriteFile(client_ + "/spisotek.ini",
                  "[update]\r\nurl=" + server_->Url("/softupdate/spisotek/spisotek.inf") +
                      "\r\nuser=abonent\r\npassword=" + password + "\r\n");
    }

    void PublishFrom(const std::string& dir) {
        const RunResult published =
            RunProgram({PublishProgram(), "--from", dir, "--to", site_, "--base-url",
                        server_->Url(""), "--compress", "--descr", "Nowe dane"});
        ASSERT_EQ(published.exitCode, 0) << published.output;
    }

    RunResult Update() { return RunProgram({Cli(), "update", "--dir", client_, "--yes"}); }

    // `spisotek-cli subscriber` in the client folder; Windows-1250 arguments.
    int Search(const std::string& surname, const std::string& locality) {
        return RunProgram({Cli(), "subscriber", "--dir", client_, "--surname",
                           platform::Cp1250ToUtf8(surname), "--locality",
                           platform::Cp1250ToUtf8(locality), "--text"})
            .exitCode;
    }

    // A directory that is `from` with one more subscriber.
    std::string WithEntry(const std::string& from, const std::string& name,
                          const std::string& line) {
        const std::string dir = scratch_.Sub(name);
        std::filesystem::copy(from, dir, std::filesystem::copy_options::recursive);
        std::ofstream(dir + "/baza.dat", std::ios::binary | std::ios::app) << line << "\r\n";
        return dir;
    }

    ScratchDir scratch_;
    std::string site_, client_;
    std::unique_ptr<NginxServer> server_;
};

const char* const kTables[] = {"baza.dat", "baza_firm.dat", "firmy_2.dat", "miejscowosci.dat",
                               "firmy.dat"};

TEST_F(UpdateEndToEndTest, PublishServeUpdateAndSearch) {
    // 1. Directory A to a client with no data: every file arrives and a search finds A.
    const std::string a = MakeDirectory(scratch_, "A");
    PublishFrom(a);
    RunResult run = Update();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* name : kTables) {
        EXPECT_EQ(ReadFile(client_ + "/" + name), ReadFile(a + "/" + name)) << name;
    }
    std::istringstream lines(ReadFile(a + "/baza.dat"));
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    std::vector<std::string> fields;
    std::istringstream values(first);
    for (std::string value; std::getline(values, value, '\t');) {
        fields.push_back(value);
    }
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(Search(fields[2], fields[3]), 0);  // nazwisko, miasto

    // 2. B, one new entry in one table: only that file is fetched.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string b =
        WithEntry(a, "B", "999001\tJan\tZUPE\xA3NIENOWY\tKrak\xF3w\tD\xA3UGA 1\t12 345 67 89");
    EXPECT_NE(Search("ZUPE\xA3NIENOWY", "Krak\xF3w"), 0);
    PublishFrom(b);
    const auto untouched = std::filesystem::last_write_time(client_ + "/firmy.dat");
    server_->ClearAccessLog();
    run = Update();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    server_->WaitForRequests(2);
    const std::vector<std::string> fetched = server_->FetchedPaths();
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[0], "/softupdate/spisotek/spisotek.inf");
    EXPECT_EQ(fetched[1].substr(fetched[1].rfind('/')), "/baza.da_");
    EXPECT_EQ(Search("ZUPE\xA3NIENOWY", "Krak\xF3w"), 0);
    EXPECT_EQ(ReadFile(client_ + "/baza.dat"), ReadFile(b + "/baza.dat"));
    EXPECT_EQ(std::filesystem::last_write_time(client_ + "/firmy.dat"), untouched);

    // 3. Again: nothing newer, nothing fetched but the control file.
    server_->ClearAccessLog();
    run = Update();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    server_->WaitForRequests(1);
    EXPECT_EQ(server_->FetchedPaths(),
              std::vector<std::string>{"/softupdate/spisotek/spisotek.inf"});

    // 4. Wrong credentials fail clearly and keep the data; the right ones get the update.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string c = WithEntry(b, "C",
                                    "999002\tAnna\tPRZYBY\xA3"
                                    "A\tKrak\xF3w\tD\xA3UGA 2\t12 345 67 90");
    PublishFrom(c);
    Configure("zgadywane");
    run = Update();
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("spisotek-cli:"), std::string::npos) << run.output;
    for (const char* name : kTables) {
        EXPECT_EQ(ReadFile(client_ + "/" + name), ReadFile(b + "/" + name)) << name;
    }
    Configure("tajne");
    run = Update();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Search("PRZYBY\xA3"
                     "A",
                     "Krak\xF3w"),
              0);
}

}  // namespace
}  // namespace spisotek::publish::test
