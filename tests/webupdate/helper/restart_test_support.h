// Shared pieces of the restart hand-over tests: a host that answers the
// restart question as scripted and records how the application was ended,
// a private temp folder of the test's own, and an engine that has read a
// control file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../test_support.h"
#include "webupdate/update_host.h"
#include "webupdate/web_update.h"

namespace spisotek::webupdate::testing {

class RestartHost final : public UpdateHost {
  public:
    void MessageBox(const std::string&, const std::string&) override {}
    bool QuestionBox(const std::string& text, const std::string&) override {
        questions.push_back(text);
        return answer;
    }
    bool LoginDialog(const std::string&, std::string&, std::string&) override { return false; }
    void ProcessPendingEvents() override {}
    void QuitApplication() override { ++quits; }

    bool answer = true;
    std::vector<std::string> questions;
    int quits = 0;
};

// Points XDG_RUNTIME_DIR at a fresh folder for the test's life, so the
// private temp folder (and "upd.exe" in it) is the test's own.
class PrivateRuntimeFolder {
  public:
    PrivateRuntimeFolder() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            old_ = old;
        }
        ::setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
    }
    ~PrivateRuntimeFolder() {
        if (old_) {
            ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

    // The private temp folder inside it, with a trailing "/".
    std::string TempFolder() const { return dir_.Path() + "/spisotek/"; }

  private:
    TempDir dir_;
    std::optional<std::string> old_;
};

// Reads `control` (the text of a control file) through a file-copy transfer,
// as the wizard's ReadControlFile step does. False when it could not.
inline bool ReadControl(TWebUpdate& engine, const TempDir& dir, const std::string& control) {
    WriteFile(dir.File("spisotek.inf"), control);
    engine.SetUpdateType(fileUpdate);
    engine.SetURL(dir.File("spisotek.inf"));
    return engine.StartConnection() == 0 && engine.ReadControlFile() == 0;
}

}  // namespace spisotek::webupdate::testing
