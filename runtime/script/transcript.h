// The transcript of an operator script: one line per event, in the order the events happen.
// Texts are written with CR, LF and TAB as \r, \n and \t so that every event stays on one line.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace rt::script {

// CR, LF and TAB written as \r, \n and \t; everything else as it is.
std::string escape(std::string_view text);

class Transcript {
public:
    // Lines go to `out`, or to nowhere when it is null.
    explicit Transcript(std::ostream* out = nullptr) : m_out(out) {}

    // Writes one event line (escaped here) and flushes it, unless the transcript is closed.
    void line(std::string_view text);

    // Every line written is also handed here (tests collect them).
    std::function<void(const std::string&)> on_line;

    // After a script stops nothing more is written: events raised while windows unwind are not
    // part of what the script did.
    void close() { m_closed = true; }
    bool closed() const { return m_closed; }

private:
    std::ostream* m_out = nullptr;
    bool m_closed = false;
};

}  // namespace rt::script
