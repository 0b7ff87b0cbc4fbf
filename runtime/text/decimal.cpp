// Decimal arithmetic on a 64-bit mantissa; intermediate results in 128 bits so
// that nothing wraps silently. A result that cannot be held throws
// std::overflow_error rather than giving a wrong amount.
#include "runtime/text/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "runtime/text/decimal_digits.h"

namespace rt {

namespace {

using i128 = __int128;

constexpr std::int64_t pow10_64[19] = {
    1LL,
    10LL,
    100LL,
    1000LL,
    10000LL,
    100000LL,
    1000000LL,
    10000000LL,
    100000000LL,
    1000000000LL,
    10000000000LL,
    100000000000LL,
    1000000000000LL,
    10000000000000LL,
    100000000000000LL,
    1000000000000000LL,
    10000000000000000LL,
    100000000000000000LL,
    1000000000000000000LL,
};

i128 pow10_128(int n) {
    i128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// v / 10^n, rounding half away from zero. n may be large (the result is then 0).
i128 div_round(i128 v, int n) {
    if (n <= 0) return v;
    if (n > 38) return 0;
    i128 d = pow10_128(n);
    i128 q = v / d;
    i128 r = v % d;
    if (r < 0) r = -r;
    if (r * 2 >= d) q += (v < 0 ? -1 : 1);
    return q;
}

constexpr i128 i128_max = i128((~static_cast<unsigned __int128>(0)) >> 1);

bool fits64(i128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

int clamp_scale(int scale) { return scale < 0 ? 0 : (scale > Decimal::max_scale ? Decimal::max_scale : scale); }

// The exact value m × 10^-scale as a Decimal: places beyond max_scale, and then
// places that do not fit 64 bits, are rounded away; an integer part too large
// for 64 bits throws.
Decimal make_fitting(i128 m, int scale) {
    if (scale > Decimal::max_scale) {
        m = div_round(m, scale - Decimal::max_scale);
        scale = Decimal::max_scale;
    }
    while (!fits64(m)) {
        if (scale == 0) throw std::overflow_error("decimal value out of range");
        m = div_round(m, 1);
        --scale;
    }
    return Decimal(static_cast<std::int64_t>(m), scale);
}

}  // namespace

Decimal Decimal::from_double(double value, int scale) {
    scale = clamp_scale(scale);
    if (!std::isfinite(value)) throw std::domain_error("decimal from a value that is not a number");
    DecimalDigits d = DecimalDigits::from_double(value);
    d.round_to_places(scale);
    // d.digits × 10^d.exponent with exponent >= -scale.
    i128 m = 0;
    for (char c : d.digits) {
        m = m * 10 + (c - '0');
        if (m > i128(std::numeric_limits<std::int64_t>::max()) * 10) throw std::overflow_error("decimal value out of range");
    }
    for (int e = d.exponent; e > -scale; --e) {
        m *= 10;
        if (m > i128(std::numeric_limits<std::int64_t>::max()) * 10) throw std::overflow_error("decimal value out of range");
    }
    if (d.negative) m = -m;
    if (!fits64(m)) throw std::overflow_error("decimal value out of range");
    return Decimal(static_cast<std::int64_t>(m), scale);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t m = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        ++digits;
        if (m > (limit - (c - '0')) / 10) {
            // The most negative value has one more unit than the largest positive one.
            if (!(negative && m == limit / 10 && std::uint64_t(c - '0') == limit % 10 + 1)) return std::nullopt;
        }
        m = m * 10 + std::uint64_t(c - '0');
        if (point && ++scale > max_scale) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    std::int64_t sm = negative ? static_cast<std::int64_t>(0 - m) : static_cast<std::int64_t>(m);
    return Decimal(sm, scale);
}

Decimal Decimal::rescaled(int scale) const {
    auto d = rescaled_if_fits(scale);
    if (!d) throw std::overflow_error("decimal value out of range");
    return *d;
}

std::optional<Decimal> Decimal::rescaled_if_fits(int scale) const {
    scale = clamp_scale(scale);
    if (scale == m_scale) return *this;
    if (scale < m_scale) return Decimal(static_cast<std::int64_t>(div_round(m_mantissa, m_scale - scale)), scale);
    i128 m = i128(m_mantissa) * pow10_64[scale - m_scale];
    if (!fits64(m)) return std::nullopt;
    return Decimal(static_cast<std::int64_t>(m), scale);
}

std::optional<Decimal> Decimal::divided(const Decimal& divisor, int scale) const {
    scale = clamp_scale(scale);
    if (divisor.m_mantissa == 0) return std::nullopt;
    // (a / 10^sa) / (b / 10^sb) at `scale` places: a × 10^(scale + sb - sa) / b, rounded.
    const int shift = scale + divisor.m_scale - m_scale;
    i128 num = m_mantissa;
    i128 den = divisor.m_mantissa;
    if (shift >= 0) {
        // Beyond 128 bits the quotient (|b| < 2^63) would not fit 64 bits either.
        const i128 p = pow10_128(shift);
        if (shift > 38 || (num < 0 ? -num : num) > i128_max / p) return std::nullopt;
        num *= p;
    } else {
        den *= pow10_128(-shift);  // -shift <= max_scale: |b| × 10^18 fits 128 bits
    }
    i128 q = num / den;
    i128 r = num % den;
    if (r < 0) r = -r;
    const i128 d = den < 0 ? -den : den;
    if (r >= d - r) q += ((num < 0) != (den < 0)) ? -1 : 1;
    if (!fits64(q)) return std::nullopt;
    return Decimal(static_cast<std::int64_t>(q), scale);
}

double Decimal::to_double() const {
    // Both operands exact as doubles: one correctly rounded division.
    constexpr std::int64_t exact = std::int64_t(1) << 53;
    if (m_mantissa > -exact && m_mantissa < exact) return double(m_mantissa) / double(pow10_64[m_scale]);
    std::string s = str();
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

std::string Decimal::str() const {
    char buf[48];
    char* end = buf + sizeof buf;
    char* p = end;
    // Digits of |mantissa| from the right (unsigned: the most negative value too).
    std::uint64_t u = m_mantissa < 0 ? 0 - std::uint64_t(m_mantissa) : std::uint64_t(m_mantissa);
    int n = 0;
    do {
        *--p = char('0' + u % 10);
        u /= 10;
        ++n;
        if (n == m_scale) *--p = '.';
    } while (u != 0 || n < m_scale);
    if (m_scale > 0 && n == m_scale) *--p = '0';  // "0.05"
    if (m_mantissa < 0) *--p = '-';
    return std::string(p, end);
}

Decimal Decimal::operator+(const Decimal& other) const {
    int s = m_scale > other.m_scale ? m_scale : other.m_scale;
    i128 a = i128(m_mantissa) * pow10_64[s - m_scale];
    i128 b = i128(other.m_mantissa) * pow10_64[s - other.m_scale];
    return make_fitting(a + b, s);
}

Decimal Decimal::operator-(const Decimal& other) const {
    int s = m_scale > other.m_scale ? m_scale : other.m_scale;
    i128 a = i128(m_mantissa) * pow10_64[s - m_scale];
    i128 b = i128(other.m_mantissa) * pow10_64[s - other.m_scale];
    return make_fitting(a - b, s);
}

Decimal Decimal::operator*(const Decimal& other) const {
    return make_fitting(i128(m_mantissa) * other.m_mantissa, m_scale + other.m_scale);
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
    int s = m_scale > other.m_scale ? m_scale : other.m_scale;
    i128 a = i128(m_mantissa) * pow10_64[s - m_scale];
    i128 b = i128(other.m_mantissa) * pow10_64[s - other.m_scale];
    return a <=> b;
}

}  // namespace rt
