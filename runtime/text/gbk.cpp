// GBK through iconv's code page 936, held to GBK proper. Encoding, byte lengths and decoding
// read two tables built once, lazily, by asking iconv about every code point of the Basic
// Multilingual Plane: the code page maps "€" to the single byte 0x80, which GBK proper lacks and
// strict readers refuse, so only ASCII bytes stand alone and a two-byte character must have a
// lead 0x81-0xFE and a trail 0x40-0x7E or 0x80-0xFE. Code page 936 has no character outside the
// BMP (the tests confirm iconv refuses them).
#include "runtime/text/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/text/strings.h"

namespace rt {

namespace {

constexpr const char* gbk_name = "CP936";

// The two-byte codes: lead 0x81-0xFE, trail 0x40-0xFE without 0x7F.
constexpr unsigned trails = 0xFF - 0x40;
constexpr unsigned pairs = (0xFF - 0x81) * trails;

bool gbk_pair(unsigned lead, unsigned trail) {
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}
unsigned pair_index(unsigned lead, unsigned trail) { return (lead - 0x81) * trails + (trail - 0x40); }

struct Table {
    std::uint8_t len[0x10000];    // GBK bytes of the code point; 0 = cannot encode
    std::uint16_t code[0x10000];  // the bytes: one in the low byte, or lead << 8 | trail
    std::uint16_t text[pairs];    // the code point of a two-byte code (pair_index); 0 = none
    std::string failure;          // why the table holds ASCII only (iconv unavailable)
};

Table* build_table() {
    auto* t = new Table();
    std::memset(t->len, 0, sizeof t->len);
    std::memset(t->text, 0, sizeof t->text);
    for (unsigned c = 0; c < 0x80; ++c) {
        t->len[c] = 1;
        t->code[c] = std::uint16_t(c);
    }
    iconv_t cd = iconv_open(gbk_name, "UTF-32LE");
    if (cd == iconv_t(-1)) {
        t->failure = std::string("GBK conversion is not available: ") + std::strerror(errno);
        return t;
    }
    for (unsigned c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8), 0, 0};
        char out[8];
        char* ip = reinterpret_cast<char*>(in);
        std::size_t il = 4;
        char* op = out;
        std::size_t ol = sizeof out;
        std::size_t r = iconv(cd, &ip, &il, &op, &ol);
        std::size_t n = std::size_t(op - out);
        const unsigned lead = static_cast<unsigned char>(out[0]);
        const unsigned trail = n == 2 ? static_cast<unsigned char>(out[1]) : 0;
        if (r == std::size_t(-1) || r != 0 || il != 0 || n != 2 || !gbk_pair(lead, trail) ||
            t->text[pair_index(lead, trail)] != 0) {
            // Refused, dropped, a single byte above ASCII (0x80 for "€"), a code outside GBK
            // proper, or a second character on the same code: not GBK.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        t->len[c] = 2;
        t->code[c] = std::uint16_t(lead << 8 | trail);
        t->text[pair_index(lead, trail)] = std::uint16_t(c);
    }
    iconv_close(cd);
    return t;
}

const Table& table() {
    static const Table* t = build_table();  // thread-safe initialisation, kept for the process
    return *t;
}

std::string describe(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    std::string s;
    utf8_append(s, c);
    return "“" + s + "”（" + buf + "）";
}

std::string hex_byte(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    return buf;
}

// Walks the text; calls on_char(code point, GBK length) for each character.
// Returns the byte offset of the first invalid or unencodable character, or npos.
template <typename F>
std::size_t walk(std::string_view s, const Table& t, F&& on_char) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            on_char(char32_t(b), 1);
            ++i;
            continue;
        }
        std::size_t start = i;
        bool valid = true;
        char32_t c = utf8_next(s, i, &valid);
        if (!valid || c >= 0x10000 || t.len[c] == 0) return start;
        on_char(c, int(t.len[c]));
    }
    return std::string_view::npos;
}

std::string failure_text(std::string_view s, std::size_t at, const Table& t) {
    std::size_t i = at;
    bool valid = true;
    char32_t c = utf8_next(s, i, &valid);
    if (!valid)
        return "第 " + std::to_string(at) + " 字节处不是有效的UTF-8编码（" + hex_byte(static_cast<unsigned char>(s[at])) + "）";
    std::string msg = "第 " + std::to_string(at) + " 字节处的字符" + describe(c) + "不在GBK字符集中";
    if (!t.failure.empty()) msg += "（" + t.failure + "）";
    return msg;
}

}  // namespace

int gbk_char_len(char32_t c) { return c < 0x10000 ? table().len[c] : 0; }

std::optional<std::size_t> gbk_len(std::string_view utf8) {
    // ASCII runs need no table.
    std::size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
    if (i == utf8.size()) return i;
    std::size_t n = i;
    const Table& t = table();
    if (walk(utf8.substr(i), t, [&](char32_t, int len) { n += std::size_t(len); }) != std::string_view::npos)
        return std::nullopt;
    return n;
}

void gbk_sort_key(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
    out.append(utf8.substr(0, i));
    if (i == utf8.size()) return;
    const Table& t = table();
    while (i < utf8.size()) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(char(b));
            ++i;
            continue;
        }
        bool valid = true;
        char32_t c = utf8_next(utf8, i, &valid);  // an invalid byte: one byte on
        if (!valid) {
            // 0xFF is no GBK lead byte; 0x11 lies past every code point's first byte.
            out.append({char(0xFF), char(0x11), char(0x00), char(b)});
        } else if (c < 0x10000 && t.len[c] == 2) {
            out.push_back(char(t.code[c] >> 8));
            out.push_back(char(t.code[c] & 0xFF));
        } else if (c < 0x10000 && t.len[c] == 1) {
            out.push_back(char(t.code[c]));
        } else {
            out.append({char(0xFF), char(c >> 16), char((c >> 8) & 0xFF), char(c & 0xFF)});
        }
    }
}

bool gbk_encodable(std::string_view utf8, std::string* first_bad) {
    const Table& t = table();
    std::size_t at = walk(utf8, t, [](char32_t, int) {});
    if (at == std::string_view::npos) return true;
    if (first_bad) {
        std::size_t i = at;
        bool valid = true;
        utf8_next(utf8, i, &valid);
        *first_bad = valid ? std::string(utf8.substr(at, i - at)) : hex_byte(static_cast<unsigned char>(utf8[at]));
    }
    return false;
}

std::optional<std::string> to_gbk(std::string_view utf8, std::string* error) {
    const Table& t = table();
    std::string out;
    out.reserve(utf8.size());
    std::size_t at = walk(utf8, t, [&](char32_t c, int len) {
        std::uint16_t code = c < 0x80 ? std::uint16_t(c) : t.code[c];
        if (len == 2) out.push_back(char(code >> 8));
        out.push_back(char(code & 0xFF));
    });
    if (at != std::string_view::npos) {
        if (error) *error = failure_text(utf8, at, t);
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> from_gbk(std::string_view gbk, std::string* error) {
    std::size_t i = 0;
    while (i < gbk.size() && static_cast<unsigned char>(gbk[i]) < 0x80) ++i;
    if (i == gbk.size()) return std::string(gbk);

    const Table& t = table();
    // Two bytes of GBK give at most three of UTF-8 (the BMP), one byte one.
    std::string out(gbk.size() + gbk.size() / 2 + 1, '\0');
    std::memcpy(out.data(), gbk.data(), i);
    char* o = out.data() + i;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    while (i < n) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            *o++ = char(lead);
            ++i;
            continue;
        }
        const bool cut = i + 1 == n;
        const unsigned trail = cut ? 0 : p[i + 1];
        const char32_t c = !cut && gbk_pair(lead, trail) ? t.text[pair_index(lead, trail)] : 0;
        if (c == 0) {
            if (error) {
                *error = "第 " + std::to_string(i) +
                         (cut && lead >= 0x81 && lead <= 0xFE ? " 字节处的GBK文本不完整（" : " 字节处不是有效的GBK编码（") +
                         hex_byte(static_cast<unsigned char>(lead)) + "）";
                if (!t.failure.empty()) *error += "（" + t.failure + "）";
            }
            return std::nullopt;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
        i += 2;
    }
    out.resize(std::size_t(o - out.data()));
    return out;
}

}  // namespace rt
