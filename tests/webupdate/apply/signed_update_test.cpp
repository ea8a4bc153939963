// Signed updates end to end against a real HTTP server: with the operator's
// key configured, only a control file signed by it, not older than the last
// accepted one, and files matching their sha256 reach the program folder.
#include <dirent.h>
#include <sodium.h>

#include <array>
#include <functional>
#include <map>

#include "apply_test_support.h"
#include "webupdate/authenticity/authenticity.h"
#include "webupdate/os/settings_store.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

namespace authenticity = webupdate::authenticity;

// Hex text of the file's SHA-256, the form a sha256= line carries.
std::string Sha256Text(const std::string& bytes) {
    return authenticity::HexText(authenticity::Sha256Of(bytes));
}

// Every file of a folder with its bytes (one level; the program folder has no subfolders).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name != "." && name != "..") {
                struct stat info {};
                // A folder is recorded by a marker instead of its contents, so a created or
                // removed subfolder still changes the snapshot.
                const bool isFolder =
                    ::stat((folder + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
                files[name] = isFolder ? "(folder)" : ReadFile(folder + name);
            }
        }
        ::closedir(dir);
    }
    return files;
}

class SignedUpdateTest : public ApplyTest {
  protected:
    void SetUp() override {
        ApplyTest::SetUp();
        // Each test starts with the operator's key and an in-memory settings store. a.dat and
        // b.dat are written before before_ is taken, so later snapshots are compared against them.
        engine_.SetSettingsStore(&settings_);
        engine_.SetPublicKey(operatorKey_.PublicText());
        program_ = DataSub("program");
        WriteFile(program_ + "a.dat", "old a");
        WriteFile(program_ + "b.dat", "old b");
        before_ = Snapshot(program_);
    }
    void TearDown() override {
        engine_.SetSettingsStore(nullptr);
        ApplyTest::TearDown();
    }

    // A control file dated `date` bringing a.dat with the given sha256 line
    // ("" leaves the key out).
    std::string Control(const std::string& date, const std::string& shaLine) const {
        // Lines end with CRLF. shaLine is placed inside [file1] after targetdir, so it must bring
        // its own line ending.
        return "[update]\r\ndate=" + date + "\r\nunconditional=1\r\n[files]\r\ncount=1\r\n" +
               "[file1]\r\nurl=" + Address("a.dat") + "\r\ntargetdir=" + program_ + "\r\n" +
               shaLine;
    }
    void PublishSigned(const std::string& control, const KeyPair& key) {
        Publish("spisotek.inf", control);
        Publish("spisotek.inf.sig", key.Sign(control));
    }
    // Connects and reads the control file; when it is accepted, fetches the files.
    int Run() {
        // Clearing reports means With() sees only this run. On a failed read the connection is
        // left open, and the caller stops it. Otherwise the result is DownloadFiles': 0, or -1
        // when an entry failed.
        engine_.reports.clear();
        EXPECT_EQ(engine_.StartConnection(), 0);
        const int read = engine_.ReadControlFile();
        if (read != 0) {
            return read;
        }
        EXPECT_EQ(engine_.BuildFileList(), 1);
        const int downloaded = engine_.DownloadFiles();
        engine_.StopConnection();
        return downloaded;
    }
    std::string Log() const { return ReadFile(work_ + "WUPDATE.LOG"); }
    bool Requested(const std::string& name) const {
        for (const auto& request : server_->Requests()) {
            // Publish puts files under softupdate/spisotek/, so that prefix is what the server
            // sees requested.
            if (request.path == "/softupdate/spisotek/" + name) {
                return true;
            }
        }
        return false;
    }
    void ExpectNoLeftovers() const {
        // Temp files are made in the working folder; only the log (and the program folder
        // the entries go to) may remain.
        for (const auto& [name, bytes] : Snapshot(work_)) {
            // Besides the program folder, the only name allowed in the working folder is
            // WUPDATE.LOG.
            if (name != "program") {
                EXPECT_EQ(name, "WUPDATE.LOG");
            }
        }
    }

    MemorySettings settings_;
    std::string program_;
    std::map<std::string, std::string> before_;
};

// Signed, current and pinned: a.dat is replaced and b.dat left alone. Neither a signature nor a
// download failure is reported, and no refusal is logged.
TEST_F(SignedUpdateTest, GoodSignedUpdateApplies) {
    Publish("a.dat", "new a");
    PublishSigned(Control("10/12/2026", "sha256=" + Sha256Text("new a") + "\r\n"), operatorKey_);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(program_ + "a.dat"), "new a");
    EXPECT_EQ(ReadFile(program_ + "b.dat"), "old b");
    EXPECT_TRUE(engine_.With(status::kInvalidSignature).empty());
    EXPECT_TRUE(engine_.With(status::kCannotDownloadFile).empty());
    EXPECT_EQ(Log().find("Update refused"), std::string::npos) << Log();
    ExpectNoLeftovers();
}

// Two updates of the same user at once, from two servers, with the operator's key: the
// second one (another data folder, an unsigned control file) runs to its end while the first
// is fetching its signature. The first obeys only its own signed control file, and nothing of
// the unsigned one is obeyed anywhere: no file of it is fetched, no program of it started.
TEST_F(SignedUpdateTest, TwoUpdatesAtOnceNeverObeyTheUnsignedOne) {
    Publish("a.dat", "new a");
    PublishSigned(Control("10/12/2026", "sha256=" + Sha256Text("new a") + "\r\n"), operatorKey_);

    // substr drops the trailing separator Sub returns, giving the server a plain folder path.
    const std::string otherServed = scratch_.Sub("served2");
    HttpTestServer other(otherServed.substr(0, otherServed.size() - 1));
    ASSERT_TRUE(other.Start());
    WriteFile(otherServed + "evil.dat", "planted");
    // The second server's control file is unsigned and dated a day later. It carries a runbefore
    // action and an entry whose pin matches the bytes it serves, so only the missing signature
    // stops it.
    WriteFile(otherServed + "spisotek.inf",
              "[update]\r\ndate=11/12/2026\r\nunconditional=1\r\n[action]\r\nrunbefore=evil.sh\r\n"
              "[files]\r\ncount=1\r\n[file1]\r\nurl=" +
                  other.Url("/evil.dat") + "\r\ntargetdir=" + program_ +
                  "\r\nsha256=" + Sha256Text("planted") + "\r\n");
    const std::string otherData = scratch_.Sub("otherdata");
    RecordingHost otherHost;
    MemorySettings otherSettings;
    RecordingEngine second;
    second.SetUpdateType(httpUpdate);
    second.SetDataFolder(otherData);
    second.SetURL(other.Url("/spisotek.inf"));
    second.SetUpdateHost(&otherHost);
    second.SetProgramLauncher(&otherHost);
    second.SetSettingsStore(&otherSettings);
    second.SetPublicKey(operatorKey_.PublicText());
    second.SetUpdateUpdate(wuuSilent);

    // The first status text that mentions spisotek.inf.sig runs the second engine's whole update
    // inside the first engine's signature fetch. ran keeps this to a single run.
    bool ran = false;
    engine_.OnStatus = [&](TWebUpdate&, const std::string& text, int, int) {
        if (ran || text.find("spisotek.inf.sig") == std::string::npos) {
            return;
        }
        ran = true;
        ASSERT_EQ(second.StartConnection(), 0);
        // The second engine has the key but no signature is served for it, so its read fails and
        // every later step must do nothing.
        EXPECT_EQ(second.ReadControlFile(), kControlFileBadSignature);
        second.BuildFileList();
        second.ProcessActions();
        second.DownloadFiles();
        second.StopConnection();
    };
    engine_.SetUpdateUpdate(wuuSilent);
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ran);
    engine_.OnStatus = nullptr;
    // The host, launcher and settings are detached before otherHost and otherSettings go out of
    // scope.
    second.SetUpdateHost(nullptr);
    second.SetProgramLauncher(nullptr);
    second.SetSettingsStore(nullptr);
    other.Stop();

    EXPECT_EQ(ReadFile(program_ + "a.dat"), "new a");
    EXPECT_FALSE(Exists(program_ + "evil.dat"));
    EXPECT_TRUE(otherHost.started.empty());
    EXPECT_TRUE(host_.started.empty());
    // Not even a request for evil.dat may reach the second server.
    for (const auto& request : other.Requests()) {
        EXPECT_NE(request.path, "/evil.dat");
    }
}

// Each case publishes a control file whose signature fails. Run must stop at the read with exactly
// one kInvalidSignature report at the signature stage and the logged reason. Control() must be
// empty, a.dat never requested, the program folder unchanged and no temp file left.
TEST_F(SignedUpdateTest, TamperedControlFilesAreRefusedBeforeAnythingIsRead) {
    const KeyPair otherKey;
    struct Case {
        const char* label;
        std::function<void(const std::string& control)> publish;
        const char* logText;
    };
    const std::string sigAddress = Address("spisotek.inf.sig");
    const std::vector<Case> cases = {
        {"one byte changed",
         [this](const std::string& control) {
             PublishSigned(control, operatorKey_);
             std::string changed = control;
             // "count=1" plus 6 is the digit 1. Turning it into 2 after signing changes one byte
             // of the signed text.
             changed[changed.find("count=1") + 6] = '2';
             Publish("spisotek.inf", changed);
         },
         " does not match the control file"},
        {"signature from another key",
         [this, &otherKey](const std::string& control) { PublishSigned(control, otherKey); },
         " does not match the control file"},
        {"missing signature",
         [this](const std::string& control) {
             Publish("spisotek.inf", control);
             // Removing the served .sig makes its fetch fail. The logged text is the same as for
             // an empty signature below.
             std::remove((served_ + "softupdate/spisotek/spisotek.inf.sig").c_str());
         },
         "Update refused: no signature at "},
        {"truncated signature",
         [this](const std::string& control) {
             Publish("spisotek.inf", control);
             Publish("spisotek.inf.sig", operatorKey_.Sign(control).substr(0, 50));
         },
         " does not match the control file"},
        {"empty signature",
         [this](const std::string& control) {
             Publish("spisotek.inf", control);
             Publish("spisotek.inf.sig", "");
         },
         "Update refused: no signature at "},
    };
    Publish("a.dat", "new a");
    const std::string control = Control("10/12/2026", "sha256=" + Sha256Text("new a") + "\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove((work_ + "WUPDATE.LOG").c_str());
        c.publish(control);
        EXPECT_EQ(Run(), kControlFileBadSignature);
        const auto refused = engine_.With(status::kInvalidSignature);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].statusCode, stage::kSignature);
        EXPECT_EQ(refused[0].errCode, err::kSignature);
        EXPECT_NE(Log().find(c.logText), std::string::npos) << Log();
        EXPECT_FALSE(engine_.Control());
        engine_.StopConnection();
        EXPECT_FALSE(Requested("a.dat"));
        EXPECT_EQ(Snapshot(program_), before_);
        ExpectNoLeftovers();
    }
}

// A key text that does not parse refuses every control file, even one correctly signed by the
// operator.
TEST_F(SignedUpdateTest, InvalidConfiguredKeyAcceptsNothing) {
    engine_.SetPublicKey("not a key");
    Publish("a.dat", "new a");
    PublishSigned(Control("10/12/2026", "sha256=" + Sha256Text("new a") + "\r\n"), operatorKey_);
    EXPECT_EQ(Run(), kControlFileBadSignature);
    EXPECT_NE(Log().find("Update refused: the configured public key is not valid"),
              std::string::npos);
    EXPECT_EQ(Snapshot(program_), before_);
}

// The file dated 10/12/2026 is accepted first, and the same file read again is still accepted. A
// validly signed file dated 01/12/2026 is then refused, and the folder keeps the accepted bytes.
TEST_F(SignedUpdateTest, ReplayedOlderSignedControlFileIsRefused) {
    Publish("a.dat", "new a");
    PublishSigned(Control("10/12/2026", "sha256=" + Sha256Text("new a") + "\r\n"), operatorKey_);
    ASSERT_EQ(Run(), 0);
    const auto accepted = Snapshot(program_);

    // The same publication again is no rollback.
    EXPECT_EQ(Run(), 0);

    // An older, validly signed publication is.
    Publish("a.dat", "vulnerable a");
    PublishSigned(Control("01/12/2026", "sha256=" + Sha256Text("vulnerable a") + "\r\n"),
                  operatorKey_);
    EXPECT_EQ(Run(), kControlFileBadSignature);
    ASSERT_EQ(engine_.With(status::kInvalidSignature).size(), 1u);
    EXPECT_NE(Log().find("Update refused: the control file is older than the last accepted update"),
              std::string::npos)
        << Log();
    engine_.StopConnection();
    EXPECT_EQ(Snapshot(program_), accepted);
    ExpectNoLeftovers();
}

// The served a.dat is "evil a" while the pin is for "new a". A mismatch fails with or without a
// key, and a malformed digest counts as a mismatch. With a key set, an entry without sha256 is
// refused. Each case ends with -1, one kCannotDownloadFile naming a.dat and no application update.
TEST_F(SignedUpdateTest, FileEntriesMustMatchTheirPinnedHash) {
    struct Case {
        const char* label;
        bool keyConfigured;
        std::string shaLine;
        const char* logText;
    };
    const std::vector<Case> cases = {
        {"bytes differ, signed", true, "sha256=" + Sha256Text("new a") + "\r\n",
         " does not match its sha256"},
        {"bytes differ, unsigned", false, "sha256=" + Sha256Text("new a") + "\r\n",
         " does not match its sha256"},
        {"malformed sha256", true, "sha256=xyz\r\n", " does not match its sha256"},
        {"no sha256 under a key", true, "", " has no sha256"},
    };
    Publish("a.dat", "evil a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove((work_ + "WUPDATE.LOG").c_str());
        engine_.SetPublicKey(c.keyConfigured ? operatorKey_.PublicText() : std::string());
        // Cleared so each case starts with nothing remembered in settings.
        settings_.values.clear();
        PublishSigned(Control("10/12/2026", c.shaLine), operatorKey_);
        EXPECT_EQ(Run(), -1);
        const auto failed = engine_.With(status::kCannotDownloadFile);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].text, Address("a.dat"));
        EXPECT_FALSE(engine_.ApplicationUpdate());
        EXPECT_NE(Log().find("Update refused: " + Address("a.dat") + c.logText), std::string::npos)
            << Log();
        EXPECT_EQ(Snapshot(program_), before_);
        ExpectNoLeftovers();
    }
}

// A whatsnew file named by a signed control file must match its sha256 too. On a mismatch or a
// missing pin, GetWhatsNew gives nullopt and the reason is logged. The CRLF-ended text comes back
// as one line with the line ending removed.
TEST_F(SignedUpdateTest, WhatsNewTextIsHeldToItsPinToo) {
    struct Case {
        const char* label;
        std::string shaLine;
        bool shown;
        const char* logText;
    };
    const std::string text = "Nowe dane.\r\n";
    const std::vector<Case> cases = {
        {"pinned", "sha256=" + Sha256Text(text) + "\r\n", true, nullptr},
        {"bytes differ", "sha256=" + Sha256Text("Inne dane.\r\n") + "\r\n", false,
         " does not match its sha256"},
        {"no pin", "", false, " has no sha256"},
    };
    Publish("nowosci.txt", text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove((work_ + "WUPDATE.LOG").c_str());
        PublishSigned(Control("10/12/2026", "") + "[whatsnew]\r\nfile=" + Address("nowosci.txt") +
                          "\r\n" + c.shaLine,
                      operatorKey_);
        ASSERT_EQ(engine_.StartConnection(), 0);
        ASSERT_EQ(engine_.ReadControlFile(), 0);
        const auto lines = engine_.GetWhatsNew();
        engine_.StopConnection();
        EXPECT_EQ(lines.has_value(), c.shown);
        if (c.shown) {
            EXPECT_EQ(*lines, std::vector<std::string>{"Nowe dane."});
        } else {
            EXPECT_NE(Log().find("Update refused: " + Address("nowosci.txt") + c.logText),
                      std::string::npos)
                << Log();
        }
        ExpectNoLeftovers();
    }
}

// fileUpdate reads the control file and entries from a folder path, and the same checks apply.
// Wrong bytes are refused, the right bytes are installed, and an empty signature fails the read.
TEST_F(SignedUpdateTest, UpdatesCopiedFromAFolderAreCheckedTheSameWay) {
    const std::string folder = served_ + "softupdate/spisotek/";
    engine_.SetUpdateType(fileUpdate);
    engine_.SetURL(folder + "spisotek.inf");
    const std::string control =
        "[update]\r\ndate=10/12/2026\r\n[files]\r\ncount=1\r\n[file1]\r\nurl=" + folder +
        "a.dat\r\ntargetdir=" + program_ + "\r\nsha256=" + Sha256Text("new a") + "\r\n";
    Publish("a.dat", "evil a");
    PublishSigned(control, operatorKey_);
    EXPECT_EQ(Run(), -1);
    EXPECT_NE(Log().find("Update refused: " + folder + "a.dat does not match its sha256"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Snapshot(program_), before_);

    Publish("a.dat", "new a");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(program_ + "a.dat"), "new a");

    // Only the signature changes; the control file and a.dat are the ones accepted just before.
    Publish("spisotek.inf.sig", "");
    EXPECT_EQ(Run(), kControlFileBadSignature);
    ExpectNoLeftovers();
}

// With no key, an unsigned control file and an unpinned entry are applied. The .sig is never
// requested and nothing is written to settings.
TEST_F(SignedUpdateTest, WithoutKeyUnsignedControlFileAndUnpinnedEntryWorkAsBefore) {
    engine_.SetPublicKey({});
    Publish("a.dat", "new a");
    Publish("spisotek.inf", Control("10/12/2026", ""));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(program_ + "a.dat"), "new a");
    EXPECT_FALSE(Requested("spisotek.inf.sig"));
    EXPECT_TRUE(settings_.values.empty());
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
