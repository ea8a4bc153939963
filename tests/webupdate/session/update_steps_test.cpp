/*
 * Tests UpdateSteps, which drives a TWebUpdate engine through start, control pages, component
 * choice, download and finish. Most tests use ScriptedEngine, which records each engine call by
 * name in calls and returns scripted results, so each test checks both the outcome and the exact
 * order of calls. The last test runs a real TWebUpdate subclass that performs a file update
 * between two temporary folders, with an in-memory settings store. In that test, the subclass's
 * overrides decide where the control file is found and which versions count as newer.
 */
#include "webupdate/session/update_steps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <map>

#include "webupdate/memory_settings.h"
#include "webupdate/session/scripted_engine.h"
#include "webupdate/session/update_settings.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::session::testing {
namespace {

using Calls = std::vector<std::string>;

// A nonzero start result stops after StartConnection; an FTP update adds ConnectFTP before the
// control file is read; a nonzero read result stops before CheckVersion.
TEST(UpdateSteps, StartStopsAtTheFirstFailureAndSetsSilentDownloads) {
    struct Case {
        int startResult;
        int readResult;
        TWebUpdateType type;
        UpdateSteps::StartOutcome outcome;
        Calls calls;
    };
    using O = UpdateSteps::StartOutcome;
    const Case cases[] = {
        {1, 0, httpUpdate, O::kNoConnection, {"StartConnection"}},
        {3, 0, ftpUpdate, O::kNoConnection, {"StartConnection"}},
        {0, 4, httpUpdate, O::kNoControlFile, {"StartConnection", "ReadControlFile"}},
        {0, 5, ftpUpdate, O::kNoControlFile, {"StartConnection", "ConnectFTP", "ReadControlFile"}},
        {0, 0, httpUpdate, O::kChecked, {"StartConnection", "ReadControlFile", "CheckVersion"}},
        {0,
         0,
         ftpUpdate,
         O::kChecked,
         {"StartConnection", "ConnectFTP", "ReadControlFile", "CheckVersion"}},
    };
    for (const Case& c : cases) {
        ScriptedEngine engine;
        engine.startResult = c.startResult;
        engine.readResult = c.readResult;
        // Marker value that only the kChecked rows must pass back unchanged in checkResult.
        engine.checkResult = 9;
        engine.SetUpdateType(c.type);
        engine.SetUpdateUpdate(wuuPromptAll);
        UpdateSteps steps(engine);
        int connectedCalls = 0;
        // The callback runs once whenever the connection starts, even if reading the control file
        // then fails.
        const auto result = steps.Start([&] { ++connectedCalls; });
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(engine.calls, c.calls);
        EXPECT_EQ(connectedCalls, c.outcome == O::kNoConnection ? 0 : 1);
        if (c.outcome == O::kChecked) {
            EXPECT_EQ(result.checkResult, 9);
        }
        // Downloads are switched to wuuSilent once connected, so only the no-connection rows keep
        // wuuPromptAll.
        EXPECT_EQ(engine.UpdateUpdate(), c.outcome == O::kNoConnection ? wuuPromptAll : wuuSilent);
    }
}

// Control returns the first page that has text, and raises that text's event with res set to 1.
TEST(UpdateSteps, ControlStopsAtTheFirstTextAndRaisesItsEventWithResOne) {
    ScriptedEngine engine;
    engine.whatsNew = TextLines{"a", "b"};
    engine.eula = TextLines{"licence"};
    std::vector<std::string> events;
    engine.OnDownloadedWhatsNew = [&](TWebUpdate& sender, const TextLines& text, int& res) {
        EXPECT_EQ(&sender, &engine);
        events.push_back("whatsnew:" + std::to_string(res) + ":" + text.front());
    };
    engine.OnDownloadedEULA = [&](TWebUpdate&, const TextLines& text, int& res) {
        events.push_back("eula:" + std::to_string(res) + ":" + text.front());
    };
    UpdateSteps steps(engine);

    const auto first = steps.Control();
    EXPECT_EQ(first.page, kPageWhatsNew);
    EXPECT_EQ(first.text, (TextLines{"a", "b"}));
    EXPECT_EQ(engine.calls, (Calls{"ProcessActions", "GetWhatsNew"}));

    // After the what's-new page the licence comes without another event.
    const auto second = steps.AfterWhatsNew();
    EXPECT_EQ(second.page, kPageLicense);
    EXPECT_EQ(events, (Calls{"whatsnew:1:a"}));

    engine.calls.clear();
    // Clearing the what's-new text makes the next Control skip straight to the licence page and
    // raise its event.
    engine.whatsNew.reset();
    const auto licence = steps.Control();
    EXPECT_EQ(licence.page, kPageLicense);
    EXPECT_EQ(engine.calls, (Calls{"ProcessActions", "GetWhatsNew", "GetEULA"}));
    EXPECT_EQ(events, (Calls{"whatsnew:1:a", "eula:1:licence"}));

    engine.calls.clear();
    engine.eula.reset();
    // With neither text present, Control builds and checks the file list and then shows the
    // components page.
    EXPECT_EQ(steps.Control().page, kPageComponents);
    EXPECT_EQ(engine.calls, (Calls{"ProcessActions", "GetWhatsNew", "GetEULA", "BuildFileList",
                                   "CheckFileList"}));
}

// The entries' second flag hides an entry, and the third makes it mandatory.
TEST(UpdateSteps, ComponentsSkipHiddenEntriesAndKeepTheirOwnPositions) {
    ScriptedEngine engine;
    engine.files = {{"jeden"}, {"ukryty", true}, {"trzy", false, true}, {"cztery"}};
    UpdateSteps steps(engine);
    steps.BuildFiles();
    // The hidden entry at index 1 is left out, but the others keep their indexes in the full list,
    // so "trzy" reports position 2, not 1.
    const auto items = steps.Components();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].description, "jeden");
    EXPECT_EQ(items[0].position, 0);
    EXPECT_EQ(items[1].description, "trzy");
    EXPECT_EQ(items[1].position, 2);
    EXPECT_TRUE(items[1].mandatory);
    EXPECT_EQ(items[2].description, "cztery");
    EXPECT_EQ(items[2].position, 3);

    // Unchosen entries leave the list; hidden ones stay.
    steps.KeepChosen({3, 0, 99, -1});
    const TFileList& files = engine.FileList();
    ASSERT_EQ(files.Count(), 2);
    EXPECT_EQ(files.Items(0).Description(), "ukryty");
    EXPECT_EQ(files.Items(1).Description(), "trzy");
    EXPECT_TRUE(files.Items(0).Selected());
}

// Runs once with a succeeding download and once with a failing one, in the same temporary data
// folder.
TEST(UpdateSteps, FinishAfterAFailedDownloadIsAbortedAndRaisesNoSuccess) {
    QTemporaryDir folder;
    for (const bool fails : {false, true}) {
        ScriptedEngine engine;
        engine.SetDataFolder(folder.path().toStdString());
        engine.files = {{"plik"}};
        engine.downloadResult = fails ? -1 : 0;
        int successes = 0;
        engine.OnSuccess = [&](TWebUpdate&) { ++successes; };
        UpdateSteps steps(engine);
        steps.BuildFiles();
        // Clearing the calls drops those made by BuildFiles, so only the download and finish calls
        // are compared.
        engine.calls.clear();
        EXPECT_EQ(steps.Download(), !fails);
        EXPECT_EQ(steps.Finish(), !fails);
        EXPECT_EQ(successes, fails ? 0 : 1);
        // A failed run calls SetAborted before FinishUpdate and never reaches StopConnection or
        // OnSuccess.
        EXPECT_EQ(engine.calls, fails ? (Calls{"DownloadFiles", "SetAborted", "FinishUpdate"})
                                      : (Calls{"DownloadFiles", "FinishUpdate", "StopConnection"}));
    }
}

// Keeps the engine's registry memory away from the user's own settings.
using MemorySettings = webupdate::testing::MemorySettingsStore;

// A real engine whose subclass moves the control file's address, judges
// versions by its own rule and notes every stored file; everything else is
// the engine's own work on real files.
class CustomisedEngine : public TWebUpdate {
  public:
    // Replaces the engine's own control-file address with controlPath.
    std::string GetUpdateURL() override { return controlPath; }
    bool IsNewer(std::string& newVersion, std::string& localFile, int, int) override {
        asked.push_back(newVersion + " > " + localFile);
        return newVersion == "2.0.0.0";
    }
    // Notes the stored name, then lets the base class finish its work on the file.
    void DoFileDownloaded(const std::string& fileName) override {
        stored.push_back(fileName);
        TWebUpdate::DoFileDownloaded(fileName);
    }

    std::string controlPath;
    std::vector<std::string> asked;
    std::vector<std::string> stored;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(UpdateSteps, ARealEngineRunsWithTheOperationsItsSubclassGives) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string served = root.path().toStdString() + "/serwer/";
    const std::string data = root.path().toStdString() + "/dane/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(served)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data)));
    WriteFile(data + "baza.dat", "stara baza");
    WriteFile(served + "baza.dat", "nowa baza");
    // The control file lists one entry whose address is the served copy of "baza.dat"; with
    // fileUpdate it is read as a local path.
    WriteFile(served + "spisotek.inf",
              "[update]\r\nnewversion=2.0.0.0\r\nlocalversion=baza.dat\r\n"
              "[files]\r\ncount=1\r\n[file1]\r\ndescr=Baza\r\nnewversion=2.0.0.0\r\n"
              "localversion=baza.dat\r\nurl=" +
                  served + "baza.dat\r\n");

    MemorySettings settings;
    CustomisedEngine engine;
    engine.SetSettingsStore(&settings);
    engine.SetUpdateType(fileUpdate);
    engine.SetDataFolder(data);
    // Where the engine itself would look there is nothing: only the
    // subclass's address leads to the control file.
    engine.SetURL(root.path().toStdString() + "/nic/spisotek.inf");
    engine.controlPath = served + "spisotek.inf";

    UpdateSteps steps(engine);
    const auto started = steps.Start();
    ASSERT_EQ(started.outcome, UpdateSteps::StartOutcome::kChecked);
    EXPECT_EQ(started.checkResult, CheckVersionResult::kVersionBasedUpdate);
    // Start asks IsNewer once, for the control file's own version.
    EXPECT_EQ(engine.asked, std::vector<std::string>{"2.0.0.0 > baza.dat"});

    EXPECT_EQ(steps.Control().page, kPageComponents);
    // The entry is kept on the subclass's word, too.
    EXPECT_EQ(engine.asked, std::vector<std::string>(2, "2.0.0.0 > baza.dat"));
    const auto components = steps.Components();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components.front().description, "Baza");
    // An empty list removes nothing, so the single entry is downloaded.
    steps.KeepChosen({});
    ASSERT_TRUE(steps.Download());
    EXPECT_TRUE(steps.Finish());
    steps.Stop();

    EXPECT_EQ(ReadFile(data + "baza.dat"), "nowa baza");
    // The downloaded file is reported under its full path in the data folder.
    EXPECT_EQ(engine.stored, std::vector<std::string>{data + "baza.dat"});
}

}  // namespace
}  // namespace spisotek::webupdate::session::testing
