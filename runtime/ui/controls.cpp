/*
 * Turns operator input into state changes of the controls, observer notifications and event
 * callbacks. Clicks check that the control is usable and take the focus, which can fail on a
 * refused edit; then the state changes and the callback runs last, so a handler reads the new
 * state. Text entries funnel typing and erasing through edit, which hands the candidate text to
 * the virtual commit; the edit mask replaces that step, while the drop-down list writes its chosen
 * item into the same text. Setters such as set_checked or SelectItem notify observers without
 * raising clicked or selectionchanged, but SelectTab raises its events for program and operator
 * alike.
 */
#include "runtime/ui/controls.h"

#include <algorithm>

#include "runtime/text/format.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "runtime/ui/caret.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/window.h"

namespace rt::ui {

namespace {

// Focus for a click: the control left commits its edit first; false when that was refused.
bool focus_for_click(Control& c) {
    Window* w = c.window();
    // With no window, or on a control that takes no focus, there is no focus to move and the click
    // goes ahead.
    if (!w || !c.takes_focus()) return true;
    return w->set_focus(&c) == 1;
}

bool usable(const Control& c) { return c.effectively_enabled() && c.effectively_visible(); }

}  // namespace

// ---- Button ---------------------------------------------------------------------------------

bool Button::click() {
    EventScope scope;
    if (!usable(*this)) return false;
    if (!focus_for_click(*this)) return true;  // the pending edit was refused: the click is lost
    if (clicked) clicked();
    return true;
}

bool Button::key(Key k, Mods mods) {
    // Enter clicks only while no ue_enterkey is set; with a handler, Enter goes to Control::key
    // instead.
    if (k == Key::Space || (k == Key::Enter && !ue_enterkey)) {
        if (clicked) clicked();
        return true;
    }
    return Control::key(k, mods);
}

// ---- TextEntry ------------------------------------------------------------------------------

void TextEntry::set_selection(std::size_t start, std::size_t length) {
    const std::size_t n = rt::utf8_count(content());
    // start is clamped first so that the unsigned n - start cannot wrap. In a text of 5
    // characters, (3, 10) becomes (3, 2) and (9, 1) becomes (5, 0), a bare caret at the end.
    start = std::min(start, n);
    length = std::min(length, n - start);
    if (start == m_sel_start && length == m_sel_length) return;
    m_sel_start = start;
    m_sel_length = length;
    changed(Property::Selection);
}

// Returns the number of characters selected after clamping, or -1. In a text of 4 characters,
// start 3 with length 10 selects the last two and returns 2; start 5 puts the caret at the end and
// returns 0; 0 and 6 are refused.
int TextEntry::SelectText(std::size_t start, std::size_t length) {
    const std::size_t n = rt::utf8_count(content());
    if (start < 1 || start > n + 1) return -1;
    set_selection(start - 1, length);
    return static_cast<int>(m_sel_length);
}

std::string TextEntry::SelectedText() const { return chars_of(content(), {m_sel_start, m_sel_length}); }

void TextEntry::select_all() { set_selection(0, rt::utf8_count(content())); }

void TextEntry::set_text(std::string text) {
    Control::set_text(std::move(text));
    // Counted after the text is stored, because content() must already be the new one. The members
    // are set directly, so this step reports no Selection change; show_selected sends its own.
    m_sel_start = rt::utf8_count(content());
    m_sel_length = 0;
}

// The whole candidate is measured, not just the insertion: with a limit of 4, a third Chinese
// character makes 6 bytes and is refused. While a limit is set, a text for which gbk_len gives no
// length is refused too.
bool TextEntry::commit(std::string candidate) {
    if (m_limit > 0) {
        auto bytes = rt::gbk_len(candidate);
        if (!bytes || *bytes > m_limit) return false;
    }
    // The base setter is named explicitly because TextEntry::set_text would throw the caret to the
    // end; edit places it afterwards.
    Control::set_text(std::move(candidate));
    return true;
}

// With "abcd" and "bc" selected, inserting "X" gives "aXd" and puts the caret at 2. Selection and
// caret move only after commit accepts, so a refusal leaves them as they were.
bool TextEntry::edit(std::string_view insert) {
    std::string candidate = replace_chars(content(), {m_sel_start, m_sel_length}, insert);
    const std::size_t caret = m_sel_start + rt::utf8_count(insert);
    if (!commit(std::move(candidate))) return false;
    // Clamped against the content as stored, since commit is virtual and the caret must not pass
    // the end.
    m_sel_start = std::min(caret, rt::utf8_count(content()));
    m_sel_length = 0;
    changed(Property::Selection);
    operator_changed();
    return true;
}

// Marks the text as changed by the operator, which is what later makes focus_left raise modified;
// set_text leaves the mark alone. It is set before editchanged, so it already holds while that
// handler runs.
void TextEntry::operator_changed() {
    m_changed_since_focus = true;
    if (editchanged) editchanged();
}

void TextEntry::type_char(std::string_view ch) {
    EventScope scope;
    if (!usable(*this) || m_read_only || ch.empty()) return;
    // Refused where it is typed: the text could not be stored or printed.
    if (const std::string why = rt::input_refusal(ch); !why.empty()) {
        MessageBox("错误信息", why, Icon::Stop, Buttons::OK, 1);
        return;
    }
    // The result is ignored: a character that commit refuses, for instance one over the byte
    // limit, is dropped without a message.
    edit(ch);
}

bool TextEntry::key(Key k, Mods mods) {
    EventScope scope;
    // Space takes the typing path, so the read-only check and an override of type_char apply to it
    // as well.
    if (k == Key::Space) {
        type_char(" ");
        return true;
    }
    auto span = caret_key(k, {m_sel_start, m_sel_length}, rt::utf8_count(content()));
    // No span means the key does not move or erase here, so the base handling gets it.
    if (!span) return Control::key(k, mods);
    if (k == Key::Backspace || k == Key::Delete) {
        // The key still counts as handled, so nothing else acts on it.
        if (!usable(*this) || m_read_only) return true;
        // The span erased is selected first (a refused edit leaves it selected).
        set_selection(span->start, span->length);
        // An empty span has nothing to erase; skipping edit keeps editchanged from being raised
        // for an unchanged text.
        if (span->length > 0) edit("");
        return true;
    }
    // Caret movement is not tied to the read-only check above, so text in a read-only entry can
    // still be selected.
    set_selection(span->start, span->length);
    return true;
}

void TextEntry::focus_entered() {
    m_changed_since_focus = false;
    if (m_select_all_on_focus) select_all();
}

void TextEntry::focus_left() {
    if (m_changed_since_focus) {
        // Cleared before the callback, so that a focus change made inside modified does not raise
        // it a second time for the same edit.
        m_changed_since_focus = false;
        if (modified) modified();
    }
}

// ---- SingleLineEdit ---------------------------------------------------------------------------

std::string SingleLineEdit::display_text() const {
    if (!m_password) return text();
    return std::string(rt::utf8_count(text()), '*');
}

// ---- EditMask ---------------------------------------------------------------------------------

void EditMask::set_mask(std::string_view mask) {
    m_mask_text = std::string(mask);
    m_mask = rt::EditMask::parse(mask);
    // The new mask filters what was typed under the old one, so m_typed keeps to the rule that
    // commit enforces for typing.
    m_typed = m_mask.filter(m_typed);
    Control::set_text(m_mask.value_text(m_typed));
    changed(Property::Content);
}

// The argument passes through typed content and back, so text() ends up as the mask's own value
// text, which may differ from what was passed. The caret counts over m_typed, not over that value
// text.
void EditMask::set_text(std::string text) {
    m_typed = m_mask.filter(m_mask.typed_from_value(text));
    Control::set_text(m_mask.value_text(m_typed));
    set_selection(rt::utf8_count(m_typed), 0);
}

// Replaces the default check: the mask alone decides, and the byte limit plays no part. m_typed
// and the value text are stored together so that they stay in step.
bool EditMask::commit(std::string candidate) {
    // Every typed character must land on a position that takes it.
    if (m_mask.filter(candidate) != candidate) return false;
    m_typed = std::move(candidate);
    Control::set_text(m_mask.value_text(m_typed));
    changed(Property::Content);
    return true;
}

// ---- DropDownListBox --------------------------------------------------------------------------

void DropDownListBox::set_sorted(bool on) {
    m_sorted = on;
    if (!on) return;
    // The selected item is remembered by its text because sorting changes its index.
    std::string current = m_selected ? m_items[m_selected - 1] : std::string();
    std::stable_sort(m_items.begin(), m_items.end());
    // FindItem matches prefixes, yet finds the right item here: in sorted order a string comes
    // before the longer ones that begin with it. With "ab", "a", "b" and "a" selected, the list
    // becomes "a", "ab", "b" and the result is 1.
    if (m_selected) m_selected = FindItem(current) > 0 ? FindItem(current) : 0;
    changed(Property::Items);
}

int DropDownListBox::AddItem(std::string item) {
    if (m_sorted) {
        // The binary search relies on the items being in order already. A new item goes after its
        // equals; adding "b" to "a", "c" gives offset 1, hence index 2.
        auto it = std::upper_bound(m_items.begin(), m_items.end(), item);
        return InsertItem(std::move(item), static_cast<int>(it - m_items.begin()) + 1);
    }
    m_items.push_back(std::move(item));
    changed(Property::Items);
    return TotalItems();
}

int DropDownListBox::InsertItem(std::string item, int index) {
    // An index out of range, 0 included, appends instead of failing.
    if (index < 1 || index > TotalItems() + 1) index = TotalItems() + 1;
    m_items.insert(m_items.begin() + (index - 1), std::move(item));
    // Keeps the same item selected: with item 2 selected, an insertion at 2 makes it 3. No
    // selection (0) stays 0, as index is at least 1 here.
    if (m_selected >= index) ++m_selected;
    changed(Property::Items);
    return index;
}

int DropDownListBox::DeleteItem(int index) {
    if (index < 1 || index > TotalItems()) return -1;
    m_items.erase(m_items.begin() + (index - 1));
    // Deleting the selected item clears the selection but leaves the displayed text, since
    // show_selected is not called.
    if (m_selected == index) m_selected = 0;
    else if (m_selected > index) --m_selected;
    changed(Property::Items);
    return TotalItems();
}

int DropDownListBox::Reset() {
    m_items.clear();
    m_selected = 0;
    changed(Property::Items);
    return 1;
}

std::string DropDownListBox::Text(int index) const {
    if (index < 1 || index > TotalItems()) return {};
    return m_items[index - 1];
}

int DropDownListBox::FindItem(std::string_view text, int start) const {
    // The 1-based index of the item to search after is also the 0-based position of the next one:
    // start 2 begins at the third item. The search does not wrap, and an empty text matches the
    // first item it looks at.
    for (int i = std::max(start, 0); i < TotalItems(); ++i)
        if (std::string_view(m_items[i]).starts_with(text)) return i + 1;
    return -1;
}

int DropDownListBox::SelectItem(std::string_view text, int start) {
    int i = FindItem(text, start);
    // When nothing matches, the previous selection and text stay.
    if (i < 0) return 0;
    SelectItem(i);
    return i;
}

int DropDownListBox::SelectItem(int index) {
    if (index < 0 || index > TotalItems()) return -1;
    m_selected = index;
    show_selected();
    return index;
}

void DropDownListBox::show_selected() {
    TextEntry::set_text(m_selected ? m_items[m_selected - 1] : std::string());
    changed(Property::Selection);
}

// Picking the item already selected raises the events again, unlike the arrow keys and typed
// characters, which stay silent when the item does not change.
bool DropDownListBox::pick(int index) {
    EventScope scope;
    if (!usable(*this) || index < 1 || index > TotalItems()) return false;
    if (!focus_for_click(*this)) return true;
    m_selected = index;
    show_selected();
    operator_changed();
    if (selectionchanged) selectionchanged(index);
    return true;
}

bool DropDownListBox::key(Key k, Mods mods) {
    if (k == Key::Up || k == Key::Down) {
        EventScope scope;
        if (!usable(*this) || m_items.empty()) return true;
        // From no selection (0), both Down and Up choose item 1. At either end next equals
        // m_selected, so nothing is raised.
        int next = k == Key::Down ? std::min(m_selected + 1, TotalItems()) : std::max(m_selected - 1, 1);
        if (next != m_selected) {
            m_selected = next;
            show_selected();
            operator_changed();
            if (selectionchanged) selectionchanged(next);
        }
        return true;
    }
    // Without an edit field nothing may be erased, so Backspace and Delete are swallowed; Space
    // becomes a search for an item beginning with a space.
    if (!m_allow_edit && (k == Key::Backspace || k == Key::Delete || k == Key::Space)) {
        if (k == Key::Space) type_char(" ");
        return true;
    }
    return TextEntry::key(k, mods);
}

void DropDownListBox::type_char(std::string_view ch) {
    if (m_allow_edit) {
        TextEntry::type_char(ch);
        return;
    }
    // A list without an edit field: the character chooses the next item beginning with it.
    EventScope scope;
    if (!usable(*this) || m_items.empty()) return;
    // Searches after the current item, then again from the top. With "Apple", "Avocado", "Banana"
    // and item 2 selected, "A" finds nothing further on and wraps to 1. A sole match that is
    // already selected comes back as itself and raises nothing.
    int found = FindItem(ch, m_selected);
    if (found < 0) found = FindItem(ch, 0);
    if (found < 0 || found == m_selected) return;
    m_selected = found;
    show_selected();
    operator_changed();
    if (selectionchanged) selectionchanged(found);
}

// ---- RadioButton and CheckBox -----------------------------------------------------------------

namespace {

// The smallest group box of the same container whose rectangle holds the control's top left.
const Control* enclosing_group(const Control& c) {
    const Control* best = nullptr;
    if (!c.parent()) return nullptr;
    for (const Control* g : c.parent()->controls()) {
        if (g->kind() != Kind::GroupBox) continue;
        // The right and bottom edges are exclusive: a box at x 100 with width 50 holds 100 to 149.
        bool inside = c.x() >= g->x() && c.y() >= g->y() && c.x() < g->x() + g->width() &&
                      c.y() < g->y() + g->height();
        if (!inside) continue;
        // Areas are compared as long long so that large rectangles do not overflow int. On equal
        // areas the box created earlier wins.
        if (!best || g->width() * 1LL * g->height() < best->width() * 1LL * best->height()) best = g;
    }
    return best;
}

}  // namespace

// Worked out from the current geometry on each call, so moving a button or a box regroups the
// buttons. The result includes this button; buttons outside the boxes share a null group and so
// belong together. Without a parent it is empty.
std::vector<RadioButton*> RadioButton::group() const {
    std::vector<RadioButton*> out;
    if (!parent()) return out;
    const Control* mine = enclosing_group(*this);
    for (Control* c : parent()->controls())
        if (c->kind() == Kind::RadioButton && enclosing_group(*c) == mine)
            out.push_back(static_cast<RadioButton*>(c));
    return out;
}

void RadioButton::set_checked(bool on) {
    if (on) {
        // The others are cleared before this one is set, so an observer does not see two checked
        // buttons in the group. Their clicked is not raised.
        for (RadioButton* other : group()) {
            if (other != this && other->m_checked) {
                other->m_checked = false;
                other->changed(Property::Checked);
            }
        }
    }
    if (on == m_checked) return;
    m_checked = on;
    changed(Property::Checked);
}

bool RadioButton::click() {
    EventScope scope;
    if (!usable(*this)) return false;
    if (!focus_for_click(*this)) return true;
    set_checked(true);
    if (clicked) clicked();
    return true;
}

bool RadioButton::key(Key k, Mods mods) {
    if (k == Key::Space) {
        set_checked(true);
        if (clicked) clicked();
        return true;
    }
    return Control::key(k, mods);
}

void CheckBox::set_checked(bool on) {
    if (on == m_checked) return;
    m_checked = on;
    changed(Property::Checked);
}

bool CheckBox::click() {
    EventScope scope;
    if (!usable(*this)) return false;
    if (!focus_for_click(*this)) return true;
    // Toggled before clicked, so the handler reads the new state.
    set_checked(!m_checked);
    if (clicked) clicked();
    return true;
}

bool CheckBox::key(Key k, Mods mods) {
    if (k == Key::Space) {
        set_checked(!m_checked);
        if (clicked) clicked();
        return true;
    }
    return Control::key(k, mods);
}

// ---- Tab and TabPage --------------------------------------------------------------------------

TabPage::TabPage(Tab& tab, std::string name)
    : Control(tab, Kind::TabPage, std::move(name)), m_tab(&tab) {
    if (tab.m_selected == 0) tab.m_selected = 1;  // the first page is selected when created
}

std::vector<TabPage*> Tab::pages() const {
    std::vector<TabPage*> out;
    for (Control* c : controls())
        if (c->kind() == Kind::TabPage) out.push_back(static_cast<TabPage*>(c));
    return out;
}

TabPage* Tab::selected_page() const {
    auto p = pages();
    // Covers a tab without pages, where m_selected is 0, and an index beyond the pages that exist
    // now.
    if (m_selected < 1 || m_selected > static_cast<int>(p.size())) return nullptr;
    return p[m_selected - 1];
}

int Tab::index_of(const TabPage& page) const {
    auto p = pages();
    auto it = std::find(p.begin(), p.end(), &page);
    return it == p.end() ? 0 : static_cast<int>(it - p.begin()) + 1;
}

int Tab::SelectTab(int index) {
    EventScope scope;
    const int count = static_cast<int>(pages().size());
    if (index < 1 || index > count) return -1;
    if (index == m_selected) return 1;
    const int old = m_selected;
    // Asked before anything is altered, so a veto has nothing to undo.
    if (selectionchanging && selectionchanging(old, index) == 1) return -1;
    m_selected = index;
    // A page chosen before the window is shown counts as the entry, so enter_first_page will not
    // raise selectionchanged again.
    m_entered = true;
    changed(Property::Selection);
    // A control of the page left cannot keep the focus; the tab control takes it.
    if (Window* w = window(); w && w->focused() && !w->focused()->effectively_visible()) {
        // Done before selectionchanged, so its handler does not find the focus on a control of the
        // hidden page.
        w->focus_lost_by(*w->focused());
        if (usable(*this)) w->set_focus(this);
    }
    if (selectionchanged) selectionchanged(old, index);
    return 1;
}

bool Tab::press(int index) {
    EventScope scope;
    if (!usable(*this)) return false;
    // When the focus move is refused, the page stays and the press counts as handled. With focus
    // on press off, SelectTab runs straight away.
    if (m_focus_on_press && !focus_for_click(*this)) return true;
    SelectTab(index);
    return true;
}

bool Tab::key(Key k, Mods mods) {
    if (k == Key::Left || k == Key::Right) {
        // There is no wrap: on page 3 of 3, Right asks for 4, which SelectTab refuses, and the key
        // still counts as handled.
        SelectTab(m_selected + (k == Key::Right ? 1 : -1));
        return true;
    }
    return Control::key(k, mods);
}

void Tab::enter_first_page() {
    // A tab without pages returns before m_entered is set, so a later call can still enter the
    // first page.
    if (m_entered || m_selected == 0) return;
    m_entered = true;
    // The old index is 0 because no page was entered before; selectionchanging is not asked, so
    // this entry cannot be vetoed.
    if (selectionchanged) selectionchanged(0, m_selected);
}

}  // namespace rt::ui
