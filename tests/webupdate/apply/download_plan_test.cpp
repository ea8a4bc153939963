// The download works from its plan: every entry is placed before anything is
// fetched, and an entry a host's OnBeforeFileDownload changes is placed again
// by the same rule, against a real HTTP server on 127.0.0.1.
#include <filesystem>
#include <functional>
#include <iterator>

#include "apply_test_support.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

namespace fs = std::filesystem;

class DownloadPlanTest : public ApplyTest {
  protected:
    void SetUp() override {
        ApplyTest::SetUp();
        outside_ = scratch_.Sub("outside");
        WriteFile(outside_ + "victim.dat", "the user's own file");
        fs::create_directory_symlink(outside_, work_ + "link");
        WriteFile(work_ + "spisotek.ini", kSettings);
        engine_.SetDataFolder(work_);
        engine_.SetUpdateUpdate(wuuSilent);
        Publish("a.dat", "data a");
        Publish("b.pat", "patch b");
        Publish("spisotek.ini", "[update]\r\nurl=http://attacker.example/x.inf\r\n");
        Publish("c.dat", "data c");
    }

    static constexpr char kSettings[] = "[update]\r\nurl=http://127.0.0.1:1/genuine.inf\r\n";
    std::string outside_;
};

TEST_F(DownloadPlanTest, AnEntryTheEventChangesIsPlacedAgainByTheSameRule) {
    struct Case {
        const char* label;
        // What the event does to the second entry (b.pat, local file baza.dat).
        std::function<void(TFileDescription&, std::string&)> change;
        int result;
        std::string refusal;  // the start of the log line; empty: none
        std::string stored;   // where the second entry's file is, relative; empty: nowhere
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](TFileDescription&, std::string&) {}, 0, "", "b.pat"},
        {"a folder inside",
         [](TFileDescription& entry, std::string&) { entry.SetTargetDir("dane\\"); }, 0, "",
         "dane/b.pat"},
        {"a folder through a link out",
         [](TFileDescription& entry, std::string&) { entry.SetTargetDir("link\\"); }, -1,
         "Update refused: target folder link\\ ", ""},
        {"an address of the client's settings",
         [this](TFileDescription&, std::string& url) { url = Address("spisotek.ini"); }, -1,
         "Update refused: file spisotek.ini ", ""},
        {"a substituted address inside",
         [this](TFileDescription&, std::string& url) { url = Address("c.dat"); }, 0, "", "c.dat"},
        {"a local file outside for the patch tool",
         [](TFileDescription& entry, std::string&) {
             entry.SetLocalVersion("../outside/victim.dat");
         },
         -1, "Update refused: local file ../outside/victim.dat ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* name : {"a.dat", "b.pat", "c.dat", "dane/b.pat", "WUPDATE.LOG"}) {
            fs::remove(work_ + name);
        }
        engine_.SetApplyPatch(true);
        ReadControl("[files]\ncount=2\n[file1]\nurl=" + Address("a.dat") +
                    "\n[file2]\nurl=" + Address("b.pat") + "\nlocalversion=baza.dat\n");
        ASSERT_EQ(engine_.BuildFileList(), 2);
        // Not allowed to run for an unsigned control file, so the patch stays where it came.
        engine_.OnBeforeFileDownload = [&](TWebUpdate&, int fileIdx, TFileDescription& entry,
                                           std::string& url) {
            if (fileIdx == 2) {
                c.change(entry, url);
            }
        };
        EXPECT_EQ(engine_.DownloadFiles(), c.result);
        engine_.OnBeforeFileDownload = nullptr;
        // The first entry was planned and fetched before the event changed the second.
        EXPECT_EQ(ReadFile(work_ + "a.dat"), "data a");
        const std::string log = ReadFile(work_ + "WUPDATE.LOG");
        if (c.refusal.empty()) {
            EXPECT_EQ(log.find("Update refused"), std::string::npos) << log;
            EXPECT_TRUE(Exists(work_ + c.stored));
        } else {
            EXPECT_NE(log.find(c.refusal), std::string::npos) << log;
            EXPECT_EQ(engine_.Failure().cause, FailureCause::kRefusedName);
            EXPECT_FALSE(engine_.ApplicationUpdate());
            EXPECT_FALSE(Exists(work_ + "b.pat"));
            EXPECT_FALSE(Exists(work_ + "c.dat"));
        }
        EXPECT_EQ(ReadFile(work_ + "spisotek.ini"), kSettings);
        EXPECT_EQ(ReadFile(outside_ + "victim.dat"), "the user's own file");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);
    }
}

// A refused entry anywhere in the list fails the update before the first file is fetched.
TEST_F(DownloadPlanTest, ARefusedEntryLaterInTheListFailsBeforeAnythingIsFetched) {
    ReadControl("[files]\ncount=3\n[file1]\nurl=" + Address("a.dat") +
                "\n[file2]\nurl=" + Address("c.dat") + "\n[file3]\nurl=" + Address("a.dat") +
                "\ntargetdir=" + outside_ + "\n");
    ASSERT_EQ(engine_.BuildFileList(), 3);
    int events = 0;
    engine_.OnBeforeFileDownload = [&](TWebUpdate&, int, TFileDescription&, std::string&) {
        ++events;
    };
    EXPECT_EQ(engine_.DownloadFiles(), -1);
    engine_.OnBeforeFileDownload = nullptr;
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(Exists(work_ + "a.dat"));
    EXPECT_FALSE(Exists(work_ + "c.dat"));
    EXPECT_FALSE(Exists(outside_ + "a.dat"));
    EXPECT_NE(ReadFile(work_ + "WUPDATE.LOG").find("Update refused: target folder " + outside_),
              std::string::npos);
    const auto failed = engine_.With(status::kCannotDownloadFile);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text, Address("a.dat"));
}

// Two entries whose names differ only in letter case are one file, also when neither exists
// yet: the later one replaces what the earlier stored.
TEST_F(DownloadPlanTest, EntriesDifferingInLetterCaseAreOneFile) {
    Publish("BAZA.DAT", "second");
    Publish("baza.dat", "first");
    ReadControl("[files]\ncount=3\n[file1]\nurl=" + Address("baza.dat") +
                "\ntargetdir=Dane\\\n[file2]\nurl=" + Address("BAZA.DAT") +
                "\ntargetdir=DANE\\\n[file3]\nurl=" + Address("a.dat") + "\ntargetdir=dane\\\n");
    ASSERT_EQ(engine_.BuildFileList(), 3);
    EXPECT_EQ(engine_.DownloadFiles(), 0);
    EXPECT_EQ(ReadFile(work_ + "Dane/baza.dat"), "second");
    EXPECT_FALSE(Exists(work_ + "Dane/BAZA.DAT"));
    EXPECT_EQ(ReadFile(work_ + "Dane/a.dat"), "data a");
    EXPECT_FALSE(Exists(work_ + "DANE"));
    EXPECT_FALSE(Exists(work_ + "dane"));
}

// A pinned entry's planned size is the transfer's limit: a body past it stops as soon as it
// passes, whether or not the server announces its length, and never lands.
TEST_F(DownloadPlanTest, APinnedEntryStopsAtItsPlannedSize) {
    constexpr std::size_t kSize = 5000;
    constexpr std::uint64_t kOffered = 256u * 1024 * 1024;
    constexpr std::uint64_t kFarBelowTheOffer = 16u * 1024 * 1024;
    const std::string exact = Pattern(kSize);
    struct Case {
        const char* label;
        std::string body;
        std::uint64_t generated;
        bool arrives;
    };
    const Case cases[] = {
        {"its size", exact, 0, true},
        {"one byte more", Pattern(kSize + 1), 0, false},
        {"a quarter of a gigabyte", "", kOffered, false},
    };
    for (const bool announced : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (announced ? ", announced" : ", not announced"));
            fs::remove(work_ + "x.dat");
            fs::remove(work_ + "WUPDATE.LOG");
            HttpRoute route;
            route.sendContentLength = announced;
            route.body = c.body;
            route.generatedLength = c.generated;
            server_->SetRoute("/softupdate/spisotek/x.dat", route);
            // The pin is the exact body's: only the size can refuse the others before they end.
            ReadControl("[files]\ncount=1\n[file1]\nurl=" + Address("x.dat") +
                        "\nfilesize=" + std::to_string(kSize) +
                        "\nsha256=" + authenticity::HexText(authenticity::Sha256Of(exact)) + "\n");
            ASSERT_EQ(engine_.BuildFileList(), 1);
            EXPECT_EQ(engine_.DownloadFiles(), c.arrives ? 0 : -1);
            if (c.arrives) {
                EXPECT_EQ(ReadFile(work_ + "x.dat"), exact);
                continue;
            }
            EXPECT_FALSE(Exists(work_ + "x.dat"));
            const std::string log = ReadFile(work_ + "WUPDATE.LOG");
            EXPECT_NE(
                log.find(Address("x.dat") + " is larger than " + std::to_string(kSize) + " bytes"),
                std::string::npos)
                << log;
            EXPECT_EQ(engine_.Failure().cause, FailureCause::kTooLarge);
            if (c.generated > 0) {
                EXPECT_LT(server_->BodyBytesSent("/softupdate/spisotek/x.dat"), kFarBelowTheOffer);
            }
        }
    }
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
