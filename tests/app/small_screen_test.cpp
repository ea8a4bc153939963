// The main window on small screens at 150 % scaling, as a 1366 x 768 screen
// and a 1280 x 720 one (a 1920 x 1080 laptop at 150 % has the same room):
// the window stays on the screen and every control can still be reached.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/main_form.h"
#include "app_test_support.h"
#include "support/qt_application.h"

namespace spisotek::app::testing {
namespace {

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new spisotek::testing::QtApplicationEnvironment(
        "app_small_screen_tests", {},
        spisotek::testing::OffscreenScreens{{QRect(0, 0, 1366, 768), QRect(1366, 0, 1280, 720)},
                                            1.5}));

// Where a control is shown in the window's scrolled contents, in the
// scrolling area's own coordinates.
QRect ShownRect(const TMainForm& form, const QWidget* control) {
    return {control->mapTo(form.ClientScroll->viewport(), QPoint(0, 0)), control->size()};
}

TEST(SmallScreenTest, AtOneAndAHalfTheWindowFitsItsScreenAndEveryControlCanBeReached) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    for (QScreen* screen : screens) {
        const QRect available = screen->availableGeometry();
        SCOPED_TRACE(screen->name().toStdString() + " " + std::to_string(available.width()) +
                     " x " + std::to_string(available.height()));
        // Fewer logical pixels than the window's design needs.
        ASSERT_LT(available.height(), TMainForm::kClientHeight);

        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        FakeDialogs dialogs;
        FakeStarter starter;
        TMainForm form(dialogs, starter, folder.path().toStdString() + "/");
        form.setScreen(screen);
        form.move(available.topLeft() + QPoint(TMainForm::kDesignLeft, TMainForm::kDesignTop));
        form.FitToScreen(screen);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(50);  // the fit once the frame is known

        EXPECT_EQ(form.windowHandle()->screen(), screen);
        EXPECT_TRUE(available.contains(form.frameGeometry()))
            << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
            << form.frameGeometry().width() << " x " << form.frameGeometry().height();
        // The contents keep their design; the window shows what fits and scrolls the rest.
        EXPECT_EQ(form.ClientArea->size(),
                  QSize(TMainForm::kClientWidth, TMainForm::kClientHeight));
        EXPECT_TRUE(form.ClientScroll->verticalScrollBar()->isVisible());
        // Both screens are wide enough for the contents and the scroll bar beside them.
        EXPECT_FALSE(form.ClientScroll->horizontalScrollBar()->isVisible());

        const struct {
            QWidget* page;
            QList<QWidget*> controls;
        } pages[] = {
            {form.cxTabSheet1, {form.RzButton1, form.RzButton2}},
            {form.cxTabSheet3,
             {form.EditNazwisko, form.EditMiasto, form.EditUlica, form.SzkuajIndywButton,
              form.WyczyscIndywButton}},
            {form.cxTabSheet4,
             {form.EditFirma, form.EditMiasto2, form.SzukajFirmyButton, form.WyczyscFirmyButton}},
        };
        for (const auto& page : pages) {
            form.cxPageControl1->setCurrentWidget(page.page);
            for (QWidget* control : page.controls) {
                control->setFocus();
                QCoreApplication::processEvents();
                // Whatever has the focus is scrolled into view, whole, on the screen.
                const std::string name = std::string(control->metaObject()->className()) + " " +
                                         control->accessibleName().toStdString();
                EXPECT_TRUE(
                    form.ClientScroll->viewport()->rect().contains(ShownRect(form, control)))
                    << name;
                EXPECT_TRUE(
                    available.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())))
                    << name;
            }
        }

        // A click where the window shows "Szukaj" reaches it: with no surname, the search
        // asks for the required fields.
        form.cxPageControl1->setCurrentWidget(form.cxTabSheet3);
        form.SzkuajIndywButton->setFocus();
        QCoreApplication::processEvents();
        const QPoint szukaj =
            form.SzkuajIndywButton->mapTo(&form, form.SzkuajIndywButton->rect().center());
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, szukaj);
        EXPECT_EQ(dialogs.messages, QStringList{"Nazwisko i miejscowość są polami wymaganymi."});
        form.close();
    }
}

}  // namespace
}  // namespace spisotek::app::testing
