// The data-window control: binding, row buffers, items, statuses, selection, scrolling and the
// run-time state of the definition's objects.
#include <algorithm>
#include <bit>
#include <cmath>

#include "runtime/db/transaction.h"
#include "runtime/dw/dw_internal.h"
#include "runtime/dw/dw_io.h"
#include "runtime/text/format.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace rt {

// ---- Expressions --------------------------------------------------------------------------------

const Value& dwi::null_value() {
    // One shared null lets functions that return `const Value&` answer "nothing there" with a
    // reference that stays valid, instead of one to a temporary.
    static const Value null;
    return null;
}

// Gives null for a field without an expression. The expression reads its row through the context,
// and `RowCtx::item` comes back here for a computed field, so computed fields may build on one
// another. Their definitions must not form a ring, because the nesting would not end.
Value dwi::eval_compute(const DataWindow& dw, const dw::ComputedField& c, long row) {
    if (!c.expr) return {};
    DataWindow::RowCtx ctx(dw, row);
    return c.expr(ctx);
}

// A column is looked up before a computed field, so a column wins when both bear the name. An
// unknown name, a missing definition and a row out of range all give null.
Value DataWindow::RowCtx::item(std::string_view column) const {
    const auto* def = m_dw.definition();
    if (!def) return {};
    int i = def->column_index(column);
    if (i >= 0) return m_dw.value_at(m_row, i + 1);
    if (const auto* c = def->compute(column)) return dwi::eval_compute(m_dw, *c, m_row);
    return {};
}

// Adds up a column or computed field over the rows of the primary buffer. Three totals run side by
// side because the type of the result is known only after the last row: Integer if nothing else
// was met, Decimal if no Double was met, otherwise Double. For 1 and 2.50 the result is the
// Decimal 3.50; a further Double 0.5 makes it the Double 4.0.
Value DataWindow::RowCtx::sum(std::string_view column) const {
    const auto* def = m_dw.definition();
    if (!def) return {};
    int ci = def->column_index(column);
    const dw::ComputedField* comp = ci < 0 ? def->compute(column) : nullptr;
    if (ci < 0 && !comp) return {};
    bool any = false, all_decimal = true, all_integer = true;
    Decimal dsum;
    std::int64_t isum = 0;
    double fsum = 0;
    for (long r = 1; r <= m_dw.RowCount(); ++r) {
        // A computed field holds no stored value, so it is evaluated afresh for each row of the
        // loop.
        Value v = ci >= 0 ? m_dw.value_at(r, ci + 1) : dwi::eval_compute(m_dw, *comp, r);
        switch (v.type()) {
        case Value::Type::Decimal:
            dsum = dsum + v.decimal();
            fsum += v.decimal().to_double();
            all_integer = false;
            break;
        case Value::Type::Integer:
            isum += v.integer();
            dsum = dsum + Decimal::from_int(v.integer());
            fsum += double(v.integer());
            break;
        case Value::Type::Double:
            // The decimal total leaves this value out, which does no harm: `all_decimal` turns
            // false here, and from then on the double total is the one returned.
            fsum += v.real();
            all_decimal = all_integer = false;
            break;
        default: continue;  // null and texts count as nothing
        }
        any = true;
    }
    // With nothing to add the sum is null, not 0, so an expression can tell an empty column from
    // one whose values cancel out.
    if (!any) return {};
    if (all_integer) return Value(static_cast<long long>(isum));
    if (all_decimal) return Value(dsum);
    return Value(fsum);
}

// ---- Rows ---------------------------------------------------------------------------------------

namespace dw {

// Packs a full row into the sparse form: `m_values` holds just the values present, in column
// order, and one bit per column tells which those are. Nulls take no entry. An empty text in the
// first 64 columns is a bit in `m_empty`; from column index 64 on it is stored like other texts.
// The texts and numbers are moved out of the argument.
RowValues::RowValues(std::vector<Value> values) : m_size(values.size()) {
    // The first 64 columns have their bits in `m_low`, so `m_high` counts further words only: 64
    // columns need none, 65 need one, and 130 need (130 - 1) / 64 = 2.
    m_high.assign(m_size > 64 ? (m_size - 1) / 64 : 0, 0);
    std::size_t held = 0;
    for (const Value& v : values) held += !v.is_null() && !(v.is_text() && v.text().empty());
    m_values.reserve(held);
    for (std::size_t c = 0; c < m_size; ++c) {
        if (values[c].is_null()) continue;
        if (c < 64 && values[c].is_text() && values[c].text().empty()) {
            m_empty |= std::uint64_t(1) << c;
            continue;
        }
        word(c) |= std::uint64_t(1) << (c % 64);
        m_values.push_back(std::move(values[c]));
    }
}

// Counts the present columns before this one, which is the position in `m_values` where its value
// stands or would be inserted. With columns 0, 1 and 3 present, `m_low` is 1011 in binary; for
// column 3 the mask is 111, two bits remain, and the value is `m_values[2]`.
std::size_t RowValues::rank(std::size_t column) const {
    const std::uint64_t below = (std::uint64_t(1) << (column % 64)) - 1;
    if (column < 64) return std::size_t(std::popcount(m_low & below));
    std::size_t n = std::size_t(std::popcount(m_low));
    // Adds the full words between `m_low` and the column's own word. For column 130, 130 / 64 is
    // 2, so `m_high[0]` is counted whole and the last line counts bits 0 and 1 of the next word.
    for (std::size_t w = 0; w + 1 < column / 64; ++w) n += std::size_t(std::popcount(m_high[w]));
    return n + std::size_t(std::popcount(word(column) & below));
}

// A column past the end reads as null. `m_empty` is asked before the presence bit because an empty
// text has no presence bit and would otherwise read as null. The reference may point into
// `m_values`, so it must not be kept across `set` or `resize`.
const Value& RowValues::operator[](std::size_t column) const {
    static const Value empty_text{std::string()};
    if (column >= m_size) return dwi::null_value();
    if (column < 64 && ((m_empty >> column) & 1)) return empty_text;
    if (!present(column)) return dwi::null_value();
    return m_values[rank(column)];
}

// Keeps three things in step: the presence bit, the `m_empty` bit and the position in `m_values`.
// A column is in at most one of the two bit sets. A column past the end is ignored, so the row has
// to be resized first.
void RowValues::set(std::size_t column, Value v) {
    if (column >= m_size) return;
    if (column < 64) {
        const bool empty_text = v.is_text() && v.text().empty();
        // Cleared for every new value, since reading looks at this bit first and would go on
        // answering with an empty text after a number was stored.
        m_empty &= ~(std::uint64_t(1) << column);
        if (empty_text) {
            set(column, Value());  // drops a value held there
            // Set after the nested call, which clears this same bit on its way.
            m_empty |= std::uint64_t(1) << column;
            return;
        }
    }
    // The position is taken before the presence bit changes; it serves alike for replacing,
    // erasing and inserting. Inserting or erasing shifts the values of later columns, which
    // matches the rank they have once the bit is changed.
    const std::size_t at = rank(column);
    const std::uint64_t bit = std::uint64_t(1) << (column % 64);
    if (present(column)) {
        if (v.is_null()) {
            m_values.erase(m_values.begin() + std::ptrdiff_t(at));
            word(column) &= ~bit;
        } else {
            m_values[at] = std::move(v);
        }
    } else if (!v.is_null()) {
        m_values.insert(m_values.begin() + std::ptrdiff_t(at), std::move(v));
        word(column) |= bit;
    }
}

// Columns gained by growing are null because their bits are clear. That is why shrinking must wipe
// the bits of the dropped columns: a later growth would otherwise find them present without a
// value behind them.
void RowValues::resize(std::size_t n) {
    if (n < m_size) {
        // The rank of the last column kept, plus one if it holds a value, is the number of values
        // that stay. This has to be worked out while the old bits are still there.
        m_values.resize(n == 0 ? 0 : rank(n - 1) + present(n - 1));
        for (std::size_t c = n; c < m_size; ++c) word(c) &= ~(std::uint64_t(1) << (c % 64));
        // Keeps the lowest n bits: for n = 3 the mask is 111 in binary. From n = 64 on there is
        // nothing to cut, and a shift by 64 would be undefined.
        if (n < 64) m_empty &= (std::uint64_t(1) << n) - 1;
    }
    m_size = n;
    m_high.resize(n > 64 ? (n - 1) / 64 : 0, 0);
}

}  // namespace dw

DataWindow::Row::Row() = default;
// The moves are `noexcept`, so the row vectors move their rows when they grow, insert or erase. A
// row owns its change record through a unique pointer and cannot simply be copied, which is why
// `RowsCopy` builds new rows.
DataWindow::Row::Row(Row&&) noexcept = default;
DataWindow::Row& DataWindow::Row::operator=(Row&&) noexcept = default;
DataWindow::Row::~Row() = default;

DataWindow::DataWindow(ui::Container& parent, std::string name)
    : ui::Control(parent, ui::Kind::DataWindow, std::move(name)) {}

DataWindow::DataWindow(std::string name) : ui::Control(ui::Kind::DataWindow, std::move(name)) {}

DataWindow::~DataWindow() = default;

void DataWindow::notify() { changed(ui::Property::Content); }

// Keeps a pointer and takes no ownership, so the transaction has to outlive its use here. If rows
// came before the transaction, the drop-down lists are filled now; lists already filled are left
// as they are.
int DataWindow::SetTransObject(Transaction& trans) {
    m_trans = &trans;
    if (!m_children_filled && !m_rows.empty()) fill_children();
    return 1;
}

// An unknown name returns -1 before anything is touched, so the present definition and its rows
// stay.
int DataWindow::SetDataObject(std::string_view name) {
    auto def = dw::registry().find(name);
    if (!def) return -1;
    bind_definition(std::move(def));
    return 1;
}

namespace {

// A column and a computed field start with the same display state, taken from the definition.
template <class Field>
DwObjectState field_state(DwObjectState::Kind kind, std::size_t i, const Field& c) {
    DwObjectState o;
    o.kind = kind;
    o.index = int(i);
    o.name = c.name;
    o.geom = c.geom;
    o.visible = c.visible;
    o.visible_expr = bool(c.visible_if);
    o.border = c.border;
    o.color = c.color;
    o.color_expr = bool(c.color_if);
    o.background = c.background;
    o.background_expr = bool(c.background_if);
    o.transparent = c.transparent;
    o.font = c.font;
    o.align = c.align;
    o.tag = c.tag;
    o.band = c.band;
    return o;
}

}  // namespace

// Takes over a definition and discards everything tied to the former one: rows, sort, scroll
// position, object states and child controls. Bands and objects are copied into the control, so
// changes at run time leave the shared definition alone. Pointers obtained from `GetChild` or
// `object` are no longer valid afterwards.
void DataWindow::bind_definition(std::shared_ptr<const dw::Definition> def) {
    clear_rows();
    m_def = std::move(def);
    m_dataobject = m_def->name;
    m_sort.clear();
    m_sort_valid = false;
    m_hscroll = m_vscroll = 0;
    m_bands = m_def->bands;
    m_objects.clear();
    const auto& d = *m_def;
    // Columns must be added first: `column_placed`, `column_shown` and the search for the first
    // field below take `m_objects[column - 1]` to be the state of that column.
    for (std::size_t i = 0; i < d.columns.size(); ++i)
        m_objects.push_back(field_state(DwObjectState::Kind::Column, i, d.columns[i]));
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
        const auto& t = d.texts[i];
        DwObjectState o;
        o.kind = DwObjectState::Kind::Text;
        o.index = int(i);
        o.name = t.name;
        o.geom = t.geom;
        o.visible = t.visible;
        o.border = t.border;
        o.text = t.text;
        o.color = t.color;
        o.background = t.background;
        o.transparent = t.transparent;
        o.font = t.font;
        o.align = t.align;
        o.tag = t.tag;
        o.band = t.band;
        m_objects.push_back(std::move(o));
    }
    for (std::size_t i = 0; i < d.computes.size(); ++i)
        m_objects.push_back(field_state(DwObjectState::Kind::Compute, i, d.computes[i]));
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        const auto& l = d.lines[i];
        DwObjectState o;
        o.kind = DwObjectState::Kind::Line;
        o.index = int(i);
        o.name = l.name;
        // For a line the width and height members hold its second end point, not an extent.
        // `content_width` treats lines apart for this reason.
        o.geom = {l.x1, l.y1, l.x2, l.y2};
        o.visible = l.visible;
        o.color = l.color;
        o.band = l.band;
        m_objects.push_back(std::move(o));
    }
    // Bound drop-downs get a control of their own, filled when the first row arrives.
    m_children.clear();
    m_children_filled = false;
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        const auto& e = d.columns[i].edit;
        if (e.kind != dw::EditKind::DropDownDw) continue;
        auto child = std::make_unique<DataWindow>(name() + "." + d.columns[i].name);
        // A column whose list definition is not registered gets no child; `GetChild` then returns
        // null for it and the field falls back to showing its stored value.
        if (child->SetDataObject(e.dddw) != 1) continue;
        m_children.emplace_back(int(i) + 1, std::move(child));
    }
    // The first column the operator can enter becomes current.
    m_col = 0;
    // The lowest positive tab order wins and a tie goes to the earlier column; tab orders 0, 30,
    // 10 and 20 make the third column current. The test needs `m_bands` and `m_objects` already
    // filled. There is no row yet, so per-row visibility is not considered, and `m_col` stays 0 if
    // no column qualifies.
    int best = 0;
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        int t = d.columns[i].tab_order;
        if (t > 0 && m_objects[i].visible && column_placed(int(i) + 1) && (best == 0 || t < best)) {
            best = t;
            m_col = int(i) + 1;
        }
    }
    m_select_sql.clear();
    m_select_args.clear();
    notify();
}

// Empties both buffers, so deletions still waiting in `m_deleted` are lost as well. It does not
// notify; the caller does that once its own changes are complete.
void DataWindow::clear_rows() {
    m_rows.clear();
    m_deleted.clear();
    m_row = 0;
    m_edit_text.clear();
    m_edit_dirty = false;
    m_edit_selected = false;
    m_edit_caret = 0;
    m_vscroll = 0;
}

// Only rows and edit state go; the definition, the transaction and the filled drop-down lists
// remain.
int DataWindow::Reset() {
    if (!m_def) return -1;
    clear_rows();
    notify();
    return 1;
}

// To be called after rows were put in the buffer. Lists are filled late so that a control that
// never gets a row does not query the database for them.
void DataWindow::rows_arrived() {
    if (!m_children_filled && m_trans && !m_rows.empty()) fill_children();
}

void DataWindow::fill_children() {
    // Leaves the flag unset, so that `SetTransObject` or the next arrival of rows can try again.
    if (!m_trans) return;
    for (auto& [col, child] : m_children) {
        child->SetTransObject(*m_trans);
        const auto* cd = child->definition();
        if (cd && !cd->table.empty()) child->Retrieve();
    }
    // Set whatever the retrievals returned, so a list that failed or came back empty is not
    // queried again with each new row. `bind_definition` clears the flag.
    m_children_filled = true;
}

// Fills the lists before handing one out, if a transaction and a row are there, so that the caller
// does not see an empty list. The child stays owned by this control.
DataWindow* DataWindow::GetChild(std::string_view column) {
    int c = column_number(column);
    for (auto& [col, child] : m_children) {
        if (col != c) continue;
        if (!m_children_filled && m_trans && !m_rows.empty()) fill_children();
        return child.get();
    }
    return nullptr;
}

// Row numbers start at 1, so 0 and anything past the end give null; callers use this as their
// range check. The pointer goes stale when rows are inserted or removed.
const DataWindow::Row* DataWindow::row_ptr(long row, Buffer buffer) const {
    const auto& v = buffer == Buffer::Primary ? m_rows : m_deleted;
    if (row < 1 || row > long(v.size())) return nullptr;
    return &v[std::size_t(row - 1)];
}

DataWindow::Row* DataWindow::row_ptr(long row, Buffer buffer) {
    auto& v = buffer == Buffer::Primary ? m_rows : m_deleted;
    if (row < 1 || row > long(v.size())) return nullptr;
    return &v[std::size_t(row - 1)];
}

// Columns are numbered from 1, and 0 means the name is no column. Callers rely on that 0 to try a
// computed field or to refuse the call.
int DataWindow::column_number(std::string_view name) const {
    return m_def ? m_def->column_index(name) + 1 : 0;
}

int DataWindow::column_count() const { return m_def ? int(m_def->columns.size()) : 0; }

// Does not throw for a bad row or column but gives the shared null. The reference points into the
// row, so take a copy before changing the row or its buffer.
const Value& DataWindow::value_at(long row, int column, Buffer buffer) const {
    const Row* r = row_ptr(row, buffer);
    if (!r || column < 1 || column > int(r->values.size())) return dwi::null_value();
    return r->values[std::size_t(column - 1)];
}

// Inserts an empty row before the given one, or at the end for 0, and returns its number. With
// three rows and row 2 current, `InsertRow(2)` returns 2 and the current row becomes 3. The first
// row of an empty control becomes current without a focus event.
long DataWindow::InsertRow(long before) {
    if (!m_def) return -1;
    long count = RowCount();
    if (before < 0 || before > count) return -1;
    Row r;
    r.values.resize(m_def->columns.size());
    r.status = ItemStatus::New;
    long at = before == 0 ? count + 1 : before;
    m_rows.insert(m_rows.begin() + (at - 1), std::move(r));
    if (m_row == 0) {
        m_row = 1;
        load_edit();
    } else if (at <= m_row) {
        ++m_row;  // the same row stays current
    }
    rows_arrived();
    clamp_scroll();
    notify();
    return at;
}

// Adds a row with a ready status, converting each value to its column's type. Missing values
// become null and surplus ones are cut off. Unlike `InsertRow` it does not fill the drop-down
// lists, which is left to `rows_arrived`.
long DataWindow::append_row(std::vector<Value> values, ItemStatus status) {
    if (!m_def) return -1;
    Row r;
    std::size_t n = m_def->columns.size();
    // The values are converted where they stand and kept (a text for a text column as it is).
    values.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i].is_null() || (values[i].is_text() && m_def->columns[i].type.kind == dw::ColKind::Char))
            continue;
        auto v = convert(int(i) + 1, values[i]);
        // A value the column cannot take is stored as null; the row itself is still added.
        values[i] = v ? std::move(*v) : Value();
    }
    r.values = dw::RowValues(std::move(values));
    r.status = status;
    // A row that arrives as modified has no older values to show, so the present ones serve as its
    // originals and each column is flagged as changed.
    if (status == ItemStatus::DataModified) {
        r.change = std::make_unique<RowChange>();
        r.change->original = r.values;
        r.change->modified.assign(n, true);
    }
    m_rows.push_back(std::move(r));
    if (m_row == 0) {
        m_row = 1;
        load_edit();
    }
    notify();
    return RowCount();
}

// Row 0 means the current row. If the current row is deleted, the one after it takes over its
// number; if it was the last, the row before it becomes current, and `m_row` falls to 0 when none
// is left.
int DataWindow::DeleteRow(long row) {
    if (row == 0) row = m_row;
    if (!row_ptr(row, Buffer::Primary)) return -1;
    const bool current = row == m_row;
    // The row being changed by the running event is going away. No row has number 0, so `SetItem`
    // will not mistake the row that moves into this number for it.
    if (m_in_itemchanged && row == m_ic_row) m_ic_row = 0;
    Row r = std::move(m_rows[std::size_t(row - 1)]);
    m_rows.erase(m_rows.begin() + (row - 1));
    // A row with a new status has no counterpart in the database and is simply dropped. Others
    // move to the deleted buffer together with their change record, so their original values can
    // still be read there.
    if (r.status != ItemStatus::New && r.status != ItemStatus::NewModified) {
        r.selected = false;
        m_deleted.push_back(std::move(r));
    }
    // With row 4 current, deleting row 2 makes it row 3; it is the same row as before.
    if (row < m_row) --m_row;
    if (m_row > RowCount()) m_row = RowCount();
    // Another row deleted: the current field and its pending text stay as they are.
    if (current) load_edit();
    clamp_scroll();
    notify();
    return 1;
}

// Copies by column position, not by name. A value the target column refuses, and target columns
// beyond those of the source, stay null. The copies count as new and modified whatever their
// status was in the source.
int DataWindow::RowsCopy(long start, long end, Buffer from, DataWindow& target, long before,
                         Buffer to) {
    const auto& src = from == Buffer::Primary ? m_rows : m_deleted;
    if (!target.m_def || start < 1 || end < start || end > long(src.size())) return -1;
    // Copies go into the primary buffer only: rows that never came from the database have
    // nothing to delete there.
    if (to != Buffer::Primary || before < 0 || before > target.RowCount()) return -1;
    // The copies are completed before anything is inserted, because source and target may be the
    // same control and the insertion would invalidate `src`'s elements.
    std::vector<Row> copies;
    std::size_t n = target.m_def->columns.size();
    for (long i = start; i <= end; ++i) {
        Row r;
        r.values.resize(n);
        const auto& sv = src[std::size_t(i - 1)].values;
        for (std::size_t c = 0; c < n && c < sv.size(); ++c) {
            auto v = target.convert(int(c) + 1, sv[c]);
            if (v) r.values.set(c, std::move(*v));
        }
        r.status = ItemStatus::NewModified;
        copies.push_back(std::move(r));
    }
    long at = before == 0 ? target.RowCount() + 1 : before;
    long added = long(copies.size());
    target.m_rows.insert(target.m_rows.begin() + (at - 1), std::make_move_iterator(copies.begin()),
                         std::make_move_iterator(copies.end()));
    if (target.m_row == 0) {
        target.m_row = 1;
        target.load_edit();
    } else if (at <= target.m_row) {
        target.m_row += added;
    }
    target.rows_arrived();
    target.notify();
    return 1;
}

// Counts changed rows of the primary buffer. Inserted rows that nobody has filled in yet and rows
// in the deleted buffer do not count.
long DataWindow::ModifiedCount() const {
    long n = 0;
    for (const auto& r : m_rows)
        if (r.status == ItemStatus::DataModified || r.status == ItemStatus::NewModified) ++n;
    return n;
}

// ---- Current row and column ---------------------------------------------------------------------

int DataWindow::SetRow(long row) {
    if (!row_ptr(row, Buffer::Primary)) return -1;
    return move_to(row, m_col) ? 1 : -1;
}

// Limits the row to those present and makes it current, then scrolls no further than needed to
// show it. With header 100, detail 80 and height 500, 400 units are visible; row 8 spans 560 to
// 640, so from the top the scroll becomes 640 - 400 = 240. If the pending text is refused, nothing
// scrolls.
int DataWindow::ScrollToRow(long row) {
    if (RowCount() == 0) return -1;
    row = std::clamp(row, 1L, RowCount());
    if (SetRow(row) != 1) return -1;
    int header = m_bands.header, detail = std::max(1, m_bands.detail);
    int top = int(row - 1) * detail;
    int visible = height() > header ? height() - header : detail;
    if (top < m_vscroll) m_vscroll = top;
    // A row taller than the control shows from its top (a free form opens at its first line).
    else if (top + detail > m_vscroll + visible) m_vscroll = std::min(top, top + detail - visible);
    clamp_scroll();
    notify();
    return 1;
}

// Refuses columns the operator cannot enter: those with a tab order of 0 or less, and those not on
// display. With a current row its visibility expression counts too; without one, only the
// placement can be checked.
int DataWindow::SetColumn(int column) {
    if (!m_def || column < 1 || column > column_count()) return -1;
    if (m_def->columns[std::size_t(column - 1)].tab_order <= 0) return -1;
    if (m_row >= 1 ? !column_shown(column, m_row) : !column_placed(column)) return -1;
    return move_to(m_row, column) ? 1 : -1;
}

int DataWindow::SetColumn(std::string_view column) { return SetColumn(column_number(column)); }

std::string DataWindow::GetColumnName() const {
    if (!m_def || m_col < 1 || m_col > column_count()) return "";
    return m_def->columns[std::size_t(m_col - 1)].name;
}

// The one path for changing the current field in `SetRow` and `SetColumn`. Pending text is
// accepted first, and if it is refused the focus stays where it was. Returns true without any
// event if the position is already right.
bool DataWindow::move_to(long row, int column) {
    if (row == m_row && column == m_col) return true;
    if (AcceptText() == -1) return false;
    // The row was checked before the text was accepted, and the row count may be lower by now.
    if (row > RowCount()) row = RowCount();
    if (row >= 1 && column > 0 && !column_shown(column, row)) {
        // Another row where the field is not shown: the row's first field instead.
        auto cols = tab_columns(row);
        column = cols.empty() ? 0 : cols.front();
    }
    bool row_changed = row != m_row, col_changed = column != m_col;
    m_row = row;
    m_col = column;
    load_edit();
    notify();
    // The new position is in place before the events run, so a handler sees it. Row focus is
    // reported first; the second event reads `m_row` and the column name afresh, in case the first
    // handler moved on.
    if (row_changed && rowfocuschanged) rowfocuschanged(m_row);
    if ((row_changed || col_changed) && itemfocuschanged) itemfocuschanged(m_row, GetColumnName());
    return true;
}

// ---- Items --------------------------------------------------------------------------------------

Value DataWindow::GetItem(long row, std::string_view column, Buffer buffer, bool original) const {
    const Row* r = row_ptr(row, buffer);
    if (!r || !m_def) return {};
    int c = column_number(column);
    if (c == 0) {
        const auto* comp = m_def->compute(column);
        if (!comp || buffer != Buffer::Primary) return {};
        return dwi::eval_compute(*this, *comp, row);
    }
    if (original && r->change && !r->change->original.empty())
        return r->change->original[std::size_t(c - 1)];
    if (original && (r->status == ItemStatus::New || r->status == ItemStatus::NewModified))
        return {};
    return r->values[std::size_t(c - 1)];
}

namespace {
std::optional<std::string> as_string(const Value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_text()) return v.text();
    return v.to_text();
}
// Texts are not parsed: a number held in a text column gives no result here.
std::optional<double> as_number(const Value& v) {
    switch (v.type()) {
    case Value::Type::Integer: return double(v.integer());
    case Value::Type::Double: return v.real();
    case Value::Type::Decimal: return v.decimal().to_double();
    default: return std::nullopt;
    }
}
std::optional<Decimal> as_decimal(const Value& v) {
    switch (v.type()) {
    case Value::Type::Integer: return Decimal::from_int(v.integer());
    case Value::Type::Decimal: return v.decimal();
    case Value::Type::Double: {
        // The conversion can end in something other than a Decimal; the caller then gets no value.
        Value d = real_to_decimal(v.real(), -1);
        if (d.type() == Value::Type::Decimal) return d.decimal();
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}
std::optional<DateTime> as_datetime(const Value& v) {
    if (v.type() == Value::Type::DateTime) return v.datetime();
    return std::nullopt;
}
}  // namespace

std::optional<std::string> DataWindow::GetItemString(long row, std::string_view column,
                                                     Buffer buffer, bool original) const {
    return as_string(GetItem(row, column, buffer, original));
}
std::optional<std::string> DataWindow::GetItemString(long row, int column, Buffer buffer,
                                                     bool original) const {
    // Numbers address columns only. A computed field has no number and is reached by its name.
    if (!m_def || column < 1 || column > column_count()) return std::nullopt;
    return GetItemString(row, m_def->columns[std::size_t(column - 1)].name, buffer, original);
}
std::optional<double> DataWindow::GetItemNumber(long row, std::string_view column, Buffer buffer,
                                                bool original) const {
    return as_number(GetItem(row, column, buffer, original));
}
std::optional<double> DataWindow::GetItemNumber(long row, int column, Buffer buffer,
                                                bool original) const {
    if (!m_def || column < 1 || column > column_count()) return std::nullopt;
    return GetItemNumber(row, m_def->columns[std::size_t(column - 1)].name, buffer, original);
}
std::optional<Decimal> DataWindow::GetItemDecimal(long row, std::string_view column,
                                                  Buffer buffer, bool original) const {
    return as_decimal(GetItem(row, column, buffer, original));
}
std::optional<Decimal> DataWindow::GetItemDecimal(long row, int column, Buffer buffer,
                                                  bool original) const {
    if (!m_def || column < 1 || column > column_count()) return std::nullopt;
    return GetItemDecimal(row, m_def->columns[std::size_t(column - 1)].name, buffer, original);
}
std::optional<DateTime> DataWindow::GetItemDateTime(long row, std::string_view column,
                                                    Buffer buffer, bool original) const {
    return as_datetime(GetItem(row, column, buffer, original));
}
std::optional<DateTime> DataWindow::GetItemDateTime(long row, int column, Buffer buffer,
                                                    bool original) const {
    if (!m_def || column < 1 || column > column_count()) return std::nullopt;
    return GetItemDateTime(row, m_def->columns[std::size_t(column - 1)].name, buffer, original);
}

namespace {
std::optional<Value> as_value(const std::optional<Decimal>& d) {
    return d ? std::optional<Value>(Value(*d)) : std::nullopt;
}
}  // namespace

// Brings a value into the column's type. No result means refused, while a null Value is a valid
// outcome: null stays null, and blank text entered for a number or date becomes null. `SetItem`
// turns a refusal into -1, whereas `append_row` and `RowsCopy` store null.
std::optional<Value> DataWindow::convert(int column, const Value& v) const {
    if (!m_def || column < 1 || column > column_count()) return std::nullopt;
    if (v.is_null()) return Value();
    const auto& t = m_def->columns[std::size_t(column - 1)].type;
    switch (t.kind) {
    case dw::ColKind::Char:
        if (v.is_text()) return v;
        if (v.type() == Value::Type::Double) return Value(format_value(v, "[general]"));
        return Value(v.to_text());
    case dw::ColKind::Decimal:
        switch (v.type()) {
        // A value that does not fit at the column's scale is refused, never thrown.
        case Value::Type::Decimal: return as_value(v.decimal().rescaled_if_fits(t.scale));
        case Value::Type::Integer: return as_value(Decimal::from_int(v.integer()).rescaled_if_fits(t.scale));
        // The limit shrinks with the scale: at scale 2 it is 9e18 / 100 = 9e16, since the mantissa
        // carries the two decimals as well. Infinity and NaN are ruled out first.
        case Value::Type::Double:
            // Beyond what a 64-bit mantissa holds at this scale the value cannot be stored.
            if (!std::isfinite(v.real()) || std::fabs(v.real()) >= 9e18 / std::pow(10.0, t.scale))
                return std::nullopt;
            return Value(Decimal::from_double(v.real(), t.scale));
        case Value::Type::Text: {
            if (trim(v.text()).empty()) return Value();
            auto d = parse_number_text(v.text());
            if (!d) return std::nullopt;
            return as_value(d->rescaled_if_fits(t.scale));
        }
        default: return std::nullopt;
        }
    case dw::ColKind::Number:
        switch (v.type()) {
        case Value::Type::Integer: case Value::Type::Double: return v;
        case Value::Type::Decimal:
            // Whole numbers are kept as Integer, so that `sum` can return an exact integer. The
            // text "12" becomes the Integer 12, while "12.5" becomes a Double.
            if (v.decimal().scale() == 0) return Value(static_cast<long long>(v.decimal().mantissa()));
            return Value(v.decimal().to_double());
        case Value::Type::Text: {
            if (trim(v.text()).empty()) return Value();
            auto d = parse_number_text(v.text());
            if (!d) return std::nullopt;
            if (d->scale() == 0) return Value(static_cast<long long>(d->mantissa()));
            return Value(d->to_double());
        }
        default: return std::nullopt;
        }
    case dw::ColKind::DateTime:
        if (v.type() == Value::Type::DateTime) return v;
        if (v.is_text()) {
            if (trim(v.text()).empty()) return Value();
            auto d = DateTime::parse(trim(v.text()));
            if (!d) return std::nullopt;
            return Value(*d);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Drops the entries of `stored` that no longer match the row: the whole set for a new row,
// otherwise those of the columns flagged as modified. It reads the status and the change record,
// so it must run before either is reset.
void DataWindow::forget_stored_forms(Row& r) {
    if (!r.stored) return;
    if (r.status == ItemStatus::New || r.status == ItemStatus::NewModified) {
        r.stored.reset();
        return;
    }
    if (!r.change) return;
    for (std::size_t c = 0; c < r.change->modified.size(); ++c)
        if (r.change->modified[c]) r.stored->set(c, Value());
}

// Has to run before the new value is written, because the first call copies the row's values as
// its originals. If column 1 goes from 5 to 7 and then to 9, the original stays 5. New rows keep
// no originals. Column 0 changes just the row's status.
void DataWindow::mark_modified(Row& r, int column) {
    std::size_t n = r.values.size();
    if (!r.change) {
        r.change = std::make_unique<RowChange>();
        if (r.status == ItemStatus::NotModified || r.status == ItemStatus::DataModified)
            r.change->original = r.values;
        r.change->modified.assign(n, false);
    }
    if (column >= 1 && std::size_t(column) <= n) r.change->modified[std::size_t(column - 1)] = true;
    if (r.status == ItemStatus::NotModified) r.status = ItemStatus::DataModified;
    else if (r.status == ItemStatus::New) r.status = ItemStatus::NewModified;
}

// Row and column must be valid and the value converted already; nothing is checked here. The value
// is not compared with the old one, so writing an equal value marks the column as modified too.
void DataWindow::store(long row, int column, Value v, bool refresh_edit) {
    Row& r = m_rows[std::size_t(row - 1)];
    mark_modified(r, column);
    r.values.set(std::size_t(column - 1), std::move(v));
    if (row == m_row && column == m_col) {
        if (refresh_edit) {
            // The field shows the new item; its selection stays as it was.
            const bool selected = m_edit_selected;
            load_edit();
            m_edit_selected = selected;
        } else {
            m_edit_dirty = false;  // accepted: the field keeps the text as typed
        }
    }
    notify();
}

int DataWindow::SetItem(long row, std::string_view column, const Value& value) {
    return SetItem(row, column_number(column), value);
}

int DataWindow::SetItem(long row, int column, const Value& value) {
    if (!row_ptr(row, Buffer::Primary) || column < 1 || column > column_count()) return -1;
    auto v = convert(column, value);
    if (!v) return -1;
    // Records that the cell whose change is being handled was written during the event.
    if (m_in_itemchanged && row == m_ic_row && column == m_ic_col) m_ic_cell_written = true;
    store(row, column, std::move(*v));
    return 1;
}

// The text a cell shows. The first rule that applies wins: code table, drop-down list, password,
// the column's format, its date mask, then the default for the type. Null is empty before any of
// them, so a code table cannot give null a text.
std::string DataWindow::display_text(long row, std::string_view column) const {
    int c = column_number(column);
    if (c == 0) {
        if (!m_def) return "";
        const auto* comp = m_def->compute(column);
        if (!comp) return "";
        return format_value(dwi::eval_compute(*this, *comp, row), comp->format);
    }
    const Value& v = value_at(row, c);
    if (v.is_null()) return "";
    const auto& col = m_def->columns[std::size_t(c - 1)];
    const auto& e = col.edit;
    // A value missing from the table is not an error; it goes on to the rules below.
    if (!e.codes.empty()) {
        std::string stored = v.to_text();
        for (const auto& entry : e.codes)
            if (entry.stored == stored) return entry.display;
    }
    if (e.kind == dw::EditKind::DropDownDw && !e.display_column.empty() &&
        !dw::same_name(e.display_column, e.data_column)) {
        // The field shows the display column of the list row holding the stored value.
        for (const auto& [cn, child] : m_children) {
            if (cn != c) continue;
            std::string stored = v.to_text();
            // Values are compared as text and the first match is taken. If the list is still empty
            // or lacks the value, the field shows the stored value by the rules that follow.
            for (long r = 1; r <= child->RowCount(); ++r)
                if (child->GetItem(r, e.data_column).to_text() == stored)
                    return child->display_text(r, e.display_column);
        }
    }
    // Counts characters, not bytes, so a password of four Chinese characters gives four stars.
    if (e.kind == dw::EditKind::Password) return std::string(utf8_count(v.to_text()), '*');
    if (!col.format.empty()) return format_value(v, col.format);
    // A date entered through a mask shows as the mask writes it ("yyyy-mm-dd": no time).
    if (col.type.kind == dw::ColKind::DateTime && e.kind == dw::EditKind::Mask && !e.mask.empty())
        return format_value(v, e.mask);
    if (col.type.kind == dw::ColKind::DateTime) return format_value(v, "[shortdate] [time]");
    if (v.type() == Value::Type::Double) return format_value(v, "[general]");
    return v.to_text();
}

// ---- Statuses -----------------------------------------------------------------------------------

ItemStatus DataWindow::GetItemStatus(long row, int column, Buffer buffer) const {
    const Row* r = row_ptr(row, buffer);
    if (!r) return ItemStatus::NotModified;
    if (column == 0) return r->status;
    if (r->change && column >= 1 && std::size_t(column) <= r->change->modified.size() &&
        r->change->modified[std::size_t(column - 1)])
        return ItemStatus::DataModified;
    return ItemStatus::NotModified;
}

ItemStatus DataWindow::GetItemStatus(long row, std::string_view column, Buffer buffer) const {
    return GetItemStatus(row, column_number(column), buffer);
}

int DataWindow::SetItemStatus(long row, std::string_view column, Buffer buffer,
                              ItemStatus status) {
    int c = column_number(column);
    // In the numbered form 0 stands for the whole row, so an unknown name has to stop here or it
    // would change the row's status.
    if (c == 0) return -1;
    return SetItemStatus(row, c, buffer, status);
}

int DataWindow::SetItemStatus(long row, int column, Buffer buffer, ItemStatus status) {
    if (buffer != Buffer::Primary) return -1;
    Row* r = row_ptr(row, buffer);
    if (!r || column < 0 || column > column_count()) return -1;
    std::size_t n = r->values.size();
    using S = ItemStatus;
    if (column > 0) {
        if (status == S::DataModified) {
            mark_modified(*r, column);
        } else if (status == S::NotModified) {
            if (r->change) {
                r->change->modified[std::size_t(column - 1)] = false;
                // When the last flagged column is cleared, a `DataModified` row is unchanged again
                // and its originals are dropped; the values stay as they are. A `NewModified` row
                // keeps its status.
                bool any = std::find(r->change->modified.begin(), r->change->modified.end(),
                                     true) != r->change->modified.end();
                if (!any && r->status == S::DataModified) {
                    r->status = S::NotModified;
                    r->change.reset();
                }
            }
        } else {
            return -1;
        }
        notify();
        return 1;
    }
    auto keep_originals_now = [&] {
        r->change = std::make_unique<RowChange>();
        r->change->original = r->values;
        r->change->modified.assign(n, false);
    };
    // What a request does depends on the present status. New to `NotModified` and `NewModified` to
    // New are refused. `NotModified` asked of a `NewModified` row yields New, and `DataModified`
    // asked of a New row yields `NewModified`, since a row not yet in the database cannot be
    // merely changed.
    switch (r->status) {
    case S::New:
        if (status == S::NotModified) return -1;
        if (status != S::New) r->status = S::NewModified;
        break;
    case S::NewModified:
        if (status == S::New) return -1;
        if (status == S::NotModified) {
            r->status = S::New;
            r->change.reset();
        }
        break;
    case S::DataModified:
        if (status == S::New || status == S::NewModified) {
            r->status = S::NewModified;
            r->stored.reset();
        } else if (status == S::NotModified) {
            // Before the two lines below, which wipe the status and flags it goes by.
            forget_stored_forms(*r);
            r->status = S::NotModified;
            r->change.reset();
        }
        break;
    case S::NotModified:
        if (status == S::New) {
            r->status = S::New;
            r->change.reset();
            r->stored.reset();
        } else if (status == S::NewModified) {
            r->status = S::NewModified;
            r->change.reset();
            r->stored.reset();
        } else if (status == S::DataModified) {
            // The values of this moment become the originals, and each column is then flagged,
            // since the row as a whole was declared changed.
            keep_originals_now();
            r->change->modified.assign(n, true);
            r->status = S::DataModified;
        }
        break;
    }
    notify();
    return 1;
}

// Declares the present contents to be the saved state: each row, new ones included, becomes
// `NotModified`, and the deleted rows are forgotten. Nothing is written to the database here.
int DataWindow::ResetUpdate() {
    for (auto& r : m_rows) {
        forget_stored_forms(r);
        r.status = ItemStatus::NotModified;
        r.change.reset();
    }
    m_deleted.clear();
    notify();
    return 1;
}

// ---- Selection and scrolling --------------------------------------------------------------------

int DataWindow::SelectRow(long row, bool on) {
    if (row == 0) {
        for (auto& r : m_rows) r.selected = on;
    } else {
        Row* r = row_ptr(row, Buffer::Primary);
        if (!r) return -1;
        r->selected = on;
    }
    notify();
    return 1;
}

bool DataWindow::IsSelected(long row) const {
    const Row* r = row_ptr(row, Buffer::Primary);
    return r && r->selected;
}

// Searches after the given row, so a loop starts with 0 and passes in the last result until 0
// comes back. Negative starts count as 0.
long DataWindow::GetSelectedRow(long after) const {
    for (long i = std::max(after, 0L) + 1; i <= RowCount(); ++i)
        if (m_rows[std::size_t(i - 1)].selected) return i;
    return 0;
}

dw::Bands DataWindow::bands() const { return m_bands; }

// The right edge of the furthest object, which `clamp_scroll` uses as the width to scroll over.
// Visibility expressions are not asked, so an object hidden in some rows still counts.
int DataWindow::content_width() const {
    int w = 0;
    for (const auto& o : m_objects) {
        // What is never drawn takes no room: a hidden object, a column out of place.
        if (!o.visible || (o.kind == DwObjectState::Kind::Column && !column_placed(o.index + 1))) continue;
        // The larger of the two x positions is the right end, whichever way the line was drawn.
        if (o.kind == DwObjectState::Kind::Line) w = std::max({w, o.geom.x, o.geom.width});
        else w = std::max(w, o.geom.x + o.geom.width);
    }
    return w;
}

// Tells whether a column lies where it can be seen at all, from its present geometry and bands. It
// ignores the visible flag and the visibility expression; `column_shown` adds those for a given
// row.
bool DataWindow::column_placed(int column) const {
    if (!m_def || column < 1 || column > column_count()) return false;
    const DwObjectState& o = m_objects[std::size_t(column - 1)];
    // A box of at least one pixel (4571 units are 1024 px across, 4 units one pixel down).
    if (o.geom.width * 1024 < 4571 || o.geom.height < 4) return false;
    int band_h = 0;
    switch (o.band) {
    case dw::Band::Header: band_h = m_bands.header; break;
    case dw::Band::Detail: band_h = m_bands.detail; break;
    case dw::Band::Summary: band_h = m_bands.summary; break;
    case dw::Band::Footer: band_h = m_bands.footer; break;
    }
    // The top edge must lie inside the band, and part of the box must reach right of x = 0.
    if (o.geom.y < 0 || o.geom.y >= band_h || o.geom.x + o.geom.width <= 0) return false;
    // A grid scrolls across to its columns; a free form is what its control shows.
    if (m_def->style != dw::Style::Grid && width() > 0 && o.geom.x >= width()) return false;
    return true;
}

bool DataWindow::column_shown(int column, long row) const {
    return column_placed(column) && object_visible(m_objects[std::size_t(column - 1)], row);
}

// To be called after a change of rows, size or scroll position. With header 100, ten rows of 80,
// footer 50 and height 500 the content is 950 high, so the scroll ends at 450. While the control
// has no height, the last row may come to the top: 9 * 80 = 720. The inner `max` keeps the range
// valid for an empty control.
void DataWindow::clamp_scroll() {
    int content_h = m_bands.header + int(RowCount()) * m_bands.detail + m_bands.summary +
                    m_bands.footer;
    int max_v = height() > 0 ? std::max(0, content_h - height())
                             : std::max(0, int(RowCount() - 1) * m_bands.detail);
    m_vscroll = std::clamp(m_vscroll, 0, max_v);
    int cw = content_width();
    int max_h = width() > 0 ? std::max(0, cw - width()) : cw;
    m_hscroll = std::clamp(m_hscroll, 0, max_h);
}

void DataWindow::set_horizontal_scroll(int units) {
    m_hscroll = units;
    clamp_scroll();
    notify();
}

void DataWindow::set_vertical_scroll(int units) {
    m_vscroll = units;
    clamp_scroll();
    notify();
}

// At a scroll of 170 with rows of 80, 170 / 80 + 1 = 3: row 3 is first, its top 10 units cut off.
// A detail height of 0 is caught before the division.
long DataWindow::first_visible_row() const {
    if (RowCount() == 0) return 0;
    if (m_bands.detail <= 0) return 1;
    return std::min(RowCount(), long(m_vscroll / m_bands.detail) + 1);
}

// ---- Export, import and printing ----------------------------------------------------------------

int DataWindow::SaveAs(const std::string& path) const { return dw::SaveAs(*this, path); }

int DataWindow::ImportFile(const std::string& path) { return dw::ImportFile(*this, path); }

namespace {
DataWindow::PrintHandler& print_handler() {
    // Created on first use, so a handler can be installed during static initialisation whatever
    // the order of the source files.
    static DataWindow::PrintHandler h;
    return h;
}
}  // namespace

void DataWindow::set_print_handler(PrintHandler handler) { print_handler() = std::move(handler); }

bool DataWindow::print_handler_installed() { return bool(print_handler()); }

int DataWindow::Print() {
    // The text still in the edit field goes into its item first, so that the printout has it; if
    // it is refused, nothing is printed.
    if (AcceptText() == -1) return -1;
    auto& h = print_handler();
    if (!h) {
        // The print library installs the handler when it is loaded; a program that links it
        // without using any of its symbols may have had it dropped by the linker.
        ui::MessageBox("出错信息",
                       "不能打印：本程序的打印功能没有装入，请与系统管理员联系。",
                       ui::Icon::Stop, ui::Buttons::OK, 1);
        return -1;
    }
    return h(*this);
}

// ---- Objects ------------------------------------------------------------------------------------

const DwObjectState* DataWindow::object(std::string_view name) const {
    for (const auto& o : m_objects)
        if (dw::same_name(o.name, name)) return &o;
    return nullptr;
}

int DataWindow::SetObjectText(std::string_view name, std::string text) {
    for (auto& o : m_objects) {
        // Only text objects qualify; a column or computed field of the same name is passed over.
        // The change is confined to this control and lasts until the next binding.
        if (o.kind == DwObjectState::Kind::Text && dw::same_name(o.name, name)) {
            o.text = std::move(text);
            notify();
            return 1;
        }
    }
    return -1;
}

namespace {

// The per-row expression of a column or a computed field, picked by the member of each; null for
// texts and lines.
template <class Expr>
const Expr* per_row(const dw::Definition& d, const DwObjectState& obj, Expr dw::Column::*column,
                    Expr dw::ComputedField::*compute) {
    if (obj.kind == DwObjectState::Kind::Column)
        return &(d.columns[std::size_t(obj.index)].*column);
    if (obj.kind == DwObjectState::Kind::Compute)
        return &(d.computes[std::size_t(obj.index)].*compute);
    return nullptr;
}

}  // namespace

// A cleared flag hides the object in each row and the expression is not run. Otherwise the
// expression decides for the row, and an object without one is visible.
bool DataWindow::object_visible(const DwObjectState& obj, long row) const {
    if (!obj.visible) return false;
    if (!obj.visible_expr || !m_def) return true;
    RowCtx ctx(*this, row);
    const auto* f = per_row(*m_def, obj, &dw::Column::visible_if, &dw::ComputedField::visible_if);
    return f && *f ? (*f)(ctx) : true;
}

// The expression's result takes precedence over the fixed colour, which serves when there is none.
dw::Color DataWindow::object_color(const DwObjectState& obj, long row) const {
    if (!obj.color_expr || !m_def) return obj.color;
    RowCtx ctx(*this, row);
    const auto* f = per_row(*m_def, obj, &dw::Column::color_if, &dw::ComputedField::color_if);
    if (f && *f) return (*f)(ctx);
    return obj.color;
}

dw::Color DataWindow::object_background(const DwObjectState& obj, long row) const {
    if (!obj.background_expr || !m_def) return obj.background;
    RowCtx ctx(*this, row);
    const auto* f =
        per_row(*m_def, obj, &dw::Column::background_if, &dw::ComputedField::background_if);
    if (f && *f) return (*f)(ctx);
    return obj.background;
}

// Columns and computed fields go through `display_text` by name, so they show the same text as
// elsewhere; a text object reads the same in each row.
std::string DataWindow::object_text(const DwObjectState& obj, long row) const {
    switch (obj.kind) {
    case DwObjectState::Kind::Column: return display_text(row, obj.name);
    case DwObjectState::Kind::Compute: return display_text(row, obj.name);
    case DwObjectState::Kind::Text: return obj.text;
    case DwObjectState::Kind::Line: return "";
    }
    return "";
}

}  // namespace rt
