/*
 * Turns an UpdateFailure into Polish text for the user. Sentence picks a UTF-8 sentence for each
 * cause. FailureReason appends the HTTP status and converts the result to Windows-1250. The
 * remaining helpers put that reason on a second line below a first-line message. Each returned
 * string is Windows-1250.
 */
#include "webupdate/session/failure_reason.h"

#include "platform/cp1250.h"

namespace spisotek::webupdate::session {

namespace {

using webupdate::FailureCause;

// The literals here are UTF-8; FailureReason converts them. A cause matched by no case reaches the
// final return and gets the empty sentence.
const char* Sentence(const webupdate::UpdateFailure& failure) {
    switch (failure.cause) {
        case FailureCause::kNone:
            // The empty sentence tells callers there is no reason to add.
            return "";
        case FailureCause::kOffline:
            return "Komputer nie ma połączenia z siecią.";
        case FailureCause::kNoSession:
            return "Nie można uruchomić obsługi połączeń sieciowych.";
        case FailureCause::kCannotConnect:
            return "Serwer aktualizacji nie odpowiada: jest wyłączony, nieosiągalny albo "
                   "adres w spisotek.ini jest błędny.";
        case FailureCause::kConnectionLost:
            return "Serwer przerwał połączenie w trakcie pobierania pliku.";
        case FailureCause::kNotOnServer:
            return "Na serwerze nie ma pliku, którego wymaga aktualizacja.";
        case FailureCause::kAccessDenied:
            return "Serwer odmówił dostępu: wymaga nazwy użytkownika i hasła (user= i "
                   "password= w spisotek.ini).";
        case FailureCause::kServerError:
            // The choice between the two sentences depends only on whether an HTTP status was
            // recorded.
            return failure.httpStatus != 0 ? "Serwer odpowiedział błędem."
                                           : "Odpowiedzi serwera nie można odczytać.";
        case FailureCause::kTooLarge:
            return "Plik na serwerze jest większy, niż może być plik aktualizacji.";
        case FailureCause::kChangedFile:
            return "Pobrany plik różni się od opublikowanego przez operatora (suma kontrolna "
                   "się nie zgadza).";
        case FailureCause::kUnsigned:
            return "Plik nie jest poświadczony podpisem operatora.";
        case FailureCause::kCannotWrite:
            return "Nie można zapisać pobranego pliku w folderze danych.";
        case FailureCause::kBadArchive:
            return "Pobranego pliku nie można rozpakować: jest uszkodzony albo zawiera pliki, "
                   "których aktualizacja nie może zapisać.";
        case FailureCause::kRefusedName:
            return "Aktualizacja odrzucona: wskazuje plik poza folderem danych albo plik "
                   "ustawień programu.";
        case FailureCause::kNoSpace:
            return "Na dysku z folderem danych brakuje miejsca na aktualizację.";
        case FailureCause::kCancelled:
            return "Aktualizacja została anulowana.";
        case FailureCause::kDownloadFailed:
            return "Nie udało się pobrać wszystkich plików aktualizacji.";
        case FailureCause::kBadCertificate:
            return "Certyfikat serwera nie potwierdza jego tożsamości (wystawiony dla innej "
                   "nazwy, przez nieznany urząd albo nieważny); połączenie odrzucono.";
        case FailureCause::kInsecureRedirect:
            return "Serwer przekierował połączenie HTTPS na adres niezabezpieczony; "
                   "przekierowanie odrzucono.";
    }
    return "";
}

}  // namespace

std::string FailureReason(const webupdate::UpdateFailure& failure) {
    // Copied into a string so the period can be edited below.
    std::string reason = Sentence(failure);
    // Only a non-empty sentence gets the status, because pop_back on an empty string is not
    // allowed.
    if (failure.httpStatus != 0 && !reason.empty()) {
        // The operator's log speaks in HTTP numbers; the user can quote it.
        reason.pop_back();
        reason += " (HTTP " + std::to_string(failure.httpStatus) + ").";
    }
    // Converted last, once the ASCII digits have been joined to the UTF-8 text.
    return platform::Utf8ToCp1250(reason);
}

std::string WithFailureReason(const std::string& message, const webupdate::UpdateFailure& failure) {
    const std::string reason = FailureReason(failure);
    // With kNone the reason is empty and the message comes back unchanged; otherwise the reason
    // follows on its own line after '\n'.
    return reason.empty() ? message : message + "\n" + reason;
}

std::string DownloadFailureMessage(const TWebUpdateWizardLanguage& texts,
                                   const webupdate::UpdateFailure& failure) {
    // A cancel replaces the design's FailedDownload text entirely, leaving only the cancellation
    // sentence.
    if (failure.cause == FailureCause::kCancelled) {
        return FailureReason(failure);
    }
    // A download that failed without a noted cause still failed.
    const webupdate::UpdateFailure known =
        failure.cause == FailureCause::kNone
            ? webupdate::UpdateFailure{FailureCause::kDownloadFailed}
            : failure;
    return WithFailureReason(texts.FailedDownload(), known);
}

std::string LicenceUnavailableMessage(const webupdate::UpdateFailure& failure) {
    // The literal is UTF-8 and must be converted so that it matches the Windows-1250 reason
    // appended after it.
    return WithFailureReason(
        platform::Utf8ToCp1250("Nie udało się pobrać licencji tej aktualizacji w postaci, w jakiej "
                               "ją opublikowano; niczego nie zainstalowano."),
        failure);
}

}  // namespace spisotek::webupdate::session
