/*
 * Works out caret moves and edits of a one-line text in characters, turning them into byte offsets
 * only to cut. caret_key sees numbers alone and changes no text: for Backspace and Delete it
 * returns the span to erase. chars_of and replace_chars find both ends of their cut with
 * char_offset, which walks from the start of the text.
 */
#include "runtime/ui/caret.h"

#include <algorithm>

#include "runtime/text/strings.h"

namespace rt::ui {

std::optional<TextSpan> caret_key(Key k, TextSpan sel, std::size_t count) {
    // start is clamped first so that count - start cannot wrap: start 9, length 4 in a text of 5
    // becomes 5 and 0.
    sel.start = std::min(sel.start, count);
    sel.length = std::min(sel.length, count - sel.start);
    const std::size_t caret = sel.end();
    switch (k) {
    case Key::Home: return TextSpan{0, 0};
    case Key::End: return TextSpan{count, 0};
    case Key::Left: return TextSpan{sel.length ? sel.start : (caret ? caret - 1 : 0), 0};
    case Key::Right: return TextSpan{sel.length ? caret : std::min(caret + 1, count), 0};
    case Key::Backspace:
        if (sel.length) return sel;
        return caret ? TextSpan{caret - 1, 1} : TextSpan{0, 0};
    case Key::Delete:
        if (sel.length) return sel;
        return TextSpan{caret, caret < count ? 1u : 0u};
    default: return std::nullopt;
    }
}

std::size_t char_offset(std::string_view s, std::size_t index) {
    std::size_t pos = 0;
    // An invalid byte counts as one character, as in utf8_count.
    for (std::size_t i = 0; i < index && pos < s.size(); ++i) pos += rt::utf8_char_size(s, pos);
    return std::min(pos, s.size());
}

std::string chars_of(std::string_view s, TextSpan span) {
    const std::size_t a = char_offset(s, span.start);
    const std::size_t b = char_offset(s, span.end());
    return std::string(s.substr(a, b - a));
}

std::string replace_chars(std::string_view s, TextSpan span, std::string_view insert) {
    const std::size_t a = char_offset(s, span.start);
    const std::size_t b = char_offset(s, span.end());
    std::string out;
    out.reserve(s.size() - (b - a) + insert.size());
    out.append(s.substr(0, a)).append(insert).append(s.substr(b));
    return out;
}

}  // namespace rt::ui
