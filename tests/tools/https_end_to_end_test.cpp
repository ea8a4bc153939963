// Updates over HTTPS end to end: the operator's HTTPS server block in a real nginx with a
// certificate authority and certificates the test makes with openssl, the publisher's site
// behind it, and a client's `spisotek-cli update` trusting that authority through cafile=.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "publish_test_support.h"
#include "support/nginx_server.h"

namespace spisotek::publish::test {
namespace {

using spisotek::testing::NginxServer;

// Resolves the client binary from the build's SPISOTEK_BIN_DIR, so the test runs the freshly built
// program.
std::string Cli() {
    return std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli";
}

// A certificate authority and, signed by it, certificates for given names.
class TestAuthority {
  public:
    explicit TestAuthority(std::string folder) : folder_(std::move(folder)) {}

    ::testing::AssertionResult Create() {
        // Makes a self-signed authority with an unencrypted P-256 key, valid for two days. Issue
        // signs with ca.key, so Create must succeed first.
        return Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", folder_ + "/ca.key", "-out", CaFile(), "-days", "2",
                        "-subj", "/CN=Spisotek test authority"});
    }
    std::string CaFile() const { return folder_ + "/ca.pem"; }

    // Makes NAME.pem and NAME.key for the subject alternative name `altName`
    // ("IP:127.0.0.1", "DNS:inny.example.pl"); both readable by nginx's user.
    ::testing::AssertionResult Issue(const std::string& name, const std::string& altName) {
        const std::string base = folder_ + "/" + name;
        // openssl x509 -req does not copy extensions from the request by default. The subject
        // alternative name reaches the signed certificate only through this -extfile.
        WriteFile(base + ".ext", "subjectAltName=" + altName + "\n");
        auto made =
            Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", base + ".key", "-out", base + ".csr", "-subj", "/CN=" + name});
        // Stops at a failed key or request step. A failure of the signing step is returned only
        // after the permissions are widened.
        if (!made) {
            return made;
        }
        // -CAcreateserial makes the serial file on first use. Later Issue calls for the same
        // authority then reuse it.
        made = Openssl({"x509", "-req", "-in", base + ".csr", "-CA", CaFile(), "-CAkey",
                        folder_ + "/ca.key", "-CAcreateserial", "-out", base + ".pem", "-days", "2",
                        "-extfile", base + ".ext"});
        // Lets group and others read the key, so an nginx worker running as another user can load
        // it.
        std::filesystem::permissions(base + ".key", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
        return made;
    }

  private:
    ::testing::AssertionResult Openssl(std::vector<std::string> arguments) {
        // Uses the full path to openssl. The failure message then names the subcommand, which is
        // arguments[1] after this insert.
        arguments.insert(arguments.begin(), "/usr/bin/openssl");
        const RunResult run = RunProgram(arguments);
        if (run.exitCode != 0) {
            return ::testing::AssertionFailure()
                   << "openssl " << arguments[1] << ": " << run.output;
        }
        return ::testing::AssertionSuccess();
    }

    std::string folder_;
};

class HttpsEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        spisotek::testing::OpenToNginx(scratch_.Path());
        site_ = scratch_.Sub("site");
        client_ = scratch_.Sub("client");
        authority_ = std::make_unique<TestAuthority>(scratch_.Sub("pki"));
        ASSERT_TRUE(authority_->Create());
        ASSERT_TRUE(authority_->Issue("local", "IP:127.0.0.1"));
        ASSERT_TRUE(authority_->Issue("other", "DNS:inny.example.pl"));
    }

    // nginx serving the site over HTTPS with the certificate NAME; `extra` lines go into its
    // HTTPS server block.
    void Serve(const std::string& name, const std::string& extra = {}) {
        // Drops any earlier server before making the next one. Each certificate gets its own nginx
        // folder.
        server_.reset();
        server_ = std::make_unique<NginxServer>(site_, scratch_.Sub("nginx-" + name));
        const std::string pki = scratch_.Path() + "/pki/";
        server_->SetTls(pki + name + ".pem", pki + name + ".key", extra);
        StartForTest(*server_);
    }

    void Publish() {
        // The base URL is the HTTPS address, so every file address in the published control file
        // is HTTPS too.
        const RunResult published =
            RunProgram({PublishProgram(), "--from", MakeDirectory(scratch_, "A"), "--to", site_,
                        "--base-url", server_->TlsUrl(""), "--descr", "Nowe dane"});
        ASSERT_EQ(published.exitCode, 0) << published.output;
    }

    // The client's settings: the control file's address, and the operator's authority when
    // `cafile` is given.
    void Configure(const std::string& url, const std::string& cafile) {
        // Writes CRLF lines. With an empty `cafile` the line is left out, and the client must
        // judge the certificate without the test authority.
        WriteFile(client_ + "/spisotek.ini",
                  "[update]\r\nurl=" + url + "\r\n" +
                      (cafile.empty() ? std::string() : "cafile=" + cafile + "\r\n"));
    }

    RunResult Update() { return RunProgram({Cli(), "update", "--dir", client_, "--yes"}); }

    ScratchDir scratch_;
    std::string site_, client_;
    std::unique_ptr<TestAuthority> authority_;
    std::unique_ptr<NginxServer> server_;
};

// The authority is not trusted by default. Success therefore shows that cafile= reaches the
// client's TLS check.
TEST_F(HttpsEndToEndTest, TheOperatorsAuthorityIsTrustedThroughCafile) {
    Serve("local");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    Publish();
    Configure(server_->TlsUrl("/softupdate/spisotek/spisotek.inf"), authority_->CaFile());
    const RunResult run = Update();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(client_ + "/baza.dat"), ReadFile(scratch_.Path() + "/A/baza.dat"));
    // Waits until at least two requests are logged, then requires every logged request to have
    // succeeded.
    server_->WaitForRequests(2);
    for (const auto& access : server_->AccessLog()) {
        EXPECT_EQ(access.status, 200) << access.path;
    }
}

// One way a server can fail to prove its name. The fields give the certificate nginx serves,
// whether the client is given the authority, and the text expected in the log and on standard
// error.
struct Refusal {
    const char* name;
    const char* certificate;
    bool trustAuthority;
    const char* logLine;  // in WUPDATE.LOG
    const char* said;     // on standard error, UTF-8
};

TEST_F(HttpsEndToEndTest, AServerThatCannotProveItsNameIsRefusedWithAClearMessage) {
    // A wrong name under a trusted authority and a right name under an untrusted one must both
    // give the same message.
    const Refusal cases[] = {
        {"a certificate for another name", "other", true, "Certificate refused: https://",
         "Certyfikat serwera nie potwierdza jego tożsamości"},
        {"an authority the client does not trust", "local", false, "Certificate refused: https://",
         "Certyfikat serwera nie potwierdza jego tożsamości"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new server, and Publish runs again so the file addresses name that
        // server.
        Serve(c.certificate);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        Publish();
        Configure(server_->TlsUrl("/softupdate/spisotek/spisotek.inf"),
                  c.trustAuthority ? authority_->CaFile() : std::string());
        const auto before = ReadFile(client_ + "/baza.dat");
        const RunResult run = Update();
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_NE(ReadFile(client_ + "/WUPDATE.LOG").find(c.logLine), std::string::npos)
            << ReadFile(client_ + "/WUPDATE.LOG");
        EXPECT_EQ(ReadFile(client_ + "/baza.dat"), before);
        // Removes the log so the next case can only match a line it wrote itself.
        std::filesystem::remove(client_ + "/WUPDATE.LOG");
    }
}

TEST_F(HttpsEndToEndTest, ARedirectFromHttpsToPlainHttpIsRefused) {
    // The plain server of the same nginx serves the same site: a client that followed the
    // redirect would get the update from it, where anyone on the way could have answered.
    Serve("local",
          "        location = /softupdate/spisotek/przeniesiony.inf {\n"
          "            return 302 "
          "http://127.0.0.1:{PLAIN_PORT}/softupdate/spisotek/spisotek.inf;\n"
          "        }\n");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    Publish();
    // The client starts at the HTTPS path that answers 302 to the plain server's address.
    Configure(server_->TlsUrl("/softupdate/spisotek/przeniesiony.inf"), authority_->CaFile());
    const std::string before = ReadFile(client_ + "/baza.dat");
    const RunResult run = Update();
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("Serwer przekierował połączenie HTTPS na adres niezabezpieczony"),
              std::string::npos)
        << run.output;
    EXPECT_NE(
        ReadFile(client_ + "/WUPDATE.LOG")
            .find("Redirect refused: " + server_->TlsUrl("/softupdate/spisotek/przeniesiony.inf") +
                  " sends on to an address without HTTPS"),
        std::string::npos)
        << ReadFile(client_ + "/WUPDATE.LOG");
    EXPECT_EQ(ReadFile(client_ + "/baza.dat"), before);
    // At least the redirecting request must be logged. If the client had followed the redirect,
    // the target path would appear in this log.
    server_->WaitForRequests(1);
    for (const auto& access : server_->AccessLog()) {
        EXPECT_NE(access.path, "/softupdate/spisotek/spisotek.inf") << "the redirect was followed";
    }
}

}  // namespace
}  // namespace spisotek::publish::test
