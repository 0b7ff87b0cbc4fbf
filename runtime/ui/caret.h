// The caret of a one-line text, shared by the single-line edits and the data windows' edit
// control: positions are characters (never a part of a UTF-8 character).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/ui/control.h"

namespace rt::ui {

// A selection in a text, in characters from 0; the caret stands at its end.
struct TextSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t end() const { return start + length; }
    bool operator==(const TextSpan&) const = default;
};

// What a caret key does to the selection `sel` of a text of `count` characters:
// Home/End/Left/Right give the new selection (empty: the caret alone; Left and Right on a
// selection go to its start or end); Backspace and Delete give the span they erase (the
// selection, else the character before or after the caret; empty when there is none).
// Other keys: nullopt.
std::optional<TextSpan> caret_key(Key k, TextSpan sel, std::size_t count);

// Byte offset of character `index` in s (s.size() past the end).
std::size_t char_offset(std::string_view s, std::size_t index);
// The characters of `span`.
std::string chars_of(std::string_view s, TextSpan span);
// s with the characters of `span` replaced by `insert`.
std::string replace_chars(std::string_view s, TextSpan span, std::string_view insert);

}  // namespace rt::ui
