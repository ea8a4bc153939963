// What a user is told when an update fails: the design's own first line and,
// on a second line, why, in Polish.
//
// The one place where the engine's failure causes become sentences: the
// wizard's window and the update command both say them. Texts are
// Windows-1250 like every text of the wizard.
#pragma once

#include <string>

#include "webupdate/session/web_update_wizard_language.h"
#include "webupdate/update_failure.h"

namespace spisotek::webupdate::session {

// The sentence for a failure; empty for kNone.
std::string FailureReason(const webupdate::UpdateFailure& failure);

// `message`, then the failure's sentence on a line of its own when there is one.
std::string WithFailureReason(const std::string& message, const webupdate::UpdateFailure& failure);

// What a failed download says: a cancel says it was cancelled; any other
// failure keeps the design's FailedDownload text and adds why.
std::string DownloadFailureMessage(const TWebUpdateWizardLanguage& texts,
                                   const webupdate::UpdateFailure& failure);

// What a run says when the licence it names could not be shown as published.
std::string LicenceUnavailableMessage(const webupdate::UpdateFailure& failure);

}  // namespace spisotek::webupdate::session
