// One QApplication for a whole widget-test program, as the real program has
// one: created before the first test and destroyed after the last. Widget
// tests run on the offscreen platform unless the environment names another.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <memory>
#include <string>

namespace spisotek::testing {

// Register once per test program with ::testing::AddGlobalTestEnvironment;
// gtest owns it and keeps it (and the argv QApplication refers to) alive.
class QtApplicationEnvironment : public ::testing::Environment {
  public:
    explicit QtApplicationEnvironment(std::string programName, QString displayName = {})
        : programName_(std::move(programName)), displayName_(std::move(displayName)) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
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
    std::string programName_;
    QString displayName_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application_;
};

}  // namespace spisotek::testing
