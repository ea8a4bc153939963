// A client without a remembered date judges the next publication by its files'
// write times: after an update those must be the publication's date, not the
// moment the client fetched them.
#include <chrono>
#include <ctime>

#include "apply_test_support.h"
#include "webupdate/file_checks.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

using format::CivilTime;

class PublicationDateTest : public ApplyTest {
  protected:
    void SetUp() override {
        ApplyTest::SetUp();
        outside_ = scratch_.Sub("outside");
        // Publication A was made two minutes ago; B one second after A, so B is dated
        // before the moment this client fetches A's files.
        now_ = format::CivilFromSystemTime(static_cast<std::int64_t>(std::time(nullptr)));
        dateA_ = CivilTime{now_.seconds - 120};
        dateB_ = CivilTime{dateA_.seconds + 1};
    }

    static std::string DateKeys(CivilTime when) {
        return "date=" + format::FormatCivilTime(when, "dd/mm/yyyy", '/', ':') +
               "\ntime=" + format::FormatCivilTime(when, "hh:nn:ss", '/', ':') + "\n";
    }

    // Publishes `bytes` as baza.dat under the control file `control` and runs
    // a whole update as the engine's caller does; gives what the check found
    // (-1 when it offered nothing).
    int Update(const std::string& control, const std::string& bytes, bool abortAtEnd = false) {
        Publish("baza.dat", bytes);
        ReadControl(control);
        const int check = engine_.CheckVersion();
        if (check == CheckVersionResult::kNoUpdate) {
            engine_.StopConnection();
            return -1;
        }
        EXPECT_GT(engine_.BuildFileList(), 0);
        if (engine_.CheckFileList() == -1) {
            engine_.StopConnection();
            return -1;
        }
        EXPECT_EQ(engine_.DownloadFiles(), 0);
        if (abortAtEnd) {
            engine_.SetAborted();
            EXPECT_EQ(engine_.FinishUpdate(), -1);
        } else {
            EXPECT_EQ(engine_.FinishUpdate(), 0);
        }
        engine_.StopConnection();
        return check;
    }

    std::string Entry(const std::string& keys) const {
        return "[files]\ncount=1\n[file1]\nurl=" + Address("baza.dat") + "\n" + keys;
    }

    std::string outside_;
    CivilTime now_, dateA_, dateB_;
};

TEST_F(PublicationDateTest, ALaterPublicationDatedBeforeTheDownloadIsStillOffered) {
    struct Case {
        const char* label;
        // Builds the control file of a publication dated `when`.
        std::function<std::string(CivilTime)> control;
        int offered;  // what the check finds for each publication
    };
    const std::vector<Case> cases = {
        {"dated update",
         [this](CivilTime when) {
             return "[update]\n" + DateKeys(when) + "localversion=baza.dat\n" + Entry("");
         },
         CheckVersionResult::kNewerDate},
        {"dated entry",
         [this](CivilTime when) {
             return "[update]\nunconditional=1\n" +
                    Entry(DateKeys(when) + "localversion=baza.dat\n");
         },
         CheckVersionResult::kUnconditionalUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::unlink((work_ + "baza.dat").c_str());

        ASSERT_EQ(Update(c.control(dateA_), "publication A"), c.offered);
        EXPECT_EQ(ReadFile(work_ + "baza.dat"), "publication A");
        EXPECT_EQ(FileLastWriteTime(work_ + "baza.dat"), dateA_);

        // The same publication again is not offered a second time.
        EXPECT_EQ(Update(c.control(dateA_), "publication A"), -1);

        ASSERT_EQ(Update(c.control(dateB_), "publication B"), c.offered);
        EXPECT_EQ(ReadFile(work_ + "baza.dat"), "publication B");
        EXPECT_EQ(FileLastWriteTime(work_ + "baza.dat"), dateB_);
        EXPECT_EQ(Update(c.control(dateB_), "publication B"), -1);
    }
}

TEST_F(PublicationDateTest, AControlFileDatedAheadCannotHoldBackTheNextPublication) {
    // A server dates its publication a year ahead; the files it installs read no later than
    // the moment they were installed, so a genuine publication a minute from now is offered.
    const auto control = [this](CivilTime when) {
        return "[update]\n" + DateKeys(when) + "localversion=baza.dat\n" + Entry("");
    };
    ASSERT_EQ(Update(control(CivilTime{now_.seconds + 365 * 86400}), "dated ahead"),
              CheckVersionResult::kNewerDate);
    const auto stamped = FileLastWriteTime(work_ + "baza.dat");
    ASSERT_TRUE(stamped.has_value());
    // Read as the engine's clock reads it: std::time() may lag the fine clock by a tick and
    // still show the previous second.
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    EXPECT_LE(*stamped, format::CivilFromSystemTime(static_cast<std::int64_t>(after.count())));

    ASSERT_EQ(Update(control(CivilTime{now_.seconds + 60}), "genuine"),
              CheckVersionResult::kNewerDate);
    EXPECT_EQ(ReadFile(work_ + "baza.dat"), "genuine");
}

TEST_F(PublicationDateTest, OnlyAFinishedUpdateDatesItsFilesAndOnlyInsideTheDataFolder) {
    const std::string update = "[update]\n" + DateKeys(dateA_) + "localversion=baza.dat\n";

    // An update that does not finish leaves the files with the moment they were written.
    ASSERT_EQ(Update(update + Entry(""), "publication A", true), CheckVersionResult::kNewerDate);
    EXPECT_EQ(ReadFile(work_ + "baza.dat"), "publication A");
    const auto written = FileLastWriteTime(work_ + "baza.dat");
    ASSERT_TRUE(written.has_value());
    EXPECT_GE(*written, now_);

    // An entry the user declined was not installed and keeps its date, though the update
    // finished.
    WriteFile(work_ + "baza.dat", "the data before");
    const auto before = FileLastWriteTime(work_ + "baza.dat");
    ASSERT_TRUE(before.has_value());
    const TWebUpdateUpdate mode = engine_.UpdateUpdate();
    engine_.SetUpdateUpdate(wuuPromptAll);
    host_.questions.clear();
    host_.answers = {false};
    const std::string declined =
        "[update]\nunconditional=1\n" +
        Entry(DateKeys(CivilTime{now_.seconds + 60}) + "localversion=baza.dat\n");
    ASSERT_EQ(Update(declined, "publication A"), CheckVersionResult::kUnconditionalUpdate);
    EXPECT_EQ(host_.questions.size(), 1u);
    EXPECT_EQ(ReadFile(work_ + "baza.dat"), "the data before");
    EXPECT_EQ(FileLastWriteTime(work_ + "baza.dat"), before);
    engine_.SetUpdateUpdate(mode);

    // A file named outside the data folder keeps its own date.
    WriteFile(outside_ + "victim.dat", "the user's own file");
    const auto victim = FileLastWriteTime(outside_ + "victim.dat");
    ASSERT_TRUE(victim.has_value());
    const std::string outsideControl =
        "[update]\nunconditional=1\n" +
        Entry(DateKeys(dateA_) + "localversion=" + outside_ + "victim.dat\n");
    ASSERT_EQ(Update(outsideControl, "publication A"), CheckVersionResult::kUnconditionalUpdate);
    EXPECT_EQ(FileLastWriteTime(outside_ + "victim.dat"), victim);
    EXPECT_EQ(ReadFile(outside_ + "victim.dat"), "the user's own file");
}

TEST_F(PublicationDateTest, ARememberedDateLeavesTheFilesAlone) {
    MemorySettings settings;
    engine_.SetSettingsStore(&settings);
    engine_.LastURLEntry().SetKey("Software\\TVK\\Spisotek");
    engine_.LastURLEntry().SetSection("Update");
    engine_.LastURLEntry().SetSave(true);
    const std::string control =
        "[update]\n" + DateKeys(dateA_) + "localversion=baza.dat\n" + Entry("");
    ASSERT_EQ(Update(control, "publication A"), CheckVersionResult::kNewerDate);
    engine_.SetSettingsStore(nullptr);
    ASSERT_TRUE(engine_.DateFromRegistry());
    const auto written = FileLastWriteTime(work_ + "baza.dat");
    ASSERT_TRUE(written.has_value());
    EXPECT_GE(*written, now_);
    EXPECT_EQ(settings.values["Software\\TVK\\Spisotek|Update|LastDate"],
              format::FormatCivilTime(dateA_, "dd/mm/yyyy", '/', ':'));
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
