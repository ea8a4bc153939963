/*
 * Holds local wall-clock time as a plain second count with no time zone and converts it to and
 * from calendar fields, text and system time. MakeCivilTime and SplitCivilTime pair a proleptic
 * Gregorian day count with the seconds of the day. The parsers split text on a separator and read
 * each field as a short decimal number, validating the result before building a time. The
 * formatter walks its pattern in runs of equal letters. Only the two system-time conversions
 * consult the C library's local zone, and SystemTimeFromCivil inverts localtime_r by trying the
 * offsets found around the reading.
 */
#include "webupdate/format/civil_time.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/ascii.h"

namespace spisotek::webupdate::format {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// 2024 and 2000 are leap years; 1900 is not.
bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must lie in 1..12 or the table is indexed out of range; IsValidDate checks the month
// first.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Reads a field of one to four decimal digits, blanks around it allowed.
std::optional<int> ReadNumber(std::string_view text) {
    // Only spaces are trimmed; tabs make the field fail as non-digits.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    // At most four digits keeps the value under 10000, so the int cannot overflow. An empty field
    // or "12345" is refused, and "1 2" fails later on its inner blank.
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Counts digits only, so " 26" has two and "0026" four; this is how a two-digit year is told from
// one written in full.
std::size_t DigitCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        count += (c >= '0' && c <= '9') ? 1 : 0;
    }
    return count;
}

// Always yields at least one part: empty text gives one empty part and "5//2026" an empty middle
// one, which ReadNumber then refuses.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t cut = text.find(separator, start);
        if (cut == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
}

// Order of day, month and year in a date format, from the first letter of
// each: "dd/mm/yyyy" gives D M Y, "yyyy-mm-dd" Y M D. Day, month, year when
// the format names none of them.
std::string DateOrder(std::string_view format) {
    // Only the first occurrence of each letter counts, so "mm/dd/yy" gives M D Y; a format lacking
    // any of the three falls back to D M Y.
    std::string order;
    for (char c : format) {
        const char upper = platform::ToUpperAscii(c);
        if ((upper == 'D' || upper == 'M' || upper == 'Y') &&
            order.find(upper) == std::string::npos) {
            order += upper;
        }
    }
    if (order.size() != 3) {
        return "DMY";
    }
    return order;
}

std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

}  // namespace

// Counts years from March so the leap day falls last in its year. For example, 1970-01-01 gives 0
// and 2000-03-01 gives 11017. There is no range check, so callers validate first.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Howard Hinnant's days_from_civil.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Subtracting 399 makes the division floor for negative years, so dates before year 0 land in
    // the right 400-year era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool IsValidDate(int year, int month, int day) {
    // The month is tested before DaysInMonth is called, relying on && short-circuiting.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

CivilTime MakeCivilTime(const CivilFields& f) {
    // 1970-01-02 00:00:01 gives 86401. Fields are not checked, so an hour of 24 simply rolls into
    // the next day.
    return CivilTime{DaysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + f.hour * 3600 +
                     f.minute * 60 + f.second};
}

CivilFields SplitCivilTime(CivilTime time) {
    std::int64_t days = time.seconds / kSecondsPerDay;
    std::int64_t rest = time.seconds % kSecondsPerDay;
    // Division truncates toward zero, so a negative time is moved to a non-negative second of the
    // previous day: -1 gives day -1 and second 86399, that is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    // Howard Hinnant's civil_from_days.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    CivilFields f;
    f.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    f.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    f.year = static_cast<int>(yoe + era * 400 + (f.month <= 2 ? 1 : 0));
    f.hour = static_cast<int>(rest / 3600);
    f.minute = static_cast<int>(rest % 3600 / 60);
    f.second = static_cast<int>(rest % 60);
    return f;
}

CivilTime FallbackDate() {
    return MakeCivilTime(CivilFields{1980, 1, 1, 0, 0, 0});
}

std::optional<CivilTime> ParseDateText(std::string_view text, std::string_view format,
                                       char separator, CivilTime today) {
    const std::vector<std::string_view> parts = Split(text, separator);
    if (parts.size() != 2 && parts.size() != 3) {
        return std::nullopt;
    }
    std::string order = DateOrder(format);
    int day = 0;
    int month = 0;
    // The default year and the century for two-digit years both come from `today`.
    const int currentYear = SplitCivilTime(today).year;
    int year = currentYear;
    if (parts.size() == 2) {
        // With two fields the year leaves the order, so under "dd/mm/yyyy" the text "5/3" reads as
        // day 5, month 3 of today's year.
        order.erase(order.find('Y'), 1);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto value = ReadNumber(parts[i]);
        if (!value) {
            return std::nullopt;
        }
        switch (order[i]) {
            case 'D':
                day = *value;
                break;
            case 'M':
                month = *value;
                break;
            default:
                year = *value;
                // In 2026 "26" becomes 2026, while "0026" has four digits and stays year 26, which
                // IsValidDate accepts.
                if (DigitCount(parts[i]) <= 2) {
                    year += currentYear / 100 * 100;
                }
                break;
        }
    }
    // Refuses 31/02/2026, month 13, day 0 and year 0.
    if (!IsValidDate(year, month, day)) {
        return std::nullopt;
    }
    return MakeCivilTime(CivilFields{year, month, day, 0, 0, 0});
}

std::optional<std::int64_t> ParseTimeText(std::string_view text, std::string_view /*format*/,
                                          char separator) {
    const std::vector<std::string_view> parts = Split(text, separator);
    if (parts.size() != 2 && parts.size() != 3) {
        return std::nullopt;
    }
    const auto hour = ReadNumber(parts[0]);
    const auto minute = ReadNumber(parts[1]);
    // A missing seconds field counts as 0, so "7:05" gives 7*3600 + 5*60 = 25500.
    const auto second = parts.size() == 3 ? ReadNumber(parts[2]) : std::optional<int>(0);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    return std::int64_t{*hour} * 3600 + *minute * 60 + *second;
}

std::string FormatCivilTime(CivilTime time, std::string_view pattern, char dateSeparator,
                            char timeSeparator) {
    const CivilFields f = SplitCivilTime(time);
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        std::size_t run = 1;
        // A run is made only of identical characters, so "dD" gives two one-letter day fields,
        // while case is ignored when picking the field.
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        switch (lower) {
            case 'd':
                out += run >= 2 ? TwoDigits(f.day) : std::to_string(f.day);
                break;
            case 'm':
                out += run >= 2 ? TwoDigits(f.month) : std::to_string(f.month);
                break;
            case 'y':
                // "y" and "yy" write the last two digits and three or more letters the full year;
                // "dd/mm/yyyy hh:nn" with '.' and ':' writes 05.03.2026 07:04.
                out += run >= 3 ? std::to_string(f.year) : TwoDigits(f.year % 100);
                break;
            case 'h':
                out += run >= 2 ? TwoDigits(f.hour) : std::to_string(f.hour);
                break;
            case 'n':
                out += run >= 2 ? TwoDigits(f.minute) : std::to_string(f.minute);
                break;
            case 's':
                out += run >= 2 ? TwoDigits(f.second) : std::to_string(f.second);
                break;
            case '/':
                out.append(run, dateSeparator);
                break;
            case ':':
                out.append(run, timeSeparator);
                break;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

CivilTime CivilFromSystemTime(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // If the C library cannot convert, the UTC seconds are taken unchanged as the reading.
    if (localtime_r(&t, &local) == nullptr) {
        return CivilTime{unixSeconds};
    }
    // struct tm counts years from 1900 and months from 0.
    return MakeCivilTime(CivilFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                     local.tm_hour, local.tm_min, local.tm_sec});
}

std::int64_t SystemTimeFromCivil(CivilTime time) {
    // The zone's offset at a moment; a reading lies within a day of its system time, and
    // zones change offset far less often than that, so the offsets a day either side
    // hold every one that can apply.
    const auto offsetAt = [](std::int64_t when) {
        // Local reading minus UTC at that instant; +3600 in a zone one hour ahead.
        return CivilFromSystemTime(when).seconds - when;
    };
    std::vector<std::int64_t> offsets;
    for (const std::int64_t probe :
         {time.seconds - kSecondsPerDay, time.seconds, time.seconds + kSecondsPerDay}) {
        const std::int64_t offset = offsetAt(probe);
        // Duplicates are dropped so each distinct offset is tried once.
        if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) {
            offsets.push_back(offset);
        }
    }
    std::optional<std::int64_t> exact;
    for (const std::int64_t offset : offsets) {
        const std::int64_t candidate = time.seconds - offset;
        // Of several candidates reading exactly `time`, the smallest is kept, which gives the
        // first occurrence of a repeated hour.
        if (CivilFromSystemTime(candidate) == time && (!exact || candidate < *exact)) {
            exact = candidate;
        }
    }
    if (exact) {
        return *exact;
    }
    // A skipped reading: between the candidates of the smallest and largest offset the
    // reading jumps over `time` once; find the first moment that reads not earlier.
    const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    std::int64_t before = time.seconds - *high;  // reads earlier than `time`
    std::int64_t after = time.seconds - *low;    // reads later
    // If the two ends do not straddle `time`, the offset at `time.seconds` alone decides.
    if (CivilFromSystemTime(before) > time || CivilFromSystemTime(after) < time) {
        return time.seconds - offsetAt(time.seconds);
    }
    // Bisection keeps `before` reading earlier than `time` and `after` reading not earlier. Take a
    // zone going from +1 to +2 at 01:00 UTC and the reading 02:30: before is 00:30 UTC (reading
    // 01:30) and after is 01:30 UTC (reading 03:30). The search ends at 01:00 UTC, which reads
    // 03:00.
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        if (CivilFromSystemTime(middle) < time) {
            before = middle;
        } else {
            after = middle;
        }
    }
    return after;
}

}  // namespace spisotek::webupdate::format
