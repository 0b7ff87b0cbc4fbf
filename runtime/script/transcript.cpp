/*
 * Writes each script event as one escaped line to the stream and then hands the same escaped text
 * to on_line; once closed, it does neither.
 */
#include "runtime/script/transcript.h"

namespace rt::script {

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

void Transcript::line(std::string_view text) {
    if (m_closed) return;
    std::string escaped = escape(text);
    if (m_out) {
        *m_out << escaped << '\n';
        // Flushed per line so that the events so far are out if the program dies mid-script.
        m_out->flush();
    }
    if (on_line) on_line(escaped);
}

}  // namespace rt::script
