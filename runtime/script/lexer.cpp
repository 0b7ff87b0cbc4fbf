/*
 * Splits one script line into words in a single pass from left to right, keeping each word's
 * decoded text next to its byte range in the line as written. The line is checked as UTF-8 first,
 * and a fault leaves an empty word list with error set, so callers look at error before the words.
 */
#include "runtime/script/lexer.h"

namespace rt::script {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;  // truncated sequence
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses values that have a shorter encoding, surrogates and values past U+10FFFF: E0 80
        // AF decodes to 2F, below 800, and ED A0 80 to D800.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

Lexed split_words(std::string_view line, std::size_t from, std::size_t max_words) {
    line = without_cr(line);
    Lexed out;
    if (!valid_utf8(line)) {
        out.error = "the line is not UTF-8 text";
        return out;
    }
    std::size_t i = from;
    while (i < line.size() && blank(line[i])) ++i;
    // A # starts a comment only when the line is read from its beginning; from a later offset it
    // is an ordinary word, so the arguments of "type # 5" are # and 5.
    if (from == 0 && (i == line.size() || line[i] == '#')) return out;

    // Stopping at max_words leaves the rest unread, so with one word asked for, an unclosed quote
    // further on raises no error.
    while (i < line.size() && out.words.size() < max_words) {
        Word w;
        w.begin = i;
        if (line[i] == '"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    // A backslash at the very end leaves the word unclosed, which is reported
                    // below.
                    if (i + 1 >= line.size()) break;
                    const char e = line[i + 1];
                    switch (e) {
                        case '"': w.text += '"'; break;
                        case '\\': w.text += '\\'; break;
                        case 'r': w.text += '\r'; break;
                        case 'n': w.text += '\n'; break;
                        case 't': w.text += '\t'; break;
                        default:
                            out.words.clear();
                            out.error = std::string("unknown escape \\") + e + " in a quoted word";
                            return out;
                    }
                    i += 2;
                    continue;
                }
                w.text += c;
                ++i;
            }
            if (!closed) {
                out.words.clear();
                out.error = "a quoted word is not closed";
                return out;
            }
            if (i < line.size() && !blank(line[i])) {
                out.words.clear();
                out.error = "a quoted word runs into the next word";
                return out;
            }
        } else {
            while (i < line.size() && !blank(line[i])) w.text += line[i++];
            // Only the bare form is null; "<null>" in quotes stays text. A quote inside a bare
            // word is an ordinary character.
            w.is_null = w.text == "<null>";
            if (w.is_null) w.text.clear();
        }
        // One past the last byte, closing quote included: "a b" starting at 5 spans 5..10.
        w.end = i;
        out.words.push_back(std::move(w));
        while (i < line.size() && blank(line[i])) ++i;
    }
    return out;
}

// For "  sql  select 1" the result is 7; with nothing after the first word it is the length of the
// line without its trailing CR.
std::size_t rest_after_first_word(std::string_view line) {
    line = without_cr(line);
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    while (i < line.size() && !blank(line[i])) ++i;
    while (i < line.size() && blank(line[i])) ++i;
    return i;
}

}  // namespace rt::script
