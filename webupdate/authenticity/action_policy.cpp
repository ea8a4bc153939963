/*
 * Maps each server action to its control-file word and a Polish description, and builds the log
 * line and the user message for a refusal. Allows ignores which action it is asked about and
 * returns only whether the signature was verified, so all actions are allowed or refused together.
 * The log line is English ASCII. The message's fixed Polish parts are converted from UTF-8 to
 * Windows-1250, while the detail is appended as given.
 */
#include "webupdate/authenticity/action_policy.h"

#include "platform/cp1250.h"

namespace spisotek::webupdate::authenticity {

namespace {

struct ActionTexts {
    const char* key;     // the control file's own word, for the log
    const char* polish;  // UTF-8
};

// For a value outside the enumeration, this returns "?" for both texts instead of failing.
ActionTexts TextsOf(ServerAction action) {
    switch (action) {
        case ServerAction::kRunBefore:
            return {"runbefore", "uruchomienie programu przed aktualizacją"};
        case ServerAction::kRunAfter:
            return {"runafter", "uruchomienie programu po aktualizacji"};
        case ServerAction::kPatchTool:
            return {"patch", "uruchomienie programu nakładającego łatkę"};
        case ServerAction::kProgramComponents:
            return {"appcomps", "wymiana plików programu"};
        case ServerAction::kRestartProgram:
            // The restart is logged under "appname", which also carries `appparam`.
            return {"appname", "ponowne uruchomienie programu"};
        case ServerAction::kSilentRestart:
            return {"silentrestart", "ponowne uruchomienie bez pytania"};
        case ServerAction::kOpenOnDesktop:
            return {"showURL", "otwarcie strony lub dokumentu"};
        case ServerAction::kNewUpdateAddress:
            return {"updateURL", "zmiana adresu przyszłych aktualizacji"};
    }
    return {"?", "?"};
}

}  // namespace

bool ActionPolicy::Allows(ServerAction) const {
    // Every action the policy knows of can hand over the user's account; none is safe
    // on an unverified word.
    return verified_;
}

std::string ActionPolicy::RefusalLogLine(ServerAction action, const std::string& detail) {
    // For example, kRunAfter with detail "setup.exe /q" ends with "operator: runafter setup.exe
    // /q"; an empty detail adds no trailing blank.
    return std::string("Action refused, the control file is not signed by the operator: ") +
           TextsOf(action).key + (detail.empty() ? "" : " " + detail);
}

std::string ActionPolicy::RefusalMessage(ServerAction action, const std::string& detail) {
    // The detail goes in parentheses between the action and the reason, and an empty detail leaves
    // no empty parentheses.
    return platform::Utf8ToCp1250(std::string("Odmówiono: ") + TextsOf(action).polish) +
           (detail.empty() ? "" : " (" + detail + ")") +
           platform::Utf8ToCp1250(
               ", bo plik sterujący nie ma sprawdzonego podpisu operatora; "
               "pliki danych są pobierane jak zwykle.");
}

}  // namespace spisotek::webupdate::authenticity
