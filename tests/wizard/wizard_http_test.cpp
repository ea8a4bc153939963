// The data update as a user runs it: the main window's button, the wizard on
// the offscreen platform and the real engine against an update server on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <QElapsedTimer>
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

class NoStarter : public webupdate::os::ProgramLauncher {
  public:
    int Start(const webupdate::os::LaunchCommand&, const std::string&) override { return ENOENT; }
    std::optional<int> RunAndWait(const webupdate::os::LaunchCommand&, const std::string&, bool,
                                  const std::function<void()>&) override {
        return std::nullopt;
    }
};

constexpr char kNewerDate[] = "date=01/01/2099\r\nlocalversion={APP}\\baza.dat\r\ndescr=Nowe dane";

class WizardHttpTest : public UpdateServerFixture {
  protected:
    void SetUp() override {
        UpdateServerFixture::SetUp();
        Publish("baza.dat", kNewBaza);
        Publish("miejscowosci.dat", kNewLocalities);
        form = std::make_unique<TMainForm>(dialogs, starter, Data());
        form->WebUpdateWizard1.SetHost(&host);
        form->WebUpdateWizard1.OnWindowCreated = [this](TWUWIZ& w) {
            window = &w;
            QObject::connect(w.PageControl1, &QTabWidget::currentChanged,
                             [this](int page) { pages.push_back(page); });
            QObject::connect(&w, &QDialog::finished, [this, &w] {
                lastPage = w.CurrentPage();
                versionText = w.VersionInfoLabel->text();
                controlButton = w.ControlButton->text();
                window = nullptr;
            });
            if (script) {
                QTimer::singleShot(0, &w, [this, &w] { script(w); });
            }
        };
    }

    // Presses the button and returns when the wizard has closed.
    void RunUpdate() { form->RzButton1->click(); }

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
    std::function<void(TWUWIZ&)> script;
    std::vector<int> pages;
    int lastPage = -1;
    QString versionText;
    QString controlButton;
};

TEST_F(WizardHttpTest, TheButtonRunsTheWholeUpdateAndTheNewDataIsSearchedAtOnce) {
    PublishControl(kNewerDate, {"baza.dat|descr=Baza abonentów", "miejscowosci.dat|hidden=1"});
    ASSERT_FALSE(SearchFinds("ZIELIŃSKA", "Nowogród"));
    ASSERT_EQ(form->EditMiasto->findText(U("Nowogród")), -1);
    dialogs.messages.clear();

    RunUpdate();

    EXPECT_EQ(pages, (std::vector<int>{1, 4, 5, 6}));
    EXPECT_EQ(lastPage, kPageDone);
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
    PublishControl(kNewerDate, {"baza.dat"}, "[eula]\r\nfile=" + Address("eula.txt") + "\r\n");
    const auto before = Snapshot();
    script = [&](TWUWIZ& w) {
        ASSERT_TRUE(WaitFor([&] { return w.EULAButton->isEnabled(); }));
        EXPECT_EQ(w.CurrentPage(), kPageLicense);
        EXPECT_EQ(w.EULAMemo->toPlainText(), U("Umowa licencyjna\nZażółć gęślą jaźń"));
        EXPECT_EQ(w.EULAButton->text(), U("Następny"));
        w.EULAButton->click();
        EXPECT_EQ(w.CurrentPage(), kPageLicense);
        w.RNoAccept->click();
        EXPECT_EQ(w.EULAButton->text(), U("Wyjdź"));
        w.EULAButton->click();
    };
    RunUpdate();
    EXPECT_EQ(lastPage, kPageLicense);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(WizardHttpTest, AWhatsNewTextInWindows1250IsShownAndAFailingOneIsSkipped) {
    Publish("nowosci.txt", Lines({"Nowości w spisie: Łęczyca"}));
    for (const bool fails : {false, true}) {
        const std::string address = Address(fails ? "brak.txt" : "nowosci.txt");
        PublishControl(kNewerDate, {"baza.dat"}, "[whatsnew]\r\nfile=" + address + "\r\n");
        pages.clear();
        QString shown;
        form->WebUpdateWizard1.SetAutoRun(false);
        script = [&](TWUWIZ& w) {
            ASSERT_TRUE(WaitFor([&] { return !w.VersionInfoLabel->text().isEmpty(); }));
            w.ControlButton->click();
            shown = w.WhatsNewMemo->toPlainText();
            w.reject();
        };
        RunUpdate();
        EXPECT_EQ(pages.back(), fails ? kPageComponents : kPageWhatsNew);
        EXPECT_EQ(shown, fails ? QString() : U("Nowości w spisie: Łęczyca"));
    }
    EXPECT_EQ(DataFile("baza.dat"), kOldBaza);
}

TEST_F(WizardHttpTest, NoControlFileOrNoServerEndsOnTheVersionPage) {
    for (const bool serverDown : {false, true}) {
        if (serverDown) {
            server_->Stop();
        }
        const auto before = Snapshot();
        RunUpdate();
        EXPECT_EQ(lastPage, kPageVersion);
        EXPECT_EQ(versionText, U("Nie można połączyć sie z serwerem nie znaleziono serwera ..."));
        EXPECT_EQ(controlButton, U("Wyjdź"));
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(WizardHttpTest, AControlFileWithoutTheOperatorsSignatureIsRefusedOnTheVersionPage) {
    // The window read spisotek.ini when it was made; the key goes where that reading puts it.
    form->WebUpdate1.SetPublicKey(std::string(64, 'a'));
    PublishControl("date=01/01/2099\r\nlocalversion={APP}\\baza.dat", {"baza.dat"});
    Publish("spisotek.inf.sig", "not a signature\n");
    auto dataFiles = [this] {
        auto files = Snapshot();
        std::erase_if(files, [](const auto& file) { return file.first == "WUPDATE.LOG"; });
        return files;
    };
    const auto before = dataFiles();
    RunUpdate();
    EXPECT_EQ(lastPage, kPageVersion);
    EXPECT_EQ(versionText, U("Aktualizacja odrzucona: plik sterujący na serwerze nie ma ważnego "
                             "podpisu operatora lub jest starszy od już przyjętego."));
    EXPECT_EQ(controlButton, U("Wyjdź"));
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(WizardHttpTest, NoNewerVersionSaysSoAndFetchesNothing) {
    PublishControl("date=01/01/2001\r\nlocalversion={APP}\\baza.dat", {"baza.dat"});
    RunUpdate();
    EXPECT_EQ(lastPage, kPageVersion);
    EXPECT_EQ(versionText, U("Nowa wersja nie jest dostępna."));
    EXPECT_EQ(controlButton, U("Wyjdź"));
    EXPECT_EQ(DataFile("baza.dat"), kOldBaza);
}

TEST_F(WizardHttpTest, AFailingDownloadReplacesNothing) {
    PublishControl(kNewerDate, {"baza.dat", "miejscowosci.dat", "brak.dat"});
    const auto before = Snapshot();
    RunUpdate();
    EXPECT_EQ(host.messages, QStringList{U("Błąd podczas aktualizacji")});
    EXPECT_EQ(lastPage, kPageDownload);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(WizardHttpTest, CancelDuringASlowDownloadKeepsTheOldData) {
    spisotek::testing::HttpRoute slow;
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
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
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
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(WizardHttpTest, CancelWorksWhileTheServerStallsMidDownload) {
    spisotek::testing::HttpRoute stalled;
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
            if (w.FileProgress->value() < 5000) {
                return;
            }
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
    EXPECT_EQ(host.messages, QStringList{U("Błąd podczas aktualizacji")});
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace spisotek::wizard::testing
