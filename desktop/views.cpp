/*
 * Shows runtime controls as Qt widgets and turns the operator's input into calls on those
 * controls. A view observes its control: a property change arrives in changed and updates the
 * widget, while keys, clicks and input-method text are caught in eventFilter and go to the model,
 * which decides on text, selection, checks and the current page. A handler run by the model may
 * close the window, so a view that needs its widget after such a call first tests a QPointer and
 * control(). The views built here stay unfilled until sync is called.
 */
#include "desktop/views.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>

#include "desktop/dw_view.h"
#include "desktop/style.h"
#include "desktop/units.h"
#include "desktop/window_widget.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/format.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace desktop {

using rt::ui::Control;
using rt::ui::EventScope;
using rt::ui::Key;
using rt::ui::Kind;
using rt::ui::Mods;
using rt::ui::Property;

// ---- Keys -------------------------------------------------------------------------------------

std::optional<Key> runtime_key(const QKeyEvent& e, Mods* mods) {
    Mods m;
    m.shift = e.modifiers() & Qt::ShiftModifier;
    m.ctrl = e.modifiers() & Qt::ControlModifier;
    m.alt = e.modifiers() & Qt::AltModifier;
    std::optional<Key> k;
    switch (e.key()) {
    case Qt::Key_Tab: k = Key::Tab; break;
    // Qt reports Shift+Tab as a key of its own; the model knows only Tab with shift, so shift is
    // set here whatever the event says.
    case Qt::Key_Backtab: k = Key::Tab; m.shift = true; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: k = Key::Enter; break;
    case Qt::Key_Escape: k = Key::Escape; break;
    case Qt::Key_Backspace: k = Key::Backspace; break;
    case Qt::Key_Delete: k = Key::Delete; break;
    case Qt::Key_Up: k = Key::Up; break;
    case Qt::Key_Down: k = Key::Down; break;
    case Qt::Key_Left: k = Key::Left; break;
    case Qt::Key_Right: k = Key::Right; break;
    case Qt::Key_Home: k = Key::Home; break;
    case Qt::Key_End: k = Key::End; break;
    case Qt::Key_PageUp: k = Key::PageUp; break;
    case Qt::Key_PageDown: k = Key::PageDown; break;
    case Qt::Key_Space: k = Key::Space; break;
    // Letters, digits and the rest leave k empty, and callers that take text then try types_text.
    default: break;
    }
    // The modifiers are filled in even when no key matched. A caller that only asks whether the
    // key is known passes null.
    if (mods) *mods = m;
    return k;
}

// With Ctrl or Alt held a key is a command, not text. Space is refused because runtime_key already
// reports it as Key::Space; an input method's commit arrives with key 0, so a space committed that
// way still counts as text.
bool types_text(const QKeyEvent& e) {
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QString t = e.text();
    return !t.isEmpty() && t.at(0).isPrint() && e.key() != Qt::Key_Space;
}

namespace {

// Characters (code points) before a UTF-16 position, and back.
int chars_before(const QString& s, int utf16) {
    // toUcs4 joins a surrogate pair into one code point: in a text of one emoji and an "a",
    // position 2 gives 1 and position 3 gives 2.
    return int(s.left(utf16).toUcs4().size());
}
// Steps over whole code points, so an emoji followed by "a" gives position 2 for one character. A
// count past the end stops at the length; the final min covers a lone high surrogate at the end,
// where the step of 2 would overshoot.
int utf16_at(const QString& s, int chars) {
    int pos = 0;
    for (int i = 0; i < chars && pos < s.size(); ++i) pos += s.at(pos).isHighSurrogate() ? 2 : 1;
    return std::min<int>(pos, int(s.size()));
}

// Each code point of a text as UTF-8, for typing one character at a time.
std::vector<std::string> utf8_chars(const QString& text) {
    std::vector<std::string> out;
    for (char32_t c : text.toUcs4()) out.push_back(QString::fromUcs4(&c, 1).toStdString());
    return out;
}

}  // namespace

// Gives true when the command was carried out, false when the line edit must act on the key
// itself, and nullopt when the key is no edit command and the caller goes on with it. The widget
// is not updated here: the caller's show does that from the model.
std::optional<bool> edit_command(rt::ui::TextEntry& entry, QLineEdit& edit, QKeyEvent* e) {
    if (e->matches(QKeySequence::SelectAll)) {
        entry.select_all();
        return true;
    }
    if (e->matches(QKeySequence::Copy)) return false;  // the line edit copies what it shows
    if (e->matches(QKeySequence::Paste)) {
        const QString text = QApplication::clipboard()->text();
        // A control character refuses the whole paste, with one message.
        if (const std::string why = rt::control_char_refusal(text.toStdString()); !why.empty()) {
            rt::ui::MessageBox("错误信息", why, rt::ui::Icon::Stop, rt::ui::Buttons::OK, 1);
            return true;
        }
        // Pasting is replayed as typing, so whatever type_char does with a typed character it also
        // does with a pasted one.
        for (const std::string& ch : utf8_chars(text)) entry.type_char(ch);
        return true;
    }
    if (e->matches(QKeySequence::Cut)) {
        // A field that does not echo its text plainly puts nothing on the clipboard, but the
        // Delete key still goes to the model.
        if (edit.echoMode() == QLineEdit::Normal && edit.hasSelectedText())
            QApplication::clipboard()->setText(edit.selectedText());
        rt::ui::send_key(entry, Key::Delete);
        return true;
    }
    return std::nullopt;
}

// Tries edit commands before named keys, because a shortcut can contain one: where Shift+Delete is
// bound to cut, runtime_key would report it as Delete. The result is false only for copy, which
// the line edit then does itself.
bool entry_key(rt::ui::TextEntry& entry, QLineEdit& edit, QKeyEvent* e) {
    EventScope scope;
    // The caret and selection the operator made with the mouse go to the model first.
    const QString shown = edit.text();
    if (edit.hasSelectedText()) {
        // Qt counts UTF-16 units from 0, SelectText characters from 1. With "bc" selected in
        // "abc", a = 1 and b = 3 give SelectText(2, 2).
        const int a = chars_before(shown, edit.selectionStart());
        const int b = chars_before(shown, edit.selectionStart() + int(edit.selectedText().size()));
        entry.SelectText(std::size_t(a) + 1, std::size_t(b - a));
    } else {
        // A length of 0 places the caret alone: a cursor behind two characters gives SelectText(3,
        // 0).
        entry.SelectText(std::size_t(chars_before(shown, edit.cursorPosition())) + 1, 0);
    }
    if (auto handled = edit_command(entry, edit, e)) return *handled;
    Mods mods;
    if (auto k = runtime_key(*e, &mods)) {
        rt::ui::send_key(entry, *k, mods);
        return true;
    }
    if (types_text(*e)) {
        for (const std::string& ch : utf8_chars(e->text())) entry.type_char(ch);
        return true;
    }
    return true;  // nothing else may change the text behind the model's back
}

void show_entry(const rt::ui::TextEntry& entry, const std::string& display, QLineEdit& edit) {
    const QString text = qs(display);
    // setText drops the selection and moves the cursor to the end, so it is skipped for an
    // unchanged text and the caret or selection is set after it.
    if (edit.text() != text) edit.setText(text);
    // selection_start counts from 0, unlike the position given to SelectText, so nothing is
    // subtracted. Both ends are converted against the text shown.
    const int start = utf16_at(text, int(entry.selection_start()));
    const int end = utf16_at(text, int(entry.selection_start() + entry.selection_length()));
    // Only the field with the focus shows its selection: nothing else looks focused.
    if (end > start && entry.has_focus()) edit.setSelection(start, end - start);
    else edit.setCursorPosition(start);
}

// ---- The base view ----------------------------------------------------------------------------

ControlView::ControlView(WindowWidget& window, Control& control, QWidget* widget)
    : m_window(window), m_control(&control), m_widget(widget) {
    // After Destroyed the view holds no control: eventFilter swallows its input and the observer
    // is removed.
    m_observer = control.observe([this](Control&, Property p) {
        if (p == Property::Destroyed) {
            detach();
            return;
        }
        if (m_control && m_widget) changed(p);
    });
    if (widget) watch(widget);
}

ControlView::~ControlView() { detach(); }

// Can run twice, on Destroyed and again from the destructor; the null test ends the second call.
// The pointer is cleared before unobserve, so anything that calls back in between finds the view
// already detached.
void ControlView::detach() {
    if (!m_control) return;
    Control* c = m_control;
    m_control = nullptr;
    c->unobserve(m_observer);
}

// An event filter sees only the object it is installed on, not its children, so inner widgets such
// as the tab bar or a combo's line edit need their own call.
void ControlView::watch(QWidget* w) {
    w->setFocusPolicy(Qt::NoFocus);  // the model moves the focus, not Qt
    // Without tracking, Qt reports moves only while a button is held, and the model would miss
    // plain hovering.
    w->setMouseTracking(true);
    w->setContextMenuPolicy(Qt::NoContextMenu);
    w->installEventFilter(this);
}

// An event on an inner widget carries that widget's coordinates, so they are mapped to the
// control's widget before the conversion. At factor 1, pixel (56, 10) gives units (250, 40).
QPoint ControlView::units_at(QWidget* target, QPoint pos) const {
    QPoint p = m_widget && target != m_widget ? target->mapTo(m_widget, pos) : pos;
    const Scale& s = screen_scale();
    return QPoint(s.units_x(p.x()), s.units_y(p.y()));
}

// False means that SetFocus did not answer 1, and callers then drop the click. A control that
// takes no focus or already has it needs no move and counts as success.
bool ControlView::focus_for_click() {
    Control* c = m_control;
    if (!c || !c->takes_focus() || c->has_focus()) return true;
    EventScope scope;
    return c->SetFocus() == 1;
}

// Needs both control and widget, which sync and the observer test beforehand. The text is fitted
// again after a new size, and in sync_font after a new font, since the fit depends on both.
void ControlView::sync_geometry() {
    const Control* c = m_control;
    m_widget->setGeometry(screen_scale().rect(c->x(), c->y(), c->width(), c->height()));
    fit_text();
}

void ControlView::sync_font() {
    m_widget->setFont(screen_font(m_control->font()));
    fit_text();
}

void ControlView::sync_colors() {
    // Starting from the widget's present palette keeps the roles not set below. An invalid text
    // colour leaves them all as they were.
    QPalette pal = m_widget->palette();
    QColor fg = qt_color(m_control->text_color());
    if (fg.isValid()) {
        // The active and inactive colours only: a disabled control keeps the style's own look.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(g, QPalette::WindowText, fg);
            pal.setColor(g, QPalette::ButtonText, fg);
            pal.setColor(g, QPalette::Text, fg);
        }
    }
    m_widget->setPalette(pal);
}

// Geometry comes before the font, so the last fit_text measures the new font in the new box.
// Visibility comes last, when place, font and colours are set.
void ControlView::sync() {
    if (!m_control || !m_widget) return;
    sync_geometry();
    sync_font();
    sync_colors();
    m_widget->setEnabled(m_control->enabled());
    m_widget->setVisible(m_control->visible());
}

void ControlView::changed(Property p) {
    switch (p) {
    case Property::Geometry: sync_geometry(); break;
    case Property::Enabled: m_widget->setEnabled(m_control->enabled()); break;
    case Property::Visible: m_widget->setVisible(m_control->visible()); break;
    case Property::Font: sync_font(); break;
    case Property::Color: sync_colors(); break;
    // Turning redraw on brings the whole widget up to date through the derived view's sync;
    // turning it off changes nothing here.
    case Property::Redraw:
        if (m_control->redraw()) sync();
        break;
    default: break;
    }
}

// For views without typed text: a key unknown to runtime_key gives false and goes on to the Qt
// widget. Nothing of the view is used after send_key, as the key may close the window.
bool ControlView::key_press(QKeyEvent* e) {
    Control* c = m_control;
    Mods mods;
    auto k = runtime_key(*e, &mods);
    if (!k) return false;
    rt::ui::send_key(*c, *k, mods);
    return true;
}

// False leaves the click to the Qt widget. A push button, for one, then tracks press and release
// itself.
bool ControlView::mouse_press(QWidget*, QMouseEvent*) { return false; }
bool ControlView::mouse_release(QWidget*, QMouseEvent*) { return false; }

// Runs before the widget sees an event: true stops the event here, false passes it on to the
// widget.
bool ControlView::eventFilter(QObject* watched, QEvent* event) {
    if (!m_control) {
        // A window being closed: its widgets take no more input.
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::InputMethod: return true;
        default: return false;
        }
    }
    auto* target = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        // The key may destroy this view. The event then counts as handled, so that Qt does not go
        // on to deliver it to a widget that may be gone as well.
        QPointer<ControlView> self(this);
        bool handled = key_press(ke);
        return handled || !self;
    }
    case QEvent::ShortcutOverride: {
        // Keys the model handles must reach key_press, not a shortcut of another widget.
        auto* ke = static_cast<QKeyEvent*>(event);
        // An accepted override makes Qt deliver the key as an ordinary KeyPress, which comes back
        // through this filter.
        if (runtime_key(*ke, nullptr) || types_text(*ke)) ke->accept();
        return false;
    }
    case QEvent::InputMethod: {
        // An input method: the text being composed is only shown (the line edit draws it at
        // the caret); what it commits is typed into the control one character at a time.
        if (m_forwarding) return false;
        auto* ie = static_cast<QInputMethodEvent*>(event);
        const QString commit = ie->commitString();
        // The widget gets a copy without the commit string, so it can draw the composition but
        // inserts nothing. When there is a commit the copy is empty, which clears the composition
        // from the display.
        QInputMethodEvent preedit(commit.isEmpty() ? ie->preeditString() : QString(),
                                  commit.isEmpty() ? ie->attributes() : QList<QInputMethodEvent::Attribute>());
        // sendEvent comes back through this same filter. The flag lets the copy pass on to the
        // widget; without it the event would be sent again without end.
        m_forwarding = true;
        QCoreApplication::sendEvent(watched, &preedit);
        m_forwarding = false;
        if (!commit.isEmpty()) {
            // Key 0 is no named key, so a view that takes text treats the commit as typing: "你好"
            // becomes two characters. No member is read afterwards, since a handler may have
            // destroyed the view.
            QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, commit);
            key_press(&typed);
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Presses of other buttons are swallowed, while their releases go on to the widget.
        if (me->button() != Qt::LeftButton) return true;
        return mouse_press(target, me);
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        return me->button() == Qt::LeftButton && mouse_release(target, me);
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // The model gets the position in layout units, and the event still reaches the widget for
        // its own hover drawing. A DataWindow gets no mouse_move from here.
        if (m_control->kind() != Kind::DataWindow) {
            const QPoint u = units_at(target, me->position().toPoint());
            m_control->mouse_move(u.x(), u.y());
        }
        return false;
    }
    case QEvent::ToolTip: {
        auto* he = static_cast<QHelpEvent*>(event);
        // The hook is asked by position, so one control can give different tips in different
        // spots. No hook, no tip or an empty tip hides one that is still showing.
        std::optional<std::string> tip;
        if (m_window.hooks().tooltip) {
            const QPoint u = units_at(target, he->pos());
            tip = m_window.hooks().tooltip(*m_control, u.x(), u.y());
        }
        if (tip && !tip->empty()) QToolTip::showText(he->globalPos(), qs(*tip), target);
        else QToolTip::hideText();
        return true;
    }
    case QEvent::Drop:
    case QEvent::DragEnter: return true;  // no text arrives behind the model's back
    default: return false;
    }
}

// ---- Buttons, texts, group boxes ---------------------------------------------------------------

namespace {

Qt::Alignment qt_align(rt::ui::Align a) {
    switch (a) {
    case rt::ui::Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case rt::ui::Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A button's label as shown: "退出[&X]" shows "退出[X]" with the X underlined.
QString shown_label(const QString& text) {
    QString out;
    // The character after a & is kept whatever it is, so "A&&B" becomes "A&B". A & at the very end
    // has nothing after it and stays.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Where the style draws a button's label.
QRect label_area(const QAbstractButton& b) {
    // The style is asked because the label does not have the whole widget: a check box or radio
    // button gives up room to its indicator.
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&b)) element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(&b)) element = QStyle::SE_RadioButtonContents;
    QStyleOptionButton opt;
    opt.initFrom(&b);
    // initFrom copies only what widgets have in common, such as rectangle, state and font metrics,
    // so the text is added by hand.
    opt.text = b.text();
    return b.style()->subElementRect(element, &opt, &b);
}

// A group box's title: the width of the box less the frame's corners.
QRect title_area(const QGroupBox& g) {
    // With an average character width of 8, a box 200 pixels wide leaves 184 for the title. A box
    // narrower than two characters gives 0, not a negative width.
    const QFontMetrics fm(g.font());
    return QRect(0, 0, std::max(0, g.width() - 2 * fm.averageCharWidth()), fm.height() + 1);
}

// What a label shows: its text, or the plain text of a label drawn as rich text.
QString label_text(const QLabel& l) {
    // Rich text here is the HTML made by space_wrapped_lines. Passing it through a document
    // removes the tags and resolves the escapes, leaving what is seen.
    if (l.textFormat() != Qt::RichText) return l.text();
    QTextDocument doc;
    doc.setHtml(l.text());
    return doc.toPlainText();
}

int label_flags(const QLabel& l) {
    return int(l.alignment()) | (l.wordWrap() ? int(Qt::TextWordWrap) : 0);
}

}  // namespace

// The order of the tests matters: a QPushButton is also a QAbstractButton, so it comes first and
// gets centred text, while check boxes and radio buttons fall through to the left-aligned case.
// Other widgets and empty texts give nullopt.
std::optional<TextBox> text_box(const QWidget& w) {
    TextBox t;
    if (auto* l = qobject_cast<const QLabel*>(&w)) t = {label_text(*l), l->contentsRect(), label_flags(*l), l->font()};
    else if (auto* b = qobject_cast<const QPushButton*>(&w))
        t = {shown_label(b->text()), label_area(*b), int(Qt::AlignCenter), b->font()};
    else if (auto* b = qobject_cast<const QAbstractButton*>(&w))
        t = {shown_label(b->text()), label_area(*b), int(Qt::AlignLeft | Qt::AlignVCenter), b->font()};
    else if (auto* g = qobject_cast<const QGroupBox*>(&w))
        t = {g->title(), title_area(*g), int(Qt::AlignLeft | Qt::AlignTop), g->font()};
    else return std::nullopt;
    if (t.text.isEmpty()) return std::nullopt;
    return t;
}

namespace {

// Gives a widget the control's font, narrowed or made smaller where its text needs it to fit.
void fit_widget_font(QWidget& w, const QFont& base) {
    // The base font is set first, both to let a text shrunk earlier grow back and because text_box
    // finds a button's or title's area with the widget's current font.
    w.setFont(base);
    if (auto t = text_box(w)) w.setFont(fitted_font(base, t->text, t->box.size(), t->flags));
}

// A view whose widget shows the control's text as its label or title, fitted into its box.
class LabelledView : public ControlView {
public:
    using ControlView::ControlView;
    void sync() override {
        if (!control()) return;
        // The label is set before the base sync, whose fitting would otherwise measure the old
        // text.
        set_label(qs(control()->text()));
        ControlView::sync();
    }

protected:
    virtual void set_label(const QString& text) = 0;
    void changed(Property p) override {
        if (p == Property::Text) {
            set_label(qs(control()->text()));
            fit_text();
        } else {
            ControlView::changed(p);
        }
    }
    // Fits from the model's font and not the widget's, which an earlier fit may already have
    // narrowed.
    void fit_text() override { fit_widget_font(*widget(), screen_font(control()->font())); }
};

// Mouse presses are left to QPushButton, which reports a finished click through its signal; named
// keys go to the model through the base view.
class ButtonView : public LabelledView {
public:
    ButtonView(WindowWidget& w, rt::ui::Button& b, QWidget* parent)
        : LabelledView(w, b, new QPushButton(parent)), m_button(static_cast<QPushButton*>(widget())) {
        // Qt's own handling of default buttons is off, as Enter goes to the model as a key.
        m_button->setAutoDefault(false);
        // Mnemonics ("退出[&X]") click through the same path as the mouse.
        QObject::connect(m_button, &QPushButton::clicked, this, [this] {
            // The cast of a null control stays null, so a click on a detached view does nothing.
            if (auto* b = static_cast<rt::ui::Button*>(control())) b->click();
        });
    }

protected:
    void set_label(const QString& text) override { m_button->setText(text); }

private:
    QPushButton* m_button;
};

// What the label holds depends on its box and font, so fit_text sets text, wrapping, format and
// font together and runs again when the text, the size or the font changes.
class StaticTextView : public ControlView {
public:
    StaticTextView(WindowWidget& w, rt::ui::StaticText& t, QWidget* parent)
        : ControlView(w, t, new QLabel(parent)), m_label(static_cast<QLabel*>(widget())) {
        // As plain text, a "<" in the control's text is not read as markup. Only
        // space_wrapped_lines switches to rich text.
        m_label->setTextFormat(Qt::PlainText);
    }
    void sync() override {
        if (!control()) return;
        ControlView::sync();
        show_text();
    }

protected:
    void changed(Property p) override {
        if (p == Property::Text || p == Property::Content) show_text();
        else ControlView::changed(p);
    }
    void sync_colors() override {
        ControlView::sync_colors();
        const rt::ui::Color bg = control()->background_color();
        // A transparent or button-face background is not filled, so what lies behind the label
        // shows through.
        const bool paint = !is_transparent(bg) && bg != rt::ui::colors::button_face;
        m_label->setAutoFillBackground(paint);
        if (paint) {
            QPalette pal = m_label->palette();
            pal.setColor(QPalette::Window, qt_color(bg));
            m_label->setPalette(pal);
        }
    }
    bool mouse_press(QWidget*, QMouseEvent*) override {
        // The handler runs on the press, without waiting for the release. Neither the view nor the
        // label is used afterwards, as the handler may close the window.
        auto* t = static_cast<rt::ui::StaticText*>(control());
        if (t->clicked && t->effectively_enabled()) {
            EventScope scope;
            t->clicked();
        }
        return true;
    }

private:
    void show_text() {
        auto* t = static_cast<rt::ui::StaticText*>(control());
        m_label->setAlignment(qt_align(t->alignment()));
        // The frame is set before fitting because it takes room: contentsRect, which fit_text
        // measures, is smaller with a border.
        m_label->setFrameShape(t->border() ? QFrame::Box : QFrame::NoFrame);
        fit_text();
    }
    void fit_text() override {
        const QFont base = screen_font(control()->font());
        QString text = qs(control()->text());
        // Without the carriage returns a CR LF pair counts as one line feed, the break tested for
        // below.
        text.remove(QLatin1Char('\r'));
        const QRect box = m_label->contentsRect();
        // An earlier fit may have left the label in rich text, so the format is reset before the
        // plain text goes in.
        m_label->setTextFormat(Qt::PlainText);
        const QString shown = stacked_text(text, base, box.size());
        m_label->setText(shown);
        m_label->setWordWrap(text_flags({}, base, box.height()) & Qt::TextWordWrap);
        // The plain fit serves a label that does not wrap, a text with line breaks of its own, and
        // one that space_wrapped_lines could not lay out. That call changes the label when it
        // succeeds, so it stands last and runs only if the other two tests fail.
        if (!m_label->wordWrap() || shown.contains(QLatin1Char('\n')) || !space_wrapped_lines(shown, base, box))
            fit_widget_font(*m_label, base);
    }
    // The CJK face has no leading: the lines of a wrapped note would touch, and its quotation
    // marks run into the line above. The lines are broken between words and drawn a fifth
    // apart, narrowed or smaller where the box needs it; false where even that does not fit.
    bool space_wrapped_lines(const QString& shown, const QFont& base, const QRect& box) {
        const SpacedLines spaced = spaced_lines(base, shown, box.size());
        // The label has not been touched yet, so the caller can still fit it in the plain way.
        if (spaced.lines.isEmpty()) return false;
        // A single line needs no spacing: the label keeps its plain text and takes only the font
        // that was found.
        if (spaced.lines.size() == 1) {
            m_label->setFont(spaced.font);
            return true;
        }
        QStringList escaped;
        // Escaping each line keeps a text such as "a < b" as written once it stands inside HTML.
        for (const QString& l : spaced.lines) escaped << l.toHtmlEscaped();
        // The breaks are already chosen; with wrapping on, Qt could break the lines a second time.
        m_label->setWordWrap(false);
        m_label->setFont(spaced.font);
        m_label->setTextFormat(Qt::RichText);
        m_label->setText(QStringLiteral("<div style=\"line-height:120%\">") + escaped.join(QStringLiteral("<br>")) +
                         QStringLiteral("</div>"));
        return true;
    }
    QLabel* m_label;
};

class GroupBoxView : public LabelledView {
public:
    GroupBoxView(WindowWidget& w, rt::ui::GroupBox& g, QWidget* parent)
        : LabelledView(w, g, new QGroupBox(parent)), m_box(static_cast<QGroupBox*>(widget())) {}
    void sync() override {
        if (!control()) return;
        LabelledView::sync();
        m_box->lower();  // the controls it frames lie in front of it
    }

protected:
    void set_label(const QString& text) override { m_box->setTitle(text); }

private:
    QGroupBox* m_box;
};

// ---- Text entries ------------------------------------------------------------------------------

class LineEditView : public ControlView {
public:
    LineEditView(WindowWidget& w, rt::ui::TextEntry& e, QWidget* parent)
        : ControlView(w, e, new QLineEdit(parent)), m_edit(static_cast<QLineEdit*>(widget())) {
        // Dragging a selection out or dropping text in would edit the line edit without the model,
        // which show would then overwrite.
        m_edit->setDragEnabled(false);
        m_edit->setAcceptDrops(false);
    }
    void sync() override {
        if (!control()) return;
        ControlView::sync();
        show();
    }

protected:
    // Needs an attached control: sync tests for one, and eventFilter and the observer have done so
    // before they call into the view.
    rt::ui::TextEntry& entry() const { return *static_cast<rt::ui::TextEntry*>(control()); }
    void changed(Property p) override {
        switch (p) {
        case Property::Text:
        case Property::Selection:
        case Property::Focus:
        case Property::Content: show(); break;
        case Property::Enabled:
            ControlView::changed(p);
            m_edit->setReadOnly(entry().read_only());
            break;
        default: ControlView::changed(p);
        }
    }
    bool key_press(QKeyEvent* e) override {
        // The key may run a handler that closes the window, so show runs only if both the line
        // edit and the control are still there.
        QPointer<QLineEdit> edit(m_edit);
        bool handled = entry_key(entry(), *m_edit, e);
        if (edit && control()) show();
        return handled;
    }
    bool mouse_press(QWidget*, QMouseEvent*) override {
        // Must be read before focus_for_click changes it: it tells the click that brings the focus
        // from later ones, which may place the caret. When the focus is refused, the press is
        // swallowed.
        const bool had = control()->has_focus();
        if (!focus_for_click()) return true;
        // A field that selects its text on focus keeps that selection.
        return !had && entry().select_all_on_focus();
    }
    virtual void show() {
        auto& e = entry();
        std::string display = e.text();
        // show_entry applies the entry's own offsets to this string, so text and display must
        // agree character by character for the caret to sit right.
        if (e.kind() == Kind::SingleLineEdit) display = static_cast<rt::ui::SingleLineEdit&>(e).display_text();
        show_entry(e, display, *m_edit);
        m_edit->setReadOnly(e.read_only());
    }
    QLineEdit* m_edit;
};

// An edit mask shows the mask filled with what was typed; the caret sits on the mask position
// of the typed character it stands before. Keys go to the mask as they are.
class MaskView : public LineEditView {
public:
    MaskView(WindowWidget& w, rt::ui::EditMask& m, QWidget* parent) : LineEditView(w, m, parent) {}

protected:
    // Unlike entry_key, this does not hand the widget's caret to the model first: positions in the
    // widget also count the mask's fixed signs, while the model counts typed characters.
    bool key_press(QKeyEvent* e) override {
        auto& mask = static_cast<rt::ui::EditMask&>(entry());
        QPointer<QLineEdit> edit(m_edit);
        EventScope scope;
        Mods mods;
        if (auto handled = edit_command(mask, *m_edit, e)) {
            // Only copy comes here, and the line edit does it. Other keys are consumed, even those
            // that nothing below handles.
            if (!*handled) return false;
        } else if (auto k = runtime_key(*e, &mods)) {
            rt::ui::send_key(mask, *k, mods);
        } else if (types_text(*e)) {
            for (const std::string& ch : utf8_chars(e->text())) mask.type_char(ch);
        }
        if (edit && control()) show();
        return true;
    }
    bool mouse_press(QWidget* w, QMouseEvent* e) override {
        // Called only to move the focus; its answer is not used.
        LineEditView::mouse_press(w, e);
        return true;  // the caret stays where the mask has it
    }
    void show() override {
        auto& m = static_cast<rt::ui::EditMask&>(entry());
        const rt::EditMask parsed = rt::EditMask::parse(m.mask());
        const QString display = qs(m.display_text());
        if (m_edit->text() != display) m_edit->setText(display);
        // Turns an index among the typed characters into a position in the shown text by walking
        // the mask's editable places. If places 0, 1, 3 and 4 are editable and 2 is a fixed sign,
        // index 2 gives position 3, and index 4, past the last place, gives the end of the mask.
        auto position = [&](std::size_t typed_index) -> int {
            // With a number mask or no mask there are no places to walk, so the index is taken as
            // a character offset in the display.
            if (parsed.is_number() || m.mask().empty()) return utf16_at(display, int(typed_index));
            std::size_t pos = parsed.next_editable(std::string_view::npos);
            for (std::size_t i = 0; i < typed_index && pos != std::string_view::npos; ++i)
                pos = parsed.next_editable(pos);
            return utf16_at(display, pos == std::string_view::npos ? int(parsed.size()) : int(pos));
        };
        const int start = position(m.selection_start());
        if (m.selection_length() > 0 && m.has_focus()) {
            // The end lies just behind the last selected character, not at the next editable
            // place, so a fixed sign after it stays out. With the places above, the first two
            // characters give 0 to 2, not 0 to 3.
            const int end = position(m.selection_start() + m.selection_length() - 1) + 1;
            m_edit->setSelection(start, end - start);
        } else {
            m_edit->setCursorPosition(start);
        }
        m_edit->setReadOnly(m.read_only());
    }
};

// ---- Drop-down list box ------------------------------------------------------------------------

class ComboView : public ControlView {
public:
    ComboView(WindowWidget& w, rt::ui::DropDownListBox& d, QWidget* parent)
        : ControlView(w, d, new QComboBox(parent)), m_combo(static_cast<QComboBox*>(widget())) {
        // Qt must not add typed text to the list: the items come from the model alone.
        m_combo->setInsertPolicy(QComboBox::NoInsert);
        // activated is sent for the operator's choice, not for setCurrentIndex. Qt counts rows
        // from 0 and the model from 1, so the first row is pick(1); show then displays whatever
        // the model made of it.
        QObject::connect(m_combo, &QComboBox::activated, this, [this](int index) {
            if (!control()) return;
            QPointer<QComboBox> combo(m_combo);
            list().pick(index + 1);
            if (combo && control()) show();
        });
    }
    void sync() override {
        if (!control()) return;
        ControlView::sync();
        fill();
    }

protected:
    // The control's height counts its list when dropped down; the box itself is one line high.
    void fit_text() override {
        // sync_geometry gives the box the control's full height and then calls this to cut it back
        // to one line. A lower box is left alone.
        const int line = m_combo->sizeHint().height();
        if (m_combo->height() > line) m_combo->resize(m_combo->width(), line);
    }
    rt::ui::DropDownListBox& list() const { return *static_cast<rt::ui::DropDownListBox*>(control()); }
    void changed(Property p) override {
        switch (p) {
        case Property::Items: fill(); break;
        case Property::Text:
        case Property::Selection:
        case Property::Focus:
        case Property::Content: show(); break;
        default: ControlView::changed(p);
        }
    }
    bool key_press(QKeyEvent* e) override {
        auto& l = list();
        QPointer<QComboBox> combo(m_combo);
        // Tested before runtime_key, which would send Alt+Down to the model as a Down key. The
        // list opens only if the control gets the focus, but the key is consumed either way.
        if ((e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || e->key() == Qt::Key_F4) {
            if (focus_for_click()) m_combo->showPopup();
            return true;
        }
        bool handled = true;
        // In an editable box most keys take the path of a line edit. Up and Down go straight to
        // the model, without handing over the caret first.
        if (l.allow_edit() && m_combo->lineEdit() && e->key() != Qt::Key_Up && e->key() != Qt::Key_Down) {
            handled = entry_key(l, *m_combo->lineEdit(), e);
        } else {
            EventScope scope;
            Mods mods;
            if (auto k = runtime_key(*e, &mods)) rt::ui::send_key(l, *k, mods);
            else if (types_text(*e))
                for (const std::string& ch : utf8_chars(e->text())) l.type_char(ch);
        }
        if (combo && control()) show();
        return handled;
    }
    bool mouse_press(QWidget*, QMouseEvent*) override {
        return !focus_for_click();  // then the list opens as usual
    }

private:
    void fill() {
        auto& l = list();
        // clear and addItem move the combo's current index on their own; no signal of that may go
        // out.
        QSignalBlocker block(m_combo);
        const bool editable = l.allow_edit();
        // Switching to editable makes a new line edit, so the setup below belongs to the change
        // and need not be repeated at each fill.
        if (m_combo->isEditable() != editable) {
            m_combo->setEditable(editable);
            if (editable) {
                // In an editable box keys and clicks arrive at the inner line edit, which the
                // filter on the combo does not cover.
                watch(m_combo->lineEdit());
                // Only the operator's pick in the list chooses an item: Qt's own completion, and
                // its choice of the item matching the text when the field loses the focus (which
                // picked it again and took the focus back from the next control), are off.
                m_combo->setCompleter(nullptr);
                QObject::disconnect(m_combo->lineEdit(), &QLineEdit::editingFinished, m_combo, nullptr);
            }
        }
        m_combo->clear();
        for (const std::string& item : l.items()) m_combo->addItem(qs(item));
        fit_text();
        // clear has dropped the choice and the text, so both are put back from the model.
        show();
    }
    void show() {
        auto& l = list();
        QSignalBlocker block(m_combo);
        // The model's 0 for no choice becomes -1, Qt's value for no current item. In an editable
        // box this also rewrites the text, so the entry's own text, caret and selection are
        // written after it.
        m_combo->setCurrentIndex(l.selected() - 1);
        if (l.allow_edit() && m_combo->lineEdit()) show_entry(l, l.text(), *m_combo->lineEdit());
        // A text set by the window that is no item shows in place of a choice.
        else m_combo->setPlaceholderText(l.selected() == 0 ? qs(l.text()) : QString());
    }
    QComboBox* m_combo;
};

// ---- Check boxes and radio buttons ---------------------------------------------------------------

// The whole box of the control takes the click, as the runtime's control does (Qt's own hit
// area is only the indicator and the label); the control checks itself, the box shows it.
template <class Model, class Widget>
class CheckView : public LabelledView {
public:
    CheckView(WindowWidget& w, Model& m, QWidget* parent)
        : LabelledView(w, m, new Widget(parent)), m_box(static_cast<Widget*>(widget())) {
        // Qt's radio buttons uncheck their siblings by default; here the model decides which ones
        // are checked.
        if constexpr (std::is_same_v<Widget, QRadioButton>) m_box->setAutoExclusive(false);
        // Only a mnemonic (Alt + letter) still clicks through Qt: mouse and keys are taken above.
        QObject::connect(m_box, &QAbstractButton::clicked, this, [this] {
            if (!control()) return;
            // Qt has already toggled the box when clicked arrives, so show sets it back to the
            // model's state, whatever click did.
            QPointer<Widget> box(m_box);
            static_cast<Model*>(control())->click();
            if (box && control()) show();
        });
    }
    void sync() override {
        if (!control()) return;
        LabelledView::sync();
        show();
    }

protected:
    void set_label(const QString& text) override { m_box->setText(text); }
    void changed(Property p) override {
        if (p == Property::Checked) show();
        else LabelledView::changed(p);
    }
    bool mouse_press(QWidget*, QMouseEvent*) override {
        // The press is kept from Qt, so the box does not toggle by itself. The flag lets the
        // release know that the click began here.
        m_pressed = true;
        return true;
    }
    bool mouse_release(QWidget*, QMouseEvent* e) override {
        const bool inside = m_pressed && m_box->rect().contains(e->position().toPoint());
        // Cleared before click, which may destroy this view. A release outside the widget cancels
        // the click.
        m_pressed = false;
        if (!inside) return true;
        QPointer<Widget> box(m_box);
        static_cast<Model*>(control())->click();
        if (box && control()) show();
        return true;
    }

private:
    void show() {
        // Setting the box from the model is no action of the operator, so its signals are held
        // back.
        QSignalBlocker block(m_box);
        m_box->setChecked(static_cast<Model*>(control())->checked());
    }
    Widget* m_box;
    bool m_pressed = false;
};

// ---- Tab control and pages ------------------------------------------------------------------------

class TabView : public ControlView {
public:
    // The bar only displays the current page: a press goes to the model, and a Selection change
    // then updates the bar and the pages through fill.
    TabView(WindowWidget& w, rt::ui::Tab& t, QWidget* parent)
        : ControlView(w, t, new QWidget(parent)), m_bar(new QTabBar(widget())) {
        m_bar->setExpanding(false);
        m_bar->setDrawBase(true);
        // The bar is a widget of its own and needs the filter too; otherwise Qt would switch tabs
        // without the model.
        watch(m_bar);
    }
    QWidget* focus_widget() const override { return m_bar; }
    QWidget* child_area() const override { return widget(); }
    void sync() override {
        if (!control()) return;
        ControlView::sync();
        fill();
    }
    // A page changed its label or visibility.
    void page_changed() { fill(); }

protected:
    rt::ui::Tab& tab() const { return *static_cast<rt::ui::Tab*>(control()); }
    void changed(Property p) override {
        switch (p) {
        case Property::Selection:
        case Property::Content: fill(); break;
        case Property::Geometry:
            // The base resizes the widget first, since place_bar takes its width from there.
            ControlView::changed(p);
            place_bar();
            break;
        case Property::Font:
            // The bar copies the font the base has just set on the widget, and its height then
            // follows from the new size hint.
            ControlView::changed(p);
            m_bar->setFont(widget()->font());
            place_bar();
            break;
        default: ControlView::changed(p);
        }
    }
    bool mouse_press(QWidget* target, QMouseEvent* e) override {
        if (target != m_bar) return true;
        // Beside the tabs tabAt gives -1 and nothing is pressed. Tab 0 of the bar is page 1 of the
        // model.
        const int index = m_bar->tabAt(e->position().toPoint());
        if (index >= 0) tab().press(index + 1);
        return true;  // the model changes the page, not the bar
    }

private:
    void place_bar() { m_bar->setGeometry(0, 0, widget()->width(), m_bar->sizeHint().height()); }
    void fill();
    QTabBar* m_bar;
};

class TabPageView : public ControlView {
public:
    TabPageView(WindowWidget& w, rt::ui::TabPage& p, QWidget* parent)
        : ControlView(w, p, new QWidget(parent)) {
        // A plain child widget does not fill its background by itself, and what lies behind the
        // page would show through.
        widget()->setAutoFillBackground(true);
    }
    QWidget* child_area() const override { return widget(); }
    void sync() override {
        if (!control()) return;
        ControlView::sync();
        show_visibility();
    }
    void show_visibility() {
        auto* page = static_cast<rt::ui::TabPage*>(control());
        // The base view looks only at the page's own visible flag. A page must also be the
        // selected one, or several would lie over each other, so this has to run after the base in
        // sync and changed.
        widget()->setVisible(page->visible() && page->tab().selected_page() == page);
    }

protected:
    void changed(Property p) override {
        if (p == Property::Visible || p == Property::Text || p == Property::Enabled) {
            ControlView::changed(p);
            show_visibility();
            // Label, visibility and enabled state also appear on the tab, which belongs to the
            // view of the Tab control. If the window has no such view, the cast gives null and the
            // step is skipped.
            if (auto* tv = dynamic_cast<TabView*>(window_widget().view_of(static_cast<rt::ui::TabPage*>(control())->tab())))
                tv->page_changed();
        } else {
            ControlView::changed(p);
        }
    }
    void sync_colors() override {
        ControlView::sync_colors();
        QColor bg = qt_color(control()->background_color());
        if (bg.isValid()) {
            QPalette pal = widget()->palette();
            pal.setColor(QPalette::Window, bg);
            widget()->setPalette(pal);
        }
    }
};

// Tabs are reused by position: with three tabs and two pages the last tab goes and the others are
// relabelled where their text differs.
void TabView::fill() {
    auto& t = tab();
    QSignalBlocker block(m_bar);
    const auto pages = t.pages();
    while (m_bar->count() > int(pages.size())) m_bar->removeTab(m_bar->count() - 1);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QString label = qs(pages[i]->text());
        if (int(i) >= m_bar->count()) m_bar->addTab(label);
        else if (m_bar->tabText(int(i)) != label) m_bar->setTabText(int(i), label);
        m_bar->setTabEnabled(int(i), pages[i]->enabled());
        m_bar->setTabVisible(int(i), pages[i]->visible());
        if (auto* pv = dynamic_cast<TabPageView*>(window_widget().view_of(*pages[i]))) pv->show_visibility();
    }
    // Set after the loop, when there is a tab for each page. The model counts from 1, so page 1 is
    // index 0.
    m_bar->setCurrentIndex(t.selected() - 1);
    m_bar->setFont(widget()->font());
    place_bar();
    // Widgets added to the same parent later lie in front of the bar, so it is raised again at
    // each fill.
    m_bar->raise();
}

// Any other control: an empty place.
class PlainView : public ControlView {
public:
    // Place, colours, visibility, named keys and tips still work as in the base view.
    PlainView(WindowWidget& w, Control& c, QWidget* parent) : ControlView(w, c, new QWidget(parent)) {}
};

}  // namespace

// The static casts rely on kind() matching the control's real class. The new widget belongs to its
// Qt parent and the view to the caller, so either can go first.
std::unique_ptr<ControlView> make_view(WindowWidget& w, Control& c, QWidget* parent) {
    switch (c.kind()) {
    case Kind::Button: return std::make_unique<ButtonView>(w, static_cast<rt::ui::Button&>(c), parent);
    case Kind::StaticText:
        return std::make_unique<StaticTextView>(w, static_cast<rt::ui::StaticText&>(c), parent);
    case Kind::GroupBox: return std::make_unique<GroupBoxView>(w, static_cast<rt::ui::GroupBox&>(c), parent);
    case Kind::SingleLineEdit:
        return std::make_unique<LineEditView>(w, static_cast<rt::ui::SingleLineEdit&>(c), parent);
    case Kind::EditMask: return std::make_unique<MaskView>(w, static_cast<rt::ui::EditMask&>(c), parent);
    case Kind::DropDownListBox:
        return std::make_unique<ComboView>(w, static_cast<rt::ui::DropDownListBox&>(c), parent);
    case Kind::CheckBox:
        return std::make_unique<CheckView<rt::ui::CheckBox, QCheckBox>>(w, static_cast<rt::ui::CheckBox&>(c), parent);
    case Kind::RadioButton:
        return std::make_unique<CheckView<rt::ui::RadioButton, QRadioButton>>(
            w, static_cast<rt::ui::RadioButton&>(c), parent);
    case Kind::Tab: return std::make_unique<TabView>(w, static_cast<rt::ui::Tab&>(c), parent);
    case Kind::TabPage: return std::make_unique<TabPageView>(w, static_cast<rt::ui::TabPage&>(c), parent);
    case Kind::DataWindow:
        // A control of this kind that is no rt::DataWindow fails the dynamic cast and gets the
        // plain view below.
        if (auto* dw = dynamic_cast<rt::DataWindow*>(&c)) return make_dw_view(w, *dw, parent);
        break;
    default: break;
    }
    return std::make_unique<PlainView>(w, c, parent);
}

}  // namespace desktop
