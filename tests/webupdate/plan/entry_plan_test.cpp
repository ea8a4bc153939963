/*
 * Tests PlanEntry, which resolves one control-file entry into the folder and file it will be
 * stored in, the path it is applied from, and what is done after its transfer, or into a refusal.
 * Each check runs under a Confinement rooted at the data folder. The fixture builds a scratch data
 * folder beside an "outside" folder, with a link leading out, a link leading back in, a mixed-case
 * file and the client's settings file. Listing snapshots the tree so the tests can show that
 * planning only reads. When PlanEntry is given the entries planned before it, it follows the
 * letter case of folders and files those entries will create, and a randomised test checks that
 * planning a list ahead matches planning each entry after the earlier ones are really stored.
 * IsApplicationComponent is tested on its own.
 */
#include "webupdate/plan/entry_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "webupdate/format/prefixes.h"
#include "webupdate/test_support.h"

namespace spisotek::webupdate::plan {
namespace {

using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Every path below a folder, links included, with their kind: what a plan must never change.
std::set<std::string> Listing(const std::string& folder) {
    // A set makes the comparison independent of iteration order, and the "@" suffix means a link
    // replaced by a real folder of the same name would show as a change.
    std::set<std::string> paths;
    // The iterator does not descend through directory links by default, so the secret file is
    // listed once, under "outside", and not again through the link "out".
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        paths.insert(item.path().string() + (item.is_symlink() ? "@" : ""));
    }
    return paths;
}

// A data folder beside a sentinel folder, with a link out of it and one that stays inside,
// a file whose letter case differs from the entries', and the client's own settings.
class EntryPlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Resolving links in the scratch path makes data_ the link-free absolute form that the
        // expected targets are written in; the trailing slash lets relative parts be appended
        // directly.
        root_ = fs::canonical(scratch_.Path()).string() + "/";
        data_ = root_ + "data/";
        outside_ = root_ + "outside/";
        fs::create_directories(data_ + "sub");
        fs::create_directories(outside_);
        WriteFile(data_ + "Lista.dat", "old list");
        WriteFile(data_ + "spisotek.ini", "[update]\n");
        WriteFile(outside_ + "secret", "secret");
        // "out" leads to the sibling folder and must be refused; "in" leads to data/sub, so a
        // target folder "in\\" resolves to "sub/".
        fs::create_directory_symlink(outside_, data_ + "out");
        fs::create_directory_symlink(data_ + "sub", data_ + "in");
    }

    // The engine's expansion of {APP}: the data folder.
    std::string Expanded(const std::string& text) const {
        // Only the first prefix folder is filled in, so {APP} expands to the data folder and an
        // unknown prefix such as {XYZ} stays literal text.
        const format::PrefixFolders folders{data_, {}, {}};
        return format::ExpandPrefixText(
            text, [&](const std::string& name) { return format::PrefixPath(name, folders); });
    }

    TempDir scratch_;
    std::string root_, data_, outside_;
};

// The entry a control file with only `name` and `targetDir` gives.
EntryInput Entry(const std::string& name, const std::string& targetDir = {}) {
    EntryInput entry;
    // The address plays no part in placing; the test only checks it is copied through unchanged.
    entry.address = "http://127.0.0.1/softupdate/spisotek/" + name;
    entry.name = name;
    // storedName starts equal to name, and cases that model a substituted address change only
    // storedName.
    entry.storedName = name;
    entry.targetDir = targetDir;
    return entry;
}

TEST_F(EntryPlanTest, EachEntryIsResolvedOnceToWhatItsTransferAndItsApplicationNeed) {
    const PlanSettings plain;
    PlanSettings cabinets;
    cabinets.extractCab = true;
    PlanSettings patches;
    patches.applyPatch = true;
    PlanSettings portable;
    portable.applicationComponents = "spisotek.exe spisotek.dll";
    portable.extractCab = true;
    // Copies the portable settings and clears programInDataFolder, so a component becomes
    // kSkippedInstalledProgram while plain data beside it still updates.
    PlanSettings installed = portable;
    installed.programInDataFolder = false;
    PlanSettings refusedComponents = portable;
    refusedComponents.componentsRefused = true;

    // Takes the entry by value, applies one change and returns the copy, so a case can adjust a
    // single field inline.
    const auto with = [](EntryInput entry, auto change) {
        change(entry);
        return entry;
    };
    const auto local = [&](const std::string& name, const std::string& localVersion) {
        return with(Entry(name), [&](EntryInput& e) { e.localVersion = localVersion; });
    };
    const auto pinned = [&](const std::string& sha, std::int64_t size) {
        return with(Entry("baza.dat"), [&](EntryInput& e) {
            e.sha256 = sha;
            e.fileSize = size;
        });
    };

    // Expected: a refusal's start, or the folder and stored file relative to the data folder
    // and what follows the transfer.
    struct Expected {
        // Compared as a prefix: it names the folder or file followed by a space, and the planner's
        // reason must follow it.
        std::string refusal;  // empty: allowed
        std::string folder;
        std::string target;
        AfterTransfer after;
        std::string applied;
        std::string localFile;
        // Expected to be nonzero only when both a hash and a size are given, e.g. hash plus 1234
        // gives 1234, while a size without a hash gives 0.
        std::int64_t maxBytes;
    };
    const auto allowed = [](std::string folder, std::string target, AfterTransfer after,
                            std::string applied, std::string localFile = {},
                            std::int64_t maxBytes = 0) {
        return Expected{{}, folder, target, after, applied, localFile, maxBytes};
    };
    const auto refused = [](std::string refusal) {
        return Expected{refusal, {}, {}, AfterTransfer::kPlainFile, {}, {}, 0};
    };
    struct Case {
        const char* label;
        EntryInput entry;
        PlanSettings settings;
        Expected expected;
    };
    // Sixty-four hex characters, the length of a SHA-256 digest written in hex.
    const std::string sha(64, 'a');
    using enum AfterTransfer;
    // Worked examples: "LISTA.DAT" matches the existing "Lista.dat" without regard to case and
    // takes its spelling; "dane\\nowe\\" becomes "dane/nowe/"; a substituted address is stored as
    // data2.cab but extracted by the control file's name data.cab; "pack.cab_NEW" is a plain file
    // because the suffix must be the whole extension; a compressed cabinet is already unpacked by
    // its transfer, so it needs no extraction; "TEK.DLL" is a component because it occurs within
    // the components list.
    const std::vector<Case> cases = {
        // Names and folders.
        {"plain", Entry("baza.dat"), plain, allowed("", "baza.dat", kPlainFile, "baza.dat")},
        {"letter case follows the file there", Entry("LISTA.DAT"), plain,
         allowed("", "Lista.dat", kPlainFile, "Lista.dat")},
        {"subfolder to be made", Entry("a.dat", "dane\\nowe\\"), plain,
         allowed("dane/nowe/", "dane/nowe/a.dat", kPlainFile, "dane/nowe/a.dat")},
        {"{APP} prefix", Entry("a.dat", Expanded("{APP}\\sub\\")), plain,
         allowed("sub/", "sub/a.dat", kPlainFile, "sub/a.dat")},
        {"link that stays inside", Entry("a.dat", "in\\"), plain,
         allowed("sub/", "sub/a.dat", kPlainFile, "sub/a.dat")},
        {"unknown prefix is a folder name", Entry("a.dat", "{XYZ}\\"), plain,
         allowed("{XYZ}/", "{XYZ}/a.dat", kPlainFile, "{XYZ}/a.dat")},
        // Hostile folders and names: refused, with the log text that names them.
        {"{APP} and up", Entry("a.dat", Expanded("{APP}\\..\\outside\\")), plain,
         refused("target folder " + Expanded("{APP}\\..\\outside\\") + " ")},
        {"absolute", Entry("a.dat", outside_), plain, refused("target folder " + outside_ + " ")},
        {"up and back in", Entry("a.dat", "sub\\..\\..\\data\\..\\outside\\"), plain,
         refused("target folder sub\\..\\..\\data\\..\\outside\\ ")},
        {"link out", Entry("a.dat", "out\\"), plain, refused("target folder out\\ ")},
        {"the client's settings", Entry("spisotek.ini"), plain, refused("file spisotek.ini ")},
        {"the settings in another case", Entry("SPISOTEK.Ini"), plain,
         refused("file SPISOTEK.Ini ")},
        {"the update log", Entry("wupdate.log"), plain, refused("file wupdate.log ")},
        {"a name that climbs", with(Entry("a.dat"), [](EntryInput& e) { e.storedName = ".."; }),
         plain, refused("file .. ")},
        {"a name through the link out",
         with(Entry("a.dat"), [](EntryInput& e) { e.storedName = "out/secret"; }), plain,
         refused("file out/secret ")},
        // Cabinets.
        {"cabinet extracted", Entry("pack.cab"), cabinets,
         allowed("", "pack.cab", kExtractCabinet, "pack.cab")},
        {"cabinet without the setting", Entry("pack.cab"), plain,
         allowed("", "pack.cab", kPlainFile, "pack.cab")},
        {"compressed cabinet is unpacked by its transfer",
         with(Entry("PACK.CAB"), [](EntryInput& e) { e.compressed = true; }), cabinets,
         allowed("", "PACK.CAB", kPlainFile, "PACK.CAB")},
        {"substituted address: stored under its name, extracted by the control file's",
         with(Entry("data.cab"), [](EntryInput& e) { e.storedName = "data2.cab"; }), cabinets,
         allowed("", "data2.cab", kExtractCabinet, "data.cab")},
        {"a new copy of a cabinet is no cabinet", Entry("pack.cab_NEW"), cabinets,
         allowed("", "pack.cab_NEW", kPlainFile, "pack.cab_NEW")},
        // Patches.
        {"patch run for its local file", local("baza.pat", "baza.dat"), patches,
         allowed("", "baza.pat", kRunPatch, "baza.pat", "baza.dat")},
        {"patch without a local file", local("baza.pat", ""), patches,
         allowed("", "baza.pat", kPlainFile, "baza.pat")},
        {"patch without the setting", local("baza.pat", "../outside/secret"), plain,
         allowed("", "baza.pat", kPlainFile, "baza.pat")},
        {"patch on a file outside", local("baza.PAT", "../outside/secret"), patches,
         refused("local file ../outside/secret ")},
        {"patch on a file through the link out", local("baza.pat", "out\\secret"), patches,
         refused("local file out\\secret ")},
        {"patch on the client's settings", local("baza.pat", "SPISOTEK.INI"), patches,
         refused("local file SPISOTEK.INI ")},
        {"stored as a patch under a substituted address",
         with(local("baza.dat", "../outside/secret"),
              [](EntryInput& e) { e.storedName = "baza.pat"; }),
         patches, refused("local file ../outside/secret ")},
        // The program's own files.
        {"component in a portable folder", Entry("spisotek.exe"), portable,
         allowed("", "spisotek.exe", kApplicationComponent, "spisotek.exe")},
        {"component by a part of its name, any case", Entry("TEK.DLL"), portable,
         allowed("", "TEK.DLL", kApplicationComponent, "TEK.DLL")},
        {"component of an installed program", Entry("spisotek.exe"), installed,
         allowed("", "spisotek.exe", kSkippedInstalledProgram, "spisotek.exe")},
        {"component the control file may not replace", Entry("spisotek.exe"), refusedComponents,
         allowed("", "spisotek.exe", kRefusedComponent, "spisotek.exe")},
        {"data beside the components still updates", Entry("baza.dat"), installed,
         allowed("", "baza.dat", kPlainFile, "baza.dat")},
        {"a hostile component is refused all the same", Entry("spisotek.exe", "out\\"), installed,
         refused("target folder out\\ ")},
        // Pins and sizes.
        {"pinned with a size", pinned(sha, 1234), plain,
         allowed("", "baza.dat", kPlainFile, "baza.dat", "", 1234)},
        {"pinned without a size", pinned(sha, 0), plain,
         allowed("", "baza.dat", kPlainFile, "baza.dat")},
        {"a size without a pin", pinned("", 1234), plain,
         allowed("", "baza.dat", kPlainFile, "baza.dat")},
    };

    // Snapshotted once before all cases, so a change made by any case shows in the final
    // comparison.
    const std::set<std::string> dataBefore = Listing(root_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The extra name is given in upper case while "wupdate.log" is refused, so the comparison
        // of excluded names ignores case; the client's settings file is refused as well.
        const confine::Confinement rule(data_, {"WUPDATE.LOG"});
        // Without a list of earlier entries, the planner sees the folder only as it is on disk.
        const PlannedEntry planned = PlanEntry(c.entry, c.settings, rule);
        EXPECT_EQ(planned.address, c.entry.address);
        EXPECT_EQ(planned.name, c.entry.name);
        EXPECT_EQ(planned.storedName, c.entry.storedName);
        EXPECT_EQ(planned.compressed, c.entry.compressed);
        EXPECT_EQ(planned.sha256, c.entry.sha256);
        const Expected& e = c.expected;
        EXPECT_EQ(planned.maxBytes, e.maxBytes);
        if (!e.refusal.empty()) {
            ASSERT_TRUE(planned.Refused());
            // rfind at position 0 is a starts-with test.
            EXPECT_EQ(planned.refusal.rfind(e.refusal, 0), 0u) << planned.refusal;
            // The reason follows the name.
            EXPECT_GT(planned.refusal.size(), e.refusal.size());
            // A refused entry carries no target, so nothing can be stored for it.
            EXPECT_EQ(planned.target, "");
            continue;
        }
        EXPECT_FALSE(planned.Refused()) << planned.refusal;
        // Folders, targets and applied paths come back absolute; an expected folder of "" means
        // the data folder itself.
        EXPECT_EQ(planned.folder, data_ + e.folder);
        EXPECT_EQ(planned.target, data_ + e.target);
        EXPECT_EQ(planned.after, e.after);
        EXPECT_EQ(planned.appliedPath, data_ + e.applied);
        // The local file is compared as the control file gave it, relative and not prefixed with
        // the data folder.
        EXPECT_EQ(planned.localFile, e.localFile);
    }
    // Planning reads the file system and changes nothing in it, inside or out.
    EXPECT_EQ(Listing(root_), dataBefore);
}

// Entries of one list are placed against the folder as the earlier ones will leave it: a
// folder or file an earlier entry creates is taken in its letter case, as an existing one is.
TEST_F(EntryPlanTest, LaterEntriesTakeTheLetterCaseEarlierOnesCreate) {
    struct Step {
        std::string name;
        std::string targetDir;
        std::string target;  // expected, relative to the data folder
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
    };
    // Traces: after "DANE\\" is planned, "dane\\" resolves to "DANE/"; an existing "Lista.dat" on
    // disk beats the spelling of an earlier entry; "baza.dat" does not capture "BAZA.DAT2" and
    // "DANE" does not capture "dane1", since only whole names match; a file in "sub" does not set
    // the case of a root file of the same name; a file "nowe" sets the case of a later folder
    // "NOWE".
    const std::vector<Case> cases = {
        {"the same file", {{"baza.dat", "", "baza.dat"}, {"BAZA.DAT", "", "baza.dat"}}},
        {"the same folder", {{"a.dat", "DANE\\", "DANE/a.dat"}, {"b.dat", "dane\\", "DANE/b.dat"}}},
        {"a folder below it",
         {{"x.dat", "Dane\\Sub\\", "Dane/Sub/x.dat"},
          {"y.dat", "dane\\SUB\\deeper\\", "Dane/Sub/deeper/y.dat"},
          {"z.dat", "DANE\\", "Dane/z.dat"}}},
        {"a folder and a file of one name",
         {{"nowe", "", "nowe"}, {"a.dat", "NOWE\\", "nowe/a.dat"}}},
        {"the file there wins", {{"LISTA.DAT", "", "Lista.dat"}, {"lista.dat", "", "Lista.dat"}}},
        {"only whole names",
         {{"baza.dat", "", "baza.dat"},
          {"BAZA.DAT2", "", "BAZA.DAT2"},
          {"x.dat", "dane1\\", "dane1/x.dat"},
          {"y.dat", "DANE\\", "DANE/y.dat"}}},
        {"another folder's file",
         {{"baza.dat", "sub\\", "sub/baza.dat"}, {"BAZA.DAT", "", "BAZA.DAT"}}},
    };
    const confine::Confinement rule(data_, {"WUPDATE.LOG"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<PlannedEntry> planned;
        for (const Step& step : c.steps) {
            // Passes the entries planned so far, so each step sees the names earlier steps will
            // create; the settings are left at their defaults.
            planned.push_back(PlanEntry(Entry(step.name, step.targetDir), {}, rule, planned));
            ASSERT_FALSE(planned.back().Refused()) << planned.back().refusal;
            EXPECT_EQ(planned.back().target, data_ + step.target) << step.name;
            EXPECT_EQ(planned.back().appliedPath, data_ + step.target) << step.name;
            const std::string& target = planned.back().target;
            // The folder is the target up to and including its last slash.
            EXPECT_EQ(planned.back().folder, target.substr(0, target.rfind('/') + 1));
        }
    }
}

// Planned ahead, a list lands where placing each entry only once the ones before it are stored
// would put it. Random lists of names and folders in every letter case, some of them already
// there, each against a fresh data folder; the second way stores each file as it goes.
TEST_F(EntryPlanTest, PlannedAheadEachEntryLandsWhereItWouldOnceTheEarlierOnesAreStored) {
    // Includes a folder reached through the inner link, so the link must resolve the same way in
    // both kinds of planning.
    const std::vector<std::string> folders = {
        "",      "dane\\",       "Dane\\",       "DANE\\",      "sub\\",
        "SUB\\", "dane\\Nowe\\", "DANE\\nowe\\", "Sub\\NOWE\\", "in\\Nowe\\"};
    const std::vector<std::string> names = {"a.dat",     "A.DAT", "a.Dat", "lista.dat",
                                            "LISTA.DAT", "b.dat", "B.dat", "ab.dat"};
    // A fixed seed makes every run draw the same lists, so a failing round can be reproduced.
    std::mt19937 random(20261213);
    // Each round uses its own data folder, so files stored in one round cannot change the next.
    for (int round = 0; round < 60; ++round) {
        const std::string data = root_ + "round" + std::to_string(round) + "/";
        fs::create_directories(data + "sub");
        fs::create_directory_symlink(data + "sub", data + "in");
        WriteFile(data + "Lista.dat", "there");
        const confine::Confinement rule(data, {"WUPDATE.LOG"});
        std::vector<EntryInput> entries;
        // Gives between 2 and 7 entries per list.
        const int count = 2 + static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            entries.push_back(
                Entry(names[random() % names.size()], folders[random() % folders.size()]));
        }
        std::vector<PlannedEntry> ahead;
        for (const EntryInput& entry : entries) {
            ahead.push_back(PlanEntry(entry, {}, rule, ahead));
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", entry " + std::to_string(i) + ": " +
                         entries[i].targetDir + entries[i].name);
            // Planned with no earlier list, only after the entries before it have been written to
            // disk, so its letter case comes from the disk alone.
            const PlannedEntry stored = PlanEntry(entries[i], {}, rule);
            ASSERT_FALSE(stored.Refused()) << stored.refusal;
            EXPECT_EQ(ahead[i].folder, stored.folder);
            EXPECT_EQ(ahead[i].target, stored.target);
            // Storing the file now means the next entry's plan sees it, as it would during a real
            // update.
            fs::create_directories(stored.folder);
            WriteFile(stored.target, "stored");
        }
    }
}

TEST(ApplicationComponentTest, ANameOccurringAnywhereInTheComponentsWithoutRegardToCase) {
    struct Case {
        const char* components;
        const char* name;
        bool component;
    };
    const Case cases[] = {
        {"main.exe", "main.exe", true},
        {"main.exe", "MAIN.EXE", true},
        {"main.exe", "in.exe", true},
        {"main.exe helper.dll", "helper.dll", true},
        {"main.exe", "other.exe", false},
        {"main.exe", "", false},
        {"", "main.exe", false},
        {"\xAF\xD3\xA3W.EXE", "\xBF\xF3\xB3w.exe", true},  // Windows-1250
        {"main.exe", "main.exe.bak", false},
    };
    // Matching is a substring test ignoring case: "in.exe" lies within "main.exe" and counts,
    // while "main.exe.bak" is longer than any part and does not; an empty name or an empty list
    // never matches.
    for (const Case& c : cases) {
        EXPECT_EQ(IsApplicationComponent(c.components, c.name), c.component)
            << c.components << " / " << c.name;
    }
}

}  // namespace
}  // namespace spisotek::webupdate::plan
