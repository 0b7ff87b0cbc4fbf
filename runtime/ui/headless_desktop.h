// The headless desktop: answers every dialog from queues filled beforehand (an operator
// script, a test) and records every event as a transcript line. A dialog with no queued
// answer takes its default (a message box its default button, the printer dialog ok, a print
// ok, the folder dialog cancel) and its line says " (default)".
//
// Transcript lines (texts with CR, LF and TAB written as \r, \n, \t):
//   open WINDOW | close WINDOW
//   box TITLE | TEXT | ICON | BUTTONS | ANSWER[ (default)]
//   printer-dialog → ok|cancel[ (default)]
//   print JOB → ok|fail[ FILE][ (default)]
//   folder-dialog TITLE → PATH|cancel[ (default)]
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/desktop.h"

namespace rt::ui {

// A message-box button by the name the transcript uses.
enum class Answer { OK, Cancel, Yes, No };
std::optional<Answer> answer_from_name(std::string_view name);  // "OK", "Cancel", "Yes", "No"
std::string_view answer_name(Answer a);
std::string_view icon_name(Icon i);        // stop, question, information, exclamation
std::string_view buttons_name(Buttons b);  // OK, OKCancel, YesNo, YesNoCancel
// The button at a 1-based number of that box (nullopt out of range), and back (0 if absent).
std::optional<Answer> button_at(Buttons b, int number);
int button_number(Buttons b, Answer a);
// CR, LF and TAB as \r, \n, \t.
std::string escape_text(std::string_view text);

class HeadlessDesktop : public Desktop {
public:
    // ---- Answers, each consumed by the next dialog of its kind --------------------------------
    void queue_answer(Answer a) { m_answers.push_back(a); }
    void queue_printer(bool ok) { m_printer.push_back(ok); }
    void queue_print(bool ok) { m_print.push_back(ok); }
    void queue_folder(std::optional<std::string> path) { m_folder.push_back(std::move(path)); }
    // The screen size in pixels from now on; nullopt makes reading it fail. Default 1024 x 768.
    void set_screen(std::optional<Size> pixels) { m_screen = pixels; }
    void clear_queues();
    std::size_t pending_answers() const { return m_answers.size(); }

    // ---- Transcript -----------------------------------------------------------------------------
    // Every line goes to the sink (when set) and into lines().
    std::function<void(const std::string& line)> sink;
    const std::vector<std::string>& lines() const { return m_lines; }
    void clear_lines() { m_lines.clear(); }

    // ---- Hooks ------------------------------------------------------------------------------------
    // What a print hook made of a job: the file written ("" for none), and whether writing the
    // job's output failed, which fails the print: a print counts only once its output is
    // written.
    struct PrintOutput {
        PrintOutput(std::string written = {}) : file(std::move(written)) {}
        std::string file;
        bool failed = false;
    };
    // Writes the printed document (listing, PDF). Called for every print, ok or failed as the
    // queue says.
    std::function<PrintOutput(const rt::print::Document& doc, std::string_view job, bool ok)>
        print_hook;
    // Drives a modal window until it closes (the script feeds it the following lines). Without
    // a driver run_modal returns at once and the window stays open.
    std::function<void(Window& w)> modal_driver;
    // A queued message-box answer that is not a button of the box: reported here, then the
    // box takes its default.
    std::function<void(const std::string& reason)> on_mismatch;

    // ---- Desktop --------------------------------------------------------------------------------
    std::optional<Size> screen_size() override { return m_screen; }
    int message_box(std::string_view title, std::string_view text, Icon icon, Buttons buttons,
                    int default_button) override;
    std::optional<std::string> folder_dialog(std::string_view title,
                                             std::string_view initial) override;
    bool printer_dialog(std::string_view job) override;
    bool print(const rt::print::Document& doc, std::string_view job) override;
    void window_opened(Window& w) override;
    void window_closed(Window& w) override;
    void window_shown(Window& w, bool visible) override;
    void run_modal(Window& w) override;

    void record(std::string line);

private:
    std::deque<Answer> m_answers;
    std::deque<bool> m_printer;
    std::deque<bool> m_print;
    std::deque<std::optional<std::string>> m_folder;
    std::optional<Size> m_screen = Size{1024, 768};
    std::vector<std::string> m_lines;
};

}  // namespace rt::ui
