// DateTime: valid dates, parsing, calendar steps, the database text and the clock.
#include <gtest/gtest.h>

#include <ctime>

#include "runtime/text/datetime.h"

using rt::DateTime;

namespace {

// Builds the values the tests compare against. A date that make refuses records a non-fatal
// failure naming its date part, and DateTime() is returned in its place, so the calling test runs
// on with a usable value instead of reading an empty optional.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    auto t = DateTime::make(y, mo, d, h, mi, s, us);
    EXPECT_TRUE(t) << y << "-" << mo << "-" << d;
    return t.value_or(DateTime());
}

}  // namespace

// The rows pin the Gregorian leap rule: 1900 divides by 100 but not by 400, so it has no 29
// February, while 2000 has one. Year 0, month 0 and day 0 are refused; 9999-12-31 is still valid.
TEST(DateTime, ValidDates) {
    struct Case {
        int y, m, d;
        bool valid;
    } cases[] = {
        {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 2, 30, false}, {2024, 13, 1, false}, {2024, 0, 10, false}, {2024, 4, 31, false},
        {2024, 12, 31, true}, {2024, 1, 0, false},  {0, 1, 1, false},     {9999, 12, 31, true},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTime::valid_date(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
    // The refused values are the first ones past their ranges: hour 24, minute 60 and microsecond
    // 1,000,000. Nothing is carried over into the next day, hour or second.
    EXPECT_FALSE(DateTime::make(2024, 1, 1, 24));
    EXPECT_FALSE(DateTime::make(2024, 1, 1, 0, 60));
    EXPECT_FALSE(DateTime::make(2024, 1, 1, 0, 0, 0, 1'000'000));
}

// Month and day may have one or two digits and the separator may be '-', '/' or '.', but both
// separators must be the same. The year needs four digits, and the whole text must be used up, so
// a leading blank or a trailing 'x' refuses it.
TEST(DateTime, ParseDate) {
    struct Case {
        const char* text;
        const char* date;  // nullptr: refused
    } cases[] = {
        {"2024-03-05", "2024-03-05"}, {"2024-3-5", "2024-03-05"}, {"2024/3/5", "2024-03-05"},
        {"2024.03.05", "2024-03-05"}, {"2024-02-29", "2024-02-29"},
        {"2023-02-29", nullptr},      {"2024-02-30", nullptr},    {"2024-13-01", nullptr},
        {"24-03-05", nullptr},        {"2024-03-05x", nullptr},   {"", nullptr},
        {"2024-3-", nullptr},         {"2024-03/05", nullptr},    {" 2024-03-05", nullptr},
        {"2024-003-05", nullptr},
    };
    for (const Case& c : cases) {
        auto t = DateTime::parse_date(c.text);
        // A refused row must leave the loop body here, because the checks below dereference t.
        if (!c.date) {
            EXPECT_FALSE(t) << c.text;
            continue;
        }
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->date_text(), c.date);
        // A value equal to its own date() has no time of day, so parse_date gives midnight.
        EXPECT_EQ(*t, t->date());
    }
}

TEST(DateTime, ParseWithTimeAndDatabaseText) {
    // Seconds and fraction may be left out and become zero. A fraction is filled up on the right,
    // so ".5" is 500000 microseconds, not 5. A seventh fraction digit is refused rather than
    // rounded, and the hour needs both digits.
    struct Case {
        const char* text;
        const char* db;
    } cases[] = {
        {"2024-03-05 14:07:09.123456", "2024-03-05 14:07:09.123456"},
        {"2024-03-05 14:07:09.5", "2024-03-05 14:07:09.500000"},
        {"2024-03-05T14:07", "2024-03-05 14:07:00.000000"},
        {"2024-03-05", "2024-03-05 00:00:00.000000"},
        {"2024-03-05 24:00", nullptr},
        {"2024-03-05 14:07:09.1234567", nullptr},
        {"2024-03-05 14:07:", nullptr},
        {"2024-03-05 4:07", nullptr},
    };
    for (const Case& c : cases) {
        auto t = DateTime::parse(c.text);
        if (!c.db) {
            EXPECT_FALSE(t) << c.text;
            continue;
        }
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->db_text(), c.db);
        // Reading the database text back must give the same value to the microsecond, so storing
        // and loading loses nothing.
        EXPECT_EQ(DateTime::parse(t->db_text()), t);
    }
    DateTime t = at(2024, 3, 5, 14, 7, 9, 123456);
    EXPECT_EQ(t.year(), 2024);
    EXPECT_EQ(t.month(), 3);
    EXPECT_EQ(t.day(), 5);
    EXPECT_EQ(t.hour(), 14);
    EXPECT_EQ(t.minute(), 7);
    EXPECT_EQ(t.second(), 9);
    EXPECT_EQ(t.microsecond(), 123456);
    // A default DateTime is a real date, the first day of year 1, and not a null marker.
    EXPECT_EQ(DateTime().db_text(), "0001-01-01 00:00:00.000000");
}

TEST(DateTime, CalendarSteps) {
    EXPECT_EQ(at(2024, 2, 28).add_days(1), at(2024, 2, 29));
    EXPECT_EQ(at(2024, 2, 28).add_days(2), at(2024, 3, 1));
    // The step crosses the year and keeps the time of day, 08:00.
    EXPECT_EQ(at(2023, 12, 31, 8).add_days(1), at(2024, 1, 1, 8));
    EXPECT_EQ(at(2024, 1, 1).add_days(-1), at(2023, 12, 31));
    EXPECT_EQ(at(2024, 2, 29, 13, 5).first_of_month(), at(2024, 2, 1));
    // The 31st is the awkward start: 31 February does not exist, so the step has to land on the
    // first and drop the time as well.
    EXPECT_EQ(at(2024, 1, 31, 23).first_of_next_month(), at(2024, 2, 1));
    EXPECT_EQ(at(2024, 12, 15).first_of_next_month(), at(2025, 1, 1));
    EXPECT_EQ(at(2024, 3, 5, 14, 7, 9, 5).date(), at(2024, 3, 5));
    EXPECT_EQ(at(2024, 3, 5, 14).end_of_day().db_text(), "2024-03-05 23:59:59.999999");
    // The real distance is 31 days and one hour; the odd hour adds no day.
    EXPECT_EQ(at(2024, 3, 5).days_until(at(2024, 4, 5, 1)), 31);
    // Monday is 2 and Tuesday is 3, so the numbering starts with Sunday as 1.
    EXPECT_EQ(at(2024, 3, 5).day_of_week(), 3);  // a Tuesday
    EXPECT_EQ(DateTime().day_of_week(), 2);      // 0001-01-01, a Monday
    EXPECT_EQ(at(2024, 3, 5).add_microseconds(-1).db_text(), "2024-03-04 23:59:59.999999");
}

// A day range is start 00:00:00.000000 to end 23:59:59.999999, and the
// database text compares in the same order as the times.
TEST(DateTime, DayRangeIncludesTheLastMicrosecond) {
    DateTime day = at(2024, 3, 5);
    DateTime from = day.date(), to = day.end_of_day();
    DateTime last = at(2024, 3, 5, 23, 59, 59, 999999);
    DateTime next = at(2024, 3, 6);
    EXPECT_TRUE(from <= last && last <= to);
    // The next midnight is one microsecond after the end of the range, so the range can be tested
    // with <= without taking in the following day.
    EXPECT_FALSE(next <= to);
    EXPECT_LT(last.db_text(), next.db_text());
    EXPECT_LE(last.db_text(), to.db_text());
    // Text order matches time order only because the fields have fixed widths: "0999" sorts before
    // "2024", whereas "999" would sort after it.
    EXPECT_LT(at(999, 1, 1).db_text(), at(2024, 1, 1).db_text());
    EXPECT_LT(at(2024, 3, 5, 9).db_text(), at(2024, 3, 5, 10).db_text());
}

// The fixed time is state shared by now() and today(). Passing nullopt hands both back to the real
// clock; without that, the rest of this test and later ones in the same process would see 2024.
// The checks before it are EXPECT, not ASSERT, so a failure there cannot skip the reset.
TEST(DateTime, ClockCanBeFixed) {
    DateTime fixed = at(2024, 12, 31, 23, 59, 59, 250000);
    DateTime::fix_clock(fixed);
    EXPECT_EQ(DateTime::now(), fixed);
    EXPECT_EQ(DateTime::today().db_text(), "2024-12-31 00:00:00.000000");
    DateTime::fix_clock(std::nullopt);

    // The real clock: local time, close to the C library's.
    std::time_t secs = std::time(nullptr);
    std::tm tm{};
    localtime_r(&secs, &tm);
    DateTime now = DateTime::now();
    // tm counts years from 1900 and months from 0, hence the two additions. It has no fraction of
    // a second, so the comparison below needs a tolerance.
    DateTime local = at(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    EXPECT_LT(std::abs(now.ticks() - local.ticks()), 5'000'000);
    EXPECT_EQ(DateTime::today(), DateTime::now().date());
    EXPECT_LE(now, DateTime::now());
}
