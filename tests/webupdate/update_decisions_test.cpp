/*
 * Tests the update engine's decisions: what CheckVersion returns for a control file's [update]
 * section, which [files] entries BuildFileList reads and CheckFileList keeps, how host callbacks
 * override both, and how path markers such as {APP} expand. The fixture writes each control file
 * into a temporary folder that is also the working folder, points the engine at that file, fixes
 * the clock and collects status messages. Most tests call Control and then either CheckVersion, or
 * BuildFileList followed by CheckFileList. One test walks the whole chain, from fetching a signed
 * control file by file copy to stopping the connection.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "webupdate/file_checks.h"
#include "webupdate/operator_key.h"
#include "webupdate/os/temp_folder.h"
#include "webupdate/test_support.h"
#include "webupdate/web_update.h"

namespace spisotek {
namespace {

using webupdate::testing::At;
using webupdate::testing::FixedClock;
using webupdate::testing::TempDir;
using webupdate::testing::WorkingFolder;
using webupdate::testing::WriteFile;

// A file whose last-write time is the given local wall-clock time.
void WriteFileAt(const std::string& path, const std::string& bytes, int year, int month, int day,
                 int hour = 12) {
    WriteFile(path, bytes);
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    // -1 lets mktime decide whether daylight saving applies, so the file reads back at the
    // requested local hour in summer and in winter.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    // Access and modification times are both set to the same instant.
    utimbuf times{when, when};
    ::utime(path.c_str(), &times);
}

struct Report {
    std::string message;
    int statusCode;
};

// Engine over a control file in a temp folder, which is also the working
// folder. Reports are collected.
class DecisionsTest : public ::testing::Test {
  protected:
    // dir_ is declared before folder_, so the folder exists before it becomes the working folder.
    // clock_ is declared before engine_, so the clock outlives the engine that holds its address.
    DecisionsTest() : folder_(dir_.Path()) {
        engine_.SetClock(&clock_);
        // The last argument is ignored; only the message and the status code are kept.
        engine_.OnStatus = [this](TWebUpdate&, const std::string& message, int statusCode, int) {
            reports_.push_back({message, statusCode});
        };
    }

    void Control(const std::string& text) {
        WriteFile(dir_.File("spisotek.inf"), text);
        // The same file is rewritten and the engine is pointed at it again, which lets one engine
        // run many cases in a row.
        engine_.SetControlFileCopy(dir_.File("spisotek.inf"));
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const Report& report : reports_) {
            messages.push_back(report.message);
        }
        return messages;
    }

    std::vector<std::string> KeptUrls() const {
        std::vector<std::string> urls;
        // Reads the engine's list after CheckFileList has run, so it lists only the entries that
        // were kept.
        for (int i = 0; i < engine_.FileList().Count(); ++i) {
            urls.push_back(engine_.FileList().Items(i).URL());
        }
        return urls;
    }

    TempDir dir_;
    WorkingFolder folder_;
    FixedClock clock_{At(2026, 12, 11, 10, 0, 0)};
    TWebUpdate engine_;
    std::vector<Report> reports_;
};

TEST_F(DecisionsTest, CreatedDefaults) {
    EXPECT_EQ(engine_.Agent(), "TWebUpdate");
    EXPECT_EQ(engine_.DateFormat(), "dd/mm/yyyy");
    EXPECT_EQ(engine_.DateSeparator(), '/');
    EXPECT_EQ(engine_.TimeFormat(), "hh:nn");
    EXPECT_EQ(engine_.TimeSeparator(), ':');
    EXPECT_EQ(engine_.Signature(), "WebUpdate");
    EXPECT_FALSE(engine_.SignatureCheck());
    EXPECT_EQ(engine_.TempDirectory(), ".");
    EXPECT_EQ(engine_.Port(), 21);
    EXPECT_EQ(engine_.UpdateType(), ftpUpdate);
    EXPECT_EQ(engine_.UpdateConnect(), wucNoConnect);
    EXPECT_EQ(engine_.UpdateUpdate(), wuuPromptOnce);
    EXPECT_EQ(engine_.Authenticate(), waNever);
    EXPECT_EQ(engine_.VersionCheck(), vcUpdateOnly);
    EXPECT_EQ(TWebUpdate::LogFileName(), "WUPDATE.LOG");
    EXPECT_FALSE(engine_.LastURLEntry().Save());
    EXPECT_EQ(engine_.LastURLEntry().RegRoot(), lurLOCALUSER);
    EXPECT_FALSE(engine_.PostUpdateInfo().Enabled());
    EXPECT_EQ(engine_.Utility(), nullptr);
    // Version is fixed: setting it leaves the value unchanged.
    engine_.SetVersion("2.0");
    EXPECT_EQ(engine_.Version(), "1.7.0.1");
}

struct VersionDecision {
    const char* name;
    const char* control;
    int result;
    const char* newText;    // NewVersionText afterwards
    const char* localText;  // LocalVersionText afterwards; "@" stands for the working folder
};

// baza.dat is dated 2020-05-01 at 12:00. So on that day time=13:00 is newer (6) and 11:00 is not
// (7). A missing file and an unparsable date both take the fallback date. Because of this,
// 02/01/1980 beats a missing file while 31/02/2026 only ties with it.
TEST_F(DecisionsTest, CheckVersionDecisions) {
    // baza.dat: 5 bytes "12345", byte sum -1 + 255 = 254; last written 2020-05-01.
    WriteFileAt(dir_.File("baza.dat"), "12345", 2020, 5, 1);
    // {APP} expands to the working folder plus "/.", and a backslash in localversion becomes "/".
    // So "@/baza.dat" turns into <folder>/./baza.dat.
    const std::string app = dir_.Path() + "/.";
    // The results follow the test that decided: 7 for no update, 8 for unconditional, 6 for the
    // date test, 9 for the size test and 10 for the checksum test. A failed test does not stop the
    // later ones, as the two "old date, then" cases show.
    const VersionDecision cases[] = {
        {"empty file", "", 7, "", ""},
        {"descr only", "[update]\ndescr=Nowa baza\n", 7, "", ""},
        {"unconditional", "[update]\nunconditional=yes\n", 8, "", ""},
        {"newer date, local file older",
         "[update]\ndate=19/06/2021\nlocalversion={APP}\\baza.dat\n", 6, "", "@/baza.dat"},
        {"older date", "[update]\ndate=19/06/2019\nlocalversion={APP}\\baza.dat\n", 7, "",
         "@/baza.dat"},
        {"same day, later time", "[update]\ndate=01/05/2020\ntime=13:00\nlocalversion=baza.dat\n",
         6, "", "baza.dat"},
        {"same day, earlier time", "[update]\ndate=01/05/2020\ntime=11:00\nlocalversion=baza.dat\n",
         7, "", "baza.dat"},
        {"date of a missing file", "[update]\ndate=02/01/1980\nlocalversion=missing.dat\n", 6, "",
         "missing.dat"},
        {"impossible date is 1980", "[update]\ndate=31/02/2026\nlocalversion=missing.dat\n", 7, "",
         "missing.dat"},
        {"garbage date is 1980", "[update]\ndate=ab/cd/efgh\n", 7, "", ""},
        {"old date, then unconditional",
         "[update]\ndate=19/06/2019\nlocalversion=baza.dat\nunconditional=1\n", 8, "", "baza.dat"},
        {"old date, then size test",
         "[update]\ndate=19/06/2019\nlocalversion=baza.dat\nnewsize=6\nnewversion=2.0\n", 9, "2.0",
         "baza.dat"},
        {"size differs", "[update]\nnewsize=6\nlocalversion=baza.dat\n", 9, "", "baza.dat"},
        {"size equal", "[update]\nnewsize=5\nlocalversion=baza.dat\n", 7, "", "baza.dat"},
        {"size of a missing file", "[update]\nnewsize=5\nlocalversion=missing.dat\n", 7, "",
         "missing.dat"},
        {"size malformed", "[update]\nnewsize=five\nlocalversion=baza.dat\n", 7, "", "baza.dat"},
        {"checksum equal", "[update]\nnewchecksum=254\nlocalversion=baza.dat\n", 7, "", "baza.dat"},
        {"checksum in hex equal", "[update]\nnewchecksum=$FE\nlocalversion=baza.dat\n", 7, "",
         "baza.dat"},
        {"checksum differs", "[update]\nnewchecksum=255\nlocalversion=baza.dat\n", 10, "",
         "baza.dat"},
        {"checksum of a missing file", "[update]\nnewchecksum=5\nlocalversion=missing.dat\n", 10,
         "", "missing.dat"},
        {"checksum wins over size", "[update]\nnewchecksum=254\nnewsize=9\nlocalversion=baza.dat\n",
         7, "", "baza.dat"},
        {"version of a file without one", "[update]\nnewversion=1.2\nlocalversion=baza.dat\n", 7,
         "1.2", "baza.dat"},
        {"version without local file", "[update]\nnewversion=1.2\n", 7, "1.2", ""},
        {"everything malformed",
         "[update]\nnewversion=,,x\nnewsize=x\nnewchecksum=0xZZ\ndate=99/99/9999\ntime=x\n", 7,
         ",,x", ""},
    };
    // One engine serves every case, so each row also checks that no text from the previous control
    // file lingers.
    for (const VersionDecision& c : cases) {
        Control(c.control);
        // When a checksum is given, the size is not tested: 254 matches and newsize=9 is ignored,
        // giving 7. A missing file counts as a checksum difference (10) but not as a size
        // difference (7).
        EXPECT_EQ(engine_.CheckVersion(), c.result) << c.name;
        EXPECT_EQ(engine_.NewVersionText(), c.newText) << c.name;
        std::string local = c.localText;
        if (!local.empty() && local[0] == '@') {
            local = app + local.substr(1);
        }
        EXPECT_EQ(engine_.LocalVersionText(), local) << c.name;
    }
}

// baza.dat is dated 2020-05-01 at 12:00, which is older than 19/06/2021 14:03, so the date test
// decides (6). The message shows the new date in the default dd/mm/yyyy format.
TEST_F(DecisionsTest, DateBasedUpdateReportsTheNewDate) {
    WriteFileAt(dir_.File("baza.dat"), "x", 2020, 5, 1);
    Control("[update]\ndescr=Baza 2021\ndate=19/06/2021\ntime=14:03\nlocalversion=baza.dat\n");
    EXPECT_EQ(engine_.CheckVersion(), 6);
    EXPECT_EQ(engine_.UpdateDescription(), "Baza 2021");
    EXPECT_EQ(engine_.NewDateTime(), At(2021, 6, 19, 14, 3));
    // LocalDateTime is the local file's own last-write time.
    EXPECT_EQ(engine_.LocalDateTime(), webupdate::FileLastWriteTime(dir_.File("baza.dat")));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Date based update found",
                                                    "New version found : 19/06/2021"}));
}

TEST_F(DecisionsTest, DateFollowsTheFormatProperties) {
    // The control file's date and time are parsed with the format and separators set here. The
    // missing local file falls back to FallbackDate, which the 2021 date beats.
    engine_.SetDateFormat("yyyy-mm-dd");
    engine_.SetDateSeparator('-');
    engine_.SetTimeSeparator('.');
    Control("[update]\ndate=2021-06-19\ntime=14.03\nlocalversion=missing.dat\n");
    EXPECT_EQ(engine_.CheckVersion(), 6);
    EXPECT_EQ(engine_.NewDateTime(), At(2021, 6, 19, 14, 3));
    EXPECT_EQ(engine_.LocalDateTime(), webupdate::format::FallbackDate());
}

TEST_F(DecisionsTest, VersionTestRewritesBothTexts) {
    // A local executable carrying version 1.0.0.0.
    std::string elf(64, '\0');
    elf.replace(0, 4,
                "\x7f"
                "ELF");
    const unsigned char block[] = {0xBD, 0x04, 0xEF, 0xFE, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    elf.replace(32, 16, reinterpret_cast<const char*>(block), 16);
    WriteFile(dir_.File("spisotek"), elf);

    Control("[update]\nnewversion=1,2\nlocalversion=spisotek\n");
    EXPECT_EQ(engine_.CheckVersion(), 11);
    EXPECT_EQ(engine_.NewVersionText(), "1.2.0.0");
    EXPECT_EQ(engine_.LocalVersionText(), "1.0.0.0");
    EXPECT_EQ(Messages().back(), "New version found : 1.2.0.0");

    // "," separates: the major part "1.2" counts as 1, so this is 1.3.0.0.
    Control("[update]\nnewversion=1.2,3\nlocalversion=spisotek\n");
    EXPECT_EQ(engine_.CheckVersion(), 11);
    EXPECT_EQ(engine_.NewVersionText(), "1.3.0.0");

    // A date older than the local file does not stop the version test.
    Control("[update]\ndate=01/01/2019\nnewversion=1.1\nlocalversion=spisotek\n");
    EXPECT_EQ(engine_.CheckVersion(), 11);

    // An equal version is not newer, so the result is 7, and the text still appears in four-part
    // form.
    Control("[update]\nnewversion=1.0\nlocalversion=spisotek\n");
    EXPECT_EQ(engine_.CheckVersion(), 7);
    EXPECT_EQ(engine_.NewVersionText(), "1.0.0.0");
    EXPECT_EQ(Messages().back(), "No new version found");

    // Five parts do not read as a version, so there is no update and the text stays as written.
    Control("[update]\nnewversion=1.2.3.4.5\nlocalversion=spisotek\n");
    EXPECT_EQ(engine_.CheckVersion(), 7);
    EXPECT_EQ(engine_.NewVersionText(), "1.2.3.4.5");

    // With vcAlways the missing local file reads as 65535 in every part, yet 1.2 still gives 11.
    engine_.SetVersionCheck(vcAlways);
    Control("[update]\nnewversion=1.2\nlocalversion=missing\n");
    EXPECT_EQ(engine_.CheckVersion(), 11);
    EXPECT_EQ(engine_.LocalVersionText(), "65535.65535.65535.65535");
}

TEST_F(DecisionsTest, CustomValidationHasTheLastWord) {
    Control("[update]\nunconditional=1\n[custom]\nvalidatemsg=msg\nvalidateparam=param\n");
    bool offered = false;
    // allow arrives holding the engine's own verdict, which is true here because of unconditional.
    // Clearing it turns 8 into 7.
    engine_.OnCustomValidate = [&](TWebUpdate&, const std::string& msg, const std::string& param,
                                   bool& allow) {
        EXPECT_EQ(msg, "msg");
        EXPECT_EQ(param, "param");
        offered = allow;
        allow = false;
    };
    EXPECT_EQ(engine_.CheckVersion(), 7);
    EXPECT_TRUE(offered);

    // There is no [custom] section and nothing to update, yet the handler still runs. It receives
    // false and forces the result to 12.
    Control("[update]\n");
    engine_.OnCustomValidate = [&](TWebUpdate&, const std::string&, const std::string&,
                                   bool& allow) {
        offered = allow;
        allow = true;
    };
    EXPECT_EQ(engine_.CheckVersion(), 12);
    EXPECT_FALSE(offered);
}

struct ListDecision {
    const char* name;
    const char* control;
    std::vector<std::string> kept;
};

TEST_F(DecisionsTest, FileListDecisions) {
    WriteFileAt(dir_.File("baza.dat"), "12345", 2020, 5, 1);
    // baza.dat holds 5 bytes with sum 254 and is dated 2020-05-01 at 12:00. A missing, zero or
    // malformed count yields no entries, and section and key names match without regard to case.
    const ListDecision cases[] = {
        {"count missing", "[file1]\nurl=http://h/a.dat\n", {}},
        {"count zero", "[files]\ncount=0\n[file1]\nurl=http://h/a.dat\n", {}},
        {"count malformed", "[files]\ncount=two\n[file1]\nurl=http://h/a.dat\n", {}},
        {"sections beyond count ignored",
         "[files]\ncount=1\n[file1]\nurl=http://h/a.dat\n[file2]\nurl=http://h/b.dat\n",
         {"http://h/a.dat"}},
        {"undescribed entries are always kept",
         "[files]\ncount=2\n[file1]\nurl=http://h/a.dat\n[FILE2]\nURL=http://h/b.dat\n",
         {"http://h/a.dat", "http://h/b.dat"}},
        // One entry per number up to the count, a gap included (its empty entry fails later as
        // any empty entry does); the sections present bound the work, not the count.
        {"a gap keeps the later sections",
         "[files]\ncount=3\n[file1]\nurl=http://h/a.dat\n[file3]\nurl=http://h/c.dat\n",
         {"http://h/a.dat", "", "http://h/c.dat"}},
        {"count of two billion is bounded by the sections present",
         "[files]\ncount=2000000000\n[file1]\nurl=http://h/a.dat\n[file3]\nurl=http://h/c.dat\n",
         {"http://h/a.dat", "", "http://h/c.dat"}},
        {"sections past the count stay out even with a gap",
         "[files]\ncount=2\n[file1]\nurl=http://h/a.dat\n[file3]\nurl=http://h/c.dat\n",
         {"http://h/a.dat", ""}},
        {"size test",
         "[files]\ncount=2\n[file1]\nurl=http://h/same.dat\nnewsize=5\nlocalversion=baza.dat\n"
         "[file2]\nurl=http://h/other.dat\nnewsize=6\nlocalversion=baza.dat\n",
         {"http://h/other.dat"}},
        {"checksum test",
         "[files]\ncount=2\n[file1]\nurl=http://h/"
         "same.dat\nnewchecksum=254\nlocalversion=baza.dat\n"
         "[file2]\nurl=http://h/other.dat\nnewchecksum=-1\nnewsize=5\nlocalversion=baza.dat\n",
         {}},
        {"date newer than the file",
         "[files]\ncount=1\n[file1]\nurl=http://h/a.dat\ndate=02/05/2020\nlocalversion=baza.dat\n",
         {"http://h/a.dat"}},
        {"date older than the file",
         "[files]\ncount=1\n[file1]\nurl=http://h/a.dat\ndate=30/04/2020\nlocalversion=baza.dat\n",
         {}},
        {"date and version both present: only the date counts",
         "[files]\ncount=1\n[file1]\nurl=http://h/a.dat\ndate=30/04/2020\nnewversion=9.9\n"
         "localversion=baza.dat\n",
         {}},
        {"date for a missing file keeps the entry",
         "[files]\ncount=1\n[file1]\nurl=http://h/a.dat\ndate=30/04/2020\nlocalversion=none.dat\n",
         {"http://h/a.dat"}},
        {"date without localversion falls to the other tests",
         "[files]\ncount=1\n[file1]\nurl=http://h/a.dat\ndate=30/04/2020\nnewsize=5\n",
         {"http://h/a.dat"}},
        {"invalid version never offered",
         "[files]\ncount=1\n[file1]\nurl=http://h/a.dat\nnewversion=1.2.3.4.5\n"
         "localversion=baza.dat\n",
         {}},
    };
    // The second checksum case shows that -1 is not compared as a checksum: the size 5 then
    // matches and that entry is dropped too. A date settles an entry alone. 02/05/2020 is newer
    // and is kept. 30/04/2020 is older and is dropped, even beside newversion=9.9. A missing file
    // keeps the entry.
    for (const ListDecision& c : cases) {
        Control(c.control);
        // The list is rebuilt for each control file. CheckFileList then deletes what it does not
        // offer, so KeptUrls shows only what survives.
        engine_.BuildFileList();
        const int result = engine_.CheckFileList();
        EXPECT_EQ(KeptUrls(), c.kept) << c.name;
        // 0 when any entry is kept, -1 when none is.
        EXPECT_EQ(result, c.kept.empty() ? -1 : 0) << c.name;
    }
}

TEST_F(DecisionsTest, BuildFileListReadsEveryKey) {
    Control(
        "[files]\ncount=1\n"
        "[file1]\nurl={APP}\\pliki\\baza.da_\nlocalversion={app}\\baza.dat\nnewversion=1.2\n"
        "newsize=$10\nnewchecksum=0xFFFFFFFF\ncustomversion=c1\ndate=01/02/2003\ntime=04:05\n"
        "descr=\"Baza abonentów\"\ntargetdir={APP}\\dane\ncompressed=yes\nfilesize=1234\n"
        "mandatory=1\nhidden=1\n");
    // Returns the entry count. $10 is hexadecimal for 16, and 0xFFFFFFFF reads as -1.
    EXPECT_EQ(engine_.BuildFileList(), 1);
    const TFileDescription& entry = engine_.FileList().Items(0);
    const std::string app = dir_.Path() + "/.";
    // The URL keeps its backslashes, while localversion and targetdir turn them into "/".
    // targetdir also gains a trailing "/".
    EXPECT_EQ(entry.URL(), app + "\\pliki\\baza.da_");
    EXPECT_EQ(entry.LocalVersion(), app + "/baza.dat");
    EXPECT_EQ(entry.NewVersion(), "1.2");
    EXPECT_EQ(entry.NewSize(), 16);
    EXPECT_EQ(entry.NewCheckSum(), -1);
    EXPECT_EQ(entry.NewCustomVer(), "c1");
    EXPECT_EQ(entry.NewDate(), "01/02/2003");
    EXPECT_EQ(entry.NewTime(), "04:05");
    // Surrounding quotes are stripped from descr.
    EXPECT_EQ(entry.Description(), "Baza abonentów");
    EXPECT_EQ(entry.TargetDir(), app + "/dane/");
    // compressed=yes leaves the flag off, while mandatory=1 and hidden=1 set theirs.
    EXPECT_FALSE(entry.Compressed());
    EXPECT_EQ(entry.FileSize(), 1234);
    EXPECT_TRUE(entry.Mandatory());
    EXPECT_TRUE(entry.Hidden());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Found file update instruction"});
}

TEST_F(DecisionsTest, HostEventsPruneTheList) {
    Control(
        "[files]\ncount=3\n"
        "[file1]\nurl=http://h/a.dat\ndescr=A\ncustomversion=3\n"
        "[file2]\nurl=http://h/b.dat\ndescr=B\ncustomversion=1\n"
        "[file3]\nurl=http://h/c.dat\ndescr=C\n");
    std::vector<std::string> checked;
    // Called only for entries with customversion, in list order, so c.dat never reaches it. isNew
    // arrives true, and localVersion is empty because no localversion is given. Answering false
    // for "1" drops b.dat.
    engine_.OnFileVersionCheck = [&](TWebUpdate&, const std::string& newVersion,
                                     const std::string& localVersion, bool& isNew) {
        EXPECT_TRUE(isNew);
        EXPECT_EQ(localVersion, "");
        checked.push_back(newVersion);
        isNew = newVersion != "1";
    };
    std::vector<std::string> listed;
    // Receives the descriptions of the entries left after the version check, A and C. Clearing the
    // first string drops a.dat.
    engine_.OnGetFileList = [&](TWebUpdate&, std::vector<std::string>& list) {
        listed = list;
        list[0].clear();
    };
    engine_.BuildFileList();
    EXPECT_EQ(engine_.CheckFileList(), 0);
    EXPECT_EQ(checked, (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(listed, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(KeptUrls(), std::vector<std::string>{"http://h/c.dat"});

    engine_.OnGetFileList = [](TWebUpdate&, std::vector<std::string>& list) { list.clear(); };
    engine_.BuildFileList();
    EXPECT_EQ(engine_.CheckFileList(), 0);  // a shortened list removes nothing
    // a.dat and c.dat both stay, since the version handler still drops only b.dat.
    EXPECT_EQ(engine_.FileList().Count(), 2);
}

TEST_F(DecisionsTest, FileListSizes) {
    Control("[files]\ncount=3\n[file1]\nfilesize=100\n[file2]\nfilesize=20\n[file3]\nfilesize=3\n");
    engine_.BuildFileList();
    TFileList& list = engine_.FileList();
    // TotalSize sums filesize over all entries: 100 + 20 + 3 = 123.
    EXPECT_EQ(list.TotalSize(), 123);
    EXPECT_EQ(list.DoneSize(), 0);
    // DoneSize sums the entries before the current index: at index 2 that is 100 + 20 = 120.
    list.SetCurrentIndex(2);
    EXPECT_EQ(list.DoneSize(), 120);
    list.Delete(0);
    EXPECT_EQ(list.TotalSize(), 23);
    // An index past the end throws rather than being ignored.
    EXPECT_THROW(list.Delete(5), std::out_of_range);
}

TEST_F(DecisionsTest, LocalFilesAreFoundWithoutRegardToCase) {
    WriteFileAt(dir_.File("baza.dat"), "12345", 2020, 5, 1);
    Control(
        "[update]\nnewsize=5\nlocalversion={APP}\\BAZA.DAT\n"
        "[files]\ncount=2\n"
        "[file1]\nurl=http://h/a.dat\nnewsize=5\nlocalversion=Baza.Dat\n"
        "[file2]\nurl=http://h/b.dat\ndate=30/04/2020\nlocalversion=BAZA.dat\n");
    // Every reference spells the file in a different letter case. Size 5 matches, giving 7. The
    // 30/04/2020 date is older than the file, so the list ends empty; a file that was not found
    // would have kept the date entry.
    EXPECT_EQ(engine_.CheckVersion(), 7);
    engine_.BuildFileList();
    EXPECT_EQ(engine_.CheckFileList(), -1);
}

// The whole road from the published file: fetched by file copy, read, decided.
TEST_F(DecisionsTest, FetchedControlFileLeadsToTheDecisions) {
    std::filesystem::create_directory(dir_.File("server"));
    std::filesystem::create_directory(dir_.File("tmp"));
    const char* previousTmp = std::getenv("TMPDIR");
    // The value is copied because setenv may overwrite the storage that getenv returned. It is
    // restored at the end of the test.
    const std::string savedTmp = previousTmp != nullptr ? previousTmp : "";
    ::setenv("TMPDIR", dir_.File("tmp").c_str(), 1);
    // Signed by the operator: only then does a control file update the program.
    const std::string control =
        "[update]\nsignature=WebUpdate\nunconditional=1\n"
        "[application]\nappupdate=1\nappname={APP}\\spisotek\n"
        "appcomps=main.exe upd.exe\n"
        "[files]\ncount=1\n[file1]\nurl=http://h/in.exe\n";
    // The control text and its signature file are written side by side. The engine gets the
    // matching public key and a settings store held in memory.
    const webupdate::testing::OperatorKey key;
    webupdate::testing::MemorySettingsStore settings;
    WriteFile(dir_.File("server/spisotek.inf"), control);
    WriteFile(dir_.File("server/spisotek.inf.sig"), key.Sign(control));
    engine_.SetPublicKey(key.PublicText());
    engine_.SetSettingsStore(&settings);
    engine_.SetUpdateType(fileUpdate);
    engine_.SetURL(dir_.File("server/spisotek.inf"));
    engine_.SetSignatureCheck(true);
    // The calls run in this order: connect, read the control file, decide the version (8,
    // unconditional), build and check the list, then stop.
    EXPECT_EQ(engine_.StartConnection(), 0);
    EXPECT_EQ(engine_.ReadControlFile(), 0);
    EXPECT_EQ(engine_.CheckVersion(), 8);
    EXPECT_EQ(engine_.BuildFileList(), 1);
    EXPECT_EQ(engine_.CheckFileList(), 0);
    EXPECT_TRUE(engine_.ApplicationUpdate());
    // A substring test: in.exe occurs inside "main.exe".
    struct Case {
        const char* name;
        bool component;
    };
    // Names match appcomps as substrings and without regard to case; the empty name matches
    // nothing.
    for (const Case& c : {Case{"in.exe", true}, Case{"MAIN.EXE", true}, Case{"upd.exe", true},
                          Case{"baza.dat", false}, Case{"", false}}) {
        EXPECT_EQ(engine_.IsApplicationComponent(c.name), c.component) << c.name;
    }
    EXPECT_EQ(engine_.StopConnection(), 0);
    // Cleared before settings goes out of scope, because the fixture's engine lives on past this
    // block.
    engine_.SetSettingsStore(nullptr);
    if (previousTmp != nullptr) {
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

struct PrefixCase {
    const char* value;
    const char* expected;  // "@" stands for the working folder
};

TEST_F(DecisionsTest, ExpandsPrefixes) {
    // {TMP} is the user's private temp folder, never the shared one.
    const std::string tmp = webupdate::os::PrivateTempFolder().value_or("?");
    // {APP} gives the working folder plus "/." and {PF} gives /opt/. Some text stays as written:
    // {WIN}, {SYS}, unknown markers, an unclosed marker and a doubled opening brace. Markers
    // anywhere in the text are expanded, even two in a row.
    const PrefixCase cases[] = {
        {"{APP}\\baza.dat", "@/.\\baza.dat"},
        {"{app}\\x.dll", "@/.\\x.dll"},
        {"{APP}x.dll", "@/.x.dll"},
        {"{PF}\\Spisotek", "/opt/.\\Spisotek"},
        {"{WIN}\\notepad.exe", "{WIN}\\notepad.exe"},
        {"{SYS}\\x.dll", "{SYS}\\x.dll"},
        {"{NOPE}\\x", "{NOPE}\\x"},
        {"{{APP}\\x", "{{APP}\\x"},
        {"{APP}{PF}", "@/./opt/."},
        {"}{APP}}", "}@/.}"},
        {"{APP", "{APP"},
        {"no markers", "no markers"},
        {"", ""},
    };
    for (const PrefixCase& c : cases) {
        std::string expected = c.expected;
        // Every "@" becomes the bare folder path.
        for (std::size_t at = expected.find('@'); at != std::string::npos;
             at = expected.find('@')) {
            expected.replace(at, 1, dir_.Path());
        }
        EXPECT_EQ(engine_.ExpandPrefixes(c.value), expected) << c.value;
    }
    // {TMP} expands to the private temp folder followed by ".".
    EXPECT_EQ(engine_.ExpandPrefixes("{TMP}"), tmp + ".");
}

TEST_F(DecisionsTest, ConvertPrefixRunsFirst) {
    // The handler sees the raw text and prepends {PF}, which expansion then replaces.
    engine_.OnConvertPrefix = [](TWebUpdate&, std::string& path) { path = "{PF}" + path; };
    EXPECT_EQ(engine_.ExpandPrefixes("\\a"), "/opt/.\\a");
}

TEST_F(DecisionsTest, FolderNamedLikeAMarkerIsNotExpandedAgain) {
    // The working folder's own path contains {APP}. The result keeps it literally, so expansion is
    // a single pass over the input.
    const std::string odd = dir_.File("{APP}");
    std::filesystem::create_directory(odd);
    WorkingFolder inside(odd);
    EXPECT_EQ(engine_.ExpandPrefixes("{APP}\\x"), odd + "/.\\x");
}

}  // namespace
}  // namespace spisotek
