/*
 * Turns the result of CheckVersion and the facts it left into the Windows-1250 text of the version
 * page. Each date or time is split into civil fields, formatted by Qt's QLocale as UTF-16 and then
 * converted to Windows-1250. DateLocale chooses the locale. The long time format has its zone
 * letters removed before use. Results outside 6 to 12 give an empty string.
 */
#include "webupdate/session/version_info_text.h"

#include <QDate>
#include <QTime>

#include "platform/cp1250.h"
#include "webupdate/status_codes.h"

namespace spisotek::webupdate::session {

namespace {

// Lines are separated by one carriage return, never CR LF.
constexpr char kBreak = '\r';
// Used only to find the time of day within newDateTime.seconds.
constexpr std::int64_t kSecondsPerDay = 86400;

std::string ToCp1250(const QString& text) {
    return platform::Utf16ToCp1250(text.toStdU16String());
}

// The long time format names the time zone ("t", "tt", ...); a wall-clock
// reading has none, so the zone and the blanks around it go.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    // An apostrophe flips the quoted state and is kept itself, so literal text such as 'at' keeps
    // its letter t. Only unquoted t letters, the zone pattern, are dropped.
    for (const QChar ch : format) {
        if (ch == QLatin1Char('\'')) {
            quoted = !quoted;
        }
        if (!quoted && ch == QLatin1Char('t')) {
            continue;
        }
        kept += ch;
    }
    // simplified() trims and collapses whitespace, so "HH:mm:ss t" becomes "HH:mm:ss " and then
    // "HH:mm:ss".
    return kept.simplified();
}

}  // namespace

QLocale DateLocale(const QLocale& system) {
    // An environment of "C" or "POSIX" gives a locale whose language is QLocale::C.
    if (system.language() == QLocale::C) {
        return QLocale(QLocale::Polish, QLocale::Poland);
    }
    return system;
}

std::string ShortDateText(webupdate::format::CivilTime time, const QLocale& locale) {
    // Only year, month and day are used; the hours, minutes and seconds are ignored.
    const webupdate::format::CivilFields fields = webupdate::format::SplitCivilTime(time);
    return ToCp1250(
        locale.toString(QDate(fields.year, fields.month, fields.day), QLocale::ShortFormat));
}

std::string LongTimeText(webupdate::format::CivilTime time, const QLocale& locale) {
    const webupdate::format::CivilFields fields = webupdate::format::SplitCivilTime(time);
    return ToCp1250(locale.toString(QTime(fields.hour, fields.minute, fields.second),
                                    LongTimeFormatWithoutZone(locale)));
}

std::string VersionInfoText(int checkResult, const VersionFacts& facts,
                            const TWebUpdateWizardLanguage& texts, const QLocale& locale) {
    switch (checkResult) {
        case webupdate::CheckVersionResult::kNewerDate: {
            // The header line ends with " :" and a break, followed by the current date and then
            // the new date.
            std::string text = texts.NewVersionFound() + " :" + kBreak;
            text += texts.CurrentVersion() + " : " + ShortDateText(facts.localDateTime, locale);
            text += kBreak;
            text += texts.NewVersion() + " : " + ShortDateText(facts.newDateTime, locale);
            // Floor division: a date before 1970 still has its own time of day.
            const std::int64_t timeOfDay =
                ((facts.newDateTime.seconds % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
            // The time is shown only when the new date is not exactly at midnight. For seconds =
            // -3600, (-3600 % 86400 + 86400) % 86400 = 82800, so the time 23:00:00 is appended.
            // For any whole multiple of 86400 it is not.
            if (timeOfDay != 0) {
                text += ' ';
                text += LongTimeText(facts.newDateTime, locale);
            }
            // Two breaks leave an empty line between the dates and the description.
            text += std::string(2, kBreak) + facts.updateDescription;
            return text;
        }
        case webupdate::CheckVersionResult::kNoUpdate:
            return texts.NoNewVersionAvail();
        case webupdate::CheckVersionResult::kUnconditionalUpdate:
        // These four results show only the generic sentence, with no dates or versions.
        case webupdate::CheckVersionResult::kSizeBasedUpdate:
        case webupdate::CheckVersionResult::kChecksumBasedUpdate:
        case webupdate::CheckVersionResult::kCustomValidated:
            return texts.NewVersionAvail();
        case webupdate::CheckVersionResult::kVersionBasedUpdate:
            // The version texts from the control file are shown as they are, with no locale
            // formatting.
            return texts.NewVersionFound() + " :" + kBreak + texts.CurrentVersion() + " : " +
                   facts.localVersionText + kBreak + texts.NewVersion() + " : " +
                   facts.newVersionText + std::string(2, kBreak) + facts.updateDescription;
        // The caller gets an empty text for any other number.
        default:
            return {};
    }
}

}  // namespace spisotek::webupdate::session
