/*
 * Drives TWebUpdate end to end against local HTTP and FTP test servers that serve files from a
 * scratch folder. The fixture points the engine's URL at a control file under the served folder,
 * collects every status text and code through OnStatus, and answers login prompts through
 * ScriptedHost. The tests follow one order: StartConnection opens a session, ReadControlFile
 * fetches the control file and holds it in memory, CheckVersion, BuildFileList and DownloadFile
 * work from it, and StopConnection drops both the session and the held file. TMPDIR and
 * XDG_RUNTIME_DIR are redirected so the private temp folder's location is known. A derived fixture
 * redirects QSettings to check what the engine remembers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>

#include "support/ftp_test_server.h"
#include "support/http_test_server.h"
#include "transfer_test_support.h"
#include "webupdate/inout_error.h"
#include "webupdate/operator_key.h"
#include "webupdate/os/faulty_file_system.h"
#include "webupdate/os/temp_folder.h"
#include "webupdate/transfer/transfer_session.h"
#include "webupdate/web_update.h"

namespace spisotek::webupdate::transfer::test {
namespace {

using spisotek::testing::HttpRoute;
using spisotek::testing::HttpTestServer;

// Refuses every question, counts event-processing rounds and answers login prompts from a queue.
// It records each caption it is shown.
class ScriptedHost : public UpdateHost {
  public:
    void MessageBox(const std::string&, const std::string&) override {}
    bool QuestionBox(const std::string&, const std::string&) override { return false; }
    bool LoginDialog(const std::string& caption, std::string& userName,
                     std::string& password) override {
        captions.push_back(caption);
        // Once the queue is empty, the dialog counts as cancelled.
        if (logins.empty()) {
            return false;
        }
        std::tie(userName, password) = logins.front();
        logins.pop_front();
        return true;
    }
    // The count lets a test show that a transfer gave the host a chance to process events.
    void ProcessPendingEvents() override { ++eventRounds; }

    std::deque<std::pair<std::string, std::string>> logins;
    std::vector<std::string> captions;
    int eventRounds = 0;
};

class EngineTransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The served tree mirrors the path in the URL set below, "softupdate/spisotek/".
        served_ = scratch_.Sub("served");
        scratch_.Sub("served/softupdate");
        scratch_.Sub("served/softupdate/spisotek");
        target_ = scratch_.Sub("target");
        systemTemp_ = scratch_.Sub("systemp");
        // The old values are kept so TearDown can restore the environment for later tests in the
        // same process.
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", systemTemp_.c_str(), 1);
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = runtime ? std::optional<std::string>(runtime) : std::nullopt;
        ::unsetenv("XDG_RUNTIME_DIR");
        privateTemp_ = systemTemp_ + "spisotek-" + std::to_string(::geteuid()) + "/";
        // The server root drops the trailing separator that Sub leaves, so request paths start
        // with "/".
        server_ = std::make_unique<HttpTestServer>(served_.substr(0, served_.size() - 1));
        ASSERT_TRUE(server_->Start());

        engine_.SetUpdateType(httpUpdate);
        // The files the tests write lie in the scratch folder: it is the data folder.
        engine_.SetDataFolder(scratch_.Path());
        engine_.SetTempDirectory(scratch_.Sub("temp"));
        engine_.SetURL(server_->Url("/softupdate/spisotek/spisotek.inf"));
        engine_.SetUpdateHost(&host_);
        // Texts and codes go into two parallel vectors, one entry each per report.
        engine_.OnStatus = [this](TWebUpdate&, const std::string& text, int statusCode, int) {
            statuses_.push_back(text);
            statusCodes_.push_back(statusCode);
        };
    }
    void TearDown() override {
        // The engine was given the host's and settings store's addresses, so both are unhooked
        // before the members are destroyed.
        engine_.SetUpdateHost(nullptr);
        engine_.SetSettingsStore(nullptr);
        if (oldTmp_) {
            ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        // XDG_RUNTIME_DIR is restored only if it was set; otherwise it stays unset, as SetUp left
        // it.
        if (oldRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        }
    }

    void Publish(const std::string& name, const std::string& data) {
        WriteFile(served_ + "softupdate/spisotek/" + name, data);
    }
    // The control file signed with the operator's key, which the engine is given: what it
    // says about the program's own update counts only then.
    void PublishSignedControl(const std::string& text) {
        // The key and a settings store are given to the engine first. The signed pair is then
        // published under the control file's name and that name plus ".sig".
        engine_.SetPublicKey(operatorKey_.PublicText());
        engine_.SetSettingsStore(&settings_);
        Publish("spisotek.inf", text);
        Publish("spisotek.inf.sig", operatorKey_.Sign(text));
    }

    ScratchDir scratch_;
    std::string served_, target_, systemTemp_, privateTemp_;
    std::optional<std::string> oldTmp_, oldRuntime_;
    std::unique_ptr<HttpTestServer> server_;
    webupdate::testing::OperatorKey operatorKey_;
    webupdate::testing::MemorySettingsStore settings_;
    ScriptedHost host_;
    TWebUpdate engine_;
    std::vector<std::string> statuses_;
    std::vector<int> statusCodes_;
};

// Status texts follow the connection: two when opening, one when closing.
TEST_F(EngineTransferTest, StartConnectionOnLoopbackOpensASession) {
    EXPECT_EQ(engine_.StartConnection(), 0);
    EXPECT_TRUE(engine_.Connected());
    EXPECT_EQ(statuses_, (std::vector<std::string>{"Checking for Internet connection",
                                                   "Found open Internet connection"}));
    EXPECT_EQ(engine_.StopConnection(), 0);
    EXPECT_FALSE(engine_.Connected());
    EXPECT_EQ(statuses_.back(), "Closed Internet connection");
    // A second stop is harmless.
    EXPECT_EQ(engine_.StopConnection(), 0);
}

TEST_F(EngineTransferTest, NoSessionWithoutNetworkModes) {
    // A file update needs no Internet session, so opening reports nothing.
    engine_.SetUpdateType(fileUpdate);
    EXPECT_EQ(engine_.StartConnection(), 0);
    EXPECT_TRUE(statuses_.empty());

    engine_.SetUpdateType(httpUpdate);
    // With wucNone the engine reports the check but opens no session.
    engine_.SetUpdateConnect(wucNone);
    EXPECT_EQ(engine_.StartConnection(), 0);
    EXPECT_EQ(statuses_, std::vector<std::string>{"Checking for Internet connection"});
    // Without a session HTTP transfers fail as not found.
    Publish("spisotek.inf", "[update]\n");
    // Without a session the control file counts as not found, giving result 4.
    EXPECT_EQ(engine_.ReadControlFile(), 4);
    EXPECT_EQ(statuses_.back(), "Update control file not found");
}

TEST_F(EngineTransferTest, ReadControlFileFetchesAndDecisionsFollow) {
    Publish("baza.dat", Pattern(12000));
    // The control file carries the program's own update settings, a description, a date and two
    // entries. The second entry points at a file the server does not have.
    PublishSignedControl(
        "[update]\r\nsignature=WebUpdate\r\ndescr=Nowe dane\r\ndate=19/06/2030\r\n"
        "[application]\r\nappupdate=1\r\nappname=My App.exe\r\nappparam=-x\r\n"
        "appcomps=spisotek baza.dat\r\nsilentrestart=1\r\n"
        "[files]\r\ncount=2\r\n"
        "[file1]\r\nurl=" +
        server_->Url("/softupdate/spisotek/baza.dat") + "\r\ntargetdir=" + target_ +
        "\r\ndescr=Baza\r\n"
        "[file2]\r\nurl=" +
        server_->Url("/softupdate/spisotek/missing.dat") + "\r\ntargetdir=" + target_ + "\r\n");
    ASSERT_EQ(engine_.StartConnection(), 0);
    ASSERT_EQ(engine_.ReadControlFile(), 0);
    // Held in memory, never written to any temp folder.
    ASSERT_TRUE(engine_.Control());
    // The held bytes equal the served file exactly.
    EXPECT_EQ(engine_.Control()->Bytes(), ReadFile(served_ + "softupdate/spisotek/spisotek.inf"));
    EXPECT_FALSE(Exists(privateTemp_ + "spisotek.inf"));
    EXPECT_NE(std::find(statuses_.begin(), statuses_.end(), "Update control file found"),
              statuses_.end());
    EXPECT_TRUE(engine_.ApplicationUpdate());
    // The name has a space and a parameter follows, so the name is quoted and the parameter
    // appended.
    EXPECT_EQ(engine_.ApplicationName(), "\"My App.exe\" -x");
    EXPECT_EQ(engine_.ApplicationComponents(), "spisotek baza.dat");
    EXPECT_TRUE(engine_.SilentRestart());

    EXPECT_EQ(engine_.CheckVersion(), 6);
    EXPECT_EQ(engine_.UpdateDescription(), "Nowe dane");
    // Both entries are listed, including the one whose file the server lacks. Only the download
    // finds that out.
    ASSERT_EQ(engine_.BuildFileList(), 2);
    ASSERT_EQ(engine_.CheckFileList(), 0);
    ASSERT_EQ(engine_.FileList().Count(), 2);

    std::vector<std::string> downloaded;
    engine_.OnFileDownloaded = [&](TWebUpdate&, const std::string& f) { downloaded.push_back(f); };
    // Progress keeps only the last position and size. For a whole download both equal the file's
    // length, 12000.
    std::int64_t lastPos = 0;
    std::int64_t lastSize = 0;
    engine_.OnFileProgress = [&](TWebUpdate&, const std::string&, std::int64_t pos,
                                 std::int64_t size) {
        lastPos = pos;
        lastSize = size;
    };
    const TFileDescription& first = engine_.FileList().Items(0);
    ASSERT_TRUE(engine_.DownloadFile(engine_.ConnectionHandle(), first.URL(), first.TargetDir(),
                                     first.Compressed()));
    EXPECT_EQ(ReadFile(target_ + "baza.dat"), Pattern(12000));
    EXPECT_EQ(downloaded, std::vector<std::string>{target_ + "baza.dat"});
    EXPECT_EQ(lastPos, 12000);
    EXPECT_EQ(lastSize, 12000);
    // The download let the host process events at least once.
    EXPECT_GT(host_.eventRounds, 0);

    const TFileDescription& second = engine_.FileList().Items(1);
    statuses_.clear();
    EXPECT_FALSE(
        engine_.DownloadFile(engine_.ConnectionHandle(), second.URL(), second.TargetDir(), false));
    // A 404 on an entry is reported with its HTTP status, and the download fails.
    EXPECT_EQ(statuses_.back(), "Http status : 404");

    ASSERT_EQ(engine_.StopConnection(), 0);
    // Stopping the connection also drops the held control file and the session handle.
    EXPECT_FALSE(engine_.Control());
    EXPECT_EQ(engine_.ConnectionHandle(), nullptr);
}

TEST_F(EngineTransferTest, ApplicationNameQuotingAndParameterHook) {
    struct Case {
        std::string appname, appparam, hookAppends, expected;
        bool update;
    };
    // The cases run in order. A name with a space and no parameter stays bare. The same name with
    // a parameter is quoted. A parameter containing a space is quoted. The hook adds "
    // --restarted" to an empty parameter, which then contains a space and is quoted. An empty name
    // turns the restart off, although the text still carries the parameter.
    const std::vector<Case> cases = {
        {"My App.exe", "", "", "My App.exe", true},
        {"My App.exe", "-x", "", "\"My App.exe\" -x", true},
        {"spisotek", "-a -b", "", "spisotek \"-a -b\"", true},
        {"spisotek", "", " --restarted", "spisotek \" --restarted\"", true},
        {"", "-x", "", " -x", false},  // no restart without a name, whatever the text
    };
    ASSERT_EQ(engine_.StartConnection(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appname + "|" + c.appparam);
        // Each round republishes and rereads the control file, so the name is rebuilt from the new
        // text.
        PublishSignedControl("[application]\nappupdate=1\nappname=" + c.appname +
                             "\nappparam=" + c.appparam + "\n");
        // The hook is cleared every round, so one case's hook cannot change the next.
        engine_.OnSetAppParams = nullptr;
        if (!c.hookAppends.empty()) {
            engine_.OnSetAppParams = [&](TWebUpdate&, std::string& p) { p += c.hookAppends; };
        }
        ASSERT_EQ(engine_.ReadControlFile(), 0);
        EXPECT_EQ(engine_.ApplicationName(), c.expected);
        EXPECT_EQ(engine_.ApplicationUpdate(), c.update);
    }
}

TEST_F(EngineTransferTest, SignatureMismatchReports927ButReadsTheRest) {
    // The control file is unsigned, and its signature line differs from the one the engine
    // expects.
    Publish("spisotek.inf", "[update]\nsignature=Other\n[application]\nappcomps=a.exe\n");
    engine_.SetSignatureCheck(true);
    ASSERT_EQ(engine_.StartConnection(), 0);
    // With the signature check on, a mismatch gives 5 and status code 11, yet the components line
    // is still read.
    EXPECT_EQ(engine_.ReadControlFile(), 5);
    EXPECT_EQ(statuses_.back(), "Invalid signature in update control file");
    EXPECT_EQ(statusCodes_.back(), 11);
    EXPECT_EQ(engine_.ApplicationComponents(), "a.exe");

    // Once the engine expects "Other", the same file reads with 0.
    engine_.SetSignature("Other");
    EXPECT_EQ(engine_.ReadControlFile(), 0);
}

// A control file beyond 1 MB is refused before it is read, and the log says why.
TEST_F(EngineTransferTest, ControlFileBeyondOneMegabyteIsRefused) {
    const std::string logFile = scratch_.Sub("log") + "WUPDATE.LOG";
    // The log goes to a fresh folder, so its presence and contents belong to this test alone. The
    // default name is set back at the end.
    TWebUpdate::SetLogFileName(logFile);
    const std::string head = "[update]\r\nsignature=WebUpdate\r\ndescr=";
    struct Case {
        size_t size;
        int result;
    };
    for (const Case c : {Case{1048576, 0}, Case{1048577, 4}, Case{3000000, 4}}) {
        SCOPED_TRACE(c.size);
        ::unlink(logFile.c_str());
        statuses_.clear();
        // The file is padded with 'x' to exactly c.size bytes. 1048576 bytes are accepted, and one
        // byte more is refused.
        Publish("spisotek.inf", head + std::string(c.size - head.size(), 'x'));
        ASSERT_EQ(engine_.StartConnection(), 0);
        EXPECT_EQ(engine_.ReadControlFile(), c.result);
        if (c.result == 0) {
            // An accepted file writes no log line.
            EXPECT_FALSE(Exists(logFile));
            ASSERT_TRUE(engine_.Control());
            EXPECT_EQ(engine_.Control()->Bytes().size(), c.size);
        } else {
            EXPECT_EQ(statuses_.back(), "Update control file not found");
            EXPECT_FALSE(engine_.Control());
            // The file is refused before reading, so nothing lands in the private temp folder
            // either.
            EXPECT_FALSE(Exists(privateTemp_ + "spisotek.inf"));
            EXPECT_NE(ReadFile(logFile).find(
                          "Download refused: " + server_->Url("/softupdate/spisotek/spisotek.inf") +
                          " is larger than 1048576 bytes"),
                      std::string::npos);
        }
        // Each round opens and stops its own connection, so no held control file carries over.
        engine_.StopConnection();
    }
    TWebUpdate::SetLogFileName("WUPDATE.LOG");
}

// Every limited transfer stops as soon as its limit is passed, whether or not the server
// announces the length: a server offering 256 MB gets the client to take little more than the
// limit (what the system's socket buffers hold besides), and the client itself receives no
// more than the limit.
TEST_F(EngineTransferTest, LimitsStopTheTransferAsSoonAsPassed) {
    // 256 MiB are offered, and 16 MiB is the ceiling on what the server may have sent, which
    // leaves room for socket buffers.
    constexpr std::uint64_t kOffered = 256u * 1024 * 1024;
    constexpr std::uint64_t kFarBelowTheOffer = 16u * 1024 * 1024;
    const std::string key(64, 'a');  // any well-formed key: the signature is never reached
    struct Case {
        const char* label;
        std::string control;  // "%s" stands for the big address
        std::int64_t limit;
        std::function<void(TWebUpdate&)> run;
    };
    const std::string big = "/big";
    // There is one case per limited download: the control file itself, its signature, the
    // what's-new and licence texts, an action page, and a listed file pinned at 5000 bytes.
    const std::vector<Case> cases = {
        {"control file", "", ControlFile::kMaxBytes,
         [](TWebUpdate& e) { EXPECT_EQ(e.ReadControlFile(), 4); }},
        {"signature", "[update]\ndescr=x\n", TWebUpdate::kSignatureMaxBytes,
         [](TWebUpdate& e) { EXPECT_EQ(e.ReadControlFile(), 5); }},
        {"what's new", "[whatsnew]\nfile=%s\n", TWebUpdate::kTextMaxBytes,
         [](TWebUpdate& e) {
             ASSERT_EQ(e.ReadControlFile(), 0);
             EXPECT_FALSE(e.GetWhatsNew());
         }},
        {"licence", "[eula]\nfile=%s\n", TWebUpdate::kTextMaxBytes,
         [](TWebUpdate& e) {
             ASSERT_EQ(e.ReadControlFile(), 0);
             EXPECT_FALSE(e.GetEULA());
         }},
        {"page text", "[action]\nhtmldlg=%s\n", TWebUpdate::kTextMaxBytes,
         [](TWebUpdate& e) {
             ASSERT_EQ(e.ReadControlFile(), 0);
             e.ProcessActions();
         }},
        {"pinned file",
         "[files]\ncount=1\n[file1]\nurl=%s\nfilesize=5000\nsha256=" + std::string(64, '0') + "\n",
         5000,
         [this](TWebUpdate& e) {
             ASSERT_EQ(e.ReadControlFile(), 0);
             ASSERT_EQ(e.BuildFileList(), 1);
             // DownloadFiles runs with wuuSilent and must give -1.
             e.SetUpdateUpdate(wuuSilent);
             EXPECT_EQ(e.DownloadFiles(), -1);
             // The data folder is the scratch folder, so a kept download named after the route
             // would show up there as "big".
             EXPECT_FALSE(Exists(scratch_.Path() + "/big"));
         }},
    };
    for (const Case& c : cases) {
        // Each case runs with and without a Content-Length header. The limit must therefore also
        // hold when it is enforced by counting received bytes.
        for (const bool announced : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (announced ? ", length announced" : ", no length"));
            HttpTestServer server;
            ASSERT_TRUE(server.Start());
            HttpRoute offer;
            offer.generatedLength = kOffered;
            offer.sendContentLength = announced;
            server.SetRoute(big, offer);
            std::string control = c.control;
            // The "%s" in the control text is replaced by the big route's address.
            if (const auto at = control.find("%s"); at != std::string::npos) {
                control.replace(at, 2, server.Url(big));
            }
            const bool signature = std::string(c.label) == "signature";
            HttpRoute controlRoute;
            controlRoute.body = control;
            server.SetRoute("/c.inf", controlRoute);
            // For the signature case, the ".sig" route serves the endless offer while the control
            // file itself is small.
            if (signature) {
                server.SetRoute("/c.inf.sig", offer);
            }
            // A public key is set only for the signature case, so the other cases never fetch a
            // signature.
            engine_.SetPublicKey(signature ? key : std::string());
            // An empty control text means the control file itself is the big route.
            engine_.SetURL(server.Url(control.empty() ? big : "/c.inf"));
            std::int64_t received = 0;
            // The highest progress position shows how much the engine took in.
            engine_.OnFileProgress = [&](TWebUpdate&, const std::string&, std::int64_t pos,
                                         std::int64_t) { received = std::max(received, pos); };
            ASSERT_EQ(engine_.StartConnection(), 0);
            c.run(engine_);
            engine_.StopConnection();
            engine_.OnFileProgress = nullptr;
            server.Stop();
            const std::string path = signature ? "/c.inf.sig" : big;
            // Some body was sent, but far less than the offer, so the client stopped reading
            // early.
            EXPECT_GT(server.BodyBytesSent(path), 0u);
            EXPECT_LT(server.BodyBytesSent(path), kFarBelowTheOffer);
            EXPECT_LE(received, c.limit);
            // A refused signature is the reason the control file is refused.
            EXPECT_EQ(engine_.Failure().cause,
                      signature ? FailureCause::kUnsigned : FailureCause::kTooLarge);
        }
    }
    engine_.SetPublicKey({});
}

// The control file is read once per fetch: later operations see what was fetched, not what
// a file of its name in the private temp folder holds by then.
TEST_F(EngineTransferTest, OperationsReadTheControlFileAsFetched) {
    // Builds a control file with the given description and a single entry named after the given
    // file.
    const auto control = [this](const std::string& descr, const std::string& name) {
        return "[update]\r\nsignature=WebUpdate\r\ndescr=" + descr +
               "\r\ndate=19/06/2030\r\n[files]\r\ncount=1\r\n[file1]\r\nurl=" +
               server_->Url("/softupdate/spisotek/" + name) + "\r\ntargetdir=" + target_ + "\r\n";
    };
    Publish("spisotek.inf", control("Nowe dane", "baza.dat"));
    ASSERT_EQ(engine_.StartConnection(), 0);
    ASSERT_EQ(engine_.ReadControlFile(), 0);
    ASSERT_TRUE(os::PrivateTempFolder());
    // A different control file is planted under the same name in the private temp folder after the
    // fetch.
    WriteFile(privateTemp_ + "spisotek.inf", control("Podmienione", "obca.dat"));
    engine_.CheckVersion();
    // The description and entry still come from the fetched copy in memory.
    EXPECT_EQ(engine_.UpdateDescription(), "Nowe dane");
    engine_.BuildFileList();
    ASSERT_EQ(engine_.FileList().Count(), 1);
    EXPECT_EQ(engine_.FileList().Items(0).URL(), server_->Url("/softupdate/spisotek/baza.dat"));

    // A new fetch reads the new contents.
    engine_.StopConnection();
    Publish("spisotek.inf", control("Druga", "druga.dat"));
    ASSERT_EQ(engine_.StartConnection(), 0);
    ASSERT_EQ(engine_.ReadControlFile(), 0);
    engine_.CheckVersion();
    EXPECT_EQ(engine_.UpdateDescription(), "Druga");
}

TEST_F(EngineTransferTest, MissingControlFileGivesFour) {
    ASSERT_EQ(engine_.StartConnection(), 0);
    EXPECT_EQ(engine_.ReadControlFile(), 4);
    ASSERT_GE(statuses_.size(), 2u);
    // The 404 status comes just before the summary text.
    EXPECT_EQ(statuses_[statuses_.size() - 2], "Http status : 404");
    EXPECT_EQ(statuses_.back(), "Update control file not found");
    EXPECT_FALSE(engine_.Control());
}

TEST_F(EngineTransferTest, CancelReports964AndSetsAborted) {
    HttpRoute route;
    route.body = Pattern(50000);
    route.chunkSize = 4096;
    route.chunkDelayMs = 10;
    // 50000 bytes are sent in 4096-byte chunks with 10 ms pauses, so the transfer is still running
    // when the second cancel check comes.
    server_->SetRoute("/softupdate/spisotek/big.dat", route);
    ASSERT_EQ(engine_.StartConnection(), 0);
    int asked = 0;
    // Cancels on the second check only.
    engine_.OnProgressCancel = [&](TWebUpdate&, bool& cancel) { cancel = ++asked == 2; };
    EXPECT_FALSE(engine_.DownloadFile(
        engine_.ConnectionHandle(), server_->Url("/softupdate/spisotek/big.dat"), target_, false));
    EXPECT_TRUE(engine_.Aborted());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(statuses_.back(), "");  // 964 carries no text
    // The partial download leaves no file in the target.
    EXPECT_FALSE(Exists(target_ + "big.dat"));

    // The next transfer sets Aborted to its own outcome.
    engine_.OnProgressCancel = nullptr;
    Publish("small.dat", "small");
    ASSERT_TRUE(engine_.DownloadFile(engine_.ConnectionHandle(),
                                     server_->Url("/softupdate/spisotek/small.dat"), target_,
                                     false));
    // A later successful download clears Aborted, and SetAborted sets it again.
    EXPECT_FALSE(engine_.Aborted());
    engine_.SetAborted();
    EXPECT_TRUE(engine_.Aborted());
}

TEST_F(EngineTransferTest, LoginDialogAnswersStayInTheEngine) {
    Publish("secret.dat", "for members");
    // The server demands basic authentication, and waAuto lets the engine ask the host for a name
    // and password.
    server_->RequireBasicAuth("jan", "tajne");
    engine_.SetAuthenticate(waAuto);
    host_.logins = {{"jan", "tajne"}};
    ASSERT_EQ(engine_.StartConnection(), 0);
    ASSERT_TRUE(engine_.DownloadFile(engine_.ConnectionHandle(),
                                     server_->Url("/softupdate/spisotek/secret.dat"), target_,
                                     false));
    EXPECT_EQ(ReadFile(target_ + "secret.dat"), "for members");
    // The entered values stay in the engine for later requests.
    EXPECT_EQ(engine_.UserID(), "jan");
    EXPECT_EQ(engine_.Password(), "tajne");
    // The caption names the host and port of the request.
    EXPECT_EQ(host_.captions,
              std::vector<std::string>{"Connect to 127.0.0.1:" + std::to_string(server_->Port())});

    // Authenticate on its own: cancel reports 956 and keeps the values.
    EXPECT_FALSE(engine_.Authenticate("http://other.host/x"));
    EXPECT_EQ(host_.captions.back(), "Connect to other.host");
    EXPECT_EQ(statuses_.back(), "Authentication cancelled");
    EXPECT_EQ(engine_.UserID(), "jan");
}

TEST_F(EngineTransferTest, FileNameHookSeesTheNameAndRenamesTheTarget) {
    Publish("baza.dat", "data");
    std::string seen;
    // The hook is handed only the last path element, "baza.dat", not the whole address, and may
    // change the name.
    engine_.OnFileNameFromURL = [&](TWebUpdate&, const std::string& url, std::string& name) {
        seen = url;
        name = "renamed.dat";
    };
    EXPECT_EQ(engine_.FileNameFromURL("http://h/a/baza.dat"), "renamed.dat");
    EXPECT_EQ(seen, "baza.dat");
    ASSERT_EQ(engine_.StartConnection(), 0);
    // Downloads store the target file under the hook's name.
    ASSERT_TRUE(engine_.DownloadFile(
        engine_.ConnectionHandle(), server_->Url("/softupdate/spisotek/baza.dat"), target_, false));
    EXPECT_EQ(ReadFile(target_ + "renamed.dat"), "data");
}

TEST_F(EngineTransferTest, DownloadTextUsesThePrivateTempFolder) {
    Publish("whatsnew.txt", "Nowe dane\r\nPoprawki\r\n");
    ASSERT_EQ(engine_.StartConnection(), 0);
    auto lines = engine_.DownloadText(server_->Url("/softupdate/spisotek/whatsnew.txt"));
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"Nowe dane", "Poprawki"}));
    // Neither temp folder keeps the text after it is read.
    EXPECT_FALSE(Exists(privateTemp_ + "whatsnew.txt"));
    EXPECT_FALSE(Exists(systemTemp_ + "whatsnew.txt"));
    // A file the server lacks gives no lines.
    EXPECT_FALSE(engine_.DownloadText(server_->Url("/softupdate/spisotek/none.txt")));
}

TEST_F(EngineTransferTest, UnusableTempDirectoryRaisesInOutError) {
    Publish("baza.dat", "data");
    // With a temp directory that does not exist, DownloadFile throws InOutError instead of
    // returning false.
    engine_.SetTempDirectory(scratch_ / "no-such-folder");
    ASSERT_EQ(engine_.StartConnection(), 0);
    EXPECT_THROW(
        engine_.DownloadFile(engine_.ConnectionHandle(),
                             server_->Url("/softupdate/spisotek/baza.dat"), target_, false),
        InOutError);
}

// Whatever another user leaves under the control file's name in the shared temp folder (here a
// folder nobody could replace) never blocks the update: the copy lives in the private folder.
TEST_F(EngineTransferTest, NameTakenInTheSharedTempFolderDoesNotBlockTheControlFile) {
    // A folder is planted under the control file's name in TMPDIR, where writing a file of that
    // name would fail.
    scratch_.Sub("systemp/spisotek.inf");
    Publish("spisotek.inf", "[application]\nappcomps=x\n");
    ASSERT_EQ(engine_.StartConnection(), 0);
    ASSERT_EQ(engine_.ReadControlFile(), 0);
    EXPECT_EQ(engine_.ApplicationComponents(), "x");
    // The control file is held in memory, not copied to the private folder.
    EXPECT_FALSE(Exists(privateTemp_ + "spisotek.inf"));
    // Where the private folder is used, it is the user's alone.
    ASSERT_TRUE(os::PrivateTempFolder());
    struct stat info {};
    ASSERT_EQ(::stat(privateTemp_.c_str(), &info), 0);
    // The private folder has mode 0700 and belongs to the effective user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

// A private folder that is not really ours is refused, and nothing is written where the
// planted link points; the control file needs no temp folder at all.
TEST_F(EngineTransferTest, PlantedLinkForThePrivateFolderIsRefused) {
    const std::string elsewhere = scratch_.Sub("elsewhere");
    const std::string runtime = scratch_.Sub("run");
    // "run/spisotek" is planted as a link to another folder, where the private folder would be
    // under XDG_RUNTIME_DIR.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (runtime + "spisotek").c_str()), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    Publish("spisotek.inf", "[application]\nappcomps=x\n");
    ASSERT_EQ(engine_.StartConnection(), 0);
    // PrivateTempFolder refuses the link instead of following it.
    EXPECT_FALSE(os::PrivateTempFolder());
    // The control file still reads, because it needs no temp folder.
    EXPECT_EQ(engine_.ReadControlFile(), 0);
    EXPECT_EQ(engine_.ApplicationComponents(), "x");
    EXPECT_FALSE(Exists(elsewhere + "spisotek.inf"));
    EXPECT_TRUE(TempFilesIn(elsewhere).empty());
    ::unsetenv("XDG_RUNTIME_DIR");
}

// Each file operation of a download fails in turn: the old target is either kept whole or
// replaced whole, and a failure surfaces as a failed transfer or an InOutError, never as a
// success with a damaged file.
TEST_F(EngineTransferTest, EveryFileOperationFailingInTurnLosesNothing) {
    const std::string fresh = Pattern(10000);
    Publish("baza.dat", fresh);
    // The fault layer wraps the real file system, counting operations and failing a chosen one.
    os::FaultyFileSystem fs(os::RealFileSystem::Instance());
    engine_.SetFileSystem(&fs);
    ASSERT_EQ(engine_.StartConnection(), 0);
    const std::string address = server_->Url("/softupdate/spisotek/baza.dat");
    WriteFile(target_ + "baza.dat", "old");
    ASSERT_TRUE(engine_.DownloadFile(engine_.ConnectionHandle(), address, target_, false));
    // A clean run counts the operations one download needs, and that count sets how many failure
    // rounds follow.
    const int operations = fs.Operations();
    ASSERT_GE(operations, 4);  // create, write, close, rename at the least
    for (int failing = 1; failing <= operations; ++failing) {
        WriteFile(target_ + "baza.dat", "old");
        fs.FailNothing();
        const int start = fs.Operations();
        // Operation numbers keep growing across runs, so the failing one is offset from the count
        // at the start of this round. With failing at 1, the round's first operation fails.
        fs.FailOperation(start + failing);
        bool ok = false;
        try {
            ok = engine_.DownloadFile(engine_.ConnectionHandle(), address, target_, false);
        } catch (const InOutError&) {
            ok = false;
        }
        const std::string now = ReadFile(target_ + "baza.dat");
        // Any failure must leave "old", and a reported success must leave the whole new file.
        EXPECT_EQ(now, ok ? fresh : "old") << "failing operation " << failing;
    }
    // The fault layer is unhooked before fs goes out of scope.
    engine_.SetFileSystem(nullptr);
}

TEST_F(EngineTransferTest, FileUpdateCopiesTheControlFileAndEntries) {
    std::string source = scratch_.Sub("source");
    WriteFile(source + "spisotek.inf", "[application]\nappcomps=x\n");
    engine_.SetUpdateType(fileUpdate);
    // For a file update the URL is a plain local path.
    engine_.SetURL(source + "spisotek.inf");
    ASSERT_EQ(engine_.StartConnection(), 0);
    ASSERT_EQ(engine_.ReadControlFile(), 0);
    EXPECT_EQ(engine_.ApplicationComponents(), "x");
    ASSERT_TRUE(engine_.Control());
    WriteFile(source + "lista.dat", Pattern(20000));
    // The copy needs no session handle.
    ASSERT_TRUE(engine_.DownloadFile(nullptr, source + "lista.dat", target_, false));
    EXPECT_EQ(ReadFile(target_ + "lista.dat"), Pattern(20000));
    EXPECT_TRUE(engine_.CopyLocalFile(source + "lista.dat", target_ + "kopia.dat"));
    EXPECT_EQ(ReadFile(target_ + "kopia.dat"), Pattern(20000));
    ASSERT_EQ(engine_.StopConnection(), 0);
    // The control file is neither copied into the private temp folder nor removed from the source.
    EXPECT_FALSE(Exists(privateTemp_ + "spisotek.inf"));
    EXPECT_TRUE(Exists(source + "spisotek.inf"));
}

TEST_F(EngineTransferTest, FtpConnectionReadsTheControlFileFromTheDirectory) {
    std::string root = scratch_.Sub("ftproot");
    std::string dir = scratch_.Sub("ftproot/softupdate");
    WriteFile(dir + "spisotek.inf", "[application]\nappcomps=ftp.exe\n");
    spisotek::testing::FtpTestServer ftp;
    std::string whyNot;
    // The test is skipped if the FTP server cannot start here.
    if (!ftp.Start(root, "jan", "tajne", whyNot)) {
        GTEST_SKIP() << "FTP server cannot start: " << whyNot;
    }
    engine_.SetUpdateType(ftpUpdate);
    engine_.SetHost("127.0.0.1");
    engine_.SetPort(ftp.Port());
    engine_.SetUserID("jan");
    engine_.SetPassword("tajne");
    engine_.SetFTPDirectory("softupdate");
    engine_.SetFTPPassive(true);
    // The URL is a name relative to the FTP directory.
    engine_.SetURL("spisotek.inf");
    ASSERT_EQ(engine_.StartConnection(), 0);
    ASSERT_EQ(engine_.ConnectFTP(), 0);
    EXPECT_EQ(statuses_.back(), "Connect to host : 127.0.0.1");
    ASSERT_EQ(engine_.ReadControlFile(), 0);
    EXPECT_EQ(engine_.ApplicationComponents(), "ftp.exe");
    statuses_.clear();
    ASSERT_EQ(engine_.StopConnection(), 0);
    // Stopping reports the FTP closing, then the Internet closing twice.
    EXPECT_EQ(statuses_,
              (std::vector<std::string>{"Closed FTP connection", "Closed Internet connection",
                                        "Closed Internet connection"}));

    // With a wrong password the login fails, and the control file counts as not found.
    engine_.SetPassword("zle");
    ASSERT_EQ(engine_.StartConnection(), 0);
    EXPECT_EQ(engine_.ConnectFTP(), -1);
    EXPECT_EQ(engine_.ReadControlFile(), 4);
}

// Opening and closing the connection name no FTP directory: its prefixes are expanded for
// the transfers that use it, once each.
TEST_F(EngineTransferTest, OnlyTransfersExpandTheFtpDirectory) {
    engine_.SetUpdateType(ftpUpdate);
    engine_.SetHost("127.0.0.1");
    engine_.SetPort(1);  // nothing listens there: the login fails
    // A braced prefix that OnConvertPrefix receives as it stands.
    engine_.SetFTPDirectory("{APP}softupdate");
    std::vector<std::string> expanded;
    engine_.OnConvertPrefix = [&](TWebUpdate&, std::string& path) { expanded.push_back(path); };
    ASSERT_EQ(engine_.StartConnection(), 0);
    EXPECT_EQ(engine_.ConnectFTP(), -1);
    EXPECT_EQ(engine_.StopConnection(), 0);
    // Connecting and stopping never asked for an expansion.
    EXPECT_TRUE(expanded.empty());

    ASSERT_EQ(engine_.StartConnection(), 0);
    EXPECT_FALSE(engine_.DownloadText("spisotek.inf"));
    EXPECT_FALSE(engine_.DownloadText("lista.txt"));
    EXPECT_EQ(engine_.StopConnection(), 0);
    // Each text download expanded the directory once, two in all.
    EXPECT_EQ(expanded, (std::vector<std::string>{"{APP}softupdate", "{APP}softupdate"}));
    engine_.OnConvertPrefix = nullptr;
}

TEST_F(EngineTransferTest, WindowsPathsReachTheExpansionAndTheCabinet) {
    // Turns forward slashes into backslashes to give the engine Windows-style paths.
    auto windows = [](std::string path) {
        for (char& c : path) {
            if (c == '/') {
                c = '\\';
            }
        }
        return path;
    };
    std::string work = scratch_.Sub("work");
    WriteFile(work + "lista.txt", Pattern(3000, 9));
    // gcab runs without -z, so the cabinet stores lista.txt uncompressed, beside the packed
    // lista.txt_.
    ASSERT_TRUE(RunIn(work, "mscompress lista.txt && gcab -c pack.cab lista.txt"));
    std::string out = scratch_.Sub("out");
    // Both paths use backslashes, and the engine must accept them for extraction.
    EXPECT_EQ(engine_.ExtractCabinet(windows(work + "pack.cab"), windows(out)), 0);
    EXPECT_EQ(ReadFile(out + "lista.txt"), Pattern(3000, 9));
    EXPECT_EQ(engine_.ExtractCabinet(windows(work + "none.cab"), windows(out)), -1);

    ::unlink((work + "lista.txt").c_str());
    // The original was unlinked, so the file compared next can only come from the expansion.
    engine_.ExpandCompressedFile(windows(work + "lista.txt_"));
    EXPECT_EQ(ReadFile(work + "lista.txt"), Pattern(3000, 9));
    EXPECT_FALSE(Exists(work + "lista.txt_"));

    // Compressed entries over HTTP: the cabinet is unpacked into the target and removed.
    ASSERT_TRUE(RunIn(work, "cp pack.cab '" + served_ + "softupdate/spisotek/'"));
    ASSERT_EQ(engine_.StartConnection(), 0);
    ASSERT_TRUE(engine_.DownloadFile(engine_.ConnectionHandle(),
                                     server_->Url("/softupdate/spisotek/pack.cab"),
                                     windows(target_), true));
    EXPECT_EQ(ReadFile(target_ + "lista.txt"), Pattern(3000, 9));
    EXPECT_FALSE(Exists(target_ + "pack.cab"));
}

// Redirects QSettings native storage for both scopes into the scratch folder. It also names the
// key and section under which the engine keeps its last URL and update date.
class RegistryMemoryTest : public EngineTransferTest {
  protected:
    void SetUp() override {
        EngineTransferTest::SetUp();
        userScope_ = scratch_.Sub("user-config");
        systemScope_ = scratch_.Sub("system-config");
        // These scope paths root the settings files, so each test's writes stay in its own scratch
        // folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(userScope_));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           QString::fromStdString(systemScope_));
        engine_.LastURLEntry().SetKey("Software\\Kablowka\\Spisotek");
        engine_.LastURLEntry().SetSection("Update");
    }
    std::string userScope_, systemScope_;
};

TEST_F(RegistryMemoryTest, LastUrlIsRememberedOnlyWhenSaving) {
    // Without SetSave(true), writing is ignored: nothing is read back, and GetUpdateURL falls back
    // to the configured URL.
    engine_.WriteLastURL("http://127.0.0.1:1/new.inf");
    EXPECT_EQ(engine_.ReadLastURL(), "");
    EXPECT_EQ(engine_.GetUpdateURL(), engine_.URL());
    // Nothing touched the key yet; reading the date creates it as an empty settings file.
    EXPECT_FALSE(Exists(userScope_ + "Software/Kablowka/Spisotek.conf"));
    engine_.ReadLastUpdateDate();
    EXPECT_TRUE(Exists(userScope_ + "Software/Kablowka/Spisotek.conf"));

    // With saving on, the URL is read back and takes precedence in GetUpdateURL.
    engine_.LastURLEntry().SetSave(true);
    engine_.WriteLastURL("http://127.0.0.1:1/new.inf");
    EXPECT_EQ(engine_.ReadLastURL(), "http://127.0.0.1:1/new.inf");
    EXPECT_EQ(engine_.GetUpdateURL(), "http://127.0.0.1:1/new.inf");

    // The machine root reads from the system scope, which stays empty until written there.
    engine_.LastURLEntry().SetRegRoot(lurLOCALMACHINE);
    EXPECT_EQ(engine_.ReadLastURL(), "");
    engine_.WriteLastURL("http://machine/x.inf");
    EXPECT_TRUE(Exists(systemScope_ + "Software/Kablowka/Spisotek.conf"));
    EXPECT_EQ(engine_.ReadLastURL(), "http://machine/x.inf");
}

TEST_F(RegistryMemoryTest, UpdateDatesRoundTripAndKeepAnEarlierTime) {
    engine_.LastURLEntry().SetSave(true);
    format::CivilFields fields;
    fields.year = 2024;
    fields.month = 3;
    fields.day = 5;
    fields.hour = 14;
    fields.minute = 30;
    // Written with its time, the date reads back exactly and is marked as coming from the
    // registry.
    engine_.WriteLastUpdateDate(format::MakeCivilTime(fields), true);
    EXPECT_EQ(engine_.ReadLastUpdateDate(), format::MakeCivilTime(fields));
    EXPECT_TRUE(engine_.DateFromRegistry());

    // A date without a time of day leaves the earlier time in place.
    fields.day = 6;
    fields.hour = 0;
    fields.minute = 0;
    // Written without a time, day 6 keeps the earlier 14:30.
    engine_.WriteLastUpdateDate(format::MakeCivilTime(fields), false);
    format::CivilFields expected = fields;
    expected.hour = 14;
    expected.minute = 30;
    EXPECT_EQ(engine_.ReadLastUpdateDate(), format::MakeCivilTime(expected));

    // Configured but not saving: read, never written.
    engine_.LastURLEntry().SetSave(false);
    fields.year = 2030;
    // With saving off, the new year is not stored.
    engine_.WriteLastUpdateDate(format::MakeCivilTime(fields), true);
    EXPECT_EQ(engine_.ReadLastUpdateDate(), format::MakeCivilTime(expected));

    // Not configured: the local file's time, or 1 January 1980.
    engine_.LastURLEntry().SetKey("");
    EXPECT_EQ(engine_.ReadLastUpdateDate(), format::FallbackDate());
    EXPECT_FALSE(engine_.DateFromRegistry());
}

}  // namespace
}  // namespace spisotek::webupdate::transfer::test
