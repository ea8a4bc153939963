// What only a control file verified with the operator's key may make the
// client do: each program-running, program-replacing or redirecting action of
// a control file, read from a real HTTP server without a key, with the key
// and a good signature, and with the key and a bad one.
#include <cstdio>
#include <functional>

#include "apply_test_support.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

// The three ways the control file is delivered: without a configured key, with the operator's key
// and its signature, and with the operator's key but a signature made by another key.
enum class Mode { kNoKey, kSigned, kBadSignature };

// Gives the label for SCOPED_TRACE; the last return is reached only for a value outside the three
// enumerators.
const char* NameOf(Mode mode) {
    switch (mode) {
        case Mode::kNoKey:
            return "no key";
        case Mode::kSigned:
            return "signed";
        case Mode::kBadSignature:
            return "bad signature";
    }
    return "?";
}

// What one run of the engine's steps did.
struct Outcome {
    // ReadControlFile's result: 0 when the file was accepted, kControlFileBadSignature when its
    // signature failed.
    int read = -1;
    // Command lines the host was asked to start; opened holds the addresses it was asked to show.
    std::vector<std::string> started;
    std::vector<std::string> opened;
    bool restartNeeded = false;
    bool silentRestart = false;
    // The LastURL value found in the settings store; it stays empty when the engine stored none.
    std::optional<std::string> lastURL;
    // Refusal texts the engine gathered, read out with TakeRefusedActions.
    std::vector<std::string> refusals;
    std::string dataFile;   // a.dat in the program folder afterwards
    bool componentFetched;  // the program component reached the program folder
    std::string log;
};

// One control-file action under test. It holds a name, the word the refusal log line ends with,
// the extra sections, and a predicate that is true when the action took effect.
struct Case {
    const char* name;
    const char* logWord;  // the refusal's word in the log
    std::string control;  // sections besides [update] and the data file entry
    std::function<bool(const Outcome&)> done;
};

class ServerActionsTest : public ApplyTest {
  protected:
    // Both published files target program_. Saving LastURL under this key and section makes an
    // updateURL action visible in memorySettings_.
    void SetUp() override {
        ApplyTest::SetUp();
        program_ = DataSub("program");
        Publish("a.dat", "new a");
        Publish("spisotek_NEW", "new program");
        engine_.LastURLEntry().SetKey("Software\\TVK\\Spisotek");
        engine_.LastURLEntry().SetSection("Update");
        engine_.LastURLEntry().SetSave(true);
    }

    // Resets everything one run can change: a.dat, the fetched component, the log, the host's
    // records, settings and pending refusals. Without this, one case or mode would see the results
    // of the run before it.
    Outcome Run(const Case& c, Mode mode) {
        WriteFile(program_ + "a.dat", "old a");
        std::remove((program_ + "spisotek_NEW").c_str());
        std::remove((work_ + "WUPDATE.LOG").c_str());
        host_.started.clear();
        host_.opened.clear();
        memorySettings_.values.clear();
        // Taking the refusals here throws away any left by the previous run.
        engine_.TakeRefusedActions();

        // The string published here is the one signed below, so in kSigned mode the signature
        // matches it byte for byte.
        const std::string control = Pinned(
            "[update]\ndate=10/12/2026\nunconditional=1\n" + c.control +
            "[files]\ncount=2\n[file1]\nurl=" + Address("a.dat") + "\ntargetdir=" + program_ +
            "\n[file2]\nurl=" + Address("spisotek_NEW") + "\ntargetdir=" + program_ + "\n");
        Publish("spisotek.inf", control);
        const KeyPair stranger;
        // In kBadSignature mode a freshly made key signs, so the signature cannot verify against
        // the operator's public key.
        Publish("spisotek.inf.sig",
                (mode == Mode::kBadSignature ? stranger : operatorKey_).Sign(control));
        // An empty key text means no signature is checked.
        engine_.SetPublicKey(mode == Mode::kNoKey ? std::string() : operatorKey_.PublicText());

        Outcome outcome;
        EXPECT_EQ(engine_.StartConnection(), 0);
        outcome.read = engine_.ReadControlFile();
        // The later steps run only on an accepted control file, in the order the engine's caller
        // uses. With a bad signature nothing past the read happens.
        if (outcome.read == 0) {
            engine_.CheckVersion();
            engine_.ProcessActions();
            engine_.BuildFileList();
            engine_.DownloadFiles();
            engine_.FinishUpdate();
        }
        engine_.StopConnection();
        outcome.started = host_.started;
        outcome.opened = host_.opened;
        outcome.restartNeeded = engine_.RestartNeeded();
        outcome.silentRestart = engine_.SilentRestart();
        // Settings are stored under "key|section|name".
        const auto url = memorySettings_.values.find("Software\\TVK\\Spisotek|Update|LastURL");
        if (url != memorySettings_.values.end()) {
            outcome.lastURL = url->second;
        }
        outcome.refusals = engine_.TakeRefusedActions();
        outcome.dataFile = ReadFile(program_ + "a.dat");
        outcome.componentFetched = Exists(program_ + "spisotek_NEW");
        outcome.log = ReadFile(work_ + "WUPDATE.LOG");
        return outcome;
    }

    std::string program_;
};

// Every action is tried in all three modes. Signed, it takes effect with no refusal. Without a key
// it is refused, reported and logged, yet a.dat is still updated. With a bad signature the read
// fails and a.dat keeps "old a".
TEST_F(ServerActionsTest, OnlyAVerifiedControlFileRunsProgramsReplacesThemOrRedirects) {
    const std::string component =
        "[application]\nappupdate=1\nappname=spisotek\n"
        "appparam=--po\nappcomps=spisotek_NEW\n";
    const Case cases[] = {
        {"runbefore", "runbefore", "[action]\nrunbefore=przed.sh -x\n",
         [](const Outcome& o) { return o.started == std::vector<std::string>{"przed.sh -x"}; }},
        {"runafter", "runafter", "[action]\nrunafter=po.sh -y\n",
         [](const Outcome& o) { return o.started == std::vector<std::string>{"po.sh -y"}; }},
        {"showURL", "showURL", "[action]\nshowURL=http://127.0.0.1/strona.html\n",
         [](const Outcome& o) {
             return o.opened == std::vector<std::string>{"http://127.0.0.1/strona.html"};
         }},
        {"updateURL", "updateURL", "[action]\nupdateURL=http://127.0.0.1/inny.inf\n",
         [](const Outcome& o) { return o.lastURL == "http://127.0.0.1/inny.inf"; }},
        {"program components and the restart program", "appcomps", component,
         [](const Outcome& o) { return o.restartNeeded && o.componentFetched; }},
        {"silentrestart", "silentrestart", component + "silentrestart=1\n",
         [](const Outcome& o) { return o.silentRestart && o.restartNeeded; }},
    };
    for (const Case& c : cases) {
        for (const Mode mode : {Mode::kNoKey, Mode::kSigned, Mode::kBadSignature}) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(mode));
            const Outcome o = Run(c, mode);
            switch (mode) {
                case Mode::kSigned:
                    EXPECT_EQ(o.read, 0);
                    EXPECT_TRUE(c.done(o));
                    EXPECT_TRUE(o.refusals.empty());
                    EXPECT_EQ(o.dataFile, "new a");
                    EXPECT_EQ(o.log.find("Action refused"), std::string::npos) << o.log;
                    break;
                case Mode::kNoKey:
                    // Refused, said and logged; the data files come all the same.
                    EXPECT_EQ(o.read, 0);
                    EXPECT_FALSE(c.done(o));
                    EXPECT_TRUE(o.started.empty() && o.opened.empty() && !o.lastURL &&
                                !o.restartNeeded && !o.silentRestart);
                    // A program component is not even fetched; the same file is a plain data
                    // file where appcomps does not name it.
                    EXPECT_EQ(o.componentFetched, c.control.find("appcomps") == std::string::npos);
                    ASSERT_FALSE(o.refusals.empty());
                    // rfind from position 0 returns 0 only when the text starts with the prefix.
                    EXPECT_EQ(o.refusals[0].rfind("Odm\xF3wiono: ", 0), 0u) << o.refusals[0];
                    EXPECT_NE(o.log.find(std::string("Action refused, the control file is not "
                                                     "signed by the operator: ") +
                                         c.logWord),
                              std::string::npos)
                        << o.log;
                    EXPECT_EQ(o.dataFile, "new a");
                    break;
                case Mode::kBadSignature:
                    // Nothing of the control file is followed.
                    EXPECT_EQ(o.read, kControlFileBadSignature);
                    EXPECT_FALSE(c.done(o));
                    EXPECT_TRUE(o.started.empty() && o.opened.empty() && !o.lastURL &&
                                !o.restartNeeded && !o.componentFetched);
                    EXPECT_EQ(o.dataFile, "old a");
                    EXPECT_NE(o.log.find("Update refused: the signature at"), std::string::npos)
                        << o.log;
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
