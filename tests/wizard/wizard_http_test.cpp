// The data update as a user runs it: the main window's button, the wizard on
// the offscreen platform and the real engine against an update server on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/main_form.h"
#include "support/update_server_fixture.h"
#include "wizard/wuwiz.h"
#include "wizard_test_support.h"

namespace spisotek::wizard::testing {
namespace {

using spisotek::testing::Lines;
using spisotek::testing::UpdateServerFixture;

// Builds a QString from a UTF-8 literal, so the Polish expected texts below compare directly with
// widget texts and host messages.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class NoDialogs : public app::Dialogs {
  public:
    void Message(const QString& text) override { messages.append(text); }
    void Error(const QString& text) override { messages.append(text); }
    bool Question(const QString&, const QString&) override { return false; }
    QStringList messages;
};

// Launcher that starts nothing: Start fails with ENOENT and RunAndWait gives no exit code, so no
// program named by a control file can run during these tests.
class NoStarter : public webupdate::os::ProgramLauncher {
  public:
    int Start(const webupdate::os::LaunchCommand&, const std::string&) override { return ENOENT; }
    std::optional<int> RunAndWait(const webupdate::os::LaunchCommand&, const std::string&, bool,
                                  const std::function<void()>&) override {
        return std::nullopt;
    }
};

// Control-file header dated far past the local data, so the engine always finds a newer version;
// descr is the text that ends the version page after a blank line, as the first test checks.
constexpr char kNewerDate[] = "date=01/01/2099\r\nlocalversion={APP}\\baza.dat\r\ndescr=Nowe dane";

// Joins the local update server with a real main window: a test publishes a control file, presses
// the update button and then reads what the wizard showed, which SetUp captures when the window
// finishes.
class WizardHttpTest : public UpdateServerFixture {
  protected:
    void SetUp() override {
        UpdateServerFixture::SetUp();
        // Both data files are published before the form is built, so a test only has to publish
        // its control file and any extra files.
        Publish("baza.dat", kNewBaza);
        Publish("miejscowosci.dat", kNewLocalities);
        form = std::make_unique<TMainForm>(dialogs, starter, Data());
        // The wizard reports through the recording host instead of message boxes, so tests check
        // host.messages for what it said.
        form->WebUpdateWizard1.SetHost(&host);
        // Runs for every wizard window the button opens; window is valid only between this call
        // and the finished signal, which sets it back to null.
        form->WebUpdateWizard1.OnWindowCreated = [this](TWUWIZ& w) {
            window = &w;
            QObject::connect(w.PageControl1, &QTabWidget::currentChanged,
                             [this](int page) { pages.push_back(page); });
            // The last page and texts are copied here because the tests read them after RunUpdate
            // returns, when window is already null.
            QObject::connect(&w, &QDialog::finished, [this, &w] {
                lastPage = w.CurrentPage();
                versionText = w.VersionInfoLabel->text();
                controlButton = w.ControlButton->text();
                window = nullptr;
            });
            // A zero-delay timer starts the script only once the wizard's own event loop runs, so
            // the script can wait on and click widgets of the shown window.
            if (script) {
                QTimer::singleShot(0, &w, [this, &w] { script(w); });
            }
        };
    }

    // Presses the button and returns when the wizard has closed.
    void RunUpdate() { form->RzButton1->click(); }

    // Types a surname and a locality, presses the search button and counts a hit only if the
    // viewer is shown and its source holds the surname as Cp gives it; a hidden viewer means no
    // hit.
    bool SearchFinds(const char* surname, const char* locality) {
        form->EditNazwisko->setText(U(surname));
        form->EditMiasto->setEditText(U(locality));
        form->SzkuajIndywButton->click();
        return !form->HTMLViewer1->isHidden() &&
               form->HTMLViewer1->Source().find(Cp(surname)) != std::string::npos;
    }

    NoDialogs dialogs;
    NoStarter starter;
    RecordingHost host;
    std::unique_ptr<TMainForm> form;
    TWUWIZ* window = nullptr;
    // Steps a test runs inside the open wizard; an empty script, or one that returns at once,
    // leaves the run to the wizard's own settings.
    std::function<void(TWUWIZ&)> script;
    // Every page index the tab widget switched to, in order, from window creation on.
    std::vector<int> pages;
    int lastPage = -1;
    QString versionText;
    QString controlButton;
};

TEST_F(WizardHttpTest, TheButtonRunsTheWholeUpdateAndTheNewDataIsSearchedAtOnce) {
    // The second entry carries hidden=1; it must still be downloaded, as the check on
    // miejscowosci.dat below shows.
    PublishControl(kNewerDate, {"baza.dat|descr=Baza abonentów", "miejscowosci.dat|hidden=1"});
    // The surname and locality are absent before the update, so finding them afterwards shows the
    // form reloaded its data.
    ASSERT_FALSE(SearchFinds("ZIELIŃSKA", "Nowogród"));
    ASSERT_EQ(form->EditMiasto->findText(U("Nowogród")), -1);
    // Clears whatever the failed search said, so the empty check below concerns only the update.
    dialogs.messages.clear();

    RunUpdate();

    // No script: the button alone carries the wizard through these pages to the last one, the same
    // sequence the window test expects under auto-run.
    EXPECT_EQ(pages, (std::vector<int>{1, 4, 5, 6}));
    EXPECT_EQ(lastPage, kPageDone);
    // The version text is a fixed heading and the current version, then a blank line and the
    // control file's descr.
    EXPECT_TRUE(versionText.startsWith(U("Dostępna jest nowa wersja :\nBieżąca wersja : ")));
    EXPECT_TRUE(versionText.endsWith(U("\n\nNowe dane")));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
    EXPECT_EQ(DataFile("miejscowosci.dat"), kNewLocalities);
    // The main window reloaded its lists; the search reads the new table.
    EXPECT_NE(form->EditMiasto->findText(U("Nowogród")), -1);
    EXPECT_TRUE(SearchFinds("ZIELIŃSKA", "Nowogród"));
}

TEST_F(WizardHttpTest, ALicenceStopsOnItsPageAndRefusingItChangesNothing) {
    Publish("eula.txt", Lines({"Umowa licencyjna", "Zażółć gęślą jaźń"}));
    // The [eula] section names the published licence file without a pin, and this control file is
    // not signed.
    PublishControl(kNewerDate, {"baza.dat"}, "[eula]\r\nfile=" + Address("eula.txt") + "\r\n");
    // The whole data folder, log included, is compared after the run.
    const auto before = Snapshot();
    script = [&](TWUWIZ& w) {
        // The licence button becomes enabled once the page is filled; the run then waits there for
        // a choice.
        ASSERT_TRUE(WaitFor([&] { return w.EULAButton->isEnabled(); }));
        EXPECT_EQ(w.CurrentPage(), kPageLicense);
        EXPECT_EQ(w.EULAMemo->toPlainText(), U("Umowa licencyjna\nZażółć gęślą jaźń"));
        EXPECT_EQ(w.EULAButton->text(), U("Następny"));
        // Pressing Next with neither option chosen leaves the wizard on the licence page.
        w.EULAButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageLicense);
        // Refusing turns the button into an exit, and pressing it ends the wizard on the licence
        // page.
        w.RNoAccept->click();
        EXPECT_EQ(w.EULAButton->text(), U("Wyjdź"));
        w.EULAButton->click();
    };
    RunUpdate();
    EXPECT_EQ(lastPage, kPageLicense);
    EXPECT_EQ(Snapshot(), before);
}

// The window says what it refused to do on an unsigned server's word, and the data comes.
TEST_F(WizardHttpTest, AnUnsignedServersProgramsAreRefusedAndSaidWhileTheDataComes) {
    // An unsigned control file asks for programs before and after the update; each is refused with
    // its own message, in that order, while baza.dat is still replaced.
    PublishControl(kNewerDate, {"baza.dat"},
                   "[action]\r\nrunbefore=przed.sh\r\nrunafter=po.sh\r\n");
    RunUpdate();
    EXPECT_EQ(lastPage, kPageDone);
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
    // Exactly one message per refused program, and no other.
    ASSERT_EQ(host.messages.size(), 2) << host.messages.join('|').toStdString();
    EXPECT_TRUE(host.messages[0].startsWith(
        U("Odmówiono: uruchomienie programu przed aktualizacją (przed.sh), bo plik sterujący "
          "nie ma sprawdzonego podpisu operatora")))
        << host.messages[0].toStdString();
    EXPECT_TRUE(host.messages[1].startsWith(U("Odmówiono: uruchomienie programu po aktualizacji")))
        << host.messages[1].toStdString();
}

// A signed update whose licence is not the one published installs nothing and says why.
TEST_F(WizardHttpTest, ALicenceThatCannotBeShownAsPublishedEndsTheUpdate) {
    UseOperatorKey();
    Publish("eula.txt", Lines({"Inna umowa"}));
    // baza.dat is pinned to its published content, but the licence pin is for a text other than
    // the served one, so the fetched licence cannot match it.
    PublishControl(kNewerDate, {"baza.dat|" + Pin(kNewBaza)},
                   "[eula]\r\nfile=" + Address("eula.txt") + "\r\n" +
                       Pin(Lines({"Umowa licencyjna"})) + "\r\n");
    SignControl();
    const auto before = Snapshot();
    RunUpdate();
    // The mismatch ends the run before the licence page is shown.
    EXPECT_NE(lastPage, kPageLicense);
    ASSERT_EQ(host.messages.size(), 1) << host.messages.join('|').toStdString();
    EXPECT_TRUE(host.messages[0].startsWith(
        U("Nie udało się pobrać licencji tej aktualizacji w postaci, w jakiej ją opublikowano")))
        << host.messages[0].toStdString();
    auto after = Snapshot();
    // WUPDATE.LOG may change; every other file must be as before, so nothing was installed.
    std::erase_if(after, [](const auto& file) { return file.first == "WUPDATE.LOG"; });
    EXPECT_EQ(after, before);
}

TEST_F(WizardHttpTest, AWhatsNewTextInWindows1250IsShownAndAFailingOneIsSkipped) {
    Publish("nowosci.txt", Lines({"Nowości w spisie: Łęczyca"}));
    // First a published text, then an address with nothing behind it.
    for (const bool fails : {false, true}) {
        const std::string address = Address(fails ? "brak.txt" : "nowosci.txt");
        PublishControl(kNewerDate, {"baza.dat"}, "[whatsnew]\r\nfile=" + address + "\r\n");
        pages.clear();
        QString shown;
        // Without auto-run the script moves through the pages by hand.
        form->WebUpdateWizard1.SetAutoRun(false);
        script = [&](TWUWIZ& w) {
            ASSERT_TRUE(WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); }));
            // From the version page the control button goes to what's new when a text was fetched,
            // and straight to the components page when the fetch failed, which pages.back checks.
            w.ControlButton->click();
            shown = w.WhatsNewMemo->toPlainText();
            // Rejecting closes the wizard before any download, so baza.dat keeps its old content
            // after both runs.
            w.reject();
        };
        RunUpdate();
        EXPECT_EQ(pages.back(), fails ? kPageComponents : kPageWhatsNew);
        EXPECT_EQ(shown, fails ? QString() : U("Nowości w spisie: Łęczyca"));
    }
    EXPECT_EQ(DataFile("baza.dat"), kOldBaza);
}

TEST_F(WizardHttpTest, TheVersionTextIsShownWholeWithinItsWidth) {
    std::string pageLong;
    // Builds "zmiana 1, zmiana 2, ..., zmiana 150.", text long enough to be taller than the page.
    for (int i = 1; i <= 150; ++i) {
        pageLong += "zmiana " + std::to_string(i) + (i < 150 ? ", " : ".");
    }
    // The last case is one word that cannot be broken, the only case in which the label may grow
    // past its width of 300.
    const struct {
        const char* name;
        std::string descr;
        bool scrolls;  // taller than the page: the area around the label scrolls
    } cases[] = {
        {"short", "Nowe dane", false},
        {"longer than the label's width",
         Cp("Dane na styczeń: nowi abonenci w Nowogrodzie, zmienione numery w Wrzosogrodzie i "
            "poprawione adresy firm."),
         false},
        {"longer than the page", pageLong, true},
        {"a word wider than the label",
         "http://aktualizacje.example.net/softupdate/spisotek/" + std::string(60, 'x'), false},
    };
    form->WebUpdateWizard1.SetAutoRun(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case republishes the control file with only descr changed.
        PublishControl("date=01/01/2099\r\nlocalversion={APP}\\baza.dat\r\ndescr=" + c.descr,
                       {"baza.dat"});
        script = [&](TWUWIZ& w) {
            ASSERT_TRUE(WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); }));
            const QLabel* label = w.VersionInfoLabel;
            EXPECT_TRUE(label->text().endsWith(FromCp1250(c.descr)));
            EXPECT_TRUE(label->wordWrap());
            // The space the text takes when wrapped at 300 pixels with no height limit; it is
            // wider than 300 only when one word cannot be broken, as in the last case.
            const QRect needed =
                QFontMetrics(label->font())
                    .boundingRect(QRect(0, 0, 300, 100000),
                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text());
            // 300 wide as the design makes it, wider only for a word that is; every line
            // of the text inside the label.
            EXPECT_EQ(label->width(), std::max(300, needed.width()));
            EXPECT_GE(label->height(), needed.height());
            // Every part of the label on screen or scrolled to, above the button.
            const QScrollArea* area = w.VersionInfoArea;
            const QSize shown = area->viewport()->size();
            // Both scroll ranges are exactly the part of the label beyond the viewport, and zero
            // when it fits.
            EXPECT_EQ(area->verticalScrollBar()->maximum(),
                      std::max(0, label->height() - shown.height()));
            EXPECT_EQ(area->horizontalScrollBar()->maximum(),
                      std::max(0, label->width() - shown.width()));
            // Of the four cases, only the page-long text makes the area scroll vertically.
            EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.scrolls);
            EXPECT_LE(area->geometry().bottom(), w.ControlButton->geometry().top());
            w.reject();
        };
        RunUpdate();
    }
}

TEST_F(WizardHttpTest, NoControlFileOrNoServerWaitsOnTheVersionPageSayingWhy) {
    const struct {
        bool serverDown;
        const char* reason;
    } cases[] = {
        {false, "Na serwerze nie ma pliku, którego wymaga aktualizacja (HTTP 404)."},
        {true,
         "Serwer aktualizacji nie odpowiada: jest wyłączony, nieosiągalny albo adres w "
         "spisotek.ini jest błędny."},
    };
    // No control file is published in this test, so with the server up the request for it answers
    // 404; the second case stops the server for good.
    for (const auto& c : cases) {
        if (c.serverDown) {
            server_->Stop();
        }
        const auto before = Snapshot();
        bool waited = false;
        script = [&](TWUWIZ& w) {
            ASSERT_TRUE(WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); }));
            // Waits three pauses, well past the point where a run would go on by itself, before
            // checking that the window is still on the version page.
            WaitFor([] { return false; }, 3 * TWUWIZ::kPauseMs);
            waited = w.isVisible() && w.CurrentPage() == kPageVersion;
            w.ControlButton->click();
        };
        RunUpdate();
        EXPECT_TRUE(waited);
        EXPECT_EQ(lastPage, kPageVersion);
        // A fixed first line, then the reason for the failure.
        EXPECT_EQ(versionText, U("Nie można połączyć sie z serwerem nie znaleziono serwera ...\n") +
                                   U(c.reason));
        EXPECT_EQ(controlButton, U("Wyjdź"));
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(WizardHttpTest, SettingsChangedWhileTheWindowIsOpenCountAtTheNextUpdate) {
    // The window was made (and read spisotek.ini) before any of these changes.
    PublishControl("date=01/01/2001\r\nlocalversion={APP}\\baza.dat", {"baza.dat"});
    // A newer control file under another name, with a file beside it that is not a valid
    // signature.
    const std::string newer =
        "[update]\r\ndate=01/01/2099\r\nlocalversion={APP}\\baza.dat\r\n[files]\r\ncount=1\r\n"
        "[file1]\r\nurl=" +
        Address("baza.dat") + "\r\n";
    Publish("inny.inf", newer);
    Publish("inny.inf.sig", "not a signature\n");
    // Data files, without the log and without the ini the test rewrites itself.
    auto dataFiles = [this] {
        auto files = Snapshot();
        std::erase_if(files, [](const auto& file) {
            return file.first == "WUPDATE.LOG" || file.first == "spisotek.ini";
        });
        return files;
    };
    const struct {
        const char* name;
        std::string ini;
        const char* versionText;
        bool updated;
    } cases[] = {
        {"a key added: the unsigned control file is refused",
         "[update]\r\nurl=" + Address("inny.inf") + "\r\npublickey=" + std::string(64, 'a') +
             "\r\n",
         "Aktualizacja odrzucona: plik sterujący na serwerze nie ma ważnego podpisu operatora lub "
         "jest starszy od już przyjętego.",
         false},
        {"another address", "[update]\r\nurl=" + Address("inny.inf") + "\r\n", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written after the form and its wizard already exist; the next RunUpdate must use the new
        // settings.
        WriteDataFile("spisotek.ini", c.ini);
        const auto before = dataFiles();
        script = [&](TWUWIZ& w) {
            // The updated case needs no script: the run goes on by itself to the last page.
            if (c.updated) {
                return;
            }
            ASSERT_TRUE(WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); }));
            w.ControlButton->click();
        };
        RunUpdate();
        if (c.updated) {
            EXPECT_EQ(lastPage, kPageDone);
            EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
        } else {
            EXPECT_EQ(lastPage, kPageVersion);
            EXPECT_EQ(versionText, U(c.versionText));
            EXPECT_EQ(dataFiles(), before);
        }
    }
}

TEST_F(WizardHttpTest, NoNewerVersionSaysSoAndFetchesNothing) {
    // A control file dated older than the local data: the wizard stops on the version page with an
    // exit button and fetches nothing.
    PublishControl("date=01/01/2001\r\nlocalversion={APP}\\baza.dat", {"baza.dat"});
    RunUpdate();
    EXPECT_EQ(lastPage, kPageVersion);
    EXPECT_EQ(versionText, U("Nowa wersja nie jest dostępna."));
    EXPECT_EQ(controlButton, U("Wyjdź"));
    EXPECT_EQ(DataFile("baza.dat"), kOldBaza);
}

TEST_F(WizardHttpTest, AFailingDownloadSaysWhyAndReplacesNothing) {
    // Data files without the log, which the failure cases write to.
    auto dataFiles = [this] {
        auto files = Snapshot();
        std::erase_if(files, [](const auto& file) { return file.first == "WUPDATE.LOG"; });
        return files;
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* reason;
        const char* logLine;  // in WUPDATE.LOG; none when null
    } cases[] = {
        {"a file missing on the server",
         [this] {
             // brak.dat is listed but never published, so the server answers 404 for it.
             PublishControl(kNewerDate, {"baza.dat", "miejscowosci.dat", "brak.dat"});
         },
         "Na serwerze nie ma pliku, którego wymaga aktualizacja (HTTP 404).", nullptr},
        {"a file changed after it was published", [this] { PublishChangedBaza(kNewerDate); },
         "Pobrany plik różni się od opublikowanego przez operatora (suma kontrolna się nie "
         "zgadza).",
         "does not match its sha256"},
        {"the server drops the connection mid-download", [this] { PublishDroppedBaza(kNewerDate); },
         "Serwer przerwał połączenie w trakcie pobierania pliku.",
         "Connection lost while downloading "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        ::unlink(Data("WUPDATE.LOG").c_str());
        host.messages.clear();
        const auto before = dataFiles();
        RunUpdate();
        // One message: the fixed heading, then the reason.
        EXPECT_EQ(host.messages, QStringList{U("Błąd podczas aktualizacji\n") + U(c.reason)});
        EXPECT_EQ(lastPage, kPageDownload);
        // Nothing in the data folder changed, not even files that downloaded fine before the
        // failing one.
        EXPECT_EQ(dataFiles(), before);
        const std::string log = DataFile("WUPDATE.LOG").value_or("");
        if (c.logLine != nullptr) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        }
    }
}

TEST_F(WizardHttpTest, CancelDuringASlowDownloadKeepsTheOldData) {
    spisotek::testing::HttpRoute slow;
    // Sent in 1000-byte chunks 20 ms apart, the 200000 padding bytes alone take about 4 seconds,
    // so the cancel lands well inside the file.
    slow.body = kNewBaza + std::string(200000, 'x');
    slow.chunkSize = 1000;
    slow.chunkDelayMs = 20;
    server_->SetRoute("/softupdate/spisotek/baza.dat", slow);
    PublishControl(kNewerDate, {"baza.dat|filesize=201000"});
    const auto before = Snapshot();
    form->WebUpdateWizard1.SetAutoRun(false);
    bool cancelled = false;
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); }));
        w.ControlButton->click();
        ASSERT_EQ(w.CurrentPage(), kPageComponents);
        // poll is destroyed when the script returns, so it fires only while the FilesButton click
        // below is still in progress.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Cancels only once bytes of the file have arrived and the button is enabled, so the
            // cancel interrupts the download itself.
            if (w.FileProgress->value() > 0 && w.CancelButton->isEnabled()) {
                EXPECT_EQ(w.FileLabel->text(), U("baza.dat"));
                EXPECT_GT(w.TotalProgress->value(), 0);
                w.CancelButton->click();
                cancelled = true;
                poll.stop();
            }
        });
        poll.start();
        w.FilesButton->click();
    };
    RunUpdate();
    EXPECT_TRUE(cancelled);
    EXPECT_NE(lastPage, kPageDone);
    // A cancel is reported as a cancel, and the whole data folder, log included, is as before.
    EXPECT_EQ(host.messages, QStringList{U("Aktualizacja została anulowana.")});
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(WizardHttpTest, CancelWorksWhileTheServerStallsMidDownload) {
    spisotek::testing::HttpRoute stalled;
    // The server sends 5000 bytes of a claimed 100000 and then nothing more.
    stalled.body = std::string(5000, 'x');
    stalled.claimedLength = 100000;
    stalled.stallAfterBody = true;
    server_->SetRoute("/softupdate/spisotek/baza.dat", stalled);
    PublishControl(kNewerDate, {"baza.dat|filesize=100000"});
    const auto before = Snapshot();
    form->WebUpdateWizard1.SetAutoRun(false);
    bool cancelled = false;
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); }));
        w.ControlButton->click();
        QTimer poll;
        poll.setInterval(50);
        QElapsedTimer stalledFor;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Nothing to do until all 5000 sent bytes show in the progress bar.
            if (w.FileProgress->value() < 5000) {
                return;
            }
            // The first tick at 5000 starts the clock; once half a second has passed with the
            // download stuck, the cancel must still get through.
            if (!stalledFor.isValid()) {
                stalledFor.start();
            } else if (stalledFor.elapsed() > 500) {
                // The window still answers while no byte arrives.
                EXPECT_EQ(w.CurrentPage(), kPageDownload);
                w.CancelButton->click();
                cancelled = true;
                poll.stop();
            }
        });
        poll.start();
        w.FilesButton->click();
    };
    RunUpdate();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(host.messages, QStringList{U("Aktualizacja została anulowana.")});
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace spisotek::wizard::testing
