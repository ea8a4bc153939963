/*
 * Each test here runs DownloadFiles on a file list built from a control file that the operator's
 * key has signed, against the fixture's HTTP server. DownloadFilesTest writes control files with
 * one entry per served name, all stored in one target folder, and can make real cabinets with
 * gcab. A test publishes files, sets the question mode, the cabinet options or an
 * OnBeforeFileDownload handler, and then calls DownloadFiles. It then checks which files landed,
 * what the host was asked, and which numbered reports the RecordingEngine logged with their text
 * and status.
 */
#include <sys/stat.h>

#include "apply_test_support.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

class DownloadFilesTest : public ApplyTest {
  protected:
    // A control file with one entry per name, all stored in `target`.
    std::string ControlWith(const std::vector<std::string>& names, const std::string& target,
                            const std::string& extra = {}) {
        // `extra` goes at the end of the [application] section, ahead of [files]. For names
        // {"a.dat"} and target T the text ends with count=1, then [file1] holding url=<address of
        // a.dat>, targetdir=T and descr=Plik a.dat.
        std::string text = "[application]\nappupdate=1\nappname=spisotek\n" + extra + "[files]\n";
        text += "count=" + std::to_string(names.size()) + "\n";
        for (size_t i = 0; i < names.size(); ++i) {
            text += "[file" + std::to_string(i + 1) + "]\nurl=" + Address(names[i]) +
                    "\ntargetdir=" + target + "\ndescr=Plik " + names[i] + "\n";
        }
        return text;
    }
    // Signed by the operator: these control files update the program, which only a verified
    // one may.
    void Build(const std::string& control) {
        // ReadSignedControl pins each served file by its sha256 and signs the text, so the entries
        // may update the program itself.
        ReadSignedControl(control);
        ASSERT_GT(engine_.BuildFileList(), 0);
    }
    // A cabinet made with gcab from the given files.
    std::string Cabinet(const std::vector<std::pair<std::string, std::string>>& files) {
        // The same scratch folder is reused by every call, but only the names given here are
        // placed in the cabinet.
        const std::string dir = scratch_.Sub("cabwork");
        std::string list;
        for (const auto& [name, data] : files) {
            WriteFile(dir + name, data);
            // Names are single-quoted for the shell that RunIn starts.
            list += " '" + name + "'";
        }
        // gcab -c creates out.cab and -z compresses its contents. If the command fails the
        // expectation is recorded and the test goes on.
        EXPECT_TRUE(RunIn(dir, "gcab -c -z out.cab" + list));
        return ReadFile(dir + "out.cab");
    }
};

TEST_F(DownloadFilesTest, QuestionModesDecideWhatIsFetched) {
    struct Case {
        const char* label;
        TWebUpdateUpdate mode;
        std::deque<bool> answers;
        std::vector<std::string> questions;
        std::vector<bool> stored;  // a.dat, b.dat, c.dat
    };
    const std::vector<Case> cases = {
        {"silent", wuuSilent, {}, {}, {true, true, true}},
        {"once, yes", wuuPromptOnce, {true}, {"Download update files ?"}, {true, true, true}},
        {"once, no", wuuPromptOnce, {false}, {"Download update files ?"}, {false, false, false}},
        {"every file, no for b",
         wuuPromptAll,
         {true, false, true},
         {"Download update file : a.dat", "Download update file : b.dat",
          "Download update file : c.dat"},
         {true, false, true}},
    };
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
        Publish(name, std::string("data of ") + name);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own target folder, t0 to t3, taken from its index in `cases`, so
        // files stored by one case are never counted in another.
        const std::string target = DataSub(std::string("t") + std::to_string(&c - &cases[0]));
        // The control file is read and the list built again for each case, so every case starts
        // with all three entries.
        Build(ControlWith({"a.dat", "b.dat", "c.dat"}, target));
        engine_.SetUpdateUpdate(c.mode);
        host_.questions.clear();
        // In "every file, no for b" the answers true, false, true skip only b.dat but still ask
        // about c.dat. In "once, no" the single false answer ends the download before anything is
        // fetched.
        host_.answers = c.answers;
        EXPECT_EQ(engine_.DownloadFiles(), 0);
        EXPECT_EQ(host_.questions, c.questions);
        const char* names[] = {"a.dat", "b.dat", "c.dat"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Exists(target + names[i]), c.stored[i]) << names[i];
        }
        if (c.stored[0]) {
            EXPECT_EQ(ReadFile(target + "a.dat"), "data of a.dat");
        }
        // The engine's own setting is not consumed by a run.
        EXPECT_EQ(engine_.UpdateUpdate(), c.mode);
        // Declining files is not a failure, so the program update stays on even when nothing was
        // stored.
        EXPECT_TRUE(engine_.ApplicationUpdate());
    }
}

TEST_F(DownloadFilesTest, AFailedEntryIsReportedAndTheRestStillCome) {
    Publish("a.dat", Pattern(9000, 1));
    Publish("c.dat", Pattern(5000, 3));
    const std::string target = DataSub("target");
    // missing.dat is never published, so the server answers 404 for the second entry.
    Build(ControlWith({"a.dat", "missing.dat", "c.dat"}, target));
    engine_.SetUpdateUpdate(wuuPromptOnce);
    ASSERT_TRUE(engine_.ApplicationUpdate());

    // The result is -1 even though both of the other entries arrived.
    EXPECT_EQ(engine_.DownloadFiles(), -1);
    // Asked once: the first entry turns the question off for the others.
    EXPECT_EQ(host_.questions.size(), 1u);
    EXPECT_EQ(ReadFile(target + "a.dat"), Pattern(9000, 1));
    EXPECT_EQ(ReadFile(target + "c.dat"), Pattern(5000, 3));
    EXPECT_FALSE(Exists(target + "missing.dat"));
    const auto failed = engine_.With(status::kCannotDownloadFile);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text, Address("missing.dat"));
    EXPECT_EQ(failed[0].statusCode, stage::kNotFound);
    // A partly applied update never restarts the application.
    EXPECT_FALSE(engine_.ApplicationUpdate());
    EXPECT_FALSE(engine_.RestartNeeded());
}

TEST_F(DownloadFilesTest, EventSeesEachEntryAndItsAddressIsTheOneFetched) {
    Publish("orig.dat", "original");
    Publish("other.dat", "substitute");
    Publish("second.dat", "second");
    const std::string target = DataSub("target");
    // appcomps=orig.dat marks the first entry as a program component.
    Build(ControlWith({"orig.dat", "second.dat"}, target, "appcomps=orig.dat\n"));
    engine_.SetUpdateUpdate(wuuSilent);
    struct Seen {
        int fileIdx;
        std::string description;
        std::string url;
        int currentIndex;
        std::int64_t doneSize;
    };
    // These planned sizes, 100 and 50, make DoneSize observable: at the second event it is 100,
    // the first entry's size.
    engine_.FileList().Items(0).SetFileSize(100);
    engine_.FileList().Items(1).SetFileSize(50);
    std::vector<Seen> seen;
    engine_.OnBeforeFileDownload = [&](TWebUpdate& sender, int fileIdx, TFileDescription& entry,
                                       std::string& url) {
        // fileIdx counts from 1, while CurrentIndex counts from 0.
        seen.push_back({fileIdx, entry.Description(), url, sender.FileList().CurrentIndex(),
                        sender.FileList().DoneSize()});
        // fileIdx 1 is orig.dat. Its address is switched to other.dat.
        if (fileIdx == 1) {
            url = Address("other.dat");
            // The signed control file pinned the original; the handler vouches for its own.
            entry.SetSha256(authenticity::HexText(authenticity::Sha256Of("substitute")));
        }
    };
    EXPECT_EQ(engine_.DownloadFiles(), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].fileIdx, 1);
    EXPECT_EQ(seen[0].description, "Plik orig.dat");
    EXPECT_EQ(seen[0].url, Address("orig.dat"));
    EXPECT_EQ(seen[0].currentIndex, 0);
    EXPECT_EQ(seen[0].doneSize, 0);
    EXPECT_EQ(seen[1].fileIdx, 2);
    EXPECT_EQ(seen[1].currentIndex, 1);
    EXPECT_EQ(seen[1].doneSize, 100);
    // The substituted address is fetched and stored under its own name...
    EXPECT_EQ(ReadFile(target + "other.dat"), "substitute");
    EXPECT_FALSE(Exists(target + "orig.dat"));
    // ...while the component test keeps the name the control file gave.
    const auto components = engine_.With(status::kApplicationComponent);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].text, "orig.dat");
    // A component arrived under a verified control file, so a restart is needed.
    EXPECT_TRUE(engine_.ComponentDownloaded());
    EXPECT_TRUE(engine_.RestartNeeded());
}

TEST_F(DownloadFilesTest, CabinetTestKeepsTheNameTakenBeforeTheEvent) {
    // Only data2.cab is served. The control file names data.cab, and the handler points the
    // download at data2.cab.
    Publish("data2.cab", Cabinet({{"inner.txt", "inside"}}));
    const std::string target = DataSub("target");
    Build(ControlWith({"data.cab"}, target));
    engine_.SetUpdateUpdate(wuuSilent);
    engine_.SetExtractCAB(true);
    engine_.OnBeforeFileDownload = [&](TWebUpdate&, int, TFileDescription& entry,
                                       std::string& url) {
        url = Address("data2.cab");
        entry.SetSha256(authenticity::HexText(
            authenticity::Sha256Of(ReadFile(served_ + "softupdate/spisotek/data2.cab"))));
    };
    // The cabinet arrived as data2.cab; the extraction looked for data.cab, and a cabinet
    // that does not extract fails the update without leaving what came.
    EXPECT_EQ(engine_.DownloadFiles(), -1);
    EXPECT_FALSE(Exists(target + "data2.cab"));
    EXPECT_FALSE(Exists(target + "inner.txt"));
    const auto errors = engine_.With(status::kCabinetError);
    ASSERT_EQ(errors.size(), 1u);
    // The report names the file the extraction looked for, inside the target folder.
    EXPECT_EQ(errors[0].text, target + "data.cab");
    EXPECT_EQ(errors[0].statusCode, stage::kCabinet);
}

TEST_F(DownloadFilesTest, MissingTargetFoldersAreMadeWithTheirParents) {
    Publish("a.dat", "deep");
    // This folder is not made in advance, unlike those from DataSub. Three levels of it are
    // missing before the download.
    const std::string target = work_ + "new/deeper/deepest/";
    Build(ControlWith({"a.dat"}, target));
    engine_.SetUpdateUpdate(wuuSilent);
    EXPECT_EQ(engine_.DownloadFiles(), 0);
    EXPECT_EQ(ReadFile(target + "a.dat"), "deep");
}

TEST_F(DownloadFilesTest, CabinetsAreExtractedUnlessComponentsOrSwitchedOff) {
    // The cabinet holds a 7000-byte pattern and a non-ASCII text, and both are compared after
    // extraction.
    Publish("pack.cab", Cabinet({{"baza.dat", Pattern(7000)}, {"lista.dat", "Kraków"}}));
    struct Case {
        const char* label;
        bool extractCab;
        bool keep;
        std::string appcomps;
        bool extracted;
        bool cabinetStays;
    };
    const std::vector<Case> cases = {
        {"extracted and deleted", true, false, "", true, false},
        {"extracted and kept", true, true, "", true, true},
        {"extraction off", false, false, "", false, true},
        {"a component is left alone", true, false, "spisotek PACK.CAB", false, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const std::string target = DataSub("cab" + std::to_string(i));
        // In the first three cases this line is just "appcomps=", which names no component.
        Build(ControlWith({"pack.cab"}, target, "appcomps=" + c.appcomps + "\n"));
        engine_.SetUpdateUpdate(wuuSilent);
        engine_.SetExtractCAB(c.extractCab);
        engine_.SetKeepIntermediateFiles(c.keep);
        EXPECT_EQ(engine_.DownloadFiles(), 0);
        EXPECT_EQ(Exists(target + "baza.dat"), c.extracted);
        if (c.extracted) {
            EXPECT_EQ(ReadFile(target + "baza.dat"), Pattern(7000));
            EXPECT_EQ(ReadFile(target + "lista.dat"), "Kraków");
        }
        EXPECT_EQ(Exists(target + "pack.cab"), c.cabinetStays);
        EXPECT_TRUE(engine_.With(status::kCabinetError).empty());
    }
}

TEST_F(DownloadFilesTest, ADamagedCabinetIsReportedAndFailsTheUpdate) {
    // The data starts with the cabinet signature, but what follows cannot be extracted.
    Publish("broken.cab", "MSCF but not really a cabinet");
    const std::string target = DataSub("target");
    Build(ControlWith({"broken.cab"}, target));
    engine_.SetUpdateUpdate(wuuSilent);
    engine_.SetExtractCAB(true);
    // Nothing of it was installed: the update failed, and the cabinet is not left behind.
    EXPECT_EQ(engine_.DownloadFiles(), -1);
    EXPECT_FALSE(Exists(target + "broken.cab"));
    const auto errors = engine_.With(status::kCabinetError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, target + "broken.cab");
    EXPECT_EQ(engine_.Failure().cause, FailureCause::kBadArchive);
    EXPECT_FALSE(engine_.ApplicationUpdate());
}

TEST_F(DownloadFilesTest, ACompressedCabinetIsUnpackedOnceByTheTransfer) {
    Publish("pack.cab", Cabinet({{"inner.txt", "inside"}}));
    const std::string target = DataSub("target");
    // The appended line falls inside the [file1] section, so it marks that entry as compressed.
    Build(ControlWith({"pack.cab"}, target) + "compressed=1\n");
    engine_.SetUpdateUpdate(wuuSilent);
    engine_.SetExtractCAB(true);
    EXPECT_EQ(engine_.DownloadFiles(), 0);
    EXPECT_EQ(ReadFile(target + "inner.txt"), "inside");
    // The cabinet is gone even though KeepIntermediateFiles was never set.
    EXPECT_FALSE(Exists(target + "pack.cab"));
    // No false report about a cabinet the transfer already unpacked and removed.
    EXPECT_TRUE(engine_.With(status::kCabinetError).empty());
}

TEST_F(DownloadFilesTest, AListReshapedByTheEventStopsTheDownloadAsFailed) {
    Publish("a.dat", "a");
    Publish("b.dat", "b");
    const std::string target = DataSub("target");
    Build(ControlWith({"a.dat", "b.dat"}, target));
    engine_.SetUpdateUpdate(wuuSilent);
    engine_.OnBeforeFileDownload = [](TWebUpdate& sender, int, TFileDescription&, std::string&) {
        // The first event removes the first entry, so the list no longer matches what was planned.
        sender.FileList().Delete(0);
    };
    EXPECT_EQ(engine_.DownloadFiles(), -1);
    EXPECT_FALSE(Exists(target + "a.dat"));
    EXPECT_FALSE(Exists(target + "b.dat"));
    // Exactly one entry is reported as not downloaded, and neither file is stored.
    EXPECT_EQ(engine_.With(status::kCannotDownloadFile).size(), 1u);
    EXPECT_FALSE(engine_.ApplicationUpdate());
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
