/*
 * Converts between the dataset's values and their text and binary forms: date-times (days plus a
 * day fraction) to and from TimeStamps of day number and milliseconds and date text, plus
 * integers, floats and 4-decimal currency held as an int64 scaled by 10000, including a packed BCD
 * form. Date text goes through DaysFromCivil and CivilFromDays, which count days from the Unix
 * epoch, while kUnixDayNumber and kDateDelta bridge those counts to TimeStamp day numbers and
 * date-time values. The text parsers return an empty optional for any text they refuse; the
 * TimeStamp and BCD conversions throw EConvertError when a value leaves the int32 or int64 range.
 */
#include "memtable/value_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "memtable/db_error.h"
#include "platform/ascii.h"

namespace spisotek::memtable {
namespace {

constexpr int32_t kUnixDayNumber = 719163;  // day number of 1 January 1970

// Days since 1 January 1970 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day at the very end of the year, so January and
    // February belong to the previous year: month 1 of year 1970 is handled as year 1969.
    y -= m <= 2;
    // era is the 400-year block of 146097 days (400*365 plus 97 leap days); subtracting 399 makes
    // the division floor for negative years. Traced for the epoch day (1970, 1, 1): y 1969, era 4,
    // yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 gives 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: (153*n + 2)/5 is the first day of month n counted from March,
    // because March to July and August to December repeat the lengths 31, 30, 31, 30, 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: it shifts the count back onto the March-based era, splits it into era,
// year of era and day of year, then rebuilds month and day; ParseDateTime relies on the pair being
// exact inverses for valid dates.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The subtractions remove the leap days passed so far in the era (every 4th year, less every
    // 100th, plus the 400th), so the division by 365 yields the year within the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

// The range checks below pass 0 and 0 because no TimeStamp exists yet when they fail.
[[noreturn]] void InvalidTimeStamp(int64_t date, int64_t time) {
    throw EConvertError("'" + std::to_string(date) + "." + std::to_string(time) +
                        "' is not a valid timestamp");
}

std::string_view TrimBlanks(std::string_view text) {
    return platform::TrimControls(text);
}

// Consumes up to maxDigits leading decimal digits from text into value and returns false when
// there is not even one. The cap is what makes a five-digit year fail: after four digits the next
// character is a digit, not the '-' the caller expects.
bool ParseDigits(std::string_view& text, int maxDigits, int& value) {
    int count = 0;
    value = 0;
    while (!text.empty() && count < maxDigits && text.front() >= '0' && text.front() <= '9') {
        value = value * 10 + (text.front() - '0');
        text.remove_prefix(1);
        ++count;
    }
    return count > 0;
}

}  // namespace

TimeStamp DateTimeToTimeStamp(double dateTime) {
    TimeStamp stamp;
    // trunc rounds toward zero, so the day part keeps the sign of dateTime and the fraction is a
    // positive distance from it: -1.25 gives days -1 and fraction 0.25.
    const double days = std::trunc(dateTime);
    const double fraction = std::fabs(dateTime - days);
    double ms = std::round(fraction * kMSecsPerDay);
    double date = days + kDateDelta;
    // Rounding to whole milliseconds can reach a full day when the fraction is just under 1; the
    // day is then carried one step further in the direction of the sign and the time restarts at
    // 0.
    if (ms >= kMSecsPerDay) {
        ms -= kMSecsPerDay;
        date += dateTime < 0 ? -1 : 1;
    }
    // The bounds are exclusive, and the negated test also catches NaN, which fails every
    // comparison.
    if (!(date > std::numeric_limits<int32_t>::min() &&
          date < std::numeric_limits<int32_t>::max())) {
        InvalidTimeStamp(0, 0);
    }
    stamp.date = static_cast<int32_t>(date);
    stamp.time = static_cast<int32_t>(ms);
    return stamp;
}

double TimeStampToDateTime(const TimeStamp& stamp) {
    // Day numbers of 0 or below and negative times are refused.
    if (stamp.date <= 0 || stamp.time < 0) {
        InvalidTimeStamp(stamp.date, stamp.time);
    }
    const double days = static_cast<double>(stamp.date) - kDateDelta;
    const double fraction = static_cast<double>(stamp.time) / kMSecsPerDay;
    // Mirrors DateTimeToTimeStamp: below the date-time origin the fraction is subtracted, so day
    // -1 with a quarter day of time gives -1.25 again.
    return days >= 0 ? days + fraction : days - fraction;
}

TimeStamp MSecsToTimeStamp(double msecs) {
    // Whole days are truncated toward zero and the time is the remainder, so for negative msecs
    // the time comes out negative as well, unlike the stamps DateTimeToTimeStamp makes.
    const double date = std::trunc(msecs / kMSecsPerDay);
    if (!(date >= std::numeric_limits<int32_t>::min() &&
          date <= std::numeric_limits<int32_t>::max())) {
        InvalidTimeStamp(0, 0);
    }
    TimeStamp stamp;
    stamp.date = static_cast<int32_t>(date);
    stamp.time = static_cast<int32_t>(msecs - date * kMSecsPerDay);
    return stamp;
}

double TimeStampToMSecs(const TimeStamp& stamp) {
    return static_cast<double>(stamp.date) * kMSecsPerDay + stamp.time;
}

std::string FormatDate(double dateTime) {
    const TimeStamp stamp = DateTimeToTimeStamp(dateTime);
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    // stamp.date is an absolute day number; subtracting kUnixDayNumber rebases it to the
    // epoch-based count CivilFromDays takes.
    CivilFromDays(static_cast<int64_t>(stamp.date) - kUnixDayNumber, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return text;
}

std::string FormatTime(double dateTime) {
    const TimeStamp stamp = DateTimeToTimeStamp(dateTime);
    // Milliseconds are dropped, not rounded, so the text shows whole seconds.
    const int32_t seconds = stamp.time / 1000;
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

std::string FormatDateTime(double dateTime) {
    const TimeStamp stamp = DateTimeToTimeStamp(dateTime);
    // A value exactly at midnight prints as the date alone, which ParseDateTime reads back without
    // a time part.
    if (stamp.time == 0) {
        return FormatDate(dateTime);
    }
    return FormatDate(dateTime) + " " + FormatTime(dateTime);
}

std::optional<double> ParseDateTime(std::string_view text) {
    // Accepted forms are a date (year-month-day), a time (hours:minutes with optional :seconds),
    // or a date, blanks and a time. Any '-' anywhere makes the text a date, so a leading minus
    // sign fails the year parse.
    text = TrimBlanks(text);
    if (text.empty()) {
        return std::nullopt;
    }
    double result = 0;
    std::string_view rest = text;
    int a = 0;
    const bool hasDate = text.find('-') != std::string_view::npos;
    if (hasDate) {
        int month = 0;
        int day = 0;
        if (!ParseDigits(rest, 4, a) || rest.empty() || rest.front() != '-') {
            return std::nullopt;
        }
        rest.remove_prefix(1);
        if (!ParseDigits(rest, 2, month) || rest.empty() || rest.front() != '-') {
            return std::nullopt;
        }
        rest.remove_prefix(1);
        // Year 0 and months outside 1 to 12 are refused here; days past the end of the month are
        // caught by the round trip below.
        if (!ParseDigits(rest, 2, day) || a < 1 || month < 1 || month > 12 || day < 1) {
            return std::nullopt;
        }
        const int64_t days =
            DaysFromCivil(a, static_cast<unsigned>(month), static_cast<unsigned>(day));
        int64_t y = 0;
        unsigned m = 0;
        unsigned d = 0;
        CivilFromDays(days, y, m, d);
        // DaysFromCivil accepts any day and rolls it over, so day 30 of month 2 lands in month 3;
        // converting back and comparing rejects such dates.
        if (m != static_cast<unsigned>(month) || d != static_cast<unsigned>(day)) {
            return std::nullopt;
        }
        // days counts from the Unix epoch: adding kUnixDayNumber gives the absolute day number,
        // and subtracting kDateDelta gives the date-time day count, the reverse of the path
        // FormatDate takes.
        result = static_cast<double>(days + kUnixDayNumber - kDateDelta);
        rest = TrimBlanks(rest);
        if (rest.empty()) {
            return result;
        }
    }
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    // Only the blanks before the time were trimmed, so any other text after a date fails here.
    if (!ParseDigits(rest, 2, hours) || rest.empty() || rest.front() != ':') {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    if (!ParseDigits(rest, 2, minutes)) {
        return std::nullopt;
    }
    if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        if (!ParseDigits(rest, 2, seconds)) {
            return std::nullopt;
        }
    }
    // Trailing characters and out-of-range parts fail; without a seconds part, seconds stays 0, so
    // 12:30 reads as 12:30:00.
    if (!rest.empty() || hours > 23 || minutes > 59 || seconds > 59) {
        return std::nullopt;
    }
    const double fraction = (hours * 3600.0 + minutes * 60.0 + seconds) * 1000.0 / kMSecsPerDay;
    // Like TimeStampToDateTime, a date before the origin gets the time subtracted; a time alone is
    // added to 0 and stays a fraction below 1.
    return result >= 0 ? result + fraction : result - fraction;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    // Only spaces and tabs are skipped, and only in front; a trailing blank makes the text fail in
    // the digit loop.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        // Keeps value*10 + digit at most one above the int64 maximum, which is the magnitude of
        // the int64 minimum. For example 9223372036854775808 passes here, becomes the minimum when
        // negative and is refused below when positive.
        if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1 - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (negative) {
        return value == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                   ? std::numeric_limits<int64_t>::min()
                   : -static_cast<int64_t>(value);
    }
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

std::optional<double> ParseFloat(std::string_view text) {
    text = TrimBlanks(text);
    // Text longer than 64 characters is refused outright; a decimal comma in the copy below
    // becomes a point.
    if (text.empty() || text.size() > 64) {
        return std::nullopt;
    }
    std::string copy(text);
    for (char& ch : copy) {
        if (ch == ',') {
            ch = '.';
        }
        // Only digits, points, signs and exponent letters pass, so words such as inf or nan never
        // reach strtod.
        const bool allowed = (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' ||
                             ch == 'e' || ch == 'E';
        if (!allowed) {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // strtod must consume the whole copy, so 1.2.3 or a stray sign fails; an overflow to infinity,
    // as with 1e999, is refused as well.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string FormatFloat(double value) {
    char text[64];
    // 15 significant digits print most values without noise digits, but some doubles lose their
    // last bits in the text.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string FormatCurrency(int64_t scaled) {
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic keeps the magnitude of the int64 minimum representable.
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    std::string text = std::to_string(magnitude / 10000);
    // Example: -50 gives integer part 0 and fraction 50, printed as 0050 and trimmed to 005, so
    // the text is -0.005; 12345000 gives 1234.5.
    uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(fraction));
        std::string decimals(digits);
        while (!decimals.empty() && decimals.back() == '0') {
            decimals.pop_back();
        }
        text += "." + decimals;
    }
    return negative ? "-" + text : text;
}

std::optional<int64_t> ParseCurrency(std::string_view text) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The 128-bit accumulator lets each digit be checked against the int64 maximum without
    // overflowing first.
    __int128 value = 0;
    // -1 until a '.' or ',' is seen, then the count of decimal digits taken; a second separator
    // fails.
    int decimals = -1;
    bool anyDigit = false;
    for (char ch : text) {
        if (ch == '.' || ch == ',') {
            if (decimals >= 0) {
                return std::nullopt;
            }
            decimals = 0;
        } else if (ch >= '0' && ch <= '9') {
            anyDigit = true;
            if (decimals >= 4) {
                continue;  // beyond the fourth decimal: cut
            }
            value = value * 10 + (ch - '0');
            if (decimals >= 0) {
                ++decimals;
            }
            if (value > static_cast<__int128>(std::numeric_limits<int64_t>::max())) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    // A sign or a separator alone has no digit and fails.
    if (!anyDigit) {
        return std::nullopt;
    }
    // Pads to exactly four decimals: 12,3 reads as 123 with one decimal and is multiplied by 1000
    // to 123000, while text without a separator is multiplied by 10000.
    for (int i = decimals < 0 ? 0 : decimals; i < 4; ++i) {
        value *= 10;
    }
    if (value > static_cast<__int128>(std::numeric_limits<int64_t>::max())) {
        return std::nullopt;
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::optional<int64_t> DoubleToCurrency(double value) {
    // Scaled to ten-thousandths and rounded with the current rounding mode, by default to nearest
    // with ties to even: 1.23456 gives 12345.6, then 12346.
    const double scaled = std::nearbyint(value * 10000.0);
    // The bound lies just inside the int64 range, so the cast cannot overflow; NaN fails the test
    // too.
    if (!(scaled >= -9.2233720368547e18 && scaled <= 9.2233720368547e18)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(scaled);
}

void CurrencyToBcd(int64_t scaled, unsigned char* bcd) {
    std::memset(bcd, 0, kBcdSize);
    // Header: a precision of 32 digits, then 4 decimal places with the sign in the top bit.
    bcd[0] = 32;
    bcd[1] = static_cast<unsigned char>(4 | (scaled < 0 ? 0x80 : 0));
    uint64_t magnitude =
        scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    // Digits are filled from the least significant (index 31) upward until the magnitude is used
    // up; digit i sits in byte 2 + i/2, even indexes in the high nibble. For 125 (0.0125), byte 17
    // becomes 0x25 and byte 16 becomes 0x01.
    for (int digit = 31; digit >= 0 && magnitude != 0; --digit) {
        const unsigned value = static_cast<unsigned>(magnitude % 10);
        magnitude /= 10;
        unsigned char& byte = bcd[2 + digit / 2];
        byte = static_cast<unsigned char>(digit % 2 == 0 ? (byte | (value << 4)) : (byte | value));
    }
}

int64_t BcdToCurrency(const unsigned char* bcd) {
    // Reads the header as CurrencyToBcd writes it: precision capped at 64 digits, places in the
    // low six bits and the sign in the top bit of the second byte.
    const int precision = bcd[0] > 64 ? 64 : bcd[0];
    const int places = bcd[1] & 0x3F;
    const bool negative = (bcd[1] & 0x80) != 0;
    __int128 value = 0;
    const __int128 limit = static_cast<__int128>(std::numeric_limits<int64_t>::max());
    // Digits are read most significant first; a byte index past the buffer is clamped to its last
    // byte, and a nibble above 9 counts as 9.
    for (int digit = 0; digit < precision && digit < 64; ++digit) {
        const unsigned char byte = bcd[2 + digit / 2 < kBcdSize ? 2 + digit / 2 : kBcdSize - 1];
        unsigned nibble = digit % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (nibble > 9) {
            nibble = 9;
        }
        // Stops once only digits beyond the fourth decimal remain: with precision 32 and places 6,
        // digit 30 leaves 2 digits, both beyond the fourth, so 30 digits are read and 4 decimals
        // are kept.
        if (precision - digit <= places - 4) {
            break;  // decimals beyond the fourth are cut
        }
        value = value * 10 + nibble;
        // The limit times 10000 leaves room for the padding below; the check after padding
        // enforces the int64 bound itself.
        if (value > limit * 10000) {
            throw EConvertError("BCD overflow");
        }
    }
    // Fewer than four places are padded: places 2 with the digits 1234 (12.34) become 123400.
    for (int i = places; i < 4; ++i) {
        value *= 10;
    }
    if (value > limit) {
        throw EConvertError("BCD overflow");
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

}  // namespace spisotek::memtable
