/*
 * Checks the wizard's texts and the version text built from a check result. kTexts pairs each
 * getter with its setter and its UTF-8 default, so one table drives both the default check and the
 * Assign check; a text not listed there is not covered. The VersionInfoText tests pass a check
 * result, the version facts, the language and a fixed locale, and compare against Windows-1250
 * bytes made with Cp, so every expectation is written in UTF-8 and converted once. Dates follow
 * the locale given, and DateLocale chooses that locale from the environment's.
 */
#include <gtest/gtest.h>

#include "webupdate/format/civil_time.h"
#include "webupdate/session/scripted_engine.h"
#include "webupdate/session/version_info_text.h"
#include "webupdate/session/web_update_wizard_language.h"

namespace spisotek::webupdate::session::testing {
namespace {

using Getter = const std::string& (TWebUpdateWizardLanguage::*)() const;
using Setter = void (TWebUpdateWizardLanguage::*)(std::string);

// `get` and `set` reach the same text; `utf8` is its expected default before conversion.
struct LanguageText {
    Getter get;
    Setter set;
    const char* utf8;
};

// Row order matters to the Assign test: row n is set to "text n", so the first row, Welcome, holds
// "text 0".
const LanguageText kTexts[] = {
    {&TWebUpdateWizardLanguage::Welcome, &TWebUpdateWizardLanguage::SetWelcome,
     "Naciśnij START, aby sprawdzić aktualizacje"},
    {&TWebUpdateWizardLanguage::StartButton, &TWebUpdateWizardLanguage::SetStartButton, "Start"},
    {&TWebUpdateWizardLanguage::NextButton, &TWebUpdateWizardLanguage::SetNextButton, "Następny"},
    {&TWebUpdateWizardLanguage::ExitButton, &TWebUpdateWizardLanguage::SetExitButton, "Wyjdź"},
    {&TWebUpdateWizardLanguage::RestartButton, &TWebUpdateWizardLanguage::SetRestartButton,
     "Restart"},
    {&TWebUpdateWizardLanguage::CancelButton, &TWebUpdateWizardLanguage::SetCancelButton, "Anuluj"},
    {&TWebUpdateWizardLanguage::FailedDownload, &TWebUpdateWizardLanguage::SetFailedDownload,
     "Błąd podczas aktualizacji"},
    {&TWebUpdateWizardLanguage::GetUpdateButton, &TWebUpdateWizardLanguage::SetGetUpdateButton,
     "Pobierz"},
    {&TWebUpdateWizardLanguage::NewVersionFound, &TWebUpdateWizardLanguage::SetNewVersionFound,
     "Dostępna jest nowa wersja"},
    {&TWebUpdateWizardLanguage::NewVersion, &TWebUpdateWizardLanguage::SetNewVersion,
     "Nowa wersja"},
    {&TWebUpdateWizardLanguage::NoNewVersionAvail, &TWebUpdateWizardLanguage::SetNoNewVersionAvail,
     "Nowa wersja nie jest dostępna."},
    {&TWebUpdateWizardLanguage::NewVersionAvail, &TWebUpdateWizardLanguage::SetNewVersionAvail,
     "Nowa wersja jest dostępna."},
    {&TWebUpdateWizardLanguage::CurrentVersion, &TWebUpdateWizardLanguage::SetCurrentVersion,
     "Bieżąca wersja"},
    {&TWebUpdateWizardLanguage::NoFilesFound, &TWebUpdateWizardLanguage::SetNoFilesFound,
     "Nie znaleziono plików do skopiowania"},
    {&TWebUpdateWizardLanguage::NoUpdateOnServer, &TWebUpdateWizardLanguage::SetNoUpdateOnServer,
     "nie znaleziono serwera ..."},
    {&TWebUpdateWizardLanguage::CannotConnect, &TWebUpdateWizardLanguage::SetCannotConnect,
     "Nie można połączyć sie z serwerem"},
    {&TWebUpdateWizardLanguage::WhatsNew, &TWebUpdateWizardLanguage::SetWhatsNew, "Co jest nowego"},
    {&TWebUpdateWizardLanguage::License, &TWebUpdateWizardLanguage::SetLicense, "Licencja"},
    {&TWebUpdateWizardLanguage::AcceptLicense, &TWebUpdateWizardLanguage::SetAcceptLicense,
     "Akceptuję"},
    {&TWebUpdateWizardLanguage::NotAcceptLicense, &TWebUpdateWizardLanguage::SetNotAcceptLicense,
     "Nie akceptuję"},
    {&TWebUpdateWizardLanguage::ComponentsAvail, &TWebUpdateWizardLanguage::SetComponentsAvail,
     "Dostępne komponenty aplikacji"},
    {&TWebUpdateWizardLanguage::DownloadingFiles, &TWebUpdateWizardLanguage::SetDownloadingFiles,
     "Pobieram pliki"},
    {&TWebUpdateWizardLanguage::CurrentProgress, &TWebUpdateWizardLanguage::SetCurrentProgress,
     "Pobieram plik"},
    {&TWebUpdateWizardLanguage::TotalProgress, &TWebUpdateWizardLanguage::SetTotalProgress,
     "Total"},
    {&TWebUpdateWizardLanguage::UpdateComplete, &TWebUpdateWizardLanguage::SetUpdateComplete,
     "Zakończono pobieranie aktualizacji ..."},
    {&TWebUpdateWizardLanguage::RestartInfo, &TWebUpdateWizardLanguage::SetRestartInfo,
     "Naciśniej RESTART, aby zrestartować aplikację."},
    {&TWebUpdateWizardLanguage::WhatsNewPopup, &TWebUpdateWizardLanguage::SetWhatsNewPopup,
     "Podgląd w Notatniku"},
    {&TWebUpdateWizardLanguage::LicensePopup, &TWebUpdateWizardLanguage::SetLicensePopup,
     "Podgląd w Notatniku"},
};

TEST(WizardLanguage, EveryTextStartsWithItsPolishDefaultInWindows1250) {
    const TWebUpdateWizardLanguage language;
    for (const LanguageText& text : kTexts) {
        // The getter is called through its member pointer; streaming the UTF-8 default names the
        // text that differs.
        EXPECT_EQ((language.*text.get)(), Cp(text.utf8)) << text.utf8;
    }
}

TEST(WizardLanguage, AssignCopiesAllTextsAndANullSourceChangesNothing) {
    TWebUpdateWizardLanguage source;
    int n = 0;
    // A distinct value per text means a getter or an Assign that reads the wrong field fails its
    // own row.
    for (const LanguageText& text : kTexts) {
        (source.*text.set)("text " + std::to_string(n++));
    }
    TWebUpdateWizardLanguage target;
    target.Assign(&source);
    n = 0;
    for (const LanguageText& text : kTexts) {
        EXPECT_EQ((target.*text.get)(), "text " + std::to_string(n++));
    }
    // A null source must leave every text as it was; checking Welcome against "text 0" shows
    // nothing was reset to the default.
    target.Assign(nullptr);
    EXPECT_EQ(target.Welcome(), "text 0");
}

// The time of day defaults to midnight, so `At(2026, 12, 12)` is a date with no time, which the
// version text prints without one.
webupdate::format::CivilTime At(int year, int month, int day, int hour = 0, int minute = 0,
                                int second = 0) {
    return webupdate::format::MakeCivilTime({year, month, day, hour, minute, second});
}

// `result` is the check result passed to VersionInfoText, and `expected` is the whole text it
// should return.
struct VersionCase {
    int result;
    VersionFacts facts;
    const char* expected;  // UTF-8, '\r' breaks
};

TEST(VersionInfoText, FollowsTheCheckResultInThePolishLocale) {
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    // Dates with empty version strings: result 6 prints the dates, and the new one keeps its time
    // because it is not midnight.
    const VersionFacts dates{At(2026, 3, 1), At(2026, 12, 12, 14, 5, 9), "", "",
                             Cp("Nowe numery w Łodzi")};
    // The current date carries 08:30 yet prints as 1.03.2026, while the midnight new date prints
    // with no time.
    const VersionFacts midnight{At(2026, 3, 1, 8, 30), At(2026, 12, 12), "", "", "opis"};
    // Version strings with no dates; result 11 prints the strings, and 7 to 10 and 12 print a
    // single fixed sentence.
    const VersionFacts versions{{}, {}, "1.0.0.3", "1.2.0.0", "Poprawki"};
    // Results 6 and 11 give the header, current and new lines joined by '\r', a blank line, then
    // the description; 7 gives the not-available sentence, 8, 9, 10 and 12 the available one, and
    // 4 an empty text.
    const VersionCase cases[] = {
        {6, dates,
         "Dostępna jest nowa wersja :\rBieżąca wersja : 1.03.2026\r"
         "Nowa wersja : 12.12.2026 14:05:09\r\rNowe numery w Łodzi"},
        // A new date without a time of day shows no time; the local time never shows.
        {6, midnight,
         "Dostępna jest nowa wersja :\rBieżąca wersja : 1.03.2026\r"
         "Nowa wersja : 12.12.2026\r\ropis"},
        {7, versions, "Nowa wersja nie jest dostępna."},
        {8, versions, "Nowa wersja jest dostępna."},
        {9, versions, "Nowa wersja jest dostępna."},
        {10, versions, "Nowa wersja jest dostępna."},
        {12, versions, "Nowa wersja jest dostępna."},
        {11, versions,
         "Dostępna jest nowa wersja :\rBieżąca wersja : 1.0.0.3\rNowa wersja : 1.2.0.0\r\r"
         "Poprawki"},
        {4, versions, ""},
    };
    const TWebUpdateWizardLanguage texts;
    for (const VersionCase& c : cases) {
        EXPECT_EQ(VersionInfoText(c.result, c.facts, texts, polish), Cp(c.expected))
            << "result " << c.result;
    }
}

// DateLocale turns the C locale into Polish and passes a named locale through unchanged.
TEST(VersionInfoText, DatesArePolishWhenTheEnvironmentNamesNoLocale) {
    EXPECT_EQ(DateLocale(QLocale::c()).language(), QLocale::Polish);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(DateLocale(german), german);
}

// The headings come from the language passed in, not from the defaults; the C locale is enough
// because these facts carry no dates.
TEST(VersionInfoText, UsesTheLanguageItIsGiven) {
    TWebUpdateWizardLanguage texts;
    texts.SetNewVersionFound("Found");
    texts.SetCurrentVersion("Now");
    texts.SetNewVersion("Next");
    const VersionFacts facts{{}, {}, "1", "2", "d"};
    // The texts set above become "Found :\rNow : 1\rNext : 2\r\rd": heading, two lines, a blank
    // line, then the description.
    EXPECT_EQ(VersionInfoText(11, facts, texts, QLocale::c()), "Found :\rNow : 1\rNext : 2\r\rd");
}

}  // namespace
}  // namespace spisotek::webupdate::session::testing
