// GBK next to our UTF-8 text: encode, decode and byte length.
// The conversions follow the C library's iconv "CP936" held to GBK proper: ASCII
// alone in one byte, every other character in two (lead 0x81-0xFE, trail
// 0x40-0xFE but 0x7F); the code page's one-byte "€" (0x80) is not GBK, so that
// a strict GBK or GB18030 reader takes every file written. Byte lengths are what
// limits, widths and padding count; a character GBK cannot hold is an error,
// never a guess.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// UTF-8 -> GBK. Fails on invalid UTF-8 or on the first character GBK cannot
// encode; `error` then names the character and its position.
std::optional<std::string> to_gbk(std::string_view utf8, std::string* error = nullptr);
// GBK -> UTF-8. Fails on a byte sequence that is not GBK (0x80 and 0xFF included).
// Table driven, like encoding.
std::optional<std::string> from_gbk(std::string_view gbk, std::string* error = nullptr);

// Bytes of the text in GBK (ASCII 1, any other character 2); null when the text
// is not valid UTF-8 or holds a character GBK cannot encode.
// Table driven: no iconv call after the first use.
std::optional<std::size_t> gbk_len(std::string_view utf8);
// Whether every character can be encoded; `first_bad` receives the first one
// that cannot (as UTF-8; an invalid byte is given as "\xNN").
bool gbk_encodable(std::string_view utf8, std::string* first_bad = nullptr);

// GBK bytes of one code point: 1 (ASCII) or 2, 0 when GBK cannot encode it.
int gbk_char_len(char32_t code_point);

// Appends to `out` a key whose byte order is the GBK byte order of the text (which puts the
// common Chinese characters in pinyin order). Never fails: the text's GBK bytes, with each
// character GBK cannot encode as 0xFF and its code point in three bytes, and each invalid
// UTF-8 byte as 0xFF 0x11 0x00 and the byte, so both sort after every GBK character.
void gbk_sort_key(std::string& out, std::string_view utf8);

}  // namespace rt
