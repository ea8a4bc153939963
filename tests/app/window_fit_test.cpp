// The window fitted to fonts and screens, its icon, and what assistive
// technology is told about its controls.
#include "app/window_fit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QFontDatabase>
#include <QTest>

#include "app/splash_form.h"
#include "app_test_support.h"

namespace spisotek::app::testing {
namespace {

// Worked cases: for "too low", 74 + 559 = 633 is more than 600, so y becomes 600 − 559 = 41; at
// 1.5 scale, 154 + 831 = 985 is more than 853, so x becomes 853 − 831 = 22. A top panel pushes y
// up to 90, a second screen moves x to its left edge at 1920, and a screen smaller than the window
// gets its top-left corner.
TEST(WindowFitTest, AWindowKeepsItsPlaceUnlessPartOfItWouldBeOffTheScreen) {
    const QRect design(154, 74, 831, 559);
    const struct {
        const char* name;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"fits a 1280 x 1024 screen", {0, 0, 1280, 1024}, {154, 74}},
        {"1280 x 1024 at 1.5 scale", {0, 0, 853, 682}, {22, 74}},
        {"a panel on the left", {100, 0, 1180, 1024}, {154, 74}},
        {"a panel at the top", {0, 90, 1280, 934}, {154, 90}},
        {"too low", {0, 0, 1024, 600}, {154, 41}},
        {"second screen", {1920, 0, 1024, 768}, {1920, 74}},
        {"smaller than the window", {0, 0, 800, 500}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint placed = PlaceOnScreen(design, c.available);
        EXPECT_EQ(placed, c.expected);
        // Containment is checked only where the window can fit at all.
        if (c.available.width() >= design.width() && c.available.height() >= design.height()) {
            EXPECT_TRUE(c.available.contains(QRect(placed, design.size())));
        }
    }
}

// The result is the size inside the frame. For 911 × 512 the height becomes 512 − 29 − 2 = 481,
// and the width grows by 15 to 846, since 846 + 4 fits in 911. At 838 wide there is no such room,
// so the width is 838 − 4 = 834. When only the width is short (800 × 1000), it becomes 796 and the
// height grows to 559 + 15 = 574. Nothing goes below 320 × 240.
TEST(WindowFitTest, AWindowTakesTheRoomTheScreenHasAndScrollsTheRest) {
    const QSize design(831, 559);
    const QMargins frame(2, 29, 2, 2);
    const struct {
        const char* name;
        QSize available;
        QSize expected;
    } cases[] = {
        {"fits", {1280, 1024}, {831, 559}},
        {"1366 x 768 at 1.5: too low, room for the scroll bar beside", {911, 512}, {846, 481}},
        {"1280 x 720 at 1.5", {853, 480}, {846, 449}},
        {"too low and no room beside", {838, 480}, {834, 449}},
        {"too narrow, room below", {800, 1000}, {796, 574}},
        {"too small both ways", {640, 480}, {636, 449}},
        {"smaller than any use", {200, 150}, {320, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitWindowSize(design, frame, c.available, 15), c.expected);
    }
}

// FitLabel must grow the label to hold the whole text inside the panel's contents while keeping x
// at 5.
TEST(WindowFitTest, TheSplashTextShowsWholeInAnyFace) {
    TSplashForm splash;
    const QString text = splash.Label1->text();
    const QRect inside = splash.Panel1->contentsRect();
    // This face is always tested; the others only when installed.
    QStringList faces = {"MS Sans Serif"};  // as fontconfig substitutes it
    for (const char* face : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans",
                             "Liberation Serif", "Liberation Mono"}) {
        if (QFontDatabase::families().contains(face)) {
            faces.append(face);
        }
    }
    for (const QString& face : faces) {
        for (int pixels : {11, 13, 16}) {
            SCOPED_TRACE(face.toStdString() + " " + std::to_string(pixels));
            QFont font(face);
            font.setPixelSize(pixels);
            splash.Label1->setFont(font);
            // The designed geometry is restored before each fit, so every face and size starts
            // from the same label.
            splash.Label1->setGeometry(5, 310, 151, 13);
            FitLabel(splash.Label1, inside);
            const QFontMetrics metrics(font);
            EXPECT_GE(splash.Label1->width(), metrics.horizontalAdvance(text));
            EXPECT_GE(splash.Label1->height(), metrics.height());
            EXPECT_TRUE(inside.contains(splash.Label1->geometry()));
            EXPECT_EQ(splash.Label1->x(), 5);
        }
    }
    // A newly built splash must already be fitted, at its designed position.
    TSplashForm fresh;
    EXPECT_GE(fresh.Label1->width(), QFontMetrics(fresh.Label1->font()).horizontalAdvance(text));
    EXPECT_EQ(fresh.Label1->pos(), QPoint(5, 310));
}

TEST(WindowFitTest, TheCompanyDropDownShowsWholeNames) {
    ProgramFolder folder;
    const char* longName = "Przedsiębiorstwo Wielobranżowe Zorvan-Serwis Spółka z o.o. Oddział";
    folder.Write("miejscowosci.dat", Cp("Kraków\r\n"));
    // Row 1 of the drop-down is the long name, written after "ACME".
    folder.Write("firmy.dat", Cp("ACME\r\n") + Cp(longName) + "\r\n");
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // cxTabSheet4 is the page the "Firmy i instytucje" tab selects, as the accessibility test
    // below shows.
    form.cxPageControl1->setCurrentWidget(form.cxTabSheet4);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.EditFirma->showPopup();
    QAbstractItemView* view = form.EditFirma->view();
    ASSERT_TRUE(view->isVisible());
    // No eliding, and both the viewport and row 1 must be at least as wide as the long name's
    // text.
    EXPECT_EQ(view->textElideMode(), Qt::ElideNone);
    const int needed = QFontMetrics(view->font()).horizontalAdvance(QString::fromUtf8(longName));
    EXPECT_GE(view->viewport()->width(), needed);
    EXPECT_GE(view->visualRect(view->model()->index(1, 0)).width(), needed);
    form.EditFirma->hidePopup();
}

// Each field must carry its accessible name. Where a label is given, the label's buddy must be
// that field; the viewers, banner and clock have only a name.
TEST(WindowFitTest, FieldsHaveAccessibleNamesAndTheirLabelsAsBuddies) {
    ProgramFolder folder;
    FormFixture f(folder);
    TMainForm& form = *f.form;
    const struct {
        QWidget* field;
        QLabel* label;
        const char* name;
    } cases[] = {
        {form.EditNazwisko, form.RzLabel4, "Nazwisko"},
        {form.EditMiasto, form.RzLabel5, "Miejscowość"},
        {form.EditUlica, form.RzLabel6, "Ulica"},
        {form.EditFirma, form.RzLabel7, "Nazwa firmy"},
        {form.EditMiasto2, form.RzLabel8, "Miejscowość"},
        {form.HTMLViewer1, nullptr, "Wyniki wyszukiwania klientów indywidualnych"},
        {form.HTMLViewer2, nullptr, "Wyniki wyszukiwania firm i instytucji"},
        {form.ImageBanner, nullptr, "Książka telefoniczna abonentów Telewizji Kablowej Zorvan"},
        {form.RzClockStatus1, nullptr, "Zegar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.field->accessibleName(), QString::fromUtf8(c.name));
        if (c.label != nullptr) {
            EXPECT_EQ(c.label->buddy(), c.field);
        }
    }
    // The label texts themselves stay as designed.
    EXPECT_EQ(form.RzLabel4->text(), QString("Nazwisko:"));
}

// Of the four tabs, only "Numery kierunkowe" (index 1) is hidden. It must report invisible, have
// an empty rect and offer no press action, while the shown tabs are found by childAt at their
// centres.
TEST(WindowFitTest, ScreenReadersAreToldTheHiddenTabIsNotShown) {
    ProgramFolder folder;
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* tabs =
        QAccessible::queryAccessibleInterface(form.cxPageControl1->tabBar());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->role(), QAccessible::PageTabList);
    const struct {
        const char* name;
        bool shown;
        bool current;
    } cases[] = {
        {"Aktualizacja danych", true, false},
        {"Numery kierunkowe", false, false},
        {"Klienci indywidualni", true, true},
        {"Firmy i instytucje", true, false},
    };
    ASSERT_EQ(tabs->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        QAccessibleInterface* tab = tabs->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(tab->state().invisible, !c.shown);
        EXPECT_EQ(tab->state().selected, c.current);
        EXPECT_EQ(tab->rect().isEmpty(), !c.shown);
        EXPECT_EQ(tab->parent(), tabs);
        EXPECT_EQ(tabs->indexOfChild(tab), i);
        ASSERT_NE(tab->actionInterface(), nullptr);
        EXPECT_EQ(tab->actionInterface()->actionNames().contains(
                      QAccessibleActionInterface::pressAction()),
                  c.shown);
        if (c.shown) {
            EXPECT_EQ(tabs->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
        }
    }
    // A screen reader's press goes to a shown tab's page; the hidden one cannot be pressed.
    tabs->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(form.cxPageControl1->currentWidget(), form.cxTabSheet4);
    tabs->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(form.cxPageControl1->currentWidget(), form.cxTabSheet4);
}

// F1 must bring up exactly one message, the credits, through the fake dialogs. The window icon
// must yield a 48 × 48 pixmap.
TEST(WindowFitTest, F1ShowsTheCreditsAndTheWindowHasAnIcon) {
    ProgramFolder folder;
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_EQ(f.dialogs.messages, QStringList{CreditsText()});
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_FALSE(form.windowIcon().pixmap(48, 48).isNull());
}

}  // namespace
}  // namespace spisotek::app::testing
