// The whole-application updater as the window starts it for real: looked up in
// the data folder (never the folder the program was started from), and the
// window closes once it runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <chrono>
#include <thread>

#include "app_test_support.h"

namespace spisotek::app::testing {
namespace {

TEST(UpdaterStartTest, TheWindowStartsTheRealUpdaterFromItsDataFolderAndCloses) {
    ProgramFolder folder;
    ProgramFolder marker;
    const std::string mark = marker.Path() + "ran";
    folder.Write(kUpdaterProgram, "#!/bin/sh\npwd > '" + mark + "'\n");
    QFile::setPermissions(QString::fromStdString(folder.Path() + kUpdaterProgram),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FakeDialogs dialogs;
    dialogs.answer = true;
    TMainForm form(dialogs, webupdate::os::PosixProgramLauncher::Instance(), folder.Path());
    form.show();
    form.RzButton2->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(dialogs.messages.isEmpty());
    QByteArray ran;
    for (int i = 0; i < 500 && !ran.endsWith('\n'); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QFile file(QString::fromStdString(mark));
        if (file.open(QIODevice::ReadOnly)) {
            ran = file.readAll();
        }
    }
    // It runs in the data folder, as the program it replaces did.
    char real[4096];
    ASSERT_NE(::realpath(folder.Path().c_str(), real), nullptr);
    EXPECT_EQ(ran.toStdString(), std::string(real) + "\n");
}

}  // namespace
}  // namespace spisotek::app::testing
