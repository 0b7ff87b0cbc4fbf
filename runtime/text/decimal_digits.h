// Internal to the text library: a number as its decimal digits and a power of
// ten, for rounding and formatting without overflow (doubles up to 1e308 too).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "runtime/text/decimal.h"

namespace rt {

struct DecimalDigits {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; "" is zero
    int exponent = 0;    // value = digits × 10^exponent

    bool is_zero() const { return digits.empty(); }
    // The digits a double reliably holds: 15 significant ones (7.000000000000001 -> 7).
    static DecimalDigits from_double(double v);
    static DecimalDigits from_decimal(const Decimal& d);
    static DecimalDigits from_int(std::int64_t v);

    // Half away from zero to `places` after the point (may be negative: to tens...).
    void round_to_places(int places);
    void round_to_significant(int n);
    // The number of digits before the point (0 for a value below 1).
    int integer_digits() const { return digits.empty() ? 0 : std::max(0, int(digits.size()) + exponent); }
    // Digit at power 10^p (0 when not held).
    char digit_at(int p) const {
        int i = int(digits.size()) - 1 - (p - exponent);
        return (i >= 0 && i < int(digits.size())) ? digits[std::size_t(i)] : '0';
    }
    // Plain notation without exponent and without trailing zeros: "-0.07", "1200".
    std::string plain() const;

    void normalize();
};

// A double as plain text from its 15 significant digits; "NaN", "Infinity",
// "-Infinity" for the values that are not numbers (never shown as 0).
std::string double_text(double d);

}  // namespace rt
