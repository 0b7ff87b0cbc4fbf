// Controls of a window as plain objects: geometry in layout units, text, tag (the tooltip
// text), state, font and colours, focus, keys and typed characters, mouse moves, and a list of
// observers that a front end uses to redraw what changed. A control is a member of its window
// (or of a tab page) and registers itself in its container when it is constructed, so the
// container knows its controls in creation order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rt::ui {

class Window;
class Control;

// ---- Kinds, keys, fonts, colours -------------------------------------------------------------

enum class Kind {
    Button, StaticText, SingleLineEdit, EditMask, DropDownListBox, RadioButton, CheckBox,
    GroupBox, Tab, TabPage, DataWindow, Other
};

// The keys an operator (or a front end) can press. Printable characters go through type_char.
enum class Key { Tab, Enter, Escape, Backspace, Delete, Up, Down, Left, Right, Home, End, Space,
                 PageUp, PageDown };

struct Mods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct Font {
    std::string face = "宋体";
    int height = 9;        // points
    int weight = 400;      // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool operator==(const Font&) const = default;
};

// Colours are the windows' long values: red + 256 * green + 65536 * blue, or one of the
// system colours below (the front end resolves those).
using Color = std::uint32_t;
constexpr Color rgb(unsigned r, unsigned g, unsigned b) { return r + 256 * g + 65536 * b; }
namespace colors {
constexpr Color window_text = 33554432;        // the system window-text colour
constexpr Color button_face = 67108864;        // the system button-face colour
constexpr Color window_background = 1073741824;  // the system window background
constexpr Color transparent = 553648127;
constexpr Color white = 16777215;
constexpr Color black = 0;
}  // namespace colors

// What changed, for observers.
enum class Property {
    Geometry, Text, Tag, Enabled, Visible, TabOrder, Font, Color, Focus, Redraw,
    Checked, Items, Selection,  // states of particular kinds
    Content,                    // anything else the control draws (rows of a data window...)
    Destroyed                   // the control is going away: drop every pointer to it
};

// ---- Containers -------------------------------------------------------------------------------

// A window, a tab control or a tab page: holds its child controls in creation order.
class Container {
public:
    virtual ~Container() = default;
    const std::vector<Control*>& controls() const { return m_controls; }
    virtual Window* window() = 0;

private:
    friend class Control;
    std::vector<Control*> m_controls;
};

// ---- The control ------------------------------------------------------------------------------

class Control {
public:
    Control(Container& parent, Kind kind, std::string name);
    Control(Kind kind, std::string name);  // a control outside any window
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Identity and place.
    const std::string& name() const { return m_name; }
    Kind kind() const { return m_kind; }
    Window* window() const { return m_window; }
    Container* parent() const { return m_parent; }

    // Geometry in layout units, relative to the window's client area.
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void set_geometry(int x, int y, int width, int height);
    int Move(int x, int y);
    int Resize(int width, int height);

    // Common properties.
    const std::string& text() const { return m_text; }
    virtual void set_text(std::string text);
    const std::string& tag() const { return m_tag; }
    void set_tag(std::string tag);
    bool enabled() const { return m_enabled; }
    void set_enabled(bool on);
    bool visible() const { return m_visible; }
    void set_visible(bool on);
    int Show() { set_visible(true); return 1; }
    int Hide() { set_visible(false); return 1; }
    int tab_order() const { return m_tab_order; }  // 0: not reached by Tab
    void set_tab_order(int order);
    const Font& font() const { return m_font; }
    void set_font(Font font);
    Color text_color() const { return m_text_color; }
    void set_text_color(Color c);
    Color background_color() const { return m_background_color; }
    void set_background_color(Color c);

    // Visible and enabled here and in every enclosing tab page and tab.
    bool effectively_visible() const;
    bool effectively_enabled() const;

    // Focus: SetFocus moves the window's focus here and raises getfocus. 1 done, -1 refused.
    int SetFocus();
    bool has_focus() const;
    virtual bool takes_focus() const { return true; }  // static texts and group boxes don't

    // Suspends drawing while many changes are made; turning it back on redraws once.
    int SetRedraw(bool on);
    bool redraw() const { return m_redraw; }

    // Commits a pending edit (a data window being edited). 1 done, -1 the value was refused.
    virtual int AcceptText() { return 1; }

    // Operator input. key returns whether the control handled the key itself; the window then
    // does the rest (Tab moves the focus). The default raises ue_enterkey on Enter.
    virtual bool key(Key k, Mods mods);
    virtual void type_char(std::string_view utf8_char) { (void)utf8_char; }
    // A click (buttons, radio buttons, check boxes); false when the control takes no clicks.
    virtual bool click() { return false; }
    virtual void mouse_move(int x, int y);  // x, y in layout units inside the control

    // Events, as the windows name them. Empty functions are not called.
    std::function<void()> constructor;   // before the window's open
    std::function<void()> destructor;
    std::function<void()> getfocus;
    std::function<void()> losefocus;
    std::function<int()> ue_enterkey;    // 1: suppress the default handling of Enter
    std::function<void(Control&)> ue_mousemove;

    // Observers (a front end): called after a property changed.
    using Observer = std::function<void(Control&, Property)>;
    int observe(Observer o);  // returns an id for unobserve
    void unobserve(int id);

protected:
    void changed(Property p);
    void set_text_silently(std::string text) { m_text = std::move(text); }
    // Called by the window when the focus arrives or leaves, before getfocus / after losefocus.
    virtual void focus_entered() {}
    virtual void focus_left() {}
    // Called after Tab (backwards: Shift-Tab) brought the focus here, so that a control with
    // inner fields can start at its first (or last) one.
    virtual void tab_entered(bool backwards) { (void)backwards; }

private:
    friend class Window;
    void attach(Container& parent);

    std::string m_name;
    Kind m_kind;
    Container* m_parent = nullptr;
    Window* m_window = nullptr;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    std::string m_text;
    std::string m_tag;
    bool m_enabled = true;
    bool m_visible = true;
    int m_tab_order = 0;
    Font m_font;
    Color m_text_color = colors::window_text;
    Color m_background_color = colors::button_face;
    bool m_redraw = true;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_next_observer = 1;
};

}  // namespace rt::ui
