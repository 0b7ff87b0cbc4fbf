// Date and time of day to the microsecond, without time zone.
// The clock that windows read can be fixed (operator scripts and tests).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

class DateTime {
public:
    // 0001-01-01 00:00:00.000000.
    constexpr DateTime() = default;
    // Null when the parts are not a date and time (30 February, month 13, hour 24).
    static std::optional<DateTime> make(int year, int month, int day, int hour = 0, int minute = 0,
                                        int second = 0, int microsecond = 0);
    static bool valid_date(int year, int month, int day);

    // "yyyy-mm-dd" or "yyyy-m-d" (also with '/' or '.'), a date at 00:00:00.
    static std::optional<DateTime> parse_date(std::string_view text);
    // "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.ffffff]]" (1 to 6 fraction digits), also with 'T'.
    static std::optional<DateTime> parse(std::string_view text);

    // The clock: the real local time, unless fixed.
    static DateTime now();
    static DateTime today();  // now() at 00:00:00.000000
    static void fix_clock(std::optional<DateTime> fixed);

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int microsecond() const;
    int day_of_week() const;  // 1 = Sunday ... 7 = Saturday

    DateTime date() const;  // the same day at 00:00:00.000000
    DateTime add_days(int days) const;
    DateTime add_microseconds(std::int64_t us) const;
    DateTime first_of_month() const;
    DateTime first_of_next_month() const;
    DateTime end_of_day() const;  // the same day at 23:59:59.999999
    std::int64_t days_until(const DateTime& later) const;

    // "YYYY-MM-DD HH:MM:SS.ffffff": the database form; compares in time order as text.
    std::string db_text() const;
    // Whether `text` is exactly this value's db_text() (no copy made).
    bool is_db_text(std::string_view text) const;
    std::string date_text() const;  // "YYYY-MM-DD"

    // Microseconds since 0001-01-01 00:00:00.
    std::int64_t ticks() const { return m_ticks; }
    static DateTime from_ticks(std::int64_t ticks) { DateTime d; d.m_ticks = ticks; return d; }

    auto operator<=>(const DateTime&) const = default;

private:
    void put_db_text(char* buf) const;  // the 26 characters of db_text()
    std::int64_t m_ticks = 0;
};

}  // namespace rt
