#include "desktop/dw_view.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <qdrawutil.h>

#include "desktop/style.h"
#include "desktop/units.h"
#include "desktop/views.h"
#include "desktop/window_widget.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/format.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "runtime/ui/caret.h"
#include "runtime/ui/window.h"

namespace desktop {

using rt::DataWindow;
using rt::DwObjectState;
using rt::ui::EventScope;
using rt::ui::Key;
using rt::ui::Mods;
using rt::ui::Property;
namespace dw = rt::dw;

namespace {

class DwView;

// The scroll area: paints the viewport and reports scrolling to its view.
class DwArea : public QAbstractScrollArea {
public:
    explicit DwArea(QWidget* parent) : QAbstractScrollArea(parent) {}
    DwView* view = nullptr;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;
};

rt::ui::Font ui_font(const dw::Font& f) {
    rt::ui::Font u;
    u.face = f.face;
    u.height = f.height;
    u.weight = f.weight;
    u.italic = f.italic;
    u.underline = f.underline;
    return u;
}

Qt::Alignment qt_align(dw::Align a, bool multi_line) {
    Qt::Alignment v = multi_line ? Qt::AlignTop : Qt::AlignVCenter;
    switch (a) {
    case dw::Align::Right: return Qt::AlignRight | v;
    case dw::Align::Center: return Qt::AlignHCenter | v;
    default: return Qt::AlignLeft | v;
    }
}

std::vector<std::string> code_points(const QString& text) {
    std::vector<std::string> out;
    for (char32_t c : text.toUcs4()) out.push_back(QString::fromUcs4(&c, 1).toStdString());
    return out;
}

class DwView : public ControlView {
public:
    DwView(WindowWidget& w, DataWindow& d, QWidget* parent)
        : ControlView(w, d, new DwArea(parent)), m_area(static_cast<DwArea*>(widget())) {
        m_area->view = this;
        m_area->setFrameShape(QFrame::StyledPanel);
        m_area->setFrameShadow(QFrame::Sunken);
        m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_area->viewport()->setAutoFillBackground(false);
        watch(m_area->viewport());
        watch(m_area->horizontalScrollBar());
        watch(m_area->verticalScrollBar());

        m_edit = new QLineEdit(m_area->viewport());
        m_edit->setFrame(false);
        m_edit->setDragEnabled(false);
        m_edit->setAcceptDrops(false);
        m_edit->hide();
        watch(m_edit);

        m_combo = new QComboBox(m_area->viewport());
        m_combo->setInsertPolicy(QComboBox::NoInsert);
        m_combo->hide();
        watch(m_combo);
        QObject::connect(m_combo, &QComboBox::activated, this, [this](int index) { picked(index); });
    }

    QWidget* focus_widget() const override {
        if (m_edit->isVisible()) return m_edit;
        if (m_combo->isVisible()) return m_combo;  // also the focus proxy of its edit field
        return m_area;  // the focus proxy of its viewport
    }

    void sync() override {
        if (!control()) return;
        ControlView::sync();
        show_enabled();
        refresh();
    }

    void paint();
    void paint_frame_mark();
    void scrolled();
    void resized() {
        if (data()) refresh();
    }

protected:
    DataWindow* data() const { return static_cast<DataWindow*>(control()); }

    void changed(Property p) override {
        switch (p) {
        case Property::Content:
        case Property::Selection:
        case Property::Focus: refresh(); break;
        case Property::Enabled:
            show_enabled();
            refresh();
            break;
        case Property::Geometry:
        case Property::Visible:
            ControlView::changed(p);
            refresh();
            break;
        default: ControlView::changed(p);
        }
    }
    // A disabled data window (a printed form, locked) takes no input, but its scroll bars still
    // move so that the whole of it can be read.
    void show_enabled() {
        const bool on = control()->enabled();
        m_area->setEnabled(true);
        m_area->viewport()->setEnabled(on);
    }

    bool key_press(QKeyEvent* e) override;
    bool mouse_press(QWidget* target, QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The definition's column of the current field, or null.
    const dw::Column* current_column() const {
        const DataWindow* d = data();
        const dw::Definition* def = d ? d->definition() : nullptr;
        const int c = d ? d->GetColumn() : 0;
        if (!def || c < 1 || c > int(def->columns.size())) return nullptr;
        return &def->columns[std::size_t(c - 1)];
    }
    bool string_mask(const dw::Column& c) const {
        return c.edit.kind == dw::EditKind::Mask && !c.edit.mask.empty() &&
               !rt::EditMask::parse(c.edit.mask).is_number();
    }
    bool is_list(const dw::Column& c) const {
        return c.edit.kind == dw::EditKind::DropDownList || c.edit.kind == dw::EditKind::DropDownDw;
    }

    QRect cell_rect(const DwObjectState& obj, int top) const {
        const Scale& s = screen_scale();
        return s.rect(obj.geom.x - hs(), top + obj.geom.y, obj.geom.width,
                      obj.geom.height);
    }
    // A point of the viewport in layout units inside the control.
    static QPoint vp_units(QPoint pos) {
        const Scale& s = screen_scale();
        return QPoint(s.units_x(pos.x()), s.units_y(pos.y()));
    }
    int viewport_units_h() const { return screen_scale().units_y(m_area->viewport()->height()); }
    int row_top(long row) const {
        const auto b = data()->bands();
        return b.header + int(row - 1) * b.detail - vs();
    }
    // The scroll positions shown. The control clamps its own positions to its size, which the
    // viewport (inside the frame and scroll bars) is a little smaller than: the rest of the way
    // to the end is scrolled here.
    int hs() const { return data()->horizontal_scroll() + m_extra_h; }
    int vs() const { return data()->vertical_scroll() + m_extra_v; }
    int content_height() const {
        const auto b = data()->bands();
        return b.header + int(data()->RowCount()) * b.detail + b.summary + b.footer;
    }
    // A viewport point as the control counts it (layout units inside the control).
    QPoint model_point(QPoint pos) const {
        const QPoint u = vp_units(pos);
        const auto b = data()->bands();
        const int vh = viewport_units_h();
        int y = u.y() + m_extra_v;
        if (u.y() < b.header) y = u.y();
        else if (b.footer > 0 && u.y() >= vh - b.footer) y = data()->height() - b.footer + (u.y() - (vh - b.footer));
        return QPoint(u.x() + m_extra_h, y);
    }
    void scroll_to(int v, int h);
    const DwObjectState* column_object(int column) const {
        for (const auto& o : data()->objects())
            if (o.kind == DwObjectState::Kind::Column && o.index == column - 1) return &o;
        return nullptr;
    }
    int content_width() const { return data()->content_width(); }

    void refresh();
    void sync_scrollbars();
    void place_editor();
    void show_editor_text(bool keep_caret);
    void ensure_current_visible();
    void insert_text(const QString& text);
    void edit_delete(bool backwards);
    // The line edit's index of the control's caret, and the control's caret at an index of the
    // line edit showing `shown` (a string mask shows its literals around the typed characters).
    int shown_caret(const dw::Column& c, const QString& shown) const;
    std::size_t model_caret(const dw::Column& c, const QString& shown, int index) const;
    // Whether the operator selected a part of the text with the mouse (the control knows the
    // whole-text selection and the caret only).
    bool partial_selection(const QLineEdit* edit) const {
        return edit && edit->hasSelectedText() && edit->selectedText().size() < edit->text().size();
    }
    // Hands the caret the operator put into the line edit (a click) to the control.
    void hand_caret();
    void pick_by_first(const QString& ch);
    void picked(int index);
    QLineEdit* live_edit() const {
        if (m_edit->isVisible()) return m_edit;
        if (m_combo->isVisible() && m_combo->isEditable()) return m_combo->lineEdit();
        return nullptr;
    }
    void paint_band(QPainter& p, dw::Band band, long row, int top, int height, bool grid);
    void paint_focus_mark(QPainter& p);
    bool marks_a_field() const;
    void paint_box(QPainter& p, const DwObjectState& obj, long row, int top, bool header_cell,
                   bool selected);
    // Whether the object is a column drawn as a check box (no text).
    bool check_box(const DwObjectState& obj) const {
        return obj.kind == DwObjectState::Kind::Column &&
               data()->definition()->columns[std::size_t(obj.index)].edit.kind == dw::EditKind::CheckBox;
    }
    // The text of an object in a row whose band starts at `top`, as it is drawn.
    std::optional<TextBox> object_text(const DwObjectState& obj, long row, int top) const;

public:
    std::vector<TextBox> text_boxes() const;

private:

    DwArea* m_area;
    QLineEdit* m_edit = nullptr;
    QComboBox* m_combo = nullptr;
    std::string m_dataobject;              // the definition shown
    std::vector<dw::CodeEntry> m_entries;  // of the list editor, while it is shown
    long m_edit_row = 0;                   // the field the editor stands on
    int m_edit_col = 0;
    bool m_syncing = false;
    long m_seen_row = 0;  // the field last scrolled into sight
    int m_seen_col = 0;
    int m_extra_v = 0;  // scrolled here beyond the control's own positions
    int m_extra_h = 0;
};

// ---- Drawing -------------------------------------------------------------------------------------

void DwView::paint() {
    DataWindow* d = data();
    QPainter p(m_area->viewport());
    p.fillRect(m_area->viewport()->rect(), QColor(Qt::white));
    if (!d || !d->definition()) return;
    const Scale& s = screen_scale();
    const auto b = d->bands();
    const bool grid = d->definition()->style == dw::Style::Grid;
    const int h_units = viewport_units_h();
    const int body_top = s.px_y(b.header);
    const int body_bottom = s.px_y(std::max(b.header, h_units - b.footer));

    p.save();
    p.setClipRect(QRect(0, body_top, m_area->viewport()->width(), body_bottom - body_top));
    const long rows = d->RowCount();
    const long first = b.detail > 0 ? std::max(0, vs()) / b.detail + 1 : 1;
    for (long r = first; r <= rows; ++r) {
        const int top = row_top(r);
        if (s.px_y(top) >= body_bottom) break;
        paint_band(p, dw::Band::Detail, r, top, b.detail, grid);
    }
    if (b.summary > 0) paint_band(p, dw::Band::Summary, 0, row_top(rows + 1), b.summary, false);
    p.restore();
    if (b.header > 0) {
        p.save();
        p.setClipRect(QRect(0, 0, m_area->viewport()->width(), body_top));
        paint_band(p, dw::Band::Header, 0, 0, b.header, grid);
        p.restore();
    }
    if (b.footer > 0) paint_band(p, dw::Band::Footer, 0, h_units - b.footer, b.footer, false);
    if (d->has_focus()) paint_focus_mark(p);
}

bool DwView::marks_a_field() const {
    DataWindow* d = data();
    const long row = d->GetRow();
    const int col = d->GetColumn();
    const DwObjectState* obj = col > 0 ? column_object(col) : nullptr;
    return obj && row >= 1 && row <= d->RowCount() && d->column_shown(col, row) && obj->band == dw::Band::Detail;
}

void DwView::paint_frame_mark() {
    // No field to mark: the frame itself shows the focus, so that nothing drawn at the
    // content's edges (a preview's labels at its left) is covered.
    DataWindow* d = data();
    if (!d || !d->has_focus() || marks_a_field()) return;
    QPainter p(m_area);
    QPen pen(QApplication::palette().color(QPalette::Active, QPalette::Highlight), m_area->frameWidth());
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double half = m_area->frameWidth() / 2.0;
    p.drawRect(QRectF(m_area->rect()).adjusted(half, half, -half, -half));
}

void DwView::paint_focus_mark(QPainter& p) {
    // A steady mark where the keys go: around the current field (the editor's caret blinks, a
    // check box has no editor); with no field the frame carries it (paint_frame_mark).
    if (!marks_a_field()) return;
    DataWindow* d = data();
    const long row = d->GetRow();
    const DwObjectState* obj = column_object(d->GetColumn());
    const QRect mark = cell_rect(*obj, row_top(row)).adjusted(-2, -2, 1, 1);
    const bool on_selected_row = d->IsSelected(row);
    // On a highlighted row the mark takes the text colour, to stand out from the highlight.
    const QPalette& pal = QApplication::palette();
    QPen pen(pal.color(QPalette::Active, on_selected_row ? QPalette::WindowText : QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5));
}

void DwView::paint_band(QPainter& p, dw::Band band, long row, int top, int height, bool grid) {
    DataWindow* d = data();
    const Scale& s = screen_scale();
    const int hs = this->hs();
    const bool selected = row > 0 && d->IsSelected(row);
    const QRect band_rect(s.px_x(-hs), s.px_y(top), s.px_x(content_width()), s.px_y(top + height) - s.px_y(top));
    if (selected) p.fillRect(band_rect, QApplication::palette().color(QPalette::Highlight));
    for (const DwObjectState& obj : d->objects()) {
        if (obj.band != band || !d->object_visible(obj, row)) continue;
        if (obj.kind == DwObjectState::Kind::Line) {
            const QColor c = qt_color(obj.color);
            p.setPen(QPen(c.isValid() ? c : QColor(Qt::black), 1));
            p.drawLine(s.px_x(obj.geom.x - hs), s.px_y(top + obj.geom.y), s.px_x(obj.geom.width - hs),
                       s.px_y(top + obj.geom.height));
            continue;
        }
        paint_box(p, obj, row, top, grid && band == dw::Band::Header, selected);
    }
    if (grid && band == dw::Band::Detail) {
        // Cell lines: under the row and right of every field of the row.
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
        p.drawLine(band_rect.left(), band_rect.bottom(), band_rect.right(), band_rect.bottom());
        for (const DwObjectState& obj : d->objects()) {
            if (obj.band != dw::Band::Detail || obj.kind == DwObjectState::Kind::Line || !obj.visible) continue;
            const int x = s.px_x(obj.geom.x + obj.geom.width - hs);
            p.drawLine(x, band_rect.top(), x, band_rect.bottom());
        }
    }
}

void DwView::paint_box(QPainter& p, const DwObjectState& obj, long row, int top, bool header_cell,
                       bool selected) {
    DataWindow* d = data();
    const QRect r = cell_rect(obj, top);
    const QPalette& pal = QApplication::palette();
    if (header_cell) {
        qDrawShadePanel(&p, r, pal, false, 1, &pal.brush(QPalette::Button));
    } else if (!selected && !obj.transparent) {
        const QColor bg = qt_color(d->object_background(obj, row));
        if (bg.isValid()) p.fillRect(r, bg);
    }
    switch (obj.border) {
    case dw::border::box:
    case dw::border::shadow_box:
    case dw::border::resize:
        p.setPen(QPen(pal.color(QPalette::WindowText), 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        break;
    case dw::border::lowered: qDrawShadePanel(&p, r, pal, true, 1); break;
    case dw::border::raised: qDrawShadePanel(&p, r, pal, false, 1); break;
    case dw::border::underline:
        p.setPen(QPen(pal.color(QPalette::WindowText), 1));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        break;
    default: break;
    }
    // The field under the editor shows the editor instead.
    const bool is_column = obj.kind == DwObjectState::Kind::Column;
    if (is_column && row == m_edit_row && obj.index == m_edit_col - 1 &&
        (m_edit->isVisible() || m_combo->isVisible()))
        return;
    const dw::Definition* def = d->definition();
    if (check_box(obj)) {
        const auto& e = def->columns[std::size_t(obj.index)].edit;
        QStyleOptionButton opt;
        const int side = std::min(r.height(), 14);
        opt.rect = QRect(r.left() + 2, r.top() + (r.height() - side) / 2, side, side);
        opt.state = QStyle::State_Enabled |
                    (d->value_at(row, obj.index + 1).to_text() == e.on_value ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
        return;
    }
    const std::optional<TextBox> t = object_text(obj, row, top);
    if (!t) return;
    p.setFont(t->font);
    QColor fg = selected ? pal.color(QPalette::HighlightedText) : qt_color(d->object_color(obj, row));
    p.setPen(fg.isValid() ? fg : pal.color(QPalette::WindowText));
    p.drawText(t->box, t->flags, t->text);
}

std::optional<TextBox> DwView::object_text(const DwObjectState& obj, long row, int top) const {
    const DataWindow* d = data();
    QString text = qs(d->object_text(obj, row));
    text.remove(QLatin1Char('\r'));
    if (text.isEmpty()) return std::nullopt;
    QFont font = screen_font(ui_font(obj.font));
    const SymbolText sym = symbol_text(obj.font.face, text);
    if (!sym.family.isEmpty()) font.setFamilies({sym.family, cjk_family()});
    const int pad = obj.border != dw::border::none || obj.kind == DwObjectState::Kind::Column ? 2 : 0;
    const QRect box = cell_rect(obj, top).adjusted(pad, 0, -pad, 0);
    if (obj.kind != DwObjectState::Kind::Text) {
        // A field's value stays on its line and is shown whole, narrowed or smaller where its
        // box is short: a cut "117,000.0", "0000000" or VIN reads as another value.
        const int flags = int(qt_align(obj.align, sym.text.contains(QLatin1Char('\n'))));
        return TextBox{sym.text, box, flags, fitted_font(font, sym.text, box.size(), flags)};
    }
    // A label wraps when its box has room for more lines, one character per line in a box one
    // character wide (a vertical "税控码"); it is shown whole, narrowed or smaller where the
    // box is short.
    const QString shown = stacked_text(sym.text, font, box.size());
    int flags = text_flags(qt_align(obj.align, false), font, box.height());
    if (shown.contains(QLatin1Char('\n')) || (flags & Qt::TextWordWrap))
        flags = (flags & ~int(Qt::AlignVCenter)) | int(Qt::AlignTop);
    return TextBox{shown, box, flags, fitted_font(font, shown, box.size(), flags)};
}


std::vector<TextBox> DwView::text_boxes() const {
    std::vector<TextBox> out;
    const DataWindow* d = data();
    if (!d || !d->definition()) return out;
    const auto b = d->bands();
    auto band_texts = [&](dw::Band band, long row, int top) {
        for (const DwObjectState& obj : d->objects())
            if (obj.band == band && obj.kind != DwObjectState::Kind::Line && !check_box(obj) &&
                d->object_visible(obj, row))
                if (auto t = object_text(obj, row, top)) out.push_back(*t);
    };
    band_texts(dw::Band::Header, 0, 0);
    for (long r = 1; r <= d->RowCount(); ++r) band_texts(dw::Band::Detail, r, row_top(r));
    if (b.summary > 0) band_texts(dw::Band::Summary, 0, row_top(d->RowCount() + 1));
    if (b.footer > 0) band_texts(dw::Band::Footer, 0, viewport_units_h() - b.footer);
    return out;
}

// ---- Keeping in step -----------------------------------------------------------------------------

void DwView::refresh() {
    if (!data()) return;
    if (data()->DataObject() != m_dataobject) {
        // Another definition: nothing of the old editor applies.
        m_dataobject = data()->DataObject();
        m_entries.clear();
        m_edit_row = 0;
        m_edit_col = 0;
        m_extra_v = m_extra_h = 0;
    }
    // Without rows (Reset, before the next form's row) nothing is scrolled: the next rows open
    // at their top left, whatever the operator scrolled to before.
    if (data()->RowCount() == 0) m_extra_v = m_extra_h = 0;
    sync_scrollbars();
    // The view follows the cursor: a field made current (Tab, a click, the window's code) is
    // scrolled into sight; scrolling by hand leaves the cursor where it is. Not before the view
    // is shown at its size: the fields the window's opening passes over would scroll it.
    if (data()->has_focus() && m_area->isVisible() &&
        (data()->GetRow() != m_seen_row || data()->GetColumn() != m_seen_col)) {
        m_seen_row = data()->GetRow();
        m_seen_col = data()->GetColumn();
        ensure_current_visible();
        if (!data()) return;
    }
    place_editor();
    m_area->viewport()->update();
    m_area->update();  // its frame, which carries the mark when there is no field
}

void DwView::sync_scrollbars() {
    DataWindow* d = data();
    const auto b = d->bands();
    m_syncing = true;
    const int content_h = content_height();
    const int cw = content_width();
    // Content that fits the view without scroll bars shows none: measured with the bars shown,
    // each would keep the other one needed (and cover the last line of a form).
    const QSize whole = m_area->maximumViewportSize();
    const bool fits = content_h <= screen_scale().units_y(whole.height()) &&
                      cw <= screen_scale().units_x(whole.width());
    const int view_max_v = fits ? 0 : std::max(0, content_h - viewport_units_h());
    if (d->vertical_scroll() < std::max(0, content_h - d->height())) m_extra_v = 0;
    m_extra_v = std::clamp(m_extra_v, 0, std::max(0, view_max_v - d->vertical_scroll()));
    QScrollBar* v = m_area->verticalScrollBar();
    v->setRange(0, std::max(view_max_v, d->vertical_scroll()));
    v->setSingleStep(std::max(1, b.detail));
    v->setPageStep(std::max(1, viewport_units_h() - b.header - b.footer));
    v->setValue(vs());

    const int view_w = screen_scale().units_x(m_area->viewport()->width());
    const int view_max_h = fits ? 0 : std::max(0, cw - view_w);
    if (d->horizontal_scroll() < std::max(0, cw - d->width())) m_extra_h = 0;
    m_extra_h = std::clamp(m_extra_h, 0, std::max(0, view_max_h - d->horizontal_scroll()));
    QScrollBar* h = m_area->horizontalScrollBar();
    h->setRange(0, std::max(view_max_h, d->horizontal_scroll()));
    h->setSingleStep(100);
    h->setPageStep(std::max(1, view_w));
    h->setValue(hs());
    m_syncing = false;
}

void DwView::scroll_to(int v, int h) {
    DataWindow* d = data();
    const int model_max_v = std::max(0, content_height() - d->height());
    const int model_max_h = std::max(0, content_width() - d->width());
    const int mv = std::clamp(v, 0, model_max_v), mh = std::clamp(h, 0, model_max_h);
    m_extra_v = std::max(0, v - mv);
    m_extra_h = std::max(0, h - mh);
    EventScope scope;
    const bool moved = mv != d->vertical_scroll() || mh != d->horizontal_scroll();
    if (mv != d->vertical_scroll()) d->set_vertical_scroll(mv);
    if (data() && mh != data()->horizontal_scroll()) data()->set_horizontal_scroll(mh);
    if (data() && !moved) refresh();  // only the part scrolled here changed
}

void DwView::scrolled() {
    if (m_syncing || !data()) return;
    scroll_to(m_area->verticalScrollBar()->value(), m_area->horizontalScrollBar()->value());
}

void DwView::place_editor() {
    DataWindow* d = data();
    const long row = d->GetRow();
    const int col = d->GetColumn();
    const dw::Column* c = current_column();
    const DwObjectState* obj = col > 0 ? column_object(col) : nullptr;
    bool want = d->has_focus() && d->effectively_enabled() && c && obj && row >= 1 &&
                row <= d->RowCount() && d->column_editable(col, row) &&
                c->edit.kind != dw::EditKind::CheckBox;
    QRect r;
    if (want) {
        r = cell_rect(*obj, row_top(row));
        const auto b = d->bands();
        const Scale& s = screen_scale();
        if (r.top() < s.px_y(b.header) || r.bottom() > s.px_y(viewport_units_h() - b.footer) ||
            r.width() <= 0 || r.height() <= 0)
            want = false;  // scrolled out of sight
    }
    const bool moved = row != m_edit_row || col != m_edit_col;
    if (!want) {
        m_edit->hide();
        m_combo->hide();
        m_edit_row = 0;
        m_edit_col = 0;
        if (d->has_focus()) m_area->setFocus();
        return;
    }
    m_edit_row = row;
    m_edit_col = col;
    const QFont font = screen_font(ui_font(obj->font));
    if (is_list(*c)) {
        m_edit->hide();
        m_combo->setFont(font);
        m_combo->setGeometry(r.adjusted(0, 0, 0, std::max(0, m_combo->sizeHint().height() - r.height())));
        // A bound list may be wider than its field (a percentage of the field's width).
        if (c->edit.kind == dw::EditKind::DropDownDw)
            m_combo->view()->setMinimumWidth(r.width() * std::max(100, c->edit.list_width_pct) / 100);
        m_combo->show();
    } else {
        m_combo->hide();
        m_edit->setFont(font);
        m_edit->setGeometry(r);
        m_edit->show();
    }
    show_editor_text(!moved);
    QWidget* f = focus_widget();
    if (f && !f->hasFocus()) f->setFocus(Qt::OtherFocusReason);
}

void DwView::show_editor_text(bool keep_caret) {
    DataWindow* d = data();
    const dw::Column* c = current_column();
    if (!c) return;
    const std::string pending = d->GetText();
    if (is_list(*c)) {
        QSignalBlocker block(m_combo);
        if (!keep_caret || m_entries.empty()) m_entries = d->dropdown_entries(c->name);
        const bool editable = c->edit.allow_typing;
        if (m_combo->isEditable() != editable) {
            m_combo->setEditable(editable);
            if (editable) watch(m_combo->lineEdit());
        }
        m_combo->clear();
        for (const auto& e : m_entries) m_combo->addItem(qs(e.display));
        int current = -1;
        const std::string stored = d->value_at(d->GetRow(), d->GetColumn()).to_text();
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (d->edit_pending() ? (m_entries[i].display == pending || m_entries[i].stored == pending)
                                  : m_entries[i].stored == stored)
                current = int(i);
        m_combo->setCurrentIndex(current);
        if (editable) {
            QLineEdit* le = m_combo->lineEdit();
            if (d->edit_pending() || current < 0) {
                le->setText(qs(pending));
                le->setCursorPosition(shown_caret(*c, le->text()));
            }
            if (d->edit_selected()) le->selectAll();
        }
        return;
    }
    QString shown;
    if (string_mask(*c)) {
        shown = qs(rt::EditMask::parse(c->edit.mask).display(pending));
    } else if (c->edit.kind == dw::EditKind::Password) {
        shown = QString(int(qs(pending).toUcs4().size()), QLatin1Char('*'));
    } else {
        shown = qs(pending);
    }
    m_edit->setEchoMode(QLineEdit::Normal);
    const bool same = m_edit->text() == shown;
    if (!same) m_edit->setText(shown);
    if (d->edit_selected()) {
        m_edit->setSelection(0, int(shown.size()));
    } else if (!(keep_caret && same && partial_selection(m_edit))) {
        m_edit->setCursorPosition(shown_caret(*c, shown));
    }
}

namespace {
// The index in `s` of its character `n` (a character beyond the BMP takes two indices).
int index_of_char(const QString& s, std::size_t n) {
    int i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) i += s.at(i).isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
    return i;
}
std::size_t chars_before(const QString& s, int index) { return std::size_t(s.left(index).toUcs4().size()); }
}  // namespace

int DwView::shown_caret(const dw::Column& c, const QString& shown) const {
    const std::size_t caret = data()->edit_caret();
    if (!string_mask(c)) return index_of_char(shown, caret);
    // The mask position of the next typed character (the end when the mask is full).
    const rt::EditMask m = rt::EditMask::parse(c.edit.mask);
    std::size_t pos = m.next_editable(std::string_view::npos);
    for (std::size_t i = 0; i < caret && pos != std::string_view::npos; ++i) pos = m.next_editable(pos);
    return pos == std::string_view::npos ? int(shown.size()) : index_of_char(shown, pos);
}

std::size_t DwView::model_caret(const dw::Column& c, const QString& shown, int index) const {
    const std::size_t at = chars_before(shown, index);
    const std::size_t typed = rt::utf8_count(data()->GetText());
    if (!string_mask(c)) return std::min(at, typed);
    // As many typed characters as editable positions stand before the index.
    const rt::EditMask m = rt::EditMask::parse(c.edit.mask);
    std::size_t k = 0;
    for (std::size_t pos = m.next_editable(std::string_view::npos); pos != std::string_view::npos && pos < at;
         pos = m.next_editable(pos))
        ++k;
    return std::min(k, typed);
}

void DwView::hand_caret() {
    DataWindow* d = data();
    const dw::Column* c = current_column();
    QLineEdit* edit = live_edit();
    if (!d || !c || !edit || partial_selection(edit)) return;
    if (edit->hasSelectedText()) {
        d->set_edit_selected(true);
        return;
    }
    if (is_list(*c) && !d->edit_pending()) return;  // the line shows an entry, not the pending text
    const std::size_t caret = model_caret(*c, edit->text(), edit->cursorPosition());
    if (d->edit_selected() || caret != d->edit_caret()) d->set_edit_caret(caret);
}

void DwView::ensure_current_visible() {
    DataWindow* d = data();
    if (!d || d->RowCount() == 0 || d->GetRow() < 1) return;
    const auto b = d->bands();
    if (b.detail <= 0) return;
    // The current field (or, without one, the row) in the scrolled part's own coordinates.
    const int row_top = int(d->GetRow() - 1) * b.detail;
    int top = row_top, bottom = row_top + b.detail, left = -1, right = -1;
    if (const DwObjectState* obj = d->GetColumn() > 0 ? column_object(d->GetColumn()) : nullptr;
        obj && obj->band == dw::Band::Detail) {
        top = row_top + obj->geom.y;
        bottom = top + obj->geom.height;
        left = obj->geom.x;
        right = left + obj->geom.width;
    }
    const int visible_h = std::max(1, viewport_units_h() - b.header - b.footer);
    const int visible_w = std::max(1, screen_scale().units_x(m_area->viewport()->width()));
    int v = vs(), h = hs();
    if (top < v) v = top;
    else if (bottom > v + visible_h) v = std::min(top, bottom - visible_h);
    // Across, the field's start must be in sight: a field that begins in sight keeps the form
    // where it is (its labels on the left stay readable); one beyond the right edge is brought
    // in only as far as its end needs.
    if (left >= 0) {
        if (left < h) h = left;
        else if (left >= h + visible_w) h = std::min(left, right - visible_w);
    }
    if (v != vs() || h != hs()) scroll_to(std::max(0, v), std::max(0, h));
}

// ---- Keys ----------------------------------------------------------------------------------------

void DwView::insert_text(const QString& text) {
    for (const std::string& ch : code_points(text)) {
        DataWindow* d = data();
        const dw::Column* c = current_column();
        if (!d || !c) return;
        QLineEdit* edit = live_edit();
        const long row = d->GetRow();
        const int col = d->GetColumn();
        if (partial_selection(edit) && !string_mask(*c) && rt::gbk_encodable(ch)) {
            // Typed over a part the mouse selected: the edit control gets the whole new text
            // (one editchanged), the caret after the character.
            const QString shown = edit->text();
            const std::size_t from = chars_before(shown, edit->selectionStart());
            const std::size_t to = chars_before(shown, edit->selectionStart() + int(edit->selectedText().size()));
            d->SetText(rt::ui::replace_chars(d->GetText(), {from, to - from}, ch));
            d->set_edit_caret(from + 1);
        } else {
            // The edit control's own typing at its caret: limits, masks and the GBK check apply.
            hand_caret();
            d->type_char(ch);
        }
        if (!data() || data()->GetRow() != row || data()->GetColumn() != col) return;
        show_editor_text(true);
    }
}

void DwView::edit_delete(bool backwards) {
    DataWindow* d = data();
    QLineEdit* edit = live_edit();
    const dw::Column* c = current_column();
    if (edit && c && partial_selection(edit) && !string_mask(*c)) {
        // A part the mouse selected is erased as a whole (one editchanged).
        const QString shown = edit->text();
        const std::size_t from = chars_before(shown, edit->selectionStart());
        const std::size_t to = chars_before(shown, edit->selectionStart() + int(edit->selectedText().size()));
        d->SetText(rt::ui::replace_chars(d->GetText(), {from, to - from}, ""));
        d->set_edit_caret(from);
        return;
    }
    hand_caret();
    rt::ui::send_key(*d, backwards ? Key::Backspace : Key::Delete, {});
}

void DwView::pick_by_first(const QString& ch) {
    DataWindow* d = data();
    if (m_entries.empty()) return;
    const int start = std::max(0, m_combo->currentIndex() + 1);
    for (std::size_t n = 0; n < m_entries.size(); ++n) {
        const auto& e = m_entries[(std::size_t(start) + n) % m_entries.size()];
        if (qs(e.display).startsWith(ch, Qt::CaseInsensitive)) {
            d->PickValue(e.stored);
            return;
        }
    }
}

void DwView::picked(int index) {
    DataWindow* d = data();
    if (!d || index < 0 || index >= int(m_entries.size())) return;
    EventScope scope;
    d->PickValue(m_entries[std::size_t(index)].stored);
    if (data()) refresh();
}

bool DwView::key_press(QKeyEvent* e) {
    DataWindow* d = data();
    if (!d) return true;
    EventScope scope;
    QPointer<DwView> self(this);
    const dw::Column* c = current_column();
    QLineEdit* edit = live_edit();
    const bool check = c && c->edit.kind == dw::EditKind::CheckBox;
    const bool list_only = c && is_list(*c) && !c->edit.allow_typing;

    if (m_combo->isVisible() &&
        ((e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || e->key() == Qt::Key_F4)) {
        m_combo->showPopup();
        return true;
    }
    // A modifier pressed alone changes nothing (a refresh would drop the selection before the
    // Shift+letter or Ctrl+X it begins).
    switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr: return false;
    default: break;
    }
    if (e->matches(QKeySequence::Copy)) return edit == nullptr;  // the line edit copies what it shows
    if (e->matches(QKeySequence::SelectAll)) {
        // The control holds the selection: the next key replaces it, Ctrl+X cuts it.
        if (edit && !list_only) d->set_edit_selected(true);
    } else if (e->matches(QKeySequence::Cut)) {
        if (edit && edit->hasSelectedText()) QApplication::clipboard()->setText(edit->selectedText());
        if (edit && !list_only) edit_delete(false);
    } else if (e->matches(QKeySequence::Paste)) {
        // The model judges a paste whole (one message for a refused one); over a part the mouse
        // selected it is typed over that part.
        const QString text = QApplication::clipboard()->text();
        const std::string pasted = text.toStdString();
        if (!list_only && partial_selection(edit) && rt::control_char_refusal(pasted).empty()) {
            insert_text(text);
        } else if (!list_only) {
            hand_caret();
            d->paste(pasted);
        }
    } else if (Mods mods; auto k = runtime_key(*e, &mods)) {
        switch (*k) {
        case Key::Left:
        case Key::Right:
        case Key::Home:
        case Key::End:
            // The caret is the control's; a part the mouse selected is collapsed first.
            if (partial_selection(edit)) {
                const int at = *k == Key::Left || *k == Key::Home ? edit->selectionStart()
                                                                  : edit->selectionStart() + int(edit->selectedText().size());
                edit->setCursorPosition(at);
                if (*k == Key::Left || *k == Key::Right) {
                    hand_caret();
                    break;
                }
            }
            hand_caret();
            rt::ui::send_key(*d, *k, mods);
            break;
        case Key::Backspace: edit_delete(true); break;
        case Key::Delete: edit_delete(false); break;
        case Key::Space:
            if (check || !edit) rt::ui::send_key(*d, *k, mods);
            else insert_text(QStringLiteral(" "));
            break;
        default:
            rt::ui::send_key(*d, *k, mods);
            break;
        }
    } else if (types_text(*e)) {
        if (list_only) pick_by_first(e->text());
        else if (!check) insert_text(e->text());
    }
    if (self && data()) refresh();
    return true;
}

// ---- Mouse ---------------------------------------------------------------------------------------

bool DwView::mouse_press(QWidget* target, QMouseEvent* e) {
    DataWindow* d = data();
    if (target == m_edit || target == m_combo || (m_combo->lineEdit() && target == m_combo->lineEdit()))
        return !focus_for_click();  // inside the field being edited: the caret or the list
    if (target != m_area->viewport()) return false;  // the scroll bars
    const QPoint u = model_point(e->position().toPoint());
    EventScope scope;
    QPointer<DwView> self(this);
    d->mouse_down(u.x(), u.y());
    if (self && data()) refresh();
    return true;
}

bool DwView::eventFilter(QObject* watched, QEvent* event) {
    auto* target = qobject_cast<QWidget*>(watched);
    DataWindow* d = data();
    if (d && target == m_area->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return true;
            const QPoint u = model_point(me->position().toPoint());
            EventScope scope;
            d->mouse_up(u.x(), u.y());
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return true;
            const QPoint u = model_point(me->position().toPoint());
            EventScope scope;
            d->double_click(u.x(), u.y());
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint u = model_point(me->position().toPoint());
            EventScope scope;
            d->mouse_move(u.x(), u.y());
            return false;
        }
        default: break;
        }
    }
    if (d && event->type() == QEvent::MouseButtonRelease && m_combo &&
        (target == m_edit || (m_combo->lineEdit() && target == m_combo->lineEdit()))) {
        // A click inside the field being edited puts the control's caret where Qt put its own.
        EventScope scope;
        hand_caret();
        return false;
    }
    if (d && target == m_edit && event->type() == QEvent::MouseButtonDblClick) {
        // A double-click on the field being edited is a double-click on its row.
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint u = model_point(m_edit->mapTo(m_area->viewport(), me->position().toPoint()));
        EventScope scope;
        d->double_click(u.x(), u.y());
        return false;
    }
    if (event->type() == QEvent::Wheel && (target == m_combo)) return true;
    return ControlView::eventFilter(watched, event);
}

// ---- The scroll area ------------------------------------------------------------------------------

void DwArea::paintEvent(QPaintEvent*) {
    if (view) view->paint();
}

bool DwArea::event(QEvent* e) {
    // The frame is painted by the area itself (its contents by the viewport's paintEvent).
    const bool done = QAbstractScrollArea::event(e);
    if (e->type() == QEvent::Paint && view) view->paint_frame_mark();
    return done;
}

void DwArea::scrollContentsBy(int, int) {
    if (view) view->scrolled();
}

void DwArea::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    if (view) view->resized();
}

}  // namespace

std::vector<TextBox> dw_text_boxes(const QWidget& widget) {
    auto* area = dynamic_cast<const DwArea*>(&widget);
    return area && area->view ? area->view->text_boxes() : std::vector<TextBox>{};
}

std::unique_ptr<ControlView> make_dw_view(WindowWidget& window, DataWindow& d, QWidget* parent) {
    return std::make_unique<DwView>(window, d, parent);
}

}  // namespace desktop
