// The top-level Qt widget of one runtime window: its title, place and size from the window, one
// view per control (tab pages nested in their tab control), the keyboard focus following the
// window's focus, and the title bar's close command handed to the window (which may refuse it).
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ui/control.h"

namespace rt::ui {
class Window;
}

namespace desktop {

class ControlView;

// What the views ask of the desktop that shows them.
struct ViewHooks {
    // The tip for the control under the mouse (x, y in layout units inside it); nullopt: none.
    std::function<std::optional<std::string>(rt::ui::Control& control, int x, int y)> tooltip;
    // The operator activated the window.
    std::function<void(rt::ui::Window& window)> activated;
};

class WindowWidget : public QWidget {
    Q_OBJECT
public:
    WindowWidget(rt::ui::Window& window, const ViewHooks& hooks);
    ~WindowWidget() override;

    // Null once detached.
    rt::ui::Window* window() const { return m_window; }
    const ViewHooks& hooks() const { return m_hooks; }
    ControlView* view_of(const rt::ui::Control& c) const;

    // Place and size from the window (layout units), clamped onto the screen.
    void sync_geometry();
    // Before the window is first shown: where it would cover the title bar of one of `others`
    // (frames of windows on the screen), it moves beside that window when the screen has room,
    // else down and right so that the other's title bar and its buttons show. Kept while open.
    void keep_clear_of(const std::vector<QRect>& others);
    // Gives the keyboard to the widget of the window's focused control.
    void sync_focus();
    // The window closed (or is going away): forget it and every control, hide, and delete this
    // widget when the event loop gets back here.
    void detach_and_delete();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void build(const std::vector<rt::ui::Control*>& controls, QWidget* area);
    void changed(rt::ui::Property p);
    void sync_all();

    rt::ui::Window* m_window;
    const ViewHooks& m_hooks;
    std::vector<std::unique_ptr<ControlView>> m_views;
    std::map<const rt::ui::Control*, ControlView*> m_by_control;
    int m_observer = 0;
    bool m_placed = false;
    QPoint m_shift;  // from the window's own place, so that it does not hide another
};

}  // namespace desktop
