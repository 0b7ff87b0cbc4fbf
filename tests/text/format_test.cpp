// Display formats on positive, negative, zero and null values; typed numbers; edit masks.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/text/format.h"

using rt::DateTime;
using rt::Decimal;
using rt::EditMask;
using rt::Value;

namespace {

// This helper and when() dereference the parse result unchecked, so the text given to them must be
// one the parser accepts.
Value dec(const char* text) { return Value(*Decimal::parse(text)); }
Value when(const char* text) { return Value(*DateTime::parse(text)); }

struct Case {
    Value value;
    const char* format;
    const char* shown;
};

// Runs each row through format_value and through a separately parsed DisplayFormat, so the two
// ways cannot drift apart. The checks are EXPECT, so one bad row does not hide the others; a null
// value appears as "<null>" in the message.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(rt::format_value(c.value, c.format), c.shown) << c.value.to_text("<null>") << " as " << c.format;
        // A parsed format gives the same text.
        EXPECT_EQ(rt::DisplayFormat::parse(c.format).apply(c.value), c.shown) << c.format;
    }
}

}  // namespace

// The digits are rounded half away from zero at the places of the format, and only then grouped
// and signed. So 999.995 becomes 1,000.00 with a new comma, and -0.004 loses its minus. The '#'
// places do not limit the number: 1234567 under "###,##0" still shows all its digits. A format
// without a comma does not group. Null gives an empty text, unlike zero.
TEST(Format, AmountsAndRates) {
    check({
        {dec("1234.5"), "#,###,###,##0.00", "1,234.50"},
        {dec("-1234.5"), "#,###,###,##0.00", "-1,234.50"},
        {dec("0"), "#,###,###,##0.00", "0.00"},
        {Value(), "#,###,###,##0.00", ""},
        {dec("0.5"), "#,###,###,##0.00", "0.50"},
        {dec("1234567890.125"), "#,###,###,##0.00", "1,234,567,890.13"},
        {dec("-0.125"), "#,###,###,##0.00", "-0.13"},
        {dec("-0.004"), "#,###,###,##0.00", "0.00"},  // rounds to zero: no sign
        {Value(2.675), "#,###,###,##0.00", "2.68"},
        {Value(117), "#,###,###,##0.00", "117.00"},
        {dec("999.995"), "#,###,###,##0.00", "1,000.00"},
        {dec("0.17"), "###,###,##0.00000", "0.17000"},
        {dec("-0.13"), "###,###,##0.00000", "-0.13000"},
        {dec("0"), "###,###,##0.00000", "0.00000"},
        {dec("1234.5"), "###,###,##0.00000", "1,234.50000"},
        {dec("12345.678905"), "#,###,###,##0.00000", "12,345.67891"},
        {Value(), "###,###,##0.00000", ""},
        {Value(1234567), "###,##0", "1,234,567"},
        {dec("-1.5"), "###,##0", "-2"},
        {Value(0), "###,##0", "0"},
        {Value(), "###,##0", ""},
        {dec("999.5"), "#,###,###,##0", "1,000"},
        {Value(-1000), "#,###,###,##0", "-1,000"},
        {Value(3.14159), "0.00", "3.14"},
        {dec("-3.145"), "0.00", "-3.15"},
        {dec("1234.5"), "0.00", "1234.50"},
        {Value(0), "0.00", "0.00"},
        {Value(), "0.00", ""},
    });
}

// Each '0' before the point is a digit that must appear, so 123 is padded to eight. In the
// exponent form rounding can push the mantissa to 10: 9.995 rounds to 10.00 and must be shown as
// 1.00E+01. '%' multiplies by 100, and the minus goes before a quoted prefix.
TEST(Format, LeadingZerosAndExponents) {
    check({
        {Value(123), "00000000", "00000123"},
        {Value(0), "00000000", "00000000"},
        {Value(2007), "0000", "2007"},
        {Value(3), "00", "03"},
        {dec("117.00"), "0.00E+00", "1.17E+02"},
        {dec("-117.00"), "0.00E+00", "-1.17E+02"},
        {Value(0), "0.00E+00", "0.00E+00"},
        {Value(), "0.00E+00", ""},
        {dec("9.995"), "0.00E+00", "1.00E+01"},
        {Value(0.001234), "0.00E+00", "1.23E-03"},
        {Value(0.5), "0%", "50%"},
        {dec("-1"), "\"¥\"#,##0.00", "-¥1.00"},
    });
}

// "[general]" drops trailing zeros and keeps at most 15 significant digits, which turns 0.07 * 100
// into 7. An empty format leaves a Decimal at its own scale and gives a date its full database
// text, while "[general]" cuts the date's fraction off without rounding up: 09.5 seconds stay 09.
TEST(Format, GeneralAndPlain) {
    check({
        {Value(0.07 * 100), "[general]", "7"},
        {dec("0.07000"), "[general]", "0.07"},
        {dec("-117.50"), "[general]", "-117.5"},
        {Value(1.0 / 3), "[general]", "0.333333333333333"},
        {Value(20), "[general]", "20"},
        {Value(0), "[general]", "0"},
        {Value(1e20), "[general]", "1E+20"},
        {Value("Y"), "[general]", "Y"},
        {Value(""), "[general]", ""},
        {Value(), "[general]", ""},
        {when("2024-03-05 14:07:09.5"), "[general]", "2024-03-05 14:07:09"},
        {dec("0.05"), "", "0.05"},
        {Value(0.07 * 100), "", "7"},
        {Value("中 "), "", "中 "},
        {Value(), "", ""},
        {when("2024-03-05"), "", "2024-03-05 00:00:00.000000"},
        {Value("abc"), "#,##0.00", "abc"},  // text is shown as it is
        {Value(std::nan("")), "#,##0.00", "NaN"},  // never a plausible 0.00
        {Value(-HUGE_VAL), "[general]", "-Infinity"},
    });
}

// "mm" has two meanings and its neighbours decide: after "yyyy" it is the month, after "hh" the
// minutes. "mmm" is the English short month name. A value that is text, even one that looks like a
// date, is passed through unconverted.
TEST(Format, Dates) {
    check({
        {when("2024-03-05 14:07:09.123456"), "yyyy-mm-dd", "2024-03-05"},
        {when("2024-03-05 14:07:09"), "yyyy-mm", "2024-03"},
        {when("2024-03-05 14:07:09"), "[shortdate] [time]", "2024-03-05 14:07:09"},
        {when("2024-12-31 00:00:00"), "[shortdate] [time]", "2024-12-31 00:00:00"},
        {when("2024-03-05 14:07:09"), "hh:mm:ss", "14:07:09"},
        {when("2024-03-05 14:07:09.123456"), "hh:mm:ss.fff", "14:07:09.123"},
        {when("2024-03-05"), "yyyy年mm月dd日", "2024年03月05日"},
        {when("2024-03-05"), "yyyy-m-d", "2024-3-5"},
        {when("2024-03-05"), "dd mmm yyyy", "05 Mar 2024"},
        {Value(), "yyyy-mm-dd", ""},
        {Value(), "[shortdate] [time]", ""},
        {Value("2024-03-05"), "yyyy-mm-dd", "2024-03-05"},
    });
}

// A format without digit placeholders (the amount in capitals) is a literal text.
TEST(Format, LiteralAndSectionedFormats) {
    // Sections stand for positive, negative, zero and null, in that order. The negative section
    // gets the number without its minus, so "(#,##0.00)" shows (5.00) and "-0" has to write the
    // minus itself. A purely literal format gets no minus either.
    check({
        {dec("117"), "壹佰壹拾柒圆整", "壹佰壹拾柒圆整"},
        {dec("-117"), "负壹佰壹拾柒圆整", "负壹佰壹拾柒圆整"},
        {dec("-5"), "#,##0.00;(#,##0.00)", "(5.00)"},
        {dec("5"), "#,##0.00;(#,##0.00)", "5.00"},
        {Value(0), "0;-0;\"zero\";\"none\"", "zero"},
        {Value(), "0;-0;\"zero\";\"none\"", "none"},
        {Value(-3), "0;-0;\"zero\";\"none\"", "-3"},
    });
}

// Reads a number as a person types it. Commas may be left out, but where present they must split
// the whole part into threes: "12,345,678.9" passes, "12,34.5" does not. Blanks around the number
// are dropped, blanks inside refuse it. The written scale survives, as "0.07000" shows.
TEST(Format, ParseNumberText) {
    struct Ok {
        const char* text;
        const char* value;
    } ok[] = {
        {"1,234.50", "1234.50"}, {"-12", "-12"}, {"+.5", "0.5"}, {"12.", "12"},
        {" 7 ", "7"}, {"12,345,678.9", "12345678.9"}, {"0.07000", "0.07000"},
    };
    for (const Ok& c : ok) {
        auto d = rt::parse_number_text(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->str(), c.value);
    }
    for (const char* bad : {"", "  ", "1,23", ",123", "1,2345", "12,34.5", "1.234,5", "abc", "1.2.3", "--1", "1 234", "1e3", "-"})
        EXPECT_FALSE(rt::parse_number_text(bad)) << bad;
}

// A mask works with two texts: the typed text, holding only what goes into editable positions, and
// the display text, which adds the literals. Positions count characters, not bytes.
TEST(EditMask, DigitMasks) {
    EditMask m = EditMask::parse("########");
    EXPECT_EQ(m.kind(), EditMask::Kind::String);
    EXPECT_EQ(m.size(), 8u);
    EXPECT_EQ(m.editable_count(), 8u);
    EXPECT_TRUE(m.accepts(0, '5'));
    EXPECT_FALSE(m.accepts(0, 'a'));
    // Only ASCII digits satisfy '#'; the full-width five is refused.
    EXPECT_FALSE(m.accepts(0, U'５'));
    // Positions run from 0 to 7, so 8 is past the end and takes nothing.
    EXPECT_FALSE(m.accepts(8, '5'));
    // The filter skips characters that do not fit and goes on with the rest, then stops when the
    // positions are full.
    EXPECT_EQ(m.filter("12a34"), "1234");
    EXPECT_EQ(m.filter("1234567890"), "12345678");
    // Open positions are filled up in the display, with a blank unless another filler is given,
    // but never in the value text.
    EXPECT_EQ(m.display("1234"), "1234    ");
    EXPECT_EQ(m.value_text("1234"), "1234");
    EXPECT_EQ(m.value_text(""), "");

    EditMask any = EditMask::parse("XXXXXXXX");
    EXPECT_TRUE(any.accepts(3, U'中'));
    EXPECT_EQ(any.filter("中文abcdefgh"), "中文abcdef");  // positions are characters

    EditMask phone = EditMask::parse("###-####");
    EXPECT_FALSE(phone.editable(3));
    EXPECT_FALSE(phone.accepts(3, '-'));
    // The search begins after the given position: 2 is itself editable, yet the answer is 4,
    // beyond the dash. After the last position the result is npos.
    EXPECT_EQ(phone.next_editable(2), 4u);
    EXPECT_EQ(phone.next_editable(7), std::string::npos);
    EXPECT_EQ(phone.display("1234567"), "123-4567");
    EXPECT_EQ(phone.display("12", '_'), "12_-____");
    EXPECT_EQ(phone.value_text("1234567"), "1234567");
    // A stored value may hold the dash or not; both forms give the same typed text.
    EXPECT_EQ(phone.typed_from_value("123-4567"), "1234567");
    EXPECT_EQ(phone.typed_from_value("1234567"), "1234567");
}

// The typed text holds digits only, and the separators come from the mask. accepts looks at one
// character; whether the digits make a real date is decided by date_value.
TEST(EditMask, DateMasks) {
    EditMask d = EditMask::parse("yyyy-mm-dd");
    EXPECT_TRUE(d.is_date());
    EXPECT_EQ(d.editable_count(), 8u);
    EXPECT_FALSE(d.editable(4));
    EXPECT_TRUE(d.accepts(5, '1'));
    EXPECT_FALSE(d.accepts(5, 'x'));
    EXPECT_EQ(d.display("20240305"), "2024-03-05");
    EXPECT_EQ(d.value_text("20240305"), "2024-03-05");
    EXPECT_EQ(d.value_text(""), "");
    EXPECT_EQ(d.date_value("20240305"), DateTime::parse_date("2024-03-05"));
    EXPECT_FALSE(d.date_value("20240230"));  // 30 February
    EXPECT_FALSE(d.date_value("20241301"));
    // Six digits leave the day open, so there is no date yet.
    EXPECT_FALSE(d.date_value("202403"));    // incomplete
    // The mask has no place for the time, so it is dropped.
    EXPECT_EQ(d.typed_from_value("2024-03-05 00:00:00.000000"), "20240305");
    // One-digit months and days are padded to two, otherwise the later digits would slide into the
    // wrong positions.
    EXPECT_EQ(d.typed_from_value("2024-3-5"), "20240305");

    EditMask month = EditMask::parse("yyyy-mm");
    EXPECT_TRUE(month.is_date());
    EXPECT_EQ(month.display("202403"), "2024-03");
    EXPECT_EQ(month.value_text("202403"), "2024-03");
    // With no day in the mask, the value is the first of the month.
    EXPECT_EQ(month.date_value("202403"), DateTime::parse_date("2024-03-01"));
    EXPECT_FALSE(month.date_value("202413"));
    EXPECT_EQ(month.typed_from_value("2024-03"), "202403");

    EditMask stamp = EditMask::parse("yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(stamp.date_value("20240305140709"), DateTime::parse("2024-03-05 14:07:09"));
    EXPECT_EQ(stamp.typed_from_value("2024-03-05 14:07:09.000000"), "20240305140709");
}

// Number masks have no fixed positions. The text is typed freely, a minus only at the start, and
// the mask then sets places and grouping.
TEST(EditMask, NumberMasks) {
    EditMask m = EditMask::parse("#,###,###,##0.00");
    EXPECT_TRUE(m.is_number());
    EXPECT_EQ(m.number_places(), 2);
    EXPECT_TRUE(m.accepts(0, '-'));
    EXPECT_FALSE(m.accepts(3, '-'));
    EXPECT_TRUE(m.accepts(3, '.'));
    EXPECT_FALSE(m.accepts(3, 'a'));
    EXPECT_EQ(m.display("1234.5"), "1,234.50");
    EXPECT_EQ(m.display("-0.125"), "-0.13");
    // The value text has the mask's two places but no commas, while display keeps them.
    EXPECT_EQ(m.value_text("1,234.5"), "1234.50");
    EXPECT_EQ(m.value_text("-0.125"), "-0.13");
    EXPECT_EQ(m.value_text(""), "");
    EXPECT_EQ(EditMask::parse("###,###,##0.00000").number_places(), 5);
    // A short run of '#' with no comma or point is a String mask, so the typed text is kept as
    // text rather than turned into a number.
    EXPECT_EQ(EditMask::parse("#####").kind(), EditMask::Kind::String);  // up to 5 digits, as text

    // An empty mask sets no limit: position 100 still accepts a character, and the text passes
    // through unchanged.
    EditMask none = EditMask::parse("");
    EXPECT_TRUE(none.accepts(100, U'中'));
    EXPECT_EQ(none.value_text("any 文字"), "any 文字");
}

// number_refusal returns an empty text for input it accepts, otherwise the message for the user.
// Its second argument tells whether typing is finished. Too many whole digits and full-width
// characters are reported at once; a lone minus, misplaced commas and "1.2.3" are reported only at
// the end.
TEST(EditMask, NumberMasksBoundTheDigitsByTheirFormat) {
    const EditMask money = EditMask::parse("#,###,###,##0.00");
    const EditMask rate = EditMask::parse("###,###,##0.00000");
    // The limit is the number of digit places before the point: 1 + 3 + 3 + 3 for money, 3 + 3 + 3
    // for the rate.
    EXPECT_EQ(money.number_digits(), 10);
    EXPECT_EQ(rate.number_digits(), 9);
    // The largest number in the message is the mask filled with nines, so it changes with the
    // mask.
    const std::string too_long_money = "数值的整数部分最多10位，不能超过9,999,999,999.99！";
    const std::string too_long_rate = "数值的整数部分最多9位，不能超过999,999,999.99999！";
    const std::string comma = "中的逗号只能用作千位分隔符（如1,234.50），小数点请输入“.”！";
    // The limit applies after rounding to the mask's places. 9999999999.994 stays at ten whole
    // digits; 9999999999.995 becomes 10,000,000,000.00, which has eleven. Nineteen digits in all,
    // as in 1234567890.123456789, still fit a Decimal's mantissa; the row with one more fails once
    // it is complete.
    struct Case {
        const EditMask& mask;
        const char* typed;
        std::string while_typing, complete;
    } cases[] = {
        {money, "9999999999.99", "", ""},
        {money, "-9,999,999,999.99", "", ""},
        {money, "0000000000001", "", ""},  // leading zeros are no digits of the amount
        {money, "99999999999", too_long_money, too_long_money},
        {money, "99999999999999999", too_long_money, too_long_money},
        {money, "12,345,678,901.5", too_long_money, too_long_money},
        {money, "1234567890.123456789", "", ""},  // rounded to 2 places when stored
        {money, "1234567890.1234567891", "", "“1234567890.1234567891”不是有效的数值！"},
        {money, "123,45", "", "“123,45”" + comma},
        {money, "1,23", "", "“1,23”" + comma},
        {money, "1,234,", "", "“1,234,”" + comma},
        {money, "123,456", "", ""},
        {money, "１２３", "“１”是全角字符，数值只能输入半角的数字、小数点和逗号！",
         "“１”是全角字符，数值只能输入半角的数字、小数点和逗号！"},
        {money, "12．5", "“．”是全角字符，数值只能输入半角的数字、小数点和逗号！",
         "“．”是全角字符，数值只能输入半角的数字、小数点和逗号！"},
        {money, "-", "", "“-”不是有效的数值！"},
        {money, "1.2.3", "", "“1.2.3”不是有效的数值！"},
        {money, "  ", "", ""},
        {rate, "999999999.99999", "", ""},
        {rate, "1000000000", too_long_rate, too_long_rate},
        // Judged as the field holds the value, rounded to its places.
        {money, "9999999999.994", "", ""},
        {money, "9999999999.9949999", "", ""},
        {money, "9999999999.995", too_long_money, too_long_money},
        {money, "9,999,999,999.995", too_long_money, too_long_money},
        {money, "-9999999999.994", "", ""},
        {money, "-9999999999.995", too_long_money, too_long_money},
        {money, "999999999.995", "", ""},  // 1,000,000,000.00: ten digits
        {rate, "999999999.999994", "", ""},
        {rate, "999999999.999995", too_long_rate, too_long_rate},
        {rate, "-999999999.9999951", too_long_rate, too_long_rate},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mask.number_refusal(c.typed, false), c.while_typing) << c.typed;
        EXPECT_EQ(c.mask.number_refusal(c.typed, true), c.complete) << c.typed;
        // A number the mask refuses never reaches a value that could not be stored.
        if (!c.complete.empty()) continue;
        // This holds for accepted input only, which is why refused rows leave the loop before it.
        EXPECT_NO_THROW(c.mask.value_text(c.typed)) << c.typed;
    }
    // Far beyond any amount: the value text keeps the typed text, it never throws.
    EXPECT_EQ(money.value_text("99999999999999999"), "99999999999999999");
}

// with_range adds a lowest and a highest value to the mask. When a number breaks both the range
// and the digit limit, the range message is the one given, since it names the real bound.
TEST(EditMask, ACountStaysInsideItsRange) {
    const EditMask count = EditMask::parse("#,###,###,##0").with_range(0, 2147483647);
    const EditMask signed_count = EditMask::parse("#,###,###,##0").with_range(-2147483648, 2147483647);
    const std::string above = "数值不能超过2,147,483,647！";
    const std::string below = "数值不能小于0！";
    // One expected text serves both stages, because these rows get the same answer during typing
    // and at the end. The bounds are checked after rounding: 2147483647.5 becomes 2147483648 and
    // is too large. A lone "-" is refused at once only where the lowest value is 0; with a
    // negative lower bound it could still become a number.
    const struct {
        const EditMask& mask;
        const char* typed;
        std::string refusal;  // while typing and complete alike
    } cases[] = {
        {count, "0", ""},
        {count, "2147483647", ""},
        {count, "2,147,483,647", ""},
        {count, "0002147483647", ""},
        {count, "2147483648", above},
        {count, "99999999999", above},  // one digit more than the mask: the range speaks
        {count, "2147483647.5", above},  // rounded to a whole number
        {count, "-1", below},
        {count, "-", below},  // no key after a minus makes a count
        {signed_count, "-2147483648", ""},
        {signed_count, "-2147483649", "数值不能小于-2,147,483,648！"},
        {signed_count, "2147483648", above},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mask.number_refusal(c.typed, false), c.refusal) << c.typed;
        EXPECT_EQ(c.mask.number_refusal(c.typed, true), c.refusal) << c.typed;
    }
    // Having a range does not replace the comma check: 15 would be inside the range, but "1,5" is
    // refused for its comma.
    EXPECT_EQ(count.number_refusal("1,5", true), "“1,5”中的逗号只能用作千位分隔符（如1,234.50），小数点请输入“.”！");
}

// Only the first control character is reported, so "a\r\nb" names CR and not LF. TAB, CR, LF and
// DEL have names; 0x1B is given by its code. Blanks, '~' and Chinese characters pass.
TEST(TypedText, ControlCharactersAreNamed) {
    const std::pair<const char*, std::string> cases[] = {
        {"李\t四", "控制字符“TAB（制表符）”不能输入！"},
        {"a\r\nb", "控制字符“CR（回车符）”不能输入！"},
        {"\n", "控制字符“LF（换行符）”不能输入！"},
        {"x\x1b", "控制字符“U+001B”不能输入！"},
        {"\x7f", "控制字符“DEL”不能输入！"},
        {"李四 ~", ""},
    };
    for (const auto& [text, why] : cases) EXPECT_EQ(rt::control_char_refusal(text), why) << text;
    // The length must be given here. Built from the literal alone, the view would end before the
    // zero byte and the check would see just "a".
    EXPECT_EQ(rt::control_char_refusal(std::string_view("a\0b", 3)), "控制字符“U+0000”不能输入！");
}
