// The edit control of a data window (pending text, editchanged, AcceptText and itemchanged),
// drop-down lists, keys (Tab along the tab order, Enter, arrows) and the mouse.
#include <algorithm>

#include "runtime/dw/dw_internal.h"
#include "runtime/text/format.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "runtime/ui/caret.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/window.h"

namespace rt {

namespace {

// Column numbers are 1-based while the vector is 0-based, so column 1 is columns[0]. Null comes
// back for a missing definition and for any number outside 1..size, and column 0 (no current
// column) takes that path too. The pointer points into the definition and lasts no longer than it
// does.
const dw::Column* column_def(const dw::Definition* def, int column) {
    if (!def || column < 1 || column > int(def->columns.size())) return nullptr;
    return &def->columns[std::size_t(column - 1)];
}

// A column of Mask kind with an empty mask counts as unmasked, so callers then treat its text as
// plain text.
bool has_mask(const dw::Column& c) { return c.edit.kind == dw::EditKind::Mask && !c.edit.mask.empty(); }

// The mask position (a character of the mask) that the n-th typed character goes to.
std::size_t nth_editable(const EditMask& m, std::size_t n) {
    // Starting from npos asks for the first editable position, so n = 0 gives the first one and n
    // = 2 the third. The result is npos when the mask has too few positions.
    std::size_t pos = m.next_editable(std::string_view::npos);
    while (n-- > 0 && pos != std::string_view::npos) pos = m.next_editable(pos);
    return pos;
}

// Tells the operator why a typed or pasted text was refused, in the box the GBK check uses.
void refuse(const std::string& why) {
    ui::MessageBox("错误信息", why, ui::Icon::Stop, ui::Buttons::OK, 1);
}

// The wording the program installed for the database box (set_db_failure_wording).
std::function<std::string(int, const std::string&)>& failure_wording() {
    // A function-local static is built on first use, so the wording can be installed or read at
    // any point of start-up.
    static std::function<std::string(int, const std::string&)> wording;
    return wording;
}

}  // namespace

void set_db_failure_wording(std::function<std::string(int code, const std::string& text)> wording) {
    failure_wording() = std::move(wording);
}

std::string db_failure_wording(int code, const std::string& text) {
    // Without an installed wording the database's own text is passed through unchanged.
    return failure_wording() ? failure_wording()(code, text) : text;
}

std::string refusal_text(const dw::Definition& def, int column, const std::string& text) {
    const auto* c = column_def(&def, column);
    if (!c) return {};
    // The field as the form names it, the text as the field shows it: a mask with its separators,
    // a password as stars.
    std::string label = dw::field_label(def, c->name);
    if (label.empty()) label = "此项";
    std::string shown = text;
    // One star per character, not per byte: a password of three Chinese characters gives three
    // stars.
    if (c->edit.kind == dw::EditKind::Password) shown = std::string(utf8_count(text), '*');
    else if (const EditMask m = dw::edit_mask(c->edit); has_mask(*c) && !m.is_number()) {
        shown = m.display(text);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();  // the slots not typed
    }
    return label + "不能接受“" + shown + "”，请重新输入！";
}

// ---- Edit text and validation -------------------------------------------------------------------

std::string DataWindow::edit_text_of(long row, int column) const {
    // Builds the text a field starts with when it is entered. It has to be a form that parse_edit
    // can read back, since the operator may change one character and accept the rest as it stood.
    // A null value and an unknown column both give an empty text.
    const auto* c = column_def(m_def.get(), column);
    if (!c) return "";
    const Value& v = value_at(row, column);
    if (v.is_null()) return "";
    if (has_mask(*c)) {
        EditMask m = dw::edit_mask(c->edit);
        // A number is edited as plain number text; type_char, paste and parse_edit all judge that
        // same form.
        if (m.is_number()) return v.type() == Value::Type::Decimal ? v.decimal().str() : v.to_text();
        // Other masks are edited as just the typed characters, and the separators are added for
        // display.
        if (m.is_date() && v.type() == Value::Type::DateTime)
            return m.typed_from_value(v.datetime().db_text());
        return m.typed_from_value(v.to_text());
    }
    // The list shows the display text of the first entry whose stored code matches. A value that
    // is in no entry is shown as stored, so it stays visible.
    if (c->edit.kind == dw::EditKind::DropDownList) {
        std::string stored = v.to_text();
        for (const auto& e : c->edit.codes)
            if (e.stored == stored) return e.display;
        return stored;
    }
    if (v.type() == Value::Type::Decimal) return v.decimal().str();
    if (v.type() == Value::Type::Double) return format_value(v, "[general]");
    return v.to_text();
}

// Resets the edit control from the stored value of the current cell. Pending text is thrown away,
// so a caller that wants to keep it must accept it first.
void DataWindow::load_edit() {
    m_edit_dirty = false;
    m_edit_text = (m_row >= 1 && m_col >= 1) ? edit_text_of(m_row, m_col) : std::string();
    m_edit_selected = true;  // a field is entered with its whole text selected
    // The caret is counted in characters, not bytes, here and throughout the edit code.
    m_edit_caret = utf8_count(m_edit_text);
}

// While the text is selected the caret counts as standing at its end. Otherwise the stored
// position is cut to the text length, since the text can have become shorter.
std::size_t DataWindow::edit_caret() const {
    const std::size_t n = utf8_count(m_edit_text);
    return edit_selected() ? n : std::min(m_edit_caret, n);
}

// Positions run from 0 (before the first character) to the character count (after the last);
// beyond that the call fails with -1. Setting the caret also drops the selection, and listeners
// are notified only if something changed.
int DataWindow::set_edit_caret(std::size_t position) {
    if (m_row < 1 || !column_editable(m_col, m_row)) return -1;
    const std::size_t n = utf8_count(m_edit_text);
    if (position > n) return -1;
    if (!m_edit_selected && m_edit_caret == position) return 1;
    m_edit_selected = false;
    m_edit_caret = position;
    notify();
    return 1;
}

void DataWindow::set_edit_selected(bool on) {
    if (m_edit_selected == on) return;
    m_edit_selected = on;
    notify();
}

// A column takes input only with a tab order above zero, no display-only flag and when it is shown
// in that row. The row matters because the same column can be visible in one row and hidden in
// another.
bool DataWindow::column_editable(int column, long row) const {
    const auto* c = column_def(m_def.get(), column);
    if (!c || c->tab_order <= 0 || c->edit.display_only) return false;
    return column_shown(column, row);
}

std::vector<dw::CodeEntry> DataWindow::dropdown_entries(std::string_view column) {
    int cn = column_number(column);
    const auto* c = column_def(m_def.get(), cn);
    if (!c) return {};
    // Only a DropDownDw reads its lines from a child data window; for the other kinds the fixed
    // code list of the column is the answer.
    if (c->edit.kind != dw::EditKind::DropDownDw) return c->edit.codes;
    DataWindow* child = GetChild(c->name);
    if (!child || !child->definition()) return {};
    // Each list line shows the child's visible detail objects, left to right.
    std::vector<const DwObjectState*> shown;
    for (const auto& o : child->objects())
        if (o.band == dw::Band::Detail && o.visible && o.kind != DwObjectState::Kind::Line &&
            o.kind != DwObjectState::Kind::Text)
            shown.push_back(&o);
    // The stable sort keeps objects with the same x in the child's own order, so the parts of a
    // line do not change places between calls.
    std::stable_sort(shown.begin(), shown.end(),
                     [](auto* a, auto* b) { return a->geom.x < b->geom.x; });
    std::vector<dw::CodeEntry> out;
    for (long r = 1; r <= child->RowCount(); ++r) {
        dw::CodeEntry e;
        e.stored = child->GetItem(r, c->edit.data_column).to_text();
        // With no visible detail object to show, the line falls back to the display column, and to
        // the stored value when none is named.
        if (shown.empty()) {
            e.display = c->edit.display_column.empty() ? e.stored
                                                        : child->display_text(r, c->edit.display_column);
        } else {
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (i) e.display += "  ";
                e.display += child->object_text(*shown[i], r);
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Turns typed text into a value for the column. An empty optional means the text is refused, while
// a null Value is an accepted empty field; callers must keep the two apart. The reason goes to why
// only for the input and number checks, so for other refusals AcceptText words the message itself
// through refusal_text.
std::optional<Value> DataWindow::parse_edit(int column, std::string_view text, std::string* why) const {
    const auto* c = column_def(m_def.get(), column);
    if (!c) return std::nullopt;
    const auto& e = c->edit;
    if (std::string reason = input_refusal(text); !reason.empty()) {
        if (why) *why = std::move(reason);
        return std::nullopt;
    }
    Value v;
    switch (e.kind) {
    case dw::EditKind::CheckBox:
        // Only the exact on and off values are accepted, which are the texts ToggleCheck puts in.
        if (text != e.on_value && text != e.off_value) return std::nullopt;
        v = Value(text);
        break;
    case dw::EditKind::DropDownList: {
        bool found = false;
        // Display texts are searched before stored codes, so if a text is the display of one entry
        // and the code of another, the display wins.
        for (const auto& entry : e.codes)
            if (entry.display == text) { v = Value(entry.stored); found = true; break; }
        if (!found)
            for (const auto& entry : e.codes)
                if (entry.stored == text) { v = Value(entry.stored); found = true; break; }
        if (!found) {
            // An unlisted text passes only if typing is allowed, but an empty one passes
            // regardless: it becomes null in a typed column and an empty string in a Char column.
            if (!e.allow_typing && !text.empty()) return std::nullopt;
            v = text.empty() && c->type.kind != dw::ColKind::Char ? Value() : Value(text);
        }
        break;
    }
    case dw::EditKind::DropDownDw: {
        bool found = false;
        // The child belonging to this column is looked up by column number. Stored values are
        // tried before display texts, the reverse of the fixed list, because PickValue leaves the
        // stored value in the edit text for this kind.
        for (const auto& [cn, child] : m_children) {
            if (cn != column) continue;
            for (long r = 1; r <= child->RowCount() && !found; ++r) {
                std::string stored = child->GetItem(r, e.data_column).to_text();
                if (stored == text) { v = Value(stored); found = true; }
            }
            if (!found && !e.display_column.empty())
                for (long r = 1; r <= child->RowCount() && !found; ++r)
                    if (child->display_text(r, e.display_column) == text) {
                        v = Value(child->GetItem(r, e.data_column).to_text());
                        found = true;
                    }
        }
        if (!found) {
            // An empty text passes here as well; for a typed column the check further down turns
            // it into null.
            if (!e.allow_typing && !text.empty()) return std::nullopt;
            v = Value(text);
        }
        break;
    }
    case dw::EditKind::Mask: {
        if (e.mask.empty()) { v = Value(text); break; }
        EditMask m = dw::edit_mask(e);
        if (m.is_number()) {
            // An empty number field is null at once and skips the limit and type checks below.
            if (trim(text).empty()) return Value();
            if (std::string reason = m.number_refusal(text, true); !reason.empty()) {
                if (why) *why = std::move(reason);
                return std::nullopt;
            }
            auto d = parse_number_text(text);
            if (!d) return std::nullopt;
            v = Value(*d);
        } else if (m.is_date()) {
            if (text.empty()) return Value();
            auto d = m.date_value(text);
            if (!d) return std::nullopt;
            v = Value(*d);
        } else {
            // The text must come through the filter unchanged, meaning that each character fits
            // its place in the mask.
            if (m.filter(text) != text) return std::nullopt;
            v = Value(m.value_text(text));
        }
        break;
    }
    case dw::EditKind::Edit:
    case dw::EditKind::Password:
        v = Value(text);
        break;
    }
    if (e.limit > 0 && v.is_text()) {
        // The limit counts GBK bytes, not characters: a limit of 10 holds ten ASCII letters or
        // five Chinese characters. A text for which no GBK length can be given is refused too.
        auto len = gbk_len(v.text());
        if (!len || *len > std::size_t(e.limit)) return std::nullopt;
    }
    // A text for a typed column must read as that type; an empty one is null.
    if (v.is_text() && c->type.kind != dw::ColKind::Char) {
        // Blanks alone count as empty, so a typed column gets null and not a parse error.
        if (trim(v.text()).empty()) return Value();
        if (c->type.kind == dw::ColKind::DateTime) {
            auto d = DateTime::parse(trim(v.text()));
            if (!d) return std::nullopt;
            v = Value(*d);
        } else if (!parse_number_text(v.text())) {
            return std::nullopt;
        }
    }
    // For a numeric column the check above only proves that the text reads as a number; the change
    // to the column's own type happens here.
    return convert(column, v);
}

// ---- The edit control ---------------------------------------------------------------------------

int DataWindow::SetText(std::string text) {
    // Replaces the whole pending text as if it had been typed. Nothing is stored until AcceptText
    // runs, and -1 means the old pending text is still in place.
    if (m_row < 1 || !column_editable(m_col, m_row) || !effectively_enabled()) return -1;
    const auto* c = column_def(m_def.get(), m_col);
    if (std::string why = control_char_refusal(text); !why.empty()) {
        refuse(why);
        return -1;
    }
    if (has_mask(*c)) {
        EditMask m = dw::edit_mask(c->edit);
        // For a string or date mask, characters that do not fit are dropped without a message,
        // whereas a bad number is refused as a whole with its reason.
        if (!m.is_number()) text = m.filter(text);
        else if (std::string why = m.number_refusal(text, false); !why.empty()) {
            refuse(why);
            return -1;
        }
    }
    // An overlong text is cut to the limit here, while type_char ignores the one character that
    // would exceed it. Masked columns are left out because the mask rules their length.
    if (c->edit.limit > 0 && c->edit.kind != dw::EditKind::Mask)
        text = left_bytes(text, std::size_t(c->edit.limit));
    m_edit_text = std::move(text);
    // The edit state is complete before notify and editchanged run, so a handler that reads the
    // text, or accepts it, sees the new one.
    m_edit_dirty = true;
    m_edit_selected = false;
    m_edit_caret = utf8_count(m_edit_text);
    notify();
    raise_editchanged(c->name);
    return 1;
}

// Inserts text at the caret or over the selection. A number goes in as one piece through SetText;
// other texts go through type_char one character at a time, so they meet the typing rules and
// raise editchanged for each character taken. The result is 1 even if some characters were
// dropped.
int DataWindow::paste(std::string_view text) {
    if (m_row < 1 || !effectively_enabled() || !column_editable(m_col, m_row)) return -1;
    const auto* c = column_def(m_def.get(), m_col);
    if (c->edit.kind == dw::EditKind::CheckBox || text.empty()) return -1;
    if (std::string why = input_refusal(text); !why.empty()) {
        refuse(why);
        return -1;
    }
    const std::size_t n = utf8_count(m_edit_text);
    // The selection covers either the whole text or nothing, so the span to replace is all n
    // characters or an empty span at the caret.
    const ui::TextSpan span = m_edit_selected ? ui::TextSpan{0, n} : ui::TextSpan{std::min(m_edit_caret, n), 0};
    if (has_mask(*c)) {
        EditMask m = dw::edit_mask(c->edit);
        if (m.is_number()) {
            // A number is judged whole, as it will stand in the field.
            std::string candidate = ui::replace_chars(m_edit_text, span, text);
            if (std::string why = m.number_refusal(candidate, true); !why.empty()) {
                refuse(why);
                return -1;
            }
            // SetText leaves the caret at the end, so the place after the pasted part is worked
            // out first. Pasting 34 into 1200 at caret 1 gives 134200 with the caret at 3.
            const std::size_t caret = span.start + utf8_count(text);
            if (SetText(std::move(candidate)) != 1) return -1;
            // The position is cut to the current length because an editchanged handler may have
            // shortened the text in the meantime.
            set_edit_caret(std::min(caret, utf8_count(m_edit_text)));
            return 1;
        }
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        // Moves i past one whole character, so the slice from start to i holds all its bytes and
        // no multi-byte character is split.
        utf8_next(text, i);
        type_char(text.substr(start, i - start));
        if (m_row < 1 || !column_editable(m_col, m_row)) break;  // a handler moved the field on
    }
    return 1;
}

void DataWindow::type_char(std::string_view ch) {
    if (m_row < 1 || !effectively_enabled() || !column_editable(m_col, m_row)) return;
    const auto* c = column_def(m_def.get(), m_col);
    if (c->edit.kind == dw::EditKind::CheckBox) {
        // In a check box the space toggles the value; other characters are ignored.
        if (ch == " ") ToggleCheck(m_row, c->name);
        return;
    }
    if (std::string why = input_refusal(ch); !why.empty()) {
        refuse(why);
        return;
    }
    // A selected text is replaced by the character; otherwise it goes in at the caret.
    const std::size_t n = utf8_count(m_edit_text);
    const ui::TextSpan span = m_edit_selected ? ui::TextSpan{0, n} : ui::TextSpan{std::min(m_edit_caret, n), 0};
    // The new text is built aside and replaces the pending one only after the checks below, so a
    // refused character leaves text, caret and selection as they were.
    std::string candidate = ui::replace_chars(m_edit_text, span, ch);
    if (has_mask(*c)) {
        EditMask m = dw::edit_mask(c->edit);
        std::size_t p = 0;
        char32_t cp = utf8_next(ch, p);
        if (m.is_number()) {
            // A full-width digit or an integer digit more than the mask holds is told; other
            // characters a number cannot hold are dropped as every mask drops them.
            if (std::string why = m.number_refusal(candidate, false); !why.empty()) {
                refuse(why);
                return;
            }
            if (!(is_ascii_digit(cp) || cp == '.' || cp == '-' || cp == '+' || cp == ','))
                return;
        } else if (span.end() == n) {
            // At the end: the character takes the next editable position.
            std::size_t slot = nth_editable(m, span.start);
            if (slot == std::string_view::npos || !m.accepts(slot, cp)) return;
        } else if (m.filter(candidate) != candidate) {
            // Inside: the characters after the caret move one position on and must fit there.
            return;
        }
    } else if (c->edit.limit > 0) {
        auto len = gbk_len(candidate);
        if (!len || *len > std::size_t(c->edit.limit)) return;
    }
    m_edit_text = std::move(candidate);
    m_edit_dirty = true;
    m_edit_selected = false;
    // For a replaced selection the span starts at 0, so the caret ends up at 1, after the new
    // character.
    m_edit_caret = span.start + 1;
    notify();
    raise_editchanged(c->name);
}

void DataWindow::raise_editchanged(const std::string& column) {
    if (!editchanged) return;
    // A counter rather than a flag, because a handler that calls SetText raises the event again
    // inside itself. AcceptText reads it to tell a text still being typed from a finished one.
    ++m_in_editchanged;
    editchanged(m_row, column, m_edit_text);
    --m_in_editchanged;
}

// Tries to move the pending text into the current cell. The steps are parse, itemerror on failure,
// itemchanged on success, then store. It returns 1 when there is nothing to accept or the caller
// may go on, and -1 when the text is refused and the cursor should stay.
int DataWindow::AcceptText() {
    if (!m_edit_dirty || m_row < 1 || m_col < 1 || !m_def) return 1;
    // Row, column and name are copied first, because the handlers called below may move the cursor
    // to another field.
    const long row = m_row;
    const int col = m_col;
    const std::string colname = m_def->columns[std::size_t(col - 1)].name;
    std::string why;
    auto parsed = parse_edit(col, m_edit_text, &why);
    if (!parsed) {
        // Answers of itemerror: 0 (also without a handler) refuses with a message, 2 restores the
        // stored value and lets the caller go on, and other values refuse without a message.
        int rc = itemerror ? itemerror(row, colname, m_edit_text) : 0;
        if (rc == 2) {
            load_edit();
            notify();
            return 1;
        }
        // A text being typed (the window accepts it from editchanged) may not read yet: "-",
        // "123," on its way to "123,456".
        if (m_in_editchanged > 0) return -1;
        // Refused: the field keeps the focus with its text selected, to be typed over. Unless
        // the window's itemerror answered, the operator is told which field and why, once per
        // operator action (Print accepts more than once).
        if (rc == 0 && (m_refusal_event != ui::event_number() || m_refusal_text != m_edit_text)) {
            m_refusal_event = ui::event_number();
            m_refusal_text = m_edit_text;
            // The number check's own reason names the text and what is wrong with it.
            if (!why.empty())
                refuse(why);
            else
                ui::MessageBox("出错信息", refusal_text(*m_def, col, m_edit_text), ui::Icon::Stop, ui::Buttons::OK, 1);
        }
        // The handler or the box may have led to another field, so the text is selected only if
        // the cursor is still on the refused one.
        if (m_row == row && m_col == col) {
            m_edit_selected = true;
            notify();
        }
        return -1;
    }
    if (m_in_itemchanged) {
        // Called from inside itemchanged (or from an editchanged it caused): the text is being
        // accepted already, so it is stored now without raising itemchanged again.
        store(row, col, std::move(*parsed), false);
        return 1;
    }
    // The data handed to itemchanged: the stored value of a list entry, the value text of a
    // string or date mask, the text as typed otherwise.
    std::string data = m_edit_text;
    const auto& e = m_def->columns[std::size_t(col - 1)].edit;
    if ((e.kind == dw::EditKind::DropDownList || e.kind == dw::EditKind::DropDownDw ||
         e.kind == dw::EditKind::CheckBox) ||
        (has_mask(m_def->columns[std::size_t(col - 1)]) && !EditMask::parse(e.mask).is_number()))
        data = parsed->is_null() ? std::string() : parsed->to_text();
    // A date is handed over in date_text form whatever the edit style, replacing the data chosen
    // above.
    if (parsed->type() == Value::Type::DateTime) data = parsed->datetime().date_text();

    // Marks the cell being validated while the handler runs. The row is compared again afterwards
    // and the written flag is read before storing, so both must be set before the call and not
    // after it.
    m_in_itemchanged = true;
    m_ic_row = row;
    m_ic_col = col;
    m_ic_cell_written = false;
    int rc = itemchanged ? itemchanged(row, colname, data) : 0;
    m_in_itemchanged = false;
    bool still_here = m_ic_row == row && row <= RowCount();
    // Answer 1 refuses the value: nothing is stored and the cursor should stay. Answer 2 drops the
    // new text for the stored value but still returns 1, so the operator can leave the field.
    if (rc == 1) return -1;
    if (rc == 2) {
        if (m_row == row && m_col == col) load_edit();
        notify();
        return 1;
    }
    // Accepted: store, unless the handler wrote the cell itself (its value wins).
    if (still_here && !m_ic_cell_written) store(row, col, std::move(*parsed), false);
    return 1;
}

// Chooses a list entry by its stored value, as if the operator had picked it, so itemchanged is
// raised in the usual way. It fails with -1 if the current field has no list or no entry matches.
int DataWindow::PickValue(std::string_view stored) {
    if (m_row < 1 || !column_editable(m_col, m_row) || !effectively_enabled()) return -1;
    const auto& c = m_def->columns[std::size_t(m_col - 1)];
    if (c.edit.kind != dw::EditKind::DropDownList && c.edit.kind != dw::EditKind::DropDownDw)
        return -1;
    auto entries = dropdown_entries(c.name);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const dw::CodeEntry& e) { return e.stored == stored; });
    if (it == entries.end()) return -1;
    // The text must be in the form parse_edit looks for first. With stored 1 and display Yes, a
    // DropDownList gets Yes, which parse_edit turns back into 1, while a DropDownDw gets 1
    // directly.
    m_edit_text = c.edit.kind == dw::EditKind::DropDownList ? it->display : it->stored;
    m_edit_dirty = true;
    m_edit_caret = utf8_count(m_edit_text);
    return AcceptText();
}

int DataWindow::ToggleCheck(long row, std::string_view column) {
    int cn = column_number(column);
    const auto* c = column_def(m_def.get(), cn);
    if (!c || c->edit.kind != dw::EditKind::CheckBox || !column_editable(cn, row) ||
        !effectively_enabled())
        return -1;
    // The cursor must be on the cell first, because AcceptText works on the current row and
    // column. If the move is refused, the check box keeps its value.
    if (!move_to(row, cn)) return -1;
    std::string now = value_at(row, cn).to_text();
    // A value equal to neither setting is switched to the on value.
    m_edit_text = now == c->edit.on_value ? c->edit.off_value : c->edit.on_value;
    m_edit_dirty = true;
    return AcceptText();
}

void DataWindow::focus_entered() {
    if (m_row == 0 && !m_rows.empty()) m_row = 1;
    if (m_row >= 1 && m_col > 0 && !column_shown(m_col, m_row) && !m_edit_dirty) {
        // The focus never lands on a field the operator cannot see.
        auto cols = tab_columns(m_row);
        // Column 0 means that no field of this row can take the cursor.
        m_col = cols.empty() ? 0 : cols.front();
    }
    // A pending text survives the loss of focus and is not overwritten with the stored value.
    if (!m_edit_dirty) load_edit();
    set_edit_selected(true);  // a pending text too is selected when the focus comes back
}

// Leaving accepts nothing, so a pending text stays dirty and focus_entered finds it again.
void DataWindow::focus_left() {}

void DataWindow::tab_entered(bool backwards) {
    if (m_row < 1) return;
    // Shift+Tab enters from the far side, at the last field of the tab order. If move_to is
    // refused, the selection is left alone.
    auto cols = tab_columns(m_row);
    // Entered by Tab: the field is selected even when the cursor was on it already.
    if (!cols.empty() && move_to(m_row, backwards ? cols.back() : cols.front()))
        set_edit_selected(true);
}

// ---- Keys ---------------------------------------------------------------------------------------

std::vector<int> DataWindow::tab_columns(long row) const {
    std::vector<int> cols;
    if (!m_def) return cols;
    for (int c = 1; c <= column_count(); ++c)
        if (column_editable(c, row)) cols.push_back(c);
    // Ordered by tab order, not by column number; columns with the same tab order keep their
    // column order thanks to the stable sort.
    std::stable_sort(cols.begin(), cols.end(), [&](int a, int b) {
        return m_def->columns[std::size_t(a - 1)].tab_order <
               m_def->columns[std::size_t(b - 1)].tab_order;
    });
    return cols;
}

// False means there is no further field here, so Tab was not used and the caller can take it
// elsewhere. In a grid with tab orders 10, 20 and 30, Tab on 30 in row 1 goes to 10 in row 2, and
// only the last row gives false.
bool DataWindow::TabNext(bool backwards) {
    if (m_row < 1) return false;
    auto cols = tab_columns(m_row);
    auto it = std::find(cols.begin(), cols.end(), m_col);
    long next_row = m_row;
    int next_col = 0;
    // The cursor is on no tab field, for example on column 0, so Tab starts at the first field and
    // Shift+Tab at the last.
    if (it == cols.end()) {
        if (cols.empty()) return false;
        next_col = backwards ? cols.back() : cols.front();
    } else if (!backwards && it + 1 != cols.end()) {
        next_col = *(it + 1);
    } else if (backwards && it != cols.begin()) {
        next_col = *(it - 1);
    } else {
        // Past the last (or before the first) field: a grid goes on to the next row.
        if (!m_def || m_def->style != dw::Style::Grid) return false;
        next_row = backwards ? m_row - 1 : m_row + 1;
        if (next_row < 1 || next_row > RowCount()) return false;
        auto row_cols = tab_columns(next_row);
        if (row_cols.empty()) return false;
        next_col = backwards ? row_cols.back() : row_cols.front();
    }
    move_to(next_row, next_col);  // a refused edit keeps the cursor where it is
    // True even if move_to was refused: the key is used up and the focus must not leave a field
    // with a bad text.
    return true;
}

// True means the key was handled here. Up and Down are used up even at the first and last row,
// while Tab is passed back when TabNext has nowhere to go.
bool DataWindow::key(ui::Key k, ui::Mods mods) {
    if (!effectively_enabled()) return false;
    switch (k) {
    case ui::Key::Tab: return TabNext(mods.shift);
    case ui::Key::Enter:
        // The window's own handler comes before AcceptText and can take over Enter completely by
        // returning 1.
        if (ue_enterkey && ue_enterkey() == 1) return true;
        if (AcceptText() == -1) return true;
        // The row is read after AcceptText, since a handler may have moved the cursor or changed
        // the number of rows.
        if (m_def && m_def->style == dw::Style::Grid && m_row < RowCount()) SetRow(m_row + 1);
        return true;
    case ui::Key::Up:
        if (m_row > 1) SetRow(m_row - 1);
        return true;
    case ui::Key::Down:
        if (m_row < RowCount()) SetRow(m_row + 1);
        return true;
    case ui::Key::Backspace:
    case ui::Key::Delete:
    case ui::Key::Left:
    case ui::Key::Right:
    case ui::Key::Home:
    case ui::Key::End:
        caret_key(k);
        return true;
    case ui::Key::Space:
        // Goes through type_char so that a check box toggles and other fields get an ordinary
        // space.
        type_char(" ");
        return true;
    default: return false;
    }
}

void DataWindow::caret_key(ui::Key k) {
    const std::size_t n = utf8_count(m_edit_text);
    const ui::TextSpan sel = edit_selected() ? ui::TextSpan{0, n} : ui::TextSpan{std::min(m_edit_caret, n), 0};
    // The helper works on positions alone and knows nothing of masks or columns. For a move the
    // start of the span is the new caret; for Backspace and Delete the span is the part to erase.
    const auto span = ui::caret_key(k, sel, n);
    if (!span) return;
    if (k != ui::Key::Backspace && k != ui::Key::Delete) {
        // A move: the selection is dropped, the text stays.
        if (!m_edit_selected && m_edit_caret == span->start) return;
        m_edit_selected = false;
        m_edit_caret = span->start;
        notify();
        return;
    }
    // Backspace erases before the caret, Delete after it; either clears a selected text.
    if (span->length == 0 || m_row < 1 || !column_editable(m_col, m_row)) return;
    const auto& c = m_def->columns[std::size_t(m_col - 1)];
    if (c.edit.kind == dw::EditKind::CheckBox) return;
    std::string candidate = ui::replace_chars(m_edit_text, *span, "");
    // Erasing at the end moves no other character, so the check is needed only if something
    // follows the span.
    if (has_mask(c) && span->end() < n) {
        // Inside a string mask the characters after the span move back and must fit there.
        EditMask m = EditMask::parse(c.edit.mask);
        // With a mask that wants a digit and then a letter, erasing the 1 of 1A would put A in the
        // digit's place, so the key does nothing.
        if (!m.is_number() && m.filter(candidate) != candidate) return;
    }
    m_edit_text = std::move(candidate);
    m_edit_dirty = true;
    m_edit_selected = false;
    m_edit_caret = span->start;
    notify();
    raise_editchanged(GetColumnName());
}

// ---- Mouse --------------------------------------------------------------------------------------

namespace {
bool inside(const dw::Geometry& g, int x, int y) {
    // The right and bottom edges are excluded: x = 10 with width 5 covers 10 to 14, so two
    // adjoining objects do not both claim the shared edge.
    return x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height;
}
}  // namespace

// Finds what lies under a point of the control: first the band and, in the detail band, the row,
// then an object in that band. If none is hit, the data window itself is returned.
DwObject DataWindow::object_at(int x, int y, long* row_out) const {
    long row = 0;
    DwObject none{"datawindow", name(), tag(), 0, 0, width(), height()};
    if (row_out) *row_out = 0;
    if (!m_def) return none;
    // Horizontal scrolling shifts every band, while vertical scrolling is applied only to the rows
    // and the summary below them.
    int cx = x + m_hscroll;
    dw::Band band;
    int by;  // y inside the band
    const int header = m_bands.header, detail = m_bands.detail;
    const int rows_h = int(RowCount()) * detail;
    if (y < header) {
        band = dw::Band::Header;
        by = y;
    } else if (height() > 0 && m_bands.footer > 0 && y >= height() - m_bands.footer) {
        // The footer sits at the bottom of the control and is tested before the rows, so it wins
        // where rows run beneath it.
        band = dw::Band::Footer;
        by = y - (height() - m_bands.footer);
    } else {
        int ry = y - header + m_vscroll;
        // The test for a positive height also guards the division below. With a header of 80, rows
        // of 20 and no scrolling, y = 125 gives ry = 45, which is row 3 at 5 inside the row.
        if (detail > 0 && ry < rows_h) {
            band = dw::Band::Detail;
            row = ry / detail + 1;
            by = ry % detail;
        } else if (ry - rows_h < m_bands.summary) {
            // The summary follows directly after the last row and scrolls with it.
            band = dw::Band::Summary;
            by = ry - rows_h;
        } else {
            return none;  // empty space below the rows
        }
    }
    // Fields first, then texts (a label never hides the field it stands by).
    const DwObjectState* hit = nullptr;
    for (int pass = 0; pass < 2 && !hit; ++pass) {
        for (const auto& o : m_objects) {
            bool field = o.kind == DwObjectState::Kind::Column || o.kind == DwObjectState::Kind::Compute;
            // The first pass takes columns and computed fields, the second texts; lines cannot be
            // hit at all.
            if (o.kind == DwObjectState::Kind::Line || o.band != band || field != (pass == 0)) continue;
            if (!inside(o.geom, cx, by) || !object_visible(o, band == dw::Band::Detail ? row : 0)) continue;
            hit = &o;
            break;
        }
    }
    // The row is reported even if no object was hit, so a click between two fields still selects
    // the row.
    if (row_out) *row_out = band == dw::Band::Detail ? row : 0;
    if (!hit) return none;
    // Indexed by the numeric value of Kind, so the order here must match the order of its
    // enumerators.
    static const char* types[] = {"column", "text", "compute", "line"};
    // The returned x and y are the object's place inside its band, not inside the control.
    return {types[int(hit->kind)], hit->name, hit->tag, hit->geom.x, hit->geom.y, hit->geom.width,
            hit->geom.height};
}

// The reverse of object_at: gives the centre of an object in control coordinates. It fails for
// lines, unknown names and rows that do not exist. The point can lie outside the visible area when
// the object is scrolled away.
bool DataWindow::object_point(std::string_view name, long row, int& x, int& y) const {
    const DwObjectState* o = object(name);
    if (!o || o->kind == DwObjectState::Kind::Line) return false;
    x = o->geom.x + o->geom.width / 2 - m_hscroll;
    int top;
    switch (o->band) {
    case dw::Band::Header: top = 0; break;
    case dw::Band::Detail:
        if (row < 1 || row > RowCount()) return false;
        // With a header of 80 and rows of 20, row 3 starts at 120 without scrolling; an object at
        // y = 2 with height 16 then has its centre at 130.
        top = m_bands.header + int(row - 1) * m_bands.detail - m_vscroll;
        break;
    case dw::Band::Summary:
        top = m_bands.header + int(RowCount()) * m_bands.detail - m_vscroll;
        break;
    case dw::Band::Footer:
        // The footer is placed from the bottom edge, so without a known height it has no position.
        if (height() <= 0) return false;
        top = height() - m_bands.footer;
        break;
    default: return false;
    }
    y = top + o->geom.y + o->geom.height / 2;
    return true;
}

// The order is clicked, focus, cursor, check box, and each step can end the rest: clicked by
// returning 1, SetFocus by failing, move_to by refusing because of a bad pending text.
void DataWindow::mouse_down(int x, int y) {
    if (!effectively_enabled()) return;
    long row = 0;
    DwObject obj = object_at(x, y, &row);
    int rc = clicked ? clicked(x, y, row, obj.name) : 0;
    if (rc == 1) return;
    if (window() && !has_focus()) {
        if (SetFocus() != 1) return;
    }
    if (row < 1) return;
    // A click on a label, a computed field or a field without input changes the row but keeps the
    // current column.
    int col = m_col;
    int cn = obj.type == "column" ? column_number(obj.name) : 0;
    if (cn > 0 && column_editable(cn, row)) col = cn;
    if (!move_to(row, col)) return;
    // A check box reacts to the first click, once the cursor has reached its cell.
    if (cn > 0 && m_def->columns[std::size_t(cn - 1)].edit.kind == dw::EditKind::CheckBox &&
        column_editable(cn, row))
        ToggleCheck(row, obj.name);
}

void DataWindow::mouse_up(int x, int y) {
    if (!effectively_enabled()) return;
    if (ue_lbuttonup) ue_lbuttonup(x, y);
}

void DataWindow::double_click(int x, int y) {
    if (!effectively_enabled()) return;
    long row = 0;
    DwObject obj = object_at(x, y, &row);
    if (doubleclicked) doubleclicked(x, y, row, obj.name);
}

void DataWindow::mouse_move(int x, int y) {
    long row = 0;
    DwObject obj = object_at(x, y, &row);
    if (ue_dwnmousemove) ue_dwnmousemove(x, y, row, obj);
    // The base class handles the move as well, after the window's own event.
    ui::Control::mouse_move(x, y);
}

}  // namespace rt
