// Digit strings behind Decimal::from_double and the number formats.
#include "runtime/text/decimal_digits.h"

#include <charconv>
#include <cmath>

namespace rt {

// Gives every value a single form, so is_zero() and the digit counts can rely on it; zero always
// ends as no digits, exponent 0 and no sign.
void DecimalDigits::normalize() {
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    digits.erase(0, lead);
    std::size_t end = digits.size();
    while (end > 0 && digits[end - 1] == '0') --end;
    // Each trailing zero cut off raises the exponent by one, so the value stays the same: "1200"
    // with exponent 0 becomes "12" with exponent 2.
    exponent += int(digits.size() - end);
    digits.resize(end);
    if (digits.empty()) {
        exponent = 0;
        negative = false;
    }
}

DecimalDigits DecimalDigits::from_double(double v) {
    DecimalDigits d;
    // Infinity and NaN come out as zero here, so a caller that must tell them apart tests
    // std::isfinite first.
    if (v == 0 || !std::isfinite(v)) return d;
    d.negative = v < 0;
    char buf[40];
    // "d.dddddddddddddde+XX": 15 significant digits, correctly rounded.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const char* p = buf;
    d.digits.reserve(15);
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') d.digits.push_back(*p);
    int e = 0;
    if (p < res.ptr) {
        ++p;
        bool neg = *p == '-';
        ++p;
        std::from_chars(p, res.ptr, e);
        if (neg) e = -e;
    }
    // The point was skipped, so the exponent moves to the last digit: 125 is written
    // 1.25000000000000e+02, which gives 15 digits and 2 - 14 = -12, then "125" and 0 after
    // normalize().
    d.exponent = e - int(d.digits.size() - 1);
    d.normalize();
    return d;
}

DecimalDigits DecimalDigits::from_decimal(const Decimal& dec) {
    DecimalDigits d;
    std::int64_t m = dec.mantissa();
    if (m == 0) return d;
    d.negative = m < 0;
    std::uint64_t u = m < 0 ? 0 - std::uint64_t(m) : std::uint64_t(m);
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, u);
    d.digits.assign(buf, res.ptr);
    d.exponent = -dec.scale();
    d.normalize();
    return d;
}

DecimalDigits DecimalDigits::from_int(std::int64_t v) { return from_decimal(Decimal(v, 0)); }

void DecimalDigits::round_to_places(int places) {
    if (digits.empty() || exponent >= -places) return;
    int drop = -places - exponent;  // digits to remove from the right
    int keep = int(digits.size()) - drop;
    // The first dropped place lies above the leading digit, so the value is below half a unit:
    // 0.004 to 1 place has keep = 1 - 2 = -1. With keep = 0 the leading digit still decides, and
    // 0.06 becomes 0.1.
    if (keep < 0) {
        digits.clear();
        normalize();
        return;
    }
    bool up = digits[std::size_t(keep)] >= '5';
    digits.resize(std::size_t(keep));
    exponent += drop;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[std::size_t(i)] == '9') digits[std::size_t(i--)] = '0';
        // Only nines were kept, so the carry needs a new leading digit: 9.99 to 1 place goes "99",
        // "00", "100" with exponent -1, which is 10.
        if (i < 0) digits.insert(digits.begin(), '1');
        else ++digits[std::size_t(i)];
    }
    normalize();
}

void DecimalDigits::round_to_significant(int n) {
    if (int(digits.size()) <= n) return;
    // The places that keep n digits: the leading digit is at 10^(size-1+exponent).
    round_to_places(n - (int(digits.size()) + exponent));
}

std::string DecimalDigits::plain() const {
    if (digits.empty()) return "0";
    std::string s;
    if (negative) s.push_back('-');
    int n = int(digits.size());
    if (exponent >= 0) {
        s += digits;
        s.append(std::size_t(exponent), '0');
    } else if (n + exponent > 0) {
        s.append(digits, 0, std::size_t(n + exponent));
        s.push_back('.');
        s.append(digits, std::size_t(n + exponent));
    } else {
        // Zeros fill the gap between the point and the first digit: "7" with exponent -2 has n +
        // exponent = -1, so one zero, "0.07".
        s += "0.";
        s.append(std::size_t(-(n + exponent)), '0');
        s += digits;
    }
    return s;
}

}  // namespace rt
