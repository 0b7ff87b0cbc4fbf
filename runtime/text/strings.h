// Text helpers on UTF-8 strings with the measures the windows use: blanks are
// ASCII 0x20 only, case conversion touches ASCII letters only, and lengths,
// cuts and padding count GBK bytes without ever splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Blanks (0x20) only; tabs, newlines and full-width blanks stay.
std::string trim(std::string_view s);
std::string ltrim(std::string_view s);
std::string rtrim(std::string_view s);
std::string_view trim_view(std::string_view s);

// Upper case of the ASCII letters; every other character (full-width letters,
// Chinese) unchanged.
std::string upper_ascii(std::string_view s);
std::string lower_ascii(std::string_view s);

// Cuts by GBK bytes that keep whole characters only. A character GBK cannot
// encode counts 2 bytes here; an invalid UTF-8 byte counts 1 (these cuts never
// fail: callers that must refuse such text check gbk_encodable first).
// The longest start of at most n bytes.
std::string left_bytes(std::string_view s, std::size_t n);
// The longest end of at most n bytes.
std::string right_bytes(std::string_view s, std::size_t n);
// The characters lying wholly within bytes start .. start+n-1 (start 1-based):
// a character cut by either edge is left out. start 0 is taken as 1.
std::string mid_bytes(std::string_view s, std::size_t start,
                      std::size_t n = std::string_view::npos);
// The text with blanks appended up to n GBK bytes; a longer text unchanged.
std::string pad_right(std::string_view s, std::size_t n);
// GBK bytes of the text counted as the cuts count them (never fails).
std::size_t gbk_width(std::string_view s);

// UTF-8 characters.
// Decodes the character at `pos` and moves `pos` past it. An invalid sequence
// (overlong, surrogate, beyond U+10FFFF, cut short) gives U+FFFD and moves one byte.
char32_t utf8_next(std::string_view s, std::size_t& pos, bool* valid = nullptr);
// Byte length of the character starting at s[pos] (1 for an invalid byte).
std::size_t utf8_char_size(std::string_view s, std::size_t pos);
void utf8_append(std::string& out, char32_t code_point);
bool utf8_valid(std::string_view s);
std::size_t utf8_count(std::string_view s);  // number of characters
std::vector<std::string> utf8_chars(std::string_view s);

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
bool all_ascii_digits(std::string_view s);  // "" is true
bool all_ascii_alnum(std::string_view s);   // "" is true

// A name as an SQL quoted identifier: in double quotes, an inner quote doubled.
std::string quoted_identifier(std::string_view name);

}  // namespace rt
