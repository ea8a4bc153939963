/*
 * Tests Downloader against local HTTP and FTP servers, with a scripted Host that records every
 * status code, log line, progress value, failure cause and cancel outcome the downloader reports.
 * Each test sends transfers through a temp folder inside the data folder, confines them to the
 * data folder, calls Start before any transfer and Stop at the end; Open wraps the first two
 * steps. The cases cover size limits, sha256 pins, cancelling, connection handling by transport
 * and dialling mode, FTP login and directory entry, remembered logins, and refusal of names
 * outside the data folder. Request counts taken from the server show whether a refusal came before
 * anything was fetched.
 */
#include "webupdate/download/downloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ftp_test_server.h"
#include "support/http_test_server.h"
#include "webupdate/authenticity/authenticity.h"
#include "webupdate/authenticity/key_text.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/transfer_test_support.h"

namespace spisotek::webupdate::download {
namespace {

using spisotek::testing::HttpRoute;
using spisotek::testing::HttpTestServer;
using transfer::Transport;
using transfer::test::Exists;
using transfer::test::Pattern;
using transfer::test::ReadFile;
using transfer::test::ScratchDir;
using transfer::test::TempFilesIn;
using transfer::test::WriteFile;

// Records everything the downloader tells its host; cancels and logs in as scripted.
class Host final : public DownloadHost {
  public:
    // Code and text are kept in two vectors, one entry each per report; the two int arguments are
    // ignored.
    void ReportStatus(int code, const std::string& text, int, int) override {
        codes.push_back(code);
        texts.push_back(text);
    }
    void WriteLogLine(const std::string& line) override { log.push_back(line); }
    // Keeps the highest position seen, so received is the most any one transfer of this host got.
    void FileProgress(const std::string&, std::int64_t pos, std::int64_t) override {
        received = std::max(received, pos);
    }
    // Counts calls and cancels only on call number cancelAtCheck; with 0 the pre-incremented count
    // never equals it, so it never cancels.
    bool ProgressCancel() override { return ++cancelChecks == cancelAtCheck; }
    void ProcessPendingEvents() override {}
    // Records every caption, then answers with the next scripted login; with none left it reports
    // the dialog as cancelled.
    bool ShowLoginDialog(const std::string& caption, std::string& userName,
                         std::string& password) override {
        captions.push_back(caption);
        if (logins.empty()) {
            return false;
        }
        std::tie(userName, password) = logins.front();
        logins.pop_front();
        return true;
    }
    void FileDownloaded(const std::string&) override {}
    void NoteFailure(const UpdateFailure& failure) override { failures.push_back(failure.cause); }
    void TransferCancelled(bool cancelled) override { cancelOutcomes.push_back(cancelled); }

    // True when any log line contains part.
    bool Logged(const std::string& part) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }

    std::vector<int> codes;
    std::vector<std::string> texts;
    std::vector<std::string> log;
    std::int64_t received = 0;  // the most bytes a transfer said it had received
    int cancelChecks = 0;
    int cancelAtCheck = 0;  // 0: never cancel
    // Scripted answers for the login dialog, used from the front.
    std::deque<std::pair<std::string, std::string>> logins;
    std::vector<std::string> captions;
    std::vector<FailureCause> failures;
    std::vector<bool> cancelOutcomes;
};

// The sha256 in lower-case hex, the pin form used below.
std::string Sha256Hex(const std::string& bytes) {
    return authenticity::HexText(authenticity::Sha256Of(bytes));
}

// Counts requests for exactly this path; tests take the difference before and after a call to see
// whether it fetched.
int RequestsFor(const HttpTestServer& server, const std::string& path) {
    const auto requests = server.Requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [&](const auto& r) { return r.path == path; }));
}

class DownloaderTest : public ::testing::Test {
  protected:
    // temp lies inside data, so leftover temp files are looked for in data/temp.
    void SetUp() override {
        data_ = scratch_.Sub("data");
        temp_ = scratch_.Sub("data/temp");
        ASSERT_TRUE(server_.Start());
    }

    // The confinement has no protected names, so only the data-folder rule applies.
    DownloadSettings Settings(Transport transport = Transport::kHttp) const {
        DownloadSettings settings;
        settings.transfer.transport = transport;
        settings.transfer.tempDirectory = temp_;
        settings.transfer.localFolder = data_;
        settings.confinement.emplace(data_, std::vector<std::string>{});
        return settings;
    }

    // A downloader with its own host, configured and with its session open.
    struct Session {
        Host host;
        // Held through unique_ptr, so the host the downloader was built with keeps its address
        // when the session is returned.
        Downloader downloader{host};
    };
    std::unique_ptr<Session> Open(DownloadSettings settings) const {
        auto session = std::make_unique<Session>();
        session->downloader.Configure(std::move(settings));
        // Start's argument answers the online test, always true here; 0 means the session opened.
        EXPECT_EQ(session->downloader.Start([] { return true; }), 0);
        return session;
    }

    ScratchDir scratch_;
    std::string data_, temp_;
    HttpTestServer server_;
};

// Every limited transfer stops as soon as its limit is passed, with or without an announced
// length: exactly the limit arrives whole, one byte more is refused, and a server offering
// 256 MB gets the client to take little more than the limit (what socket buffers hold
// besides) while the client itself receives no more than the limit.
TEST_F(DownloaderTest, LimitsStopTransfersAsSoonAsPassed) {
    // 256 * 1024 * 1024 = 268435456 bytes.
    constexpr std::uint64_t kOffered = 256u * 1024 * 1024;
    // 16 MiB bounds what the server may have sent: far above each limit plus socket buffers, far
    // below the offer.
    constexpr std::uint64_t kFarBelowTheOffer = 16u * 1024 * 1024;
    const std::string target = data_ + "plik.dat";
    struct Case {
        const char* label;
        std::int64_t limit;
        // Fetches `address`, whose bytes are `served` (empty for the offer); true when it came.
        std::function<bool(Downloader&, const std::string& address, const std::string& served)> run;
        bool stored;  // lands in `target`
    };
    // Each kind of fetch has its own limit; the pinned entry takes 5000 from the size in its pin.
    const std::vector<Case> cases = {
        {"bytes in memory", kSignatureMaxBytes,
         [](Downloader& d, const std::string& address, const std::string&) {
             return d.FetchBytes(address, kSignatureMaxBytes).has_value();
         },
         false},
        {"section text", kTextMaxBytes,
         [](Downloader& d, const std::string& address, const std::string& served) {
             return d.DownloadSectionText(address, Sha256Hex(served)).has_value();
         },
         false},
        {"plain text", kTextMaxBytes,
         [](Downloader& d, const std::string& address, const std::string&) {
             return d.DownloadText(address).has_value();
         },
         false},
        {"pinned entry", 5000,
         [&target](Downloader& d, const std::string& address, const std::string& served) {
             // The sha256 always matches what is served: only the size can refuse it.
             return d.DownloadEntryFile(address, target, false, {Sha256Hex(served), 5000});
         },
         true},
    };
    for (const Case& c : cases) {
        // Once with Content-Length and once without, so the limit must hold whether or not the
        // size is known in advance.
        for (const bool announced : {true, false}) {
            // A fresh server for each round, so BodyBytesSent counts only this round's offer.
            HttpTestServer server;
            ASSERT_TRUE(server.Start());
            // exact has limit bytes and over one more; for the entry, 5000 and 5001.
            const std::string exact = Pattern(static_cast<size_t>(c.limit));
            const std::string over = Pattern(static_cast<size_t>(c.limit) + 1);
            HttpRoute route;
            route.sendContentLength = announced;
            route.body = exact;
            server.SetRoute("/exact", route);
            route.body = over;
            server.SetRoute("/over", route);
            route.body.clear();
            // The offered route generates its 268435456 bytes instead of holding a body.
            route.generatedLength = kOffered;
            server.SetRoute("/offered", route);

            struct Size {
                const char* path;
                const std::string& served;
                bool arrives;
            };
            const std::string none;
            // For /offered, served is empty, so the section-text pin is the sha256 of no bytes,
            // which the offer cannot match; only kTooLarge is expected, so the size refusal comes
            // first.
            for (const Size size : {Size{"/exact", exact, true}, Size{"/over", over, false},
                                    Size{"/offered", none, false}}) {
                SCOPED_TRACE(std::string(c.label) + ", " + size.path +
                             (announced ? ", length announced" : ", no length"));
                ::unlink(target.c_str());
                auto session = Open(Settings());
                Host& host = session->host;
                const bool arrived = c.run(session->downloader, server.Url(size.path), size.served);
                EXPECT_EQ(arrived, size.arrives);
                // The host is never told of more than the limit, even for the offer.
                EXPECT_LE(host.received, c.limit);
                if (size.arrives) {
                    EXPECT_EQ(host.received, c.limit);
                    EXPECT_TRUE(host.failures.empty());
                    if (c.stored) {
                        EXPECT_EQ(ReadFile(target), exact);
                    }
                } else {
                    // Exactly one failure, kTooLarge, and the log names the address and the limit.
                    EXPECT_EQ(host.failures, std::vector<FailureCause>{FailureCause::kTooLarge});
                    EXPECT_TRUE(host.Logged("Download refused: " + server.Url(size.path) +
                                            " is larger than " + std::to_string(c.limit) +
                                            " bytes"));
                    EXPECT_FALSE(Exists(target));
                }
                // No temp file stays behind, whether the transfer was taken or refused.
                EXPECT_TRUE(TempFilesIn(temp_).empty());
                session->downloader.Stop();
            }
            server.Stop();
            // The offer was started but cut off well before its end.
            EXPECT_GT(server.BodyBytesSent("/offered"), 0u);
            EXPECT_LT(server.BodyBytesSent("/offered"), kFarBelowTheOffer);
        }
    }
}

// What the control file pins decides whether the bytes may replace anything; with the
// operator's key an unpinned file or text is refused before it is asked for.
TEST_F(DownloaderTest, PinsDecideWhatIsTakenAndWhatIsFetched) {
    const std::string served = "pierwsza\r\ndruga\r\n";
    const std::string old = "stara zawartość";
    const std::string target = data_ + "baza.dat";
    HttpRoute route;
    route.body = served;
    server_.SetRoute("/baza.dat", route);
    const std::string address = server_.Url("/baza.dat");
    const auto size = static_cast<std::int64_t>(served.size());
    // A well-formed pin of other bytes, so it can fail only on content.
    const std::string wrong = Sha256Hex("inne bajty");
    enum Kind { kEntry, kText };
    struct Case {
        const char* label;
        Kind kind;
        Pin pin;
        bool pinsRequired;
        bool taken;
        bool fetched;
        std::vector<FailureCause> failures;
        std::string logged;  // a part of a log line; empty: nothing logged
    };
    const std::string pin = Sha256Hex(served);
    std::string upper = pin;
    // The upper-case copy shows that pins match whatever the case of their hex letters.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const std::string otherBytes = address + " does not match its sha256";
    const std::string noPin = address + " has no sha256";
    // A pin size of size - 1 makes the served body one byte too long, so the message carries size
    // - 1.
    const std::string tooLong = "is larger than " + std::to_string(size - 1) + " bytes";
    using F = FailureCause;
    // clang-format off
    const std::vector<Case> cases = {
        // label                          kind    pin               key    taken  fetched
        //   failures noted              logged
        {"entry pinned",                  kEntry, {pin, 0},         false, true,  true,
           {},                           ""},
        {"entry pinned with its size",    kEntry, {pin, size},      true,  true,  true,
           {},                           ""},
        {"entry pinned in upper case",    kEntry, {upper, 0},       true,  true,  true,
           {},                           ""},
        {"entry with other bytes",        kEntry, {wrong, 0},       false, false, true,
           {F::kChangedFile},            otherBytes},
        {"entry longer than pinned",      kEntry, {pin, size - 1},  false, false, true,
           {F::kTooLarge},               tooLong},
        {"entry unpinned under a key",    kEntry, {},               true,  false, false,
           {F::kUnsigned},               noPin},
        {"entry unpinned without a key",  kEntry, {},               false, true,  true,
           {},                           ""},
        {"text pinned",                   kText,  {pin, 0},         true,  true,  true,
           {},                           ""},
        {"text with other bytes",         kText,  {wrong, 0},       false, false, true,
           {F::kChangedFile},            otherBytes},
        {"text unpinned under a key",     kText,  {},               true,  false, false,
           {},                           noPin},
        {"text unpinned without a key",   kText,  {},               false, true,  true,
           {},                           ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // From the table: with pinsRequired, an unpinned entry or text is refused with no request;
        // the entry notes kUnsigned while the text notes no failure, only a log line. Without that
        // setting an unpinned item is taken as served. A wrong sha256 or a pinned size below the
        // body is fetched, then refused.
        SCOPED_TRACE(c.label);
        // Each case starts from the old contents, so a refused entry can be seen to leave them.
        WriteFile(target, old);
        DownloadSettings settings = Settings();
        settings.pinsRequired = c.pinsRequired;
        auto session = Open(std::move(settings));
        const int before = RequestsFor(server_, "/baza.dat");
        bool taken = false;
        if (c.kind == kEntry) {
            taken = session->downloader.DownloadEntryFile(address, target, false, c.pin);
            EXPECT_EQ(ReadFile(target), taken ? served : old);
        } else {
            // Text is given only the sha256, never a size; its lines come back without CRLF and
            // target is never touched.
            const auto lines = session->downloader.DownloadSectionText(address, c.pin.sha256);
            taken = lines.has_value();
            if (lines) {
                EXPECT_EQ(*lines, (std::vector<std::string>{"pierwsza", "druga"}));
            }
            EXPECT_EQ(ReadFile(target), old);
        }
        EXPECT_EQ(taken, c.taken);
        // Exactly one request when fetched, none when refused first.
        EXPECT_EQ(RequestsFor(server_, "/baza.dat") - before, c.fetched ? 1 : 0);
        EXPECT_EQ(session->host.failures, c.failures);
        if (c.logged.empty()) {
            // A taken item writes no log line.
            EXPECT_TRUE(session->host.log.empty());
        } else {
            EXPECT_TRUE(session->host.Logged(c.logged));
        }
        EXPECT_TRUE(TempFilesIn(temp_).empty());
    }
}

// A cancelled transfer keeps what was there, leaves no temp file and tells the host, and the
// next transfer tells its own outcome.
TEST_F(DownloaderTest, CancelledTransferKeepsTheOldFileAndTellsTheHost) {
    HttpRoute slow;
    // 50000 bytes in 4096-byte chunks make 13 chunks with 10 ms between them, time for a cancel to
    // stop the transfer midway.
    slow.body = Pattern(50000);
    slow.chunkSize = 4096;
    slow.chunkDelayMs = 10;
    server_.SetRoute("/slow.dat", slow);
    HttpRoute small;
    small.body = "mało";
    server_.SetRoute("/small.dat", small);
    const std::string target = data_ + "slow.dat";
    struct Case {
        const char* label;
        std::function<bool(Downloader&, const std::string& address)> run;
    };
    const std::vector<Case> cases = {
        {"entry file",
         [&](Downloader& d, const std::string& address) {
             return d.DownloadEntryFile(address, target, false, {});
         }},
        {"bytes in memory",
         [](Downloader& d, const std::string& address) {
             return d.FetchBytes(address, kTextMaxBytes).has_value();
         }},
        {"file into a folder",
         [&](Downloader& d, const std::string& address) {
             // DownloadFile stores the file under its own name in the data folder, which is target
             // here.
             return d.DownloadFile(d.ConnectionHandle(), address, data_, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(target, "stara");
        auto session = Open(Settings());
        Host& host = session->host;
        // Cancelling on the second ProgressCancel call means the transfer has begun before it
        // stops.
        host.cancelAtCheck = 2;
        EXPECT_FALSE(c.run(session->downloader, server_.Url("/slow.dat")));
        // No cancel check happens after the one that cancelled.
        EXPECT_EQ(host.cancelChecks, 2);
        EXPECT_LT(host.received, 50000);
        // The cancelled transfer reports TransferCancelled(true) once.
        EXPECT_EQ(host.cancelOutcomes, std::vector<bool>{true});
        EXPECT_EQ(ReadFile(target), "stara");
        EXPECT_TRUE(TempFilesIn(temp_).empty());

        // The same session still works, and the next transfer reports TransferCancelled(false).
        EXPECT_TRUE(c.run(session->downloader, server_.Url("/small.dat")));
        EXPECT_EQ(host.cancelOutcomes, (std::vector<bool>{true, false}));
    }
}

// The connection check and the session follow the transport and the dialling mode.
TEST_F(DownloaderTest, StartAndStopFollowTheTransportAndTheDialling) {
    struct Case {
        const char* label;
        Transport transport;
        Dialling dialling;
        bool online;
        int result;
        std::vector<int> startCodes;
        int onlineAsked;
        bool handle;
        bool connected;
        std::vector<int> stopCodes;
    };
    const int kCheck = status::kCheckingConnection;
    const int kFound = status::kFoundConnection;
    const int kClosed = status::kClosedConnection;
    // The online test is asked again before the silent dialling, whatever the first answer.
    // clang-format off
    const std::vector<Case> cases = {
        // label                        transport        dialling               online result
        //   reports at start                                     asked handle connected
        //   reports at stop
        {"http online",                 Transport::kHttp, Dialling::kNoConnect,    true,  0,
           {kCheck, kFound},                                      2,    true,  true,
           {kClosed, kClosed}},
        {"http offline, no dialling",   Transport::kHttp, Dialling::kNoConnect,    false, 1,
           {kCheck},                                              1,    false, false,
           {kClosed}},
        {"http, no connection wanted",  Transport::kHttp, Dialling::kNone,         false, 0,
           {kCheck},                                              0,    false, false,
           {kClosed}},
        {"http offline, prompt",        Transport::kHttp, Dialling::kPrompt,       false, 0,
           {kCheck, status::kPromptNewConnection, kFound},        2,    true,  true,
           {kClosed, kClosed}},
        {"http offline, silent",        Transport::kHttp, Dialling::kSilentHangup, false, 0,
           {kCheck, status::kOpeningConnection, kFound},          2,    true,  true,
           {kClosed, kClosed}},
        {"ftp online",                  Transport::kFtp,  Dialling::kNoConnect,    true,  0,
           {kCheck, kFound},                                      2,    false, true,
           {kClosed, kClosed}},
        {"file copies",                 Transport::kFile, Dialling::kNoConnect,    false, 0,
           {},                                                    0,    false, false,
           {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // From the table: the file transport reports nothing and asks nothing; kNone asks nothing
        // and opens nothing yet returns 0; kNoConnect while offline returns 1 and notes kOffline;
        // prompt and silent dialling reach a found connection. Only HTTP gets a handle, FTP
        // connects without one, and each connected case reports two closes at Stop.
        SCOPED_TRACE(c.label);
        Host host;
        Downloader downloader(host);
        DownloadSettings settings = Settings(c.transport);
        settings.dialling = c.dialling;
        downloader.Configure(std::move(settings));
        int asked = 0;
        // Counts how often the online test is asked.
        EXPECT_EQ(downloader.Start([&] {
            ++asked;
            return c.online;
        }),
                  c.result);
        EXPECT_EQ(host.codes, c.startCodes);
        EXPECT_EQ(asked, c.onlineAsked);
        EXPECT_EQ(downloader.ConnectionHandle() != nullptr, c.handle);
        EXPECT_EQ(downloader.Connected(), c.connected);
        // kOffline is noted only when Start returns 1.
        EXPECT_EQ(host.failures, c.result == 1 ? std::vector<FailureCause>{FailureCause::kOffline}
                                               : std::vector<FailureCause>{});
        host.codes.clear();
        downloader.Stop();
        EXPECT_EQ(host.codes, c.stopCodes);
        // After Stop there is no handle and no connection, whatever Start did.
        EXPECT_EQ(downloader.ConnectionHandle(), nullptr);
        EXPECT_FALSE(downloader.Connected());
    }
}

// FTP names are looked up in the configured directory, entered once per connection.
TEST_F(DownloaderTest, FtpLogsInAndEntersItsDirectoryOncePerConnection) {
    const std::string root = scratch_.Sub("ftproot");
    // The file lies in the softupdate subfolder, so fetching it by bare name needs that folder
    // entered.
    WriteFile(scratch_.Sub("ftproot/softupdate") + "spisotek.inf", "[update]\r\n");
    spisotek::testing::FtpTestServer ftp;
    std::string whyNot;
    // Skipped rather than failed when no FTP server can run here.
    if (!ftp.Start(root, "jan", "tajne", whyNot)) {
        GTEST_SKIP() << "FTP server cannot start: " << whyNot;
    }
    Host host;
    Downloader downloader(host);
    DownloadSettings settings = Settings(Transport::kFtp);
    settings.host = "127.0.0.1";
    settings.port = ftp.Port();
    settings.ftpDirectory = "softupdate";
    settings.transfer.ftpPassive = true;
    downloader.Configure(settings);
    downloader.Credentials() = {"jan", "tajne"};
    // ConnectFtp needs Start first; before it, it returns -1.
    EXPECT_EQ(downloader.ConnectFtp(), -1);  // no session yet

    ASSERT_EQ(downloader.Start([] { return true; }), 0);
    host.codes.clear();
    ASSERT_EQ(downloader.ConnectFtp(), 0);
    // Connecting reports kConnectToHost with the host as its text.
    EXPECT_EQ(host.codes, std::vector<int>{status::kConnectToHost});
    EXPECT_EQ(host.texts.back(), "127.0.0.1");
    EXPECT_FALSE(downloader.FtpDirectoryEntered());
    EXPECT_EQ(downloader.FetchBytes("spisotek.inf", kTextMaxBytes), "[update]\r\n");
    // The first fetch enters the folder, and the flag stays set for this connection.
    EXPECT_TRUE(downloader.FtpDirectoryEntered());
    ASSERT_EQ(downloader.ConnectFtp(), 0);
    // A new ConnectFtp clears the flag, so the next fetch enters the folder again.
    EXPECT_FALSE(downloader.FtpDirectoryEntered());
    EXPECT_EQ(downloader.FetchBytes("spisotek.inf", kTextMaxBytes), "[update]\r\n");
    host.codes.clear();
    downloader.Stop();
    // Stop reports the FTP connection closed, then the connection closed twice.
    EXPECT_EQ(host.codes, (std::vector<int>{status::kClosedFtpConnection, status::kClosedConnection,
                                            status::kClosedConnection}));

    // With a wrong password Start still succeeds, but the login fails and fetches return nothing.
    downloader.Credentials().password = "zle";
    ASSERT_EQ(downloader.Start([] { return true; }), 0);
    EXPECT_EQ(downloader.ConnectFtp(), -1);
    EXPECT_FALSE(downloader.FetchBytes("spisotek.inf", kTextMaxBytes));
}

// What the login dialog answers stays with the downloader for every later transfer; a
// cancelled dialog changes nothing.
TEST_F(DownloaderTest, LoginAnswersStayForLaterTransfers) {
    HttpRoute route;
    route.body = "dla członków";
    server_.SetRoute("/tajne.dat", route);
    // The server demands basic auth, so the first fetch makes the host's dialog supply a login.
    server_.RequireBasicAuth("jan", "tajne");
    DownloadSettings settings = Settings();
    settings.transfer.authenticate = transfer::Authentication::kAuto;
    auto session = Open(std::move(settings));
    Host& host = session->host;
    // There is one scripted answer only, and a second dialog would be cancelled, so two good
    // rounds show the login was kept.
    host.logins.push_back({"jan", "tajne"});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(session->downloader.FetchBytes(server_.Url("/tajne.dat"), kTextMaxBytes),
                  "dla członków");
    }
    EXPECT_EQ(host.captions.size(), 1u);
    EXPECT_EQ(session->downloader.Credentials().userId, "jan");
    EXPECT_EQ(session->downloader.Credentials().password, "tajne");

    // No scripted answer is left, so the dialog is cancelled: AskForLogin returns false, reports
    // kAuthenticationCancelled and keeps the stored login.
    EXPECT_FALSE(session->downloader.AskForLogin(server_.Url("/tajne.dat")));
    EXPECT_EQ(host.codes.back(), status::kAuthenticationCancelled);
    EXPECT_EQ(session->downloader.Credentials().userId, "jan");
    EXPECT_EQ(session->downloader.Credentials().password, "tajne");
}

// A target folder or stored name outside the data folder is refused before anything is
// asked of the server, and nothing appears where it pointed.
TEST_F(DownloaderTest, FileOutsideTheDataFolderIsRefusedUnfetched) {
    const std::string outside = scratch_.Sub("outside");
    // data/link leads to the outside folder.
    ASSERT_EQ(::symlink(outside.c_str(), (data_ + "link").c_str()), 0);
    HttpRoute route;
    route.body = "obce";
    server_.SetRoute("/plik.dat", route);
    // The /.. route exists so that a refusal cannot come from a missing page; the name taken from
    // this URL is "..".
    server_.SetRoute("/..", route);
    struct Case {
        const char* label;
        std::string targetDir;
        std::string path;
        bool refused;
    };
    // Only the empty target folder, which means the data folder, is taken; an absolute outside
    // folder, climbs written with either separator, a folder link leading out and the stored name
    // ".." are refused.
    const std::vector<Case> cases = {
        {"the data folder", "", "/plik.dat", false},
        {"an absolute folder outside", outside, "/plik.dat", true},
        {"a climb out", data_ + "../outside/", "/plik.dat", true},
        {"a windows climb out", "..\\outside\\", "/plik.dat", true},
        {"a folder link inside", data_ + "link/", "/plik.dat", true},
        {"a name that climbs", "", "/..", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto session = Open(Settings());
        const int before = RequestsFor(server_, c.path);
        const bool ok = session->downloader.DownloadFile(session->downloader.ConnectionHandle(),
                                                         server_.Url(c.path), c.targetDir, false);
        EXPECT_EQ(ok, !c.refused);
        // A refused case sends no request at all.
        EXPECT_EQ(RequestsFor(server_, c.path) - before, c.refused ? 0 : 1);
        EXPECT_FALSE(Exists(outside + "plik.dat"));
        if (c.refused) {
            EXPECT_EQ(session->host.failures,
                      std::vector<FailureCause>{FailureCause::kRefusedName});
            // Each refusal notes kRefusedName and logs a line starting "Update refused: ".
            EXPECT_TRUE(session->host.Logged("Update refused: "));
        } else {
            EXPECT_EQ(ReadFile(data_ + "plik.dat"), "obce");
        }
    }
}

}  // namespace
}  // namespace spisotek::webupdate::download
