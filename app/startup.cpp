/*
 * Runs the windowed program from the command line up to the end of the message loop. Main answers
 * --help before creating a QApplication, then gives RunProgram two callbacks: one that sets up
 * names, icon and translations and resolves the data folder, and one that builds the main window
 * from that folder. RunProgram keeps the splash alive while both run, catches anything they throw
 * and reports it through the dialogs. The callbacks share programFolder, so the initialising
 * callback has to run before the main window is created.
 */
#include "app/startup.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/main_form.h"
#include "app/program_icon.h"
#include "app/settings/data_folder.h"
#include "app/splash_form.h"
#include "platform/error_text.h"
#include "platform/program_folder.h"
#include "search/directory_search.h"
#include "webupdate/os/program_launcher.h"

namespace spisotek::app {

namespace {

// Rethrowing recovers the exception's type: standard exceptions get their text from
// platform::ExceptionText, and anything else gets a fixed Polish message.
QString FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromStdString(platform::ExceptionText(error));
    } catch (...) {
        return QStringLiteral("Nieznany błąd.");
    }
}

}  // namespace

int RunProgram(QApplication& application, const std::function<void()>& initialise,
               const std::function<std::unique_ptr<QWidget>()>& createMainForm, Dialogs& dialogs) {
    // Both are declared outside the block so they outlive the splash.
    std::unique_ptr<QWidget> mainForm;
    std::exception_ptr failure;
    {
        // Leaving the block destroys the splash before the main window is shown or the error
        // dialog appears, so the stays-on-top window never covers either.
        auto splash = std::make_unique<TSplashForm>();
        SplashForm = splash.get();
        try {
            splash->ShowAndPaint();
            initialise();
            mainForm = createMainForm();
        } catch (...) {
            failure = std::current_exception();
        }
        // Cleared before the unique_ptr frees the window, so the global never points at a
        // destroyed splash, even after an exception.
        SplashForm = nullptr;
    }
    // A factory that returns null without throwing counts as a failure too.
    if (failure || !mainForm) {
        dialogs.Error(failure ? FailureText(failure)
                              : QStringLiteral("Nie można utworzyć okna programu."));
        return 1;
    }
    mainForm->show();
    // Exits with whatever status the message loop returns.
    return application.exec();
}

void InitialiseApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("spisotek"));
    QGuiApplication::setDesktopFileName(QStringLiteral("spisotek"));
    QApplication::setWindowIcon(ProgramIcon());
    // The program speaks Polish whatever the user's locale says.
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_pl"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
}

std::string DirectoryArgument(const QStringList& arguments) {
    // Index 0, the program itself, is skipped, and the first matching argument wins; a trailing
    // "--dir" with no value is passed over. For example, "--dir=/srv/data" gives "/srv/data"
    // (mid(6) drops the prefix).
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--dir") && i + 1 < arguments.size()) {
            // encodeName converts the name to the local 8-bit encoding for file names.
            return QFile::encodeName(arguments[i + 1]).toStdString();
        }
        if (arguments[i].startsWith(QLatin1String("--dir="))) {
            return QFile::encodeName(arguments[i].mid(6)).toStdString();
        }
    }
    return {};
}

std::string DataFolderForWindow(const QStringList& arguments) {
    // Only the resolved path is used; the folder beside the program is the other candidate.
    return app::ResolveDataFolder(DirectoryArgument(arguments), platform::ProgramFolder()).path;
}

const char kProgramHelp[] =
    "usage: spisotek [--dir DIR]\n"
    "\n"
    "The telephone directory of TVK Zorvan (Książka telefoniczna TVK Zorvan) in its window:\n"
    "subscribers, companies and institutions, and the data update.\n"
    "\n"
    "  --dir DIR   the data folder: DIR instead of the folder beside the program (when the\n"
    "              data lies there) or the user's own ~/.local/share/spisotek\n"
    "  --help      this text\n"
    "\n"
    "spisotek-cli runs the same searches and update without a window; see spisotek(1).\n";

int Main(int argc, char** argv) {
    // The help flag is recognised at any position.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kProgramHelp, stdout);
            // A failed flush of standard output ends with a nonzero status.
            return std::fflush(stdout) == 0 ? 0 : 74;
        }
    }
    QApplication application(argc, argv);
    MessageBoxDialogs dialogs;

    // Filled by the initialising callback and read by the window factory; both capture it by
    // reference and RunProgram calls them in that order.
    std::string programFolder;
    return RunProgram(
        application,
        [&application, &programFolder] {
            InitialiseApplication(application);
            // A first start of an installed program copies the shipped data
            // here, with the splash on screen.
            programFolder = DataFolderForWindow(QApplication::arguments());
        },
        [&dialogs, &programFolder]() -> std::unique_ptr<QWidget> {
            auto form = std::make_unique<TMainForm>(
                dialogs, webupdate::os::PosixProgramLauncher::Instance(), programFolder);
            // The form is made the dialogs' owner before RunProgram shows it.
            dialogs.SetOwner(form.get());
            return form;
        },
        dialogs);
}

}  // namespace spisotek::app
