// The controls the windows are built from: buttons, static texts, single-line edits, edit masks,
// drop-down list boxes, radio buttons, check boxes, group boxes, and the tab control with its
// pages. Each is a small class; its events are callback members named as the windows name them.
// Text positions (selection, caret) count characters, 0-based; SelectText takes the windows'
// 1-based start. Limits count GBK bytes (one Chinese character is 2).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/format.h"
#include "runtime/ui/control.h"

namespace rt::ui {

enum class Align { Left, Center, Right };

// ---- Button -----------------------------------------------------------------------------------

class Button : public Control {
public:
    Button(Container& parent, std::string name) : Control(parent, Kind::Button, std::move(name)) {}

    // The operator's click: the focus moves here (the control left accepts its pending edit;
    // when it refuses, the click is lost), then clicked. Enter and Space on the button click it.
    bool click() override;
    bool key(Key k, Mods mods) override;

    std::function<void()> clicked;
};

// ---- Static text and group box ----------------------------------------------------------------

class StaticText : public Control {
public:
    StaticText(Container& parent, std::string name)
        : Control(parent, Kind::StaticText, std::move(name)) {}
    bool takes_focus() const override { return false; }

    Align alignment() const { return m_alignment; }
    void set_alignment(Align a) { m_alignment = a; changed(Property::Content); }
    bool border() const { return m_border; }
    void set_border(bool on) { m_border = on; changed(Property::Content); }

    std::function<void()> clicked;

private:
    Align m_alignment = Align::Left;
    bool m_border = false;
};

// Frames a part of the window; the radio buttons inside its rectangle form one group.
class GroupBox : public Control {
public:
    GroupBox(Container& parent, std::string name)
        : Control(parent, Kind::GroupBox, std::move(name)) {}
    bool takes_focus() const override { return false; }
};

// ---- Text entry ---------------------------------------------------------------------------------

// The editing state shared by the text entries: caret and selection over the characters of the
// text, typing with a byte limit, Backspace/Delete/Home/End/Left/Right.
class TextEntry : public Control {
public:
    // A limit of 0 means none.
    std::size_t limit() const { return m_limit; }
    void set_limit(std::size_t bytes) { m_limit = bytes; }
    bool read_only() const { return m_read_only; }
    void set_read_only(bool on) { m_read_only = on; changed(Property::Enabled); }
    bool select_all_on_focus() const { return m_select_all_on_focus; }
    void set_select_all_on_focus(bool on) { m_select_all_on_focus = on; }

    // Selection: start (0-based characters) and length; the caret sits at its end.
    std::size_t selection_start() const { return m_sel_start; }
    std::size_t selection_length() const { return m_sel_length; }
    // start is 1-based as the windows write it; returns 1, or -1 when out of range.
    int SelectText(std::size_t start, std::size_t length);
    std::string SelectedText() const;
    void select_all();

    void set_text(std::string text) override;  // the caret goes to the end
    void type_char(std::string_view utf8_char) override;
    bool key(Key k, Mods mods) override;

    // Raised after every change of the text by the operator (typing, Backspace, Delete).
    std::function<void()> editchanged;
    // Raised when the focus leaves after the operator changed the text.
    std::function<void()> modified;

protected:
    TextEntry(Container& parent, Kind kind, std::string name)
        : Control(parent, kind, std::move(name)) {}
    // The characters the caret moves over: the text (an edit mask: its typed content).
    virtual std::string_view content() const { return text(); }
    // Takes the edited content; false (nothing changed) when refused. The default checks the
    // byte limit and stores it as the text.
    virtual bool commit(std::string candidate);
    // Replaces the selection by `insert` through commit; false when refused.
    bool edit(std::string_view insert);
    void focus_entered() override;
    void focus_left() override;
    void set_selection(std::size_t start, std::size_t length);
    void operator_changed();

private:
    std::size_t m_limit = 0;
    bool m_read_only = false;
    bool m_select_all_on_focus = false;
    std::size_t m_sel_start = 0;
    std::size_t m_sel_length = 0;
    bool m_changed_since_focus = false;
};

class SingleLineEdit : public TextEntry {
public:
    SingleLineEdit(Container& parent, std::string name)
        : TextEntry(parent, Kind::SingleLineEdit, std::move(name)) {}
    bool password() const { return m_password; }
    void set_password(bool on) { m_password = on; changed(Property::Content); }
    // What the screen shows: the text, or one '*' per character for a password.
    std::string display_text() const;

private:
    bool m_password = false;
};

// An edit mask: the operator types into the mask's editable positions; text() holds the typed
// content as the mask's value text (string masks: the typed characters; date masks: the whole
// date, "" when nothing was typed). display_text() is what the screen shows.
class EditMask : public TextEntry {
public:
    EditMask(Container& parent, std::string name)
        : TextEntry(parent, Kind::EditMask, std::move(name)) {}
    const std::string& mask() const { return m_mask_text; }
    void set_mask(std::string_view mask);
    std::string display_text() const { return m_mask.display(m_typed); }
    const std::string& typed() const { return m_typed; }

    void set_text(std::string text) override;  // a value text: stored as typed content

protected:
    std::string_view content() const override { return m_typed; }
    bool commit(std::string candidate) override;

private:
    std::string m_mask_text;
    rt::EditMask m_mask;
    std::string m_typed;
};

// ---- Drop-down list box ----------------------------------------------------------------------

// Items are 1-based as the windows count them; 0 means no item.
class DropDownListBox : public TextEntry {
public:
    DropDownListBox(Container& parent, std::string name)
        : TextEntry(parent, Kind::DropDownListBox, std::move(name)) {}

    // Editable: the operator types any text (up to the limit). Otherwise typing a character
    // selects the next item beginning with it.
    bool allow_edit() const { return m_allow_edit; }
    void set_allow_edit(bool on) { m_allow_edit = on; }
    bool sorted() const { return m_sorted; }
    void set_sorted(bool on);

    const std::vector<std::string>& items() const { return m_items; }
    int TotalItems() const { return static_cast<int>(m_items.size()); }
    int AddItem(std::string item);  // the new item's index
    int InsertItem(std::string item, int index);
    int DeleteItem(int index);      // items left, -1 when out of range
    int Reset();                    // removes every item (the text stays)
    std::string Text(int index) const;  // "" when out of range
    // The first item after `start` (0 = from the first) beginning with text; -1 when none.
    int FindItem(std::string_view text, int start = 0) const;
    // Selects the first item after `start` beginning with text and shows it; its index, 0 none.
    int SelectItem(std::string_view text, int start = 0);
    // Selects by index (0 clears); the index, or -1 when out of range.
    int SelectItem(int index);
    int selected() const { return m_selected; }

    // The operator picks an item from the open list: text, then selectionchanged.
    bool pick(int index);
    bool key(Key k, Mods mods) override;
    void type_char(std::string_view utf8_char) override;

    std::function<void(int index)> selectionchanged;

private:
    void show_selected();
    std::vector<std::string> m_items;
    bool m_allow_edit = false;
    bool m_sorted = false;
    int m_selected = 0;
};

// ---- Radio button and check box ----------------------------------------------------------------

class RadioButton : public Control {
public:
    RadioButton(Container& parent, std::string name)
        : Control(parent, Kind::RadioButton, std::move(name)) {}
    bool checked() const { return m_checked; }
    // Checking one clears the others of its group (the enclosing group box, or else every
    // radio button of the same container outside any group box).
    void set_checked(bool on);
    std::vector<RadioButton*> group() const;

    bool click() override;  // checks it, then clicked
    bool key(Key k, Mods mods) override;

    std::function<void()> clicked;

private:
    bool m_checked = false;
};

class CheckBox : public Control {
public:
    CheckBox(Container& parent, std::string name)
        : Control(parent, Kind::CheckBox, std::move(name)) {}
    bool checked() const { return m_checked; }
    void set_checked(bool on);

    bool click() override;  // toggles, then clicked
    bool key(Key k, Mods mods) override;

    std::function<void()> clicked;

private:
    bool m_checked = false;
};

// ---- Tab control and tab pages -----------------------------------------------------------------

class TabPage;

// Holds its pages in creation order; page indexes are 1-based. The first page is selected
// when created; the window enters the selected page (selectionchanged) when it is first shown.
class Tab : public Control, public Container {
public:
    Tab(Container& parent, std::string name) : Control(parent, Kind::Tab, std::move(name)) {}
    using Control::window;
    Window* window() override { return Control::window(); }

    std::vector<TabPage*> pages() const;
    int selected() const { return m_selected; }
    TabPage* selected_page() const;
    int index_of(const TabPage& page) const;  // 0 when not a page of this tab

    // Changes the page: selectionchanging(old, new) may keep the current page by returning 1;
    // otherwise the page changes and selectionchanged(old, new) follows. 1 changed (or already
    // there), -1 out of range or vetoed.
    int SelectTab(int index);
    int SelectTab(const TabPage& page) { return SelectTab(index_of(page)); }
    // The operator presses a tab: the control takes the focus first (when it does so on a
    // press), then SelectTab.
    bool press(int index);
    bool focus_on_press() const { return m_focus_on_press; }
    void set_focus_on_press(bool on) { m_focus_on_press = on; }
    bool key(Key k, Mods mods) override;  // Left/Right change the page

    std::function<int(int oldindex, int newindex)> selectionchanging;
    std::function<void(int oldindex, int newindex)> selectionchanged;

    // The first entry, by the window when it is shown.
    void enter_first_page();

private:
    friend class TabPage;
    int m_selected = 0;
    bool m_focus_on_press = true;
    bool m_entered = false;
};

class TabPage : public Control, public Container {
public:
    TabPage(Tab& tab, std::string name);
    using Control::window;
    Window* window() override { return Control::window(); }
    Tab& tab() const { return *m_tab; }
    int index() const { return m_tab->index_of(*this); }
    bool takes_focus() const override { return false; }
    const std::string& picture() const { return m_picture; }
    void set_picture(std::string name) { m_picture = std::move(name); }

private:
    Tab* m_tab;
    std::string m_picture;
};

}  // namespace rt::ui
