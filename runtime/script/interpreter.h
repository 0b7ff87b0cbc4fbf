// The operator-script interpreter: reads a script line by line, echoes each command into the
// transcript and runs it from a table of commands. The table is open: the runtime adds the window
// commands, the host program adds its own (sql, login, call, ...).
//
// A command that finds fault calls Call::fail; the interpreter then writes "error LINE: REASON"
// and the script stops. A modal window opened from inside a command takes the following lines
// through run_while(); when the script ends or stops while such a window is open, run_while()
// unwinds to run() by throwing Halt, leaving the windows as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/script/lexer.h"
#include "runtime/script/transcript.h"

namespace rt::script {

class Interpreter;

// Raised by Call::fail; caught by the interpreter.
struct Error {
    std::string reason;
};

// Unwinds from a nested loop to run() once the script has ended or stopped.
struct Halt {};

// One command being run: its arguments and the means to report.
class Call {
public:
    Call(Interpreter& script, std::string name, std::vector<Word> args, int line)
        : m_script(script), m_name(std::move(name)), m_args(std::move(args)), m_line(line) {}

    Interpreter& script() const { return m_script; }
    const std::string& name() const { return m_name; }
    int line() const { return m_line; }

    std::size_t size() const { return m_args.size(); }
    const Word& word(std::size_t i) const { return m_args.at(i); }
    const std::vector<Word>& words() const { return m_args; }
    // The argument as text; <null> is refused with a clear reason.
    const std::string& text(std::size_t i, std::string_view what = "argument") const;
    // The argument as a whole number (decimal digits, optional sign).
    std::int64_t integer(std::size_t i, std::string_view what = "argument") const;

    // Writes a transcript line (escaped by the transcript).
    void print(std::string_view line) const;
    [[noreturn]] void fail(std::string reason) const;

private:
    Interpreter& m_script;
    std::string m_name;
    std::vector<Word> m_args;
    int m_line;
};

struct Command {
    std::string usage;     // how the command is written, for the error on a wrong argument count
    int min_args = 0;
    int max_args = 0;      // -1: any number
    bool raw_rest = false; // the one argument is the rest of the line as written (sql)
    std::function<void(Call&)> run;
    // The arguments echoed as *** (passwords), decided just before the command runs.
    std::function<std::vector<std::size_t>(const Call&)> secret;
};

class Interpreter {
public:
    explicit Interpreter(Transcript& transcript) : m_transcript(transcript) {}

    // Adds or replaces a command.
    void add(std::string name, Command command);
    bool has(std::string_view name) const;

    // The script's text; lines end with LF (a CR before it is ignored).
    void load(std::string_view text);

    // Runs the script to its end or its first error: 0 when it ran to the end, 2 on an error.
    int run();

    // Runs the next command. False when there is none left or the script has stopped.
    bool step();

    // For a modal window: runs the following lines while `still_open()` holds. Throws Halt when the
    // script ends or stops first.
    void run_while(const std::function<bool()>& still_open);

    // A fault found while a command runs but outside its own code (a queued answer that fits no
    // button of the box that took it): the command finishes, then the script stops with the
    // first such reason at that command's line. No later line runs, not even the lines of a
    // modal window that the command opens after the fault.
    void defer_error(std::string reason) {
        if (m_deferred.empty()) m_deferred = std::move(reason), m_deferred_line = m_line;
    }

    bool stopped() const { return m_stopped; }
    int error_line() const { return m_error_line; }
    const std::string& error_reason() const { return m_error_reason; }
    Transcript& transcript() { return m_transcript; }
    int depth() const { return m_depth; }

    // Told of a script error (the host program writes it to standard error).
    std::function<void(int line, const std::string& reason)> on_error;

private:
    void execute(const std::string& line, int number);
    void stop_with_error(int number, const std::string& reason);
    // Stops the script on a deferred fault; true when there was one.
    bool stop_on_deferred();

    Transcript& m_transcript;
    std::map<std::string, Command, std::less<>> m_commands;
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
    int m_depth = 0;
    bool m_stopped = false;
    int m_error_line = 0;
    std::string m_error_reason;
    int m_line = 0;  // the line of the innermost command running
    std::string m_deferred;
    int m_deferred_line = 0;
};

}  // namespace rt::script
