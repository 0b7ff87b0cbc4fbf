/*
 * Holds the state controls share and reports its changes. A setter returns at once if the value is
 * the same; otherwise it stores the value and calls changed, which passes the property to the
 * observers. Attaching enters a control in its parent's list and takes over the parent's window,
 * and destruction undoes this. Visibility and enabling combine the control's own flag with its
 * ancestors', while focus is kept by the window.
 */
#include "runtime/ui/control.h"

#include <algorithm>

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace rt::ui {

Control::Control(Container& parent, Kind kind, std::string name)
    : m_name(std::move(name)), m_kind(kind) {
    attach(parent);
}

Control::Control(Kind kind, std::string name) : m_name(std::move(name)), m_kind(kind) {}

Control::~Control() {
    // Observers hear of it first, while parent and window are still linked. The derived part is
    // already gone by now, so they may use only what Control itself holds.
    changed(Property::Destroyed);
    if (m_window) m_window->forget(*this);
    if (m_parent) {
        auto& v = m_parent->m_controls;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

void Control::attach(Container& parent) {
    m_parent = &parent;
    // The window is copied at this moment, not looked up later through the parent.
    m_window = parent.window();
    parent.m_controls.push_back(this);
}

void Control::set_geometry(int x, int y, int width, int height) {
    if (m_x == x && m_y == y && m_width == width && m_height == height) return;
    m_x = x; m_y = y; m_width = width; m_height = height;
    changed(Property::Geometry);
}

int Control::Move(int x, int y) { set_geometry(x, y, m_width, m_height); return 1; }
int Control::Resize(int width, int height) { set_geometry(m_x, m_y, width, height); return 1; }

void Control::set_text(std::string text) {
    if (text == m_text) return;
    m_text = std::move(text);
    changed(Property::Text);
}

void Control::set_tag(std::string tag) {
    if (tag == m_tag) return;
    m_tag = std::move(tag);
    changed(Property::Tag);
}

void Control::set_enabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    changed(Property::Enabled);
    // The flag is already off and observers have been told when the window hears that this control
    // can no longer keep the focus.
    if (!on && m_window) m_window->focus_lost_by(*this);
}

void Control::set_visible(bool on) {
    if (on == m_visible) return;
    m_visible = on;
    changed(Property::Visible);
    if (!on && m_window) m_window->focus_lost_by(*this);
}

void Control::set_tab_order(int order) {
    if (order == m_tab_order) return;
    m_tab_order = order;
    changed(Property::TabOrder);
}

void Control::set_font(Font font) {
    if (font == m_font) return;
    m_font = std::move(font);
    changed(Property::Font);
}

void Control::set_text_color(Color c) {
    if (c == m_text_color) return;
    m_text_color = c;
    changed(Property::Color);
}

void Control::set_background_color(Color c) {
    if (c == m_background_color) return;
    m_background_color = c;
    changed(Property::Color);
}

// The control whose container p is, when p is a tab or tab page (a window is not a control).
static const Control* as_control(const Container* p) { return dynamic_cast<const Control*>(p); }

bool Control::effectively_visible() const {
    if (!m_visible) return false;
    // Null for a control placed directly in a window, which ends the climb; the window's own state
    // is not considered.
    const Control* up = as_control(m_parent);
    if (!up) return true;
    // A tab page shows only while it is the selected page of its tab.
    if (m_kind == Kind::TabPage && up->kind() == Kind::Tab &&
        static_cast<const Tab*>(up)->selected_page() != this)
        return false;
    return up->effectively_visible();
}

bool Control::effectively_enabled() const {
    if (!m_enabled) return false;
    const Control* up = as_control(m_parent);
    return !up || up->effectively_enabled();
}

int Control::SetFocus() { return m_window ? m_window->set_focus(this) : -1; }

bool Control::has_focus() const { return m_window && m_window->focused() == this; }

int Control::SetRedraw(bool on) {
    if (on == m_redraw) return 1;
    // Stored before the notice goes out, so observers read the new state.
    m_redraw = on;
    changed(Property::Redraw);
    return 1;
}

bool Control::key(Key k, Mods) {
    if (k == Key::Enter && ue_enterkey) {
        ue_enterkey();
        return true;
    }
    return false;
}

void Control::mouse_move(int, int) {
    // Declared before the handler runs so that it lives until the handler has returned.
    EventScope scope;
    if (ue_mousemove) ue_mousemove(*this);
}

int Control::observe(Observer o) {
    m_observers.emplace_back(m_next_observer, std::move(o));
    // Ids only count up and are not reused, so a stale id given to unobserve removes nothing.
    return m_next_observer++;
}

void Control::unobserve(int id) {
    std::erase_if(m_observers, [id](const auto& e) { return e.first == id; });
}

void Control::changed(Property p) {
    // With redraw off, other notices are dropped, not queued. An observer told of Redraw has to
    // read the current values again to catch up.
    if (!m_redraw && p != Property::Redraw && p != Property::Destroyed) return;
    // Copy: an observer may unobserve while we iterate.
    auto observers = m_observers;
    // Because the copy is walked, an observer removed during this round is still called once more,
    // and one added during it waits for the next change.
    for (auto& [id, o] : observers) o(*this, p);
}

}  // namespace rt::ui
