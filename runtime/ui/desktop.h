// The Desktop: everything a window sees of the outside world. Screen size, message boxes, the
// folder and printer dialogs, printing, showing and hiding windows, modal loops. Two
// implementations: the headless desktop (queued answers, a transcript) and the Qt front end.
// Windows reach it through rt::ui::desktop() and the free functions below.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt::print {
class Document;
}

namespace rt::ui {

class Window;

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

enum class Icon { Stop, Question, Information, Exclamation };
enum class Buttons { OK, OKCancel, YesNo, YesNoCancel };

class Desktop {
public:
    virtual ~Desktop() = default;

    // The screen size in pixels; nullopt when it cannot be read.
    virtual std::optional<Size> screen_size() = 0;

    // A modal message box. default_button is 1-based; the result is the number of the button
    // chosen: OK or Yes = 1, then Cancel / No, then Cancel of YesNoCancel = 3.
    virtual int message_box(std::string_view title, std::string_view text, Icon icon,
                            Buttons buttons, int default_button) = 0;

    // The folder-choice dialog; nullopt when cancelled.
    virtual std::optional<std::string> folder_dialog(std::string_view title,
                                                     std::string_view initial) = 0;

    // The printer dialog before a print job (job names the data window); false when cancelled.
    virtual bool printer_dialog(std::string_view job) = 0;

    // Prints a laid-out document; false when the job failed.
    virtual bool print(const rt::print::Document& doc, std::string_view job) = 0;

    // Window life: called by the runtime after a window opened, before it is destroyed, and
    // when it is shown or hidden.
    virtual void window_opened(Window& w) = 0;
    virtual void window_closed(Window& w) = 0;
    virtual void window_shown(Window& w, bool visible) = 0;

    // Runs a modal window: returns once the window has closed (or when nothing can drive it
    // any more; the window then stays open).
    virtual void run_modal(Window& w) = 0;
};

// The installed desktop; a headless one with default answers until another is installed.
Desktop& desktop();
// Installs d (not owned; nullptr restores the built-in headless one). Returns the previous one.
Desktop* install_desktop(Desktop* d);

// Conveniences the windows call.
int MessageBox(std::string_view title, std::string_view text, Icon icon = Icon::Information,
               Buttons buttons = Buttons::OK, int default_button = 1);

// Button numbers by name, for readable answers.
namespace answer {
constexpr int ok = 1, yes = 1, no = 2, cancel_of_okcancel = 2, cancel_of_yesnocancel = 3;
}

}  // namespace rt::ui
