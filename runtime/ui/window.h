// Windows: a window is a class named by its class name, with its controls as members and its
// handlers as member functions. This header also holds the registry of window classes (filled
// by the window libraries), opening by class name with a string parameter, modal windows,
// closing with deferred destruction, focus and tab order, the standard message object and the
// layout-unit conversions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/control.h"
#include "runtime/ui/desktop.h"

namespace rt::ui {

class Tab;

// ---- The standard message object ------------------------------------------------------------

// Carries the parameter of an open into the opened window's open event.
struct Message {
    std::optional<std::string> StringParm;  // null when opened without a parameter
};
Message& message();

// ---- Layout units ---------------------------------------------------------------------------

// 4571 horizontal units are 1024 pixels at 96 dpi; 4 vertical units are 1 pixel.
// Conversions truncate toward zero.
enum class Axis { Horizontal, Vertical };
int PixelsToUnits(int pixels, Axis axis);
int UnitsToPixels(int units, Axis axis);

// ---- The window -----------------------------------------------------------------------------

class Window : public Container {
public:
    explicit Window(std::string class_name);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Window* window() override { return this; }
    const std::string& class_name() const { return m_class_name; }

    // Appearance.
    const std::string& title() const { return m_title; }
    void set_title(std::string title);
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void set_geometry(int x, int y, int width, int height);
    int Move(int x, int y);
    int Resize(int width, int height);
    Color background_color() const { return m_background_color; }
    void set_background_color(Color c);
    bool control_menu() const { return m_control_menu; }
    void set_control_menu(bool on) { m_control_menu = on; }
    bool resizable() const { return m_resizable; }
    void set_resizable(bool on) { m_resizable = on; }
    // A modal (response) window: its open returns after it has closed.
    bool modal() const { return m_modal; }
    void set_modal(bool on) { m_modal = on; }
    bool visible() const { return m_visible; }
    int SetRedraw(bool on);
    bool redraw() const { return m_redraw; }

    // Life. open is true from the open call until the window has closed.
    bool is_open() const { return m_state == State::Open; }
    // Closes the window: raises closequery (1 keeps it open: returns -1), then close; the
    // object is destroyed later, when the event being handled has finished. 1 closed.
    int Close();
    // The close command of the window's control menu (title bar): the operator's close.
    int control_menu_close();

    // Events of the window, overridden by each window class.
    virtual void open() {}
    virtual int closequery() { return 0; }
    virtual void close() {}

    // Controls.
    // Every control of the window, nested pages included, in creation order (depth first).
    std::vector<Control*> all_controls() const;
    // By name (names are unique in a window, pages included); nullptr when none.
    Control* find(std::string_view name) const;

    // Focus.
    Control* focused() const { return m_focus; }
    // Moves the focus to c (nullptr: nowhere). The control losing the focus accepts its
    // pending edit first; when it refuses, the focus stays. 1 done, -1 refused.
    int set_focus(Control* c);
    // The controls that Tab visits, in order: tab order > 0, visible and enabled, the
    // controls of the selected tab page in place of its tab control's children.
    std::vector<Control*> tab_sequence() const;
    // Moves to the next (or, backwards, previous) control of the tab sequence.
    void tab_move(bool backwards = false);
    // The same move starting from `from` (a control that received the Tab key).
    void tab_move_from(Control* from, bool backwards);

    // Operator input to the focused control (a driver's entry points).
    void key(Key k, Mods mods = {});
    void type(std::string_view utf8_text);  // one character at a time, with per-key events

    // Observers of the window itself (title, geometry, visibility, focus, controls).
    using Observer = std::function<void(Window&, Property)>;
    int observe(Observer o);
    void unobserve(int id);

    // Called by the runtime; not for windows.
    void forget(Control& c);          // a control is being destroyed
    void focus_lost_by(Control& c);   // c became hidden or disabled
    void changed(Property p);

private:
    friend Window* open_window(std::unique_ptr<Window> w, std::optional<std::string> parm);
    friend void shutdown_windows();
    friend void show_window(Window& w);
    enum class State { Created, Open, Closed };

    std::string m_class_name;
    std::string m_title;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    Color m_background_color = colors::button_face;
    bool m_control_menu = true;
    bool m_resizable = false;
    bool m_modal = false;
    bool m_visible = false;
    bool m_opening = false;  // its open event is running
    bool m_redraw = true;
    State m_state = State::Created;
    bool m_closing = false;
    Control* m_focus = nullptr;
    bool m_focus_moving = false;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_next_observer = 1;
};

// ---- Window classes and opening ---------------------------------------------------------------

// The window classes by class name, filled by the window libraries when they load.
class WindowRegistry {
public:
    using Factory = std::function<std::unique_ptr<Window>()>;
    void add(std::string class_name, Factory factory);
    bool contains(std::string_view class_name) const;
    std::unique_ptr<Window> create(std::string_view class_name) const;
    std::vector<std::string> names() const;

private:
    std::vector<std::pair<std::string, Factory>> m_factories;
};
WindowRegistry& windows();

// Opens a window of the class with an optional string parameter (message().StringParm in
// its open event): the controls' constructor events, the window's open event, the first tab
// page entered, and for a modal window the modal loop. Returns the window while it is still
// open afterwards; nullptr when the class is unknown or the window has closed already
// (a modal window once its loop ended, a window that closed itself in open).
Window* Open(std::string_view class_name, std::optional<std::string> parm = std::nullopt);
// The same for a window object made by the caller (tests, windows not in the registry).
Window* open_window(std::unique_ptr<Window> w, std::optional<std::string> parm = std::nullopt);

// The windows open now, in the order they were opened.
std::vector<Window*> open_windows();
// The active window: the one opened or activated last that is still open; nullptr if none.
Window* active_window();
void activate(Window& w);

// The key as the control's window would receive it: the control's own key hook first, then
// the window's handling (Tab moves the focus). "Send the Tab key" is send_key(c, Key::Tab).
void send_key(Control& c, Key k, Mods mods = {});

// Every entry from outside into the windows (an operator action, a front-end event) runs
// inside an EventScope; windows closed meanwhile are destroyed when the outermost scope ends,
// so a handler may close its own window and go on. Open, Window::key/type/Close and the
// controls' click already open one; drivers wrap their other calls.
class EventScope {
public:
    EventScope();
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
};
// Counts the outermost EventScopes begun: what one operator action does has one number.
std::uint64_t event_number();
// Destroys the closed windows now if no event is being handled (drivers between actions).
void collect_closed();
// The host is quitting (or a test ends): every open window is destroyed without closequery,
// close or transcript; outside any event only.
void shutdown_windows();

// Key names as the operator script writes them ("Tab", "Enter", "Escape", "Backspace",
// "Delete", "Up", "Down", "Left", "Right", "Home", "End", "Space", "PageUp", "PageDown").
std::optional<Key> key_from_name(std::string_view name);
std::string_view key_name(Key k);

// ---- Helpers the windows share ---------------------------------------------------------------

// Centres the window as the entry windows place themselves: x = (screen width - 20 - window
// width) * 0.5, y = (screen height - 300 - window height) / 10, in units, truncated toward
// zero. False (nothing moved) when the screen size cannot be read.
bool place_window(Window& w);
// place_window, and when the screen size cannot be read the report "出错信息" /
// "不能得到环境参数！" (stop icon) that the windows give; returns what place_window returned.
bool place_window_or_report(Window& w);
// The exit question of closequery: when ask is true (null counts as false), "提示信息" /
// "是否退出？" with Yes/No, No the default. Returns 1 to keep the window open, 0 to close.
int exit_question(std::optional<bool> ask);

}  // namespace rt::ui
