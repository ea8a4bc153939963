// What a user sees and does around a search: the wait page and busy pointer
// while it runs, input given meanwhile dropped, Enter, the first focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "app_test_support.h"

namespace spisotek::app::testing {
namespace {

class SearchFeedbackTest : public ::testing::Test {
  protected:
    // A smaller data set: KOWALSKA in Wrzosogród for subscriber searches and ACME in Wrzosogród
    // for company ones.
    void SetUp() override {
        folder.Write("baza.dat", Lines({
                                     "clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel",
                                     "1\tJAN\tNOWAK\tModrzyń\tLIPOWA 1\t111-11-11",
                                     "2\tANNA\tKOWALSKA\tWrzosogród\tDŁUGA 5/3\t222-22-22",
                                 }));
        folder.Write("baza_firm.dat",
                     Lines({
                         "clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel\tnr_domu\tnr_lokalu",
                         "K1\tSp. z o.o.\tACME\tWrzosogród\tPolna\t555-55-55\t4\t2",
                     }));
        folder.Write("firmy_2.dat", Lines({"firma\tnazwa", "Acme Polska\tK1"}));
    }

    ProgramFolder folder;
};

// Records, at every paint of a viewer, what the user saw at that moment.
class PaintWatcher : public QObject {
  public:
    PaintWatcher(HtmlViewer* viewer, TMainForm& form) : viewer_(viewer), form_(form) {
        // The viewer's content is painted on its viewport, so the filter goes there.
        viewer->viewport()->installEventFilter(this);
    }

    // What one paint showed: whether the source held the wait page, whether a wait cursor was set
    // as the application override, and whether the subscriber table was open.
    struct Seen {
        bool waitPage;
        bool busyPointer;
        bool tableOpen;
    };
    // One entry per paint, in paint order.
    std::vector<Seen> seen;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QCursor* pointer = QApplication::overrideCursor();
            seen.push_back(Seen{viewer_->Source().find("Czekaj. Szukam...") != std::string::npos,
                                pointer != nullptr && pointer->shape() == Qt::WaitCursor,
                                form_.Tables().tBaza.Active()});
        }
        // Returning false lets every paint still reach the viewer.
        return false;
    }

  private:
    HtmlViewer* viewer_;
    TMainForm& form_;
};

TEST_F(SearchFeedbackTest, WaitPageIsPaintedWithABusyPointerBeforeTheTablesLoad) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Installed after the window is exposed, so it records only paints caused by the search.
    PaintWatcher watcher(form.HTMLViewer1, form);
    QTest::keyClicks(form.EditNazwisko, "kow");
    // The click runs the search to its end before returning, and the first recorded paint must
    // already show the wait page and busy pointer while the table is still closed.
    form.SzkuajIndywButton->click();
    ASSERT_FALSE(watcher.seen.empty());
    const PaintWatcher::Seen first = watcher.seen.front();
    EXPECT_TRUE(first.waitPage);
    EXPECT_TRUE(first.busyPointer);
    EXPECT_FALSE(first.tableOpen);
    // The busy pointer is removed once the search ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.HTMLViewer1->toPlainText().contains("KOWALSKA ANNA"));
}

TEST_F(SearchFeedbackTest, AMessageDuringASearchShowsTheNormalPointer) {
    // Records, at each message, whether an override cursor was active.
    class PointerDialogs : public FakeDialogs {
      public:
        void Message(const QString& text) override {
            FakeDialogs::Message(text);
            busy.push_back(QApplication::overrideCursor() != nullptr);
        }
        std::vector<bool> busy;
    } dialogs;
    FakeStarter starter;
    // Built directly instead of through FormFixture, so these recording dialogs are the ones the
    // form uses.
    TMainForm form(dialogs, starter, folder.Path());
    QTest::keyClicks(form.EditNazwisko, "ZZZ");  // nothing starts with it
    form.SzkuajIndywButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The single no-match message appeared while no override cursor was set.
    EXPECT_EQ(dialogs.busy, std::vector<bool>{false});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Clicks and keys queued while a search works are dropped when it ends.
TEST_F(SearchFeedbackTest, InputGivenDuringASearchIsDroppedNotReplayed) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClicks(form.EditNazwisko, "ZZZ");
    QPushButton* button = form.SzkuajIndywButton;
    const QPointF inside(10, 10);
    // Three press and release pairs are queued on the button, plus one key press on the surname,
    // before the click below runs a search.
    for (int click = 0; click < 3; ++click) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                button,
                new QMouseEvent(type, inside, button->mapToGlobal(inside), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        }
    }
    QCoreApplication::postEvent(form.EditNazwisko,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    // This click runs the search at once, with the queued events still waiting.
    button->click();
    // The queued input is delivered only now, after the search, and is discarded, so no x is added
    // to ZZZ.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.dialogs.messages.size(), 1);  // one search, not four
    EXPECT_EQ(form.EditNazwisko->text(), QString("ZZZ"));

    // Once the search is over, input works again.
    QTest::mouseClick(button, Qt::LeftButton, {}, inside.toPoint());
    EXPECT_EQ(f.dialogs.messages.size(), 2);
}

TEST_F(SearchFeedbackTest, EnterInAFieldOrOnSzukajRunsThatPagesSearch) {
    const struct {
        const char* name;
        // Picks the widget from each case's own form, since every case builds a new fixture.
        QWidget* (*field)(TMainForm&);
        bool companyPage;
        Qt::Key key;
    } cases[] = {
        {"surname", [](TMainForm& m) -> QWidget* { return m.EditNazwisko; }, false, Qt::Key_Return},
        {"locality", [](TMainForm& m) -> QWidget* { return m.EditMiasto; }, false, Qt::Key_Enter},
        {"street", [](TMainForm& m) -> QWidget* { return m.EditUlica; }, false, Qt::Key_Return},
        {"Szukaj", [](TMainForm& m) -> QWidget* { return m.SzkuajIndywButton; }, false,
         Qt::Key_Return},
        {"company", [](TMainForm& m) -> QWidget* { return m.EditFirma; }, true, Qt::Key_Return},
        {"company locality", [](TMainForm& m) -> QWidget* { return m.EditMiasto2; }, true,
         Qt::Key_Enter},
        {"company Szukaj", [](TMainForm& m) -> QWidget* { return m.SzukajFirmyButton; }, true,
         Qt::Key_Return},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture f(folder);
        TMainForm& form = *f.form;
        // The page holding the field is made current, so the field can take focus once the window
        // is shown.
        form.cxPageControl1->setCurrentWidget(c.companyPage ? form.cxTabSheet4 : form.cxTabSheet3);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // KOW finds KOWALSKA on the subscriber page, and Wrzosogród finds ACME on the company
        // page.
        form.EditNazwisko->setText("KOW");
        form.EditMiasto2->setEditText(QString("Wrzosogród"));
        QWidget* field = c.field(form);
        field->setFocus();
        QTest::keyClick(field, c.key);
        HtmlViewer* viewer = c.companyPage ? form.HTMLViewer2 : form.HTMLViewer1;
        HtmlViewer* other = c.companyPage ? form.HTMLViewer1 : form.HTMLViewer2;
        ASSERT_FALSE(viewer->isHidden());
        EXPECT_TRUE(viewer->toPlainText().contains(c.companyPage ? "ACME" : "KOWALSKA"));
        // Only the page's own viewer opens; the other stays hidden.
        EXPECT_TRUE(other->isHidden());
        EXPECT_TRUE(f.dialogs.messages.isEmpty());
    }
}

TEST_F(SearchFeedbackTest, EnterOnClearDoesNotSearch) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.EditNazwisko->setText("KOW");
    // Return on Wyczyść neither searches nor clears: the viewer stays hidden and KOW remains.
    QTest::keyClick(form.WyczyscIndywButton, Qt::Key_Return);
    EXPECT_TRUE(form.HTMLViewer1->isHidden());
    EXPECT_EQ(form.EditNazwisko->text(), QString("KOW"));
}

TEST_F(SearchFeedbackTest, TheSurnameHasTheFocusWhenTheWindowOpens) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.show();
    // Waits for the window to become active, not just exposed, so that a focus widget exists.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.EditNazwisko);
    // Typing into whatever has focus proves it is the surname edit, which upper-cases the text.
    QTest::keyClicks(QApplication::focusWidget(), "nowak");
    EXPECT_EQ(form.EditNazwisko->text(), QString("NOWAK"));
}

}  // namespace
}  // namespace spisotek::app::testing
