// Enter searches what the field shows as typed: the localities and companies
// that begin with it are offered as a list to pick from, never filled into
// the field on their own. The window then finds what the command line finds
// for the same text.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QTest>

#include "app_test_support.h"
#include "support/program_run.h"

namespace spisotek::app::testing {
namespace {

// The command line's results page for a subscriber search in `folder`.
std::string CliPage(const std::string& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> args{std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli", "subscriber",
                                  "--dir", folder};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const spisotek::testing::ProgramRun run = spisotek::testing::RunProgram(std::move(args));
    return run.status == 0 ? run.out : "exit status " + std::to_string(run.status) + ": " + run.err;
}

// Keys go where a user's keys go: to the open list of completions, if any.
void Press(QWidget* field, Qt::Key key) {
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(popup != nullptr ? popup : field, key);
}

class TypedTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.Write("baza.dat", Lines({
                                     "clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel",
                                     "1\tJAN\tNOWAK\tKraków\tLIPOWA 1\t111",
                                     "2\tANNA\tNOWAK\tKraśnik\tDŁUGA 5\t222",
                                     "3\tPIOTR\tNOWAK\tKraszewice\tKRÓTKA 7\t333",
                                     "4\tEWA\tNOWAK\tModrzyń\tPOLNA 9\t444",
                                     "5\tOLA\tNOWAK\tKraków\tLEŚNA 2\t555",
                                 }));
        folder.Write("baza_firm.dat",
                     Lines({
                         "clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel\tnr_domu\tnr_lokalu",
                         "K1\tSp. z o.o.\tACME POLSKA\tKraków\tPolna\t555\t4\t",
                         "K3\tS.A.\tACME SERWIS\tKraśnik\tLeśna\t666\t8\t",
                         "K4\tS.C.\tBETA\tModrzyń\tKrótka\t777\t1\t",
                     }));
        folder.Write("firmy_2.dat", Lines({"firma\tnazwa", "Acme Polska\tK1", "Acme Serwis\tK3"}));
        folder.Write("miejscowosci.dat", Lines({"Kraków", "Kraśnik", "Kraszewice", "Modrzyń"}));
        // The pick list in another order than the name table: completing "Acme" to the
        // first item would name another company than the typed "Acme" resolves to.
        folder.Write("firmy.dat", Lines({"Acme Serwis", "Acme Polska"}));
    }

    ProgramFolder folder;
};

TEST_F(TypedTextTest, EnterSearchesTheTypedTextUnlessAnOfferedNameIsPicked) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    enum Page { kSubscribers, kCompanies };
    const struct {
        const char* name;
        Page page;
        QComboBox* field;
        const char* typed;
        bool pick;           // Down and Enter in the offered list first
        const char* search;  // what the search must have looked for
    } cases[] = {
        {"locality as typed", kSubscribers, form.EditMiasto, "Kra", false, "Kra"},
        {"locality picked", kSubscribers, form.EditMiasto, "Kra", true, "Kraków"},
        {"company as typed", kCompanies, form.EditFirma, "Acme", false, "Acme"},
        {"company picked", kCompanies, form.EditFirma, "Acme", true, "Acme Serwis"},
        {"company locality as typed", kCompanies, form.EditMiasto2, "Mod", false, "Mod"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.WyczyscIndywButton->click();
        form.WyczyscFirmyButton->click();
        form.cxPageControl1->setCurrentWidget(c.page == kSubscribers ? form.cxTabSheet3
                                                                     : form.cxTabSheet4);
        if (c.page == kSubscribers) {
            form.EditNazwisko->setText("NOWAK");
        }
        c.field->setFocus();
        QTest::keyClicks(c.field->lineEdit(), c.typed);
        // Offered as a list; the field keeps what was typed.
        QAbstractItemView* offered = c.field->completer()->popup();
        ASSERT_NE(offered, nullptr) << "no list of completions";
        EXPECT_TRUE(offered->isVisible());
        EXPECT_EQ(c.field->currentText(), QString::fromUtf8(c.typed));
        if (c.pick) {
            Press(c.field, Qt::Key_Down);
            Press(c.field, Qt::Key_Return);
            EXPECT_FALSE(offered->isVisible());
            EXPECT_EQ(c.field->currentText(), QString::fromUtf8(c.search));
        }
        Press(c.field, Qt::Key_Return);
        EXPECT_FALSE(offered->isVisible());

        // The page shown is the one a search for the expected text gives.
        app::HtmlViewer* viewer = c.page == kSubscribers ? form.HTMLViewer1 : form.HTMLViewer2;
        ASSERT_FALSE(viewer->isHidden());
        const std::string shown = viewer->Source();
        c.field->setEditText(QString::fromUtf8(c.search));
        (c.page == kSubscribers ? form.SzkuajIndywButton : form.SzukajFirmyButton)->click();
        EXPECT_EQ(shown, viewer->Source());
        EXPECT_TRUE(f.dialogs.messages.isEmpty()) << f.dialogs.messages.join('|').toStdString();
        EXPECT_TRUE(f.dialogs.errors.isEmpty()) << f.dialogs.errors.join('|').toStdString();
    }
}

TEST_F(TypedTextTest, TheReadmeExampleFindsTheSameEntriesInTheWindowAsOnTheCommandLine) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.WyczyscIndywButton->click();
    form.EditNazwisko->setFocus();
    QTest::keyClicks(form.EditNazwisko, "NOWAK");
    form.EditMiasto->setFocus();
    QTest::keyClicks(form.EditMiasto->lineEdit(), "Kra");
    Press(form.EditMiasto, Qt::Key_Return);
    ASSERT_FALSE(form.HTMLViewer1->isHidden());
    const std::string page = form.HTMLViewer1->Source();
    EXPECT_EQ(page, CliPage(folder.Path(), {"--surname", "NOWAK", "--locality", "Kra"}));
    for (const char* locality : {"Kraków", "Kraśnik", "Kraszewice"}) {
        EXPECT_NE(page.find(Cp(locality)), std::string::npos) << locality;
    }
    EXPECT_EQ(page.find(Cp("Modrzyń")), std::string::npos);
}

}  // namespace
}  // namespace spisotek::app::testing
