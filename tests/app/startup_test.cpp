/*
 * Checks the splash window's fixed layout and the order RunProgram keeps. The initialise step runs
 * while the splash is visible and already painted, then the main window is created while it still
 * shows. The splash is removed before the event loop starts. If creating the main window throws,
 * RunProgram returns 1, the splash is gone, and the message goes to the error dialog. Further
 * cases cover how the --dir option is read from the arguments and how a relative folder is
 * resolved.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include "app/splash_form.h"
#include "app_test_support.h"

namespace spisotek::app::testing {
namespace {

TEST(SplashFormTest, LayoutOfTheSplash) {
    TSplashForm splash;
    EXPECT_EQ(splash.size(), QSize(421, 331));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(splash.Panel1->geometry(), QRect(0, 0, 421, 331));
    EXPECT_EQ(splash.Image1->geometry(), QRect(1, 1, 419, 329));
    EXPECT_TRUE(splash.Image1->hasScaledContents());
    // The picture is far larger than the 419 x 329 area it fills, and scaled contents shrinks it
    // to fit.
    EXPECT_EQ(splash.Image1->pixmap().size(), QSize(1736, 1340));
    EXPECT_EQ(splash.Label1->text(), QString("Uruchamiam aplikację. Czekaj..."));
    EXPECT_EQ(splash.Label1->geometry().topLeft(), QPoint(5, 310));
    EXPECT_FALSE(splash.Label1->autoFillBackground());
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A tolerance of one pixel allows for rounding when the screen's size minus the splash's is
    // odd.
    EXPECT_LE(std::abs(splash.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(splash.geometry().center().y() - screen.center().y()), 1);
}

TEST(StartupTest, SplashIsPaintedBeforeTheMainWindowAndGoneWhenItShows) {
    ProgramFolder folder;  // no lists, no pictures
    FakeDialogs dialogs;
    FakeStarter starter;
    std::vector<std::string> steps;
    TMainForm* created = nullptr;
    const int status = RunProgram(
        *qApp,
        [&] {
            // By the time initialise runs, the splash must be shown and have painted both its
            // picture and its label.
            ASSERT_NE(SplashForm, nullptr);
            EXPECT_TRUE(SplashForm->isVisible());
            EXPECT_GT(SplashForm->PicturePaints(), 0);
            EXPECT_GT(SplashForm->LabelPaints(), 0);
            steps.push_back("initialise");
        },
        [&]() -> std::unique_ptr<QWidget> {
            EXPECT_NE(SplashForm, nullptr);
            EXPECT_TRUE(SplashForm != nullptr && SplashForm->isVisible());
            steps.push_back("create");
            auto form = std::make_unique<TMainForm>(dialogs, starter, folder.Path());
            created = form.get();
            // A zero-delay timer fires only once the event loop runs. By then the splash must be
            // cleared and the form visible, and quitting here lets RunProgram return.
            QTimer::singleShot(0, form.get(), [&steps, form = form.get()] {
                EXPECT_EQ(SplashForm, nullptr);
                EXPECT_TRUE(form->isVisible());
                steps.push_back("loop");
                form->close();
                QApplication::quit();
            });
            return form;
        },
        dialogs);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"initialise", "create", "loop"}));
    EXPECT_NE(created, nullptr);
    EXPECT_EQ(SplashForm, nullptr);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST(StartupTest, AFailingMainWindowStillRemovesTheSplashAndIsReported) {
    FakeDialogs dialogs;
    bool splashSeen = false;
    const int status = RunProgram(
        *qApp, [] {},
        [&]() -> std::unique_ptr<QWidget> {
            splashSeen = SplashForm != nullptr;
            // The exception stands in for any failure while building the main window.
            throw std::runtime_error("Out of resources");
        },
        dialogs);
    // The failure becomes exit status 1 and one error dialog with the exception's text.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(splashSeen);
    EXPECT_EQ(SplashForm, nullptr);
    EXPECT_EQ(dialogs.errors, QStringList{"Out of resources"});
}

TEST(StartupTest, TheDirOptionNamesTheWindowsFolder) {
    const struct {
        QStringList arguments;
        std::string expected;
    } cases[] = {
        {{"spisotek"}, ""},
        {{"spisotek", "--dir", "/srv/dane"}, "/srv/dane"},
        {{"spisotek", "--dir=/srv/ksiązka"}, "/srv/ksi\xc4\x85zka"},
        {{"spisotek", "--dir"}, ""},
        {{"spisotek", "-style", "fusion", "--dir", "x y"}, "x y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(DirectoryArgument(c.arguments), c.expected);
    }
}

TEST(StartupTest, AChosenFolderIsTheProgramFolderAndTheWorkingFolderStays) {
    ProgramFolder folder;
    const QString before = QDir::currentPath();
    const std::string chosen =
        DataFolderForWindow({"spisotek", "--dir", QString::fromStdString(folder.Path())});
    EXPECT_EQ(chosen, folder.Path());
    EXPECT_EQ(QDir::currentPath(), before);
    // A relative folder is taken from where the program was started, once.
    const QFileInfo chosenFolder(QString::fromStdString(folder.Path()).chopped(1));
    const QString parent = chosenFolder.dir().path();
    const QString name = chosenFolder.fileName();
    ASSERT_TRUE(QDir::setCurrent(parent));
    const std::string relative = DataFolderForWindow({"spisotek", "--dir", name});
    QDir::setCurrent(before);
    // The relative name is taken from the working folder at the time of the call, encoded as a
    // file name, with a slash added.
    EXPECT_EQ(relative, QFile::encodeName(parent).toStdString() + "/" + name.toStdString() + "/");
}

}  // namespace
}  // namespace spisotek::app::testing
