/*
 * Runs FileTransfer::DownloadFile and DownloadText over HTTP against a local test server. The
 * server serves files from a scratch folder, and a test can shape each answer through HttpRoute:
 * status, headers, length, chunking, delays and breaks. SetUp opens one session, and Download
 * builds a fresh FileTransfer for each call from the shared settings, credentials and
 * RecordingHost, keeping whether the transfer aborted. Tests check what lands in the target
 * folder, the codes, progress, log lines and login prompts the host records, and the requests the
 * server saw. Every failing case must leave the old target in place and the temp folder empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "support/http_test_server.h"
#include "transfer_test_support.h"
#include "webupdate/inout_error.h"
#include "webupdate/transfer/file_transfer.h"
#include "webupdate/transfer/names.h"

namespace spisotek::webupdate::transfer::test {
namespace {

using spisotek::testing::HttpRoute;
using spisotek::testing::HttpTestServer;

class HttpDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.Path().empty());
        served_ = scratch_.Sub("served");
        target_ = scratch_.Sub("target");
        settings_.tempDirectory = scratch_.Sub("temp");
        // A 2 second stall limit keeps the silent-server and stalling cases short.
        settings_.stallTimeoutSeconds = 2;
        // Sub's paths end in a separator, so the last character is cut off before the served
        // folder is handed to the server.
        server_ = std::make_unique<HttpTestServer>(served_.substr(0, served_.size() - 1));
        ASSERT_TRUE(server_->Start());
        connection_ = Connection::OpenSession();
        ASSERT_NE(connection_, nullptr);
    }

    // A new FileTransfer for each call means only settings_, credentials_ and host_ carry over
    // between downloads. FileTransfer writes an accepted login back into credentials_, as the
    // auto-login test checks, so later calls reuse it.
    bool Download(const std::string& path, bool compressed = false) {
        FileTransfer transfer(settings_, credentials_, host_);
        bool ok = transfer.DownloadFile(connection_.get(), server_->Url(path), target_, compressed);
        aborted_ = transfer.Aborted();
        return ok;
    }

    ScratchDir scratch_;
    std::string served_;
    std::string target_;
    TransferSettings settings_;
    Credentials credentials_;
    RecordingHost host_;
    std::unique_ptr<HttpTestServer> server_;
    std::unique_ptr<Connection> connection_;
    // Empty until the first Download, then whether that transfer ended by abort.
    std::optional<bool> aborted_;
};

TEST_F(HttpDownloadTest, StoresServedFileAndReportsEveryBlock) {
    const std::string data = Pattern(10000);
    WriteFile(served_ + "data.bin", data);
    WriteFile(target_ + "data.bin", "old contents");

    ASSERT_TRUE(Download("/data.bin"));

    EXPECT_EQ(ReadFile(target_ + "data.bin"), data);
    ASSERT_FALSE(host_.statuses.empty());
    EXPECT_EQ(host_.statuses[0].code, 915);
    EXPECT_EQ(host_.statuses[0].text, server_->Url("/data.bin"));
    EXPECT_EQ(host_.Codes(), std::vector<int>{915});
    ASSERT_GE(host_.progress.size(), 3u);  // at most 4096 bytes per block
    for (const auto& call : host_.progress) {
        EXPECT_EQ(call.fileName, target_ + "data.bin");
        EXPECT_EQ(call.size, 10000);
        EXPECT_LE(call.pos, 10000);
    }
    EXPECT_EQ(host_.progress.back().pos, 10000);
    // The cancel question is asked once per progress report. Events are pumped at least that
    // often.
    EXPECT_EQ(host_.cancelChecks, static_cast<int>(host_.progress.size()));
    EXPECT_GE(host_.eventRounds, static_cast<int>(host_.progress.size()));
    // The host is told of the stored file once, by its full path in the target folder.
    EXPECT_EQ(host_.downloaded, std::vector<std::string>{target_ + "data.bin"});
    EXPECT_EQ(aborted_, false);
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());

    // Exactly one GET is made. It carries the default agent and turns off caching through both
    // headers, and it has no authorization header because credentials_ is empty.
    auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers["user-agent"], "TWebUpdate");
    EXPECT_EQ(requests[0].headers["pragma"], "no-cache");
    EXPECT_EQ(requests[0].headers["cache-control"], "no-cache");
    EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
}

TEST_F(HttpDownloadTest, AnswerWithoutLengthReportsUnknownSize) {
    HttpRoute route;
    route.body = Pattern(9000);
    route.sendContentLength = false;
    server_->SetRoute("/nolength.txt", route);

    ASSERT_TRUE(Download("/nolength.txt"));
    EXPECT_EQ(ReadFile(target_ + "nolength.txt"), route.body);
    for (const auto& call : host_.progress) {
        // Without Content-Length every progress call reports size 0, yet the body is still stored
        // whole.
        EXPECT_EQ(call.size, 0);
    }
}

TEST_F(HttpDownloadTest, SlowAnswerArrivesWholeWhileEventsKeepFlowing) {
    HttpRoute route;
    route.body = Pattern(3000);
    route.chunkSize = 1000;
    route.chunkDelayMs = 1200;  // longer than libcurl's idle call interval
    server_->SetRoute("/slow.bin", route);

    ASSERT_TRUE(Download("/slow.bin"));
    EXPECT_EQ(ReadFile(target_ + "slow.bin"), route.body);
    EXPECT_GE(host_.progress.size(), 3u);
    // More event rounds than progress reports shows that events kept flowing through the 1.2 s
    // pauses while no data arrived.
    EXPECT_GT(host_.eventRounds, static_cast<int>(host_.progress.size()));
}

// A server that keeps the transfer alive with a trickle far below any usable rate is given
// up like one that stops sending.
TEST_F(HttpDownloadTest, DripFeedIsGivenUpAndKeepsTheOldFile) {
    HttpRoute route;
    route.body = Pattern(600);
    route.chunkSize = 5;
    route.chunkDelayMs = 200;  // 25 bytes a second
    server_->SetRoute("/drip.bin", route);
    WriteFile(target_ + "drip.bin", "previous version");

    // 600 bytes at 25 bytes a second would take 24 s. The download must fail rather than wait that
    // out, and the host must hear of no stored file.
    EXPECT_FALSE(Download("/drip.bin"));
    EXPECT_EQ(ReadFile(target_ + "drip.bin"), "previous version");
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
    EXPECT_TRUE(host_.downloaded.empty());
}

// Without an announced length the body is bounded by the ceiling all the same.
TEST_F(HttpDownloadTest, BodyBeyondTheCeilingFailsAndKeepsTheOldFile) {
    settings_.downloadCeilingBytes = 20000;
    // Sizes on and around the ceiling: exactly 20000 bytes fits, while one byte over and far over
    // both fail.
    for (size_t size : {20000u, 20001u, 300000u}) {
        SCOPED_TRACE(size);
        HttpRoute route;
        route.body = Pattern(size);
        route.sendContentLength = false;
        server_->SetRoute("/endless.bin", route);
        WriteFile(target_ + "endless.bin", "previous version");
        host_ = RecordingHost{};
        const bool fits = size <= 20000;
        EXPECT_EQ(Download("/endless.bin"), fits);
        EXPECT_EQ(ReadFile(target_ + "endless.bin"), fits ? route.body : "previous version");
        EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
        EXPECT_EQ(host_.downloaded.empty(), !fits);
        // A refused body writes one log line naming the address and the 20000-byte ceiling. A body
        // that fits logs nothing.
        EXPECT_EQ(host_.logLines, fits ? std::vector<std::string>{}
                                       : std::vector<std::string>{
                                             "Download refused: " + server_->Url("/endless.bin") +
                                             " is larger than 20000 bytes"});
    }
}

TEST_F(HttpDownloadTest, ErrorStatusFailsWithItsNumberAndStoresNothing) {
    WriteFile(target_ + "missing.bin", "keep me");
    HttpRoute forbidden;
    forbidden.status = 403;
    forbidden.body = "no";
    server_->SetRoute("/forbidden.bin", forbidden);

    // missing.bin exists only in the target folder, so the server answers 404 for it, while the
    // route gives the 403.
    for (auto [path, status] : {std::pair{"/missing.bin", 404}, std::pair{"/forbidden.bin", 403}}) {
        host_.statuses.clear();
        ASSERT_FALSE(Download(path)) << path;
        ASSERT_EQ(host_.Codes(), (std::vector<int>{915, 916})) << path;
        // Code 916 carries the HTTP number both as text and as errCode, with statusCode 6.
        EXPECT_EQ(host_.statuses[1].text, std::to_string(status));
        EXPECT_EQ(host_.statuses[1].statusCode, 6);
        EXPECT_EQ(host_.statuses[1].errCode, status);
    }
    EXPECT_EQ(ReadFile(target_ + "missing.bin"), "keep me");
    // forbidden.bin had no old copy, and the error body "no" must not be stored in its place.
    EXPECT_FALSE(Exists(target_ + "forbidden.bin"));
    EXPECT_TRUE(host_.downloaded.empty());
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
}

// Answers that must fail without touching the existing target or leaving a temp file. A
// server that goes away or falls silent after part of the file says so in the log.
TEST_F(HttpDownloadTest, BrokenAnswersFailAndKeepTheOldFile) {
    struct Case {
        const char* name;
        HttpRoute route;
        bool lost = false;  // part of the body came: the log says the connection was lost
    };
    std::vector<Case> cases;
    {
        HttpRoute r;
        // A default route serves an empty body. It must fail both with and without a
        // Content-Length of zero, and since nothing arrived, nothing is logged.
        cases.push_back({"empty body with length", r});
        r.sendContentLength = false;
        cases.push_back({"empty body without length", r});
    }
    {
        HttpRoute r;
        r.body = Pattern(50000);
        // The connection is cut after 20000 of the 50000 bytes.
        r.breakAfter = 20000;
        cases.push_back({"broken off mid-body", r, true});
    }
    {
        HttpRoute r;
        r.body = Pattern(3000);
        // The announced 1000000 bytes far exceed the 3000 that are sent.
        r.claimedLength = 1000000;
        cases.push_back({"length larger than the body", r, true});
    }
    {
        HttpRoute r;
        r.body = Pattern(5000);
        // Half the claimed 10000 bytes are sent, then the connection stays open without sending
        // more.
        r.stallAfterBody = true;
        r.claimedLength = 10000;
        cases.push_back({"stalls after some bytes", r, true});
    }
    {
        HttpRoute r;
        r.body = "late";
        // Headers are delayed 60 s, far past the 2 s stall limit. No body bytes came, so no log
        // line is expected.
        r.delayBeforeHeadersMs = 60000;
        cases.push_back({"never answers", r});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetRoute("/case.bin", c.route);
        WriteFile(target_ + "case.bin", "previous version");
        host_ = RecordingHost{};
        EXPECT_FALSE(Download("/case.bin"));
        EXPECT_EQ(ReadFile(target_ + "case.bin"), "previous version");
        EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
        EXPECT_TRUE(host_.downloaded.empty());
        if (c.lost) {
            ASSERT_EQ(host_.logLines.size(), 1u);
            // rfind at position 0 checks that the line starts with this prefix, since the byte
            // count after it varies.
            EXPECT_EQ(host_.logLines.front().rfind("Connection lost while downloading " +
                                                       server_->Url("/case.bin") + " after ",
                                                   0),
                      0u)
                << host_.logLines.front();
        } else {
            EXPECT_TRUE(host_.logLines.empty());
        }
        // None of these failures may be reported as an HTTP status error.
        for (const auto& s : host_.statuses) {
            EXPECT_NE(s.code, 916);
        }
    }
}

// Headers that cannot be read end the transfer with 917 and the reason in the log.
TEST_F(HttpDownloadTest, UnreadableHeadersReport917WithTheReason) {
    struct Case {
        const char* name;
        std::string header;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"negative length", "Content-Length", "-5"},
        {"length that is no number", "Content-Length", "twelve"},
        {"oversized header", "X-Filler", std::string(300000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRoute route;
        route.body = Pattern(100);
        // Content-Length is left out when the case supplies its own, so the bad value is the only
        // length the server sends.
        route.sendContentLength = c.header != "Content-Length";
        route.extraHeaders = {{c.header, c.value}};
        server_->SetRoute("/bad.bin", route);
        WriteFile(target_ + "bad.bin", "previous version");
        host_ = RecordingHost{};
        EXPECT_FALSE(Download("/bad.bin"));
        EXPECT_EQ(ReadFile(target_ + "bad.bin"), "previous version");
        EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
        ASSERT_EQ(host_.Codes(), (std::vector<int>{915, 917}));
        EXPECT_EQ(host_.statuses[1].text, server_->Url("/bad.bin"));
        // A failed read reports statusCode 2 and errCode 1, unlike the 916 path, which carries the
        // HTTP number.
        EXPECT_EQ(host_.statuses[1].statusCode, 2);
        EXPECT_EQ(host_.statuses[1].errCode, 1);
        ASSERT_EQ(host_.logLines.size(), 1u);
        EXPECT_EQ(host_.logLines[0].rfind(
                      "Unable to read the answer from " + server_->Url("/bad.bin") + ": ", 0),
                  0u)
            << host_.logLines[0];
    }
}

// What a request line cannot carry travels encoded, exactly once; the stored name keeps
// the last part of the address as written.
TEST_F(HttpDownloadTest, AddressBytesARequestLineCannotCarryAreEncodedOnce) {
    struct Case {
        std::string written;  // the path as the control file gives it
        std::string sent;     // the path on the request line
        std::string stored;   // the file name in the target folder
    };
    const std::vector<Case> cases = {
        {"/Nowe dane.dat", "/Nowe%20dane.dat", "Nowe dane.dat"},
        {"/Nowe%20dane.dat", "/Nowe%20dane.dat", "Nowe%20dane.dat"},
        {"/dir x/a b.dat?v=1 2", "/dir%20x/a%20b.dat?v=1%202", "a b.dat?v=1 2"},
        {"/100%25.dat", "/100%25.dat", "100%25.dat"},
        {"/\xA3\xF3"
         "d\x9F.dat",
         "/%A3%F3d%9F.dat",
         "\xA3\xF3"
         "d\x9F.dat"},
        {"/tab\there.dat", "/tab%09here.dat", "tab\there.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        HttpRoute route;
        route.body = "contents of " + c.sent;
        // The route is registered under the part before '?', leaving the query off its key.
        server_->SetRoute(c.sent.substr(0, c.sent.find('?')), route);
        host_ = RecordingHost{};
        const size_t before = server_->Requests().size();
        EXPECT_TRUE(Download(c.written));
        const auto requests = server_->Requests();
        // Exactly one new request per address: encoding the address never costs a second request.
        ASSERT_EQ(requests.size(), before + 1);
        // The request line must match byte for byte. Spaces become %20 and a tab %09, and bytes
        // above 0x7F become %XX, while an existing %20 or %25 passes through without being encoded
        // again.
        EXPECT_EQ(requests.back().path, c.sent);
        // The stored name is the last segment exactly as written, unencoded and with its query;
        // for example, "/dir x/a b.dat?v=1 2" is stored as "a b.dat?v=1 2".
        EXPECT_EQ(ReadFile(target_ + c.stored), route.body);
    }
}

TEST_F(HttpDownloadTest, ShorterLengthThanBodyStoresWhatTheLengthSays) {
    HttpRoute route;
    route.body = Pattern(8000);
    route.claimedLength = 5000;
    server_->SetRoute("/short.bin", route);
    ASSERT_TRUE(Download("/short.bin"));
    // Only the announced 5000 bytes of the 8000-byte body are stored, and the call still succeeds.
    EXPECT_EQ(ReadFile(target_ + "short.bin"), route.body.substr(0, 5000));
}

TEST_F(HttpDownloadTest, CancelStopsTransferDeletesTempAndKeepsTarget) {
    HttpRoute route;
    route.body = Pattern(40000);
    route.chunkSize = 4096;
    // About ten 4096-byte chunks 20 ms apart keep the body arriving long enough to be cancelled
    // partway.
    route.chunkDelayMs = 20;
    server_->SetRoute("/big.bin", route);
    WriteFile(target_ + "big.bin", "old");
    // The host answers no to two checks and yes to the third, so cancelChecks ends at 3: no check
    // follows the cancel.
    host_.cancelAfterChecks = 2;

    EXPECT_FALSE(Download("/big.bin"));
    EXPECT_EQ(aborted_, true);
    EXPECT_EQ(host_.cancelChecks, 3);
    EXPECT_EQ(ReadFile(target_ + "big.bin"), "old");
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
}

TEST_F(HttpDownloadTest, CancelWorksWhileServerIsSilent) {
    HttpRoute route;
    route.body = "x";
    route.delayBeforeHeadersMs = 30000;
    server_->SetRoute("/silent.bin", route);
    settings_.stallTimeoutSeconds = 60;
    // With a 60 s stall limit and headers delayed 30 s, only the cancel can end the wait. The
    // failure therefore shows that cancel is polled while no data arrives.
    host_.cancelAfterChecks = 1;

    EXPECT_FALSE(Download("/silent.bin"));
    EXPECT_EQ(aborted_, true);
    EXPECT_GE(host_.eventRounds, 1);
}

TEST_F(HttpDownloadTest, BasicHeaderIsSentWheneverCredentialsAreKnown) {
    struct Case {
        std::string user, password, expected;
    };
    const std::vector<Case> cases = {
        {"jan", "tajne", "Basic " + Base64Encode("jan:tajne")},
        {"jan", "", "Basic amFuOg=="},
        {"", "haslo", "Basic " + Base64Encode(":haslo")},
    };
    WriteFile(served_ + "f.txt", "content");
    for (const auto& c : cases) {
        // Authentication stays at its default, so whatever credentials are set, even with one
        // field empty, go out as a Basic header without any prompt.
        credentials_ = {c.user, c.password};
        ASSERT_TRUE(Download("/f.txt"));
        EXPECT_EQ(server_->Requests().back().headers["authorization"], c.expected);
    }
    EXPECT_TRUE(host_.loginCaptions.empty());  // never asked with authentication off
}

TEST_F(HttpDownloadTest, KeepAliveAndAgentFollowTheSettings) {
    WriteFile(served_ + "f.txt", "content");
    settings_.agent = "Spisotek";
    settings_.keepAliveAuthentication = true;
    ASSERT_TRUE(Download("/f.txt"));
    auto request = server_->Requests().back();
    EXPECT_EQ(request.headers["user-agent"], "Spisotek");
    // keepAliveAuthentication adds a Keep-Alive connection header, and agent replaces the default
    // user agent.
    EXPECT_EQ(request.headers["connection"], "Keep-Alive");
}

TEST_F(HttpDownloadTest, UnauthorizedWithoutAutoLoginFailsWithStatus401) {
    WriteFile(served_ + "f.txt", "content");
    server_->RequireBasicAuth("jan", "tajne");
    // With authentication at its default, the 401 ends the transfer as an HTTP error carrying 401,
    // and no prompt appears.
    ASSERT_FALSE(Download("/f.txt"));
    EXPECT_EQ(host_.Codes(), (std::vector<int>{915, 916}));
    EXPECT_EQ(host_.statuses[1].errCode, 401);
    EXPECT_TRUE(host_.loginCaptions.empty());
}

TEST_F(HttpDownloadTest, AutoLoginAsksAfterEvery401UntilAccepted) {
    WriteFile(served_ + "f.txt", "secret content");
    server_->RequireBasicAuth("jan", "tajne");
    settings_.authenticate = Authentication::kAuto;
    // Two wrong pairs come before the right one. That gives three prompts and four requests,
    // counting the first request, which is sent without credentials.
    host_.logins = {{"jan", "zle"}, {"ktos", "tajne"}, {"jan", "tajne"}};

    ASSERT_TRUE(Download("/f.txt"));
    EXPECT_EQ(ReadFile(target_ + "f.txt"), "secret content");
    // The prompt caption names the host and port the request went to.
    const std::string caption = "Connect to 127.0.0.1:" + std::to_string(server_->Port());
    EXPECT_EQ(host_.loginCaptions, std::vector<std::string>(3, caption));
    // Each prompt opens with empty fields rather than the values last tried.
    EXPECT_TRUE(host_.loginFieldsStartedEmpty);
    EXPECT_EQ(credentials_.userId, "jan");
    EXPECT_EQ(credentials_.password, "tajne");
    EXPECT_EQ(server_->Requests().size(), 4u);

    // The accepted values stay for later transfers: no more questions.
    ASSERT_TRUE(Download("/f.txt"));
    EXPECT_EQ(host_.loginCaptions.size(), 3u);
}

TEST_F(HttpDownloadTest, CancelledLoginReports956AndFails) {
    WriteFile(served_ + "f.txt", "x");
    WriteFile(target_ + "f.txt", "old");
    server_->RequireBasicAuth("jan", "tajne");
    settings_.authenticate = Authentication::kAuto;
    // Only one login is queued, and the second prompt is the one that ends in cancellation, giving
    // 956 with the text checked below.
    host_.logins = {{"jan", "zle"}};

    ASSERT_FALSE(Download("/f.txt"));
    EXPECT_EQ(host_.loginCaptions.size(), 2u);
    ASSERT_EQ(host_.Codes(), (std::vector<int>{915, 956}));
    EXPECT_EQ(host_.statuses[1].text, "Authentication cancelled");
    EXPECT_EQ(ReadFile(target_ + "f.txt"), "old");
}

TEST_F(HttpDownloadTest, AlwaysAuthenticationAsksBeforeTheFirstRequest) {
    WriteFile(served_ + "f.txt", "x");
    settings_.authenticate = Authentication::kAlways;
    host_.logins = {{"ala", "kot"}};
    ASSERT_TRUE(Download("/f.txt"));
    ASSERT_EQ(server_->Requests().size(), 1u);
    // kAlways asks before the first request, so the only request already carries the entered
    // login.
    EXPECT_EQ(server_->Requests()[0].headers["authorization"], "Basic " + Base64Encode("ala:kot"));

    // Cancelled before any request: nothing is sent at all.
    credentials_ = {};
    EXPECT_FALSE(Download("/f.txt"));
    EXPECT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(host_.Codes().back(), 956);
}

TEST_F(HttpDownloadTest, ProxyCredentialsTravelInTheAddress) {
    WriteFile(served_ + "f.txt", "x");
    settings_.proxyUserId = "proxy";
    settings_.proxyPassword = "p@ss:word";
    ASSERT_TRUE(Download("/f.txt"));
    // The proxy user and password reach the test server as a Basic authorization header, with the
    // ':' and '@' in the password kept intact.
    EXPECT_EQ(server_->Requests()[0].headers["authorization"],
              "Basic " + Base64Encode("proxy:p@ss:word"));
    EXPECT_EQ(host_.statuses[0].text, server_->Url("/f.txt"));  // reported as given
}

TEST_F(HttpDownloadTest, RedirectsAreFollowedToABoundedDepth) {
    WriteFile(served_ + "real.bin", "moved here");
    HttpRoute moved;
    moved.status = 302;
    moved.extraHeaders = {{"Location", "/real.bin"}};
    server_->SetRoute("/moved.bin", moved);
    ASSERT_TRUE(Download("/moved.bin"));
    EXPECT_EQ(ReadFile(target_ + "moved.bin"), "moved here");

    HttpRoute loop;
    loop.status = 302;
    loop.extraHeaders = {{"Location", "/loop.bin"}};
    server_->SetRoute("/loop.bin", loop);
    host_.statuses.clear();
    ASSERT_FALSE(Download("/loop.bin"));
    EXPECT_EQ(host_.Codes(), (std::vector<int>{915, 916}));
    // A redirect to itself must end with 916, and the request count stays within 13, so the loop
    // is cut off instead of being followed forever.
    EXPECT_LE(server_->Requests().size(), 2u + 11u);

    // A redirect may not leave HTTP: no local file is ever read that way.
    HttpRoute toFile;
    toFile.status = 302;
    toFile.extraHeaders = {{"Location", "file:///etc/hostname"}};
    server_->SetRoute("/tofile.bin", toFile);
    host_.statuses.clear();
    // A redirect to a file: address fails as an HTTP error and stores nothing.
    EXPECT_FALSE(Download("/tofile.bin"));
    EXPECT_FALSE(Exists(target_ + "tofile.bin"));
    EXPECT_EQ(host_.Codes(), (std::vector<int>{915, 916}));
}

TEST_F(HttpDownloadTest, UnreachableAddressOrNoSessionReports917) {
    HttpTestServer closed;
    ASSERT_TRUE(closed.Start());
    std::string url = closed.Url("/f.txt");
    closed.Stop();

    FileTransfer transfer(settings_, credentials_, host_);
    EXPECT_FALSE(transfer.DownloadFile(connection_.get(), url, target_, false));
    // A null connection fails the same way as an unreachable server.
    EXPECT_FALSE(transfer.DownloadFile(nullptr, server_->Url("/f.txt"), target_, false));
    // An address without a scheme also fails with 917.
    EXPECT_FALSE(transfer.DownloadFile(connection_.get(), "no scheme here", target_, false));
    // Each of the three calls reports 915 and then 917.
    ASSERT_EQ(host_.Codes(), (std::vector<int>{915, 917, 915, 917, 915, 917}));
    EXPECT_EQ(host_.statuses[1].text, url);
    EXPECT_EQ(host_.statuses[1].statusCode, 2);
    EXPECT_EQ(host_.statuses[1].errCode, 1);
}

TEST_F(HttpDownloadTest, AddressEndingInSlashFailsAtTheRenameAndKeepsTheFolder) {
    HttpRoute index;
    index.body = "index page";
    server_->SetRoute("/dir/", index);
    WriteFile(target_ + "inside.txt", "stays");

    // The last segment of the address is empty, so the temp file is renamed onto the target folder
    // itself and the rename fails. The folder and its contents stay as they were.
    ASSERT_FALSE(Download("/dir/"));
    ASSERT_EQ(host_.logLines.size(), 1u);
    EXPECT_EQ(
        host_.logLines[0].rfind("Unable to rename file " + settings_.tempDirectory + "WUPD", 0), 0u)
        << host_.logLines[0];
    EXPECT_NE(host_.logLines[0].find(".TMP to " + target_), std::string::npos);
    EXPECT_EQ(ReadFile(target_ + "inside.txt"), "stays");
    EXPECT_TRUE(host_.downloaded.empty());
}

TEST_F(HttpDownloadTest, UnusableTempFolderRaisesAnIoErrorAndKeepsTarget) {
    WriteFile(served_ + "f.txt", "new");
    WriteFile(target_ + "f.txt", "old");
    // Sub creates its folder, as the chmod below needs, while operator/ only joins a name, so this
    // folder does not exist.
    std::vector<std::string> folders = {scratch_ / "does-not-exist"};
    if (::geteuid() != 0) {  // permissions do not stop the superuser
        std::string readOnly = scratch_.Sub("readonly");
        ::chmod(readOnly.c_str(), 0555);
        folders.push_back(readOnly);
    }
    for (const auto& folder : folders) {
        settings_.tempDirectory = folder;
        // An unusable temp folder makes Download throw InOutError instead of returning false, and
        // the target stays untouched.
        EXPECT_THROW(Download("/f.txt"), InOutError) << folder;
        EXPECT_EQ(ReadFile(target_ + "f.txt"), "old");
    }
}

TEST_F(HttpDownloadTest, DownloadTextReturnsLinesAndRemovesTheFile) {
    // CRLF and LF endings are both stripped, and the final line break adds no empty line.
    WriteFile(served_ + "news.txt", "first line\r\nsecond line\nthird\r\n");
    FileTransfer transfer(settings_, credentials_, host_);
    std::string folder = scratch_.Sub("systemp");
    auto lines = transfer.DownloadText(connection_.get(), server_->Url("/news.txt"), folder);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (std::vector<std::string>{"first line", "second line", "third"}));
    // The text is fetched into the given folder and the file is removed after reading.
    EXPECT_FALSE(Exists(folder + "news.txt"));

    // A missing file yields an empty optional rather than an empty list.
    EXPECT_FALSE(transfer.DownloadText(connection_.get(), server_->Url("/none.txt"), folder));
}

}  // namespace
}  // namespace spisotek::webupdate::transfer::test
