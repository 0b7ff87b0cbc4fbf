// Exact decimal numbers: a 64-bit mantissa with a scale (digits after the point).
// Amounts have scale 2, rates scale 5, counts scale 0. Rounding is half away from zero.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

class Decimal {
public:
    static constexpr int max_scale = 18;

    constexpr Decimal() = default;
    // mantissa × 10^-scale, e.g. Decimal(11700, 2) is 117.00.
    constexpr Decimal(std::int64_t mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) {}
    static Decimal from_int(std::int64_t value) { return Decimal(value, 0); }
    // The double brought to `scale` places, rounding half away from zero (0.125 -> 0.13).
    static Decimal from_double(double value, int scale);
    // "-1234.5", "+1", ".5", "12." ; no exponent, no thousands separators. Keeps the written scale.
    static std::optional<Decimal> parse(std::string_view text);

    std::int64_t mantissa() const { return m_mantissa; }
    int scale() const { return m_scale; }
    int sign() const { return (m_mantissa > 0) - (m_mantissa < 0); }
    bool is_zero() const { return m_mantissa == 0; }

    // The same value at another scale; fewer places round half away from zero. Throws
    // std::overflow_error when the value does not fit at that scale; rescaled_if_fits gives
    // null instead, for values that come from outside (typed, read, converted).
    Decimal rescaled(int scale) const;
    std::optional<Decimal> rescaled_if_fits(int scale) const;
    // The quotient at `scale` places, rounded half away from zero; null for a divisor of zero
    // or a quotient that does not fit.
    std::optional<Decimal> divided(const Decimal& divisor, int scale) const;
    double to_double() const;
    // Plain text at the value's own scale: "-1234.50", "0.07000", "12".
    std::string str() const;

    Decimal operator-() const { return Decimal(-m_mantissa, m_scale); }
    Decimal operator+(const Decimal& other) const;  // scale: the larger of the two
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;  // scale: the sum of both, at most max_scale
    Decimal abs() const { return m_mantissa < 0 ? -*this : *this; }

    // Compares values, not representations: 1.50 == 1.5.
    std::strong_ordering operator<=>(const Decimal& other) const;
    bool operator==(const Decimal& other) const { return (*this <=> other) == 0; }

private:
    std::int64_t m_mantissa = 0;
    int m_scale = 0;
};

}  // namespace rt
