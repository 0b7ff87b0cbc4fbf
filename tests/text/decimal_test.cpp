// Decimal: exact parse and print, arithmetic, rounding half away from zero.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

#include "runtime/text/decimal.h"

using rt::Decimal;

// A Decimal is an integer mantissa and a count of decimal places: "-1234.5" is -12345 at scale 1.
// Trailing zeros count, so "0.07000" is 7000 at scale 5, while "12." has scale 0.
TEST(Decimal, ParseKeepsTheWrittenScale) {
    struct Case {
        const char* text;
        std::int64_t mantissa;
        int scale;
    } ok[] = {
        {"-1234.5", -12345, 1}, {"+1", 1, 0},     {".5", 5, 1},
        {"12.", 12, 0},         {"0.07000", 7000, 5}, {"-0", 0, 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), 0},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), 0},
        {"0.000000000000000001", 1, 18},
    };
    for (const Case& c : ok) {
        auto d = Decimal::parse(c.text);
        ASSERT_TRUE(d) << c.text;
        // Mantissa and scale are compared one by one because == on Decimals looks at the value
        // only and would take 7 at scale 2 for 7000 at scale 5.
        EXPECT_EQ(d->mantissa(), c.mantissa) << c.text;
        EXPECT_EQ(d->scale(), c.scale) << c.text;
    }
    // Refused are grouping commas, exponents, blanks, a full-width digit, a number one past either
    // end of int64, and a nineteenth decimal place. A sign or a point needs at least one digit
    // with it.
    for (const char* bad : {"", "-", ".", "+.", "1.2.3", "1e5", "1,000", " 1", "1 ", "--1", "0x10", "１",
                            "9223372036854775808", "-9223372036854775809", "0.0000000000000000001"})
        EXPECT_FALSE(Decimal::parse(bad)) << bad;
}

// Zeros are filled in up to the scale, so 5 at scale 2 prints "0.05". The smallest int64 is the
// hard row: its absolute value does not fit in int64, so its digits cannot be had by simply
// negating it.
TEST(Decimal, PrintsAtItsOwnScale) {
    struct Case {
        Decimal d;
        const char* text;
    } cases[] = {
        {Decimal(0, 0), "0"},           {Decimal(0, 2), "0.00"},      {Decimal(5, 2), "0.05"},
        {Decimal(-5, 2), "-0.05"},      {Decimal(11700, 2), "117.00"}, {Decimal(7000, 5), "0.07000"},
        {Decimal(-123450, 2), "-1234.50"}, {Decimal(12, 0), "12"},
        {Decimal(std::numeric_limits<std::int64_t>::min(), 2), "-92233720368547758.08"},
        {Decimal(1, 18), "0.000000000000000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d.str(), c.text);
        // Printing and parsing must be inverse down to the representation, so both mantissa and
        // scale are compared.
        auto back = Decimal::parse(c.d.str());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mantissa(), c.d.mantissa());
        EXPECT_EQ(back->scale(), c.d.scale());
    }
}

TEST(Decimal, ArithmeticIsExact) {
    Decimal a = *Decimal::parse("0.1"), b = *Decimal::parse("0.2");
    EXPECT_EQ((a + b).str(), "0.3");
    EXPECT_EQ((Decimal(11700, 2) - Decimal(1700, 2)).str(), "100.00");
    // The operand with fewer places is widened first: 1.50 becomes 1.50000, and adding 0.00001
    // gives 1.50001.
    EXPECT_EQ((Decimal(150, 2) + Decimal(1, 5)).str(), "1.50001");  // the larger scale
    // 11700 times 17000 is 198900000, and the scales 2 and 5 add up to 7, which reads 19.8900000.
    // Nothing is rounded until rescaled is called.
    Decimal vat = Decimal(11700, 2) * Decimal(17000, 5);
    EXPECT_EQ(vat.str(), "19.8900000");  // scales add
    EXPECT_EQ(vat.rescaled(2).str(), "19.89");
    EXPECT_EQ((-Decimal(5, 1)).str(), "-0.5");
    EXPECT_EQ(Decimal(-5, 1).abs().str(), "0.5");
    // A product past 18 places is rounded to 18.
    EXPECT_EQ((Decimal(5, 10) * Decimal(15, 10)).str(), "0.000000000000000001");  // 7.5e-19
}

TEST(Decimal, ComparesValuesNotRepresentations) {
    EXPECT_EQ(Decimal(150, 2), Decimal(15, 1));
    EXPECT_LT(Decimal(-1, 0), Decimal(5, 1));
    EXPECT_GT(Decimal(100001, 5), Decimal(1, 0));
    // The left side is about 9.22. Bringing 10 to 18 places would need 10^19, more than int64
    // holds, so the comparison must not align the scales in 64 bits.
    EXPECT_LT(Decimal(std::numeric_limits<std::int64_t>::max(), 18), Decimal(10, 0));
    EXPECT_EQ(Decimal(0, 5), Decimal(0, 0));
}

TEST(Decimal, OverflowThrowsInsteadOfWrapping) {
    Decimal big(std::numeric_limits<std::int64_t>::max(), 0);
    EXPECT_THROW(big + Decimal(1, 0), std::overflow_error);
    EXPECT_THROW(big * Decimal(2, 0), std::overflow_error);
    // 2^62 fits in int64, but two more places multiply it by 100, and that does not.
    EXPECT_THROW(Decimal(std::int64_t(1) << 62, 0).rescaled(2), std::overflow_error);
    // A sum that fits only with fewer places keeps as many as fit.
    Decimal near(std::numeric_limits<std::int64_t>::max() / 10 * 10, 18);  // about 9.22
    // Twice 9223372036854775800 is too large for int64 at scale 18. Giving up one place leaves
    // 1844674407370955160, which fits, so the sum has scale 17.
    EXPECT_EQ((near + near).scale(), 17);
}

// For callers that want a null instead of an exception. The rounding is the same as in rescaled:
// 12.345 at two places is 12.35.
TEST(Decimal, RescaledIfFitsGivesNullWhereRescaledThrows) {
    EXPECT_EQ(Decimal(12345, 3).rescaled_if_fits(2), Decimal(1235, 2));
    // Seventeen nines times 100 is about 9.99 * 10^18, above the int64 maximum of about 9.22 *
    // 10^18.
    EXPECT_EQ(Decimal(99999999999999999, 0).rescaled_if_fits(2), std::nullopt);  // 17 digits at 2 places
    EXPECT_EQ(Decimal(std::int64_t(1) << 62, 0).rescaled_if_fits(2), std::nullopt);
    // Eighteen nines pass because the value already has two places and needs no multiplication.
    EXPECT_EQ(Decimal(999999999999999999, 2).rescaled_if_fits(2)->mantissa(), 999999999999999999);
}

// The quotient is rounded once, half away from zero, at the scale asked for: -7 / -2 is 3.5 and
// gives 4. A zero divisor, or a result whose mantissa would not fit at that scale, gives an empty
// optional rather than an exception. The largest int64 divided by 1 fails at scale 18 for that
// reason.
TEST(Decimal, DividedRoundsTheExactQuotient) {
    struct Case {
        Decimal a, b;
        int scale;
        std::optional<Decimal> q;
    } cases[] = {
        {Decimal(11700, 2), Decimal(117000, 5), 2, Decimal(10000, 2)},       // 117.00 / 1.17
        {Decimal(10000, 2), Decimal(117000, 5), 2, Decimal(8547, 2)},        // 85.470085...
        {Decimal(999999999999, 2), Decimal(117000, 5), 2, Decimal(854700854700, 2)},  // exact
        {Decimal(999999999998, 2), Decimal(117000, 5), 2, Decimal(854700854699, 2)},
        {Decimal(1, 2), Decimal(2, 0), 2, Decimal(1, 2)},                    // 0.005: half up
        {Decimal(-1, 2), Decimal(2, 0), 2, Decimal(-1, 2)},                  // -0.005: half away
        {Decimal(1, 2), Decimal(-3, 0), 2, Decimal(0, 2)},
        {Decimal(-7, 0), Decimal(-2, 0), 0, Decimal(4, 0)},
        {Decimal(5, 0), Decimal(0, 5), 2, std::nullopt},                     // no division by zero
        {Decimal(std::numeric_limits<std::int64_t>::max(), 0), Decimal(1, 1), 0, std::nullopt},
        {Decimal(std::numeric_limits<std::int64_t>::max(), 0), Decimal(1, 0), 18, std::nullopt},
        {Decimal(1, 18), Decimal(std::numeric_limits<std::int64_t>::max(), 0), 18, Decimal(0, 18)},
    };
    for (const Case& c : cases) {
        const auto q = c.a.divided(c.b, c.scale);
        EXPECT_EQ(q.has_value(), c.q.has_value()) << c.a.str() << " / " << c.b.str();
        // Both are empty in the rows that expect no result, so neither may be dereferenced without
        // this test.
        if (q && c.q) {
            EXPECT_EQ(*q, *c.q) << c.a.str() << " / " << c.b.str() << " = " << q->str();
            // Equality ignores the scale, so it needs a check of its own.
            EXPECT_EQ(q->scale(), c.scale);
        }
    }
}

// Halves move away from zero on both sides: -2.5 becomes -3. "2.4999" must be rounded in one step;
// going digit by digit through 2.5 would wrongly give 3. "0.995" carries into the whole part.
TEST(Decimal, RoundingHalfAwayFromZero) {
    struct Case {
        const char* from;
        int scale;
        const char* to;
    } cases[] = {
        {"0.125", 2, "0.13"}, {"-0.125", 2, "-0.13"}, {"0.124", 2, "0.12"}, {"-0.124", 2, "-0.12"},
        {"1.5", 0, "2"},      {"-2.5", 0, "-3"},      {"2.4999", 0, "2"},   {"0.995", 2, "1.00"},
        {"1.5", 5, "1.50000"}, {"-0.005", 2, "-0.01"}, {"0.0049", 2, "0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decimal::parse(c.from)->rescaled(c.scale).str(), c.to) << c.from;
}

// Rounding starts from the short decimal form of the double, not from its exact binary value.
// 2.675 is stored slightly below 2.675, and rounding the stored value would give 2.67; the
// expected result is 2.68. Noise from arithmetic, as in 0.07 * 100, disappears the same way, and
// -0.0 prints without a sign.
TEST(Decimal, FromDoubleRoundsTheDecimalThatTheDoubleShows) {
    struct Case {
        double v;
        int scale;
        const char* to;
    } cases[] = {
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {2.675, 2, "2.68"},  // held as 2.67499999999999982236431605997495353221893310546875
        {1.005, 2, "1.01"},
        {0.07 * 100, 2, "7.00"},
        {117.0 / 1.17 * 0.17, 2, "17.00"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {1234.5678, 5, "1234.56780"},
        {1e-7, 5, "0.00000"},
        {0.000005, 5, "0.00001"},
        {9999999999.99, 2, "9999999999.99"},
        {-0.0, 2, "0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decimal::from_double(c.v, c.scale).str(), c.to) << c.v;
    // A value too large for the mantissa and a NaN raise different exceptions; neither turns into
    // a number.
    EXPECT_THROW(Decimal::from_double(1e300, 2), std::overflow_error);
    EXPECT_THROW(Decimal::from_double(std::numeric_limits<double>::quiet_NaN(), 2), std::domain_error);
}

TEST(Decimal, ToDouble) {
    EXPECT_EQ(Decimal(7, 2).to_double(), 0.07);
    EXPECT_EQ(Decimal(-123450, 2).to_double(), -1234.5);
    // This mantissa needs 63 bits and a double holds 53, so the conversion cannot be exact. It
    // must still give the same double as the literal.
    EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::max(), 2).to_double(), 92233720368547758.07);
}
