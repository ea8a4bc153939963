// Why an update failed, from the engine's own reports to the Polish sentence
// the wizard and the update command show.
#include "webupdate/session/failure_reason.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cp1250.h"
#include "webupdate/status_codes.h"
#include "webupdate/web_update.h"

namespace spisotek::webupdate::session {
namespace {

namespace status = webupdate::status;
using webupdate::FailureCause;
using webupdate::UpdateFailure;

// Converts the Windows-1250 bytes that FailureReason and the message builders return into UTF-8,
// so they can be compared with the UTF-8 literals in this file.
std::string Utf8(const std::string& cp1250) {
    return platform::Cp1250ToUtf8(cp1250);
}

// One status report for the engine: `number` is the status and `errCode` is passed as the last
// argument of ReportStatus.
struct Report {
    int number;
    int errCode;
};

// The reason the engine gives after these reports, as the user reads it.
std::string ReasonAfter(const std::vector<Report>& reports) {
    // A fresh engine for every call, so a cause noted in an earlier case cannot carry over; only
    // the status number and error code differ between reports.
    TWebUpdate engine;
    for (const Report& report : reports) {
        engine.ReportStatus(report.number, "http://127.0.0.1/baza.dat", 0, report.errCode);
    }
    // The sentence is built from the engine's Failure() after all reports are in; an empty string
    // means the reports noted no cause.
    return Utf8(FailureReason(engine.Failure()));
}

// Each case feeds reports in order and expects one sentence; the later cases show the ordering
// rule: the first cause is kept unless a cancel appears anywhere.
TEST(FailureReasonTest, EachFailureTheEngineReportsHasItsSentence) {
    const struct {
        std::vector<Report> reports;
        const char* reason;
    } cases[] = {
        {{{status::kHttpStatus, 404}},
         "Na serwerze nie ma pliku, którego wymaga aktualizacja (HTTP 404)."},
        {{{status::kHttpStatus, 410}},
         "Na serwerze nie ma pliku, którego wymaga aktualizacja (HTTP 410)."},
        {{{status::kHttpStatus, 401}},
         "Serwer odmówił dostępu: wymaga nazwy użytkownika i hasła (user= i password= w "
         "spisotek.ini) (HTTP 401)."},
        {{{status::kHttpStatus, 503}}, "Serwer odpowiedział błędem (HTTP 503)."},
        {{{status::kFileNotFound, 1}},
         "Serwer aktualizacji nie odpowiada: jest wyłączony, nieosiągalny albo adres w "
         "spisotek.ini jest błędny."},
        {{{status::kCopySourceNotFound, 1}},
         "Na serwerze nie ma pliku, którego wymaga aktualizacja."},
        {{{status::kCannotOpenConnection, 0}}, "Nie można uruchomić obsługi połączeń sieciowych."},
        {{{status::kInvalidSignature, 4}}, "Plik nie jest poświadczony podpisem operatora."},
        {{{status::kAuthenticationCancelled, 0}},
         "Serwer odmówił dostępu: wymaga nazwy użytkownika i hasła (user= i password= w "
         "spisotek.ini)."},
        {{{status::kCannotDownloadFile, 0}},
         "Nie udało się pobrać wszystkich plików aktualizacji."},
        {{{status::kCancelRequested, 0}}, "Aktualizacja została anulowana."},
        // Reports of a run that goes well explain nothing.
        {{{status::kDownload, 0}, {status::kControlFileFound, 0}, {status::kClosedConnection, 0}},
         ""},
        // The first cause is the one that ended the operation...
        {{{status::kFileNotFound, 1}, {status::kCannotDownloadFile, 0}},
         "Serwer aktualizacji nie odpowiada: jest wyłączony, nieosiągalny albo adres w "
         "spisotek.ini jest błędny."},
        {{{status::kHttpStatus, 404}, {status::kControlFileNotFound, 0}},
         "Na serwerze nie ma pliku, którego wymaga aktualizacja (HTTP 404)."},
        // ...except that a cancel is reported as a cancel whatever came before or after.
        {{{status::kHttpStatus, 404}, {status::kCancelRequested, 0}},
         "Aktualizacja została anulowana."},
        {{{status::kCancelRequested, 0},
          {status::kFileNotFound, 1},
          {status::kCannotDownloadFile, 0}},
         "Aktualizacja została anulowana."},
    };
    // The first report's number is streamed to name a failing case; every case has at least one
    // report, so front() always has an element.
    for (const auto& c : cases) {
        EXPECT_EQ(ReasonAfter(c.reports), c.reason) << c.reports.front().number;
    }
}

// A cause from one operation must not leak into the next one.
TEST(FailureReasonTest, EveryOperationStartsWithoutACause) {
    TWebUpdate engine;
    // The URL and both codes are empty or zero; a cancel report alone is enough to note
    // kCancelled.
    engine.ReportStatus(status::kCancelRequested, {}, 0, 0);
    ASSERT_EQ(engine.Failure().cause, FailureCause::kCancelled);
    // Nothing to download: the operation succeeds and leaves no cause behind.
    EXPECT_EQ(engine.DownloadFiles(), 0);
    // Requires UpdateFailure to support equality; a default-constructed value is what "no cause"
    // looks like.
    EXPECT_EQ(engine.Failure(), UpdateFailure{});
}

// DownloadFailureMessage puts the failed-download text, a newline and the reason; a cancel gives
// only the cancel sentence, and a failure with no cause falls back to the all-files sentence.
// WithFailureReason adds the reason under the text it is given and leaves the text unchanged when
// there is no cause.
TEST(FailureReasonTest, WhatTheUserReadsKeepsTheDesignTextAndAddsWhy) {
    const TWebUpdateWizardLanguage texts;
    const struct {
        UpdateFailure failure;
        const char* download;  // DownloadFailureMessage
        const char* version;   // WithFailureReason on the version page's text
    } cases[] = {
        {{FailureCause::kConnectionLost},
         "Błąd podczas aktualizacji\nSerwer przerwał połączenie w trakcie pobierania pliku.",
         "Nie można połączyć sie z serwerem\nSerwer przerwał połączenie w trakcie pobierania "
         "pliku."},
        {{FailureCause::kChangedFile},
         "Błąd podczas aktualizacji\nPobrany plik różni się od opublikowanego przez operatora "
         "(suma kontrolna się nie zgadza).",
         nullptr},
        {{FailureCause::kCancelled}, "Aktualizacja została anulowana.", nullptr},
        // A failure nobody explained still says the files did not all come.
        {{},
         "Błąd podczas aktualizacji\nNie udało się pobrać wszystkich plików aktualizacji.",
         "Nie można połączyć sie z serwerem"},
        {{FailureCause::kOffline},
         nullptr,
         "Nie można połączyć sie z serwerem\nKomputer nie ma połączenia z siecią."},
    };
    for (const auto& c : cases) {
        // A null expectation means the case checks only the other function, so each row covers one
        // or both builders.
        if (c.download != nullptr) {
            EXPECT_EQ(Utf8(DownloadFailureMessage(texts, c.failure)), c.download);
        }
        if (c.version != nullptr) {
            EXPECT_EQ(Utf8(WithFailureReason(texts.CannotConnect(), c.failure)), c.version);
        }
    }
}

// The first cause noted is the one kept, but for a cancel, and for a full disk
// over the failed write or expansion it caused.
TEST(FailureOrder, AFullDiskOutranksOnlyTheFailuresItCauses) {
    // `noted` is passed to NoteFailure first and `next` second; `kept` is the cause expected
    // afterwards.
    struct Case {
        FailureCause noted;
        FailureCause next;
        FailureCause kept;
    };
    // Worked rows: kCannotWrite then kNoSpace keeps kNoSpace, but kChangedFile then kNoSpace keeps
    // kChangedFile; kNoSpace then kCannotWrite keeps kNoSpace; kBadArchive then kNone keeps
    // kBadArchive, so noting nothing never clears a cause.
    const Case cases[] = {
        {FailureCause::kNone, FailureCause::kNoSpace, FailureCause::kNoSpace},
        {FailureCause::kCannotWrite, FailureCause::kNoSpace, FailureCause::kNoSpace},
        {FailureCause::kBadArchive, FailureCause::kNoSpace, FailureCause::kNoSpace},
        {FailureCause::kDownloadFailed, FailureCause::kNoSpace, FailureCause::kNoSpace},
        {FailureCause::kChangedFile, FailureCause::kNoSpace, FailureCause::kChangedFile},
        {FailureCause::kConnectionLost, FailureCause::kNoSpace, FailureCause::kConnectionLost},
        {FailureCause::kCancelled, FailureCause::kNoSpace, FailureCause::kCancelled},
        {FailureCause::kNoSpace, FailureCause::kCancelled, FailureCause::kCancelled},
        {FailureCause::kNoSpace, FailureCause::kCannotWrite, FailureCause::kNoSpace},
        {FailureCause::kCannotWrite, FailureCause::kBadArchive, FailureCause::kCannotWrite},
        {FailureCause::kBadArchive, FailureCause::kNone, FailureCause::kBadArchive},
    };
    for (const Case& c : cases) {
        // The trace is noted×100 + next, so a failing pair can be read from the hundreds and the
        // units.
        SCOPED_TRACE(static_cast<int>(c.noted) * 100 + static_cast<int>(c.next));
        // A new engine for each pair, so only these two notes decide the kept cause.
        TWebUpdate engine;
        engine.NoteFailure({c.noted});
        engine.NoteFailure({c.next});
        EXPECT_EQ(engine.Failure().cause, c.kept);
    }
}

}  // namespace
}  // namespace spisotek::webupdate::session
