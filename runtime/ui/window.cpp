/*
 * Runs the life of windows: creation by class name, opening, focus and keyboard input, closing and
 * destruction. One shared Runtime owns the windows; open_window puts a window in its open list,
 * raises the opening events in order, and Close moves it to the closed list instead of deleting
 * it. EventScope counts nested entries, and when the outermost ends destroy_closed frees that
 * list, so handlers can go on using a window they have just closed. Nearly every step here can run
 * a handler that closes windows or moves the focus, which is why state is read again after such
 * calls.
 */
#include "runtime/ui/window.h"

#include <algorithm>
#include <cmath>

#include "runtime/ui/controls.h"

namespace rt::ui {

namespace {

// The open windows, their activation order and the closed ones waiting for destruction.
struct Runtime {
    // Owns the open windows; Close hands ownership on to closed. The activation list merely
    // borrows pointers, so a window must leave it before it is destroyed.
    std::vector<std::unique_ptr<Window>> open;
    std::vector<Window*> activation;  // most recent last
    std::vector<std::unique_ptr<Window>> closed;
    int depth = 0;  // EventScopes alive
    std::uint64_t events = 0;  // outermost EventScopes begun
};

Runtime& rt_state() {
    static Runtime r;
    return r;
}

void destroy_closed() {
    auto& r = rt_state();
    while (!r.closed.empty()) {
        // Taking the list out first hides this batch from a nested call, which happens when a
        // destructor handler begins and ends an EventScope of its own. The handlers of the whole
        // batch run before any of its windows is freed.
        auto batch = std::move(r.closed);
        r.closed.clear();
        for (auto& w : batch) {
            for (Control* c : w->all_controls())
                if (c->destructor) c->destructor();
        }
        batch.clear();  // a destructor may close (and queue) further windows
    }
}

bool eligible(const Control& c) {
    return c.takes_focus() && c.effectively_visible() && c.effectively_enabled();
}

void collect_tab_stops(const Container& box, std::vector<Control*>& out) {
    std::vector<Control*> kids;
    // A tab control stays in the list even with tab order 0: it is then no stop itself, but the
    // controls of its selected page still are.
    for (Control* c : box.controls())
        if (c->tab_order() > 0 || c->kind() == Kind::Tab) kids.push_back(c);
    // Stable, so controls with equal tab order keep their creation order. A tab control with order
    // 0 sorts first, and its page's controls come before the other stops.
    std::stable_sort(kids.begin(), kids.end(),
                     [](const Control* a, const Control* b) { return a->tab_order() < b->tab_order(); });
    for (Control* c : kids) {
        if (c->kind() == Kind::Tab) {
            auto* tab = static_cast<Tab*>(c);
            if (!tab->effectively_visible() || !tab->effectively_enabled()) continue;
            if (tab->tab_order() > 0) out.push_back(tab);
            if (TabPage* page = tab->selected_page(); page && page->effectively_visible())
                collect_tab_stops(*page, out);
        } else if (c->kind() != Kind::TabPage && eligible(*c)) {
            out.push_back(c);
        }
    }
}

void collect_all(const Container& box, std::vector<Control*>& out) {
    for (Control* c : box.controls()) {
        out.push_back(c);
        if (auto* inner = dynamic_cast<const Container*>(c)) collect_all(*inner, out);
    }
}

}  // namespace

// ---- Message, units --------------------------------------------------------------------------

Message& message() {
    static Message m;
    return m;
}

int PixelsToUnits(int pixels, Axis axis) {
    if (axis == Axis::Vertical) return pixels * 4;
    // The product is widened to avoid int overflow. Truncation makes a round trip lossy: 800
    // pixels give 3571 units, and 3571 units give back 799 pixels.
    return static_cast<int>(static_cast<long long>(pixels) * 4571 / 1024);
}

int UnitsToPixels(int units, Axis axis) {
    if (axis == Axis::Vertical) return units / 4;
    return static_cast<int>(static_cast<long long>(units) * 1024 / 4571);
}

// ---- Window ----------------------------------------------------------------------------------

Window::Window(std::string class_name) : m_class_name(std::move(class_name)) {}

Window::~Window() {
    // Cleared before the notification, so an observer of Destroyed does not find a focused
    // control.
    m_focus = nullptr;
    changed(Property::Destroyed);
}

void Window::set_title(std::string title) {
    if (title == m_title) return;
    m_title = std::move(title);
    changed(Property::Text);
}

void Window::set_geometry(int x, int y, int width, int height) {
    if (m_x == x && m_y == y && m_width == width && m_height == height) return;
    m_x = x; m_y = y; m_width = width; m_height = height;
    changed(Property::Geometry);
}

int Window::Move(int x, int y) { set_geometry(x, y, m_width, m_height); return 1; }
int Window::Resize(int width, int height) { set_geometry(m_x, m_y, width, height); return 1; }

void Window::set_background_color(Color c) {
    if (c == m_background_color) return;
    m_background_color = c;
    changed(Property::Color);
}

int Window::SetRedraw(bool on) {
    if (on == m_redraw) return 1;
    m_redraw = on;
    changed(Property::Redraw);
    return 1;
}

int Window::Close() {
    // m_closing refuses a Close called from within closequery, which would otherwise recurse. It
    // is reset after the query so that a refused close can be tried again later.
    if (m_state != State::Open || m_closing) return -1;
    m_closing = true;
    int keep = closequery();
    m_closing = false;
    // Just the value 1 keeps the window open; other results let it close.
    if (keep == 1 || m_state != State::Open) return -1;
    // Set before the close event, so a Close called from that handler returns -1 and is_open is
    // already false there.
    m_state = State::Closed;
    close();
    m_visible = false;
    changed(Property::Visible);
    desktop().window_closed(*this);

    auto& r = rt_state();
    std::erase(r.activation, this);
    auto it = std::find_if(r.open.begin(), r.open.end(), [this](auto& p) { return p.get() == this; });
    if (it != r.open.end()) {
        // The object lives on in the closed list, so the caller and running handlers may still use
        // it until destroy_closed runs.
        r.closed.push_back(std::move(*it));
        r.open.erase(it);
    }
    return 1;
}

int Window::control_menu_close() {
    // When this is the outermost scope, the window is destroyed as the scope ends, so the caller
    // must not touch it after a result of 1.
    EventScope scope;
    return Close();
}

std::vector<Control*> Window::all_controls() const {
    std::vector<Control*> out;
    collect_all(*this, out);
    return out;
}

Control* Window::find(std::string_view name) const {
    for (Control* c : all_controls())
        if (c->name() == name) return c;
    return nullptr;
}

// Order of a move: the old control commits, m_focus changes, the old control hears of its loss,
// then the new one of its gain. m_focus changes before the focus events, so their handlers see the
// new state.
int Window::set_focus(Control* c) {
    if (c == m_focus) return 1;
    // A control of another window, or one that is hidden, disabled or takes no focus, is refused
    // before anything is committed.
    if (c && (c->window() != this || !eligible(*c))) return -1;
    Control* old = m_focus;
    // While AcceptText runs, a nested set_focus from its handlers skips this block and moves at
    // once, so the commit does not recurse.
    if (old && !m_focus_moving) {
        // The control being left commits its pending edit; a refusal keeps the focus there.
        m_focus_moving = true;
        int accepted = old->AcceptText();
        m_focus_moving = false;
        if (accepted < 0) return -1;
        // The nested move has already told the first control of its loss; the control to leave now
        // is the one that move chose, or none.
        if (m_focus != old) old = m_focus;  // a handler moved the focus meanwhile
        if (c == m_focus) return 1;
    }
    m_focus = c;
    if (old) {
        old->focus_left();
        old->changed(Property::Focus);
        if (old->losefocus) old->losefocus();
    }
    // A losefocus handler may have sent the focus elsewhere; c then gets no gain events.
    if (c && m_focus == c) {
        activate(*this);
        c->focus_entered();
        c->changed(Property::Focus);
        if (c->getfocus) c->getfocus();
    }
    changed(Property::Focus);
    return 1;
}

std::vector<Control*> Window::tab_sequence() const {
    std::vector<Control*> out;
    collect_tab_stops(*this, out);
    return out;
}

void Window::tab_move_from(Control* from, bool backwards) {
    auto seq = tab_sequence();
    if (seq.empty()) return;
    Control* target = nullptr;
    auto it = std::find(seq.begin(), seq.end(), from);
    // No focus, or a control that is not a stop: Tab starts at the first stop, backwards at the
    // last. Otherwise the move wraps around at both ends.
    if (it == seq.end()) {
        target = backwards ? seq.back() : seq.front();
    } else if (backwards) {
        target = it == seq.begin() ? seq.back() : *(it - 1);
    } else {
        target = (it + 1 == seq.end()) ? seq.front() : *(it + 1);
    }
    if (target == from) {
        target->tab_entered(backwards);  // the only stop: it starts over inside
        return;
    }
    // set_focus also returns 1 when a getfocus handler has moved the focus on, so m_focus is
    // checked before the target is told that Tab entered it.
    if (set_focus(target) == 1 && m_focus == target) target->tab_entered(backwards);
}

void Window::tab_move(bool backwards) { tab_move_from(m_focus, backwards); }

void send_key(Control& c, Key k, Mods mods) {
    // Keeps the control's window alive should the key close it, since c is used again below.
    EventScope scope;
    if (c.key(k, mods)) return;
    if (k == Key::Tab)
        if (Window* w = c.window()) w->tab_move_from(&c, mods.shift);
}

void Window::key(Key k, Mods mods) {
    EventScope scope;
    if (m_focus) {
        send_key(*m_focus, k, mods);
    } else if (k == Key::Tab) {
        tab_move(mods.shift);
    }
}

void Window::type(std::string_view utf8_text) {
    EventScope scope;
    std::size_t i = 0;
    while (i < utf8_text.size()) {
        // One UTF-8 character: a lead byte and its continuation bytes.
        std::size_t n = 1;
        while (i + n < utf8_text.size() && (static_cast<unsigned char>(utf8_text[i + n]) & 0xC0) == 0x80) ++n;
        // m_focus is read anew for each character: when a handler moves the focus, the rest of the
        // text goes to the new control; with no focus the character is dropped.
        if (m_focus) m_focus->type_char(utf8_text.substr(i, n));
        i += n;
    }
}

int Window::observe(Observer o) {
    m_observers.emplace_back(m_next_observer, std::move(o));
    return m_next_observer++;
}

void Window::unobserve(int id) {
    std::erase_if(m_observers, [id](const auto& e) { return e.first == id; });
}

void Window::changed(Property p) {
    // Works on a copy, so an observer may add or remove observers during the round. One removed
    // meanwhile is still called this time; one added waits for the next change.
    auto observers = m_observers;
    for (auto& [id, o] : observers) o(*this, p);
}

void Window::forget(Control& c) {
    // Raises no focus events, because the control is already being destroyed.
    if (m_focus == &c) m_focus = nullptr;
}

void Window::focus_lost_by(Control& c) {
    // A hidden or disabled control (or one inside a hidden page) loses the focus without
    // committing; nothing else takes it.
    if (!m_focus) return;
    // c may be a container of the focused control, so the focus also goes when that control is no
    // longer effectively visible or enabled.
    if (m_focus != &c && m_focus->effectively_visible() && m_focus->effectively_enabled()) return;
    Control* old = m_focus;
    m_focus = nullptr;
    old->focus_left();
    old->changed(Property::Focus);
    if (old->losefocus) old->losefocus();
    changed(Property::Focus);
}

// ---- Registry and opening ---------------------------------------------------------------------

void WindowRegistry::add(std::string class_name, Factory factory) {
    for (auto& [name, f] : m_factories)
        if (name == class_name) { f = std::move(factory); return; }
    m_factories.emplace_back(std::move(class_name), std::move(factory));
}

bool WindowRegistry::contains(std::string_view class_name) const {
    return std::any_of(m_factories.begin(), m_factories.end(),
                       [&](auto& e) { return e.first == class_name; });
}

std::unique_ptr<Window> WindowRegistry::create(std::string_view class_name) const {
    for (auto& [name, f] : m_factories)
        if (name == class_name) return f();
    return nullptr;
}

std::vector<std::string> WindowRegistry::names() const {
    std::vector<std::string> out;
    for (auto& e : m_factories) out.push_back(e.first);
    return out;
}

WindowRegistry& windows() {
    static WindowRegistry r;
    return r;
}

Window* Open(std::string_view class_name, std::optional<std::string> parm) {
    auto w = windows().create(class_name);
    if (!w) return nullptr;
    return open_window(std::move(w), std::move(parm));
}

// Shown: drawn in full even when open left redrawing off.
void show_window(Window& w) {
    // An opener may already have been shown by a window it opened in its open event; its own call
    // then does nothing here.
    if (w.m_visible) return;
    w.m_visible = true;
    w.SetRedraw(true);
    w.changed(Property::Visible);
    desktop().window_shown(w, true);
}

Window* open_window(std::unique_ptr<Window> owned, std::optional<std::string> parm) {
    if (!owned) return nullptr;
    // Keeps w valid to the end of this function even if a handler closes it, which makes the
    // is_open checks below possible.
    EventScope scope;
    auto& r = rt_state();
    Window* w = owned.get();
    r.open.push_back(std::move(owned));
    r.activation.push_back(w);
    w->m_state = Window::State::Open;
    desktop().window_opened(*w);

    for (Control* c : w->all_controls()) {
        if (!w->is_open()) break;
        if (c->constructor) c->constructor();
    }
    if (w->is_open()) {
        // Set after the constructor events, since one of them could open another window and
        // overwrite the shared message. For the same reason an open handler should read StringParm
        // before it opens a window.
        message().StringParm = std::move(parm);
        w->m_opening = true;
        w->open();
        w->m_opening = false;
    }
    if (!w->is_open()) return nullptr;

    // A window opened from another one's open event (the range manager of a used-up range)
    // appears beside its opener: the opener is shown first, as far as its open has gone.
    for (Window* other : open_windows())
        if (other != w && other->is_open() && other->m_opening) show_window(*other);
    show_window(*w);
    // A focus set by the open event is left as it is.
    if (!w->focused()) {
        auto seq = w->tab_sequence();
        if (!seq.empty()) w->set_focus(seq.front());
    }
    for (Control* c : w->all_controls()) {
        if (!w->is_open()) break;
        if (c->kind() == Kind::Tab) static_cast<Tab*>(c)->enter_first_page();
    }
    // The scope above is still alive during the modal loop, so windows closed in it are not
    // destroyed before this call ends.
    if (w->is_open() && w->modal()) desktop().run_modal(*w);
    return w->is_open() ? w : nullptr;
}

std::vector<Window*> open_windows() {
    std::vector<Window*> out;
    for (auto& w : rt_state().open) out.push_back(w.get());
    return out;
}

Window* active_window() {
    auto& a = rt_state().activation;
    return a.empty() ? nullptr : a.back();
}

void activate(Window& w) {
    if (!w.is_open()) return;
    auto& a = rt_state().activation;
    std::erase(a, &w);
    a.push_back(&w);
}

EventScope::EventScope() {
    // Nested scopes do not count: going from depth 0 to 1 begins a new event, going from 1 to 2
    // belongs to the same one.
    if (rt_state().depth++ == 0) ++rt_state().events;
}

std::uint64_t event_number() { return rt_state().events; }

EventScope::~EventScope() {
    if (--rt_state().depth == 0) destroy_closed();
}

void collect_closed() {
    if (rt_state().depth == 0) destroy_closed();
}

void shutdown_windows() {
    auto& r = rt_state();
    // Inside an event a handler may still be using its window, so nothing is destroyed then.
    if (r.depth != 0) return;
    while (!r.open.empty()) {
        // With every state set to Closed first, a Close called from a destructor handler returns
        // -1 and raises no events.
        for (auto& w : r.open) w->m_state = Window::State::Closed;
        r.activation.clear();
        auto batch = std::move(r.open);
        r.open.clear();
        for (auto& w : batch) r.closed.push_back(std::move(w));
        destroy_closed();
    }
    // Picks up windows closed earlier when none was open and the loop did not run.
    destroy_closed();
}

// ---- Key names ---------------------------------------------------------------------------------

namespace {
constexpr std::pair<Key, std::string_view> kKeyNames[] = {
    {Key::Tab, "Tab"},     {Key::Enter, "Enter"},   {Key::Escape, "Escape"},
    {Key::Backspace, "Backspace"}, {Key::Delete, "Delete"}, {Key::Up, "Up"},
    {Key::Down, "Down"},   {Key::Left, "Left"},     {Key::Right, "Right"},
    {Key::Home, "Home"},   {Key::End, "End"},       {Key::Space, "Space"},
    {Key::PageUp, "PageUp"}, {Key::PageDown, "PageDown"},
};
}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
    for (auto& [k, n] : kKeyNames)
        if (n == name) return k;
    return std::nullopt;
}

std::string_view key_name(Key k) {
    for (auto& [key, n] : kKeyNames)
        if (key == k) return n;
    return {};
}

// ---- Shared helpers ----------------------------------------------------------------------------

bool place_window(Window& w) {
    // Example: a 1024 x 768 screen is 4571 x 3072 units; a window of 2000 x 1000 goes to x = 2551
    // * 0.5 = 1275.5, cut to 1275, and y = 1772 / 10 = 177.2, cut to 177.
    auto screen = desktop().screen_size();
    if (!screen) return false;
    const int width = PixelsToUnits(screen->width, Axis::Horizontal);
    const int height = PixelsToUnits(screen->height, Axis::Vertical);
    const double x = (width - 20 - w.width()) * 0.5;
    const double y = (height - 300 - w.height()) / 10.0;
    w.Move(static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y)));
    return true;
}

bool place_window_or_report(Window& w) {
    if (place_window(w)) return true;
    MessageBox("出错信息", "不能得到环境参数！", Icon::Stop, Buttons::OK, 1);
    return false;
}

int exit_question(std::optional<bool> ask) {
    if (!ask.value_or(false)) return 0;
    int answer = MessageBox("提示信息", "是否退出？", Icon::Question, Buttons::YesNo, 2);
    // The result suits closequery: No (2) becomes 1 and keeps the window open, Yes (1) becomes 0.
    // An empty headless queue takes the default No, so the window stays open.
    return answer == 2 ? 1 : 0;
}

}  // namespace rt::ui
