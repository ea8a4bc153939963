// What the update command shows and asks, in a terminal.
//
// Stands where the wizard's window stands for the engine: its UpdateHost
// (messages on stdout, questions answered by --yes or on a terminal, no
// login), its progress and cancel handlers (a bar on stderr when stderr is a
// terminal, a line per file otherwise; Ctrl-C cancels, and so do SIGTERM and
// SIGHUP: a closed terminal, a logout or `timeout` in a script undo the
// update instead of cutting it off), and its restart handlers (the hand-over
// ends this command instead of a window).
// Installs itself on the engine for its lifetime and takes everything back
// when destroyed. One at a time per process (it owns the SIGINT, SIGTERM and
// SIGHUP handlers).
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "webupdate/session/update_steps.h"
#include "webupdate/update_host.h"
#include "webupdate/web_update.h"

namespace spisotek::cli {

class UpdateTerminal final : public webupdate::UpdateHost {
  public:
    UpdateTerminal(TWebUpdate& engine, bool answerYes);
    ~UpdateTerminal() override;
    UpdateTerminal(const UpdateTerminal&) = delete;
    UpdateTerminal& operator=(const UpdateTerminal&) = delete;

    void MessageBox(const std::string& text, const std::string& caption) override;
    bool QuestionBox(const std::string& text, const std::string& caption) override;
    bool LoginDialog(const std::string& caption, std::string& userName,
                     std::string& password) override;
    void ProcessPendingEvents() override {}
    // A page of the update's actions is named, not shown.
    void HtmlDialog(const std::string& address, const std::string& page) override;
    bool OpenOnDesktop(const std::string& address) override;

    // Windows-1250 text on stdout, carriage-return breaks as new lines.
    void PrintText(const std::string& text);
    // A title line, then the lines of a fetched text.
    void PrintTitled(const std::string& title, const webupdate::session::TextLines& lines);
    // Progress is shown from here on: the control file and the texts before
    // are fetched without a word.
    void BeginDownload() { downloading_ = true; }
    // Ends the progress bar's line, if one is drawn.
    void EndProgress();
    // The engine handed over to the updater helper and asked us to end.
    bool HandedOver() const { return handedOver_; }

  private:
    void Progress(const std::string& fileName, std::int64_t pos, std::int64_t size);

    TWebUpdate& engine_;
    bool answerYes_;
    bool downloading_ = false;
    bool barShown_ = false;
    bool handedOver_ = false;
    std::string currentFile_;
    int lastPercent_ = -1;
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
    struct sigaction previousHangUp_ {};
};

}  // namespace spisotek::cli
