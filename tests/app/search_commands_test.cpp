/*
 * Runs the two search commands of the main form against tab-separated data files and checks what
 * the viewers show, which message or error appears, and that the tables are closed afterwards.
 * SetUp writes subscribers to baza.dat, companies to baza_firm.dat, and firmy_2.dat, which pairs a
 * company name with a clientid of baza_firm.dat. A search reads these files when it runs, as the
 * missing-file test shows.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app_test_support.h"

namespace spisotek::app::testing {
namespace {

class SearchCommandsTest : public ::testing::Test {
  protected:
    // Three surnames start with KOW, spread over two localities, so the locality and street
    // filters change the result.
    void SetUp() override {
        folder.Write("baza.dat", Lines({
                                     "clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel",
                                     "1\tJAN\tNOWAK\tModrzyń\tLIPOWA 1\t111-11-11",
                                     "2\tANNA\tKOWALSKA\tWrzosogród\tDŁUGA 5/3\t222-22-22",
                                     "3\tPIOTR\tKOWALCZYK\tWrzosogród\tKRÓTKA 7\t333-33-33",
                                     "4\tEWA\tKOWAL\tModrzyń\tDŁUGA 9\t444-44-44",
                                 }));
        folder.Write("baza_firm.dat",
                     Lines({
                         "clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel\tnr_domu\tnr_lokalu",
                         "K1\tSp. z o.o.\tACME\tWrzosogród\tPolna\t555-55-55\t4\t2",
                         "K2\tS.A.\tBETA\tModrzyń\tLeśna\t666-66-66\t8\t",
                     }));
        folder.Write("firmy_2.dat", Lines({"firma\tnazwa", "Acme Polska\tK1", "Beta Handel\tK2"}));
    }

    ProgramFolder folder;
};

TEST_F(SearchCommandsTest, SubscriberSearchShowsTheMatchingEntriesInTheViewer) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // Typed in lower case, which the edit turns into KOW. EditMiasto still shows Wrzosogród, so
    // KOWALSKA and KOWALCZYK match, and KOWAL in Modrzyń does not.
    QTest::keyClicks(form.EditNazwisko, "kow");
    form.SzkuajIndywButton->click();
    EXPECT_TRUE(f.dialogs.messages.isEmpty());
    EXPECT_TRUE(f.dialogs.errors.isEmpty());
    ASSERT_FALSE(form.HTMLViewer1->isHidden());
    const QString shown = form.HTMLViewer1->toPlainText();
    EXPECT_TRUE(shown.contains(QString("KOWALSKA ANNA"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString("KOWALCZYK PIOTR")));
    EXPECT_TRUE(shown.contains(QString("DŁUGA 5/3")));
    EXPECT_TRUE(shown.contains(QString("222-22-22")));
    EXPECT_FALSE(shown.contains(QString("KOWAL EWA")));  // another locality
    // The page source keeps the surname and first name joined by a non-breaking space, with lines
    // ending in CR LF.
    const std::string& source = form.HTMLViewer1->Source();
    EXPECT_NE(source.find(Cp("KOWALSKA&nbsp;ANNA</strong></td>\r\n")), std::string::npos);
    EXPECT_TRUE(source.ends_with("</html>\r\n"));
    // The subscriber table is closed again once the search is done.
    EXPECT_FALSE(form.Tables().tBaza.Active());
}

TEST_F(SearchCommandsTest, StreetSearchUsesTheTypedStreet) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    QTest::keyClicks(form.EditNazwisko, "kowal");
    // Modrzyń and the typed street narrow the match to KOWAL EWA at DŁUGA 9; NOWAK in the same
    // locality does not start with KOWAL.
    form.EditMiasto->setEditText("Modrzyń");
    TypeText(form.EditUlica, "długa");
    form.SzkuajIndywButton->click();
    ASSERT_FALSE(form.HTMLViewer1->isHidden());
    const QString shown = form.HTMLViewer1->toPlainText();
    EXPECT_TRUE(shown.contains(QString("KOWAL EWA"))) << shown.toStdString();
    EXPECT_NE(form.HTMLViewer1->Source().find("news_tresc"), std::string::npos);
}

TEST_F(SearchCommandsTest, NoMatchHidesTheViewerWithTheMessage) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // Nothing in baza.dat starts with this surname.
    TypeText(form.EditNazwisko, "ZIELIŃSKI");
    form.SzkuajIndywButton->click();
    EXPECT_TRUE(form.HTMLViewer1->isHidden());
    EXPECT_EQ(f.dialogs.messages,
              QStringList{"Nie znaleziono pozycji spełniających wprowadzone kryteria."});
}

TEST_F(SearchCommandsTest, MissingSurnameAsksForTheRequiredFields) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // With the surname empty, the search stops at the required-fields message and the viewer stays
    // hidden.
    form.SzkuajIndywButton->click();
    EXPECT_EQ(f.dialogs.messages, QStringList{"Nazwisko i miejscowość są polami wymaganymi."});
    EXPECT_TRUE(form.HTMLViewer1->isHidden());
}

TEST_F(SearchCommandsTest, AMissingDataFileIsReportedWithTheErrorText) {
    // This folder holds no data file, so the search reports one error naming baza.dat.
    ProgramFolder empty;
    FormFixture f(empty);
    TMainForm& form = *f.form;
    QTest::keyClicks(form.EditNazwisko, "NOWAK");
    form.SzkuajIndywButton->click();
    ASSERT_EQ(f.dialogs.errors.size(), 1);
    EXPECT_TRUE(f.dialogs.errors.first().contains("baza.dat"))
        << f.dialogs.errors.first().toStdString();
    EXPECT_FALSE(form.HTMLViewer1->isHidden());  // the wait page stays
    EXPECT_TRUE(form.HTMLViewer1->toPlainText().contains("Czekaj. Szukam..."));

    // The window keeps working: the next search with the file in place succeeds.
    empty.Write("baza.dat", Lines({"clientid\tnazwisko\tmiasto", "1\tNOWAK\tWrzosogród"}));
    // The same form searches again once the file is written, and no second error appears.
    form.SzkuajIndywButton->click();
    EXPECT_EQ(f.dialogs.errors.size(), 1);
    EXPECT_TRUE(form.HTMLViewer1->toPlainText().contains("NOWAK"));
}

TEST_F(SearchCommandsTest, CompanySearchByPickedNameAndLocality) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // The typed text matches Acme Polska in firmy_2.dat, whose clientid K1 is the ACME row of
    // baza_firm.dat.
    form.EditFirma->setEditText("Acme");
    form.SzukajFirmyButton->click();
    ASSERT_FALSE(form.HTMLViewer2->isHidden());
    QString shown = form.HTMLViewer2->toPlainText();
    // A company is shown as nazwisko then imie, and its street with nr_domu/nr_lokalu as Polna
    // 4/2; BETA has no nr_lokalu and shows Leśna 8.
    EXPECT_TRUE(shown.contains(QString("ACME Sp. z o.o."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString("Polna 4/2")));
    EXPECT_FALSE(shown.contains(QString("BETA")));

    // Clearing empties the company name, so the second search goes by locality alone and finds
    // BETA.
    form.WyczyscFirmyButton->click();
    form.EditMiasto2->setCurrentIndex(1);  // Modrzyń
    form.SzukajFirmyButton->click();
    shown = form.HTMLViewer2->toPlainText();
    EXPECT_TRUE(shown.contains(QString("BETA S.A."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString("Leśna 8")));
    EXPECT_TRUE(f.dialogs.messages.isEmpty());
    // Neither company table stays open.
    EXPECT_FALSE(form.Tables().tBaza_firm.Active());
    EXPECT_FALSE(form.Tables().tFirmy.Active());
}

TEST_F(SearchCommandsTest, CompanySearchWithoutMatchShowsTheMessage) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // No name in firmy_2.dat matches Gamma, so the viewer stays hidden and the no-match message
    // shows.
    form.EditFirma->setEditText("Gamma");
    form.SzukajFirmyButton->click();
    EXPECT_TRUE(form.HTMLViewer2->isHidden());
    EXPECT_EQ(f.dialogs.messages,
              QStringList{"Nie znaleziono pozycji spełniających wprowadzone kryteria."});
}

}  // namespace
}  // namespace spisotek::app::testing
