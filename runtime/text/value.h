// A nullable typed value: null, text (UTF-8), integer, Decimal, double or DateTime.
// Null is distinct from the empty text and from 0 everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "runtime/text/datetime.h"
#include "runtime/text/decimal.h"

namespace rt {

class Value {
public:
    enum class Type { Null, Text, Integer, Decimal, Double, DateTime };

    Value() = default;  // null
    Value(std::string text) : m_v(std::move(text)) {}
    Value(std::string_view text) : m_v(std::string(text)) {}
    Value(const char* text) : m_v(std::string(text)) {}
    Value(int v) : m_v(std::int64_t(v)) {}
    Value(long v) : m_v(std::int64_t(v)) {}
    Value(long long v) : m_v(std::int64_t(v)) {}
    Value(unsigned v) : m_v(std::int64_t(v)) {}
    Value(Decimal v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(DateTime v) : m_v(v) {}
    Value(bool) = delete;  // say what is meant: "1"/"0" or an integer
    static Value null() { return {}; }

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool is_null() const { return m_v.index() == 0; }
    bool is_text() const { return type() == Type::Text; }

    // Direct access; the type must match.
    const std::string& text() const { return std::get<std::string>(m_v); }
    std::int64_t integer() const { return std::get<std::int64_t>(m_v); }
    const Decimal& decimal() const { return std::get<Decimal>(m_v); }
    double real() const { return std::get<double>(m_v); }
    const DateTime& datetime() const { return std::get<DateTime>(m_v); }

    // Conversions that never throw: null or an unconvertible value gives the fallback.
    std::string to_text(std::string_view fallback = "") const;  // numbers plainly, datetimes as db_text
    double to_double(double fallback = 0) const;
    std::int64_t to_integer(std::int64_t fallback = 0) const;  // doubles and decimals truncated
    Decimal to_decimal(int scale, Decimal fallback = {}) const;  // rounding half away from zero

    // Same type and same value; null equals null. Decimal compares by value.
    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, std::string, std::int64_t, Decimal, double, DateTime> m_v;
};

}  // namespace rt
