// Display formats and edit masks: how a value is shown, and what can be typed.
//
// Display formats (locale independent):
//   numbers  "#,###,###,##0.00", "###,##0", "0.00", "00000000", "0.00E+00": '0' a digit
//            always shown, '#' a digit shown when significant, ',' thousands
//            grouping, '.' the decimal point; rounded half away from zero to the
//            format's places. The minus sign goes in front ("-1,234.50").
//            Sections "positive;negative;zero;null" as in "#,##0;(#,##0)".
//            Text in double quotes or after '\' is literal. A format without any
//            digit placeholder is a literal text, shown as written for every number.
//   dates    "yyyy-mm-dd", "yyyy-mm", "hh:mm:ss", "[shortdate]" (= yyyy-mm-dd),
//            "[time]" (= hh:mm:ss), "[shortdate] [time]"; "mm" after "h" or before
//            "s" is minutes. "fff".."ffffff" are fractions of the second.
//   "[general]"  numbers with at most 15 significant digits, trailing zeros
//            dropped (0.07 * 100 gives "7"); text unchanged; dates as "[shortdate] [time]".
//   ""       the plain text of the value (Value::to_text).
//   Null is shown as "" unless a fourth (null) section says otherwise.
//   A text value under a number or date format is shown unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/datetime.h"
#include "runtime/text/decimal.h"
#include "runtime/text/value.h"

namespace rt {

std::string format_value(const Value& v, std::string_view format);
std::string format_decimal(const Decimal& d, std::string_view format);
std::string format_datetime(const DateTime& t, std::string_view format);

// A display format parsed once, for formatting many values (grids, sorts, prints).
class DisplayFormat {
public:
    DisplayFormat() = default;  // "": plain text
    static DisplayFormat parse(std::string_view format);
    std::string apply(const Value& v) const;
    const std::string& text() const { return m_text; }

    struct Section;  // one parsed section (defined in format.cpp)
private:
    std::string m_text;
    std::vector<std::shared_ptr<const Section>> m_sections;
};

// Typed numbers in an edit control: "1,234.50", "-12", "+.5", "12."; blanks
// around allowed; grouping commas only between digits before the point.
// Null for anything else (empty text included). Keeps the written scale.
std::optional<Decimal> parse_number_text(std::string_view text);

// Why a one-line field refuses `text` for holding a control character (TAB, CR, LF, the other
// C0 characters, DEL): the message naming the first one, "" when there is none.
std::string control_char_refusal(std::string_view text);

// Why a field refuses `text` wherever text comes in: a control character, then a character
// outside GBK (the first one named); "" when neither.
std::string input_refusal(std::string_view text);

// An edit mask for typed text. '#' takes a digit, 'X' any character, 'a' a
// digit or ASCII letter; for date masks (made of y, m, d and, after a blank, h,
// m, s: "yyyy-mm-dd", "yyyy-mm", "yyyy-mm-dd hh:mm:ss") every letter position
// takes a digit. Every other character is a literal shown in place.
// A number mask ("#,###,###,##0.00", "###,###,##0.00000") is a number entry:
// its characters are not positions; see is_number().
//
// The typed content is the characters typed into the editable positions, in
// order, without literals. Its value text is:
//   string masks: the typed characters only ("########" typed 1234 gives "1234");
//   date masks:   the whole display text ("2024-03-05", "2024-03"), so that it
//                 reads as a date (DateTime::parse_date / parse), or "" when
//                 nothing was typed.
class EditMask {
public:
    enum class Kind { String, Date, Number };

    EditMask() = default;  // no mask: any text
    static EditMask parse(std::string_view mask);

    Kind kind() const { return m_kind; }
    bool is_date() const { return m_kind == Kind::Date; }
    bool is_number() const { return m_kind == Kind::Number; }
    const std::string& text() const { return m_text; }

    // Positions are characters of the mask, counted from 0.
    std::size_t size() const { return m_slots.size(); }
    std::size_t editable_count() const;  // how many characters can be typed
    bool editable(std::size_t position) const;
    // Whether `c` may be typed at `position` (false on a literal or beyond the end).
    bool accepts(std::size_t position, char32_t c) const;
    // The editable position after `position` (or the first one for npos); npos if none.
    std::size_t next_editable(std::size_t position) const;

    // Keeps what the mask accepts of `typed`, slot by slot: a character that
    // the next slot refuses is dropped; the rest beyond the last slot is cut.
    std::string filter(std::string_view typed) const;
    // The mask filled with the typed content; empty slots show `blank`.
    std::string display(std::string_view typed, char32_t blank = ' ') const;
    // See above.
    std::string value_text(std::string_view typed) const;
    // The typed content that shows a stored value text: the inverse of value_text
    // (a date mask reads the date and takes its digits).
    std::string typed_from_value(std::string_view value) const;
    // Date masks: the typed date ("yyyy-mm" gives the first of the month); null
    // when incomplete or not a date.
    std::optional<DateTime> date_value(std::string_view typed) const;
    // Number masks: the places after the point of the mask ("#,##0.00" -> 2), and the digits
    // before it ("#,###,###,##0.00" -> 10), which bound what can be typed.
    int number_places() const { return m_places; }
    int number_digits() const { return m_digits; }
    // Number masks: why `typed` cannot be taken, as the message the operator reads; "" when it
    // can. Full-width digits and more integer digits than the mask holds, counted in the value
    // as rounded to the mask's places (9999999999.995 holds 11), are refused at any
    // time (no further key mends them); a `complete` text (pasted, or being accepted) must also
    // read as a number: a decimal comma ("123,45") or a misplaced grouping comma says so.
    std::string number_refusal(std::string_view typed, bool complete) const;
    // Number masks: the same mask holding only values from `least` to `most` (a count that a
    // 32-bit host value holds): number_refusal names the bound passed instead of the digits.
    EditMask with_range(std::int64_t least, std::int64_t most) const;

private:
    enum class Slot : unsigned char { Literal, Digit, Any, Alnum };
    Kind m_kind = Kind::String;
    std::string m_text;
    std::vector<Slot> m_slots;
    std::vector<std::string> m_literals;  // the literal character at each slot ("" if editable)
    std::vector<char> m_fields;           // date masks: y, m, d, h, n (minutes), s; 0 for literals
    int m_places = 0;
    int m_digits = 0;
    bool m_ranged = false;
    std::int64_t m_least = 0, m_most = 0;
    bool m_any = true;  // no mask at all
};

}  // namespace rt
