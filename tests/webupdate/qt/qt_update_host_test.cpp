/*
 * Tests QtUpdateHost, the Qt front end through which the update engine shows messages, asks
 * questions, takes logins, shows pages, what's-new and license texts, and runs a busy window and
 * quitting. Texts cross the host as Windows-1250 bytes, so literals here are converted with Cp.
 * The dialogs are modal and block the call that opens them, so each test arms WhenModal first, and
 * its timer inspects and closes the window from inside that window's event loop. Widgets are found
 * by object name, which makes those names part of what is checked. The last two tests connect the
 * host to TWebUpdate and see the engine's actions reach the user.
 */
#include "webupdate/qt/qt_update_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/cp1250.h"
#include "support/qt_application.h"
#include "webupdate/test_support.h"
#include "webupdate/web_update.h"

namespace spisotek::webupdate::qt {
namespace {

// Registers a QApplication for the whole test binary; the variable exists only so the registration
// runs during static initialisation.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new spisotek::testing::QtApplicationEnvironment(
        "webupdate_qt_test", QStringLiteral("Spisotek")));

// The host takes and returns Windows-1250 bytes, so UTF-8 literals are converted before being
// passed in or compared.
std::string Cp(const char* utf8) {
    return platform::Utf8ToCp1250(utf8);
}

// Runs `act` on the modal window of type W as soon as one is up.
template <typename W>
void WhenModal(std::function<void(W*)> act) {
    // Polls every 5 ms because the modal window only appears after the blocking call that opens it
    // has started; the timer deletes itself once it has acted.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // activeModalWidget is null until a window is up, and qobject_cast yields null for another
        // type, so polling continues until a matching window shows.
        if (auto* window = qobject_cast<W*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so act runs only once on the window.
            timer->stop();
            timer->deleteLater();
            act(window);
        }
    });
    timer->start();
}

// Looks the button up by object name and records a failure naming it if it is absent.
QPushButton* Button(QWidget* window, const char* name) {
    auto* button = window->findChild<QPushButton*>(QLatin1String(name));
    EXPECT_NE(button, nullptr) << name;
    return button;
}

TEST(QtUpdateHostTest, MessageBoxShowsPolishTextWithItsLineBreaks) {
    QtUpdateHost host;
    QString seenText;
    QString seenTitle;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        seenText = box->text();
        seenTitle = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    // A lone \r and a \r\n both become \n; an empty title falls back to the application's name.
    host.MessageBox(Cp("Zażółć gęślą jaźń\rDruga linia\r\nTrzecia"), "");
    EXPECT_EQ(seenText, QStringLiteral("Zażółć gęślą jaźń\nDruga linia\nTrzecia"));
    EXPECT_EQ(seenTitle, QStringLiteral("Spisotek"));
}

TEST(QtUpdateHostTest, QuestionBoxAnswersYesOrNo) {
    QtUpdateHost host;
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        QString seenText;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            seenText = box->text();
            ASSERT_NE(box->button(QMessageBox::No), nullptr);
            box->button(answer)->click();
        });
        // The answer returned follows the button clicked, and both Yes and No must be offered.
        const bool yes = host.QuestionBox("Download update files ?", "Pytanie");
        EXPECT_EQ(yes, answer == QMessageBox::Yes);
        EXPECT_EQ(seenText, QStringLiteral("Download update files ?"));
    }
}

TEST(QtUpdateHostTest, LoginDialogGivesTheEnteredTextsOnlyForOk) {
    QtUpdateHost host;
    struct Case {
        const char* button;
        bool ok;
    };
    for (const Case c : {Case{"ok", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(c.button);
        bool startedEmpty = false;
        bool hidesPassword = false;
        QSize size;
        QString title;
        WhenModal<QDialog>([&](QDialog* form) {
            auto* user = form->findChild<QLineEdit*>(QStringLiteral("userName"));
            auto* password = form->findChild<QLineEdit*>(QStringLiteral("password"));
            ASSERT_TRUE(user && password);
            startedEmpty = user->text().isEmpty() && password->text().isEmpty();
            hidesPassword = password->echoMode() == QLineEdit::Password;
            size = form->size();
            title = form->windowTitle();
            user->setText(QStringLiteral("Jóźef"));
            password->setText(QStringLiteral("tajne hasło"));
            Button(form, c.button)->click();
        });
        // Seeded with a marker value, so the cancel case shows that the outputs are left
        // untouched.
        std::string user = "before";
        std::string password = "before";
        EXPECT_EQ(host.LoginDialog("Connect to 127.0.0.1", user, password), c.ok);
        EXPECT_TRUE(startedEmpty);
        EXPECT_TRUE(hidesPassword);
        EXPECT_EQ(size, QSize(328, 223));
        EXPECT_EQ(title, QStringLiteral("Connect to 127.0.0.1"));
        EXPECT_EQ(user, c.ok ? Cp("Jóźef") : "before");
        EXPECT_EQ(password, c.ok ? Cp("tajne hasło") : "before");
    }
}

TEST(QtUpdateHostTest, PageDialogShowsThePageAndReachesNothingElse) {
    QtUpdateHost host;
    QString shown;
    bool followsLinks = true;
    QString title;
    WhenModal<QDialog>([&](QDialog* dialog) {
        auto* page = dialog->findChild<QTextBrowser*>(QStringLiteral("page"));
        ASSERT_NE(page, nullptr);
        shown = page->toPlainText();
        // Both link options must be off, so clicking the link in the page opens nothing.
        followsLinks = page->openLinks() || page->openExternalLinks();
        title = dialog->windowTitle();
        dialog->reject();
    });
    host.HtmlDialog("http://127.0.0.1:9/info.html",
                    Cp("<html><body><p>Nowości w bazie: <b>Kraków</b> <a "
                       "href=\"http://127.0.0.1:9/x\">więcej</a><img "
                       "src=\"http://127.0.0.1:9/p.png\"></p></body></html>"));
    // The plain text drops the tags and keeps the bold and link texts inline.
    EXPECT_TRUE(shown.contains(QStringLiteral("Nowości w bazie: Kraków więcej")))
        << shown.toStdString();
    EXPECT_FALSE(followsLinks);
    EXPECT_EQ(title, QStringLiteral("http://127.0.0.1:9/info.html"));
}

TextDialogTexts Texts() {
    TextDialogTexts texts;
    texts.caption = Cp("Co nowego");
    texts.okButton = "Ok";
    texts.cancelButton = "Anuluj";
    texts.accept = Cp("Akceptuję");
    texts.notAccept = Cp("Nie akceptuję");
    return texts;
}

TEST(QtUpdateHostTest, WhatsNewDialogLayoutAndAnswers) {
    QtUpdateHost host;
    // The empty middle line must survive as a blank line when the lines are joined with \n.
    const std::vector<std::string> lines = {Cp("Nowe numery w Łodzi"), "", "Koniec"};
    for (const auto& [button, accepted] : {std::pair{"ok", true}, std::pair{"cancel", false}}) {
        SCOPED_TRACE(button);
        QString text;
        QRect textGeometry;
        QSize size;
        QString title;
        QString cancelLabel;
        bool readOnly = false;
        WhenModal<QDialog>([&](QDialog* dialog) {
            auto* edit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("text"));
            ASSERT_NE(edit, nullptr);
            text = edit->toPlainText();
            textGeometry = edit->geometry();
            readOnly = edit->isReadOnly();
            size = dialog->size();
            title = dialog->windowTitle();
            cancelLabel = Button(dialog, "cancel")->text();
            Button(dialog, button)->click();
        });
        EXPECT_EQ(host.WhatsNewDialog(Texts(), lines), accepted);
        EXPECT_EQ(text, QStringLiteral("Nowe numery w Łodzi\n\nKoniec"));
        EXPECT_EQ(size, QSize(400, 400));
        EXPECT_EQ(textGeometry, QRect(10, 10, 380, 340));
        EXPECT_TRUE(readOnly);
        EXPECT_EQ(title, QStringLiteral("Co nowego"));
        EXPECT_EQ(cancelLabel, QStringLiteral("Anuluj"));
    }
}

TEST(QtUpdateHostTest, LicenseCountsAsAcceptedOnlyWithTheAcceptingChoice) {
    QtUpdateHost host;
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose);
        bool refusalChosenFirst = false;
        QString acceptLabel;
        WhenModal<QDialog>([&](QDialog* dialog) {
            auto* accept = dialog->findChild<QRadioButton*>(QStringLiteral("accept"));
            auto* notAccept = dialog->findChild<QRadioButton*>(QStringLiteral("notAccept"));
            ASSERT_TRUE(accept && notAccept);
            // The refusing choice starts selected, so pressing OK without a choice counts as a
            // refusal.
            refusalChosenFirst = notAccept->isChecked() && !accept->isChecked();
            acceptLabel = accept->text();
            if (choose) {
                accept->click();
            }
            Button(dialog, "ok")->click();
        });
        EXPECT_EQ(host.LicenseDialog(Texts(), {"Licencja"}), choose);
        EXPECT_TRUE(refusalChosenFirst);
        EXPECT_EQ(acceptLabel, QStringLiteral("Akceptuję"));
    }
}

// Found by object name among the top-level widgets, so a null result means the window no longer
// exists, not just that it is hidden.
QWidget* FindBusyWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("BusyWindow")) {
            return widget;
        }
    }
    return nullptr;
}

TEST(QtUpdateHostTest, BusyWindowShowsTheMessageUntilHidden) {
    QtUpdateHost host;
    host.ShowBusyWindow(Cp("Łatanie"), Cp("Trwa nakładanie poprawek..."));
    QWidget* busy = FindBusyWindow();
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(busy->isModal());
    EXPECT_EQ(busy->size(), QSize(300, 170));
    EXPECT_EQ(busy->windowTitle(), QStringLiteral("Łatanie"));
    auto* message = busy->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Trwa nakładanie poprawek..."));
    auto* animation = busy->findChild<QWidget*>(QStringLiteral("animation"));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->pos(), QPoint(10, 10));
    // The message sits 8 pixels below the animation; bottom() is its last pixel row, hence the +1
    // for the first row below it.
    EXPECT_EQ(message->y(), animation->geometry().bottom() + 1 + 8);
    host.KeepBusyWindowAlive();
    host.HideBusyWindow();
    EXPECT_EQ(FindBusyWindow(), nullptr);
}

TEST(QtUpdateHostTest, QuitEndsTheRunningEventLoops) {
    QtUpdateHost host;
    // Asked from inside a nested loop (the modal wizard's), quitting ends that
    // loop and the application's, once control is back in them.
    bool innerEnded = false;
    bool quitReturned = false;
    // The first timer starts a nested loop, and a timer inside that loop asks to quit;
    // QuitApplication must return at once, and both loops must then end with exit code 0.
    QTimer::singleShot(0, [&] {
        QEventLoop inner;
        QTimer::singleShot(0, [&] {
            host.QuitApplication();
            quitReturned = true;
        });
        inner.exec();
        innerEnded = true;
    });
    // A guard that ends the loop with code 7 after five seconds, so a hang fails the exit-code
    // check instead of blocking the run.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(quitReturned);
    EXPECT_TRUE(innerEnded);
}

TEST(QtUpdateHostTest, TheEnginesActionsReachTheUserThroughIt) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("info.html"), Cp("<p>Nowości: <b>Łódź</b></p>"));
    // The "\\n" in the file is a literal backslash-n that must arrive as a line break; the htmldlg
    // action names the local page file.
    testing::WriteFile(dir.File("control.inf"),
                       Cp("[action]\nmsg=Dane zostaną zaktualizowane.\\nProszę czekać.\nhtmldlg=") +
                           dir.File("info.html") + "\n");
    TWebUpdate engine;
    engine.SetUpdateType(fileUpdate);
    engine.SetControlFileCopy(dir.File("control.inf"));
    QtUpdateHost host;
    engine.SetUpdateHost(&host);

    QString message;
    QString page;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        // Armed from inside the message box's callback, just before the box is closed, so the page
        // dialog shown next is caught; a message box is also a QDialog and could be taken by a
        // watch armed earlier.
        WhenModal<QDialog>([&](QDialog* dialog) {
            if (auto* browser = dialog->findChild<QTextBrowser*>(QStringLiteral("page"))) {
                page = browser->toPlainText().trimmed();
            }
            dialog->reject();
        });
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(engine.ProcessActions(), 0);
    // Detached because the host is declared after the engine and is destroyed first, so the engine
    // keeps no pointer to it.
    engine.SetUpdateHost(nullptr);
    EXPECT_EQ(message, QStringLiteral("Dane zostaną zaktualizowane.\nProszę czekać."));
    EXPECT_EQ(page, QStringLiteral("Nowości: Łódź"));
}

TEST(QtUpdateHostTest, BusyWindowLivesWhileTheEngineWaitsForAProgram) {
    TWebUpdate engine;
    QtUpdateHost host;
    engine.SetUpdateHost(&host);
    // Timers still run during the wait (the window paints and animates);
    // this one looks at the window while the program runs.
    int sightings = 0;
    QString message;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* busy = FindBusyWindow(); busy && busy->isVisible()) {
            ++sightings;
            message = busy->findChild<QLabel*>(QStringLiteral("message"))->text();
        }
    });
    watch.start();
    // While the program sleeps for 0.4 s, the 20 ms watch can tick about twenty times; more than
    // two sightings show that the event loop kept running during the wait and that the busy window
    // stayed visible.
    EXPECT_TRUE(engine.ExecAndWait("sleep 0.4", true, Cp("Proszę czekać"), "Patch", true));
    watch.stop();
    engine.SetUpdateHost(nullptr);
    EXPECT_GT(sightings, 2);
    EXPECT_EQ(message, QStringLiteral("Proszę czekać"));
    EXPECT_EQ(FindBusyWindow(), nullptr);
}

}  // namespace
}  // namespace spisotek::webupdate::qt
