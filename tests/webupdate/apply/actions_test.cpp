#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "apply_test_support.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::apply_test {
namespace {

using Lines = std::vector<std::string>;

class ActionsTest : public ApplyTest {
  protected:
    std::string AwaitContent(const std::string& path) {
        for (int i = 0; i < 500; ++i) {
            std::string content = ReadFile(path);
            if (!content.empty()) {
                return content;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
};

TEST_F(ActionsTest, EveryActionInItsOrder) {
    Publish("info.html", "<html><body><p>Nowe numery</p>\r\n</body></html>\r\n");
    ReadSignedControl(
        "[action]\nmsg=Pierwsza linia\\nDruga linia\\n\\nKoniec\nhtmldlg=" + Address("info.html") +
        "\nrunbefore={PF}\\przed.exe /cicho\nshowURL=" + Address("news.html") +
        "\n[custom]\nprocessmsg=komunikat\nprocessparam=parametr\n");
    std::vector<std::string> custom;
    engine_.OnCustomProcess = [&](TWebUpdate& sender, const std::string& msg,
                                  const std::string& param) {
        custom = {msg, param};
        // By now the program before has been started.
        EXPECT_EQ(host_.started.size(), 1u);
        EXPECT_TRUE(host_.opened.empty());
        EXPECT_EQ(&sender, &engine_);
    };

    EXPECT_EQ(engine_.ProcessActions(), 0);
    EXPECT_EQ(host_.messages, Lines{"Pierwsza linia\rDruga linia\r\rKoniec"});
    ASSERT_EQ(host_.pages.size(), 1u);
    EXPECT_EQ(host_.pages[0].first, Address("info.html"));
    EXPECT_EQ(host_.pages[0].second, "<html><body><p>Nowe numery</p>\n</body></html>\n");
    ASSERT_EQ(host_.started.size(), 1u);
    EXPECT_EQ(host_.started[0].substr(0, 5), "/opt/");
    EXPECT_EQ(host_.started[0].substr(host_.started[0].size() - 17), "/przed.exe /cicho");
    EXPECT_EQ(custom, (Lines{"komunikat", "parametr"}));
    // No browser program here: the address goes to the desktop.
    EXPECT_EQ(host_.opened, Lines{Address("news.html")});
    EXPECT_EQ(engine_.Numbers(),
              (std::vector<int>{status::kMessageInstruction, status::kHtmlDialogInstruction,
                                status::kDownload, status::kUrlShowInstruction}));
    EXPECT_EQ(engine_.With(status::kHtmlDialogInstruction)[0].statusCode, stage::kHtmlDialog);
    // The page's copy does not stay behind in the temp folder.
    EXPECT_TRUE(transfer::test::TempFilesIn(work_).empty());
}

TEST_F(ActionsTest, NoActionsDoNothing) {
    ReadControl("[update]\ndescr=bez akcji\n");
    bool customCalled = false;
    engine_.OnCustomProcess = [&](TWebUpdate&, const std::string& msg, const std::string& param) {
        customCalled = msg.empty() && param.empty();
    };
    EXPECT_EQ(engine_.ProcessActions(), 0);
    EXPECT_TRUE(customCalled);
    EXPECT_TRUE(engine_.reports.empty());
    EXPECT_TRUE(host_.messages.empty() && host_.pages.empty() && host_.started.empty() &&
                host_.opened.empty());
}

TEST_F(ActionsTest, UnreachablePagesAreReportedAndSkipped) {
    HttpTestServer gone;
    ASSERT_TRUE(gone.Start());
    const std::string closedAddress = gone.Url("/page.html");
    gone.Stop();
    struct Case {
        const char* label;
        std::string address;
        int transferReport;
    };
    const std::vector<Case> cases = {
        {"not on the server", Address("missing.html"), status::kHttpStatus},
        {"no server", closedAddress, status::kFileNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host_.pages.clear();
        host_.opened.clear();
        ReadSignedControl("[action]\nhtmldlg=" + c.address + "\nshowURL=" + Address("x.html") +
                          "\n");
        EXPECT_EQ(engine_.ProcessActions(), 0);
        EXPECT_TRUE(host_.pages.empty());
        EXPECT_EQ(engine_.With(c.transferReport).size(), 1u);
        // The other actions still run.
        EXPECT_EQ(host_.opened, Lines{Address("x.html")});
    }
}

TEST_F(ActionsTest, ShowURLPrefersABrowserProgramAndFallsBackToTheDesktop) {
    const std::string address = Address("news.html");
    struct Case {
        const char* label;
        bool browserInstalled;
        int startError;
        bool desktopTakes;
        Lines started;
        Lines opened;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"desktop", false, 0, true, {}, {address}, ""},
        {"browser program", true, 0, true, {"iexplore.exe -new " + address}, {}, ""},
        {"browser fails to start",
         true,
         EACCES,
         true,
         {"iexplore.exe -new " + address},
         {address},
         ""},
        {"nobody takes it", false, 0, false, {}, {address}, "Unable to open " + address + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove((work_ + "iexplore.exe").c_str());
        std::remove((work_ + "WUPDATE.LOG").c_str());
        if (c.browserInstalled) {
            WriteFile(work_ + "iexplore.exe", "#!/bin/sh\nexit 0\n");
            ::chmod((work_ + "iexplore.exe").c_str(), 0755);
        }
        host_.started.clear();
        host_.opened.clear();
        host_.startError = c.startError;
        host_.desktopTakes = c.desktopTakes;
        ReadSignedControl("[action]\nshowURL=" + address + "\n");
        EXPECT_EQ(engine_.ProcessActions(), 0);
        EXPECT_EQ(host_.started, c.started);
        EXPECT_EQ(host_.opened, c.opened);
        EXPECT_EQ(ReadFile(work_ + "WUPDATE.LOG"), c.log);
    }
}

TEST_F(ActionsTest, ShowURLCarriesTheProxyCredentialsOfHttpAddresses) {
    engine_.SetProxyUserID("jan");
    engine_.SetProxyPassword("tajne");
    ReadSignedControl("[action]\nshowURL=HTTP://127.0.0.1/news.html\n");
    EXPECT_EQ(engine_.ProcessActions(), 0);
    EXPECT_EQ(host_.opened, Lines{"http://jan:tajne@127.0.0.1/news.html"});
}

TEST_F(ActionsTest, ProgramsBeforeThatAreMissingOrOddlyQuoted) {
    host_.startForReal = true;
    struct Case {
        const char* label;
        std::string runbefore;
        std::string log;     // the log line left, if any
        std::string mark;    // a file the started program writes, if any
        std::string marked;  // what it writes
    };
    const std::vector<Case> cases = {
        {"missing program", "brak-programu.exe /x",
         "Unable to start program brak-programu.exe /x: No such file or directory\r\n", "", ""},
        {"unclosed quote", "\"brak programu.exe /x",
         "Unable to start program \"brak programu.exe /x: No such file or directory\r\n", "", ""},
        {"empty program name", "\"\" /x",
         "Unable to start program \"\" /x: No such file or directory\r\n", "", ""},
        {"quoted arguments", "sh -c \"echo 'ran  twice' > \"\"'the mark'", "", "the mark",
         "ran  twice\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove((work_ + "WUPDATE.LOG").c_str());
        ReadSignedControl("[action]\nrunbefore=" + c.runbefore + "\n");
        EXPECT_EQ(engine_.ProcessActions(), 0);
        if (!c.mark.empty()) {
            EXPECT_EQ(AwaitContent(work_ + c.mark), c.marked);
        }
        EXPECT_EQ(ReadFile(work_ + "WUPDATE.LOG"), c.log);
    }
}

TEST_F(ActionsTest, WhatsNewAndLicenceTextsComeFromTheirSections) {
    Publish("nowosci.txt", "Nowe numery\r\nw Krakowie\r\n");
    Publish("licencja.txt", "Licencja\n");
    Publish("nowosciPL.txt", "Po polsku\n");
    struct Case {
        const char* label;
        std::string languageID;
        std::string control;
        std::optional<Lines> whatsNew;
        std::optional<Lines> eula;
        std::vector<int> numbers;
    };
    const std::vector<Case> cases = {
        {"both",
         "",
         "[whatsnew]\nfile=" + Address("nowosci.txt") +
             "\n[eula]\nfile=" + Address("licencja.txt") + "\n",
         Lines{"Nowe numery", "w Krakowie"},
         Lines{"Licencja"},
         {status::kWhatsNewInstruction, status::kDownload, status::kLicenseInstruction,
          status::kDownload}},
        {"language sections",
         "PL",
         "[whatsnew]\nfile=" + Address("nowosci.txt") +
             "\n[whatsnewPL]\nfile=" + Address("nowosciPL.txt") + "\n",
         Lines{"Po polsku"},
         std::nullopt,
         {status::kWhatsNewInstruction, status::kDownload}},
        {"none named", "", "[whatsnew]\ncaption=Co nowego\n", std::nullopt, std::nullopt, {}},
        {"unreachable",
         "",
         "[eula]\nfile=" + Address("brak.txt") + "\n",
         std::nullopt,
         std::nullopt,
         {status::kLicenseInstruction, status::kDownload, status::kHttpStatus}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        engine_.SetLanguageID(c.languageID);
        ReadControl(c.control);
        EXPECT_EQ(engine_.GetWhatsNew(), c.whatsNew);
        EXPECT_EQ(engine_.GetEULA(), c.eula);
        EXPECT_EQ(engine_.Numbers(), c.numbers);
        for (const auto& r : engine_.With(status::kWhatsNewInstruction)) {
            EXPECT_EQ(r.statusCode, stage::kWhatsNew);
        }
        for (const auto& r : engine_.With(status::kLicenseInstruction)) {
            EXPECT_EQ(r.statusCode, stage::kLicense);
        }
    }
}

TEST_F(ActionsTest, EngineTextDialogsTakeTheControlFilesTextsOrTheHandlersAnswer) {
    const Lines text = {"Tekst"};
    ReadControl("[whatsnew]\ncaption=Co nowego\ncancelbtn=Anuluj\n[eula]\naccept=Tak\n");
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        host_.dialogAnswer = answer;
        engine_.reports.clear();
        EXPECT_EQ(engine_.ShowWhatsNewDialog(text), answer ? 0 : -1);
        EXPECT_EQ(engine_.Numbers(),
                  answer ? std::vector<int>{} : std::vector<int>{status::kWhatsNewNotAccepted});
        EXPECT_EQ(engine_.ShowLicenseDialog(text), answer ? 0 : -1);
    }
    ASSERT_EQ(host_.dialogTexts.size(), 4u);
    const TextDialogTexts& whatsNew = host_.dialogTexts[0];
    EXPECT_EQ(whatsNew.caption, "Co nowego");
    EXPECT_EQ(whatsNew.okButton, "Ok");
    EXPECT_EQ(whatsNew.cancelButton, "Anuluj");
    const TextDialogTexts& licence = host_.dialogTexts[1];
    EXPECT_EQ(licence.caption, "");
    EXPECT_EQ(licence.okButton, "Ok");
    EXPECT_EQ(licence.accept, "Tak");
    EXPECT_EQ(licence.notAccept, "I do not accept");
    EXPECT_EQ(host_.dialogLines[0], text);

    // A handler decides in place of the dialog: only 1 accepts.
    host_.dialogTexts.clear();
    for (const int res : {1, 0, 2, -1}) {
        SCOPED_TRACE(res);
        engine_.OnDownloadedWhatsNew = [&](TWebUpdate&, const Lines& lines, int& answer) {
            EXPECT_EQ(lines, text);
            answer = res;
        };
        engine_.OnDownloadedEULA = engine_.OnDownloadedWhatsNew;
        EXPECT_EQ(engine_.ShowWhatsNewDialog(text), res == 1 ? 0 : -1);
        EXPECT_EQ(engine_.ShowLicenseDialog(text), res == 1 ? 0 : -1);
    }
    EXPECT_TRUE(host_.dialogTexts.empty());
}

}  // namespace
}  // namespace spisotek::webupdate::apply_test
