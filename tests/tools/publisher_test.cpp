/*
 * Drives the publisher on generated directories against a scratch site, both through Publish with
 * a chosen date and through the spisotek-publish program run as a child process. A ClientEngine
 * reads a copy of the served control file and reports the CheckVersion result and the addresses it
 * keeps. FetchAll stands in for a client that downloaded everything, with its file times set to a
 * chosen moment. Together they show which files each publication offers to a client of an earlier
 * one, how long replaced publication folders stay, which inputs and site trees are refused while
 * the previous publication keeps serving, and that failed or killed runs still leave one complete
 * publication.
 */
#include "tools/publish/publisher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "app/settings/main_window_settings.h"
#include "publish_test_support.h"
#include "tools/publish/publish_error.h"
#include "tools/publish/retention.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/web_update.h"

namespace spisotek::publish::test {
namespace {

// A client's engine whose program folder is `folder`.
class ClientEngine : public TWebUpdate {
  public:
    // Only the main window's settings and the data folder; no address, since Ask reads a copy of
    // the control file instead of connecting.
    explicit ClientEngine(std::string folder) : folder_(std::move(folder)) {
        app::ApplyMainWindowSettings(*this);
        SetDataFolder(folder_);
    }
    // The CheckVersion result and the addresses CheckFileList keeps for the served control.
    std::pair<int, std::vector<std::string>> Ask(const std::string& site) {
        // A copy, since the engine owns the copy it reads.
        const std::string copy = folder_ + "/../control-copy.inf";
        // The copy lies beside the client folder, not in it, and is rewritten from the site on
        // each call, so every Ask sees the current publication.
        WriteFile(copy, ReadFile(site + "/softupdate/spisotek/spisotek.inf"));
        SetControlFileCopy(copy);
        // Version check, then the file list, then CheckFileList leaves only the entries this
        // client lacks or holds older; their addresses are returned.
        const int offered = CheckVersion();
        BuildFileList();
        CheckFileList();
        std::vector<std::string> urls;
        for (int i = 0; i < FileList().Count(); ++i) {
            urls.push_back(FileList().Items(i).URL());
        }
        SetControlFileCopy({});
        return {offered, urls};
    }

  private:
    std::string folder_;
};

// The text after the last slash: an address ending in /baza.da_ gives baza.da_. Without a slash
// rfind gives npos, and npos + 1 wraps to 0, the whole string.
std::string LastPart(const std::string& url) {
    return url.substr(url.rfind('/') + 1);
}

// Sets both access and modification time to the whole second `when`; the ASSERT in this void
// helper ends only the helper.
void SetFileTime(const std::string& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A client that fetched every file of a site at `when`: the expanded files in its folder.
void FetchAll(const std::string& site, const std::string& client, std::time_t when) {
    // A missing control file loads as an empty one, so the count is 0 and nothing is fetched.
    const webupdate::format::ProfileFile control = ServedControl(site);
    for (int i = 1; i <= control.ReadInteger("files", "count", 0); ++i) {
        const std::string section = "file" + std::to_string(i);
        const std::string url = control.ReadString(section, "url");
        // Stored under its served name, baza.da_ for a compressed baza.dat, then expanded in place
        // when the entry says so.
        const std::string stored = client + "/" + LastPart(url);
        // The address's path from /softupdate/ on is the file's place under the site.
        WriteFile(stored, ReadFile(site + url.substr(url.find("/softupdate/"))));
        if (control.ReadFlag(section, "compressed")) {
            ASSERT_EQ(webupdate::transfer::ExpandCompressedFile(stored),
                      webupdate::transfer::ExpandResult::kExpanded);
        }
        // localversion names the client's file after a backslash, as in {APP}\spisotek; the name
        // after the last backslash locates the expanded file, whose time is then set to the fetch
        // moment.
        std::string local = control.ReadString(section, "localversion");
        local = client + "/" + local.substr(local.rfind('\\') + 1);
        SetFileTime(local, when);
    }
}

class PublisherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test starts from directory A, a fresh empty site and a fixed base address; nothing
        // listens there, as these tests read the site's files and not its addresses.
        from_ = MakeDirectory(scratch_, "A");
        site_ = scratch_.Sub("site");
        options_.fromDir = from_;
        options_.siteDir = site_;
        options_.baseUrl = "http://127.0.0.1:8080";
    }

    // Appends an entry to a data table of a directory.
    void AddSubscriber(const std::string& dir, const std::string& line) {
        std::ofstream(dir + "/baza.dat", std::ios::binary | std::ios::app) << line << "\r\n";
    }

    ScratchDir scratch_;
    std::string from_, site_;
    PublishOptions options_;
    // One clock reading per test; publications are dated at offsets before it, so their order does
    // not depend on how long the test runs.
    const std::time_t now_ = std::time(nullptr);
};

TEST_F(PublisherTest, FirstPublicationOffersEveryFileToAClientWithoutData) {
    options_.descr = "Dane na styczeń";
    WriteFile(scratch_ / "nowosci.txt", "Nowości: więcej abonentów.\r\n");
    options_.whatsNew = scratch_ / "nowosci.txt";
    // Dated a minute back, so FetchAll at now_ below leaves the client's files newer than this
    // publication.
    const PublishResult result = Publish(options_, now_ - 60);

    ASSERT_EQ(result.publication.files.size(), 5u);
    EXPECT_TRUE(ServesCompletePublication(site_));
    EXPECT_TRUE(Leftovers(site_).empty());
    const webupdate::format::ProfileFile control = ServedControl(site_);
    // The description is stored in Windows-1250, not UTF-8.
    EXPECT_EQ(control.ReadString("update", "descr"), "Dane na stycze\xF1");

    const std::string client = scratch_.Sub("client");
    ClientEngine engine(client);
    const auto [offered, urls] = engine.Ask(site_);
    // A client with an empty folder is offered every table, in the order of the names below.
    EXPECT_EQ(offered, 6);
    const std::vector<std::string> names = {"baza.dat", "baza_firm.dat", "firmy_2.dat",
                                            "miejscowosci.dat", "firmy.dat"};
    ASSERT_EQ(urls.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(LastPart(urls[i]), names[i]);
        EXPECT_EQ(urls[i].rfind("http://127.0.0.1:8080/softupdate/spisotek/p", 0), 0u);
        EXPECT_EQ(ReadFile(site_ + urls[i].substr(21)), ReadFile(from_ + "/" + names[i]));
    }
    // The first entry, baza.dat, is mandatory; the fourth, miejscowosci.dat, is not.
    EXPECT_TRUE(engine.FileList().Items(0).Mandatory());
    EXPECT_FALSE(engine.FileList().Items(3).Mandatory());
    // The what's-new text travels as Windows-1250.
    const std::string whatsNew = control.ReadString("whatsnew", "file");
    EXPECT_EQ(ReadFile(site_ + whatsNew.substr(21)),
              "Nowo\x9c"
              "ci: wi\xea"
              "cej abonent\xf3w.\r\n");

    // Fetched and kept: nothing newer for that client.
    FetchAll(site_, client, now_);
    // Files timed at now_, a minute after the publication: 7 and nothing kept.
    EXPECT_EQ(ClientEngine(client).Ask(site_), std::make_pair(7, std::vector<std::string>{}));
}

TEST_F(PublisherTest, RepublishingSendsOnlyWhatChanged) {
    options_.compress = true;
    // Published two hours back and fetched one hour back, so the client's files are newer than
    // this publication.
    const PublishResult first = Publish(options_, now_ - 7200);
    const std::string client = scratch_.Sub("client");
    FetchAll(site_, client, now_ - 3600);
    for (const char* name : {"baza.dat", "firmy.dat"}) {
        EXPECT_EQ(ReadFile(client + "/" + name), ReadFile(from_ + "/" + name));
    }

    // B: one new entry in one table.
    const std::string b = scratch_.Sub("B");
    // B starts as a copy of A.
    std::filesystem::copy(from_, b,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    AddSubscriber(b, "999001\tJan\tZUPE\xA3NIENOWY\tKrak\xF3w\tD\xA3UGA 1\t12 345 67 89");
    options_.fromDir = b;
    // Only baza.dat differs from the served data, so it alone is marked changed and named as the
    // publication's update file.
    const PublishResult second = Publish(options_, now_ - 1800);
    for (const PublishedFile& file : second.publication.files) {
        EXPECT_EQ(file.changed, file.localName == "baza.dat") << file.localName;
    }
    EXPECT_EQ(second.publication.updateLocalFile, "baza.dat");
    EXPECT_TRUE(ServesCompletePublication(site_));

    // The client of the first publication is offered baza.dat alone.
    const auto [offered, urls] = ClientEngine(client).Ask(site_);
    EXPECT_EQ(offered, 6);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(LastPart(urls[0]), "baza.da_");
    // Everything is fetched again and timed now_ - 900, after the second publication.
    FetchAll(site_, client, now_ - 900);
    EXPECT_EQ(ReadFile(client + "/baza.dat"), ReadFile(b + "/baza.dat"));

    // The first publication's folder still serves clients that read its control file; a
    // third publication, once the first has been replaced for longer than its retention,
    // removes it.
    EXPECT_TRUE(Exists(site_ + "/softupdate/spisotek/" + first.publication.folder));
    // The first folder was replaced at now_ - 1800 and the third publication comes at now_ - 600:
    // 1200 seconds, over 15 minutes, so it goes; the second was replaced only now and stays.
    options_.keepMinutes = 15;
    const PublishResult third = Publish(options_, now_ - 600);
    EXPECT_FALSE(Exists(site_ + "/softupdate/spisotek/" + first.publication.folder));
    EXPECT_TRUE(Exists(site_ + "/softupdate/spisotek/" + second.publication.folder));
    // Still published from B, so nothing changed since the second publication.
    for (const PublishedFile& file : third.publication.files) {
        EXPECT_FALSE(file.changed) << file.localName;
    }
    EXPECT_EQ(ClientEngine(client).Ask(site_), std::make_pair(7, std::vector<std::string>{}));
}

// A replaced publication stays for the time a proxy may still hand out its control file plus
// a download's, counted from the publication that replaced it; a later publication removes
// it once that time is up.
TEST_F(PublisherTest, AReplacedPublicationStaysForItsRetentionTime) {
    struct Case {
        int keepMinutes;
        std::time_t later;  // seconds from the replacing publication to the next one
        bool kept;
    };
    // Each case publishes three times: the second replaces the first, the third comes `later`
    // seconds after. At exactly the keep time the folder goes (30 minutes, 1800 s); one minute
    // short it stays. The last pair checks the default keep at 1439 and 1440 minutes.
    const Case cases[] = {
        {30, 29 * 60, true},
        {30, 30 * 60, false},
        {0, 1, false},
        {kDefaultKeepMinutes, 1439 * 60, true},
        {kDefaultKeepMinutes, 1440 * 60, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("keep " + std::to_string(c.keepMinutes) + " minutes, next after " +
                     std::to_string(c.later) + " s");
        // A fresh site per case, so no case sees another's folders.
        options_.siteDir = scratch_.Sub("site" + std::to_string(++n));
        options_.keepMinutes = c.keepMinutes;
        const std::string served = options_.siteDir + "/softupdate/spisotek/";
        // Three days back: even in the longest case the third publication lies 172740 seconds
        // before now_ (259200 - 60 - 86400).
        const std::time_t start = now_ - 3 * 24 * 3600;
        const PublishResult first = Publish(options_, start);
        const PublishResult second = Publish(options_, start + 60);
        // Just replaced: kept whatever the rule, a client may have read its control file.
        EXPECT_TRUE(Exists(served + first.publication.folder));
        const PublishResult third = Publish(options_, start + 60 + c.later);
        EXPECT_EQ(Exists(served + first.publication.folder), c.kept);
        EXPECT_TRUE(Exists(served + second.publication.folder));
        EXPECT_TRUE(Exists(served + third.publication.folder));
        EXPECT_TRUE(ServesCompletePublication(options_.siteDir));
        EXPECT_TRUE(Leftovers(options_.siteDir).empty());
    }
}

// The moment a publication was replaced is the date of its folder: dated back, it goes.
TEST_F(PublisherTest, AReplacedPublicationsTimeIsTheDateOfItsFolder) {
    // The first folder is dated at the second publication, now_ - 240; at the third, now_ - 180,
    // only 60 s have passed, far under 60 minutes, so it stays.
    options_.keepMinutes = 60;
    const std::string served = site_ + "/softupdate/spisotek/";
    const PublishResult first = Publish(options_, now_ - 300);
    const PublishResult second = Publish(options_, now_ - 240);
    const PublishResult third = Publish(options_, now_ - 180);
    EXPECT_TRUE(Exists(served + first.publication.folder));
    // Dated two hours back, the first folder looks replaced 7080 seconds before the fourth
    // publication at now_ - 120, over 3600, so only it goes.
    const timespec twoHoursAgo[2] = {{now_ - 7200, 0}, {now_ - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (served + first.publication.folder).c_str(), twoHoursAgo, 0),
              0);
    const PublishResult fourth = Publish(options_, now_ - 120);
    EXPECT_FALSE(Exists(served + first.publication.folder));
    for (const PublishResult* kept : {&second, &third, &fourth}) {
        EXPECT_TRUE(Exists(served + kept->publication.folder)) << kept->publication.folder;
    }
    // The folder records when it was replaced, not when it was made.
    struct stat info {};
    // The second folder was replaced by the third publication, so its time is now_ - 180.
    ASSERT_EQ(::stat((served + second.publication.folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, now_ - 180);
}

TEST_F(PublisherTest, ProgramUpdateNamesItsComponents) {
    // A 5000-byte program file outside the directory, and an extra file inside it.
    WriteFile(scratch_ / "spisotek", std::string(5000, '\x7f'));
    WriteFile(from_ + "/pomoc.txt", "pomoc");
    options_.app = scratch_ / "spisotek";
    options_.components = "spisotek pomoc.txt";
    options_.extraFiles = {"pomoc.txt"};
    options_.compress = true;
    Publish(options_, now_ - 60);
    const webupdate::format::ProfileFile control = ServedControl(site_);
    EXPECT_EQ(control.ReadString("application", "appupdate"), "1");
    EXPECT_EQ(control.ReadString("application", "appname"), "spisotek");
    EXPECT_EQ(control.ReadString("application", "appcomps"), "spisotek pomoc.txt");
    // Seven entries: the five tables, pomoc.txt and the program, which comes last as file7 under
    // its compressed name.
    EXPECT_EQ(control.ReadInteger("files", "count", 0), 7);
    EXPECT_EQ(LastPart(control.ReadString("file7", "url")), "spisote_");
    EXPECT_EQ(control.ReadString("file7", "localversion"), "{APP}\\spisotek");

    // A component that is neither the program nor a published file is refused.
    options_.components = "spisotek libbrak.so";
    EXPECT_THROW(Publish(options_, now_), PublishError);
}

// One way to spoil a directory or the options, with a part of the error text expected.
struct BadInput {
    const char* name;
    std::function<void(PublishOptions&, const std::string& from)> spoil;
    const char* message;  // a part of the error text
};

TEST_F(PublisherTest, BadInputIsRefusedAndThePreviousPublicationKeepsServing) {
    // Served before every case; each refusal must leave this control file and a complete
    // publication in place.
    const PublishResult good = Publish(options_, now_ - 3600);
    const std::string served = ReadFile(good.controlPath);

    const std::vector<BadInput> cases = {
        {"missing required file",
         [](PublishOptions&, const std::string& from) { ::unlink((from + "/firmy.dat").c_str()); },
         "/firmy.dat: No such file or directory"},
        {"a value a search would refuse",
         [this](PublishOptions&, const std::string& from) {
             // A clientid that is not a number.
             AddSubscriber(from, "abc\tJan\tNOWAK\tKrak\xF3w\tD\xA3UGA 1\t1");
         },
         "/baza.dat: line 302: 'abc' is not a valid integer value for field 'clientid'"},
        {"too many values on a line",
         [](PublishOptions&, const std::string& from) {
             std::ofstream(from + "/firmy_2.dat", std::ios::binary | std::ios::app)
                 << "a\tb\tc\r\n";
         },
         "/firmy_2.dat: line 22: List index out of bounds (2)"},
        {"a missing column",
         [](PublishOptions&, const std::string& from) {
             WriteFile(from + "/baza_firm.dat", "clientid\timie\r\n1\tx\r\n");
         },
         "/baza_firm.dat: line 1: no column \"nazwisko\""},
        {"a table without entries",
         [](PublishOptions&, const std::string& from) { WriteFile(from + "/baza.dat", ""); },
         "/baza.dat: holds no entries"},
        {"a date that does not parse",
         [](PublishOptions& o, const std::string&) { o.date = "2026-12-01"; },
         "--date: \"2026-12-01\" is not a date dd/mm/yyyy"},
        {"a date in the future",
         [](PublishOptions& o, const std::string&) { o.date = "01/01/2999"; },
         "--date: 01/01/2999 lies in the future"},
        {"a change dated before the previous publication",
         [this](PublishOptions& o, const std::string& from) {
             // A real change dated years before the good publication at now_ - 3600.
             o.date = "01/01/2001";
             AddSubscriber(from, "999002\tAnna\tNOWAK\tKrak\xF3w\tD\xA3UGA 2\t1");
         },
         "must be later than the previous publication's"},
        {"a description Windows-1250 cannot write",
         [](PublishOptions& o, const std::string&) { o.descr = "Bałwan ☃"; },
         "--descr: the character \"☃\" has no Windows-1250 form"},
        {"a description with a line break",
         [](PublishOptions& o, const std::string&) { o.descr = "dwie\nlinie"; },
         "--descr: a control file value cannot hold a line break"},
        {"a name a client cannot store",
         [](PublishOptions& o, const std::string& from) {
             // A file name holding a non-ASCII letter.
             WriteFile(from + "/zdjęcie.jpg", "x");
             o.extraFiles = {"zdjęcie.jpg"};
         },
         "a published name may hold only ASCII letters"},
        {"a site that is a file",
         [this](PublishOptions& o, const std::string&) {
             // The site path names an existing plain file.
             WriteFile(scratch_ / "plik", "x");
             o.siteDir = scratch_ / "plik";
         },
         "/plik: not a folder"},
    };
    int round = 0;
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its own fresh directory and its own copy of the options, so no case
        // leaks into the next; round numbers the directories.
        const std::string from = MakeDirectory(scratch_, "bad" + std::to_string(round++));
        PublishOptions options = options_;
        options.fromDir = from;
        c.spoil(options, from);
        try {
            Publish(options, now_);
            ADD_FAILURE() << "published";
        } catch (const PublishError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadFile(good.controlPath), served);
        EXPECT_TRUE(ServesCompletePublication(site_));
        EXPECT_TRUE(Leftovers(site_).empty());
    }
    // Polish letters that Windows-1250 has are fine.
    options_.descr = "Zażółć gęślą jaźń";
    // Published at now_ from unchanged A; the stored description holds the Windows-1250 bytes.
    Publish(options_, now_);
    EXPECT_EQ(ServedControl(site_).ReadString("update", "descr"),
              "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1");
}

// A link planted in the site tree would have the publication written elsewhere and the
// clean-up of old publications delete folders there.
TEST_F(PublisherTest, LinksInTheSiteTreeAreRefusedNeverFollowed) {
    // link is relative to the site folder; afterFirstPublication marks paths that exist only once
    // a publication was made.
    struct Case {
        const char* name;
        const char* link;  // below the site folder
        bool afterFirstPublication;
    };
    const Case cases[] = {
        {"the softupdate folder", "softupdate", false},
        {"the control folder", "softupdate/spisotek", false},
        {"an old publication's folder", "softupdate/spisotek/p20010101-000000", true},
        {"the control file", "softupdate/spisotek/spisotek.inf", true},
        {"a file inside a publication folder", "softupdate/spisotek/p20010101-000000/x.dat", true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string site = scratch_.Sub("linked" + std::to_string(round));
        const std::string elsewhere = scratch_.Sub("elsewhere" + std::to_string(round++));
        // What a clean-up through the link would delete.
        std::filesystem::create_directories(elsewhere + "/spisotek/p20000101-000000");
        std::filesystem::create_directories(elsewhere + "/p20000101-000000");
        WriteFile(elsewhere + "/spisotek/p20000101-000000/keep", "k");
        WriteFile(elsewhere + "/p20000101-000000/keep", "k");
        WriteFile(elsewhere + "/keep.inf", "k");
        PublishOptions options = options_;
        options.siteDir = site;
        // For the deeper links a first publication builds the tree, and an extra old-looking
        // publication folder is added.
        if (c.afterFirstPublication) {
            Publish(options, now_ - 3600);
            std::filesystem::create_directories(site + "/softupdate/spisotek/p20010101-000000");
        }
        const std::string link = site + "/" + c.link;
        // Whatever stands at the path is removed and replaced by the link; the parent is made for
        // the cases that come before any publication.
        std::filesystem::remove_all(link);
        std::filesystem::create_directories(std::filesystem::path(link).parent_path());
        // Links standing for files point at the decoy file, the others at the decoy folder.
        const std::string target =
            std::string(c.link).ends_with(".inf") || std::string(c.link).ends_with(".dat")
                ? elsewhere + "/keep.inf"
                : elsewhere;
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
        try {
            Publish(options, now_);
            ADD_FAILURE() << "published through a link";
        } catch (const PublishError& error) {
            // The error names the link itself.
            EXPECT_NE(std::string(error.what()).find(link + ": is a symbolic link"),
                      std::string::npos)
                << error.what();
        }
        // The decoys survive and no control file appears at either place a write through the link
        // could reach.
        EXPECT_TRUE(Exists(elsewhere + "/spisotek/p20000101-000000/keep"));
        EXPECT_TRUE(Exists(elsewhere + "/p20000101-000000/keep"));
        EXPECT_EQ(ReadFile(elsewhere + "/keep.inf"), "k");
        EXPECT_FALSE(Exists(elsewhere + "/spisotek/spisotek.inf"));
        EXPECT_FALSE(Exists(elsewhere + "/spisotek.inf"));
    }
}

TEST_F(PublisherTest, AMissingSiteFolderIsCreated) {
    // Three missing levels, created by the program.
    const std::string site = scratch_ / "new/srv/spisotek";
    const RunResult run = RunProgram(
        {PublishProgram(), "--from", from_, "--to", site, "--base-url", "http://127.0.0.1:8080"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(ServesCompletePublication(site));
}

TEST_F(PublisherTest, ASiteTheOperatorCannotWriteIsRefused) {
    Publish(options_, now_ - 3600);
    const std::string served = ReadFile(site_ + "/softupdate/spisotek/spisotek.inf");
    RunOptions run;
    std::string program = PublishProgram();
    if (::geteuid() == 0) {
        // Root writes anywhere: the tool runs as an unprivileged user instead, who may read
        // the directory files but not write the site. That user may not reach the build
        // folder (a clone in root's home folder is 0700), so it runs a copy of the tool from
        // the scratch folder, which it can reach.
        namespace fs = std::filesystem;
        // Every folder above the scratch folder must let others pass, or the unprivileged user
        // could not reach the tool's copy or the directory.
        for (fs::path up = fs::path(scratch_.Path()).parent_path(); up != up.root_path();
             up = up.parent_path()) {
            ASSERT_NE(fs::status(up).permissions() & fs::perms::others_exec, fs::perms::none)
                << up << " keeps the unprivileged user out of the scratch folder (TMPDIR)";
        }
        // Owner full rights, group and others read and execute.
        const fs::perms reachable = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
        // Others may pass the scratch folder and use the directory; the site is not opened to
        // them.
        fs::permissions(scratch_.Path(), fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(from_, fs::perms::others_all, fs::perm_options::add);
        const std::string bin = scratch_.Sub("bin");
        fs::permissions(bin, reachable, fs::perm_options::replace);
        program = bin + "/spisotek-publish";
        fs::copy_file(PublishProgram(), program);
        fs::permissions(program, reachable, fs::perm_options::replace);
        run.changeUser = true;
        // The same number serves as group and user.
        run.uid = 65534;
    } else {
        // Without root, taking away the owner's write bit is enough for the refusal.
        std::filesystem::permissions(site_, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    }
    const RunResult result =
        RunProgram({program, "--from", from_, "--to", site_, "--compress"}, run);
    // Exit code 1 together with the message.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(": cannot write in the site folder: Permission denied"),
              std::string::npos)
        << result.output;
    // Write access comes back before the checks and before the scratch folder's removal needs it.
    std::filesystem::permissions(site_, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(ReadFile(site_ + "/softupdate/spisotek/spisotek.inf"), served);
    EXPECT_TRUE(ServesCompletePublication(site_));
}

TEST_F(PublisherTest, AWriteThatFailsHalfwayLeavesNothingBehind) {
    Publish(options_, now_ - 3600);
    const std::string served = ReadFile(site_ + "/softupdate/spisotek/spisotek.inf");
    // Ten times the default subscribers, so the first table outgrows the limit.
    const std::string bigger = MakeDirectory(scratch_, "bigger", 3000, 2);
    // Larger files than the limit cannot be written: the first table fails after its first
    // 20000 bytes.
    RunOptions run;
    // RunProgram sets this as RLIMIT_FSIZE and ignores SIGXFSZ, so an oversized write fails with
    // File too large instead of killing the child.
    run.fileSizeLimit = 20000;
    const RunResult result = RunProgram({PublishProgram(), "--from", bigger, "--to", site_}, run);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("baza.dat: cannot write: File too large"), std::string::npos)
        << result.output;
    EXPECT_EQ(ReadFile(site_ + "/softupdate/spisotek/spisotek.inf"), served);
    EXPECT_TRUE(ServesCompletePublication(site_));
    EXPECT_TRUE(Leftovers(site_).empty());
}

TEST_F(PublisherTest, KilledAtAnyMomentClientsStillSeeOneCompletePublication) {
    // Large enough that a publication takes a while, so kills land in every stage.
    const std::string a = MakeDirectory(scratch_, "bigA", 10000, 3);
    const std::string b = MakeDirectory(scratch_, "bigB", 10000, 4);
    // A full uncompressed publication of A first, so a served publication exists before any kill.
    const RunResult first = RunProgram({PublishProgram(), "--from", a, "--to", site_});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // Dates count whole seconds: a change published within the second of the previous
    // publication is refused, so each publication here starts a second later.
    const auto nextSecond = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    nextSecond();
    const auto start = std::chrono::steady_clock::now();
    // The compressed publication of B is timed to spread the kills below over the length of a
    // whole run.
    const RunResult second =
        RunProgram({PublishProgram(), "--from", b, "--to", site_, "--compress"});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const auto full = std::chrono::steady_clock::now() - start;

    // Thirteen kills at step/12 of that time, from at once to the full time; even steps publish A
    // and odd ones B, so each run differs from what is served.
    for (int step = 0; step <= 12; ++step) {
        SCOPED_TRACE("kill at step " + std::to_string(step));
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child's output goes to /dev/null; a failed exec ends it with 126.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string program = PublishProgram();
            const std::string from = step % 2 == 0 ? a : b;
            ::execl(program.c_str(), program.c_str(), "--from", from.c_str(), "--to", site_.c_str(),
                    "--compress", static_cast<char*>(nullptr));
            ::_exit(126);
        }
        std::this_thread::sleep_for(full * step / 12);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // After each SIGKILL and wait, the site still serves one complete publication.
        EXPECT_TRUE(ServesCompletePublication(site_));
    }
    // A killed publication holds nothing up: the next one finishes and tidies up, also a
    // control file it was writing beside the served one.
    WriteFile(site_ + "/softupdate/spisotek/WUPD0BAD.TMP", "half a control file");
    nextSecond();
    // Keep 0 lets this run remove every replaced folder it may.
    const RunResult last =
        RunProgram({PublishProgram(), "--from", a, "--to", site_, "--keep-minutes", "0"});
    EXPECT_EQ(last.exitCode, 0) << last.output;
    EXPECT_TRUE(ServesCompletePublication(site_));
    EXPECT_TRUE(Leftovers(site_).empty());
    // At most two folders: this publication and the one it just replaced, which stays whatever the
    // keep time.
    int folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(site_ + "/softupdate/spisotek")) {
        folders += entry.is_directory() ? 1 : 0;
    }
    EXPECT_LE(folders, 2);
}

}  // namespace
}  // namespace spisotek::publish::test
