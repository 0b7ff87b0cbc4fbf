// UTF-8 walking, blank trimming, ASCII case and cuts by GBK bytes.
#include "runtime/text/strings.h"

#include <cstdint>

#include "runtime/text/gbk.h"

namespace rt {

// --- UTF-8 ---

char32_t utf8_next(std::string_view s, std::size_t& pos, bool* valid) {
    // A failure uses up exactly one byte, so callers' loops advance and the next byte is judged
    // afresh: E4 B8 followed by "A" gives two invalid bytes, then "A".
    auto bad = [&]() -> char32_t {
        ++pos;
        if (valid) *valid = false;
        return 0xFFFD;
    };
    // pos must be below s.size(); callers test that before each call.
    unsigned char b0 = static_cast<unsigned char>(s[pos]);
    if (valid) *valid = true;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t n;
    char32_t c;
    // The smallest code point that needs n bytes. Anything below it is an overlong form: C0 AF
    // decodes to 0x2F, under 0x80, and is refused.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return bad();
    }
    // Tested before the loop, which reads up to s[pos + n - 1].
    if (pos + n > s.size()) return bad();
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char b = static_cast<unsigned char>(s[pos + k]);
        if ((b & 0xC0) != 0x80) return bad();
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return bad();
    pos += n;
    return c;
}

std::size_t utf8_char_size(std::string_view s, std::size_t pos) {
    std::size_t p = pos;
    utf8_next(s, p);
    return p - pos;
}

void utf8_append(std::string& out, char32_t c) {
    // The first fitting branch gives the shortest form, the one utf8_next accepts: U+20AC takes
    // three bytes, E2 82 AC.
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

bool utf8_valid(std::string_view s) {
    std::size_t i = 0;
    // utf8_next sets ok anew on each call, so the loop has to stop at the first false or a later
    // good character would hide it. Empty text is valid.
    bool ok = true;
    while (i < s.size() && ok) utf8_next(s, i, &ok);
    return ok;
}

std::size_t utf8_count(std::string_view s) {
    std::size_t i = 0, n = 0;
    // An invalid byte counts as one character, so the result equals the size of utf8_chars(s).
    while (i < s.size()) {
        utf8_next(s, i);
        ++n;
    }
    return n;
}

std::vector<std::string> utf8_chars(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        utf8_next(s, i);
        // An invalid byte becomes an element of its own, unchanged, so joining the elements gives
        // back s.
        out.emplace_back(s.substr(start, i - start));
    }
    return out;
}

// --- blanks and case ---

std::string_view trim_view(std::string_view s) {
    // The b < e tests keep an all-blank text from running past its ends; it gives an empty view.
    // The result points into the caller's bytes and must not outlive them.
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

std::string ltrim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return std::string(s.substr(b));
}

std::string rtrim(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return std::string(s.substr(0, e));
}

// Bytes below 0x80 are whole characters in UTF-8, so a byte loop is character-aware.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool all_ascii_digits(std::string_view s) {
    for (char c : s)
        if (!is_ascii_digit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool all_ascii_alnum(std::string_view s) {
    for (char c : s)
        if (!is_ascii_alnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// --- cuts by GBK bytes ---

namespace {

// GBK width of the character at s[pos]; moves pos past it.
std::size_t next_width(std::string_view s, std::size_t& pos) {
    unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ++pos;
        return 1;
    }
    bool valid = true;
    char32_t c = utf8_next(s, pos, &valid);
    // utf8_next has moved on one byte here, so width and bytes consumed agree.
    if (!valid) return 1;
    int n = gbk_char_len(c);
    // gbk_char_len gives 0 for a character GBK lacks. Passing that on would let left_bytes take
    // such characters without limit.
    return n ? std::size_t(n) : 2;
}

}  // namespace

std::size_t gbk_width(std::string_view s) {
    std::size_t i = 0, n = 0;
    while (i < s.size()) n += next_width(s, i);
    return n;
}

std::string left_bytes(std::string_view s, std::size_t n) {
    std::size_t i = 0, used = 0;
    while (i < s.size()) {
        // Measured on a copy, so that i stays on the last boundary that fits when the loop breaks.
        std::size_t p = i;
        std::size_t w = next_width(s, p);
        // Stops at the first character that does not fit, even if a narrower one follows: "a中b"
        // with n = 2 gives "a", since "中" would bring it to 3.
        if (used + w > n) break;
        used += w;
        i = p;
    }
    return std::string(s.substr(0, i));
}

std::string right_bytes(std::string_view s, std::size_t n) {
    // Widths can only be read forwards, so the text is measured once and then shortened from the
    // front. "中a中" is 5 bytes wide; for n = 4 the first "中" goes and 3 bytes remain.
    std::size_t total = gbk_width(s);
    if (total <= n) return std::string(s);
    // Skip whole characters from the start until the rest fits.
    std::size_t i = 0, skipped = 0;
    while (i < s.size() && total - skipped > n) skipped += next_width(s, i);
    return std::string(s.substr(i));
}

std::string mid_bytes(std::string_view s, std::size_t start, std::size_t n) {
    if (start == 0) start = 1;
    std::size_t first = start - 1;  // 0-based byte offset of the range
    // first + n could wrap round, so an open or oversized range ends at SIZE_MAX instead.
    std::size_t last = n == std::string_view::npos || n > SIZE_MAX - first ? SIZE_MAX : first + n;  // one past
    std::size_t i = 0, offset = 0, from = std::string_view::npos, to = 0;
    while (i < s.size()) {
        std::size_t p = i;
        std::size_t w = next_width(s, p);
        // offset counts GBK bytes while i and p count UTF-8 bytes. For "中文ab" with start 2 and n 4
        // the range is 1 to 5: "中" begins at 0 and is skipped, "文" (2-4) and "a" (4-5) are kept,
        // "b" would end at 6 and breaks the loop.
        if (offset >= first) {
            if (offset + w > last) break;
            if (from == std::string_view::npos) from = i;
            to = p;
        }
        offset += w;
        i = p;
    }
    // No character lay wholly inside the range, so from and to mark nothing to cut.
    if (from == std::string_view::npos) return {};
    return std::string(s.substr(from, to - from));
}

std::string pad_right(std::string_view s, std::size_t n) {
    std::size_t w = gbk_width(s);
    std::string out(s);
    // The test also guards the unsigned n - w, which would wrap for a text wider than n.
    if (w < n) out.append(n - w, ' ');
    return out;
}

std::string quoted_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace rt
