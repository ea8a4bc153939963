// Shared pieces of the wizard tests: a QApplication for the whole run, an
// engine whose answers a test scripts, a host that records messages and
// opened files, and waiting on the event loop.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webupdate/session/scripted_engine.h"
#include "webupdate/session/update_steps.h"
#include "wizard/wizard_host.h"

namespace spisotek::wizard::testing {

using webupdate::session::kPageComponents;
using webupdate::session::kPageDone;
using webupdate::session::kPageDownload;
using webupdate::session::kPageLicense;
using webupdate::session::kPageStart;
using webupdate::session::kPageVersion;
using webupdate::session::kPageWhatsNew;
using webupdate::session::TextLines;
using webupdate::session::testing::Cp;
using webupdate::session::testing::ReadFile;
using webupdate::session::testing::ScriptedEngine;
using webupdate::session::testing::ScriptedFile;
using webupdate::session::testing::SlowDownload;

class RecordingHost : public WizardHost {
  public:
    RecordingHost();
    void Message(QWidget*, const QString& text) override {
        messages.append(text);
        if (onMessage) {
            onMessage(text);
        }
    }
    std::string TempFolder() override;
    void OpenDocument(const std::string& path) override { opened.push_back(path); }

    QStringList messages;
    std::vector<std::string> opened;
    std::function<void(const QString&)> onMessage;
    QTemporaryDir temp;
};

// Processes events until `done` or `timeoutMs`; the last answer of `done`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

}  // namespace spisotek::wizard::testing
