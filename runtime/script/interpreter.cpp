/*
 * Splits a script into lines and runs them one command at a time: run calls step, step calls
 * execute, and execute looks the command up, echoes the line and calls it. The cursor m_next is
 * shared with run_while, so lines taken by a modal window inside a command are not run again by
 * the outer loop. Errors arrive as exceptions that step catches; after the first one m_stopped
 * stays set and further steps return false. load has to come before run.
 */
#include "runtime/script/interpreter.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace rt::script {

// The lexer empties the text of a bare <null>, so without this check null would pass for an empty
// string.
const std::string& Call::text(std::size_t i, std::string_view what) const {
    const Word& w = word(i);
    if (w.is_null) fail(std::string(what) + " cannot be <null>");
    return w.text;
}

std::int64_t Call::integer(std::size_t i, std::string_view what) const {
    const std::string& t = text(i, what);
    std::string_view digits = t;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // from_chars stops at the first character it cannot use, so "12x" leaves end short of the last
    // digit's end; a value beyond 64 bits sets ec. Both are refused.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        fail(std::string(what) + " must be a whole number, not \"" + t + "\"");
    return v;
}

void Call::print(std::string_view line) const { m_script.transcript().line(line); }

void Call::fail(std::string reason) const { throw Error{std::move(reason)}; }

// A running command must not replace its own entry, since execute still works through a reference
// to it; std::map keeps that reference valid when other names are added.
void Interpreter::add(std::string name, Command command) {
    m_commands.insert_or_assign(std::move(name), std::move(command));
}

bool Interpreter::has(std::string_view name) const { return m_commands.find(name) != m_commands.end(); }

void Interpreter::load(std::string_view text) {
    m_lines.clear();
    m_next = 0;
    std::size_t start = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;  // a byte-order mark some editors write
    // Blank lines are kept so that index + 1 is the line number; a final LF adds no extra line.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_lines.emplace_back(line);
        start = end + 1;
    }
}

int Interpreter::run() {
    while (step()) {
    }
    stop_on_deferred();
    m_transcript.close();
    return m_stopped ? 2 : 0;
}

bool Interpreter::step() {
    if (m_stopped || stop_on_deferred()) return false;
    while (m_next < m_lines.size()) {
        const std::size_t index = m_next++;
        const std::string& line = m_lines[index];
        const int number = static_cast<int>(index) + 1;
        // A malformed line has no words either, so the error test keeps it from being skipped as
        // blank and execute gets to report it.
        Lexed first = split_words(line, 0, 1);
        if (first.error.empty() && first.words.empty()) continue;  // blank or comment
        ++m_depth;
        const int outer_line = std::exchange(m_line, number);
        try {
            execute(line, number);
        } catch (const Error& e) {
            stop_with_error(number, e.reason);
        } catch (const Halt&) {
            // A nested loop below this command found the script at its end (or stopped).
            stop_on_deferred();
        }
        m_line = outer_line;
        --m_depth;
        return !m_stopped;
    }
    return false;
}

void Interpreter::run_while(const std::function<bool()>& still_open) {
    while (still_open()) {
        // An error inside the window is caught by the inner step, which returns false; Halt then
        // carries the stop out through the command that opened the window.
        if (!step()) {
            m_transcript.close();  // the windows stay as they are; nothing more is recorded
            throw Halt{};
        }
    }
}

void Interpreter::execute(const std::string& line, int number) {
    Lexed lexed = split_words(line, 0, 1);
    if (!lexed.error.empty()) {
        m_transcript.line("> " + line);
        throw Error{lexed.error};
    }
    const std::string name = lexed.words.front().text;
    auto found = m_commands.find(name);
    if (found == m_commands.end() || lexed.words.front().quoted) {
        m_transcript.line("> " + line);
        throw Error{"unknown command \"" + name + "\""};
    }
    const Command& command = found->second;

    std::vector<Word> args;
    if (command.raw_rest) {
        const std::size_t from = rest_after_first_word(line);
        std::string_view rest = std::string_view(line).substr(from);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        if (!rest.empty()) {
            Word w;
            w.text = std::string(rest);
            w.begin = from;
            w.end = from + rest.size();
            args.push_back(std::move(w));
        }
    } else {
        Lexed rest = split_words(line, lexed.words.front().end);
        if (!rest.error.empty()) {
            // A malformed line of a command with secret words may hold a password anywhere.
            const std::string shown = command.secret ? line.substr(0, lexed.words.front().end) + " ***" : line;
            m_transcript.line("> " + shown);
            throw Error{rest.error};
        }
        args = std::move(rest.words);
    }
    Call call(*this, name, std::move(args), number);

    // The echo: the line as written, with secret words replaced.
    std::string echo = line;
    if (command.secret) {
        std::vector<std::size_t> secret = command.secret(call);
        std::sort(secret.begin(), secret.end());
        // Right to left, because *** may differ in length from the word it replaces and shift what
        // follows: with words at 6..9 and 10..12, changing the later one first keeps 6..9 valid.
        // Each index must be listed once.
        for (auto it = secret.rbegin(); it != secret.rend(); ++it) {
            // The argument count is checked only after the echo, so the list may name words that
            // are not there.
            if (*it >= call.size()) continue;
            const Word& w = call.word(*it);
            echo.replace(w.begin, w.end - w.begin, "***");
        }
    }
    m_transcript.line("> " + echo);

    const int n = static_cast<int>(call.size());
    if (n < command.min_args || (command.max_args >= 0 && n > command.max_args))
        throw Error{"usage: " + command.usage};
    command.run(call);
    stop_on_deferred();
}

bool Interpreter::stop_on_deferred() {
    if (m_stopped || m_deferred.empty()) return false;
    stop_with_error(m_deferred_line, std::exchange(m_deferred, {}));
    return true;
}

void Interpreter::stop_with_error(int number, const std::string& reason) {
    m_stopped = true;
    m_error_line = number;
    m_error_reason = reason;
    // Written before close, which would silence it.
    m_transcript.line("error " + std::to_string(number) + ": " + reason);
    m_transcript.close();
    if (on_error) on_error(number, reason);
}

}  // namespace rt::script
