// One QApplication for a whole widget-test program, as the real program has
// one: created before the first test and destroyed after the last. Widget
// tests run on the offscreen platform unless the environment names another.
//
// The offscreen platform's own screen is 800 x 600, smaller than the main
// window; the tests get the screens they describe instead (a 1280 x 1024
// desktop unless a test program asks for others, scaled or not).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QTemporaryFile>
#include <memory>
#include <string>
#include <vector>

namespace spisotek::testing {

// The offscreen screens, in device pixels, and the scale Qt applies to them
// (QT_SCALE_FACTOR): a 1366 x 768 screen at 1.5 has 911 x 512 logical pixels.
struct OffscreenScreens {
    std::vector<QRect> screens{QRect(0, 0, 1280, 1024)};
    double scaleFactor = 1.0;
};

// Register once per test program with ::testing::AddGlobalTestEnvironment;
// gtest owns it and keeps it (and the argv QApplication refers to) alive.
class QtApplicationEnvironment : public ::testing::Environment {
  public:
    explicit QtApplicationEnvironment(std::string programName, QString displayName = {},
                                      OffscreenScreens screens = {})
        : programName_(std::move(programName)),
          displayName_(std::move(displayName)),
          screens_(std::move(screens)) {}

    void SetUp() override {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.isEmpty() || platform == "offscreen") {
            UseOffscreenScreens();
        }
        argv_[0] = programName_.data();
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setQuitOnLastWindowClosed(false);
        if (!displayName_.isEmpty()) {
            QApplication::setApplicationDisplayName(displayName_);
        }
    }
    void TearDown() override { application_.reset(); }

  private:
    void UseOffscreenScreens() {
        QJsonArray screens;
        int number = 0;
        for (const QRect& screen : screens_.screens) {
            screens.append(QJsonObject{{"name", QString("screen-%1").arg(++number)},
                                       {"x", screen.x()},
                                       {"y", screen.y()},
                                       {"width", screen.width()},
                                       {"height", screen.height()},
                                       {"logicalDpi", 96},
                                       {"logicalBaseDpi", 96},
                                       {"dpr", 1}});
        }
        config_ = std::make_unique<QTemporaryFile>();
        if (!config_->open()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return;
        }
        config_->write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson());
        config_->flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config_->fileName().toLocal8Bit());
        if (screens_.scaleFactor != 1.0) {
            qputenv("QT_SCALE_FACTOR", QByteArray::number(screens_.scaleFactor));
        }
    }

    std::string programName_;
    QString displayName_;
    OffscreenScreens screens_;
    std::unique_ptr<QTemporaryFile> config_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application_;
};

}  // namespace spisotek::testing
