// Value: null distinct from "" and 0, conversions that never throw.
#include <gtest/gtest.h>

#include "runtime/text/value.h"

using rt::DateTime;
using rt::Decimal;
using rt::Value;

TEST(Value, NullIsDistinctFromEmptyTextAndZero) {
    EXPECT_TRUE(Value().is_null());
    EXPECT_EQ(Value(), Value::null());
    EXPECT_NE(Value(), Value(""));
    EXPECT_NE(Value(), Value(0));
    EXPECT_NE(Value(""), Value(0));
    // The second argument is the number of decimals, so this is 0.00, and null differs from it
    // too.
    EXPECT_NE(Value(), Value(Decimal(0, 2)));
    EXPECT_FALSE(Value("").is_null());
    EXPECT_EQ(Value("").type(), Value::Type::Text);
}

TEST(Value, EqualityIsByTypeAndValue) {
    // 150 with two decimals and 15 with one are both 1.5: the scale takes no part in equality,
    // while the type does, as the next checks show.
    EXPECT_EQ(Value(Decimal(150, 2)), Value(Decimal(15, 1)));
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(Decimal(1, 0)));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_EQ(Value(std::string("中")), Value("中"));
    EXPECT_EQ(Value(*DateTime::parse("2024-03-05 01:02:03.000004")), Value(*DateTime::parse("2024-03-05 01:02:03.000004")));
    EXPECT_NE(Value(*DateTime::parse("2024-03-05")), Value(*DateTime::parse("2024-03-05 00:00:00.000001")));
}

TEST(Value, Conversions) {
    EXPECT_EQ(Value().to_text("null"), "null");
    EXPECT_EQ(Value("").to_text("null"), "");
    // In binary floating point 0.07 * 100 comes out as 7.000000000000001, so the text must drop
    // that last digit.
    EXPECT_EQ(Value(0.07 * 100).to_text(), "7");
    EXPECT_EQ(Value(-0.5).to_text(), "-0.5");
    EXPECT_EQ(Value(Decimal(5, 2)).to_text(), "0.05");
    EXPECT_EQ(Value(-42).to_text(), "-42");
    EXPECT_EQ(Value(*DateTime::parse("2024-03-05")).to_text(), "2024-03-05 00:00:00.000000");

    EXPECT_EQ(Value(Decimal(-199, 2)).to_integer(), -1);  // truncated
    EXPECT_EQ(Value(2.9).to_integer(), 2);
    EXPECT_EQ(Value("12").to_integer(), 12);
    EXPECT_EQ(Value(" 12.7 ").to_integer(), 12);
    EXPECT_EQ(Value("abc").to_integer(-1), -1);
    EXPECT_EQ(Value().to_integer(-1), -1);
    // Far beyond a 64-bit integer: the fallback comes back, not a wrapped or cut number.
    EXPECT_EQ(Value(1e30).to_integer(-1), -1);

    // 0.125 is exact in binary, so this is a true half; it goes away from zero to 0.13, where
    // rounding to even would give 0.12.
    EXPECT_EQ(Value(0.125).to_decimal(2).str(), "0.13");
    EXPECT_EQ(Value("12.345").to_decimal(2).str(), "12.35");
    EXPECT_EQ(Value(5).to_decimal(2).str(), "5.00");
    EXPECT_EQ(Value(Decimal(17, 2)).to_decimal(5).str(), "0.17000");
    // The fallback keeps its own scale: -1, not -1.00.
    EXPECT_EQ(Value().to_decimal(2, Decimal(-1, 0)).str(), "-1");
    EXPECT_EQ(Value("1,234").to_decimal(2, Decimal(-1, 0)).str(), "-1");
    EXPECT_EQ(Value(1e300).to_decimal(2, Decimal(-1, 0)).str(), "-1");  // out of range: the fallback

    EXPECT_EQ(Value(" 1.5 ").to_double(), 1.5);
    EXPECT_EQ(Value(Decimal(7, 2)).to_double(), 0.07);
    EXPECT_EQ(Value("x").to_double(-1), -1);
    EXPECT_EQ(Value(*DateTime::parse("2024-03-05")).to_double(-1), -1);
}
