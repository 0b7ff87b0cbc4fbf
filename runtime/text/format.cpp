// The display-format and edit-mask engine. A format is parsed into sections of
// tokens once (DisplayFormat); format_value keeps a few recently used formats
// parsed per thread, so grids formatting many rows do not parse again.
#include "runtime/text/format.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "runtime/text/decimal_digits.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"

namespace rt {

namespace {

// --- tokens ---

enum class NumTok : unsigned char { Zero, Hash, Comma, Point, Exp, Percent, Literal };
struct NumItem {
    NumTok kind;
    std::string text;  // Literal: the text; Exp: "+" or "-"
    int exp_digits = 0;
};

enum class DateTok : unsigned char {
    Literal, Year4, Year2, Month2, Month1, MonthAbbr, MonthName, Day2, Day1, DayAbbr, DayName,
    Hour2, Hour1, Minute2, Minute1, Second2, Second1, Fraction
};
struct DateItem {
    DateTok kind;
    std::string text;  // Literal
    int width = 0;     // Fraction digits
};

bool is_placeholder(NumTok t) { return t == NumTok::Zero || t == NumTok::Hash; }

// Appends the next character of `s` at i (UTF-8 aware) to `out`.
void take_char(std::string_view s, std::size_t& i, std::string& out) {
    std::size_t start = i;
    utf8_next(s, i);
    out.append(s.substr(start, i - start));
}

// A quoted text or an escaped character at s[i]: appends its text, moves past it.
bool take_quoted(std::string_view s, std::size_t& i, std::string& out) {
    if (s[i] == '"') {
        std::size_t end = s.find('"', i + 1);
        // A quote that is never closed runs to the end of the text.
        if (end == std::string_view::npos) end = s.size();
        out.append(s.substr(i + 1, end - i - 1));
        i = end < s.size() ? end + 1 : end;
        return true;
    }
    // A backslash as the very last character escapes nothing; it returns false and the caller
    // takes it as ordinary text.
    if (s[i] == '\\' && i + 1 < s.size()) {
        ++i;
        take_char(s, i, out);
        return true;
    }
    return false;
}

// Joins neighbouring text into one item, so a word read character by character does not become one
// item per letter.
void push_literal(std::vector<NumItem>& items, std::string text) {
    if (!items.empty() && items.back().kind == NumTok::Literal) items.back().text += text;
    else items.push_back({NumTok::Literal, std::move(text)});
}

void push_literal(std::vector<DateItem>& items, std::string text) {
    if (!items.empty() && items.back().kind == DateTok::Literal) items.back().text += text;
    else items.push_back({DateTok::Literal, std::move(text)});
}

// The text of a whole section with quotes and escapes resolved. It is what number() shows for a
// section without digit placeholders, and what a null shows from the fourth section.
std::string unquote(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size())
        if (!take_quoted(s, i, out)) take_char(s, i, out);
    return out;
}

// Cuts a format at the semicolons outside quotes. Quotes and backslashes stay in the parts, since
// the section parsers resolve them, and the parts are views into `f`. A trailing semicolon gives
// an empty last section: "0;" has two.
std::vector<std::string_view> split_sections(std::string_view f) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Skips the escaped character, so "\;" does not split and an escaped quote opens nothing.
        // Inside quotes a backslash is plain text, as in take_quoted().
        if (f[i] == '\\' && !quoted) {
            ++i;
        } else if (f[i] == '"') {
            quoted = !quoted;
        } else if (f[i] == ';' && !quoted) {
            out.push_back(f.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(f.substr(start));
    return out;
}

// `word` must be in lower case, as only `s` is folded. `i` must not be past the end of `s`,
// because the subtraction is unsigned.
bool starts_with_ci(std::string_view s, std::size_t i, std::string_view word) {
    if (s.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = s[i + k];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr std::array<const char*, 12> month_names = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> day_names = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Writes the last two decimal digits of a value that must not be negative: 7 gives "07", 123 gives
// "23".
void append2(std::string& out, int v) {
    out.push_back(char('0' + v / 10 % 10));
    out.push_back(char('0' + v % 10));
}

}  // namespace

// --- sections ---

struct DisplayFormat::Section {
    std::string literal;  // the whole section as text (formats without digit placeholders)

    // Number side.
    bool has_placeholder = false;
    // Text before the first and after the last digit placeholder.
    std::string prefix, suffix;
    std::vector<NumItem> int_items;   // placeholders and literals before the point
    std::vector<NumItem> frac_items;  // placeholders and literals after the point
    bool grouping = false;
    bool percent = false;
    // The counts for "#,##0.00": int_places 4, int_zeros 1, frac_places 2 and frac_min 2.
    // int_zeros is the least number of integer digits shown; int_places tells number() which
    // placeholder is the leftmost.
    int int_zeros = 0;
    int int_places = 0;
    int frac_places = 0;
    int frac_min = 0;  // places shown even when zero
    bool scientific = false;
    bool exp_plus = false;
    int exp_digits = 0;

    // Date side.
    std::vector<DateItem> date_items;
    // Stays false for a section of plain text or number placeholders; apply() then shows a date in
    // its default text instead of through date().
    bool has_date_token = false;

    void parse_number(std::string_view s);
    void parse_date(std::string_view s);
    std::string number(DecimalDigits x, bool with_sign) const;
    std::string date(const DateTime& t) const;
};

// Works in two passes. The first turns the characters into items; the second finds the first and
// last placeholder and sorts the items into prefix, integer part, fraction and suffix. A section
// without placeholders keeps has_placeholder false, and number() then shows its literal text.
void DisplayFormat::Section::parse_number(std::string_view s) {
    std::vector<NumItem> items;
    std::size_t i = 0;
    bool seen_digit = false;
    while (i < s.size()) {
        char c = s[i];
        std::string lit;
        // Quotes and escapes are tried first, so a quoted 0, # or % is text and neither counts as
        // a placeholder nor scales the value.
        if (take_quoted(s, i, lit)) {
            push_literal(items, std::move(lit));
        } else if (c == '0' || c == '#') {
            items.push_back({c == '0' ? NumTok::Zero : NumTok::Hash, {}});
            seen_digit = true;
            ++i;
        } else if (c == ',' || c == '.') {
            items.push_back({c == ',' ? NumTok::Comma : NumTok::Point, {}});
            ++i;
        } else if (c == '%') {
            items.push_back({NumTok::Percent, "%"});
            // One unquoted percent sign anywhere in the section makes number() multiply the value
            // by 100; the sign itself stays in place as text.
            percent = true;
            ++i;
        } else if ((c == 'E' || c == 'e') && seen_digit && !scientific && i + 2 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-') && (s[i + 2] == '0' || s[i + 2] == '#')) {
            // An E is an exponent only after a placeholder and when a sign and a 0 or # follow;
            // otherwise it is a letter of text.
            NumItem e{NumTok::Exp, std::string(1, s[i + 1])};
            i += 2;
            // The places of the exponent are counted here and not pushed as placeholders, so they
            // do not count as places of the number: "0.00E+00" has int_places 1, frac_places 2 and
            // exp_digits 2.
            while (i < s.size() && (s[i] == '0' || s[i] == '#')) {
                ++e.exp_digits;
                ++i;
            }
            exp_plus = e.text == "+";
            exp_digits = e.exp_digits;
            scientific = true;
            items.push_back(std::move(e));
        } else {
            take_char(s, i, lit);
            push_literal(items, std::move(lit));
        }
    }
    // first == items.size() stands for "no placeholder found yet".
    std::size_t first = items.size(), last = 0;
    for (std::size_t k = 0; k < items.size(); ++k)
        if (is_placeholder(items[k].kind)) {
            if (first == items.size()) first = k;
            last = k;
        }
    has_placeholder = first != items.size();
    if (!has_placeholder) return;
    auto text_of = [](const NumItem& it) {
        switch (it.kind) {
            case NumTok::Comma: return std::string(",");
            case NumTok::Point: return std::string(".");
            default: return it.text;
        }
    };
    for (std::size_t k = 0; k < first; ++k) prefix += text_of(items[k]);
    // A point right after the last placeholder still opens the (empty) fraction.
    bool in_fraction = false;
    for (std::size_t k = first; k <= last; ++k) {
        const NumItem& it = items[k];
        if (it.kind == NumTok::Exp) break;
        // Only the first point divides integer part and fraction; a later one between placeholders
        // is kept as text of the fraction.
        if (it.kind == NumTok::Point && !in_fraction) {
            in_fraction = true;
            continue;
        }
        if (!in_fraction) {
            // A comma among the integer placeholders only switches grouping on. Where it stands
            // does not matter, as number() always groups by three.
            if (it.kind == NumTok::Comma) grouping = true;
            else if (is_placeholder(it.kind)) {
                ++int_places;
                if (it.kind == NumTok::Zero) ++int_zeros;
                int_items.push_back(it);
            } else int_items.push_back({NumTok::Literal, text_of(it)});
        } else {
            if (is_placeholder(it.kind)) {
                ++frac_places;
                // The position of the last 0 in the fraction: "0.0#0#" has four places, of which
                // three are always shown.
                if (it.kind == NumTok::Zero) frac_min = frac_places;
                frac_items.push_back(it);
            } else if (it.kind != NumTok::Comma) {
                frac_items.push_back({NumTok::Literal, text_of(it)});
            }
        }
    }
    for (std::size_t k = last + 1; k < items.size(); ++k) {
        // number() writes the exponent itself, ahead of the suffix.
        if (items[k].kind == NumTok::Exp) continue;
        if (items[k].kind == NumTok::Comma && k == last + 1) {
            grouping = true;  // "#,##0," groups as well
            continue;
        }
        // Points after the last placeholder are dropped, so "0." shows 5 as "5"; one that must
        // appear there has to be quoted or escaped.
        if (items[k].kind == NumTok::Point) continue;
        suffix += text_of(items[k]);
    }
}

// Turns runs of letters into date tokens, where the length of a run selects the form: "d" the day,
// "dd" two digits, "ddd" the short name, "dddd" the full name. A second pass then decides which m
// tokens are minutes, since that depends on the tokens on both sides.
void DisplayFormat::Section::parse_date(std::string_view s) {
    std::size_t i = 0;
    // Counts the letters equal to `c` from i on, in either case, and moves i past them.
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < s.size() && lower(s[i + n]) == c) ++n;
        i += n;
        return n;
    };
    while (i < s.size()) {
        std::string lit;
        if (take_quoted(s, i, lit)) {
            push_literal(date_items, std::move(lit));
            continue;
        }
        if (starts_with_ci(s, i, "[shortdate]") || starts_with_ci(s, i, "[date]")) {
            // Moves past the name that matched: "[shortdate]" has 11 characters, "[date]" has 6,
            // and the second character tells them apart.
            i += s[i + 1] == 's' || s[i + 1] == 'S' ? 11 : 6;
            date_items.push_back({DateTok::Year4, {}});
            push_literal(date_items, "-");
            date_items.push_back({DateTok::Month2, {}});
            push_literal(date_items, "-");
            date_items.push_back({DateTok::Day2, {}});
            has_date_token = true;
            continue;
        }
        if (starts_with_ci(s, i, "[time]")) {
            i += 6;
            date_items.push_back({DateTok::Hour2, {}});
            push_literal(date_items, ":");
            date_items.push_back({DateTok::Minute2, {}});
            push_literal(date_items, ":");
            date_items.push_back({DateTok::Second2, {}});
            has_date_token = true;
            continue;
        }
        char c = lower(s[i]);
        std::size_t n;
        switch (c) {
            case 'y':
                n = run('y');
                date_items.push_back({n >= 3 ? DateTok::Year4 : DateTok::Year2, {}});
                break;
            case 'm':
                n = run('m');
                date_items.push_back({n >= 4 ? DateTok::MonthName : n == 3 ? DateTok::MonthAbbr
                                                                 : n == 2 ? DateTok::Month2
                                                                          : DateTok::Month1,
                                      {}});
                break;
            case 'd':
                n = run('d');
                date_items.push_back({n >= 4 ? DateTok::DayName : n == 3 ? DateTok::DayAbbr
                                                               : n == 2 ? DateTok::Day2
                                                                        : DateTok::Day1,
                                      {}});
                break;
            case 'h':
                n = run('h');
                date_items.push_back({n >= 2 ? DateTok::Hour2 : DateTok::Hour1, {}});
                break;
            case 's':
                n = run('s');
                date_items.push_back({n >= 2 ? DateTok::Second2 : DateTok::Second1, {}});
                break;
            case 'f':
                n = run('f');
                // At most six digits, because date() copies `width` characters from a buffer that
                // holds the six digits of the microseconds.
                date_items.push_back({DateTok::Fraction, {}, int(n > 6 ? 6 : n)});
                break;
            default:
                take_char(s, i, lit);
                push_literal(date_items, std::move(lit));
                // Skips the line that sets has_date_token, so plain text alone does not make a
                // date section.
                continue;
        }
        has_date_token = true;
    }
    // "mm" next to hours or seconds is minutes.
    for (std::size_t k = 0; k < date_items.size(); ++k) {
        DateItem& it = date_items[k];
        if (it.kind != DateTok::Month2 && it.kind != DateTok::Month1) continue;
        // Finds the nearest token that is not text, or Literal when there is none. With step -1
        // the unsigned index wraps round to a huge value below 0, which ends the loop.
        auto neighbour = [&](int step) -> DateTok {
            for (std::size_t j = k + step; j < date_items.size(); j += step)
                if (date_items[j].kind != DateTok::Literal) return date_items[j].kind;
            return DateTok::Literal;
        };
        DateTok before = k > 0 ? neighbour(-1) : DateTok::Literal;
        DateTok after = neighbour(1);
        // In "yyyy-mm-dd hh:mm:ss" the first mm stands between year and day and stays the month;
        // the second follows the hours and becomes minutes.
        if (before == DateTok::Hour2 || before == DateTok::Hour1 || after == DateTok::Second2 ||
            after == DateTok::Second1)
            it.kind = it.kind == DateTok::Month2 ? DateTok::Minute2 : DateTok::Minute1;
    }
}

// Scales, rounds, then writes sign, prefix, integer part, fraction, exponent and suffix. `x` is a
// copy because the steps change it. `with_sign` is false for the negative and zero sections, whose
// own text says how the value is marked.
std::string DisplayFormat::Section::number(DecimalDigits x, bool with_sign) const {
    if (!has_placeholder) return literal;
    // Multiplies by 100 without touching a digit: "125" with exponent -3 (0.125) gets exponent -1,
    // which is 12.5. Zero must keep exponent 0, so the next line restores it.
    if (percent) x.exponent += 2;
    if (x.is_zero()) x.exponent = 0;
    int exponent = 0;
    if (scientific) {
        int lead = int_places > 1 ? int_places : 1;
        // Rounding comes before the exponent is worked out, because a carry can change it. With
        // "0.00E+00", 12345 becomes "123" with exponent 2, the shown exponent is 3 + 2 - 1 = 4,
        // and the text is "1.23E+04"; 9999 rounds up to "1.00E+04".
        x.round_to_significant(lead + frac_places);
        if (!x.is_zero()) {
            exponent = int(x.digits.size()) + x.exponent - lead;
            x.exponent -= exponent;
        }
    }
    x.round_to_places(frac_places);
    // Judged after rounding, so -0.004 shown with "0.00" carries no minus sign.
    bool negative = x.negative && !x.is_zero();

    // Integer digits, at least int_zeros of them.
    std::string digits;
    int nint = x.integer_digits();
    // digit_at() gives '0' outside the digits held, which pads to int_zeros: 7 with "000" gives
    // "007". With no 0 before the point, 0.5 has no integer digit: "#.0" gives ".5".
    for (int p = (nint > int_zeros ? nint : int_zeros) - 1; p >= 0; --p) digits.push_back(x.digit_at(p));

    std::string out;
    if (negative && with_sign) out.push_back('-');
    out += prefix;
    if (grouping) {
        std::size_t n = digits.size();
        for (std::size_t k = 0; k < n; ++k) {
            // A comma goes before a digit when the digits left, this one included, are a multiple
            // of three: in 1234567 before the 2 (six left) and before the 5 (three left).
            if (k > 0 && (n - k) % 3 == 0) out.push_back(',');
            out.push_back(digits[k]);
        }
    } else {
        // Fill the placeholders from the right; extra digits go to the leftmost one.
        std::vector<std::string> parts;
        // `left` is the number of digits not yet placed. With "000-0000", 1234567 gives
        // "123-4567", and 1234567890 gives "123456-7890" because the leftmost placeholder takes
        // all that remain.
        std::size_t left = digits.size();
        int places_left = int_places;
        for (std::size_t k = int_items.size(); k-- > 0;) {
            const NumItem& it = int_items[k];
            if (it.kind == NumTok::Literal) {
                // Text between placeholders appears only when digits remain to its left:
                // "###-####" shows 123 as "123", without the dash.
                if (left > 0) parts.push_back(it.text);
                continue;
            }
            --places_left;
            if (places_left == 0) {
                parts.push_back(digits.substr(0, left));
                left = 0;
            } else if (left > 0) {
                parts.push_back(std::string(1, digits[--left]));
            }
        }
        // The parts were collected from right to left, so they are joined in reverse; each part
        // itself already reads left to right.
        for (std::size_t k = parts.size(); k-- > 0;) out += parts[k];
    }
    // Fraction: places shown down to the last non-zero digit, at least frac_min.
    int shown = frac_places;
    while (shown > frac_min && x.digit_at(-shown) == '0') --shown;
    // With no places to show, the point is left out too: 5 with "0.##" is "5".
    if (shown > 0) {
        out.push_back('.');
        int p = 0;
        for (const NumItem& it : frac_items) {
            // Text inside the fraction is written only while another digit is still to come after
            // it.
            if (it.kind == NumTok::Literal) {
                if (p < shown) out += it.text;
            } else if (p < shown) {
                out.push_back(x.digit_at(-(++p)));
            }
        }
    }
    if (scientific) {
        out.push_back('E');
        // A minus is written for a negative exponent whichever sign the format has; "E+" adds a
        // plus for the others, zero included.
        if (exponent < 0) out.push_back('-');
        else if (exp_plus) out.push_back('+');
        std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
        if (int(e.size()) < exp_digits) out.append(std::size_t(exp_digits) - e.size(), '0');
        out += e;
    }
    out += suffix;
    return out;
}

std::string DisplayFormat::Section::date(const DateTime& t) const {
    std::string out;
    out.reserve(20);
    for (const DateItem& it : date_items) {
        switch (it.kind) {
            case DateTok::Literal: out += it.text; break;
            case DateTok::Year4: {
                int y = t.year();
                // Two halves of two digits give four in all: the year 987 is 9 and 87, "0987".
                append2(out, y / 100);
                append2(out, y % 100);
                break;
            }
            case DateTok::Year2: append2(out, t.year() % 100); break;
            case DateTok::Month2: append2(out, t.month()); break;
            case DateTok::Month1: out += std::to_string(t.month()); break;
            case DateTok::MonthAbbr: out.append(month_names[std::size_t(t.month() - 1)], 3); break;
            case DateTok::MonthName: out += month_names[std::size_t(t.month() - 1)]; break;
            case DateTok::Day2: append2(out, t.day()); break;
            case DateTok::Day1: out += std::to_string(t.day()); break;
            // day_of_week() counts from 1 for Sunday, the first entry of day_names. The short
            // names are the first three letters of the full ones.
            case DateTok::DayAbbr: out.append(day_names[std::size_t(t.day_of_week() - 1)], 3); break;
            case DateTok::DayName: out += day_names[std::size_t(t.day_of_week() - 1)]; break;
            case DateTok::Hour2: append2(out, t.hour()); break;
            case DateTok::Hour1: out += std::to_string(t.hour()); break;
            case DateTok::Minute2: append2(out, t.minute()); break;
            case DateTok::Minute1: out += std::to_string(t.minute()); break;
            case DateTok::Second2: append2(out, t.second()); break;
            case DateTok::Second1: out += std::to_string(t.second()); break;
            case DateTok::Fraction: {
                int us = t.microsecond();
                char buf[6];
                // Fills all six digits from the right, zeros included, then keeps the first
                // `width` of them. The fraction is cut, not rounded: 1500 microseconds are
                // "001500", and "fff" shows "001".
                for (int k = 5; k >= 0; --k) {
                    buf[k] = char('0' + us % 10);
                    us /= 10;
                }
                out.append(buf, std::size_t(it.width));
                break;
            }
        }
    }
    return out;
}

// --- DisplayFormat ---

namespace {

// The text for "[general]": up to 15 significant digits, in plain notation while the leading digit
// is near the point, otherwise with an exponent.
std::string general_number(DecimalDigits x) {
    x.round_to_significant(15);
    if (x.is_zero()) return "0";
    int lead = int(x.digits.size()) + x.exponent;  // power of ten of the leading digit, plus one
    // 10^14 has lead 15 and is still written out; 10^15 has lead 16 and becomes "1E+15".
    if (lead > 15 || lead < -14) {
        // Far from 1: a mantissa and an exponent, "1.5E+20".
        std::string out = x.negative ? "-" : "";
        out.push_back(x.digits[0]);
        if (x.digits.size() > 1) {
            out.push_back('.');
            out.append(x.digits, 1);
        }
        int e = lead - 1;
        out += e < 0 ? "E-" : "E+";
        std::string es = std::to_string(e < 0 ? -e : e);
        if (es.size() < 2) out.push_back('0');
        return out + es;
    }
    return x.plain();
}

bool is_general(std::string_view f) { return trim_view(f).size() == 9 && starts_with_ci(trim_view(f), 0, "[general]"); }

}  // namespace

// An empty format and "[general]" both return without sections; apply() tells them apart by
// m_text, which is empty only for the first.
DisplayFormat DisplayFormat::parse(std::string_view format) {
    DisplayFormat f;
    f.m_text = std::string(format);
    if (format.empty() || is_general(format)) return f;
    for (std::string_view part : split_sections(format)) {
        auto s = std::make_shared<Section>();
        s->literal = unquote(part);
        // Each section is read both as a number and as a date, because the type of the value is
        // known only in apply(). The two parsers fill separate fields and do not disturb each
        // other.
        s->parse_number(part);
        s->parse_date(part);
        f.m_sections.push_back(std::move(s));
    }
    return f;
}

// The type of the value selects the path. Numbers use the first section, or the second when
// negative and the third when zero if the format has them; null uses the text of the fourth; dates
// use only the first. Text is returned unchanged.
std::string DisplayFormat::apply(const Value& v) const {
    bool general = !m_text.empty() && m_sections.empty();
    switch (v.type()) {
        case Value::Type::Null:
            return m_sections.size() >= 4 ? m_sections[3]->literal : std::string();
        case Value::Type::Text:
            return v.text();
        case Value::Type::DateTime: {
            // The first 19 characters of the database form are "YYYY-MM-DD HH:MM:SS", without the
            // microseconds.
            if (general) return v.datetime().db_text().substr(0, 19);
            if (m_sections.empty() || !m_sections[0]->has_date_token) return v.to_text();
            return m_sections[0]->date(v.datetime());
        }
        case Value::Type::Integer:
        case Value::Type::Decimal:
        case Value::Type::Double: {
            // Must come before the conversion to digits, which would turn NaN and the infinities
            // into zero.
            if (v.type() == Value::Type::Double && !std::isfinite(v.real())) return double_text(v.real());
            DecimalDigits x = v.type() == Value::Type::Integer ? DecimalDigits::from_int(v.integer())
                              : v.type() == Value::Type::Decimal ? DecimalDigits::from_decimal(v.decimal())
                                                                 : DecimalDigits::from_double(v.real());
            if (general) return general_number(std::move(x));
            if (m_sections.empty()) return v.to_text();
            // The sign is removed because the second section marks the value itself: -5 with
            // "0;(0)" gives "(5)". The choice is made on the value before rounding, so -0.004 with
            // "0.00;(0.00)" gives "(0.00)".
            if (x.negative && m_sections.size() >= 2) {
                x.negative = false;
                return m_sections[1]->number(std::move(x), false);
            }
            if (x.is_zero() && m_sections.size() >= 3) return m_sections[2]->number(std::move(x), false);
            return m_sections[0]->number(std::move(x), true);
        }
    }
    return {};
}

std::string format_value(const Value& v, std::string_view format) {
    if (format.empty()) return v.to_text();
    // A few formats parsed per thread; a grid uses a handful.
    struct Cache {
        std::array<DisplayFormat, 8> slots;
        std::size_t next = 0;
    };
    // One cache per thread, so no lock is needed.
    thread_local Cache cache;
    for (const DisplayFormat& f : cache.slots)
        if (!f.text().empty() && f.text() == format) return f.apply(v);
    // Slots are refilled in turn, whichever was used last: once all eight are taken, a ninth
    // format replaces the one parsed first.
    DisplayFormat& slot = cache.slots[cache.next];
    cache.next = (cache.next + 1) % cache.slots.size();
    slot = DisplayFormat::parse(format);
    return slot.apply(v);
}

std::string format_decimal(const Decimal& d, std::string_view format) { return format_value(Value(d), format); }
std::string format_datetime(const DateTime& t, std::string_view format) { return format_value(Value(t), format); }

// --- typed numbers ---

std::optional<Decimal> parse_number_text(std::string_view text) {
    std::string_view s = trim_view(text);
    std::string clean;
    clean.reserve(s.size());
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) clean.push_back(s[i++]);
    // Integer part: digits, optionally grouped "1,234,567" (groups of three after the first).
    std::size_t group = 0;
    bool grouped = false;
    std::size_t int_digits = 0;
    for (; i < s.size() && s[i] != '.'; ++i) {
        char c = s[i];
        if (c == ',') {
            // The first group has one to three digits and each later one exactly three, so
            // "1234,567" fails at its comma and "12,34,567" at its second one.
            if (int_digits == 0 || (grouped && group != 3) || (!grouped && group > 3)) return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        clean.push_back(c);
        ++group;
        ++int_digits;
    }
    // The last group has no comma after it and is checked here: "1,23" is refused.
    if (grouped && group != 3) return std::nullopt;
    clean.append(s.substr(i));  // the point and the places: Decimal::parse checks them
    return Decimal::parse(clean);
}

// Returns the message for the first control character, or an empty text when there is none. Tab
// and line breaks count as control characters as well.
std::string control_char_refusal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = utf8_next(text, i);
        if (c >= 0x20 && c != 0x7F) continue;
        std::string name;
        switch (c) {
            case 0x09: name = "TAB（制表符）"; break;
            case 0x0A: name = "LF（换行符）"; break;
            case 0x0D: name = "CR（回车符）"; break;
            case 0x7F: name = "DEL"; break;
            default: {
                static const char hex[] = "0123456789ABCDEF";
                name = "U+00";
                // Only values below 0x20 get here, so two hex digits after "U+00" are enough: 0x1B
                // is "U+001B".
                name += hex[(c >> 4) & 0xF];
                name += hex[c & 0xF];
            }
        }
        return "控制字符“" + name + "”不能输入！";
    }
    return {};
}

std::string input_refusal(std::string_view text) {
    if (std::string why = control_char_refusal(text); !why.empty()) return why;
    std::string bad;
    if (!gbk_encodable(text, &bad)) return "字符“" + bad + "”不在GBK字符集中，不能输入！";
    return {};
}

// --- EditMask ---

namespace {

// The digits of a typed number as a field of `places` places holds it: rounded half away from
// zero to those places, without leading zeros ("" for zero); the value is digits × 10^-places.
// Reads a text still being typed as far as it goes ("12,3" gives 123, "-" gives zero).
std::string held_digits(std::string_view s, int places, bool* negative) {
    std::string whole, fraction;
    bool point = false;
    *negative = !s.empty() && s.front() == '-';
    for (char c : s) {
        if (c == '.') point = true;
        if (!is_ascii_digit(char32_t(c))) continue;
        (point ? fraction : whole).push_back(c);
    }
    // Must be read before the fraction is cut to `places` on the next line. That line also pads:
    // "1.5" at 2 places becomes "150".
    const bool round_up = int(fraction.size()) > places && fraction[std::size_t(places)] >= '5';
    fraction.resize(std::size_t(places), '0');
    std::string digits = whole + fraction;
    if (round_up) {
        // Carries through the nines: "9.995" at 2 places goes "999", "000", "1000", which stands
        // for 10.00.
        std::size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) digits.insert(digits.begin(), '1');
        else ++digits[k - 1];
    }
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

// Whether a digit string without leading zeros is larger than another.
bool digits_above(const std::string& a, const std::string& b) {
    // Without leading zeros the longer string is the larger number, and strings of equal length
    // compare as text in number order.
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

}  // namespace

// Returns a copy of the mask with the range set. Both bounds are whole units and are themselves
// allowed, as digits_above() is strict. On a mask that is not a number the range has no effect.
EditMask EditMask::with_range(std::int64_t least, std::int64_t most) const {
    EditMask m = *this;
    m.m_ranged = m_kind == Kind::Number;
    m.m_least = least;
    m.m_most = most;
    return m;
}

// Returns the reason a typed number is refused, or an empty text. With `complete` false a text
// still being typed, such as "-" or "1,2", is let through unless its characters or its size
// already rule it out; with `complete` true it must also parse.
std::string EditMask::number_refusal(std::string_view typed, bool complete) const {
    if (m_kind != Kind::Number) return {};
    const std::string_view s = trim_view(typed);
    bool comma = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t c = utf8_next(s, i);
        // Full-width digits, points, commas and signs, as an input method types them.
        if ((c >= 0xFF10 && c <= 0xFF19) || c == 0xFF0E || c == 0xFF0C || c == 0xFF0D || c == 0xFF0B ||
            c == 0x3002)
            return "“" + std::string(s.substr(start, i - start)) + "”是全角字符，数值只能输入半角的数字、小数点和逗号！";
        if (c == ',') comma = true;
    }
    // The value is judged as the field will hold it, rounded to its places: 9999999999.995
    // becomes 10000000000.00, one digit more than the mask holds. No further key mends it.
    bool negative = false;
    const std::string held = held_digits(s, m_places, &negative);
    // `held` counts units of the last place, so the places are taken off its length: 0.05 at 2
    // places is "5", and 1 - 2 is raised to 0.
    const int digits = std::max(0, int(held.size()) - m_places);
    if (m_ranged) {
        // A whole-number range (a count a host value must hold) names the bound passed. A minus
        // sign where no negative value is allowed is refused at once.
        auto scaled = [&](std::int64_t bound) {
            const std::uint64_t magnitude = bound < 0 ? 0 - std::uint64_t(bound) : std::uint64_t(bound);
            // Brings a bound to the same units as `held`: 100 at 2 places is "10000". Zero is an
            // empty string, just as held_digits() gives it.
            return magnitude == 0 ? std::string() : std::to_string(magnitude) + std::string(std::size_t(m_places), '0');
        };
        // Among negative values the larger magnitude is the smaller number: with a least value of
        // -100, -101 is refused because "101" is above "100".
        const bool below = negative && (m_least >= 0 || digits_above(held, scaled(m_least)));
        const bool above = !negative && digits_above(held, scaled(m_most));
        if (below) return "数值不能小于" + format_decimal(Decimal(m_least, 0), m_text) + "！";
        if (above) return "数值不能超过" + format_decimal(Decimal(m_most, 0), m_text) + "！";
    } else if (digits > m_digits) {
        std::string most = std::to_string(m_digits);
        // Up to 18 digits the largest value fits 64 bits and is shown in the mask's own format: 4
        // digits and 2 places give 999999, that is 9999.99. Beyond that the message names the
        // number of digits instead.
        if (m_digits + m_places <= Decimal::max_scale) {
            std::int64_t all_nines = 1;
            for (int k = 0; k < m_digits + m_places; ++k) all_nines *= 10;
            most = format_decimal(Decimal(all_nines - 1, m_places), m_text);
        }
        return "数值的整数部分最多" + std::to_string(m_digits) + "位，不能超过" + most + "！";
    }
    if (!complete || s.empty() || parse_number_text(s)) return {};
    const std::string shown(s);
    if (comma)
        return "“" + shown + "”中的逗号只能用作千位分隔符（如1,234.50），小数点请输入“.”！";
    return "“" + shown + "”不是有效的数值！";
}

// Sorts a mask into number, date or text. Number masks keep only counts of digits and places. The
// others get three parallel lists with one entry per mask character: what it accepts, its literal
// text and its date field.
EditMask EditMask::parse(std::string_view mask) {
    EditMask m;
    m.m_text = std::string(mask);
    if (mask.empty()) return m;
    m.m_any = false;

    bool number_chars = true, number_mark = false;
    for (char c : mask) {
        if (c != '#' && c != '0' && c != ',' && c != '.') number_chars = false;
        if (c == '0' || c == ',' || c == '.') number_mark = true;
    }
    // A mask of # alone, such as "###", is not a number but a text of three digits; it takes a 0,
    // a comma or a point to make it one.
    if (number_chars && number_mark) {
        m.m_kind = Kind::Number;
        std::size_t point = mask.find('.');
        if (point != std::string_view::npos) m.m_places = int(mask.size() - point - 1);
        // Commas are not digits: "#,##0.00" has 4 digits and 2 places.
        for (char c : mask.substr(0, point)) m.m_digits += c == '#' || c == '0';
        return m;
    }
    std::string lowered = lower_ascii(mask);
    // "mm" or "ss" alone does not make a date mask; one of the pairs yy, dd or hh must be present.
    bool date = lowered.find("yy") != std::string::npos || lowered.find("dd") != std::string::npos ||
                lowered.find("hh") != std::string::npos;
    m.m_kind = date ? Kind::Date : Kind::String;
    bool seen_hour = false;
    std::size_t i = 0;
    while (i < mask.size()) {
        std::size_t start = i;
        char32_t c = utf8_next(mask, i);
        std::string ch(mask.substr(start, i - start));
        Slot slot = Slot::Literal;
        char field = 0;
        if (date) {
            char l = c < 0x80 ? lower(char(c)) : 0;
            if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
                slot = Slot::Digit;
                // An m before any h is the month and after one the minutes, so the order of the
                // fields in the mask matters.
                field = l == 'm' && seen_hour ? 'n' : l;  // 'n': minutes
                if (l == 'h') seen_hour = true;
            }
        } else if (c == '#') {
            slot = Slot::Digit;
        } else if (c == 'X' || c == 'x') {
            slot = Slot::Any;
        } else if (c == 'a') {
            slot = Slot::Alnum;
        }
        m.m_slots.push_back(slot);
        m.m_literals.push_back(slot == Slot::Literal ? ch : std::string());
        m.m_fields.push_back(field);
    }
    return m;
}

std::size_t EditMask::editable_count() const {
    std::size_t n = 0;
    for (Slot s : m_slots) n += s != Slot::Literal;
    return n;
}

bool EditMask::editable(std::size_t position) const {
    if (m_any || m_kind == Kind::Number) return true;
    return position < m_slots.size() && m_slots[position] != Slot::Literal;
}

// Judges one character by itself. In a number mask a second point passes here and is refused later
// by parse_number_text().
bool EditMask::accepts(std::size_t position, char32_t c) const {
    if (m_any) return true;
    if (m_kind == Kind::Number) {
        if (is_ascii_digit(c) || c == ',') return true;
        if (c == '-' || c == '+') return position == 0;
        return c == '.' && m_places > 0;
    }
    if (position >= m_slots.size()) return false;
    switch (m_slots[position]) {
        case Slot::Literal: return false;
        case Slot::Digit: return is_ascii_digit(c);
        case Slot::Alnum: return is_ascii_alnum(c);
        case Slot::Any: return c >= 0x20 && c != 0x7F;
    }
    return false;
}

// npos as the position means "from the start", and npos as the result means no editable position
// follows.
std::size_t EditMask::next_editable(std::size_t position) const {
    std::size_t k = position == std::string_view::npos ? 0 : position + 1;
    for (; k < m_slots.size(); ++k)
        if (m_slots[k] != Slot::Literal) return k;
    return std::string_view::npos;
}

// Reduces a text to the characters the mask accepts, without its literals. The other methods work
// on this form: "2024-05-01" in "yyyy-mm-dd" becomes "20240501".
std::string EditMask::filter(std::string_view typed) const {
    if (m_any) return std::string(typed);
    std::string out;
    std::size_t i = 0;
    if (m_kind == Kind::Number) {
        while (i < typed.size()) {
            std::size_t start = i;
            char32_t c = utf8_next(typed, i);
            // The position only says whether something was kept already, so a sign is accepted
            // just as the first kept character.
            if (accepts(out.empty() ? 0 : 1, c)) out.append(typed.substr(start, i - start));
        }
        return out;
    }
    std::size_t slot = next_editable(std::string_view::npos);
    while (i < typed.size() && slot != std::string_view::npos) {
        std::size_t start = i;
        char32_t c = utf8_next(typed, i);
        // A character that does not fit is skipped and the slot stays open for the next one. Once
        // the slots are full, the rest of the text is dropped.
        if (!accepts(slot, c)) continue;
        out.append(typed.substr(start, i - start));
        slot = next_editable(slot);
    }
    return out;
}

std::string EditMask::display(std::string_view typed, char32_t blank) const {
    if (m_any) return std::string(typed);
    if (m_kind == Kind::Number) {
        if (trim_view(typed).empty()) return {};
        auto d = parse_number_text(typed);
        // A text that is not a number yet is shown as typed, so nothing the user entered is lost.
        return d ? format_decimal(*d, m_text) : std::string(typed);
    }
    // Literals come from the mask, and slots without a character get `blank`: "2024" in
    // "yyyy-mm-dd" with '_' gives "2024-__-__".
    std::string f = filter(typed);
    std::string out;
    std::size_t i = 0;
    for (std::size_t k = 0; k < m_slots.size(); ++k) {
        if (m_slots[k] == Slot::Literal) {
            out += m_literals[k];
        } else if (i < f.size()) {
            std::size_t start = i;
            utf8_next(f, i);
            out.append(f, start, i - start);
        } else {
            utf8_append(out, blank);
        }
    }
    return out;
}

// The text to be stored: a text mask without its literals, a date with them, a number as plain
// digits at the mask's places, so "1,234.5" at 2 places gives "1234.50". A number that does not
// parse or fit comes back as typed.
std::string EditMask::value_text(std::string_view typed) const {
    switch (m_kind) {
        case Kind::String: return filter(typed);
        case Kind::Date: return filter(typed).empty() ? std::string() : display(typed);
        case Kind::Number: {
            if (trim_view(typed).empty()) return {};
            auto d = parse_number_text(typed);
            auto at_places = d ? d->rescaled_if_fits(m_places) : std::nullopt;
            return at_places ? at_places->str() : std::string(typed);
        }
    }
    return {};
}

// The reverse of value_text(): turns a stored value into the characters for the editable slots.
std::string EditMask::typed_from_value(std::string_view value) const {
    if (m_any || m_kind == Kind::Number) return std::string(value);
    if (m_kind == Kind::Date) {
        auto t = DateTime::parse(value);
        if (!t) t = DateTime::parse_date(std::string(value) + "-01");  // "yyyy-mm"
        if (!t) return filter(value);
        std::string out;
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            if (m_slots[k] == Slot::Literal) continue;
            // The k-th digit of its field, counted from the field's right end.
            char f = m_fields[k];
            // Finds the last slot of the same field. Literals have field 0, so they end the run.
            std::size_t end = k;
            while (end + 1 < m_slots.size() && m_fields[end + 1] == f) ++end;
            std::size_t from_right = end - k;
            int v = f == 'y' ? t->year() : f == 'm' ? t->month() : f == 'd' ? t->day() : f == 'h' ? t->hour()
                    : f == 'n'                                               ? t->minute()
                                                                             : t->second();
            // Moves the wanted digit to the units: for 2024 the first y of "yyyy" has three slots
            // to its right, and 2024 / 1000 is 2. A "yy" field gets 24 in the same way.
            for (std::size_t r = 0; r < from_right; ++r) v /= 10;
            out.push_back(char('0' + v % 10));
        }
        return out;
    }
    // A stored text that already holds the literals in place: take its editable characters.
    std::vector<std::string> chars = utf8_chars(value);
    if (chars.size() == m_slots.size()) {
        bool literals_match = true;
        std::string out;
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            if (m_slots[k] == Slot::Literal) literals_match &= chars[k] == m_literals[k];
            else out += chars[k];
        }
        // Taking the literals out matters where a slot accepts them: "AB-12" in "XX-XX" would
        // otherwise be filtered to "AB-1", with the dash in the third slot. A value whose literals
        // do not match is taken as stored without them.
        if (literals_match && editable_count() < m_slots.size()) return filter(out);
    }
    return filter(value);
}

std::optional<DateTime> EditMask::date_value(std::string_view typed) const {
    if (m_kind != Kind::Date) return std::nullopt;
    std::string f = filter(typed);
    // Each slot of a date mask holds one ASCII digit, so the byte count equals the number of
    // filled slots; a date only partly typed gives null.
    if (f.size() != editable_count()) return std::nullopt;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    bool has_month = false, has_day = false;
    std::size_t i = 0;
    for (std::size_t k = 0; k < m_slots.size(); ++k) {
        if (m_slots[k] == Slot::Literal) continue;
        int digit = f[i++] - '0';
        switch (m_fields[k]) {
            case 'y': y = y * 10 + digit; break;
            case 'm': mo = mo * 10 + digit, has_month = true; break;
            case 'd': d = d * 10 + digit, has_day = true; break;
            case 'h': h = h * 10 + digit; break;
            case 'n': mi = mi * 10 + digit; break;
            case 's': s = s * 10 + digit; break;
        }
    }
    // A mask without month or day stands for the first one: "yyyy-mm" with "202405" is 1 May 2024.
    // DateTime::make() refuses what is no date, such as 30 February.
    return DateTime::make(y, has_month ? mo : 1, has_day ? d : 1, h, mi, s);
}

}  // namespace rt
