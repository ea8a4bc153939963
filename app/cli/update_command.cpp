// spisotek-cli update: the data update of the window's wizard, for scripts
// and headless machines.
//
// The same engine steps in the same order as the wizard (UpdateSteps), with
// the main window's engine settings and the configured update address
// (spisotek.ini in DIR, or --url). DIR (default: the data folder the window
// uses; a relative one is taken from where the command runs) is the data
// folder the update writes to, as the window's is.
//
// stdout: the version text, then the what's-new text and the licence when
// the control file names them (UTF-8). stderr: the download progress (a bar
// on a terminal, one line per file otherwise) and every failure's reason.
// Every entry is taken, as the wizard takes them when nobody unchecks one.
// Ctrl-C during the download cancels it. A failed or cancelled download puts
// DIR back as it was. Nothing is restarted unless --restart is given.
//
// Exit status: 0 updated, 1 nothing newer (or nothing left to fetch), 2 bad
// arguments, 3 failed (the reason in Polish on the line after the message),
// 4 updated but the program must be restarted to finish, 5 cancelled.
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "app/cli/commands.h"
#include "app/cli/recovery.h"
#include "app/cli/terminal_text.h"
#include "app/cli/update_terminal.h"
#include "app/cli/usage.h"
#include "app/settings/data_folder.h"
#include "app/settings/main_window_settings.h"
#include "platform/cp1250.h"
#include "platform/program_folder.h"
#include "webupdate/session/failure_reason.h"
#include "webupdate/session/update_settings.h"
#include "webupdate/session/update_steps.h"
#include "webupdate/status_codes.h"

namespace spisotek::cli {

namespace {

constexpr int kExitUpdated = 0;
constexpr int kExitNothingNewer = 1;
constexpr int kExitBadArguments = 2;
constexpr int kExitFailed = 3;
constexpr int kExitRestartDue = 4;
constexpr int kExitCancelled = 5;

struct Options {
    std::string dir;
    std::string url;
    bool yes = false;
    bool acceptLicense = false;
    bool restart = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--yes") {
            options.yes = true;
        } else if (arg == "--accept-license") {
            options.acceptLicense = true;
        } else if (arg == "--restart") {
            options.restart = true;
        } else if ((arg == "--dir" || arg == "--url") && i + 1 < argc && argv[i + 1][0] != '\0') {
            (arg == "--dir" ? options.dir : options.url) = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

int Fail(const std::string& reasonCp1250) {
    std::fprintf(stderr, "spisotek-cli: %s\n",
                 TerminalText(reasonCp1250, LineBreaks::kKeep).c_str());
    return kExitFailed;
}

// What the engine refused on the control file's unverified word, one line each.
void PrintRefusals(TWebUpdate& engine) {
    for (const std::string& refusal : engine.TakeRefusedActions()) {
        std::fprintf(stderr, "spisotek-cli: %s\n",
                     TerminalText(refusal, LineBreaks::kKeep).c_str());
    }
}

int RunUpdate(const Options& options, TWebUpdate& engine, UpdateTerminal& terminal) {
    const TWebUpdateWizardLanguage texts;
    webupdate::session::UpdateSteps steps(engine);
    // Every way out closes the connection, as the wizard's window does.
    struct Stopper {
        webupdate::session::UpdateSteps& steps;
        ~Stopper() { steps.Stop(); }
    } stopper{steps};

    const auto started = steps.Start();
    const webupdate::UpdateFailure& failure = engine.Failure();
    using Outcome = webupdate::session::UpdateSteps::StartOutcome;
    if (started.outcome == Outcome::kNoConnection) {
        return Fail(webupdate::session::WithFailureReason(texts.CannotConnect(), failure));
    }
    if (started.outcome == Outcome::kNoControlFile) {
        return Fail(webupdate::session::WithFailureReason(
            texts.CannotConnect() + " " + texts.NoUpdateOnServer(), failure));
    }
    if (started.outcome == Outcome::kUnsignedControlFile) {
        return Fail(texts.InvalidSignature());
    }
    terminal.PrintText(
        webupdate::session::VersionInfoText(started.checkResult, steps.Facts(), texts));
    PrintRefusals(engine);
    if (started.checkResult == webupdate::CheckVersionResult::kNoUpdate) {
        return kExitNothingNewer;
    }

    webupdate::session::UpdateSteps::Next next = steps.Control();
    PrintRefusals(engine);
    if (next.page == webupdate::session::kPageWhatsNew) {
        terminal.PrintTitled(texts.WhatsNew(), next.text);
        next = steps.AfterWhatsNew();
    }
    if (next.page == webupdate::session::kPageLicense) {
        terminal.PrintTitled(texts.License(), next.text);
        if (!options.acceptLicense) {
            return Fail(
                platform::Utf8ToCp1250("licencja nie została zaakceptowana (--accept-license)"));
        }
        steps.BuildFiles();
    }
    if (steps.LicenceUnavailable()) {
        return Fail(webupdate::session::LicenceUnavailableMessage(failure));
    }
    steps.KeepChosen({});
    if (!steps.HasFiles()) {
        terminal.PrintText(texts.NoFilesFound());
        return kExitNothingNewer;
    }

    terminal.BeginDownload();
    const bool downloaded = steps.Download();
    terminal.EndProgress();
    PrintRefusals(engine);
    if (!downloaded) {
        for (const std::string& path : steps.NotRestored()) {
            std::fprintf(stderr, "spisotek-cli: not restored: %s\n",
                         TerminalText(path, LineBreaks::kEscape).c_str());
        }
        steps.Finish();
        const std::string message = webupdate::session::DownloadFailureMessage(texts, failure);
        if (failure.cause == webupdate::FailureCause::kCancelled) {
            std::fprintf(stderr, "spisotek-cli: %s\n",
                         TerminalText(message, LineBreaks::kKeep).c_str());
            return kExitCancelled;
        }
        return Fail(message);
    }
    const bool finished = steps.Finish();
    PrintRefusals(engine);
    if (!finished) {
        return Fail(texts.FailedDownload());
    }
    if (!steps.RestartNeeded()) {
        return kExitUpdated;
    }
    if (!options.restart) {
        std::fputs(
            "spisotek-cli: the update replaced files of the program itself; a restart is due "
            "to finish it (--restart hands over to the updater)\n",
            stderr);
        return kExitRestartDue;
    }
    steps.Restart();
    return terminal.HandedOver() ? kExitUpdated : kExitRestartDue;
}

}  // namespace

int RunUpdateCommand(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        PrintSynopsis("update", stderr);
        return kExitBadArguments;
    }
    options.dir = options.dir.empty() ? app::DefaultDataFolder()
                                      : app::ResolveDataFolder(options.dir, {}).path;
    // Before the version check: a folder left mixed by a run that was killed
    // must not make the update look older than what is there.
    if (!RecoverDataFolder(options.dir)) {
        return Fail(platform::Utf8ToCp1250(
            "folder danych zawiera przerwaną aktualizację, której nie można cofnąć"));
    }
    try {
        TWebUpdate engine;
        webupdate::session::UpdateAddress address =
            webupdate::session::ReadUpdateAddress(options.dir);
        if (!options.url.empty()) {
            address.url = options.url;
        }
        app::ApplyMainWindowSettings(engine);
        webupdate::session::ApplyUpdateAddress(engine, address);
        engine.SetDataFolder(options.dir);
        engine.SetProgramFolder(platform::ProgramFolder());
        UpdateTerminal terminal(engine, options.yes);
        return RunUpdate(options, engine, terminal);
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    }
}

}  // namespace spisotek::cli
