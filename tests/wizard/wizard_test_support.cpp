/*
 * Sets up one QApplication for the whole test binary. Also implements two shared helpers: the
 * recording host's temp folder, and the event-processing wait that lets a test block on the wizard
 * window while the window keeps running.
 */
#include "wizard_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/cp1250.h"
#include "support/qt_application.h"

namespace spisotek::wizard::testing {

namespace {

[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(
    new spisotek::testing::QtApplicationEnvironment("wizard_tests"));

}  // namespace

RecordingHost::RecordingHost() {
    EXPECT_TRUE(temp.isValid());
}

std::string RecordingHost::TempFolder() {
    return QFile::encodeName(temp.path()).toStdString() + "/";
}

// Each round checks done, then processes events for up to 10 ms and sleeps 5 ms. On timeout done
// is asked once more, so a condition met at the last moment still counts. With a condition that is
// never true, it serves as a pause that keeps the window live.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace spisotek::wizard::testing
