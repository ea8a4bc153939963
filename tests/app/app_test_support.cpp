/*
 * Implements the window-test helpers. It provides a temporary program folder whose files are
 * written as raw bytes, and a fixture that builds the main window over that folder with fake
 * dialogs and a fake starter. It also types text into widgets key by key and converts UTF-8 to
 * Windows-1250 for fixture files. A global test environment registered during static
 * initialisation provides the QApplication for the run.
 */
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>

#include "platform/cp1250.h"
#include "support/qt_application.h"

namespace spisotek::app::testing {

namespace {

// Registration happens during static initialisation, so the environment exists before any test
// runs, and gtest takes ownership of the pointer.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(
    new spisotek::testing::QtApplicationEnvironment("app_tests"));

}  // namespace

ProgramFolder::ProgramFolder() {
    EXPECT_TRUE(dir_.isValid());
}

std::string ProgramFolder::Path() const {
    // encodeName gives the folder path in the local file-name encoding.
    return QFile::encodeName(dir_.path()).toStdString() + "/";
}

void ProgramFolder::Write(const std::string& name, const std::string& bytes) const {
    QFile file(QString::fromStdString(Path() + name));
    // A failing ASSERT in a void helper returns only from the helper. The calling test carries on
    // unless it checks for fatal failures.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name;
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

void ProgramFolder::WriteJpeg(const std::string& name) const {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(Path() + name), "JPEG")) << name;
}

void ProgramFolder::MakeDirectory(const std::string& name) const {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path() + name))) << name;
}

// dialogs and starter are declared before form, so they are built first and destroyed after it.
FormFixture::FormFixture(const ProgramFolder& folder)
    : form(std::make_unique<TMainForm>(dialogs, starter, folder.Path())) {}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        // Key code 0 leaves only the event's text for the widget to insert.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

std::string Cp(const char* utf8) {
    return platform::Utf8ToCp1250(utf8);
}

std::string Lines(std::initializer_list<const char*> lines) {
    std::string bytes;
    for (const char* line : lines) {
        bytes += Cp(line);
        // Every line ends with CR LF, the last one included.
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace spisotek::app::testing
