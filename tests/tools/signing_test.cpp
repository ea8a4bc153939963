// The operator's keys and signed publications: keygen through the built tool, and a signed
// publication checked as a client with the printed public key would check it.
#include "tools/publish/signing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "publish_test_support.h"
#include "tools/publish/publish_error.h"
#include "tools/publish/publisher.h"
#include "webupdate/authenticity/authenticity.h"

namespace spisotek::publish::test {
namespace {

namespace authenticity = webupdate::authenticity;

// Runs keygen and gives the public key it printed; empty when it printed none.
std::string Keygen(const std::string& keyFile, RunResult& run) {
    // Runs the built tool as a child process; the run is handed back so callers can check its exit
    // code and output even when no key line was found.
    run = RunProgram({PublishProgram(), "keygen", "--out", keyFile});
    std::smatch found;
    // The key line must stand on its own: at the start of the output or after a newline, exactly
    // 64 lowercase hex digits, then a newline. Uppercase digits or extra text on the line give no
    // match, and so an empty string.
    const std::regex line("(^|\n)publickey=([0-9a-f]{64})\n");
    return std::regex_search(run.output, found, line) ? found[2].str() : std::string();
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masking with 07777 drops the file-type bits so the result compares directly with 0600. If
    // stat fails, info stays zeroed and 0 comes back, with the path in the failure message.
    return info.st_mode & 07777;
}

TEST(KeygenTest, WritesAPrivateKeyFileAndPrintsTheClientLine) {
    ScratchDir scratch;
    const std::string keyFile = scratch / "operator.key";
    RunResult run;
    const std::string publicKey = Keygen(keyFile, run);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_FALSE(publicKey.empty()) << run.output;
    // Owner read and write only; 0644 and 0640 are refused by LoadSigningKey in the next test.
    EXPECT_EQ(ModeOf(keyFile), 0600u);
    const SigningKey key = LoadSigningKey(keyFile);
    // The hex line a client copies must be the public half that LoadSigningKey reads back, or
    // signatures made with this file would not verify.
    EXPECT_EQ(authenticity::HexText(key.publicKey), publicKey);

    // An existing key is never overwritten: losing it would lock every client out.
    const std::string before = ReadFile(keyFile);
    RunResult again;
    // The second run on the same path prints no key line, exits with 1 and leaves the file byte
    // for byte as it was.
    EXPECT_TRUE(Keygen(keyFile, again).empty());
    EXPECT_EQ(again.exitCode, 1) << again.output;
    EXPECT_EQ(ReadFile(keyFile), before);

    // Two runs give two different keys.
    RunResult other;
    // A fresh file name, since the existing one would be refused.
    EXPECT_NE(Keygen(scratch / "other.key", other), publicKey);

    // Without --out, keygen fails with 64, the sysexits usage-error value.
    EXPECT_EQ(RunProgram({PublishProgram(), "keygen"}).exitCode, 64);
}

TEST(KeygenTest, UnusableKeyFilesAreRefused) {
    ScratchDir scratch;
    const std::string keyFile = scratch / "operator.key";
    // A valid key file whose text is the starting point for each damaged case below.
    GenerateKeyFile(keyFile);
    const std::string good = ReadFile(keyFile);

    struct Case {
        const char* label;
        std::string text;
        mode_t mode;
    };
    std::string damaged = good;
    // Swapping between '0' and '1' keeps the file hexadecimal and the same length, so only the
    // mismatch between the halves can cause the refusal.
    damaged[100] = damaged[100] == '0' ? '1' : '0';  // in the public half
    // Each case breaks exactly one thing. The first two have the valid key's text and differ from
    // it only in mode, so the mode alone must cause the refusal.
    const Case cases[] = {
        {"readable by others", good, 0644},
        {"readable by the group", good, 0640},
        {"truncated", good.substr(0, 100), 0600},
        {"not hexadecimal", std::string(128, 'x') + "\n", 0600},
        {"public half of another key", damaged, 0600},
        {"empty", "", 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One path is reused, and each case starts from a new file. On the first pass the unlink
        // fails harmlessly, since no file is there yet.
        const std::string path = scratch / "bad.key";
        ::unlink(path.c_str());
        WriteFile(path, c.text);
        // Setting the mode after writing makes it exactly c.mode, whatever the process umask is.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        EXPECT_THROW(LoadSigningKey(path), PublishError);
    }
    // A missing file is reported as PublishError too, not as some other exception.
    EXPECT_THROW(LoadSigningKey(scratch / "missing.key"), PublishError);
}

class SignedPublicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        options_.fromDir = MakeDirectory(scratch_, "A");
        options_.siteDir = scratch_.Sub("site");
        options_.baseUrl = "http://127.0.0.1:8080";
        keyFile_ = scratch_ / "operator.key";
        // The parsed key stands for what a client holds after copying the printed line; signatures
        // below are checked against it.
        publicKey_ = *authenticity::ParsePublicKey(GenerateKeyFile(keyFile_));
    }
    std::string Served(const std::string& name) const {
        return options_.siteDir + "/softupdate/spisotek/" + name;
    }

    ScratchDir scratch_;
    PublishOptions options_;
    std::string keyFile_;
    authenticity::PublicKey publicKey_{};
};

TEST_F(SignedPublicationTest, EveryFileIsPinnedAndTheControlFileSigned) {
    WriteFile(scratch_ / "nowosci.txt", "Nowe dane.\r\n");
    WriteFile(scratch_ / "umowa.txt", "Licencja.\r\n");
    options_.whatsNew = scratch_ / "nowosci.txt";
    options_.eula = scratch_ / "umowa.txt";
    options_.compress = true;
    options_.signKey = keyFile_;
    // An operator who keeps new files private: the web server still reads the served ones.
    const mode_t umask = ::umask(077);
    // Tests that publish more than once pass rising times (now−120, now−60, now), so each
    // publication is newer than the last.
    Publish(options_, std::time(nullptr) - 60);
    ::umask(umask);
    for (const char* name : {"spisotek.inf", "spisotek.inf.sig"}) {
        EXPECT_NE(std::filesystem::status(Served(name)).permissions() &
                      std::filesystem::perms::others_read,
                  std::filesystem::perms::none)
            << name;
    }

    const std::string control = ReadFile(Served("spisotek.inf"));
    // The signature is checked over the exact bytes served, as a client would check it.
    EXPECT_TRUE(authenticity::VerifySignatureText(control, ReadFile(Served("spisotek.inf.sig")),
                                                  publicKey_));
    const webupdate::format::ProfileFile profile = ServedControl(options_.siteDir);
    const int count = profile.ReadInteger("files", "count", 0);
    ASSERT_EQ(count, 5);
    std::vector<std::string> sections;
    for (int i = 1; i <= count; ++i) {
        sections.push_back("file" + std::to_string(i));
    }
    for (const std::string& section : sections) {
        const std::string url = profile.ReadString(section, "url");
        // Each URL starts with the base URL; the part from "/softupdate/" on is mapped back under
        // siteDir, so the pin is checked against the served, compressed file.
        EXPECT_TRUE(
            authenticity::FileMatchesSha256(options_.siteDir + url.substr(url.find("/softupdate/")),
                                            profile.ReadString(section, "sha256")))
            << section;
    }
    for (const char* section : {"whatsnew", "eula"}) {
        // These sections name their file under "file" rather than "url".
        const std::string url = profile.ReadString(section, "file");
        EXPECT_TRUE(
            authenticity::FileMatchesSha256(options_.siteDir + url.substr(url.find("/softupdate/")),
                                            profile.ReadString(section, "sha256")))
            << section;
    }
    // Nothing staged stays behind.
    for (const std::string& name : Leftovers(options_.siteDir)) {
        // The signature is the only name Leftovers may report here; any other name fails the test.
        EXPECT_EQ(name, "spisotek.inf.sig");
    }
}

TEST_F(SignedPublicationTest, AnUnusableKeyPublishesNothing) {
    // An unsigned publication first, so there is a served control file to compare against.
    Publish(options_, std::time(nullptr) - 120);
    const std::string before = ReadFile(Served("spisotek.inf"));
    // Mode 0644 makes the key unusable. Publish must then throw before replacing anything: the
    // control file stays identical, no signature appears and nothing is left staged.
    ASSERT_EQ(::chmod(keyFile_.c_str(), 0644), 0);
    options_.signKey = keyFile_;
    EXPECT_THROW(Publish(options_, std::time(nullptr) - 60), PublishError);
    EXPECT_EQ(ReadFile(Served("spisotek.inf")), before);
    EXPECT_FALSE(Exists(Served("spisotek.inf.sig")));
    EXPECT_TRUE(Leftovers(options_.siteDir).empty());
}

TEST_F(SignedPublicationTest, UnsignedPublicationsCarryNoPins) {
    Publish(options_, std::time(nullptr) - 60);
    // Without a key, no sha256 pin appears anywhere in the control file.
    EXPECT_EQ(ReadFile(Served("spisotek.inf")).find("sha256="), std::string::npos);
    EXPECT_FALSE(Exists(Served("spisotek.inf.sig")));
}

TEST_F(SignedPublicationTest, AnUnsignedPublicationAfterASignedOneTakesItsSignatureAway) {
    options_.signKey = keyFile_;
    Publish(options_, std::time(nullptr) - 120);
    ASSERT_TRUE(Exists(Served("spisotek.inf.sig")));

    // Left behind, the old signature would make every keyed client refuse the new control
    // file as forged, and every later one too.
    options_.signKey.clear();
    // Appending one subscriber line changes the data, so this publication differs from the signed
    // one.
    std::ofstream(options_.fromDir + "/baza.dat", std::ios::binary | std::ios::app)
        << "999001\tJan\tNOWAK\tKrak\xF3w\tD\xA3UGA 1\t1\r\n";
    const PublishResult unsigned_ = Publish(options_, std::time(nullptr) - 60);
    EXPECT_TRUE(unsigned_.signatureWithdrawn);
    EXPECT_FALSE(Exists(Served("spisotek.inf.sig")));
    EXPECT_EQ(ReadFile(Served("spisotek.inf")).find("sha256="), std::string::npos);
    EXPECT_TRUE(Leftovers(options_.siteDir).empty());

    // Signing again serves a signature that matches the new control file.
    options_.signKey = keyFile_;
    EXPECT_FALSE(Publish(options_, std::time(nullptr)).signatureWithdrawn);
    EXPECT_TRUE(authenticity::VerifySignatureText(
        ReadFile(Served("spisotek.inf")), ReadFile(Served("spisotek.inf.sig")), publicKey_));
}

TEST_F(SignedPublicationTest, TheToolSaysWhenItRemovedASignature) {
    options_.signKey = keyFile_;
    Publish(options_, std::time(nullptr) - 60);
    // Same data, run through the tool without a key. Removing the signature is still expected, and
    // it must be reported in the output.
    const RunResult run = RunProgram({PublishProgram(), "--from", options_.fromDir, "--to",
                                      options_.siteDir, "--base-url", "http://127.0.0.1:8080"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("its signature was removed"), std::string::npos) << run.output;
    EXPECT_FALSE(Exists(Served("spisotek.inf.sig")));
}

}  // namespace
}  // namespace spisotek::publish::test
