/*
 * Builds the wizard's texts with their Polish defaults. Each default is written as a UTF-8 literal
 * and converted to Windows-1250 once, when the object is constructed. Assign overwrites every text
 * with those of another instance.
 */
#include "webupdate/session/web_update_wizard_language.h"

#include "platform/cp1250.h"

namespace spisotek {

namespace {

// The defaults are written here as UTF-8 and kept as Windows-1250.
std::string Text(const char* utf8) {
    // The conversion runs once for each text, in every constructed object.
    return platform::Utf8ToCp1250(utf8);
}

}  // namespace

// Members are listed in declaration order, the order in which they are initialized. The two popup
// texts start out with the same default.
TWebUpdateWizardLanguage::TWebUpdateWizardLanguage()
    : welcome_(Text("Naciśnij START, aby sprawdzić aktualizacje")),
      startButton_(Text("Start")),
      nextButton_(Text("Następny")),
      exitButton_(Text("Wyjdź")),
      restartButton_(Text("Restart")),
      cancelButton_(Text("Anuluj")),
      failedDownload_(Text("Błąd podczas aktualizacji")),
      getUpdateButton_(Text("Pobierz")),
      newVersionFound_(Text("Dostępna jest nowa wersja")),
      newVersion_(Text("Nowa wersja")),
      noNewVersionAvail_(Text("Nowa wersja nie jest dostępna.")),
      newVersionAvail_(Text("Nowa wersja jest dostępna.")),
      currentVersion_(Text("Bieżąca wersja")),
      noFilesFound_(Text("Nie znaleziono plików do skopiowania")),
      noUpdateOnServer_(Text("nie znaleziono serwera ...")),
      cannotConnect_(Text("Nie można połączyć sie z serwerem")),
      invalidSignature_(Text("Aktualizacja odrzucona: plik sterujący na serwerze nie ma ważnego "
                             "podpisu operatora lub jest starszy od już przyjętego.")),
      whatsNew_(Text("Co jest nowego")),
      license_(Text("Licencja")),
      acceptLicense_(Text("Akceptuję")),
      notAcceptLicense_(Text("Nie akceptuję")),
      componentsAvail_(Text("Dostępne komponenty aplikacji")),
      downloadingFiles_(Text("Pobieram pliki")),
      currentProgress_(Text("Pobieram plik")),
      totalProgress_(Text("Total")),
      updateComplete_(Text("Zakończono pobieranie aktualizacji ...")),
      restartInfo_(Text("Naciśniej RESTART, aby zrestartować aplikację.")),
      whatsNewPopup_(Text("Podgląd w Notatniku")),
      licensePopup_(Text("Podgląd w Notatniku")) {}

void TWebUpdateWizardLanguage::Assign(const TWebUpdateWizardLanguage* source) {
    // Skipping a null source keeps the current texts. Skipping self keeps self-assignment out of
    // the way. The copy assignment replaces all 28 strings at once.
    if (source != nullptr && source != this) {
        *this = *source;
    }
}

}  // namespace spisotek
