// The version text of the wizard's second page.
//
// Built from the CheckVersion result and what the version check left on the
// engine, with the wizard's texts. Breaks are single carriage returns (the
// window shows them as line breaks, the update command prints them as new
// lines). Dates are written in the locale's short date format, times in its
// long time format without a time-zone name: the engine's dates are local
// wall-clock readings that carry no zone.
#pragma once

#include <QLocale>
#include <string>

#include "webupdate/format/civil_time.h"
#include "webupdate/session/web_update_wizard_language.h"

namespace spisotek::webupdate::session {

// What the version check found (TWebUpdate's state after CheckVersion).
struct VersionFacts {
    webupdate::format::CivilTime localDateTime;
    webupdate::format::CivilTime newDateTime;
    std::string localVersionText;
    std::string newVersionText;
    std::string updateDescription;
};

// The locale dates are written in: the user's, or Polish when the
// environment names none ("C", "POSIX"), as the program speaks Polish.
QLocale DateLocale(const QLocale& system = QLocale::system());

// Windows-1250 text for `checkResult` (6 to 12). Any other result has no text.
std::string VersionInfoText(int checkResult, const VersionFacts& facts,
                            const TWebUpdateWizardLanguage& texts,
                            const QLocale& locale = DateLocale());

// A wall-clock date (and nothing of its time) in the locale's short date format.
std::string ShortDateText(webupdate::format::CivilTime time, const QLocale& locale);
// Its time of day in the locale's long time format, without a time-zone name.
std::string LongTimeText(webupdate::format::CivilTime time, const QLocale& locale);

}  // namespace spisotek::webupdate::session
