// The Qt views of runtime controls. Each control of a window gets one view: the Qt widget that
// draws it at its layout-unit place, kept in step with the control through the control's change
// notifications, and the translation of the operator's keys and mouse into the control's own
// calls. The model decides everything: a view never changes its widget's text, check state or
// focus on its own; it hands the key or click to the control and then shows what the control
// holds.
#pragma once

#include <QFont>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "runtime/ui/control.h"

class QKeyEvent;
class QLineEdit;

namespace rt::ui {
class TextEntry;
}

namespace desktop {

class WindowWidget;

// A text as a view lays it out: the box it must fit (widget coordinates), the flags and the font
// it is drawn in.
struct TextBox {
    QString text;
    QRect box;
    int flags = 0;
    QFont font;
};

// The text box of a label, button, check box, radio button or group box widget of a view (the
// title of a group box); nullopt for other widgets and empty texts.
std::optional<TextBox> text_box(const QWidget& widget);

// The operator's key as the runtime names it; nullopt for keys the runtime does not know.
std::optional<rt::ui::Key> runtime_key(const QKeyEvent& e, rt::ui::Mods* mods);
// Whether the key event types text (printable, without Ctrl or Alt).
bool types_text(const QKeyEvent& e);

class ControlView : public QObject {
    Q_OBJECT
public:
    ControlView(WindowWidget& window, rt::ui::Control& control, QWidget* widget);
    ~ControlView() override;

    // Null once the control is gone (its window closed or destroyed).
    rt::ui::Control* control() const { return m_control; }
    QWidget* widget() const { return m_widget; }
    WindowWidget& window_widget() const { return m_window; }
    // The widget that holds the keyboard while the control has the focus.
    virtual QWidget* focus_widget() const { return m_widget; }
    // Where the widgets of child controls go (tab controls, tab pages); null for others.
    virtual QWidget* child_area() const { return nullptr; }

    // Shows everything the control holds now.
    virtual void sync();
    // Forgets the control: no further calls into it.
    void detach();

protected:
    // A property of the control changed. The default handles the common ones.
    virtual void changed(rt::ui::Property p);
    // A key pressed while the widget (or an inner widget) has the keyboard. True: handled.
    virtual bool key_press(QKeyEvent* e);
    // A left button press. True: the event is taken (not passed on to the widget).
    virtual bool mouse_press(QWidget* target, QMouseEvent* e);
    // A left button release. True: taken.
    virtual bool mouse_release(QWidget* target, QMouseEvent* e);
    // Installs the view's event handling on a widget (or an inner widget of it).
    void watch(QWidget* w);
    // Gives the control the focus for a click; false when the control left kept it.
    bool focus_for_click();
    // The layout-unit point of a widget point.
    QPoint units_at(QWidget* target, QPoint pos) const;

    void sync_geometry();
    void sync_font();
    // Fits the text into the box again, after its text, font or place changed (a view whose
    // widget is smaller than its control's box sizes it here).
    virtual void fit_text() {}
    virtual void sync_colors();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowWidget& m_window;
    rt::ui::Control* m_control;
    QPointer<QWidget> m_widget;
    int m_observer = 0;
    bool m_forwarding = false;  // an input method's composition on its way to the widget
};

// The view for a control of any kind; parent is where its widget goes.
std::unique_ptr<ControlView> make_view(WindowWidget& window, rt::ui::Control& control,
                                       QWidget* parent);

// The standard edit commands (select all, copy, paste, cut) of a line edit showing a runtime
// text entry: true handled, false left to the line edit (copy), nullopt another key.
std::optional<bool> edit_command(rt::ui::TextEntry& entry, QLineEdit& edit, QKeyEvent* e);
// Operator keys from a Qt line edit into a runtime text entry that it shows: the caret and
// selection of the line edit first go to the entry, then the key or typed text. True: handled.
bool entry_key(rt::ui::TextEntry& entry, QLineEdit& edit, QKeyEvent* e);
// Shows a text entry's text and selection in a line edit (display: what the screen shows).
void show_entry(const rt::ui::TextEntry& entry, const std::string& display, QLineEdit& edit);

}  // namespace desktop
