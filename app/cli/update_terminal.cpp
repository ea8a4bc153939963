/*
 * Stands in for the wizard's window during a terminal update. The constructor routes SIGINT,
 * SIGTERM and SIGHUP to one flag and points the engine's host and its progress, cancel, restart
 * and close callbacks at this object; the destructor ends the bar, clears them all and restores
 * the earlier signal handlers. Progress draws a bar on stderr on a terminal, otherwise one line
 * per file; the dialog methods end the bar first so their text starts on its own line. Server text
 * goes through TerminalText before printing.
 */
#include "app/cli/update_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/cli/terminal_text.h"

namespace spisotek::cli {

namespace {

// Written only by the signal handler and read by the engine's cancel callback; volatile
// sig_atomic_t is the type a handler may set.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

// Everything shown here may come from the server.
std::string Utf8(const std::string& cp1250) {
    return TerminalText(cp1250, LineBreaks::kKeep);
}

std::string OneLine(const std::string& cp1250) {
    return TerminalText(cp1250, LineBreaks::kEscape);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

UpdateTerminal::UpdateTerminal(TWebUpdate& engine, bool answerYes)
    : engine_(engine), answerYes_(answerYes) {
    // Cleared so a signal caught by an earlier terminal does not cancel this download.
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInterrupt_);
    ::sigaction(SIGTERM, &action, &previousTerminate_);
    ::sigaction(SIGHUP, &action, &previousHangUp_);

    engine_.SetUpdateHost(this);
    engine_.OnFileProgress = [this](TWebUpdate&, const std::string& fileName, std::int64_t pos,
                                    std::int64_t size) { Progress(fileName, pos, size); };
    // The engine polls this during the download, so a Ctrl-C turns into a cancel at its next poll.
    engine_.OnProgressCancel = [](TWebUpdate&, bool& cancel) { cancel = interrupted != 0; };
    // The user asked for the hand-over by giving --restart.
    engine_.OnAppRestart = [](TWebUpdate&, bool& allow) { allow = true; };
    // Recorded for HandedOver, which tells whether the restart actually handed over.
    engine_.OnAppDoClose = [this](TWebUpdate&) { handedOver_ = true; };
}

UpdateTerminal::~UpdateTerminal() {
    EndProgress();
    engine_.OnFileProgress = nullptr;
    engine_.OnProgressCancel = nullptr;
    engine_.OnAppRestart = nullptr;
    engine_.OnAppDoClose = nullptr;
    engine_.SetUpdateHost(nullptr);
    ::sigaction(SIGINT, &previousInterrupt_, nullptr);
    ::sigaction(SIGTERM, &previousTerminate_, nullptr);
    ::sigaction(SIGHUP, &previousHangUp_, nullptr);
}

void UpdateTerminal::MessageBox(const std::string& text, const std::string& caption) {
    EndProgress();
    if (!caption.empty()) {
        std::cout << Utf8(caption) << ": ";
    }
    PrintText(text);
}

bool UpdateTerminal::QuestionBox(const std::string& text, const std::string& caption) {
    EndProgress();
    // With --yes every question is answered yes without asking.
    if (answerYes_) {
        return true;
    }
    // Without a terminal on stdin nobody can answer, so the answer is no and the question is
    // printed with a hint.
    if (!::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "spisotek-cli: %s: no (--yes answers yes)\n", Utf8(text).c_str());
        return false;
    }
    std::fprintf(stderr, "%s%s%s [t/N] ", Utf8(caption).c_str(), caption.empty() ? "" : ": ",
                 Utf8(text).c_str());
    std::string answer;
    std::getline(std::cin, answer);
    // Accepts t or y in either case; anything else, an empty line included, means no.
    return answer == "t" || answer == "T" || answer == "y" || answer == "Y";
}

bool UpdateTerminal::LoginDialog(const std::string& caption, std::string&, std::string&) {
    EndProgress();
    std::fprintf(stderr, "spisotek-cli: %s: the server asks for a user name and password\n",
                 Utf8(caption).c_str());
    // Credentials cannot be asked for here, so the login is always declined.
    return false;
}

void UpdateTerminal::HtmlDialog(const std::string& address, const std::string&) {
    EndProgress();
    std::cout << Utf8(address) << '\n' << std::flush;
}

// The address is printed instead of opened, and the call always reports success.
bool UpdateTerminal::OpenOnDesktop(const std::string& address) {
    HtmlDialog(address, {});
    return true;
}

void UpdateTerminal::PrintText(const std::string& text) {
    std::cout << Utf8(text) << '\n' << std::flush;
}

void UpdateTerminal::PrintTitled(const std::string& title,
                                 const webupdate::session::TextLines& lines) {
    std::cout << '\n' << Utf8(title) << ":\n";
    for (const std::string& line : lines) {
        std::cout << Utf8(line) << '\n';
    }
    std::cout << std::flush;
}

void UpdateTerminal::Progress(const std::string& fileName, std::int64_t pos, std::int64_t size) {
    // Reports arriving before the download phase are ignored.
    if (!downloading_) {
        return;
    }
    const std::string name = OneLine(BaseName(fileName));
    const TFileList& files = engine_.FileList();
    const std::int64_t total = files.TotalSize();
    // Bytes of the files already finished plus the position within the current one.
    const std::int64_t done = files.DoneSize() + pos;
    // Off a terminal no bar is drawn: one line per new file name, with its size in bytes.
    if (!::isatty(STDERR_FILENO)) {
        if (name != currentFile_) {
            currentFile_ = name;
            std::fprintf(stderr, "Pobieram plik %s (%lld B)\n", name.c_str(),
                         static_cast<long long>(size));
        }
        return;
    }
    constexpr int kWidth = 30;
    // Without sizes in the control file the bar follows the file in hand.
    const std::int64_t whole = total > 0 ? total : size;
    const std::int64_t part = total > 0 ? done : pos;
    // With total 2000 and done 500, percent is 25 and filled is 25 * 30 / 100 = 7 hash marks.
    const int percent =
        whole > 0 ? static_cast<int>(std::clamp<std::int64_t>(part * 100 / whole, 0, 100)) : 0;
    // Redraws only when the percent or the file name changes, not on every report.
    if (barShown_ && percent == lastPercent_ && name == currentFile_) {
        return;
    }
    lastPercent_ = percent;
    currentFile_ = name;
    const int filled = percent * kWidth / 100;
    // The carriage return redraws the same line; the name is padded or cut to 30 columns so a
    // shorter name covers a longer one.
    std::fprintf(stderr, "\r[%s%s] %3d%%  %-30.30s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), percent, name.c_str());
    std::fflush(stderr);
    barShown_ = true;
}

void UpdateTerminal::EndProgress() {
    // Ends the bar's line so the next output starts on a fresh line.
    if (barShown_) {
        std::fputc('\n', stderr);
        barShown_ = false;
    }
}

}  // namespace spisotek::cli
