// The publisher's site served by a real nginx with the operator's server block, read by the
// update engine's own transfers, as a client reads it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "app/settings/main_window_settings.h"
#include "publish_test_support.h"
#include "support/nginx_server.h"
#include "tools/publish/publisher.h"
#include "webupdate/web_update.h"

namespace spisotek::publish::test {
namespace {

using spisotek::testing::NginxServer;

// A client's engine with the program's settings, its program folder `folder`.
class ClientEngine : public TWebUpdate {
  public:
    // The engine takes the same settings the main window applies, then this test's address and
    // client folder.
    ClientEngine(std::string folder, const std::string& url) : folder_(std::move(folder)) {
        app::ApplyMainWindowSettings(*this);
        SetURL(url);
        SetDataFolder(folder_);
        // Every status text the engine reports is recorded so a test can look for one afterwards,
        // as the wrong-password run does with the 401 text; the other arguments are ignored.
        OnStatus = [this](TWebUpdate&, const std::string& text, int, int) {
            statuses.push_back(text);
        };
    }
    std::vector<std::string> statuses;

  private:
    std::string folder_;
};

// What one RunUpdate call saw: -1 in read or offered means that step never ran, and downloaded
// stays true until some download fails.
struct UpdateRun {
    int read = -1;     // ReadControlFile
    int offered = -1;  // CheckVersion
    int kept = 0;      // entries CheckFileList kept
    bool downloaded = true;
};

// One update as the wizard drives it, without the window: every kept file is fetched.
UpdateRun RunUpdate(ClientEngine& engine) {
    UpdateRun run;
    engine.StartConnection();
    run.read = engine.ReadControlFile();
    // Only a control file read that returned 0 goes on to the version check and the file list; any
    // other result leaves offered at -1 and kept at 0.
    if (run.read == 0) {
        run.offered = engine.CheckVersion();
        engine.BuildFileList();
        engine.CheckFileList();
        run.kept = engine.FileList().Count();
        for (int i = 0; i < run.kept; ++i) {
            const TFileDescription& entry = engine.FileList().Items(i);
            // DownloadFile stands before the && so every kept entry is still fetched after an
            // earlier failure; with run.downloaded first, short-circuiting would skip the
            // remaining files.
            run.downloaded = engine.DownloadFile(engine.ConnectionHandle(), entry.URL(),
                                                 entry.TargetDir(), entry.Compressed()) &&
                             run.downloaded;
        }
    }
    // The connection is stopped on both paths, also after a refused control file.
    engine.StopConnection();
    return run;
}

// A raw request, to see the headers the engine does not look at.
std::string RawGet(std::uint16_t port, const std::string& path, const std::string& headers = "") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 without keep-alive makes the server close the connection after its answer,
        // which ends the read loop below; each extra header brings its own CRLF and the final CRLF
        // ends the request.
        const std::string request =
            "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t got = 0;
            // Reads to end of stream, so the answer holds status line, headers and body together;
            // a failed connect or a short write leaves it empty.
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
                answer.append(buffer, static_cast<size_t>(got));
            }
        }
    }
    ::close(fd);
    return answer;
}

class NginxSiteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // nginx may run as another user: the site must be readable by others, as for
        // Debian's nginx user.
        spisotek::testing::OpenToNginx(scratch_.Path());
        site_ = scratch_.Sub("site");
        client_ = scratch_.Sub("client");
        // The old TMPDIR, or its absence, is saved so TearDown can restore or unset it; TMPDIR
        // then points into the scratch folder, so temporary files made through it go away with the
        // scratch folder.
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", scratch_.Sub("tmp").c_str(), 1);
    }
    void TearDown() override {
        // server_ stays null when a test ends before StartServer, so it is stopped only when it
        // was made.
        if (server_) {
            server_->Stop();
        }
        if (oldTmp_) {
            ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // Starts nginx; skips the test when nginx cannot run here.
    void StartServer(std::vector<std::pair<std::string, std::string>> users) {
        // Serves site_, with nginx's own files in a separate scratch subfolder. A skip or fatal
        // failure raised inside StartForTest returns only from this helper, so each test checks
        // IsSkipped and HasFatalFailure itself.
        server_ = std::make_unique<NginxServer>(site_, scratch_.Sub("nginx"));
        server_->SetBasicAuth(std::move(users));
        StartForTest(*server_);
    }

    // Needs StartServer first: the base address comes from the running server, so the control file
    // names addresses this nginx serves. Compression is on and the publication is dated now.
    PublishResult PublishFrom(const std::string& dir) {
        PublishOptions options;
        options.fromDir = dir;
        options.siteDir = site_;
        options.baseUrl = server_->Url("");
        options.compress = true;
        return Publish(options, std::time(nullptr));
    }

    std::string ControlUrl() const { return server_->Url("/softupdate/spisotek/spisotek.inf"); }

    ScratchDir scratch_;
    std::string site_, client_;
    std::optional<std::string> oldTmp_;
    std::unique_ptr<NginxServer> server_;
};

TEST_F(NginxSiteTest, ClientsFetchWhatWasPublishedAndThenOnlyWhatChanged) {
    // One subscriber whose password the clients below send; the first three clients use this same
    // pair.
    StartServer({{"abonent", "tajne has\xB3o"}});
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const std::string a = MakeDirectory(scratch_, "A");
    PublishFrom(a);

    ClientEngine first(client_, ControlUrl());
    first.SetUserID("abonent");
    first.SetPassword("tajne has\xB3o");
    const UpdateRun run1 = RunUpdate(first);
    EXPECT_EQ(run1.read, 0);
    // 6 in both runs that have a file to fetch, against 7 below when nothing is newer; five
    // entries kept, one per table.
    EXPECT_EQ(run1.offered, 6);
    EXPECT_EQ(run1.kept, 5);
    EXPECT_TRUE(run1.downloaded);
    for (const char* name :
         {"baza.dat", "baza_firm.dat", "firmy_2.dat", "miejscowosci.dat", "firmy.dat"}) {
        EXPECT_EQ(ReadFile(client_ + "/" + name), ReadFile(a + "/" + name)) << name;
        // No compressed copy is left behind: for baza.dat this checks baza.da_, the name with its
        // last letter replaced by an underscore.
        EXPECT_FALSE(Exists(client_ + "/" + std::string(name).substr(0, strlen(name) - 1) + "_"));
    }
    // The log may lag the answers, so the test waits for six entries: the control file and the
    // five tables.
    server_->WaitForRequests(6);
    const auto log1 = server_->AccessLog();
    ASSERT_EQ(log1.size(), 6u);
    for (const auto& access : log1) {
        EXPECT_EQ(access.user, "abonent");
        EXPECT_EQ(access.status, 200) << access.path;
    }

    // B a moment later: one new subscriber.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The pause before this is over a second so B's publication gets a later whole-second date
    // than A's. B is A plus one appended line in baza.dat, so only that table differs.
    const std::string b = scratch_.Sub("B");
    std::filesystem::copy(a, b, std::filesystem::copy_options::recursive);
    std::ofstream(b + "/baza.dat", std::ios::binary | std::ios::app)
        << "999001\tJan\tZUPE\xA3NIENOWY\tKrak\xF3w\tD\xA3UGA 1\t12 345 67 89\r\n";
    const PublishResult second = PublishFrom(b);
    // Cleared after publishing, so the log holds only this client's requests.
    server_->ClearAccessLog();
    // firmy.dat's time is kept to show below that an unchanged file is not written again.
    const auto untouched = std::filesystem::last_write_time(client_ + "/firmy.dat");

    ClientEngine again(client_, ControlUrl());
    again.SetUserID("abonent");
    again.SetPassword("tajne has\xB3o");
    const UpdateRun run2 = RunUpdate(again);
    EXPECT_EQ(run2.offered, 6);
    EXPECT_EQ(run2.kept, 1);
    server_->WaitForRequests(2);
    // Exactly two fetches: the control file and the compressed baza.da_ inside B's publication
    // folder.
    EXPECT_EQ(server_->FetchedPaths(),
              (std::vector<std::string>{
                  "/softupdate/spisotek/spisotek.inf",
                  "/softupdate/spisotek/" + second.publication.folder + "/baza.da_"}));
    EXPECT_EQ(ReadFile(client_ + "/baza.dat"), ReadFile(b + "/baza.dat"));
    EXPECT_EQ(std::filesystem::last_write_time(client_ + "/firmy.dat"), untouched);

    // Nothing newer: only the control file is fetched.
    server_->ClearAccessLog();
    ClientEngine third(client_, ControlUrl());
    third.SetUserID("abonent");
    third.SetPassword("tajne has\xB3o");
    const UpdateRun run3 = RunUpdate(third);
    // Same client and no new publication: 7 and no kept entries.
    EXPECT_EQ(run3.offered, 7);
    EXPECT_EQ(run3.kept, 0);
    server_->WaitForRequests(1);
    EXPECT_EQ(server_->FetchedPaths(),
              std::vector<std::string>{"/softupdate/spisotek/spisotek.inf"});

    // Wrong credentials: refused at the control file, the client's data as it was.
    server_->ClearAccessLog();
    const std::string before = ReadFile(client_ + "/baza.dat");
    ClientEngine wrong(client_, ControlUrl());
    wrong.SetUserID("abonent");
    wrong.SetPassword("zgadywane");
    const UpdateRun run4 = RunUpdate(wrong);
    // 4 where the good runs read 0, so neither the version check nor any download follows.
    EXPECT_EQ(run4.read, 4);
    EXPECT_NE(std::find(wrong.statuses.begin(), wrong.statuses.end(), "Http status : 401"),
              wrong.statuses.end());
    server_->WaitForRequests(1);
    // The refused request is in the access log with status 401 but is not among the fetched paths.
    EXPECT_TRUE(server_->FetchedPaths().empty());
    ASSERT_EQ(server_->AccessLog().size(), 1u);
    EXPECT_EQ(server_->AccessLog()[0].status, 401);
    EXPECT_EQ(ReadFile(client_ + "/baza.dat"), before);
}

// The value of a header of a raw answer ("" when absent).
std::string Header(const std::string& answer, const std::string& name) {
    // Only the header block is searched; without a blank line the whole answer is. Matching from a
    // preceding CRLF skips the status line and needs the exact name and case.
    const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    const auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return {};
    }
    // Skips the CRLF and the colon with its space: with CRLF then "ETag: " found at 10, start is
    // 10 + 4 + 4 = 18. The last header has no CRLF in head, so find gives npos and substr takes
    // the rest.
    const auto start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

TEST_F(NginxSiteTest, ServesOnlyTheUpdateFolderAndTellsCachesHowLongToKeepEachFile) {
    // No users, so the raw requests below need no credentials.
    StartServer({});
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const PublishResult result = PublishFrom(MakeDirectory(scratch_, "A"));
    const std::string control = RawGet(server_->Port(), "/softupdate/spisotek/spisotek.inf");
    // rfind from position 0 checks that the answer begins with this status.
    EXPECT_EQ(control.rfind("HTTP/1.1 200", 0), 0u) << control;
    EXPECT_NE(control.find("charset=windows-1250"), std::string::npos);
    // The body after the blank line is, byte for byte, the published control file.
    EXPECT_EQ(control.substr(control.find("\r\n\r\n") + 4), ReadFile(result.controlPath));

    // What each answer tells a cache: the control file and its signature are asked for again
    // before each use, a publication's files kept a year, a missing file not at all.
    WriteFile(site_ + "/softupdate/spisotek/spisotek.inf.sig", "signature");
    const std::string files = "/softupdate/spisotek/" + result.publication.folder + "/";
    struct Expected {
        std::string path;
        const char* status;
        const char* cacheControl;
    };
    // A file name absent from the publication and a publication folder never made both give 404
    // with no Cache-Control header, which Header reports as an empty string.
    const Expected expected[] = {
        {"/softupdate/spisotek/spisotek.inf", "HTTP/1.1 200", "no-cache"},
        {"/softupdate/spisotek/spisotek.inf.sig", "HTTP/1.1 200", "no-cache"},
        {files + "baza.da_", "HTTP/1.1 200", "public, max-age=31536000, immutable"},
        {files + "firmy.da_", "HTTP/1.1 200", "public, max-age=31536000, immutable"},
        {files + "brak.da_", "HTTP/1.1 404", ""},
        {"/softupdate/spisotek/p20000101-000000/baza.da_", "HTTP/1.1 404", ""},
    };
    for (const Expected& e : expected) {
        const std::string answer = RawGet(server_->Port(), e.path);
        EXPECT_EQ(answer.rfind(e.status, 0), 0u) << e.path << ": " << answer.substr(0, 40);
        EXPECT_EQ(Header(answer, "Cache-Control"), e.cacheControl) << e.path;
    }

    // Revalidating the control file costs no body while it is unchanged, and the whole file
    // once a publication has replaced it.
    const std::string etag = Header(control, "ETag");
    const std::string date = Header(control, "Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_FALSE(date.empty());
    // Each condition alone gets 304, and the 304 still carries no-cache.
    for (const std::string& condition :
         {"If-None-Match: " + etag + "\r\n", "If-Modified-Since: " + date + "\r\n"}) {
        const std::string answer =
            RawGet(server_->Port(), "/softupdate/spisotek/spisotek.inf", condition);
        EXPECT_EQ(answer.rfind("HTTP/1.1 304", 0), 0u) << condition << answer.substr(0, 40);
        EXPECT_EQ(Header(answer, "Cache-Control"), "no-cache");
    }
    // Over a second later, so the next publication gets a later whole-second date.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Another seed gives other data, so the new control file differs from the first.
    const PublishResult next = PublishFrom(MakeDirectory(scratch_, "B", 300, 2));
    // The old ETag no longer matches: 200 with the new control file's whole body.
    const std::string changed = RawGet(server_->Port(), "/softupdate/spisotek/spisotek.inf",
                                       "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(changed.rfind("HTTP/1.1 200", 0), 0u) << changed.substr(0, 40);
    EXPECT_EQ(changed.substr(changed.find("\r\n\r\n") + 4), ReadFile(next.controlPath));

    const std::string folder = "/softupdate/spisotek/" + result.publication.folder;
    // The replaced publication's folder still serves its files.
    EXPECT_EQ(RawGet(server_->Port(), folder + "/firmy.da_").rfind("HTTP/1.1 200", 0), 0u);
    // The publisher's lock, a staging folder, a file being written before its rename, listings
    // and anything outside the update folder are not served.
    WriteFile(site_ + "/softupdate/spisotek/.staging-x", "half");
    WriteFile(site_ + "/softupdate/spisotek/WUPD1A2B.TMP", "half");
    // Also a listing request, the folder with a trailing slash, a system path and the site root.
    for (const std::string& path :
         {std::string("/.spisotek-publish.lock"), std::string("/softupdate/spisotek/.staging-x"),
          std::string("/softupdate/spisotek/WUPD1A2B.TMP"), folder + "/",
          std::string("/etc/passwd"), std::string("/")}) {
        const std::string answer = RawGet(server_->Port(), path);
        // Either refusal passes; only a served answer fails.
        EXPECT_TRUE(answer.rfind("HTTP/1.1 404", 0) == 0 || answer.rfind("HTTP/1.1 403", 0) == 0)
            << path << ": " << answer.substr(0, 40);
    }
}

}  // namespace
}  // namespace spisotek::publish::test
