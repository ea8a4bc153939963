// Runs the built spisotek-cli as a child process against fixture folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "search/directory_search.h"
#include "search/search_test_support.h"
#include "support/program_run.h"

namespace spisotek::search {
namespace {

using testing::Cp;
using testing::RecordingView;
using testing::TempFolder;

// Checks that spisotek-cli, run as a child process with the subscriber and company commands,
// prints the same page as the in-process search and gives the expected text output, messages and
// exit statuses. SetUp writes three tab-separated tables into a fresh data folder before each
// test. RunCli puts the program path kCli, taken from the build's binary folder, before the
// arguments and copies the finished run's status and both streams into a RunResult. InProcessPage
// runs RunSubscriberSearch over the same folder, so a test can compare the child's standard output
// with the in-process page byte for byte.
const std::string kCli = std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli";

// Exit status and both output streams of one finished run, as captured text.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// args holds only what follows the executable name; the path is inserted at the front before the
// run.
RunResult RunCli(const TempFolder& /*scratch*/, std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    const spisotek::testing::ProgramRun run = spisotek::testing::RunProgram(std::move(args));
    return {run.status, run.out, run.err};
}

class CliSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Stops the test at once, naming the path, when the executable was not built, rather than
        // letting every run below fail with a less direct message.
        ASSERT_TRUE(std::filesystem::exists(kCli)) << kCli;
        // The first line names the columns. Two rows share the surname prefix KOW and the locality
        // Kraków, and the first row has a Polish letter in its upper-case surname, which the
        // upper-casing test relies on.
        data_.WriteLines("baza.dat", {
                                         "clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel",
                                         "1\tJan\tZIELIŃSKI\tModrzyń\tLIPOWA 1\t111",
                                         "2\tAnna\tKOWALSKI\tKraków\tDŁUGA 5\t222",
                                         "3\tEwa\tKOWALCZYK\tKraków\tKRÓTKA 7\t444",
                                     });
        // One company whose house and flat numbers the company output joins as 5/3 after the
        // street.
        data_.WriteLines("baza_firm.dat",
                         {"clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel\tnr_domu\tnr_lokalu",
                          "F001\tSekretariat\tApteka Jantar\tModrzyń\tul. Długa\t111\t5\t3"});
        // Pairs the company name with the id F001 that baza_firm.dat uses.
        data_.WriteLines("firmy_2.dat", {"firma\tnazwa", "Apteka Jantar\tF001"});
    }

    // Uses fresh DirectoryTables and a recording view each call, so the returned last page comes
    // only from this search.
    std::string InProcessPage(const SubscriberInput& input) {
        DirectoryTables tables;
        RecordingView view;
        RunSubscriberSearch(tables, data_.Folder(), input, view);
        return view.LastPage();
    }

    TempFolder data_;
    TempFolder scratch_;
};

TEST_F(CliSearchTest, SubscriberPageIsTheViewersBytes) {
    // Lower-case typing is upper-cased as the surname edit does.
    const RunResult run = RunCli(scratch_, {"subscriber", "--dir", data_.Folder(), "--surname",
                                            "kow", "--locality", "Kraków"});
    // Standard error is printed on failure so a non-zero status shows its reason.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The expected input already has the surname upper-cased, so equality shows the CLI
    // upper-cases the typed "kow" itself; the locality goes through Cp on this side only.
    EXPECT_EQ(run.out, InProcessPage({"KOW", Cp("Kraków"), ""}));
    // Guards against both sides producing the same wrong page: the KOWALCZYK row must really be in
    // it.
    EXPECT_NE(run.out.find(Cp("KOWALCZYK&nbsp;Ewa")), std::string::npos);
}

TEST_F(CliSearchTest, PolishLettersAreUpperCasedLikeTheEdit) {
    const RunResult run = RunCli(scratch_, {"subscriber", "--dir", data_.Folder(), "--surname",
                                            "zieliński", "--locality", "Modrzyń", "--text"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // With --text each match is one tab-separated line: surname and first name, street, phone,
    // locality.
    EXPECT_EQ(run.out, "ZIELIŃSKI Jan\tLIPOWA 1\t111\tModrzyń\n");
}

TEST_F(CliSearchTest, StreetSearchGivesMarkedBlocks) {
    const RunResult run = RunCli(scratch_, {"subscriber", "--dir", data_.Folder(), "--surname",
                                            "KOW", "--locality", "Kra", "--street", "długa"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The locality "Kra" is given short of Kraków, and the typed street "długa" stands for DŁUGA,
    // the street of the KOWALSKI row.
    EXPECT_EQ(run.out, InProcessPage({"KOW", "Kra", Cp("DŁUGA")}));
    // The news_tresc marker shows the street form's blocks were produced.
    EXPECT_NE(run.out.find("news_tresc"), std::string::npos);
}

TEST_F(CliSearchTest, ExitCodesAndMessages) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    const std::string dir = data_.Folder();
    // Status 1 means nothing matched and 2 a missing or blank required field; in each case the
    // message is on standard error and standard output stays empty.
    const Case cases[] = {
        {{"subscriber", "--dir", dir, "--surname", "XYZ", "--locality", "Kraków"},
         1,
         "Nie znaleziono pozycji spełniających wprowadzone kryteria.\n"},
        {{"subscriber", "--dir", dir, "--locality", "Kraków"},
         2,
         "Nazwisko i miejscowość są polami wymaganymi.\n"},
        {{"subscriber", "--dir", dir, "--surname", "  ", "--locality", "Kraków"},
         2,
         "Nazwisko i miejscowość są polami wymaganymi.\n"},
        {{"company", "--dir", dir, "--company", "Nieznana"},
         1,
         "Nie znaleziono pozycji spełniających wprowadzone kryteria.\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = RunCli(scratch_, c.args);
        // Every case has at least five arguments, and the fifth differs between them, so it tells
        // a failing case apart.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[4];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliSearchTest, CompanySearchByNameAndAsText) {
    // The lower-case "apteka" still finds Apteka Jantar; the cell for street and numbers ends in
    // CR LF.
    RunResult run = RunCli(scratch_, {"company", "--dir", data_.Folder(), "--company", "apteka"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(Cp("ul. Długa&nbsp;5/3</td>\r\n")), std::string::npos);
    // A locality prefix alone also finds the company; --text puts name and person, street with
    // house/flat, phone and locality on one line.
    run = RunCli(scratch_, {"company", "--dir", data_.Folder(), "--locality", "Modrz", "--text"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Apteka Jantar Sekretariat\tul. Długa 5/3\t111\tModrzyń\n");
}

TEST_F(CliSearchTest, LoadFailuresExitThreeWithTheErrorText) {
    // Status 3 is a load failure; the empty folder has no baza.dat, and the message gives its full
    // path.
    TempFolder empty;
    RunResult run = RunCli(scratch_, {"subscriber", "--dir", empty.Folder(), "--surname", "KOW",
                                      "--locality", "Kraków"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find(empty.PathOf("baza.dat")), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");

    // A clientid that is not a number fails the load with a message quoting the bad value and the
    // field.
    empty.WriteLines("baza.dat", {"clientid\tnazwisko\tmiasto", "Łódź\tKOWAL\tKraków"});
    run = RunCli(scratch_, {"subscriber", "--dir", empty.Folder(), "--surname", "KOW", "--locality",
                            "Kraków"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "'Łódź' is not a valid integer value for field 'clientid'\n");

    // The folder still lacks baza_firm.dat; with no search fields given, the load failure is what
    // is reported.
    run = RunCli(scratch_, {"company", "--dir", empty.Folder()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("baza_firm.dat"), std::string::npos) << run.err;
}

TEST_F(CliSearchTest, BadArgumentsAreAUsageError) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"subscriber", "--company", "X"},
          std::vector<std::string>{"company", "--surname", "X"},
          std::vector<std::string>{"subscriber", "--surname"}}) {
        const RunResult run = RunCli(scratch_, args);
        // An option that belongs to the other command, or an option without its value, gives
        // status 64 and a message containing "usage".
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_NE(run.err.find("usage"), std::string::npos);
    }
}

TEST_F(CliSearchTest, DirDefaultsToTheProgramFolder) {
    // The demo data sits beside the executables (the test depends on it being written).
    ASSERT_TRUE(std::filesystem::exists(std::string(SPISOTEK_BIN_DIR) + "/baza.dat"));
    // Without --dir the program reads the demo data, where a NOWAK row must be found under a
    // locality starting with "Kra".
    const RunResult run =
        RunCli(scratch_, {"subscriber", "--surname", "NOWAK", "--locality", "Kra", "--text"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("NOWAK"), std::string::npos);
}

}  // namespace
}  // namespace spisotek::search
