/*
 * Checks the main window as FormFixture builds it over a ProgramFolder: its fixed frame and
 * placement, its pages and controls, the combo items, tab order and upper-casing of edits, then
 * what it loads at start-up and what its commands do. Files written into the folder before the
 * fixture is made are what the form reads while it is built, and LoadListsAndPictures reads them
 * again later. The fixture's dialogs and starter record every question, message, error and program
 * start, so the tests inspect those records instead of real message boxes or processes. Every test
 * builds its own fixture, and table-driven cases that need other files make a local ProgramFolder
 * for each case.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTime>
#include <QTimer>

#include "app/window_fit.h"
#include "app_test_support.h"
#include "wizard/wuwiz.h"

namespace spisotek::app::testing {
namespace {

// Collects the item texts in index order, so comparing the result with a QStringList checks both
// the items and their order.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items.append(box->itemText(i));
    }
    return items;
}

// The locality items the form starts with before any list file replaces them; EditMiasto shows the
// first of them and EditMiasto2 shows none.
const QStringList kDesignLocalities{"Wrzosogród", "Modrzyń", "Jarzębin Dolny", "Kłosowiec"};

// Gives each test a fresh program folder; tests whose cases need different files create a local
// folder per case instead.
class MainFormTest : public ::testing::Test {
  protected:
    ProgramFolder folder;
};

TEST_F(MainFormTest, WindowHasItsCaptionFixedFrameSizeAndPosition) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    EXPECT_EQ(form.windowTitle(), QString("Książka telefoniczna TVK Zorvan"));
    // Size, minimum and maximum are all equal, so the window cannot be resized.
    EXPECT_EQ(form.size(), QSize(831, 559));
    EXPECT_EQ(form.minimumSize(), QSize(831, 559));
    EXPECT_EQ(form.maximumSize(), QSize(831, 559));
    // The design position where the whole window fits there (see
    // window_fit_test.cpp for the rule).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // PlaceOnScreen picks the position from the design rectangle and the available screen area;
    // the next check lets a window bigger than the screen overflow it, since no position could
    // contain it then.
    EXPECT_EQ(form.pos(), PlaceOnScreen(QRect(154, 74, 831, 559), screen));
    EXPECT_TRUE(screen.contains(form.geometry()) || form.width() > screen.width() ||
                form.height() > screen.height());
    const Qt::WindowFlags flags = form.windowFlags();
    // Title bar and close button only, with no minimize or maximize button.
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form.font().family(), QString("MS Sans Serif"));
    EXPECT_EQ(form.font().pixelSize(), 11);
}

TEST_F(MainFormTest, PagesInOrderWithTheDirectoryPageHiddenAndSubscribersShown) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // Shown and exposed before the checks, so tab visibility and page geometry come from a
    // laid-out window.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    PageControl* pages = form.cxPageControl1;
    ASSERT_EQ(pages->count(), 4);
    const struct {
        QWidget* page;
        const char* caption;
        bool visible;
    } cases[] = {
        {form.cxTabSheet1, "   Aktualizacja danych   ", true},
        {form.cxTabSheet2, "   Numery kierunkowe   ", false},
        {form.cxTabSheet3, "   Klienci indywidualni   ", true},
        {form.cxTabSheet4, "   Firmy i instytucje   ", true},
    };
    // Index i of the page control must hold the i-th page with its padded caption; only the
    // directory page's tab is hidden.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].caption);
        EXPECT_EQ(pages->widget(i), cases[i].page);
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(cases[i].caption));
        EXPECT_EQ(pages->isTabVisible(i), cases[i].visible);
    }
    // The hidden directory page has no child widgets at all.
    EXPECT_TRUE(form.cxTabSheet2->findChildren<QWidget*>().isEmpty());
    // The subscriber page is the one shown first.
    EXPECT_EQ(pages->currentWidget(), form.cxTabSheet3);
    // The pages sit below the 97-pixel banner panel and fill the rest of the 559-pixel height: 559
    // - 97 = 462, and taking off the 24-pixel tab bar leaves 438 for each sheet.
    EXPECT_EQ(pages->geometry(), QRect(0, 97, 831, 462));
    EXPECT_EQ(pages->tabBar()->height(), 24);
    EXPECT_EQ(form.cxTabSheet3->size(), QSize(831, 438));
    // The title label on the banner exists but is hidden.
    EXPECT_FALSE(form.RzLabel2->isVisibleTo(&form));
    EXPECT_TRUE(form.HTMLViewer1->isHidden());
    EXPECT_TRUE(form.HTMLViewer2->isHidden());
    // Building the form opens none of the tables.
    EXPECT_FALSE(form.Tables().tBaza.Active());
    EXPECT_FALSE(form.Tables().tBaza_firm.Active());
    EXPECT_FALSE(form.Tables().tFirmy.Active());
    form.close();
}

// One expected row per control: its parent, geometry, shown text and font.
struct ControlCase {
    const char* name;
    QWidget* control;
    QWidget* parent;
    QRect geometry;  // width 0: the label sizes itself, only the position counts
    // nullptr skips the text check, as for the clock, whose text changes every second.
    const char* text;
    int fontPixels;
    bool bold;
};

// Reads the text a control shows according to its kind, with a combo box giving its current text;
// a widget of none of these kinds gives an empty string, which is why such rows expect "".
QString ControlText(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        return box->currentText();
    }
    return {};
}

TEST_F(MainFormTest, ControlsHaveTheirGeometryTextsAndFonts) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    const ControlCase cases[] = {
        {"RzPanel1", form.RzPanel1, form.ClientArea, {0, 0, 831, 97}, "", 11, false},
        {"ImageBanner", form.ImageBanner, form.RzPanel1, {2, 2, 827, 93}, "", 11, false},
        {"RzLabel2",
         form.RzLabel2,
         form.RzPanel1,
         {10, 6, 536, 24},
         "Książka telefoniczna abonentów Telewizji Kablowej Zorvan",
         21,
         true},
        {"RzClockStatus1",
         form.RzClockStatus1,
         form.RzPanel1,
         {2, 78, 121, 16},
         nullptr,
         13,
         false},
        {"Image3", form.Image3, form.cxTabSheet1, {0, 0, 831, 438}, "", 11, false},
        {"RzLabel9",
         form.RzLabel9,
         form.cxTabSheet1,
         {13, 10, 0, 0},
         "Aktualizacja książki telefonicznej",
         16,
         true},
        {"RzButton1",
         form.RzButton1,
         form.cxTabSheet1,
         {648, 317, 164, 36},
         "Pobierz aktualizację książki telefonicznej",
         11,
         false},
        {"RzButton2",
         form.RzButton2,
         form.cxTabSheet1,
         {648, 368, 164, 36},
         "Pobierz aktualizację całej aplikacji",
         11,
         false},
        {"Image1", form.Image1, form.cxTabSheet3, {0, 0, 831, 438}, "", 11, false},
        {"RzLabel1",
         form.RzLabel1,
         form.cxTabSheet3,
         {13, 10, 0, 0},
         "Spis klientów indywidualnych",
         16,
         true},
        {"RzLabel4", form.RzLabel4, form.cxTabSheet3, {653, 240, 0, 0}, "Nazwisko:", 11, true},
        {"RzLabel5", form.RzLabel5, form.cxTabSheet3, {652, 285, 0, 0}, "Miejscowość:", 11, true},
        {"RzLabel6", form.RzLabel6, form.cxTabSheet3, {653, 333, 0, 0}, "Ulica:", 11, false},
        {"EditNazwisko", form.EditNazwisko, form.cxTabSheet3, {650, 255, 165, 21}, "", 11, false},
        {"EditMiasto",
         form.EditMiasto,
         form.cxTabSheet3,
         {650, 303, 165, 21},
         "Wrzosogród",
         11,
         false},
        {"EditUlica", form.EditUlica, form.cxTabSheet3, {650, 348, 165, 21}, "", 11, false},
        {"SzkuajIndywButton",
         form.SzkuajIndywButton,
         form.cxTabSheet3,
         {650, 385, 75, 23},
         "Szukaj",
         11,
         false},
        {"WyczyscIndywButton",
         form.WyczyscIndywButton,
         form.cxTabSheet3,
         {740, 385, 75, 23},
         "Wyczyść",
         11,
         false},
        {"HTMLViewer1", form.HTMLViewer1, form.cxTabSheet3, {9, 35, 622, 392}, "", 11, false},
        {"Image2", form.Image2, form.cxTabSheet4, {0, 0, 831, 438}, "", 11, false},
        {"RzLabel3",
         form.RzLabel3,
         form.cxTabSheet4,
         {13, 10, 0, 0},
         "Spis klientów instytucjonalnych",
         16,
         true},
        {"RzLabel7", form.RzLabel7, form.cxTabSheet4, {644, 240, 0, 0}, "Nazwa firmy:", 11, true},
        {"RzLabel8", form.RzLabel8, form.cxTabSheet4, {645, 285, 0, 0}, "Miejscowość:", 11, false},
        {"EditMiasto2", form.EditMiasto2, form.cxTabSheet4, {642, 303, 175, 21}, "", 11, false},
        {"SzukajFirmyButton",
         form.SzukajFirmyButton,
         form.cxTabSheet4,
         {644, 345, 84, 23},
         "Szukaj",
         11,
         false},
        {"WyczyscFirmyButton",
         form.WyczyscFirmyButton,
         form.cxTabSheet4,
         {733, 345, 84, 23},
         "Wyczyść",
         11,
         false},
        {"HTMLViewer2", form.HTMLViewer2, form.cxTabSheet4, {9, 35, 622, 395}, "", 11, false},
        {"EditFirma", form.EditFirma, form.cxTabSheet4, {642, 256, 175, 21}, "", 11, false},
    };
    // ASSERT_NE stops the test at a missing control before it is dereferenced.
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* control = c.control;
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), c.parent);
        // For self-sizing labels only the top-left corner is fixed, and a width above zero shows
        // they did size themselves.
        if (c.geometry.width() == 0) {
            EXPECT_EQ(control->pos(), c.geometry.topLeft());
            EXPECT_GT(control->width(), 0);
        } else {
            EXPECT_EQ(control->geometry(), c.geometry);
        }
        if (c.text != nullptr) {
            EXPECT_EQ(ControlText(control), QString::fromUtf8(c.text));
        }
        // Font size is compared in pixels, so the rows use pixel sizes such as 11, 13, 16 and 21.
        EXPECT_EQ(control->font().pixelSize(), c.fontPixels);
        EXPECT_EQ(control->font().bold(), c.bold);
    }
}

TEST_F(MainFormTest, ComboBoxesStartWithTheirDesignItemsAndTexts) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // EditMiasto starts on index 0, while EditMiasto2 has the same items with nothing chosen
    // (index -1, empty text); EditFirma has no items until firmy.dat is loaded.
    EXPECT_EQ(Items(form.EditMiasto), kDesignLocalities);
    EXPECT_EQ(form.EditMiasto->currentIndex(), 0);
    EXPECT_EQ(form.EditMiasto->currentText(), QString("Wrzosogród"));
    EXPECT_EQ(Items(form.EditMiasto2), kDesignLocalities);
    EXPECT_EQ(form.EditMiasto2->currentIndex(), -1);
    EXPECT_EQ(form.EditMiasto2->currentText(), QString());
    EXPECT_EQ(form.EditFirma->count(), 0);
    EXPECT_EQ(form.EditFirma->currentText(), QString());
    // All three accept free text as well as a picked item.
    for (QComboBox* box : {form.EditMiasto, form.EditMiasto2, form.EditFirma}) {
        EXPECT_TRUE(box->isEditable());
    }
}

// The order in which the named controls of a page receive focus with Tab.
QList<QWidget*> FocusOrder(QWidget* first, const QList<QWidget*>& controls) {
    QList<QWidget*> order;
    QWidget* w = first;
    // Walks the focus chain from first for at most 200 steps, so a chain that never reaches every
    // control still ends. At each widget, a listed control is recorded the first time the widget
    // is that control, its focus proxy, a widget proxying to it, or its child; the child case
    // catches the line edit inside an editable combo box, whose parent is the combo.
    for (int steps = 0; steps < 200 && order.size() < controls.size(); ++steps) {
        for (QWidget* control : controls) {
            if ((w == control || w->focusProxy() == control || control->focusProxy() == w ||
                 w->parentWidget() == control) &&
                !order.contains(control)) {
                order.append(control);
            }
        }
        w = w->nextInFocusChain();
    }
    return order;
}

TEST_F(MainFormTest, TabOrderOfEachPage) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // One list per page in the expected Tab order; the hidden directory page has no controls and
    // so no list.
    const QList<QList<QWidget*>> pages = {
        {form.RzButton1, form.RzButton2},
        {form.EditNazwisko, form.EditMiasto, form.EditUlica, form.SzkuajIndywButton,
         form.WyczyscIndywButton, form.HTMLViewer1},
        {form.EditMiasto2, form.SzukajFirmyButton, form.WyczyscFirmyButton, form.HTMLViewer2,
         form.EditFirma},
    };
    for (const QList<QWidget*>& expected : pages) {
        // Starting at each page's first control, the focus chain must reach the page's controls in
        // exactly the listed order.
        EXPECT_EQ(FocusOrder(expected.first(), expected), expected);
        for (QWidget* control : expected) {
            // Every listed control must also accept focus from Tab.
            EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
        }
    }
}

TEST_F(MainFormTest, EditsTurnTypedAndPastedLettersToUpperCase) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"kowalski", "KOWALSKI"},
        {"żółć źdźbło ąę", "ŻÓŁĆ ŹDŹBŁO ĄĘ"},
        {"ul. 3 maja 12/4", "UL. 3 MAJA 12/4"},
        {"ß", "ß"},  // no upper-case form in Windows-1250
    };
    // Both the surname and the street edit are checked twice: by typed keys and by inserting the
    // whole text at once, as a paste does.
    for (QLineEdit* edit : {form.EditNazwisko, form.EditUlica}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            // Cleared before each entry, so the result holds only that case's letters.
            edit->clear();
            TypeText(edit, QString::fromUtf8(c.typed));
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
            edit->clear();
            edit->insert(QString::fromUtf8(c.typed));
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
        }
    }
    QTest::keyClicks(form.EditMiasto->lineEdit(), "x");
    EXPECT_TRUE(form.EditMiasto->currentText().endsWith('x'));  // the locality keeps its case
}

// --- Start-up loading -------------------------------------------------------

struct ListCase {
    const char* name;
    const char* localities;  // nullptr: no file; "<dir>": a folder of that name
    // Uses the same nullptr and "<dir>" convention as localities; the expected lists are the items
    // EditMiasto and EditFirma hold after start-up.
    const char* companies;
    QStringList expectedLocalities;
    QStringList expectedCompanies;
};

// nullptr leaves the file absent; "<dir>" makes a directory under that name, so the path exists
// but cannot be read as a file; any other text is written through Cp.
void Place(const ProgramFolder& folder, const char* file, const char* content) {
    if (content == nullptr) {
        return;
    }
    if (std::string(content) == "<dir>") {
        folder.MakeDirectory(file);
    } else {
        folder.Write(file, Cp(content));
    }
}

TEST_F(MainFormTest, ListFilesReplaceTheItemsOrAreSkippedWithTheRestOfTheirBlock) {
    // A missing or unreadable locality file leaves the design localities and skips firmy.dat as
    // well, while a missing firmy.dat only leaves EditFirma empty. Lines may end in CR LF, LF or a
    // lone CR: in "both", the companies text ACME CR BETA S.A. CR LF CR LF yields ACME, BETA S.A.
    // and one empty item, so the final line break adds nothing while the empty line before it
    // does. An empty locality file gives no localities, yet companies still load.
    const ListCase cases[] = {
        {"no list files", nullptr, nullptr, kDesignLocalities, {}},
        {"localities missing skips companies", nullptr, "ACME\r\nBETA\r\n", kDesignLocalities, {}},
        {"localities unreadable skips companies", "<dir>", "ACME\r\n", kDesignLocalities, {}},
        {"companies missing", "Kraków\r\nŁódź\r\n", nullptr, {"Kraków", "Łódź"}, {}},
        {"both",
         "Kraków\nŁódź",
         "ACME\rBETA S.A.\r\n\r\n",
         {"Kraków", "Łódź"},
         {"ACME", "BETA S.A.", ""}},
        {"empty localities", "", "ACME", {}, {"ACME"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so files from the previous case cannot leak in.
        ProgramFolder local;
        Place(local, "miejscowosci.dat", c.localities);
        Place(local, "firmy.dat", c.companies);
        FormFixture f(local);
        EXPECT_EQ(Items(f.form->EditMiasto), c.expectedLocalities);
        EXPECT_EQ(Items(f.form->EditFirma), c.expectedCompanies);
        // The shown locality survives the replacement even when not listed.
        EXPECT_EQ(f.form->EditMiasto->currentText(), QString("Wrzosogród"));
        // None of these cases shows a message or error dialog.
        EXPECT_TRUE(f.dialogs.messages.isEmpty());
        EXPECT_TRUE(f.dialogs.errors.isEmpty());
    }
}

TEST_F(MainFormTest, ListFilesOfAnyBytesLoadWithoutHarm) {
    // Neither file holds valid text. Each byte of a locality line comes out as one character
    // (three on the first line, two on the second), and the trailing empty line becomes an empty
    // item.
    folder.Write("miejscowosci.dat", std::string("\x01\xff\xfe\r\n\xc3\x28\n\n", 9));
    // The explicit length keeps the NUL byte and the text after it in the file; only "ok" is
    // listed, so nothing from the NUL onward reaches the items.
    folder.Write("firmy.dat", std::string("ok\r\n\0ignored\r\n", 15));
    FormFixture f(folder);
    EXPECT_EQ(Items(f.form->EditMiasto), (QStringList{QString::fromUtf16(u"\x01\u02d9\u0163"),
                                                      QString::fromUtf16(u"\u0102("), ""}));
    EXPECT_EQ(Items(f.form->EditFirma), QStringList{"ok"});
}

TEST_F(MainFormTest, PicturesLoadInOrderUntilOneFails) {
    // Pictures load in the order tlo.jpg, tlo2.jpg, tlo3.jpg, banner.jpg into Image1, Image2,
    // Image3 and ImageBanner, and loading stops at the first file that is missing, empty or not a
    // picture. With tlo2.jpg garbage, only Image1 gets a picture, although tlo3.jpg and banner.jpg
    // are valid. None of these failures shows an error.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // name, "jpeg" or raw bytes
        bool tlo, tlo2, tlo3, banner;
    } cases[] = {
        {"all present",
         {{"tlo.jpg", "jpeg"}, {"tlo2.jpg", "jpeg"}, {"tlo3.jpg", "jpeg"}, {"banner.jpg", "jpeg"}},
         true,
         true,
         true,
         true},
        {"none", {}, false, false, false, false},
        {"first missing",
         {{"tlo2.jpg", "jpeg"}, {"tlo3.jpg", "jpeg"}, {"banner.jpg", "jpeg"}},
         false,
         false,
         false,
         false},
        {"banner missing",
         {{"tlo.jpg", "jpeg"}, {"tlo2.jpg", "jpeg"}, {"tlo3.jpg", "jpeg"}},
         true,
         true,
         true,
         false},
        {"second is garbage",
         {{"tlo.jpg", "jpeg"},
          {"tlo2.jpg", "not a picture"},
          {"tlo3.jpg", "jpeg"},
          {"banner.jpg", "jpeg"}},
         true,
         false,
         false,
         false},
        {"third is empty",
         {{"tlo.jpg", "jpeg"}, {"tlo2.jpg", "jpeg"}, {"tlo3.jpg", ""}, {"banner.jpg", "jpeg"}},
         true,
         true,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder local;
        // "jpeg" asks for a real picture written by WriteJpeg; any other text, the empty one
        // included, is written as the file's bytes.
        for (const auto& [name, content] : c.files) {
            if (std::string(content) == "jpeg") {
                local.WriteJpeg(name);
            } else {
                local.Write(name, content);
            }
        }
        FormFixture f(local);
        EXPECT_EQ(f.form->Image1->HasPicture(), c.tlo);
        EXPECT_EQ(f.form->Image2->HasPicture(), c.tlo2);
        EXPECT_EQ(f.form->Image3->HasPicture(), c.tlo3);
        EXPECT_EQ(f.form->ImageBanner->HasPicture(), c.banner);
        EXPECT_TRUE(f.dialogs.errors.isEmpty());
    }
}

TEST_F(MainFormTest, ReloadingHidesTheViewersAndPicksUpNewLists) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    // Both viewers are made visible first, so the reload can be seen hiding them.
    form.HTMLViewer1->setVisible(true);
    form.HTMLViewer2->setVisible(true);
    // Written after the form is built, so only the explicit reload can pick it up.
    folder.Write("miejscowosci.dat", Cp("Zielonka\r\n"));
    form.LoadListsAndPictures();
    EXPECT_TRUE(form.HTMLViewer1->isHidden());
    EXPECT_TRUE(form.HTMLViewer2->isHidden());
    EXPECT_EQ(Items(form.EditMiasto), QStringList{"Zielonka"});
}

// --- Commands ---------------------------------------------------------------

TEST_F(MainFormTest, ClearingTheSubscriberPageEmptiesItsInputsAndHidesTheViewer) {
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.EditNazwisko->setText("NOWAK");
    form.EditUlica->setText("DŁUGA");
    // Index 2 picks a locality other than the first, so a reset to the design default would show.
    form.EditMiasto->setCurrentIndex(2);
    form.HTMLViewer1->setVisible(true);
    form.WyczyscIndywButton->click();
    EXPECT_TRUE(form.HTMLViewer1->isHidden());
    EXPECT_EQ(form.EditNazwisko->text(), QString());
    EXPECT_EQ(form.EditUlica->text(), QString());
    EXPECT_EQ(form.EditMiasto->currentText(), QString());  // not back to "Wrzosogród"
    EXPECT_EQ(Items(form.EditMiasto), kDesignLocalities);
    // Clearing opens no table.
    EXPECT_FALSE(form.Tables().tBaza.Active());
}

TEST_F(MainFormTest, ClearingTheCompanyPageEmptiesItsInputsAndHidesTheViewer) {
    // Only EditMiasto takes its items from miejscowosci.dat; EditMiasto2 keeps the design items,
    // as the last check shows.
    folder.Write("miejscowosci.dat", "Modrzyn\r\n");
    folder.Write("firmy.dat", "ACME\r\n");
    FormFixture f(folder);
    TMainForm& form = *f.form;
    form.EditFirma->setEditText("ACME");
    form.EditMiasto2->setCurrentIndex(1);
    form.HTMLViewer2->setVisible(true);
    form.HTMLViewer1->setVisible(true);
    form.WyczyscFirmyButton->click();
    EXPECT_TRUE(form.HTMLViewer2->isHidden());
    EXPECT_FALSE(form.HTMLViewer1->isHidden());  // the other page is left alone
    EXPECT_EQ(form.EditFirma->currentText(), QString());
    EXPECT_EQ(form.EditMiasto2->currentText(), QString());
    // Clearing empties the texts but keeps every item.
    EXPECT_EQ(Items(form.EditFirma), QStringList{"ACME"});
    EXPECT_EQ(Items(form.EditMiasto2), kDesignLocalities);
}

TEST_F(MainFormTest, DoubleClickOnTheBannerShowsTheCredits) {
    FormFixture f(folder);
    // A double click on the banner yields exactly one message, the credits text.
    QTest::mouseDClick(f.form->ImageBanner, Qt::LeftButton, {}, QPoint(400, 30));
    ASSERT_EQ(f.dialogs.messages.size(), 1);
    EXPECT_EQ(f.dialogs.messages.first(), CreditsText());
    EXPECT_TRUE(f.dialogs.messages.first().contains("Telewizji Kablowej Zorvan"));
}

TEST_F(MainFormTest, WholeApplicationUpdateAsksThenStartsTheUpdaterAndCloses) {
    // Each case sets the answer to the confirmation and the starter's return value. A declined
    // question starts nothing, a start returning 0 closes the window, and a nonzero errno such as
    // ENOEXEC or ENOENT keeps the window open and shows one message.
    const struct {
        const char* name;
        bool answer;
        int startResult;
        bool started;
        bool closed;
        QStringList messages;
    } cases[] = {
        {"cancelled", false, 0, false, false, {}},
        {"started", true, 0, true, true, {}},
        {"cannot run",
         true,
         ENOEXEC,
         true,
         false,
         {"Nie można uruchomić aplikacji aktualizującej."}},
        {"not found", true, ENOENT, true, false, {"Nie można uruchomić aplikacji aktualizującej."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture f(folder);
        f.dialogs.answer = c.answer;
        f.starter.result = c.startResult;
        // Shown first, so isVisible afterwards tells whether the command closed the window.
        f.form->show();
        f.form->RzButton2->click();
        // The confirmation is asked exactly once in every case, before anything is started.
        ASSERT_EQ(f.dialogs.questions.size(), 1);
        EXPECT_EQ(f.dialogs.questions.first(),
                  QString("Uwaga|Uwaga. Aplikacja będzie zamknięta przed pobraniem aktualizacji. "
                          "Po pobraniu aktualizacji musisz uruchomić ją ponownie. Czy "
                          "kontunuować ?"));
        EXPECT_EQ(f.starter.started.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(f.starter.started.front(), "Aktualizacja.exe");
            // Looked up in the data folder (then on PATH), not where the program was started.
            EXPECT_EQ(f.starter.folders.front(), folder.Path());
        }
        EXPECT_EQ(f.form->isVisible(), !c.closed);
        EXPECT_EQ(f.dialogs.messages, c.messages);
    }
}

TEST_F(MainFormTest, ADataUpdateThatCannotReachItsServerWaitsToSayWhy) {
    // Nothing listens on port 1 of this machine.
    folder.Write("spisotek.ini",
                 "[update]\r\nurl=http://127.0.0.1:1/softupdate/spisotek/spisotek.inf\r\n");
    FormFixture f(folder);
    // The data update button on the update page is not hidden.
    EXPECT_TRUE(f.form->RzButton1->isVisibleTo(f.form->cxTabSheet1));
    QString shown;
    bool waited = false;
    // The hook runs when the wizard window is created, and singleShot(0) defers the body until
    // that window's event loop runs. The checks after the click expect it to return only after
    // this body has run, or waited stays false.
    f.form->WebUpdateWizard1.OnWindowCreated = [&](TWUWIZ& w) {
        QTimer::singleShot(0, &w, [&] {
            QElapsedTimer timer;
            timer.start();
            // Polls for up to 20 seconds until the failed connection puts text in the version
            // label.
            while (w.VersionInfoLabel->text().isEmpty() && timer.elapsed() < 20000) {
                QTest::qWait(10);
            }
            // Well past the pause after which the window would go on by itself.
            QTest::qWait(3 * TWUWIZ::kPauseMs);
            // The wizard must still be showing on its version page rather than having moved on
            // after the pause.
            waited = w.isVisible() && w.CurrentPage() == webupdate::session::kPageVersion;
            shown = w.VersionInfoLabel->text();
            // Pressing the control button ends the wizard, so the click on RzButton1 can return.
            w.ControlButton->click();
        });
    };
    f.form->RzButton1->click();
    EXPECT_TRUE(waited);
    EXPECT_EQ(shown, QString("Nie można połączyć sie z serwerem nie znaleziono serwera ...\n"
                             "Serwer aktualizacji nie odpowiada: jest wyłączony, nieosiągalny "
                             "albo adres w spisotek.ini jest błędny."));
    // A failed data update asks nothing, shows no message box and starts no program.
    EXPECT_TRUE(f.dialogs.questions.isEmpty());
    EXPECT_TRUE(f.dialogs.messages.isEmpty());
    EXPECT_TRUE(f.starter.started.empty());
}

TEST_F(MainFormTest, ClockShowsTheCurrentTime) {
    FormFixture f(folder);
    // The clock text must parse as hh:mm:ss.
    const QTime shown = QTime::fromString(f.form->RzClockStatus1->text(), "hh:mm:ss");
    ASSERT_TRUE(shown.isValid()) << f.form->RzClockStatus1->text().toStdString();
    const int drift = std::abs(shown.secsTo(QTime::currentTime()));
    // Five seconds of drift are allowed. A value near a full day means midnight passed between the
    // reading and now: 23:59:58 against 00:00:01 gives secsTo -86397, whose absolute value 86397
    // passes.
    EXPECT_TRUE(drift <= 5 || drift >= 86395) << drift;  // around midnight
    const QString before = f.form->RzClockStatus1->text();
    // Waiting over a second makes sure the seconds field has changed at least once.
    QTest::qWait(1300);
    EXPECT_NE(f.form->RzClockStatus1->text(), before);  // the clock runs
}

TEST_F(MainFormTest, AnErrorLeavingAHandlerIsReportedWithItsText) {
    FormFixture f(folder);
    // RunHandler catches the exception leaving the handler and passes its what() text unchanged to
    // the error dialog.
    f.form->RunHandler([] { throw std::runtime_error("Cannot open file \"x.dat\"."); });
    EXPECT_EQ(f.dialogs.errors, QStringList{"Cannot open file \"x.dat\"."});
}

}  // namespace
}  // namespace spisotek::app::testing
