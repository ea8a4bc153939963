// The program's start-up: splash window, main window, message loop.
#pragma once

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/dialogs.h"
#include "platform/program_folder.h"

namespace spisotek::app {

// Shows the splash and paints it, runs `initialise`, creates the main window
// with `createMainForm` while the splash is on screen, destroys the splash,
// shows the main window and runs the message loop until it closes. When
// initialising or creating the main window fails, the splash is destroyed
// all the same, the error is reported through `dialogs` and the result is 1
// (no message loop runs without a main window).
int RunProgram(QApplication& application, const std::function<void()>& initialise,
               const std::function<std::unique_ptr<QWidget>()>& createMainForm, Dialogs& dialogs);

// Polish texts for Qt's own buttons and the application's names.
void InitialiseApplication(QApplication& application);

// The program folder: the executable's folder with a trailing '/'.
using platform::ProgramFolder;

// The --dir argument ("--dir DIR" or "--dir=DIR"), or empty.
std::string DirectoryArgument(const QStringList& arguments);

// The folder the window reads its data from (app/settings/data_folder.h): --dir,
// a portable folder, or the user's own folder for an installed program. The
// working folder stays as the program was started.
std::string DataFolderForWindow(const QStringList& arguments);

// What `spisotek --help` prints.
extern const char kProgramHelp[];

// The whole program, as main() runs it. `--help` (or `-h`) prints the help on
// standard output and ends with 0 before any window or display is needed.
int Main(int argc, char** argv);

}  // namespace spisotek::app
