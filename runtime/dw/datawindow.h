// The data-window control: binds a definition (by name) to a transaction, holds its rows in a
// primary and a delete buffer with row and column statuses and original values, retrieves and
// updates by key, keeps an explicit edit control for the field being edited, raises the events
// the windows handle, sorts in memory, and keeps the run-time state of its objects (Modify and
// Describe).
//
// Rows and columns are numbered from 1, as the windows count them; columns in data order.
// Reading a row or column that does not exist gives null (or the failure result), never a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/dw/definition.h"
#include "runtime/text/datetime.h"
#include "runtime/text/decimal.h"
#include "runtime/text/value.h"
#include "runtime/ui/control.h"

namespace rt {

class Transaction;
class Statement;

enum class ItemStatus { NotModified, DataModified, New, NewModified };

namespace dw {
// The values of one row in data order, held compactly: only the values that are neither null
// nor (in the first 64 columns) the empty text are stored, since a grid row of a large table is
// mostly what its memory is. Those two read as one shared null and one shared empty text.
// References from operator[] stay valid until the row is changed.
class RowValues {
public:
    RowValues() = default;
    explicit RowValues(std::vector<Value> values);  // takes the values that are not null
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const Value& operator[](std::size_t column) const;
    void set(std::size_t column, Value v);
    void resize(std::size_t n);  // columns beyond n dropped, new ones null

private:
    std::uint64_t& word(std::size_t column) { return column < 64 ? m_low : m_high[column / 64 - 1]; }
    std::uint64_t word(std::size_t column) const { return column < 64 ? m_low : m_high[column / 64 - 1]; }
    bool present(std::size_t column) const { return (word(column) >> (column % 64)) & 1; }
    std::size_t rank(std::size_t column) const;  // present columns before this one

    // One bit per column: holds a value. The first 64 columns need no allocation of their own.
    std::uint64_t m_low = 0;
    std::vector<std::uint64_t> m_high;
    std::uint64_t m_empty = 0;  // one bit per column of the first 64: holds the empty text
    std::vector<Value> m_values;  // the values held, in column order
    std::size_t m_size = 0;
};
}  // namespace dw
enum class Buffer { Primary, Delete };

// The object under the mouse, as the mouse-move event reports it.
struct DwObject {
    std::string type;  // "column", "text", "compute", "line", "datawindow" (empty space)
    std::string name;  // the data window's own name for empty space
    std::string tag;
    int x = 0, y = 0, width = 0, height = 0;  // layout units, as Describe gives them
};

// Run-time state of one object of the definition: what Modify changes and Describe reads.
struct DwObjectState {
    enum class Kind { Column, Text, Compute, Line };
    Kind kind = Kind::Column;
    int index = 0;            // into the definition's columns / texts / computes / lines
    std::string name;
    dw::Geometry geom;        // lines: x = x1, y = y1, width = x2, height = y2
    bool visible = true;
    bool visible_expr = false;  // the definition's per-row visibility still applies
    int border = dw::border::none;
    std::string text;         // text objects
    dw::Color color = dw::kWindowText;
    bool color_expr = false;
    dw::Color background = dw::kWhite;
    bool background_expr = false;
    bool transparent = false;
    dw::Font font;
    dw::Align align = dw::Align::Left;
    std::string tag;
    dw::Band band = dw::Band::Detail;
};

class DataWindow : public ui::Control {
public:
    DataWindow(ui::Container& parent, std::string name);
    explicit DataWindow(std::string name);  // outside a window (print forms, drop-down data)
    ~DataWindow() override;

    // ---- Binding -------------------------------------------------------------------------------
    int SetTransObject(Transaction& trans);  // 1
    Transaction* transaction() const { return m_trans; }
    const std::string& DataObject() const { return m_dataobject; }
    // Binds the definition of that name (rows, statuses and Modify state start afresh).
    // 1 done, -1 no such definition (the control keeps what it had).
    int SetDataObject(std::string_view name);
    const dw::Definition* definition() const { return m_def.get(); }

    // ---- Rows ----------------------------------------------------------------------------------
    // Replaces all rows by those the definition's SELECT finds. The row count, or -1 (dberror
    // raised; the control is then empty).
    long Retrieve(std::vector<Value> args);
    template <class... A>
    long Retrieve(A&&... args) { return Retrieve(std::vector<Value>{Value(std::forward<A>(args))...}); }
    int Reset();  // both buffers emptied, nothing written
    // A new row before `before` (0 = after the last); its number, or -1.
    long InsertRow(long before);
    // Moves the row (0 = the current row) to the delete buffer; a new row is dropped and will
    // write nothing. 1, or -1 when there is no such row.
    int DeleteRow(long row);
    // Copies rows start..end of this control's buffer into the primary buffer of `target`
    // before row `before` (0 = at the end) as new-modified rows, columns by position. 1, or -1
    // (also for `to` = Delete).
    int RowsCopy(long start, long end, Buffer from, DataWindow& target, long before, Buffer to);
    long RowCount() const { return long(m_rows.size()); }
    long DeletedCount() const { return long(m_deleted.size()); }
    long ModifiedCount() const;  // new-modified + data-modified rows of the primary buffer

    // ---- Current row and column ----------------------------------------------------------------
    long GetRow() const { return m_row; }
    // Makes the row current (accepting the pending edit first). 1, or -1 (no such row, or the
    // pending edit was refused).
    int SetRow(long row);
    int ScrollToRow(long row);  // SetRow and scroll it into view
    // Only columns that the operator can enter (tab order > 0) and see on the current row
    // (column_shown) can become current. 1 or -1.
    int SetColumn(int column);
    int SetColumn(std::string_view column);
    int GetColumn() const { return m_col; }  // 0 when none
    std::string GetColumnName() const;

    // ---- Items ---------------------------------------------------------------------------------
    // Null for a null value, a row or column that does not exist, or (for the typed reads) a
    // value that is not of that kind. `original`: the value as retrieved.
    std::optional<std::string> GetItemString(long row, std::string_view column,
                                             Buffer buffer = Buffer::Primary,
                                             bool original = false) const;
    std::optional<std::string> GetItemString(long row, int column, Buffer buffer = Buffer::Primary,
                                             bool original = false) const;
    std::optional<double> GetItemNumber(long row, std::string_view column,
                                        Buffer buffer = Buffer::Primary,
                                        bool original = false) const;
    std::optional<double> GetItemNumber(long row, int column, Buffer buffer = Buffer::Primary,
                                        bool original = false) const;
    std::optional<Decimal> GetItemDecimal(long row, std::string_view column,
                                          Buffer buffer = Buffer::Primary,
                                          bool original = false) const;
    std::optional<Decimal> GetItemDecimal(long row, int column, Buffer buffer = Buffer::Primary,
                                          bool original = false) const;
    std::optional<DateTime> GetItemDateTime(long row, std::string_view column,
                                            Buffer buffer = Buffer::Primary,
                                            bool original = false) const;
    std::optional<DateTime> GetItemDateTime(long row, int column, Buffer buffer = Buffer::Primary,
                                            bool original = false) const;
    // The value as held (typed by the column), or null. Computed fields by name too.
    Value GetItem(long row, std::string_view column, Buffer buffer = Buffer::Primary,
                  bool original = false) const;

    // Stores a value converted to the column's type (texts, numbers, Decimals brought to the
    // column's scale half away from zero, DateTimes, null). Raises no event; marks the column
    // and row as modified. 1, or -1 (no such row/column, or a value the column cannot hold).
    int SetItem(long row, std::string_view column, const Value& value);
    int SetItem(long row, int column, const Value& value);

    // The text shown for an item (display format, code table), "" for null.
    std::string display_text(long row, std::string_view column) const;

    // ---- Statuses ------------------------------------------------------------------------------
    // column 0: the row's status; otherwise DataModified or NotModified of that column.
    ItemStatus GetItemStatus(long row, int column, Buffer buffer = Buffer::Primary) const;
    ItemStatus GetItemStatus(long row, std::string_view column,
                             Buffer buffer = Buffer::Primary) const;
    // Changes statuses as the windows expect (column 0: the whole row):
    //   New row:          -> NewModified, DataModified (becomes NewModified); NotModified refused
    //   NewModified row:  -> DataModified (stays NewModified); NotModified (becomes New); New refused
    //   DataModified row: -> New (becomes NewModified), NewModified; NotModified (flags cleared,
    //                        the current values become the original ones)
    //   NotModified row:  -> New, NewModified, DataModified (every column marked modified)
    // A column set to DataModified marks the row modified; NotModified clears that column.
    // 1, or -1 when refused.
    int SetItemStatus(long row, int column, Buffer buffer, ItemStatus status);
    int SetItemStatus(long row, std::string_view column, Buffer buffer, ItemStatus status);
    int SetRowStatus(long row, ItemStatus status) { return SetItemStatus(row, 0, Buffer::Primary, status); }
    // Clears every update flag: rows not modified, the delete buffer emptied, current values
    // become the originals.
    int ResetUpdate();

    // ---- Saving --------------------------------------------------------------------------------
    // dberror's code when Update finds a row no longer as it was read: another workstation
    // changed one of the columns this save changes, or changed a row this save deletes, or
    // deleted the row, since it was read.
    static constexpr int row_changed_code = -2;
    // Accepts the pending edit, checks the widths of every text to be written, then deletes
    // the delete buffer's rows, each found by its original key and the original values of all
    // its updatable columns, and updates the changed rows (a changed key is updated in place),
    // each found by its original key and the original values of its changed columns, and
    // inserts the new-modified rows, with every value bound. The originals are compared
    // null-safe and in the form the database holds them (as retrieved, whatever program wrote
    // them). A DELETE or UPDATE that finds no
    // row fails with row_changed_code and a text naming the row and its key. On the first
    // failure: raises dberror and returns -1 keeping every status and the delete buffer (a
    // retry re-sends everything; the caller rolls back what ran). On success: 1, statuses reset
    // and the delete buffer emptied. Never commits.
    int Update(bool accept = true, bool reset_flags = true);
    // Inserts every row of the primary buffer into the update table (its key and updatable
    // columns) with one prepared INSERT, passing over a row whose key is already stored. Row
    // statuses are neither read nor changed, no event is raised and nothing is committed: the
    // caller owns the transaction. Stops at the first failure: -1 with `failed_row` that row
    // (0: the statement could not be prepared) and the transaction's SQLErrText the reason.
    // 1 otherwise. `stored` counts the rows written.
    int InsertRows(long& stored, long& failed_row);

    // ---- The edit control ----------------------------------------------------------------------
    // The pending text of the field being edited (the current row and column).
    const std::string& GetText() const { return m_edit_text; }
    bool edit_pending() const { return m_edit_dirty; }
    // Whether the field's whole text is selected. Entering a field selects it: focus, Tab and
    // Shift-Tab, a click on another cell, SetColumn, another row (SetRow, Up/Down, Enter,
    // Retrieve, the current row deleted), and a refused text dropped by itemerror/itemchanged
    // 2. While it is selected the next typed character replaces the text and Backspace or
    // Delete clears it; typing, SetText and Left/Right/Home/End drop the selection. SetItem
    // on the field keeps the state (the new text is selected if the old one was). False while
    // the text is empty.
    bool edit_selected() const { return m_edit_selected && !m_edit_text.empty(); }
    // For a front end: the operator's click inside the field dropped the selection (false) or
    // selected the whole text again (true).
    void set_edit_selected(bool on);
    // The caret in the pending text, in characters from 0 (GetText()'s character count at the
    // end; there while the text is selected). A field is entered, SetText and SetItem leave it
    // at the end; typing inserts at it, Backspace erases before it, Delete after it;
    // Left/Right/Home/End move it (Left/Right on the selected text: to its start or end). In a
    // string mask the positions are those of the typed characters (the n-th editable position
    // of the mask holds the n-th one).
    std::size_t edit_caret() const;
    // A click inside the field: the caret goes to `position` (characters) and the selection is
    // dropped. 1, or -1 (no editable field, or beyond the text).
    int set_edit_caret(std::size_t position);
    // Replaces the pending text (as if typed at once); raises editchanged. 1, or -1 when the
    // current field cannot be typed into.
    // A text with a control character, or one that a number field can never take (see
    // EditMask::number_refusal), is refused with a message: -1, the pending text unchanged.
    int SetText(std::string text);
    // The operator's paste at the caret (over the selected text): refused whole, with one
    // message, when it holds a control character or a character outside GBK, or when a number
    // field would not read the result as a number it holds; otherwise a number field takes the
    // result at once (one editchanged) and other fields take it character by character, as
    // typed (limits and masks apply). 1, or -1 when refused or nothing can be typed here.
    int paste(std::string_view text);
    // Validates the pending text against the column (type, mask, limit, code table) and raises
    // itemchanged; 0 from it stores the value, 1 refuses (the text stays, -1), 2 refuses and
    // drops the text (the field shows the item again, 1 so the focus may go). Without pending
    // text: 1 at once. Callable from inside editchanged and itemchanged: a nested call while
    // itemchanged runs for the same text stores it without raising itemchanged again.
    int AcceptText() override;
    // Picks an entry of the current column's list (drop-down list or bound drop-down) by its
    // stored value and accepts it. 1, or -1.
    int PickValue(std::string_view stored);
    // Entries of the column's list: the code table, or the bound definition's rows
    // (display = its display column or computed field, stored = its data column).
    std::vector<dw::CodeEntry> dropdown_entries(std::string_view column);
    // The control holding a bound drop-down's rows (filled on the first row); nullptr if none.
    DataWindow* GetChild(std::string_view column);

    // ---- Selection and scrolling ---------------------------------------------------------------
    int SelectRow(long row, bool on);  // 0 = every row
    bool IsSelected(long row) const;
    long GetSelectedRow(long after) const;  // the first selected row after `after`, 0 if none
    int horizontal_scroll() const { return m_hscroll; }
    int vertical_scroll() const { return m_vscroll; }
    void set_horizontal_scroll(int units);  // clamped to 0 .. the width beyond the control
    void set_vertical_scroll(int units);    // clamped to 0 .. the end of the rows
    long first_visible_row() const;

    // ---- Sorting -------------------------------------------------------------------------------
    // "col A, col2 D" (A ascending, D descending; names without regard to case). A text that
    // names anything but columns or computed fields is refused (-1) and the next Sort() keeps
    // the order. 1 when set.
    int SetSort(std::string_view criteria);
    int Sort();  // stable, by the columns' types; 1, or -1 (no or refused criteria)

    // ---- Objects: Modify and Describe ----------------------------------------------------------
    // Assignments "object.property = value" separated by white space (tabs too); object and
    // property names without regard to case. Properties: X, Y, Width, Height, Visible, Border,
    // Text, Color, Background.Color, Tag, Font.Face, Font.Height, Font.Weight, Alignment; and
    // DataWindow.HorizontalScrollPosition / VerticalScrollPosition. Values may be quoted ('…'
    // or "…", ~ escapes the next character). Either every assignment applies or none:
    // "" when done, otherwise the reason and nothing changed.
    std::string Modify(std::string_view commands);
    // "object.property" requests separated by white space, one answer per line; "!" for an
    // unknown object or property.
    std::string Describe(std::string_view requests) const;
    // Sets a text object's text from data (no parsing). 1, or -1 without such a text object.
    int SetObjectText(std::string_view object, std::string text);
    const std::vector<DwObjectState>& objects() const { return m_objects; }
    const DwObjectState* object(std::string_view name) const;
    // Per-row appearance with the definition's expressions evaluated now (row 0: band objects).
    bool object_visible(const DwObjectState& obj, long row) const;
    dw::Color object_color(const DwObjectState& obj, long row) const;
    dw::Color object_background(const DwObjectState& obj, long row) const;
    // The text an object shows at a row: a column's display text, a computed field's formatted
    // value, a text object's text.
    std::string object_text(const DwObjectState& obj, long row) const;

    // ---- Mouse and keys ------------------------------------------------------------------------
    // Positions in layout units inside the control. The object under a point and its row
    // (0 on a heading, the summary or empty space).
    DwObject object_at(int x, int y, long* row = nullptr) const;
    // The centre of an object at a row (detail objects) in control coordinates; false if the
    // object does not exist or is not on screen.
    bool object_point(std::string_view object, long row, int& x, int& y) const;
    // Left button pressed: raises clicked; unless it returns 1, a click on a row makes it
    // current (and a click on a column makes that column current) and takes the focus.
    void mouse_down(int x, int y);
    void mouse_up(int x, int y);      // raises ue_lbuttonup
    void double_click(int x, int y);  // raises doubleclicked
    void mouse_move(int x, int y) override;  // raises ue_dwnmousemove, then ue_mousemove
    // Tab / Shift-Tab move along the tab order (true when the move stayed inside the control);
    // Enter raises ue_enterkey first (1 suppresses the default: accept, next row in a grid);
    // Up/Down change the row; Backspace and Delete erase before and after the caret (or clear
    // the selected text); Left/Right/Home/End move the caret and drop the selection; Space
    // toggles a check box.
    bool key(ui::Key k, ui::Mods mods) override;
    void type_char(std::string_view utf8_char) override;
    // The move of Tab (or Shift-Tab), also for "send the Tab key" of the windows.
    bool TabNext(bool backwards = false);
    // Click on a check box cell: toggles and accepts.
    int ToggleCheck(long row, std::string_view column);

    // ---- Events --------------------------------------------------------------------------------
    // Return codes as the windows give them; empty functions are not called.
    std::function<int(long row, const std::string& column, const std::string& data)> itemchanged;
    std::function<void(long row, const std::string& column, const std::string& data)> editchanged;
    // A pending text that fails the column's validation: 0/1 refuse (text kept), 2 refuse and drop.
    std::function<int(long row, const std::string& column, const std::string& data)> itemerror;
    std::function<int(int x, int y, long row, const std::string& object)> clicked;
    std::function<void(int x, int y, long row, const std::string& object)> doubleclicked;
    std::function<void(int x, int y)> ue_lbuttonup;
    std::function<void(int x, int y, long row, const DwObject& object)> ue_dwnmousemove;
    std::function<void(long row)> rowfocuschanged;
    std::function<void(long row, const std::string& column)> itemfocuschanged;
    // 1 suppresses the runtime's own box. buffer/row name the row whose statement failed.
    // `code` is the database's code, -1, or row_changed_code.
    std::function<int(int code, const std::string& text, const std::string& sql, Buffer buffer,
                      long row)> dberror;

    // ---- Export, import and printing ----------------------------------------------------------
    // Tab-separated text of the primary buffer, no heading (dw_io.h: the exact form). 1 or -1.
    int SaveAs(const std::string& path) const;
    // Appends the rows of such a file as new-modified rows; the row count or the codes of
    // rt::dw::import_result (0 ... -11).
    int ImportFile(const std::string& path);
    // Printing is done by the print library, which installs its handler here (the data-window
    // library cannot depend on it): when it is loaded, and again by
    // rt::print::install_print_handler(), which a program calls at start-up so that the linker
    // cannot drop the library. Print(): accepts the pending edit, then the handler's result;
    // with no handler installed it shows "出错信息" saying so and gives -1.
    using PrintHandler = std::function<int(DataWindow&)>;
    static void set_print_handler(PrintHandler handler);
    static bool print_handler_installed();
    int Print();

    // ---- Access for export, import, printing and front ends --------------------------------
    int column_count() const;
    // The held value at (row, column 1..n) of a buffer; a null Value when out of range.
    const Value& value_at(long row, int column, Buffer buffer = Buffer::Primary) const;
    // Appends a row of values in data order (converted like SetItem) with a status; its number
    // or -1. No event, no drop-down fill.
    long append_row(std::vector<Value> values, ItemStatus status = ItemStatus::NewModified);
    // The header, detail (one row), summary and footer heights in effect.
    dw::Bands bands() const;
    // Whether the text typed into a field is accepted as the column's value, and as what
    // (the text of the value that would be stored, before itemchanged); nullopt: refused.
    // `why`, when given, receives the message that says what is wrong with a refused text
    // ("" when the column simply does not take it).
    std::optional<Value> parse_edit(int column, std::string_view text, std::string* why = nullptr) const;
    // Whether the column can be typed into at the given row (tab order, shown, display only).
    bool column_editable(int column, long row) const;
    // Whether the column's field lies where it can be seen: a box of at least a pixel that
    // starts inside its band and, in a free form, inside the control (a grid scrolls across).
    bool column_placed(int column) const;
    // Placed and visible at the row (its flag and per-row expression). A column that is not
    // shown never takes the focus: Tab, Enter, a click and SetColumn pass it by.
    bool column_shown(int column, long row) const;
    // The width of what is drawn (objects that are hidden or out of place take no room).
    int content_width() const;
    // The edit text of an item (what the field shows when it is entered).
    std::string edit_text_of(long row, int column) const;

protected:
    void focus_entered() override;
    void focus_left() override;
    // Tab into the control starts at the first field of the current row (Shift-Tab: the last).
    void tab_entered(bool backwards) override;

public:
    // Implementation pieces (defined in dw_internal.h).
    struct RowChange;
    class RowCtx;

private:
    // Raises editchanged for the pending text of the current field.
    void raise_editchanged(const std::string& column);
    struct Row {
        dw::RowValues values;
        std::unique_ptr<RowChange> change;  // originals and column flags, once modified
        // The columns whose value the database holds in another type or form than the one
        // read (a REAL in a decimal column, a date-time without microseconds), as stored; null
        // where the value read is the stored one. Update binds these back in its compares.
        std::unique_ptr<dw::RowValues> stored;
        ItemStatus status = ItemStatus::NotModified;
        bool selected = false;
        Row();
        Row(Row&&) noexcept;
        Row& operator=(Row&&) noexcept;
        ~Row();
    };
    struct SortKey;

    void bind_definition(std::shared_ptr<const dw::Definition> def);
    void clear_rows();
    void rows_arrived();  // the first row: fill the bound drop-downs
    void fill_children();
    const Row* row_ptr(long row, Buffer buffer) const;
    Row* row_ptr(long row, Buffer buffer);
    int column_number(std::string_view name) const;  // 1-based, 0 if none
    std::optional<Value> convert(int column, const Value& v) const;
    void mark_modified(Row& r, int column);
    // The stored forms of the columns whose original is no longer the value read (all of a
    // row that is new now) are dropped: the row's current values become its originals.
    static void forget_stored_forms(Row& r);
    // Stores a value; refresh_edit: the field of that cell shows the new item (SetItem).
    void store(long row, int column, Value v, bool refresh_edit = true);
    void load_edit();  // the edit control shows the current item, its text selected
    void caret_key(ui::Key k);  // Backspace, Delete, Left, Right, Home, End in the edit control
    int raise_dberror(int code, const std::string& text, const std::string& sql, Buffer buffer,
                      long row);
    // The text of a row that Update found changed in the database: its number and key.
    std::string changed_row_text(long row, const Row& r, Buffer buffer) const;
    bool move_to(long row, int column);  // accepts the pending edit; false when refused
    std::vector<int> tab_columns(long row) const;
    void reorder(const std::vector<std::uint32_t>& order);
    static void sort_texts(const SortKey& key, std::vector<std::uint32_t>& order);
    void clamp_scroll();
    void notify();

    std::shared_ptr<const dw::Definition> m_def;
    std::string m_dataobject;
    Transaction* m_trans = nullptr;
    std::vector<Row> m_rows;
    std::vector<Row> m_deleted;
    long m_row = 0;
    int m_col = 0;

    // Edit control.
    std::string m_edit_text;
    bool m_edit_dirty = false;
    bool m_edit_selected = false;  // the whole text is selected (see edit_selected())
    std::size_t m_edit_caret = 0;  // characters; see edit_caret()
    int m_accept_depth = 0;        // AcceptText calls in progress
    std::uint64_t m_refusal_event = 0;  // the operator action that last reported a refused text
    std::string m_refusal_text;         // and that text
    bool m_in_itemchanged = false;
    int m_in_editchanged = 0;  // editchanged handlers running (typing in progress)
    long m_ic_row = 0;             // the cell whose itemchanged runs
    int m_ic_col = 0;
    bool m_ic_cell_written = false;  // SetItem wrote that cell while itemchanged ran

    // Sorting.
    std::vector<std::pair<std::string, bool>> m_sort;  // (column or compute name, ascending)
    bool m_sort_valid = false;

    // Objects.
    std::vector<DwObjectState> m_objects;
    dw::Bands m_bands;
    int m_hscroll = 0;
    int m_vscroll = 0;

    // Bound drop-downs, by column number.
    std::vector<std::pair<int, std::unique_ptr<DataWindow>>> m_children;
    bool m_children_filled = false;

    // Retrieve SQL of the bound definition and its argument order.
    std::string m_select_sql;
    std::vector<int> m_select_args;  // per '?', the index of the definition's argument
};

// The words the runtime's own database box gives for a failure (the dberror code and text). The
// program installs the clerk's wording; unset, the text as the database gave it.
void set_db_failure_wording(std::function<std::string(int code, const std::string& text)> wording);
std::string db_failure_wording(int code, const std::string& text);

// The message for a text field `column` (1-based) of `def` refuses when it is accepted: the
// field as the form names it (dw::field_label) and the text as the field shows it (a string or
// date mask with its separators, a password as stars).
std::string refusal_text(const dw::Definition& def, int column, const std::string& text);

}  // namespace rt
