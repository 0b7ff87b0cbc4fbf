#include "desktop/window_widget.h"

#include <QCloseEvent>
#include <algorithm>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "desktop/style.h"
#include "desktop/units.h"
#include "desktop/views.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace desktop {

using rt::ui::Control;
using rt::ui::EventScope;
using rt::ui::Property;

WindowWidget::WindowWidget(rt::ui::Window& window, const ViewHooks& hooks)
    : QWidget(nullptr, Qt::Window), m_window(&window), m_hooks(hooks) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The keyboard when no control has it, never by a click: a click on the window's background
    // leaves the focus, and its mark, on the control that has it.
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (window.control_menu()) flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if (window.resizable()) flags |= Qt::WindowMinMaxButtonsHint;
    setWindowFlags(flags);
    if (window.modal()) setWindowModality(Qt::ApplicationModal);
    build(window.controls(), this);
    m_observer = window.observe([this](rt::ui::Window&, Property p) { changed(p); });
    sync_all();
}

WindowWidget::~WindowWidget() {
    if (m_window) m_window->unobserve(m_observer);
    m_window = nullptr;
    m_views.clear();  // before the child widgets go
}

void WindowWidget::build(const std::vector<Control*>& controls, QWidget* area) {
    for (Control* c : controls) {
        auto view = make_view(*this, *c, area);
        ControlView* v = view.get();
        // The window's control list stacks its controls: the first lies in front (and takes the
        // mouse) where controls overlap.
        if (v->widget()) v->widget()->lower();
        m_by_control[c] = v;
        m_views.push_back(std::move(view));
        if (auto* inner = dynamic_cast<rt::ui::Container*>(c); inner && v->child_area())
            build(inner->controls(), v->child_area());
    }
}

ControlView* WindowWidget::view_of(const Control& c) const {
    auto it = m_by_control.find(&c);
    return it == m_by_control.end() ? nullptr : it->second;
}

void WindowWidget::sync_all() {
    if (!m_window) return;
    setWindowTitle(qs(m_window->title()));
    QPalette pal = palette();
    QColor bg = qt_color(m_window->background_color());
    if (bg.isValid()) pal.setColor(QPalette::Window, bg);
    setPalette(pal);
    for (auto& v : m_views) v->sync();
    sync_geometry();
}

void WindowWidget::sync_geometry() {
    if (!m_window) return;
    const Scale& s = screen_scale();
    int w = s.px_x(m_window->width());
    int h = s.px_y(m_window->height());
    if (w <= 0 || h <= 0) {
        adjustSize();
        w = width();
        h = height();
    }
    if (m_window->resizable()) resize(w, h);
    else setFixedSize(w, h);
    // The place the window chose, kept on the screen so that its title bar can be reached.
    QRect avail(0, 0, 1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) avail = screen->availableGeometry();
    int x = avail.left() + s.px_x(m_window->x()) + m_shift.x();
    int y = avail.top() + s.px_y(m_window->y()) + m_shift.y();
    x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() - w));
    y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() - h));
    move(x, y);
    m_placed = true;
}

void WindowWidget::keep_clear_of(const std::vector<QRect>& others) {
    if (!m_window || isVisible()) return;
    m_shift = QPoint();
    sync_geometry();
    QRect avail(0, 0, 1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) avail = screen->availableGeometry();
    // A title bar (and its buttons) is about this tall; without a window manager the frames are
    // the windows themselves.
    const int title = 32;
    auto covers_a_title = [&](QPoint at) {
        const QRect mine(at, size() + QSize(0, title));
        return std::find_if(others.begin(), others.end(), [&](const QRect& other) {
            return mine.intersects(QRect(other.topLeft(), QSize(other.width(), title)));
        });
    };
    // Each move may come over the next window's title bar: at most one move per window.
    for (std::size_t moves = 0; moves < others.size(); ++moves) {
        const auto covered = covers_a_title(pos());
        if (covered == others.end()) break;
        const QRect other = *covered;
        const int width = frameGeometry().width();
        // Beside it, to the right or to the left, where the screen has room and no other title
        // bar is covered there; else below its title bar.
        QPoint to(other.left() + title, other.top() + title + 8);
        for (const int x : {other.right() + 1, other.left() - width})
            if (x >= avail.left() && x + width - 1 <= avail.right() &&
                covers_a_title(QPoint(x, pos().y())) == others.end()) {
                to = QPoint(x, pos().y());
                break;
            }
        m_shift += to - pos();
        sync_geometry();
    }
}

void WindowWidget::sync_focus() {
    if (!m_window) return;
    Control* c = m_window->focused();
    ControlView* v = c ? view_of(*c) : nullptr;
    QWidget* target = v && v->focus_widget() ? v->focus_widget() : this;
    if (!target->hasFocus()) target->setFocus(Qt::OtherFocusReason);
    // The focus moves by the model, never by Qt's own keys, and a click can clear Qt's note of
    // a keyboard move: the focused control always shows its mark.
    if (!testAttribute(Qt::WA_KeyboardFocusChange)) {
        setAttribute(Qt::WA_KeyboardFocusChange);
        target->update();
    }
}

void WindowWidget::changed(Property p) {
    if (!m_window) return;
    switch (p) {
    case Property::Text: setWindowTitle(qs(m_window->title())); break;
    case Property::Geometry: sync_geometry(); break;
    case Property::Color: sync_all(); break;
    case Property::Focus: sync_focus(); break;
    case Property::Redraw:
        setUpdatesEnabled(m_window->redraw());
        if (m_window->redraw()) sync_all();
        break;
    case Property::Destroyed: detach_and_delete(); break;
    default: break;
    }
}

void WindowWidget::detach_and_delete() {
    if (m_window) m_window->unobserve(m_observer);
    m_window = nullptr;
    for (auto& v : m_views) v->detach();
    hide();
    deleteLater();
}

bool WindowWidget::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        // Tab with no control focused: the window's own move, not Qt's focus chain.
        auto* ke = static_cast<QKeyEvent*>(e);
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && m_window) {
            keyPressEvent(ke);
            return true;
        }
    }
    if (e->type() == QEvent::WindowActivate && m_window && m_window->is_open()) {
        rt::ui::activate(*m_window);
        if (m_hooks.activated) m_hooks.activated(*m_window);
        sync_focus();
    }
    return QWidget::event(e);
}

void WindowWidget::keyPressEvent(QKeyEvent* e) {
    if (!m_window) return;
    rt::ui::Mods mods;
    if (auto k = runtime_key(*e, &mods)) {
        EventScope scope;
        m_window->key(*k, mods);
    }
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    // Only the window decides: the title bar's close asks it (closequery may keep it open).
    e->ignore();
    if (!m_window) return;
    EventScope scope;
    m_window->control_menu_close();
}

}  // namespace desktop
