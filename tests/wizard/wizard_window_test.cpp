// The wizard window on the offscreen platform, driven through an engine with
// scripted answers: every page, transition and failure path the window has.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <stdexcept>

#include "webupdate/session/update_settings.h"
#include "wizard/web_update_wizard.h"
#include "wizard/wuwiz.h"
#include "wizard_test_support.h"

namespace spisotek::wizard::testing {
namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// What the window showed when it closed.
struct Final {
    int page = -1;
    QString versionInfo;
    QString controlButton;
    QString restartButton;
    QString label8;
    QString fileLabel;
    int fileProgress = -1;
    int totalProgress = -1;
    int totalMaximum = -1;
};

// Drives a real wizard and window against a scripted engine; auto-start and auto-run are on unless
// a test turns them off, and a script, when set, runs inside the open window.
class WizardWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed download puts the data folder back as it was: it must be
        // the test's own.
        ASSERT_TRUE(folder.isValid());
        engine.SetDataFolder(folder.path().toStdString());
        wizard.SetWebUpdate(&engine);
        wizard.SetHost(&host);
        wizard.SetAutoStart(true);
        wizard.SetAutoRun(true);
        wizard.SetCaption(U("Aktualizacja Książki telefonicznej"));
        // Same hooks as the HTTP tests, plus a fuller snapshot and the closed flag.
        wizard.OnWindowCreated = [this](TWUWIZ& w) {
            window = &w;
            QObject::connect(w.PageControl1, &QTabWidget::currentChanged,
                             [this](int page) { pages.push_back(page); });
            QObject::connect(&w, &QDialog::finished, [this, &w] {
                final.page = w.CurrentPage();
                final.versionInfo = w.VersionInfoLabel->text();
                final.controlButton = w.ControlButton->text();
                final.restartButton = w.RestartButton->text();
                final.label8 = w.Label8->text();
                final.fileLabel = w.FileLabel->text();
                final.fileProgress = w.FileProgress->value();
                final.totalProgress = w.TotalProgress->value();
                final.totalMaximum = w.TotalProgress->maximum();
                closed = true;
            });
            // The script runs from a zero-delay timer, once the window's event loop is going.
            if (script) {
                QTimer::singleShot(0, &w, [this, &w] { script(w); });
            }
        };
    }

    // Execute returns only after the window has closed; closed proves that finished fired and that
    // final holds the window's last state.
    void Run() {
        wizard.Execute();
        window = nullptr;
        ASSERT_TRUE(closed);
    }

    // The start step has run and filled the version page.
    static bool WaitForVersionText(TWUWIZ& w) {
        return WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); });
    }

    // window is null before the window exists and after Run, so the wait checks it first.
    bool WaitForPage(int page) {
        return WaitFor([&] { return window != nullptr && window->CurrentPage() == page; });
    }

    QTemporaryDir folder;
    ScriptedEngine engine;
    RecordingHost host;
    TWebUpdateWizard wizard;
    TWUWIZ* window = nullptr;
    std::function<void(TWUWIZ&)> script;
    std::vector<int> pages;
    Final final;
    bool closed = false;
};

TEST_F(WizardWindowTest, LayoutTextsAndFontOfANewWindow) {
    // Without auto-start nothing calls the engine, which the empty step list at the end confirms.
    wizard.SetAutoStart(false);
    script = [this](TWUWIZ& w) {
        EXPECT_EQ(w.CurrentPage(), kPageStart);
        EXPECT_EQ(w.size(), QSize(474, 284));
        EXPECT_EQ(w.windowTitle(), U("Aktualizacja Książki telefonicznej"));
        EXPECT_EQ(w.font().family(), U("Verdana"));
        EXPECT_TRUE(w.font().bold());
        EXPECT_EQ(w.Shape1->geometry(), QRect(2, 1, 471, 281));
        EXPECT_EQ(w.Billboard->geometry(), QRect(9, 27, 116, 201));
        EXPECT_EQ(w.Billboard->pixmap().size(), QSize(116, 201));
        EXPECT_EQ(w.PageControl1->geometry(), QRect(136, 8, 329, 265));
        EXPECT_EQ(w.PageControl1->count(), 7);
        // The tab bar is hidden, so only the wizard's own code changes pages.
        EXPECT_FALSE(w.PageControl1->tabBar()->isVisible());
        // All seven page buttons sit at one spot, each on its own page.
        for (QPushButton* button : {w.StartButton, w.ControlButton, w.NewButton, w.EULAButton,
                                    w.FilesButton, w.CancelButton, w.RestartButton}) {
            EXPECT_EQ(button->geometry(), QRect(224, 224, 91, 25)) << button->text().toStdString();
        }
        EXPECT_TRUE(w.StartButton->isDefault());
        EXPECT_EQ(w.WelcomeLabel->geometry(), QRect(0, 24, 263, 28));
        EXPECT_EQ(w.WhatsNewMemo->geometry(), QRect(0, 24, 313, 193));
        EXPECT_EQ(w.EULAMemo->geometry(), QRect(0, 24, 313, 193));
        EXPECT_TRUE(w.WhatsNewMemo->isReadOnly());
        EXPECT_EQ(w.RAccept->geometry(), QRect(1, 220, 224, 17));
        EXPECT_EQ(w.RNoAccept->geometry(), QRect(1, 238, 224, 17));
        EXPECT_FALSE(w.RAccept->isChecked());
        EXPECT_FALSE(w.RNoAccept->isChecked());
        EXPECT_FALSE(w.EULAButton->isEnabled());
        EXPECT_EQ(w.CheckListBox1->geometry(), QRect(0, 24, 313, 193));
        EXPECT_EQ(w.FileProgress->geometry(), QRect(0, 80, 313, 17));
        EXPECT_EQ(w.TotalProgress->geometry(), QRect(0, 160, 313, 17));
        EXPECT_EQ(w.FileLabel->pos(), QPoint(152, 56));
        EXPECT_EQ(w.Label8->pos(), QPoint(0, 96));

        const std::pair<QWidget*, const char*> texts[] = {
            {w.WelcomeLabel, "Naciśnij START, aby sprawdzić aktualizacje"},
            {w.StartButton, "Start"},
            {w.ControlButton, "Pobierz"},
            {w.Label1, "Co jest nowego"},
            {w.NewButton, "Następny"},
            {w.Label2, "Licencja"},
            {w.RAccept, "Akceptuję"},
            {w.RNoAccept, "Nie akceptuję"},
            {w.EULAButton, "Następny"},
            {w.Label3, "Dostępne komponenty aplikacji"},
            {w.FilesButton, "Następny"},
            {w.Label4, "Pobieram pliki"},
            {w.Label5, "Pobieram plik"},
            {w.Label6, "Total"},
            {w.CancelButton, "Anuluj"},
            {w.Label7, "Zakończono pobieranie aktualizacji ..."},
            {w.Label8, "Naciśniej RESTART, aby zrestartować aplikację."},
            {w.RestartButton, "Restart"},
        };
        for (const auto& [widget, text] : texts) {
            // Reads the text from a label or, failing that, from a button.
            const QString shown = qobject_cast<QLabel*>(widget)
                                      ? qobject_cast<QLabel*>(widget)->text()
                                      : qobject_cast<QAbstractButton*>(widget)->text();
            EXPECT_EQ(shown, U(text));
        }
        EXPECT_TRUE(w.VersionInfoLabel->text().isEmpty());
        w.reject();
    };
    Run();
    EXPECT_TRUE(engine.Steps().empty());
}

TEST_F(WizardWindowTest, WithoutABorderTheWindowIsTheFrameAndTheGivenBillboardIsShown) {
    wizard.SetAutoStart(false);
    // Without a border the window is the 473 by 283 frame itself, one pixel smaller each way than
    // the framed 474 by 284.
    wizard.SetBorderStyle(bsNone);
    QPixmap picture(50, 60);
    picture.fill(Qt::red);
    // A given picture replaces the default billboard, at its own 50 by 60 size.
    wizard.SetBillBoard(picture);
    script = [](TWUWIZ& w) {
        EXPECT_EQ(w.size(), QSize(473, 283));
        EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(w.Billboard->pixmap().size(), QSize(50, 60));
        EXPECT_EQ(w.Billboard->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
        w.reject();
    };
    Run();
}

TEST_F(WizardWindowTest, AutoRunGoesFromActivationToTheLastPageWithoutAClick) {
    // The total bar's maximum of 4000 is 3000 plus 1000, so the hidden firmy.dat counts toward it
    // as well as being downloaded.
    engine.files = {{"baza.dat", false, false, 3000}, {"firmy.dat", true, false, 1000}};
    engine.download = [](ScriptedEngine& e) { return SlowDownload(e, 2, 10); };
    int successes = 0;
    engine.OnSuccess = [&](TWebUpdate&) { ++successes; };
    Run();
    // Auto-run moves through these pages by itself and calls each engine step once, in this order.
    EXPECT_EQ(pages, (std::vector<int>{1, 4, 5, 6}));
    EXPECT_EQ(engine.Steps(),
              (std::vector<std::string>{"StartConnection", "ReadControlFile", "CheckVersion",
                                        "ProcessActions", "GetWhatsNew", "GetEULA", "BuildFileList",
                                        "CheckFileList", "DownloadFiles", "FinishUpdate"}));
    EXPECT_EQ(engine.downloaded, (std::vector<std::string>{"baza.dat", "firmy.dat"}));
    EXPECT_EQ(final.page, kPageDone);
    // On the last page the control button shows its first caption again.
    EXPECT_EQ(final.controlButton, U("Pobierz"));
    // Nothing to restart: the restart button leaves, and its hint is gone.
    EXPECT_EQ(final.restartButton, U("Wyjdź"));
    EXPECT_TRUE(final.label8.isEmpty());
    // The file label shows the last file downloaded.
    EXPECT_EQ(final.fileLabel, U("firmy.dat"));
    EXPECT_EQ(final.totalMaximum, 4000);
    EXPECT_EQ(final.totalProgress, 4000);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(engine.UpdateUpdate(), wuuSilent);
    EXPECT_EQ(engine.Count("RestartApplication"), 0);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(WizardWindowTest, AutoRunRestartsWhenTheApplicationMustBeReplaced) {
    engine.files = {{"spisotek"}};
    // restartNeeded makes the last page offer a restart, which auto-run calls once.
    engine.restartNeeded = true;
    // The restart hands over and ends the program; here it only closes the wizard.
    engine.OnAppDoClose = nullptr;
    script = [this](TWUWIZ& w) {
        // After the restart call the window is still open on the last page, with the restart hint.
        ASSERT_TRUE(WaitFor([&] { return engine.Count("RestartApplication") == 1; }));
        EXPECT_EQ(w.CurrentPage(), kPageDone);
        EXPECT_EQ(w.RestartButton->text(), U("Restart"));
        EXPECT_TRUE(w.RestartButton->isEnabled());
        EXPECT_EQ(w.Label8->text(), U("Naciśniej RESTART, aby zrestartować aplikację."));
        w.reject();
    };
    Run();
}

TEST_F(WizardWindowTest, ALicenceStopsTheRunUntilTheUserChooses) {
    engine.eula = TextLines{Cp("Licencja użytkownika"), "2"};
    engine.files = {{"baza.dat"}};
    bool checked = false;
    script = [&](TWUWIZ& w) {
        // Under auto-run the licence page is reached by itself, and its button becomes enabled
        // there.
        ASSERT_TRUE(WaitForPage(kPageLicense));
        ASSERT_TRUE(WaitFor([&] { return w.EULAButton->isEnabled(); }));
        // Give the run time to go on by itself if it wrongly would.
        WaitFor([] { return false; }, 600);
        EXPECT_EQ(w.CurrentPage(), kPageLicense);
        EXPECT_EQ(w.EULAButton->text(), U("Następny"));
        EXPECT_EQ(w.EULAMemo->toPlainText(), U("Licencja użytkownika\n2"));
        // Next without a choice keeps the wizard open on the licence page.
        w.EULAButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageLicense);
        EXPECT_TRUE(w.isVisible());
        w.RNoAccept->click();
        EXPECT_EQ(w.EULAButton->text(), U("Wyjdź"));
        // The exit caption keeps the button's right edge at 314, which is x 224 plus width 91
        // minus one.
        EXPECT_EQ(w.EULAButton->geometry().right(), 314);
        // Switching back to accept restores Next, so the caption follows the current choice.
        w.RAccept->click();
        EXPECT_EQ(w.EULAButton->text(), U("Następny"));
        w.RNoAccept->click();
        checked = true;
        // Leaving after refusing ends the run before any file list is built.
        w.EULAButton->click();
    };
    Run();
    EXPECT_TRUE(checked);
    EXPECT_EQ(final.page, kPageLicense);
    EXPECT_EQ(engine.Count("BuildFileList"), 0);
    EXPECT_EQ(engine.Count("DownloadFiles"), 0);
    EXPECT_GE(engine.Count("StopConnection"), 2);
}

TEST_F(WizardWindowTest, WithoutAutoRunTheLicenceButtonWaitsForAChoiceThenAcceptGoesOn) {
    // Without auto-run each page waits for its button; the licence button stays disabled until an
    // option is picked.
    wizard.SetAutoRun(false);
    engine.whatsNew = TextLines{"nowe"};
    engine.eula = TextLines{"licencja"};
    engine.files = {{"baza.dat"}};
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitForVersionText(w));
        w.ControlButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageWhatsNew);
        EXPECT_EQ(w.WhatsNewMemo->toPlainText(), U("nowe"));
        w.NewButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageLicense);
        EXPECT_FALSE(w.EULAButton->isEnabled());
        w.RAccept->click();
        EXPECT_TRUE(w.EULAButton->isEnabled());
        w.EULAButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageComponents);
        EXPECT_TRUE(w.FilesButton->isEnabled());
        w.FilesButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageDone);
        w.RestartButton->click();
    };
    Run();
    // Clicking through gives the same steps in the same order as auto-run.
    EXPECT_EQ(engine.Steps(),
              (std::vector<std::string>{"StartConnection", "ReadControlFile", "CheckVersion",
                                        "ProcessActions", "GetWhatsNew", "GetEULA", "BuildFileList",
                                        "CheckFileList", "DownloadFiles", "FinishUpdate"}));
}

TEST_F(WizardWindowTest, HiddenEntriesAreNotListedMandatoryOnesStayCheckedUncheckedOnesGo) {
    wizard.SetAutoRun(false);
    // Four entries, the second hidden and the third mandatory, so three are listed: Dane, Książka
    // and Obrazki.
    engine.files = {{"Dane"}, {"ukryty", true}, {Cp("Książka"), false, true}, {"Obrazki"}};
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitForVersionText(w));
        w.ControlButton->click();
        ASSERT_EQ(w.CurrentPage(), kPageComponents);
        ASSERT_EQ(w.CheckListBox1->count(), 3);
        const char* expected[] = {"Dane", "Książka", "Obrazki"};
        for (int i = 0; i < 3; ++i) {
            QListWidgetItem* item = w.CheckListBox1->item(i);
            EXPECT_EQ(item->text(), U(expected[i]));
            EXPECT_EQ(item->checkState(), Qt::Checked);
        }
        // The mandatory entry, listed second, can be neither unchecked nor used.
        EXPECT_FALSE(w.CheckListBox1->item(1)->flags() & Qt::ItemIsUserCheckable);
        EXPECT_FALSE(w.CheckListBox1->item(1)->flags() & Qt::ItemIsEnabled);
        EXPECT_TRUE(w.CheckListBox1->item(2)->flags() & Qt::ItemIsUserCheckable);
        // Unchecking Obrazki leaves Dane, the hidden ukryty and Książka to download, in their
        // original order.
        w.CheckListBox1->item(2)->setCheckState(Qt::Unchecked);
        w.FilesButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageDone);
        w.RestartButton->click();
    };
    Run();
    EXPECT_EQ(engine.downloaded, (std::vector<std::string>{"Dane", "ukryty", Cp("Książka")}));
}

TEST_F(WizardWindowTest, EveryEntryHiddenGoesOnToTheDownloadWithoutAClick) {
    wizard.SetAutoRun(false);
    // With every entry hidden there is nothing to choose, so the control button leads straight to
    // the last page.
    engine.files = {{"a", true}, {"b", true}};
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitForVersionText(w));
        w.ControlButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageDone);
        w.RestartButton->click();
    };
    Run();
    EXPECT_EQ(engine.downloaded, (std::vector<std::string>{"a", "b"}));
}

TEST_F(WizardWindowTest, ThousandsOfEntriesAndAHugeWhatsNewTextAreShownWhole) {
    wizard.SetAutoRun(false);
    constexpr int kEntries = 5000;
    constexpr int kLines = 100000;
    // Odd-numbered entries are hidden, so 2500 of the 5000 are listed and the last one listed is
    // plik4998.
    for (int i = 0; i < kEntries; ++i) {
        engine.files.push_back({"plik" + std::to_string(i), i % 2 == 1});
    }
    engine.whatsNew = TextLines(kLines, Cp("Zażółć gęślą jaźń, wiersz pełen polskich liter"));
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitForVersionText(w));
        w.ControlButton->click();
        ASSERT_EQ(w.CurrentPage(), kPageWhatsNew);
        // All 100000 lines of what's new are in the memo, down to the last one.
        EXPECT_EQ(w.WhatsNewMemo->document()->blockCount(), kLines);
        EXPECT_EQ(w.WhatsNewMemo->document()->lastBlock().text(),
                  U("Zażółć gęślą jaźń, wiersz pełen polskich liter"));
        w.NewButton->click();
        ASSERT_EQ(w.CheckListBox1->count(), kEntries / 2);
        EXPECT_EQ(w.CheckListBox1->item(kEntries / 2 - 1)->text(),
                  U(("plik" + std::to_string(kEntries - 2)).c_str()));
        // Unchecking plik0 leaves 4999 downloads, the first of them plik1.
        w.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
        w.FilesButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageDone);
        w.RestartButton->click();
    };
    Run();
    ASSERT_EQ(engine.downloaded.size(), static_cast<size_t>(kEntries - 1));
    EXPECT_EQ(engine.downloaded.front(), "plik1");
}

TEST_F(WizardWindowTest, UncheckingEverythingEndsWithNoFilesFound) {
    wizard.SetAutoRun(false);
    engine.files = {{"a"}, {"b"}};
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitForVersionText(w));
        w.ControlButton->click();
        for (int i = 0; i < w.CheckListBox1->count(); ++i) {
            w.CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
        }
        // With nothing checked, pressing Next ends with a message while the wizard stays on the
        // components page.
        w.FilesButton->click();
    };
    Run();
    EXPECT_EQ(host.messages, QStringList{U("Nie znaleziono plików do skopiowania")});
    EXPECT_EQ(final.page, kPageComponents);
    EXPECT_EQ(engine.Count("DownloadFiles"), 0);
    // The engine's file list was emptied too, not only the window's list.
    EXPECT_EQ(engine.FileList().Count(), 0);
}

TEST_F(WizardWindowTest, NothingLeftAfterTheEngineChecksEndsWithNoFilesFound) {
    engine.files = {{"a"}};
    // Under auto-run the engine's own check empties the list, which ends the same way as
    // unchecking everything by hand.
    engine.checkKeepsNothing = true;
    Run();
    EXPECT_EQ(host.messages, QStringList{U("Nie znaleziono plików do skopiowania")});
    EXPECT_EQ(engine.Count("DownloadFiles"), 0);
    EXPECT_GE(engine.Count("StopConnection"), 2);
}

TEST_F(WizardWindowTest, AFailureWaitsOnTheVersionPageWhileOtherEndingsRunOn) {
    struct Case {
        const char* name;
        int startResult;
        int readResult;
        int checkResult;
        webupdate::UpdateFailure failure;  // what the engine noted
        const char* text;
        bool waits;  // for the user to press "Wyjdź"
    };
    // The first line of the version text follows from the step results and the second gives the
    // noted failure's reason; with no failure, nothing newer is a single line and the run does not
    // wait.
    const Case cases[] = {
        {"no connection",
         1,
         0,
         11,
         {webupdate::FailureCause::kOffline},
         "Nie można połączyć sie z serwerem\nKomputer nie ma połączenia z siecią.",
         true},
        {"server down",
         0,
         4,
         11,
         {webupdate::FailureCause::kCannotConnect},
         "Nie można połączyć sie z serwerem nie znaleziono serwera ...\nSerwer aktualizacji "
         "nie odpowiada: jest wyłączony, nieosiągalny albo adres w spisotek.ini jest błędny.",
         true},
        {"nothing on the server",
         0,
         4,
         11,
         {webupdate::FailureCause::kNotOnServer, 404},
         "Nie można połączyć sie z serwerem nie znaleziono serwera ...\nNa serwerze nie ma "
         "pliku, którego wymaga aktualizacja (HTTP 404).",
         true},
        {"refused without the operator's key",
         0,
         5,
         11,
         {webupdate::FailureCause::kUnsigned},
         "Nie można połączyć sie z serwerem nie znaleziono serwera ...\nPlik nie jest "
         "poświadczony podpisem operatora.",
         true},
        {"nothing newer", 0, 0, 7, {}, "Nowa wersja nie jest dostępna.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case, so its step counts start from zero.
        ScriptedEngine scripted;
        scripted.startResult = c.startResult;
        scripted.readResult = c.readResult;
        scripted.checkResult = c.checkResult;
        scripted.NoteFailure(c.failure);
        wizard.SetWebUpdate(&scripted);
        closed = false;
        bool waited = false;
        script = [&](TWUWIZ& w) {
            if (!c.waits) {
                return;
            }
            ASSERT_TRUE(WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); }));
            // Well past the pause after which a run goes on by itself.
            WaitFor([] { return false; }, 3 * TWUWIZ::kPauseMs);
            waited = w.isVisible() && w.CurrentPage() == kPageVersion;
            // The exit button has the focus while the window waits.
            EXPECT_TRUE(w.ControlButton->hasFocus());
            w.ControlButton->click();
        };
        wizard.Execute();
        ASSERT_TRUE(closed);
        EXPECT_EQ(waited, c.waits);
        EXPECT_EQ(final.page, kPageVersion);
        EXPECT_EQ(final.versionInfo, U(c.text));
        EXPECT_EQ(final.controlButton, U("Wyjdź"));
        // No failure case, and not the nothing-newer case either, reaches ProcessActions.
        EXPECT_EQ(scripted.Count("ProcessActions"), 0);
        EXPECT_GE(scripted.Count("StopConnection"), 2);
        // These endings show in the version text, never as a message.
        EXPECT_TRUE(host.messages.isEmpty());
    }
}

TEST_F(WizardWindowTest, AFailedDownloadSaysWhyAndReplacesNothingFurther) {
    const struct {
        webupdate::UpdateFailure failure;  // noted by the engine during the download
        const char* message;
    } cases[] = {
        {{webupdate::FailureCause::kConnectionLost},
         "Błąd podczas aktualizacji\nSerwer przerwał połączenie w trakcie pobierania pliku."},
        {{webupdate::FailureCause::kChangedFile},
         "Błąd podczas aktualizacji\nPobrany plik różni się od opublikowanego przez operatora "
         "(suma kontrolna się nie zgadza)."},
        {{}, "Błąd podczas aktualizacji\nNie udało się pobrać wszystkich plików aktualizacji."},
    };
    for (const auto& c : cases) {
        ScriptedEngine scripted;
        scripted.files = {{"a"}, {"b"}};
        // The download notes the case's failure and returns -1; the empty failure of the last case
        // gives the general message.
        scripted.download = [&c](ScriptedEngine& e) {
            e.NoteFailure(c.failure);
            return -1;
        };
        wizard.SetWebUpdate(&scripted);
        host.messages.clear();
        closed = false;
        wizard.Execute();
        ASSERT_TRUE(closed);
        EXPECT_EQ(host.messages, QStringList{U(c.message)});
        EXPECT_EQ(final.page, kPageDownload);
        const auto steps = scripted.Steps();
        // The run is marked aborted between the failed download and the finish.
        EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
                  (std::vector<std::string>{"DownloadFiles", "SetAborted", "FinishUpdate"}));
        EXPECT_TRUE(scripted.Aborted());
    }
}

TEST_F(WizardWindowTest, CancelDuringASlowDownloadStopsIt) {
    wizard.SetAutoRun(false);
    // One 100000-byte file downloaded slowly, so the cancel lands mid-file.
    engine.files = {{"duzy.dat", false, false, 100000}};
    engine.download = [](ScriptedEngine& e) { return SlowDownload(e, 200, 20); };
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitForVersionText(w));
        w.ControlButton->click();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (w.FileProgress->value() > 0 && w.CancelButton->isEnabled()) {
                EXPECT_EQ(w.CurrentPage(), kPageDownload);
                EXPECT_EQ(w.FileLabel->text(), U("duzy.dat"));
                w.CancelButton->click();
                poll.stop();
            }
        });
        poll.start();
        w.FilesButton->click();
    };
    Run();
    EXPECT_TRUE(engine.Aborted());
    // The progress stopped between 0 and the file's 100000 bytes, so the file was cut off partway.
    EXPECT_LT(final.fileProgress, 100000);
    EXPECT_GT(final.fileProgress, 0);
    EXPECT_EQ(final.page, kPageDownload);
    // A cancel is reported as a cancel, not as a failure.
    EXPECT_EQ(host.messages, QStringList{U("Aktualizacja została anulowana.")});
}

TEST_F(WizardWindowTest, UnderAutoRunCancelIsDisabledDuringTheDownload) {
    engine.files = {{"a"}};
    bool sawDisabled = false;
    // Runs inside the download step, so it sees the window as it stands at that moment.
    engine.download = [&](ScriptedEngine&) {
        sawDisabled = window->CurrentPage() == kPageDownload && !window->CancelButton->isEnabled();
        return 0;
    };
    Run();
    EXPECT_TRUE(sawDisabled);
}

TEST_F(WizardWindowTest, ClosingTheWindowDuringADownloadCancelsItBeforeTheConnectionCloses) {
    engine.files = {{"a", false, false, 100000}};
    int stopsDuringDownload = -1;
    engine.download = [&](ScriptedEngine& e) {
        const int before = e.Count("StopConnection");
        // The close is queued 100 ms into the download step.
        QTimer::singleShot(100, window, [this] { window->close(); });
        const int result = SlowDownload(e, 500, 10);
        stopsDuringDownload = e.Count("StopConnection") - before;
        return result;
    };
    Run();
    // The connection is not stopped while the download runs, since the cancel reaches the engine
    // first; no restart is asked for afterwards.
    EXPECT_EQ(stopsDuringDownload, 0);
    EXPECT_TRUE(engine.Aborted());
    EXPECT_EQ(engine.Count("RestartNeeded"), 0);
    EXPECT_NE(final.page, kPageDone);
}

TEST_F(WizardWindowTest, ClosingTheWindowDuringAPauseStopsTheRunThere) {
    engine.files = {{"a"}};
    script = [&](TWUWIZ& w) {
        // Closes the window 50 ms after the version page appears, inside the pause before the run
        // goes on.
        QObject::connect(w.PageControl1, &QTabWidget::currentChanged, &w, [&w](int page) {
            if (page == kPageVersion) {
                QTimer::singleShot(50, &w, [&w] { w.close(); });
            }
        });
    };
    Run();
    // The run stopped where the window closed: no actions and no downloads.
    EXPECT_EQ(final.page, kPageVersion);
    EXPECT_EQ(engine.Count("ProcessActions"), 0);
    EXPECT_EQ(engine.Count("DownloadFiles"), 0);
    EXPECT_GE(engine.Count("StopConnection"), 1);
}

TEST_F(WizardWindowTest, AnEngineErrorIsShownAndTheWindowStaysOnItsPage) {
    // The engine throws in ProcessActions; the exception text goes to the host, and the window
    // stays open on the version page.
    engine.throwIn = "ProcessActions";
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitFor([&] { return !host.messages.isEmpty(); }));
        EXPECT_EQ(host.messages, QStringList{U("boom")});
        EXPECT_EQ(w.CurrentPage(), kPageVersion);
        EXPECT_TRUE(w.isVisible());
        w.reject();
    };
    Run();
}

TEST_F(WizardWindowTest, NoEngineRaisesBeforeAnyWindow) {
    // Without an engine Execute throws WizardError before any window is made.
    wizard.SetWebUpdate(nullptr);
    bool windowMade = false;
    wizard.OnWindowCreated = [&](TWUWIZ&) { windowMade = true; };
    try {
        wizard.Execute();
        FAIL() << "no error";
    } catch (const WizardError& error) {
        EXPECT_STREQ(error.what(), "No WebUpdate component assigned");
    }
    EXPECT_FALSE(windowMade);
}

TEST_F(WizardWindowTest, TheEngineGetsItsHandlersBackAlsoWhenTheRunFails) {
    int ownProgress = 0;
    // The engine's own handlers, set before the wizard runs; after each run, successful or thrown,
    // calling them must reach these again.
    engine.OnFileProgress = [&](TWebUpdate&, const std::string&, std::int64_t, std::int64_t) {
        ++ownProgress;
    };
    engine.OnProgressCancel = [](TWebUpdate&, bool& cancel) { cancel = true; };
    for (const bool fail : {false, true}) {
        wizard.OnWindowCreated = [&](TWUWIZ& w) {
            if (fail) {
                // A throwing window hook makes Execute fail; the handlers must still come back.
                throw std::runtime_error("window failed");
            }
            QTimer::singleShot(0, &w, [&w] { w.reject(); });
        };
        if (fail) {
            EXPECT_THROW(wizard.Execute(), std::runtime_error);
        } else {
            wizard.Execute();
        }
        // Calls the engine's handlers directly, after Execute has returned or thrown.
        engine.OnFileProgress(engine, "x", 1, 2);
        bool cancel = false;
        engine.OnProgressCancel(engine, cancel);
        EXPECT_TRUE(cancel);
    }
    // One call per loop pass reached the engine's own progress handler.
    EXPECT_EQ(ownProgress, 2);
}

TEST_F(WizardWindowTest, MemosOpenInTheEditorAsFilesInThePrivateTempFolder) {
    wizard.SetAutoRun(false);
    engine.whatsNew = TextLines{Cp("Nowości: Łódź"), "druga"};
    // An empty licence still has its page, and its file ends up empty.
    engine.eula = TextLines{};
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitForVersionText(w));
        w.ControlButton->click();
        ASSERT_EQ(w.CurrentPage(), kPageWhatsNew);
        EXPECT_EQ(w.ViewinNotepad1->text(), U("Podgląd w Notatniku"));
        EXPECT_EQ(w.WhatsNewMemo->contextMenuPolicy(), Qt::CustomContextMenu);
        w.ViewinNotepad1->trigger();
        w.NewButton->click();
        ASSERT_EQ(w.CurrentPage(), kPageLicense);
        EXPECT_EQ(w.ViewinNotepad2->text(), U("Podgląd w Notatniku"));
        w.ViewinNotepad2->trigger();
        w.reject();
    };
    Run();
    // Both memos were written into the host's temp folder under fixed names and opened in that
    // order.
    const std::string folder = host.TempFolder();
    ASSERT_EQ(host.opened,
              (std::vector<std::string>{folder + "whatsnew.txt", folder + "eula.txt"}));
    // Each memo line ends with a newline in the file.
    EXPECT_EQ(ReadFile(folder + "whatsnew.txt"), std::string("Nowości: Łódź\ndruga\n"));
    // An empty memo gives an empty file.
    EXPECT_EQ(ReadFile(folder + "eula.txt"), std::string());
}

TEST(WizardWindow, FitButtonGrowsToTheCaptionAndKeepsTheRightEdge) {
    const struct {
        const char* caption;
        bool grows;
    } cases[] = {{"OK", false}, {"Bardzo długi napis na przycisku kreatora", true}};
    for (const auto& c : cases) {
        QPushButton button(QString::fromUtf8(c.caption));
        // The standard button spot; its right edge is at 224 plus 91, that is 315.
        button.setGeometry(224, 224, 91, 25);
        TWUWIZ::FitButton(&button);
        EXPECT_EQ(button.x() + button.width(), 315);
        // A short caption keeps the width of 91; a long one grows to the left, with at least 16
        // pixels beyond the text width.
        EXPECT_EQ(button.width() > 91, c.grows) << c.caption;
        EXPECT_GE(button.width(), QFontMetrics(button.font()).horizontalAdvance(button.text()) +
                                      (c.grows ? 16 : 0));
    }
}

TEST(WizardWindow, PauseWaitsThreeHundredFiftyTicksAcrossACounterWrap) {
    // Two start values lie just below the 32-bit wrap, so the tick count wraps during the pause.
    for (const std::uint32_t start : {0u, 1000u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
        std::uint32_t now = start;
        std::uint32_t waited = 0;
        int waits = 0;
        // The fake clock advances at most 100 per wait, so 350 takes waits of 100, 100, 100 and
        // 50. From 0xFFFFFFFF the first wait wraps now to 99, yet now minus start is still 100 in
        // unsigned arithmetic.
        TWUWIZ::PauseFor(
            350, [&] { return now; },
            [&](std::uint32_t left) {
                ++waits;
                const std::uint32_t step = std::min<std::uint32_t>(left, 100);
                now += step;
                waited += step;
            });
        EXPECT_EQ(waited, 350u) << start;
        EXPECT_EQ(waits, 4) << start;
    }
}

}  // namespace
}  // namespace spisotek::wizard::testing
