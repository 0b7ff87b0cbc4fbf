// Value conversions. Doubles become text through their 15 significant digits,
// so that 0.07 * 100 reads "7" as the windows expect.
#include "runtime/text/value.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "runtime/text/decimal_digits.h"
#include "runtime/text/strings.h"

namespace rt {

namespace {

// Joins several lambdas into one callable by inheriting their call operators; std::visit then
// picks the one matching the type the variant holds.
template <class... F>
struct overload : F... {
    using F::operator()...;
};
// Lets overload{...} deduce its parameters from the lambdas, whose types cannot be written out.
template <class... F>
overload(F...) -> overload<F...>;

std::optional<double> text_to_double(std::string_view s) {
    s = trim_view(s);
    // std::from_chars does not accept a leading plus, so "+5" is read as "5".
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // The whole text must be the number: "12abc" stops early and gives nullopt. std::from_chars
    // also reads "inf" and "nan", which the isfinite test turns away.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

std::string double_text(double d) {
    // NaN and the infinities have no decimal digits, so they are answered before DecimalDigits is
    // asked.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    return DecimalDigits::from_double(d).plain();
}

namespace {

// The integer part, toward zero.
std::int64_t truncate(const Decimal& d) {
    // p becomes 10 to the scale, which fits 64 bits up to scale 18. Integer division drops the
    // fraction: mantissa -199 at scale 2 gives -199 / 100 = -1.
    std::int64_t p = 1;
    for (int k = 0; k < d.scale(); ++k) p *= 10;
    return d.mantissa() / p;
}

}  // namespace

std::string Value::to_text(std::string_view fallback) const {
    // std::visit needs the same return type from every lambda, hence the string built from the
    // fallback view.
    return std::visit(overload{
                          [&](std::monostate) { return std::string(fallback); },
                          [](const std::string& s) { return s; },
                          [](std::int64_t i) { return std::to_string(i); },
                          [](const Decimal& d) { return d.str(); },
                          [](double d) { return double_text(d); },
                          [](const DateTime& t) { return t.db_text(); },
                      },
                      m_v);
}

double Value::to_double(double fallback) const {
    // Blank or unreadable text gives the fallback, not 0, and so does a DateTime, which has no
    // numeric reading here.
    return std::visit(overload{
                          [&](std::monostate) { return fallback; },
                          [&](const std::string& s) { return text_to_double(s).value_or(fallback); },
                          [](std::int64_t i) { return double(i); },
                          [](const Decimal& d) { return d.to_double(); },
                          [](double d) { return d; },
                          [&](const DateTime&) { return fallback; },
                      },
                      m_v);
}

std::int64_t Value::to_integer(std::int64_t fallback) const {
    auto from_double = [&](double d) -> std::int64_t {
        // The limits are exactly 2^63 and -2^63 as doubles. The upper one is already too large for
        // int64, hence >=, while the lower one still fits, hence <. Casting a double outside this
        // range is undefined behaviour.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return fallback;
        return std::int64_t(d);
    };
    return std::visit(overload{
                          [&](std::monostate) { return fallback; },
                          [&](const std::string& s) {
                              std::string_view t = trim_view(s);
                              // Decimal comes first because it is exact, where a double loses
                              // whole numbers above 2^53. The double path only gets text that
                              // Decimal::parse refuses.
                              if (auto d = Decimal::parse(t)) return truncate(*d);
                              if (auto d = text_to_double(t)) return from_double(*d);
                              return fallback;
                          },
                          [](std::int64_t i) { return i; },
                          [](const Decimal& d) { return truncate(d); },
                          [&](double d) { return from_double(d); },
                          [&](const DateTime&) { return fallback; },
                      },
                      m_v);
}

Decimal Value::to_decimal(int scale, Decimal fallback) const {
    // The try covers the whole visit, so text that parses but throws while being brought to the
    // requested scale ends in the fallback too.
    try {
        return std::visit(overload{
                              [&](std::monostate) { return fallback; },
                              [&](const std::string& s) {
                                  if (auto d = Decimal::parse(trim_view(s))) return d->rescaled(scale);
                                  if (auto d = text_to_double(s)) return Decimal::from_double(*d, scale);
                                  return fallback;
                              },
                              [&](std::int64_t i) { return Decimal(i, 0).rescaled(scale); },
                              [&](const Decimal& d) { return d.rescaled(scale); },
                              [&](double d) { return Decimal::from_double(d, scale); },
                              [&](const DateTime&) { return fallback; },
                          },
                          m_v);
    } catch (const std::exception&) {
        return fallback;  // out of range for a Decimal
    }
}

bool Value::operator==(const Value& other) const {
    // No conversion between types: Value(1) and Value(1.0) differ, as do Value("1") and Value(1).
    // A double NaN is unequal even to itself.
    if (m_v.index() != other.m_v.index()) return false;
    return m_v == other.m_v;  // Decimal's == compares values
}

}  // namespace rt
