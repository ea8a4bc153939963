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
#include "webupdate/operator_key.h"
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

// Points XDG_RUNTIME_DIR at a fresh folder (or a subfolder `sub` of it) for
// the test's life, so the private temp folder (and "upd.exe" in it) is the
// test's own.
class PrivateRuntimeFolder {
  public:
    explicit PrivateRuntimeFolder(const std::string& sub = {}) : path_(dir_.Path() + sub) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            old_ = old;
        }
        std::filesystem::create_directories(path_);
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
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
    std::string TempFolder() const { return path_ + "/spisotek/"; }

  private:
    TempDir dir_;
    std::string path_;
    std::optional<std::string> old_;
};

// Reads `control` (the text of a control file, signed with the operator's key, which the
// engine is given) through a file-copy transfer, as the wizard's ReadControlFile step does.
// False when it could not.
inline bool ReadControl(TWebUpdate& engine, const std::string& folder, const std::string& control) {
    // The operator's key of these tests: a program update and its restart are the server's to
    // ask only in a control file signed by the operator.
    static const OperatorKey key;
    static MemorySettingsStore settings;
    settings.values.clear();  // no date remembered from another test's control file
    engine.SetPublicKey(key.PublicText());
    engine.SetSettingsStore(&settings);
    WriteFile(folder + "/spisotek.inf.sig", key.Sign(control));
    WriteFile(folder + "/spisotek.inf", control);
    engine.SetUpdateType(fileUpdate);
    engine.SetURL(folder + "/spisotek.inf");
    return engine.StartConnection() == 0 && engine.ReadControlFile() == 0;
}

}  // namespace spisotek::webupdate::testing
