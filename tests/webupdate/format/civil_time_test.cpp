/*
 * Tests parsing, formatting and splitting of calendar readings held as CivilTime, and their
 * conversion to and from system time in a zone with summer time. The date and time parsers take a
 * format string plus the separator actually used, and return nullopt for text they reject. A date
 * without a year takes the year of a supplied "today". The fixture sets TZ to a written-out rule
 * set before each zone test and restores the previous value afterwards, so conversions see the
 * same transitions on any machine.
 */
#include "webupdate/format/civil_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "webupdate/test_support.h"

namespace spisotek::webupdate::format {
namespace {

using webupdate::testing::At;

// An empty expected value means the text must be rejected.
struct DateCase {
    const char* text;
    const char* format;
    char separator;
    std::optional<CivilTime> expected;
};

TEST(CivilTimeTest, ParsesDatesUnderTheFormat) {
    // today only supplies the year for a date written without one.
    const CivilTime today = At(2026, 12, 11, 10, 0, 0);
    // Fields may have one or two digits and spaces around them, and are read in the order the
    // format names them. "09" becomes 2009. Rejected: a day past the month's end (31 February, or
    // 29 February in the non-leap 2025), the wrong separator, month 13, day 0, an extra field,
    // empty fields and a five-digit year.
    const DateCase cases[] = {
        {"19/06/2009", "dd/mm/yyyy", '/', At(2009, 6, 19)},
        {"1/2/2026", "dd/mm/yyyy", '/', At(2026, 2, 1)},
        {"29/02/2024", "dd/mm/yyyy", '/', At(2024, 2, 29)},
        {" 5 / 3 / 2020 ", "dd/mm/yyyy", '/', At(2020, 3, 5)},
        {"06/19/2009", "mm/dd/yyyy", '/', At(2009, 6, 19)},
        {"2009-06-19", "yyyy-mm-dd", '-', At(2009, 6, 19)},
        {"19.06.2009", "dd.mm.yyyy", '.', At(2009, 6, 19)},
        {"19/06/09", "dd/mm/yyyy", '/', At(2009, 6, 19)},
        {"19/06", "dd/mm/yyyy", '/', At(2026, 6, 19)},
        {"31/02/2026", "dd/mm/yyyy", '/', std::nullopt},
        {"29/02/2025", "dd/mm/yyyy", '/', std::nullopt},
        {"ab/cd/efgh", "dd/mm/yyyy", '/', std::nullopt},
        {"19.06.2009", "dd/mm/yyyy", '/', std::nullopt},
        {"19/13/2009", "dd/mm/yyyy", '/', std::nullopt},
        {"0/1/2009", "dd/mm/yyyy", '/', std::nullopt},
        {"1/1/2009/1", "dd/mm/yyyy", '/', std::nullopt},
        {"", "dd/mm/yyyy", '/', std::nullopt},
        {"//", "dd/mm/yyyy", '/', std::nullopt},
        {"1/1/99999", "dd/mm/yyyy", '/', std::nullopt},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(ParseDateText(c.text, c.format, c.separator, today), c.expected) << c.text;
    }
}

struct TimeCase {
    const char* text;
    char separator;
    std::optional<std::int64_t> expected;
};

TEST(CivilTimeTest, ParsesTimesOfDay) {
    // The result is seconds since midnight, so 23:59:59 gives 86399. A seconds field is accepted
    // although the format names only hours and minutes. Hour 24 and minute 60 are out of range,
    // and one field or four fields are rejected.
    const TimeCase cases[] = {
        {"14:03", ':', 14 * 3600 + 3 * 60},
        {"14:03:22", ':', 14 * 3600 + 3 * 60 + 22},
        {"0:0", ':', 0},
        {"23:59:59", ':', 86399},
        {"14.03", '.', 14 * 3600 + 3 * 60},
        {"24:00", ':', std::nullopt},
        {"12:60", ':', std::nullopt},
        {"12", ':', std::nullopt},
        {"ab:cd", ':', std::nullopt},
        {"", ':', std::nullopt},
        {"1:2:3:4", ':', std::nullopt},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(ParseTimeText(c.text, "hh:nn", c.separator), c.expected) << c.text;
    }
}

TEST(CivilTimeTest, FormatsWithSeparators) {
    const CivilTime when = At(2009, 6, 19, 14, 3, 22);
    // The separator arguments replace the format's '/' and ':', as the second call shows with '.'
    // and '-'.
    EXPECT_EQ(FormatCivilTime(when, "dd/mm/yyyy hh:nn:ss", '/', ':'), "19/06/2009 14:03:22");
    EXPECT_EQ(FormatCivilTime(when, "dd/mm/yyyy hh:nn:ss", '.', '-'), "19.06.2009 14-03-22");
    // Single letters give no zero padding, and "yy" keeps the last two digits of the year.
    EXPECT_EQ(FormatCivilTime(At(2001, 2, 3, 4, 5, 6), "d/m/yy h:n:s", '/', ':'), "3/2/01 4:5:6");
}

TEST(CivilTimeTest, SplitsWhatItMakes) {
    // Only fields.year is compared. FallbackDate is midnight, 1 January 1980.
    const CivilFields fields{1980, 1, 1, 0, 0, 0};
    const CivilTime fallback = FallbackDate();
    const CivilFields back = SplitCivilTime(fallback);
    EXPECT_EQ(back.year, fields.year);
    EXPECT_EQ(back.month, 1);
    EXPECT_EQ(back.day, 1);
    const CivilFields leap = SplitCivilTime(At(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    EXPECT_EQ(leap.second, 58);
    // CivilTime readings order by time.
    EXPECT_LT(At(2009, 6, 19, 14, 3), At(2009, 6, 19, 14, 4));
}

// Runs a test under a zone with summer time (central European rules, written
// out so that no zone database is needed) and puts the process's zone back.
class CivilTimeZoneTest : public ::testing::Test {
  protected:
    // The old value is copied before setenv, which may replace the string getenv points to. Under
    // POSIX rules this TZ is one hour ahead of UTC, with summer time from the last Sunday of March
    // at 02:00 until the last Sunday of October at 03:00. tzset makes the C library read TZ again.
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    // Puts back the saved zone, or removes TZ if there was none before, then rereads it.
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

    // Seconds since the epoch of a UTC calendar reading.
    static std::int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
        // At treats the reading as UTC, so its seconds field is the epoch value of that reading.
        return At(year, month, day, hour, minute, second).seconds;
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(CivilTimeZoneTest, SystemTimeFromCivilAcrossSummerTime) {
    struct Case {
        CivilTime local;
        std::int64_t expected;
    };
    // At noon, winter is one hour ahead of UTC and summer two. Readings in the skipped hour from
    // 02:00 do not exist, and each maps to the change moment, 01:00 UTC. In the repeated hour the
    // first occurrence wins: 02:30 is taken as summer time, giving 00:30 UTC, not 01:30.
    const Case cases[] = {
        {At(2026, 1, 15, 12, 0, 0), Utc(2026, 1, 15, 11, 0, 0)},
        {At(2026, 7, 1, 12, 0, 0), Utc(2026, 7, 1, 10, 0, 0)},
        // Summer time begins on 29 March 2026: 02:00 becomes 03:00.
        {At(2026, 3, 29, 1, 59, 59), Utc(2026, 3, 29, 0, 59, 59)},
        {At(2026, 3, 29, 2, 0, 0), Utc(2026, 3, 29, 1, 0, 0)},
        {At(2026, 3, 29, 2, 30, 0), Utc(2026, 3, 29, 1, 0, 0)},
        {At(2026, 3, 29, 3, 0, 0), Utc(2026, 3, 29, 1, 0, 0)},
        {At(2026, 3, 29, 3, 0, 1), Utc(2026, 3, 29, 1, 0, 1)},
        // It ends on 25 October 2026: 03:00 becomes 02:00, the hour from 02:00 shows twice.
        {At(2026, 10, 25, 1, 59, 59), Utc(2026, 10, 24, 23, 59, 59)},
        {At(2026, 10, 25, 2, 0, 0), Utc(2026, 10, 25, 0, 0, 0)},
        {At(2026, 10, 25, 2, 30, 0), Utc(2026, 10, 25, 0, 30, 0)},
        {At(2026, 10, 25, 3, 0, 0), Utc(2026, 10, 25, 2, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatCivilTime(c.local, "dd/mm/yyyy hh:nn:ss", '/', ':'));
        EXPECT_EQ(SystemTimeFromCivil(c.local), c.expected);
    }
}

TEST_F(CivilTimeZoneTest, EveryShownReadingComesBackAroundBothChanges) {
    // 01:00 UTC is the moment of both changes: 02:00 becomes 03:00 in March, and 03:00 becomes
    // 02:00 in October.
    for (const std::int64_t change : {Utc(2026, 3, 29, 1, 0, 0), Utc(2026, 10, 25, 1, 0, 0)}) {
        // With a 59-second step, the second within the minute falls by one at each sample, so all
        // 60 values occur across the six hours.
        for (std::int64_t when = change - 3 * 3600; when <= change + 3 * 3600; when += 59) {
            const CivilTime shown = CivilFromSystemTime(when);
            const std::int64_t back = SystemTimeFromCivil(shown);
            // ASSERT stops at the first sample that fails instead of reporting hundreds.
            ASSERT_EQ(CivilFromSystemTime(back), shown) << when;
            // The first occurrence: never later than the moment it came from.
            ASSERT_LE(back, when) << when;
        }
    }
}

}  // namespace
}  // namespace spisotek::webupdate::format
