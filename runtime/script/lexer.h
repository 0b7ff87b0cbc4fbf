// The words of one operator-script line.
// A line is UTF-8 text; words are separated by blanks (space or TAB). A word may be written in
// double quotes with the escapes \" \\ \r \n \t; the bare word <null> stands for null. Blank lines
// and lines whose first non-blank character is '#' hold no command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt::script {

struct Word {
    std::string text;     // the word with its quotes removed and escapes resolved
    bool is_null = false; // the bare word <null>
    bool quoted = false;
    std::size_t begin = 0;  // byte offsets of the word as written in the line, quotes included
    std::size_t end = 0;
};

struct Lexed {
    std::vector<Word> words;  // empty for a blank or comment line
    std::string error;        // non-empty when the line is malformed
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(std::string_view text);

// Splits a line (without its line break; a trailing CR is ignored) into words, starting at byte
// offset `from` and stopping after `max_words` words.
Lexed split_words(std::string_view line, std::size_t from = 0, std::size_t max_words = SIZE_MAX);

// The offset just past the first word and the blanks after it: where a command that takes the rest
// of its line as written (sql) finds its argument.
std::size_t rest_after_first_word(std::string_view line);

}  // namespace rt::script
