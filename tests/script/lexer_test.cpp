/*
 * Checks the script lexer by comparing text: each line of a table goes through split_words, shown
 * turns the result into one string, and that string must equal the expected one. Two further tests
 * pin the byte offsets kept with each word and the escaping done for the transcript.
 */
#include <gtest/gtest.h>

#include "runtime/script/lexer.h"
#include "runtime/script/transcript.h"

using rt::script::split_words;

namespace {

// The words as one string: each word in [], null as {null}.
std::string shown(const rt::script::Lexed& l) {
    // An error hides the words, so the error rows of the table say nothing about words split
    // before it.
    if (!l.error.empty()) return "error: " + l.error;
    std::string s;
    // The braces keep a bare <null> apart from a quoted one, which is plain text and shows as
    // [<null>].
    for (const auto& w : l.words) s += w.is_null ? "{null}" : "[" + w.text + "]";
    return s;
}

}  // namespace

TEST(Lexer, SplitsWords) {
    struct Case {
        const char* line;
        const char* words;
    } cases[] = {
        {"", ""},
        {"   \t ", ""},
        {"# a comment \"unclosed", ""},
        {"   # indented comment", ""},
        {"click cb_ok", "[click][cb_ok]"},
        {"  type\t 中文  ", "[type][中文]"},
        {"set gs_x <null>", "[set][gs_x]{null}"},
        {"set gs_x \"<null>\"", "[set][gs_x][<null>]"},
        {"type \"\"", "[type][]"},
        {"type \"a b\" c", "[type][a b][c]"},
        {R"(type "q\"b\\s\r\n\t")", "[type][q\"b\\s\r\n\t]"},
        {"type a\"b", "[type][a\"b]"},  // a quote inside a bare word is an ordinary character
        {"click x\r", "[click][x]"},
        {"a # not a comment", "[a][#][not][a][comment]"},
        {R"(type "abc)", "error: a quoted word is not closed"},
        {R"(type "ab\)", "error: a quoted word is not closed"},
        {R"(type "a\x")", "error: unknown escape \\x in a quoted word"},
        {R"(type "a"b)", "error: a quoted word runs into the next word"},
        {"type \xE4\xB8", "error: the line is not UTF-8 text"},
        {"type \xC0\xAF", "error: the line is not UTF-8 text"},        // overlong '/'
        {"type \xED\xA0\x80", "error: the line is not UTF-8 text"},    // surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(shown(split_words(c.line)), c.words) << c.line;
}

TEST(Lexer, WordOffsetsCoverTheWordAsWritten) {
    const std::string line = R"(login  admin "p w\"d")";
    auto l = split_words(line);
    ASSERT_EQ(l.words.size(), 3u);
    // Offsets count bytes and end is one past the word: admin is 7 to 12. The quoted word is 13 to
    // 21, its quotes and backslash included.
    EXPECT_EQ(line.substr(l.words[1].begin, l.words[1].end - l.words[1].begin), "admin");
    EXPECT_EQ(line.substr(l.words[2].begin, l.words[2].end - l.words[2].begin), R"("p w\"d")");
    // The blanks on both sides of sql are skipped: 2 + 3 + 3 = 8, where select starts.
    EXPECT_EQ(rt::script::rest_after_first_word("  sql   select 1 "), 8u);
}

TEST(Transcript, EscapesLineBreaksAndTabsOnly) {
    EXPECT_EQ(rt::script::escape("a\r\nb\tc\\d 中"), "a\\r\\nb\\tc\\d 中");
}
