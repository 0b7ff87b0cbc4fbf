// DateTime as microseconds since 0001-01-01 on the proleptic Gregorian calendar.
#include "runtime/text/datetime.h"

#include <atomic>
#include <ctime>

namespace rt {

namespace {

constexpr std::int64_t us_per_second = 1'000'000;
constexpr std::int64_t us_per_day = 86'400 * us_per_second;

// Days from 0001-01-01 to y-m-d (after the well-known civil-days algorithm).
std::int64_t days_from_civil(int y, int m, int d) {
    // Years start in March here, so January and February belong to the year before and a leap day
    // comes last: 0001-01-01 has y 0 and doy 306, hence result 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Five months from March on hold 153 days, and the rounding yields the month starts: 31 for
    // April, 61 for May.
    const unsigned doy = (153 * unsigned(m > 2 ? m - 3 : m + 9) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 0000-03-01 is era 0 day 0; 0001-01-01 is 306 days later.
    return era * 146097 + std::int64_t(doe) - 306;
}

struct Civil {
    int y, m, d;
};

// Undoes days_from_civil step by step; day counts before 0001-01-01 are accepted too, as the era
// is rounded down.
Civil civil_from_days(std::int64_t z) {
    z += 306;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days so that dividing by 365 lands on the right year. On the last day of
    // an era, doe 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it
    // would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March: doy 306 gives mp 10, day 1, month 1, and the year moves up by
    // one again.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {int(y + (m <= 2)), int(m), int(d)};
}

// Rounds down where / rounds toward zero: -1 microsecond falls on day -1, not day 0, which keeps
// the time of day from going negative.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// The fixed clock: a flag and the ticks, read without a lock.
std::atomic<bool> g_fixed{false};
std::atomic<std::int64_t> g_fixed_ticks{0};

// Reads 1 to `max` ASCII digits at s[i]; false when there is none.
bool read_number(std::string_view s, std::size_t& i, std::size_t min, std::size_t max, int& out) {
    // Stops after max digits without looking at the next one; the caller's test for a separator or
    // the end refuses longer numbers. Callers ask for six digits at most, so v cannot overflow.
    std::size_t start = i;
    int v = 0;
    while (i < s.size() && i - start < max && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    out = v;
    return i - start >= min;
}

void put2(char* p, int v) {
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

void put_year(char* p, int y) {
    p[0] = char('0' + y / 1000 % 10);
    p[1] = char('0' + y / 100 % 10);
    p[2] = char('0' + y / 10 % 10);
    p[3] = char('0' + y % 10);
}

}  // namespace

bool DateTime::valid_date(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

std::optional<DateTime> DateTime::make(int year, int month, int day, int hour, int minute, int second,
                                       int microsecond) {
    // Nothing is carried over: 2023-02-29 and hour 24 give nullopt rather than the next day.
    if (!valid_date(year, month, day)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
        microsecond > 999'999)
        return std::nullopt;
    DateTime t;
    t.m_ticks = days_from_civil(year, month, day) * us_per_day +
                (std::int64_t(hour) * 3600 + minute * 60 + second) * us_per_second + microsecond;
    return t;
}

// Both separators must be the same and the year has four digits: 2024-3-5 passes, 2024-3/5 does
// not. Ranges are left to make.
std::optional<DateTime> DateTime::parse_date(std::string_view s) {
    std::size_t i = 0;
    int y, m, d;
    if (!read_number(s, i, 4, 4, y) || i >= s.size()) return std::nullopt;
    char sep = s[i];
    if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
    ++i;
    if (!read_number(s, i, 1, 2, m) || i >= s.size() || s[i] != sep) return std::nullopt;
    ++i;
    if (!read_number(s, i, 1, 2, d) || i != s.size()) return std::nullopt;
    return make(y, m, d);
}

std::optional<DateTime> DateTime::parse(std::string_view s) {
    std::size_t cut = s.find_first_of(" T");
    auto date = parse_date(s.substr(0, cut));
    // A date alone means midnight; once there is a blank or T, a time must follow.
    if (!date || cut == std::string_view::npos) return date;
    std::size_t i = cut + 1;
    int h, mi, sec = 0, us = 0;
    if (!read_number(s, i, 2, 2, h) || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!read_number(s, i, 2, 2, mi)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!read_number(s, i, 2, 2, sec)) return std::nullopt;
        if (i < s.size() && s[i] == '.') {
            ++i;
            std::size_t start = i;
            if (!read_number(s, i, 1, 6, us)) return std::nullopt;
            // Scales the fraction to microseconds: ".25" reads 25 and is multiplied by ten four
            // times to 250000. A seventh digit is left over and fails the end test.
            for (std::size_t n = i - start; n < 6; ++n) us *= 10;
        }
    }
    if (i != s.size()) return std::nullopt;
    return make(date->year(), date->month(), date->day(), h, mi, sec, us);
}

DateTime DateTime::now() {
    // The acquire pairs with the release in fix_clock, so a reader that sees the flag also sees
    // the ticks stored before it.
    if (g_fixed.load(std::memory_order_acquire)) return from_ticks(g_fixed_ticks.load(std::memory_order_relaxed));
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    // tm_sec can be 60 in a leap second, which make would refuse, so it is held at 59.
    auto t = make(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec > 59 ? 59 : tm.tm_sec, int(ts.tv_nsec / 1000));
    return t ? *t : DateTime();
}

DateTime DateTime::today() { return now().date(); }

void DateTime::fix_clock(std::optional<DateTime> fixed) {
    if (fixed) {
        // Ticks first, flag second: the other way round, now() could find the flag set and still
        // read the old ticks.
        g_fixed_ticks.store(fixed->ticks(), std::memory_order_relaxed);
        g_fixed.store(true, std::memory_order_release);
    } else {
        g_fixed.store(false, std::memory_order_release);
    }
}

int DateTime::year() const { return civil_from_days(floor_div(m_ticks, us_per_day)).y; }
int DateTime::month() const { return civil_from_days(floor_div(m_ticks, us_per_day)).m; }
int DateTime::day() const { return civil_from_days(floor_div(m_ticks, us_per_day)).d; }
int DateTime::hour() const { return int((m_ticks - floor_div(m_ticks, us_per_day) * us_per_day) / (3600 * us_per_second)); }
int DateTime::minute() const { return int((m_ticks - floor_div(m_ticks, us_per_day) * us_per_day) / (60 * us_per_second) % 60); }
int DateTime::second() const { return int((m_ticks - floor_div(m_ticks, us_per_day) * us_per_day) / us_per_second % 60); }
int DateTime::microsecond() const { return int(m_ticks - floor_div(m_ticks, us_per_second) * us_per_second); }

int DateTime::day_of_week() const {
    // 0001-01-01 was a Monday (2).
    std::int64_t days = floor_div(m_ticks, us_per_day);
    // Sunday is 1 and Saturday 7. Adding 7 before the second % keeps negative days in range: day
    // -2 gives (-1 + 7) % 7 + 1 = 7.
    return int(((days + 1) % 7 + 7) % 7) + 1;
}

DateTime DateTime::date() const { return from_ticks(floor_div(m_ticks, us_per_day) * us_per_day); }
// The time of day is kept, and the result is not checked against the years 1 to 9999 that make
// demands.
DateTime DateTime::add_days(int days) const { return from_ticks(m_ticks + std::int64_t(days) * us_per_day); }
DateTime DateTime::add_microseconds(std::int64_t us) const { return from_ticks(m_ticks + us); }

DateTime DateTime::first_of_month() const {
    Civil c = civil_from_days(floor_div(m_ticks, us_per_day));
    return from_ticks(days_from_civil(c.y, c.m, 1) * us_per_day);
}

DateTime DateTime::first_of_next_month() const {
    Civil c = civil_from_days(floor_div(m_ticks, us_per_day));
    return c.m == 12 ? from_ticks(days_from_civil(c.y + 1, 1, 1) * us_per_day)
                     : from_ticks(days_from_civil(c.y, c.m + 1, 1) * us_per_day);
}

DateTime DateTime::end_of_day() const { return from_ticks(date().m_ticks + us_per_day - 1); }

// Counts midnights passed, not spans of 24 hours: 23:59 to 00:01 the next day is 1. Negative when
// later lies on an earlier day.
std::int64_t DateTime::days_until(const DateTime& later) const {
    return floor_div(later.m_ticks, us_per_day) - floor_div(m_ticks, us_per_day);
}

std::string DateTime::db_text() const {
    char buf[26];
    put_db_text(buf);
    return std::string(buf, 26);
}

// Formats this value and compares, so only the exact form matches: a text with fewer fraction
// digits differs even if it means the same time.
bool DateTime::is_db_text(std::string_view text) const {
    if (text.size() != 26) return false;
    char buf[26];
    put_db_text(buf);
    return text == std::string_view(buf, 26);
}

// buf needs room for 26 characters; no terminating zero is written.
void DateTime::put_db_text(char* buf) const {
    std::int64_t days = floor_div(m_ticks, us_per_day);
    Civil c = civil_from_days(days);
    std::int64_t rest = m_ticks - days * us_per_day;
    int us = int(rest % us_per_second);
    int secs = int(rest / us_per_second);
    put_year(buf, c.y);
    buf[4] = '-';
    put2(buf + 5, c.m);
    buf[7] = '-';
    put2(buf + 8, c.d);
    buf[10] = ' ';
    put2(buf + 11, secs / 3600);
    buf[13] = ':';
    put2(buf + 14, secs / 60 % 60);
    buf[16] = ':';
    put2(buf + 17, secs % 60);
    buf[19] = '.';
    // Filled from the last digit backwards, which pads with zeros: 1500 becomes 001500.
    for (int i = 25; i >= 20; --i) {
        buf[i] = char('0' + us % 10);
        us /= 10;
    }
}

std::string DateTime::date_text() const {
    Civil c = civil_from_days(floor_div(m_ticks, us_per_day));
    char buf[10];
    put_year(buf, c.y);
    buf[4] = '-';
    put2(buf + 5, c.m);
    buf[7] = '-';
    put2(buf + 8, c.d);
    return std::string(buf, 10);
}

}  // namespace rt
