// Shared pieces of the tests of an update's actions and file application: a
// host that records what the engine shows, asks and starts and answers as
// scripted, an engine that records its reports with their texts, and a
// fixture with a real HTTP server on 127.0.0.1, a private system temp folder
// and a working folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "webupdate/authenticity/authenticity.h"
#include "webupdate/operator_key.h"
#include "webupdate/os/program_launcher.h"
#include "webupdate/os/settings_store.h"
#include "webupdate/test_support.h"
#include "webupdate/transfer/transfer_test_support.h"
#include "webupdate/web_update.h"

namespace spisotek::webupdate::apply_test {

// Registry memory held in memory, so tests see what the engine remembers.
using MemorySettings = webupdate::testing::MemorySettingsStore;

using KeyPair = testing::OperatorKey;

using spisotek::testing::HttpRoute;
using spisotek::testing::HttpTestServer;
using transfer::test::Exists;
using transfer::test::Pattern;
using transfer::test::ReadFile;
using transfer::test::RunIn;
using transfer::test::ScratchDir;
using transfer::test::WriteFile;

struct Report {
    int number;
    std::string text;
    int statusCode;
    int errCode;
};

class RecordingEngine : public TWebUpdate {
  public:
    void ReportStatus(int number, const std::string& text, int statusCode, int errCode) override {
        reports.push_back({number, text, statusCode, errCode});
        TWebUpdate::ReportStatus(number, text, statusCode, errCode);
    }
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const auto& r : reports) {
            numbers.push_back(r.number);
        }
        return numbers;
    }
    // The reports with this number.
    std::vector<Report> With(int number) const {
        std::vector<Report> found;
        for (const auto& r : reports) {
            if (r.number == number) {
                found.push_back(r);
            }
        }
        return found;
    }

    std::vector<Report> reports;
};

// Records what the engine shows, asks and starts (its programs start through
// this host as their launcher, too); answers as scripted.
class RecordingHost : public UpdateHost, public os::ProgramLauncher {
  public:
    void MessageBox(const std::string& text, const std::string&) override {
        messages.push_back(text);
    }
    bool QuestionBox(const std::string& text, const std::string&) override {
        questions.push_back(text);
        if (answers.empty()) {
            return true;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    bool LoginDialog(const std::string&, std::string&, std::string&) override { return false; }
    void ProcessPendingEvents() override { ++eventRounds; }
    void HtmlDialog(const std::string& address, const std::string& page) override {
        pages.push_back({address, page});
    }
    bool OpenOnDesktop(const std::string& address) override {
        opened.push_back(address);
        return desktopTakes;
    }
    // Programs started without waiting are recorded as their words joined again; the ones
    // waited for (the patch tool) always run for real.
    int Start(const os::LaunchCommand& command, const std::string& folder) override {
        std::string line;
        for (const std::string& word : command.arguments) {
            line += (line.empty() ? "" : " ") + os::QuoteIfBlank(word);
        }
        started.push_back(line);
        startFolders.push_back(folder);
        return startForReal ? os::PosixProgramLauncher::Instance().Start(command, folder)
                            : startError;
    }
    std::optional<int> RunAndWait(const os::LaunchCommand& command, const std::string& folder,
                                  bool showWindow,
                                  const std::function<void()>& whileWaiting) override {
        return os::PosixProgramLauncher::Instance().RunAndWait(command, folder, showWindow,
                                                               whileWaiting);
    }
    bool WhatsNewDialog(const TextDialogTexts& texts,
                        const std::vector<std::string>& text) override {
        dialogTexts.push_back(texts);
        dialogLines.push_back(text);
        return dialogAnswer;
    }
    bool LicenseDialog(const TextDialogTexts& texts,
                       const std::vector<std::string>& text) override {
        dialogTexts.push_back(texts);
        dialogLines.push_back(text);
        return dialogAnswer;
    }
    void ShowBusyWindow(const std::string& caption, const std::string& message) override {
        busy.push_back("show " + caption + "|" + message);
    }
    void KeepBusyWindowAlive() override { ++busyRounds; }
    void HideBusyWindow() override { busy.push_back("hide"); }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;  // empty: Yes
    int eventRounds = 0;
    std::vector<std::pair<std::string, std::string>> pages;
    std::vector<std::string> opened;
    bool desktopTakes = true;
    std::vector<std::string> started;
    std::vector<std::string> startFolders;
    int startError = 0;
    bool startForReal = false;  // start through the system launcher
    std::vector<TextDialogTexts> dialogTexts;
    std::vector<std::vector<std::string>> dialogLines;
    bool dialogAnswer = true;
    std::vector<std::string> busy;
    int busyRounds = 0;
};

// A served folder "softupdate/spisotek", a working folder the test runs in,
// TMPDIR pointed at a folder of the test's own, and the engine set up for
// HTTP on the server's control file.
class ApplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        served_ = scratch_.Sub("served");
        scratch_.Sub("served/softupdate");
        scratch_.Sub("served/softupdate/spisotek");
        work_ = scratch_.Sub("work");
        systemTemp_ = scratch_.Sub("systemp");
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", systemTemp_.c_str(), 1);
        working_ = std::make_unique<testing::WorkingFolder>(work_);
        server_ = std::make_unique<HttpTestServer>(served_.substr(0, served_.size() - 1));
        ASSERT_TRUE(server_->Start());

        engine_.SetUpdateType(httpUpdate);
        engine_.SetTempDirectory(work_);
        engine_.SetURL(server_->Url("/softupdate/spisotek/spisotek.inf"));
        engine_.SetUpdateHost(&host_);
        engine_.SetProgramLauncher(&host_);
        // What the engine remembers stays in the test (a derived fixture may set its own).
        engine_.SetSettingsStore(&memorySettings_);
    }
    void TearDown() override {
        engine_.SetUpdateHost(nullptr);
        engine_.SetProgramLauncher(nullptr);
        engine_.SetSettingsStore(nullptr);
        server_->Stop();
        working_.reset();
        if (oldTmp_) {
            ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    void Publish(const std::string& name, const std::string& data) {
        WriteFile(served_ + "softupdate/spisotek/" + name, data);
    }
    // A folder (with its parents) inside the data folder, which is the working folder: the
    // only place an update may write.
    std::string DataSub(const std::string& name) {
        std::string path = work_;
        for (std::size_t start = 0; start < name.size();) {
            std::size_t end = name.find('/', start);
            end = end == std::string::npos ? name.size() : end;
            path += name.substr(start, end - start) + "/";
            ::mkdir(path.c_str(), 0755);
            start = end + 1;
        }
        return path;
    }
    std::string Address(const std::string& name) const {
        return server_->Url("/softupdate/spisotek/" + name);
    }
    // Publishes the control file and lets the engine connect and read it.
    void ReadControl(const std::string& text) {
        Publish("spisotek.inf", text);
        ASSERT_EQ(engine_.StartConnection(), 0);
        ASSERT_EQ(engine_.ReadControlFile(), 0);
        engine_.reports.clear();
    }
    // The same as the operator publishes it: every file it names that is served already
    // pinned by its sha256, the whole signed with operatorKey_, and the engine given that
    // key; for what only a verified control file may make the client do.
    void ReadSignedControl(const std::string& text) {
        engine_.SetPublicKey(operatorKey_.PublicText());
        const std::string pinned = Pinned(text);
        Publish("spisotek.inf.sig", operatorKey_.Sign(pinned));
        ReadControl(pinned);
        ASSERT_TRUE(engine_.ControlFileVerified());
    }
    // `text` with a sha256 line after each "url=" or "file=" line naming a served file.
    std::string Pinned(const std::string& text) const {
        const std::string root = server_->Url("/");
        std::istringstream lines(text);
        std::string pinned;
        for (std::string line; std::getline(lines, line);) {
            pinned += line + "\n";
            const bool names = line.rfind("url=", 0) == 0 || line.rfind("file=", 0) == 0;
            const std::string address = names ? line.substr(line.find('=') + 1) : std::string();
            std::string path = served_;
            if (address.rfind(root, 0) == 0) {
                path += address.substr(root.size());
            }
            if (!path.empty() && path.back() == '\r') {
                path.pop_back();
            }
            if (address.rfind(root, 0) == 0 && Exists(path)) {
                pinned +=
                    "sha256=" + authenticity::HexText(authenticity::Sha256Of(ReadFile(path))) +
                    "\n";
            }
        }
        return pinned;
    }

    ScratchDir scratch_;
    std::string served_, work_, systemTemp_;
    std::optional<std::string> oldTmp_;
    std::unique_ptr<testing::WorkingFolder> working_;
    std::unique_ptr<HttpTestServer> server_;
    RecordingHost host_;
    KeyPair operatorKey_;
    MemorySettings memorySettings_;
    RecordingEngine engine_;
};

}  // namespace spisotek::webupdate::apply_test
