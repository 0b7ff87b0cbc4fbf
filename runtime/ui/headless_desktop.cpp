/*
 * Answers desktop calls from queued values and writes the outcome as transcript lines. A dialog
 * method pops the front of its own queue or takes a default, settles the result, and then passes
 * one line to record, so the transcript shows what the caller received. The name helpers supply
 * the spellings, and the button helpers translate between a button and its number in a box. The
 * last part holds the process-wide desktop pointer through which MessageBox reaches the installed
 * implementation.
 */
#include "runtime/ui/headless_desktop.h"

#include <algorithm>

#include "runtime/ui/window.h"

namespace rt::ui {

namespace {
constexpr std::pair<Answer, std::string_view> kAnswers[] = {
    {Answer::OK, "OK"}, {Answer::Cancel, "Cancel"}, {Answer::Yes, "Yes"}, {Answer::No, "No"}};

// The order here defines the button numbers: index 0 is button 1. button_at and button_number both
// read it, so the two directions agree; reordering a list changes what a caller's numeric result
// means.
std::vector<Answer> buttons_of(Buttons b) {
    switch (b) {
    case Buttons::OK: return {Answer::OK};
    case Buttons::OKCancel: return {Answer::OK, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    }
    // Reached for a value outside the enumerators; the list stays non-empty, so message_box can
    // still fall back on button 1.
    return {Answer::OK};
}

const char* kDefault = " (default)";
}  // namespace

std::optional<Answer> answer_from_name(std::string_view name) {
    for (auto& [a, n] : kAnswers)
        if (n == name) return a;
    return std::nullopt;
}

std::string_view answer_name(Answer a) {
    for (auto& [x, n] : kAnswers)
        if (x == a) return n;
    return {};
}

std::string_view icon_name(Icon i) {
    switch (i) {
    case Icon::Stop: return "stop";
    case Icon::Question: return "question";
    case Icon::Information: return "information";
    case Icon::Exclamation: return "exclamation";
    }
    return {};
}

std::string_view buttons_name(Buttons b) {
    switch (b) {
    case Buttons::OK: return "OK";
    case Buttons::OKCancel: return "OKCancel";
    case Buttons::YesNo: return "YesNo";
    case Buttons::YesNoCancel: return "YesNoCancel";
    }
    return {};
}

std::optional<Answer> button_at(Buttons b, int number) {
    auto all = buttons_of(b);
    if (number < 1 || number > static_cast<int>(all.size())) return std::nullopt;
    return all[number - 1];
}

// Cancel is 2 in OKCancel and 3 in YesNoCancel; in YesNo it gives 0, which message_box treats as a
// mismatch.
int button_number(Buttons b, Answer a) {
    auto all = buttons_of(b);
    auto it = std::find(all.begin(), all.end(), a);
    return it == all.end() ? 0 : static_cast<int>(it - all.begin()) + 1;
}

std::string escape_text(std::string_view text) {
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

void HeadlessDesktop::clear_queues() {
    m_answers.clear();
    m_printer.clear();
    m_print.clear();
    m_folder.clear();
}

void HeadlessDesktop::record(std::string line) {
    // The sink reads the line before it is moved into m_lines; afterwards the string's content is
    // gone.
    if (sink) sink(line);
    m_lines.push_back(std::move(line));
}

int HeadlessDesktop::message_box(std::string_view title, std::string_view text, Icon icon,
                                 Buttons buttons, int default_button) {
    int number = 0;
    bool by_default = true;
    if (!m_answers.empty()) {
        Answer a = m_answers.front();
        // The answer is used up even when it does not fit this box, so a mismatch does not carry
        // over to the next one.
        m_answers.pop_front();
        number = button_number(buttons, a);
        if (number) {
            by_default = false;
        } else if (on_mismatch) {
            on_mismatch("answer " + std::string(answer_name(a)) + " is not a button of " +
                        std::string(buttons_name(buttons)));
        }
    }
    // A default outside the box becomes button 1: default 3 on YesNo gives Yes. From here number
    // is in range, which the dereference of button_at below relies on.
    if (by_default) number = button_at(buttons, default_button) ? default_button : 1;
    record("box " + escape_text(title) + " | " + escape_text(text) + " | " +
           std::string(icon_name(icon)) + " | " + std::string(buttons_name(buttons)) + " | " +
           std::string(answer_name(*button_at(buttons, number))) + (by_default ? kDefault : ""));
    return number;
}

std::optional<std::string> HeadlessDesktop::folder_dialog(std::string_view title,
                                                          std::string_view /*initial*/) {
    bool by_default = m_folder.empty();
    std::optional<std::string> path;
    if (!by_default) {
        // A queued nullopt is a chosen cancel, logged without the default mark, unlike the cancel
        // of an empty queue.
        path = std::move(m_folder.front());
        m_folder.pop_front();
    }
    record("folder-dialog " + escape_text(title) + " → " + (path ? escape_text(*path) : "cancel") +
           (by_default ? kDefault : ""));
    return path;
}

bool HeadlessDesktop::printer_dialog(std::string_view /*job*/) {
    bool by_default = m_printer.empty();
    bool ok = true;
    if (!by_default) {
        ok = m_printer.front();
        m_printer.pop_front();
    }
    record(std::string("printer-dialog → ") + (ok ? "ok" : "cancel") + (by_default ? kDefault : ""));
    return ok;
}

bool HeadlessDesktop::print(const rt::print::Document& doc, std::string_view job) {
    bool by_default = m_print.empty();
    bool ok = true;
    if (!by_default) {
        ok = m_print.front();
        m_print.pop_front();
    }
    // The hook runs before record because the line names its file. Its failure turns a queued ok
    // into a fail; a queued fail stays a fail.
    const PrintOutput out = print_hook ? print_hook(doc, job, ok) : PrintOutput();
    if (out.failed) ok = false;
    record("print " + escape_text(job) + " → " + (ok ? "ok" : "fail") +
           (out.file.empty() ? "" : " " + out.file) + (by_default ? kDefault : ""));
    return ok;
}

void HeadlessDesktop::window_opened(Window& w) { record("open " + w.class_name()); }
void HeadlessDesktop::window_closed(Window& w) { record("close " + w.class_name()); }
void HeadlessDesktop::window_shown(Window&, bool) {}

void HeadlessDesktop::run_modal(Window& w) {
    if (modal_driver) modal_driver(w);
}

// ---- The installed desktop --------------------------------------------------------------------

namespace {
Desktop*& installed() {
    // A local static is set up on first use, so a call during static initialisation is already
    // valid.
    static Desktop* d = nullptr;
    return d;
}
HeadlessDesktop& builtin() {
    static HeadlessDesktop d;
    return d;
}
}  // namespace

Desktop& desktop() {
    Desktop* d = installed();
    return d ? *d : builtin();
}

Desktop* install_desktop(Desktop* d) {
    // nullptr comes back when the built-in desktop was in use; passing the result to a later
    // install_desktop restores the earlier state.
    Desktop* previous = installed();
    installed() = d;
    return previous;
}

int MessageBox(std::string_view title, std::string_view text, Icon icon, Buttons buttons,
               int default_button) {
    return desktop().message_box(title, text, icon, buttons, default_button);
}

}  // namespace rt::ui
