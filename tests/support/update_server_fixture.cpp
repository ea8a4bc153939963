/*
 * Builds, for each test, a temporary data folder holding a small Windows-1250, CR LF directory and
 * an HTTP test server whose root is a "served" folder, so tests can publish control files and
 * payloads under /softupdate/spisotek/. SetUp must run first: it makes the folders, points TMPDIR
 * at the fixture's own tmp folder, starts the server and writes spisotek.ini naming the served
 * control file's URL; TearDown stops the server and restores TMPDIR. Publish and PublishControl
 * write what the server serves, UseOperatorKey followed by SignControl prepares a signed run, and
 * DataFile and Snapshot read the data folder back for checks.
 */
#include "support/update_server_fixture.h"

#include <sodium.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/cp1250.h"
#include "webupdate/authenticity/authenticity.h"
#include "webupdate/session/scripted_engine.h"

namespace spisotek::testing {

using webupdate::session::testing::Cp;
using webupdate::session::testing::ReadFile;

namespace {

// Truncates, so republishing a shorter file leaves none of the earlier bytes behind; a file that
// cannot be opened is silently left unwritten.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// Each line goes through Cp before its CR LF, so every line, the last included, ends in CR LF; an
// empty list gives "".
std::string Lines(std::initializer_list<const char*> lines) {
    std::string bytes;
    for (const char* line : lines) {
        bytes += Cp(line);
        bytes += "\r\n";
    }
    return bytes;
}

const std::string UpdateServerFixture::kOldBaza =
    Lines({"clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel",
           "1\tJAN\tNOWAK\tWrzosogród\tLIPOWA 1\t111-11-11"});
// The same header and first client as kOldBaza plus a second row, so a finished update is told
// apart from the old directory by content.
const std::string UpdateServerFixture::kNewBaza =
    Lines({"clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel",
           "1\tJAN\tNOWAK\tWrzosogród\tLIPOWA 1\t111-11-11",
           "2\tZOFIA\tZIELIŃSKA\tNowogród\tŁĄKOWA 3\t222-33-44"});
const std::string UpdateServerFixture::kNewLocalities = Lines({"Wrzosogród", "Nowogród"});

void UpdateServerFixture::SetUp() {
    ASSERT_TRUE(root_.isValid());
    // The trailing slash lets every folder below be formed by plain concatenation.
    const std::string root = QFile::encodeName(root_.path()).toStdString() + "/";
    data_ = root + "dane/";
    served_ = root + "served/";
    temp_ = root + "tmp/";
    // Parents come before children because mkdir makes one level; a failing mkdir ends SetUp
    // through the fatal assertion, which only returns from this function.
    for (const std::string& folder :
         {data_, served_, served_ + "softupdate/", served_ + "softupdate/spisotek/", temp_}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    }
    WriteBytes(data_ + "baza.dat", kOldBaza);
    WriteBytes(data_ + "baza_firm.dat",
               Lines({"clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel\tnr_domu\tnr_lokalu",
                      "K1\tSp. z o.o.\tACME\tWrzosogród\tPolna\t555-55-55\t4\t2"}));
    WriteBytes(data_ + "firmy_2.dat", Lines({"firma\tnazwa", "Acme Polska\tK1"}));
    WriteBytes(data_ + "miejscowosci.dat", Lines({"Wrzosogród"}));
    WriteBytes(data_ + "firmy.dat", Lines({"Acme Polska"}));

    // The engine keeps its control-file copy in the temp folder.
    if (const char* old = std::getenv("TMPDIR")) {
        oldTmp_ = old;
    }
    ::setenv("TMPDIR", temp_.c_str(), 1);

    // The server's root is the served folder without its trailing slash.
    server_ =
        std::make_unique<spisotek::testing::HttpTestServer>(served_.substr(0, served_.size() - 1));
    ASSERT_TRUE(server_->Start());
    // Written after Start, since Address builds the URL through server_.
    WriteBytes(data_ + "spisotek.ini", "[update]\r\nurl=" + Address("spisotek.inf") + "\r\n");
}

void UpdateServerFixture::TearDown() {
    // server_ is still null when SetUp stopped before creating it.
    if (server_) {
        server_->Stop();
    }
    if (oldTmp_) {
        ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

void UpdateServerFixture::Publish(const std::string& name, const std::string& bytes) {
    WriteBytes(served_ + "softupdate/spisotek/" + name, bytes);
}

void UpdateServerFixture::UseOperatorKey() {
    // One key pair per fixture: later calls reuse it and only rewrite spisotek.ini; sodium_init
    // answers 0 or 1 on success and -1 on failure.
    if (operatorPublicKey_.empty()) {
        ASSERT_GE(sodium_init(), 0);
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(publicKey, secretKey);
        operatorPublicKey_ = webupdate::authenticity::HexText(publicKey, sizeof publicKey);
        operatorSecretKey_.assign(reinterpret_cast<const char*>(secretKey), sizeof secretKey);
    }
    WriteBytes(data_ + "spisotek.ini", "[update]\r\nurl=" + Address("spisotek.inf") +
                                           "\r\npublickey=" + operatorPublicKey_ + "\r\n");
}

void UpdateServerFixture::SignControl() {
    ASSERT_FALSE(operatorSecretKey_.empty()) << "UseOperatorKey first";
    // The control file is signed as it is on disk now, so a PublishControl after this leaves the
    // signature describing older bytes; value() throws when no control file was published.
    const std::string control = ReadFile(served_ + "softupdate/spisotek/spisotek.inf").value();
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(control.data()),
                         control.size(),
                         reinterpret_cast<const unsigned char*>(operatorSecretKey_.data()));
    Publish("spisotek.inf.sig", webupdate::authenticity::Base64Text(signature, sizeof signature));
}

// The result is "sha256=" followed by the hex digest of `bytes`.
std::string UpdateServerFixture::Pin(const std::string& bytes) {
    return "sha256=" + webupdate::authenticity::HexText(webupdate::authenticity::Sha256Of(bytes));
}

std::string UpdateServerFixture::Address(const std::string& name) const {
    return server_->Url("/softupdate/spisotek/" + name);
}

// For example, update "a=1" with entries {"x.dat", "y.dat|k=v"} gives "[update]", "a=1",
// "[files]", "count=2", "[file1]", "url=<x.dat address>", "[file2]", "url=<y.dat address>", "k=v",
// each with CR LF, then `more` unchanged.
void UpdateServerFixture::PublishControl(const std::string& update,
                                         const std::vector<std::string>& entries,
                                         const std::string& more) {
    std::string text =
        "[update]\r\n" + update + "\r\n[files]\r\ncount=" + std::to_string(entries.size()) + "\r\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Without a bar find gives npos, and substr(0, npos) keeps the whole entry as the name.
        const std::size_t bar = entries[i].find('|');
        const std::string name = entries[i].substr(0, bar);
        text += "[file" + std::to_string(i + 1) + "]\r\nurl=" + Address(name) + "\r\n";
        if (bar != std::string::npos) {
            text += entries[i].substr(bar + 1) + "\r\n";
        }
    }
    Publish("spisotek.inf", text + more);
}

void UpdateServerFixture::PublishChangedBaza(const std::string& update) {
    // miejscowosci.dat is file1, so it arrives whole before baza.dat meets a pin of sixty-four 'f'
    // digits.
    PublishControl(update, {"miejscowosci.dat", "baza.dat|sha256=" + std::string(64, 'f')});
}

void UpdateServerFixture::PublishDroppedBaza(const std::string& update) {
    spisotek::testing::HttpRoute dropped;
    // The padded body is far longer than 20000 bytes, so the break always falls inside it, after
    // four 5000-byte chunks.
    dropped.body = kNewBaza + std::string(50000, 'x');
    dropped.breakAfter = 20000;
    dropped.chunkSize = 5000;
    server_->SetRoute("/softupdate/spisotek/baza.dat", dropped);
    PublishControl(update, {"miejscowosci.dat", "baza.dat"});
}

std::optional<std::string> UpdateServerFixture::DataFile(const std::string& name) const {
    return ReadFile(data_ + name);
}

void UpdateServerFixture::WriteDataFile(const std::string& name, const std::string& bytes) const {
    WriteBytes(data_ + name, bytes);
}

// Hidden and system entries are listed too; anything ReadFile cannot read shows as "?", and
// sorting makes two snapshots comparable whatever order the folder lists them in.
std::vector<std::pair<std::string, std::string>> UpdateServerFixture::Snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    const QDir dir(QString::fromStdString(data_));
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        files.emplace_back(name.toStdString(), ReadFile(data_ + name.toStdString()).value_or("?"));
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace spisotek::testing
