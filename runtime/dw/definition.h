// Data-window definitions: declarative C++ data that says what a data window reads, shows and
// writes. A window library builds its definitions as plain values and adds them to the one
// registry (`rt::dw::registry()`), where every library finds them by name.
//
// A definition is never changed after registration; run-time changes (Modify, sort criteria) live
// in the control that binds it. Expressions (colours, visibility, computed fields) are C++
// callables over a row, evaluated each time they are asked for, so they always see current data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/format.h"
#include "runtime/text/value.h"
#include "runtime/ui/control.h"

namespace rt::dw {

// ---- Column types -------------------------------------------------------------------------------

enum class ColKind { Char, Decimal, DateTime, Number };

struct ColumnType {
    ColKind kind = ColKind::Char;
    int width = 0;  // Char: the width in GBK bytes (0 = unlimited)
    int scale = 0;  // Decimal: places after the point

    static constexpr ColumnType chars(int n) { return {ColKind::Char, n, 0}; }
    static constexpr ColumnType decimal(int s) { return {ColKind::Decimal, 0, s}; }
    static constexpr ColumnType datetime() { return {ColKind::DateTime, 0, 0}; }
    // An integer or floating number (integers stay exact).
    static constexpr ColumnType number() { return {ColKind::Number, 0, 0}; }

    bool operator==(const ColumnType&) const = default;
};

// ---- Expressions over a row ---------------------------------------------------------------------

// What an expression sees: the row it is evaluated for and the data window's rows as a whole.
// Row numbers are 1-based in the displayed order; a summary/header expression sees row 0.
class RowRef {
public:
    virtual ~RowRef() = default;
    virtual Value item(std::string_view column) const = 0;  // null for an unknown column
    virtual long row() const = 0;                           // getrow()
    virtual long row_count() const = 0;
    // Sum of a numeric column (or computed field) over all rows; nulls count as nothing.
    // Decimal columns sum exactly; the result is null when there are no non-null values.
    virtual Value sum(std::string_view column) const = 0;

    // Conveniences for expression authors.
    std::string text(std::string_view column) const { return item(column).to_text(); }
    double number(std::string_view column) const { return item(column).to_double(); }
    bool is_null(std::string_view column) const { return item(column).is_null(); }
};

// Colours are the windows' long values (red + 256 * green + 65536 * blue, or a system colour),
// the same as the controls use.
using Color = rt::ui::Color;
using rt::ui::rgb;
constexpr Color kBlack = rt::ui::colors::black;
constexpr Color kWhite = rt::ui::colors::white;
constexpr Color kWindowText = rt::ui::colors::window_text;
constexpr Color kButtonFace = rt::ui::colors::button_face;
constexpr Color kWindowBackground = rt::ui::colors::window_background;

using ValueExpr = std::function<Value(const RowRef&)>;
using ColorExpr = std::function<Color(const RowRef&)>;
using BoolExpr = std::function<bool(const RowRef&)>;

// Building blocks for computed fields.
ValueExpr getrow();                        // the row's number in the displayed order
ValueExpr sum(std::string column);         // sum(col) over all rows
ValueExpr column_value(std::string column);  // the column's value itself

// ---- Presentation -------------------------------------------------------------------------------

enum class Style { Grid, FreeForm, External, Report };
enum class Band { Header, Detail, Summary, Footer };
enum class Align { Left, Right, Center, Justify };

// Border styles by the numbers the windows write in Modify ("Border=5").
namespace border {
constexpr int none = 0;
constexpr int shadow_box = 1;
constexpr int box = 2;
constexpr int resize = 3;
constexpr int underline = 4;
constexpr int lowered = 5;
constexpr int raised = 6;
}  // namespace border

// A control's font plus the character set the printed form asks for.
struct Font {
    std::string face = "宋体";
    int height = 9;      // points
    int weight = 400;    // 400 normal, 700 bold
    int charset = 134;   // 134 GB2312, 0 ANSI, 2 symbol
    bool italic = false;
    bool underline = false;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;  // layout units
};

// ---- Edit styles --------------------------------------------------------------------------------

enum class EditKind { Edit, Mask, DropDownList, DropDownDw, CheckBox, Password };

struct CodeEntry {
    std::string display{};  // what the operator sees
    std::string stored{};   // what the row holds
};

struct EditStyle {
    EditKind kind = EditKind::Edit;
    int limit = 0;              // byte limit of typed text in GBK bytes (0 = the column width)
    std::string mask{};         // Mask: "#"/"X" masks, "yyyy-mm-dd", "#,###,###,##0.00"
    // DropDownList (and a plain edit that shows stored codes by name): the code table.
    std::vector<CodeEntry> codes{};
    bool allow_typing = false;  // DropDownList/DropDownDw: text matching no entry is kept
    // DropDownDw: the bound definition, its stored (data) column and the column or computed
    // field shown on each list line; list width as a percentage of the field's width.
    std::string dddw{};
    std::string data_column{};
    std::string display_column{};
    int list_width_pct = 100;
    // CheckBox: values stored when ticked and cleared.
    std::string on_value = "1";
    std::string off_value = "0";
    // Shown but never typed into, whatever the tab order.
    bool display_only = false;
    // Number masks: the whole values the field may hold, when narrower than its digits (a count
    // kept in a 32-bit host value). Refused at typing with the bound passed.
    bool ranged = false;
    std::int64_t least = 0, most = 0;
};

EditStyle edit(int limit = 0);
EditStyle mask(std::string mask);
EditStyle dropdown_list(std::vector<CodeEntry> codes, bool allow_typing = false, int limit = 0);
EditStyle dropdown_dw(std::string dddw, std::string data_column, std::string display_column,
                      int list_width_pct = 100, bool allow_typing = true, int limit = 0);
EditStyle checkbox(std::string on_value = "1", std::string off_value = "0");
EditStyle password(int limit = 0);
// A count: a whole number from 0 to `most`, by default what a 32-bit host value holds.
EditStyle count(std::int64_t most = 2147483647);
// The edit mask of a mask edit style with its range, if any (an empty mask for other styles).
rt::EditMask edit_mask(const EditStyle& e);

// ---- Objects ------------------------------------------------------------------------------------

struct Column {
    std::string name{};  // the table column it reads (names match without regard to case)
    ColumnType type{};
    // Not in the table: Retrieve leaves it out of the SELECT (every retrieved row holds null
    // there) and Update never writes it. It may be neither a key, nor updatable, nor in the
    // WHERE; otherwise (editing, statuses, items, display) it is a column like any other.
    bool external = false;
    EditStyle edit{};
    std::string format{};    // display format ("" = as stored)
    int tab_order = 0;       // 0: the operator can neither tab nor type into it
    bool visible = true;
    BoolExpr visible_if{};   // when set, decides visibility per row
    Geometry geom{};
    Font font{};
    Color color = kWindowText;
    Color background = kWhite;
    bool transparent = false;  // no background is painted
    ColorExpr background_if{};  // when set, the background per row
    ColorExpr color_if{};       // when set, the text colour per row
    int border = border::none;
    Align align = Align::Left;
    std::string tag{};         // tooltip text
    Band band = Band::Detail;
    // What the operator calls the field in messages, where no text object names it (see
    // field_label).
    std::string label{};
};

struct TextObject {
    std::string name{};
    std::string text{};
    Geometry geom{};
    Font font{};
    Color color = kWindowText;
    Color background = kWhite;
    bool transparent = true;
    int border = border::none;
    Align align = Align::Left;
    bool visible = true;
    Band band = Band::Header;
    std::string tag{};
};

struct LineObject {
    std::string name{};
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int pen_width = 1;
    Color color = kBlack;
    bool visible = true;
    Band band = Band::Detail;
};

struct ComputedField {
    std::string name{};
    ValueExpr expr{};
    ColumnType type = ColumnType::number();  // what the value is, for formats and sorting
    std::string format{};
    Geometry geom{};
    Font font{};
    Color color = kWindowText;
    Color background = kWhite;
    bool transparent = false;
    ColorExpr background_if{};
    ColorExpr color_if{};
    int border = border::none;
    Align align = Align::Left;
    bool visible = true;
    BoolExpr visible_if{};
    Band band = Band::Detail;
    std::string tag{};
};

struct Bands {
    int header = 0;
    int detail = 0;
    int summary = 0;
    int footer = 0;
};

struct PrintSettings {
    int margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;  // layout units
    std::string document_name{};
    // Paper, orientation and source come from the printer dialog, except that a layout wider
    // than a portrait sheet asks for the sheet turned whatever the dialog chose.
    bool landscape = false;
};

// ---- Source and update --------------------------------------------------------------------------

enum class ArgType { Text, Date, DateTime, Number, Decimal };

struct Argument {
    std::string name{};  // without the colon: "as_jddm"
    ArgType type = ArgType::Text;
};

// The WHERE of a definition as a small tree. Leaves are columns, arguments and constants;
// inner nodes compare two leaves or join conditions. The generated SQL always binds arguments
// and constants; an argument may appear more than once.
struct Where {
    enum class Op { None, Column, Argument, Constant, Eq, Ge, Le, Lt, Like, And, Or };
    Op op = Op::None;
    std::string name{};  // Column, Argument
    Value constant{};    // Constant
    std::vector<Where> children{};

    bool empty() const { return op == Op::None; }
};

Where col(std::string name);
Where arg(std::string name);
Where lit(Value constant);
Where eq(Where a, Where b);
Where ge(Where a, Where b);
Where le(Where a, Where b);
Where lt(Where a, Where b);
Where like(Where a, Where b);
Where all_of(std::vector<Where> conditions);  // AND
Where any_of(std::vector<Where> conditions);  // OR

struct UpdateSpec {
    std::string table{};                 // empty: the definition is not saved
    std::vector<std::string> keys{};     // identify rows (by their original values)
    std::vector<std::string> updatable{};  // written columns; a key column may be one of them
};

// ---- The definition -----------------------------------------------------------------------------

struct Definition {
    std::string name{};  // "d_vorel_..."
    Style style = Style::FreeForm;
    std::string table{};             // the one table read (empty for External)
    std::vector<Column> columns{};   // in data order
    std::vector<Argument> arguments{};  // in Retrieve order
    Where where{};
    // Columns the rows come back sorted by, ascending, null first; empty: as the database
    // returns them. Texts in byte order on every engine, so that files made from the rows are
    // the same whichever engine holds them.
    std::vector<std::string> order{};
    UpdateSpec update{};
    std::vector<TextObject> texts{};
    std::vector<LineObject> lines{};
    std::vector<ComputedField> computes{};
    Bands bands{};
    PrintSettings print{};

    // Lookups by name without regard to case; -1 / nullptr when absent.
    int column_index(std::string_view name) const;
    const Column* column(std::string_view name) const;
    const TextObject* text(std::string_view name) const;
    const ComputedField* compute(std::string_view name) const;
};

// The name of a column as the operator reads it on the form, for messages: the column's label,
// else the text object "<column>_t", else the nearest text left of it on its line (a free form)
// or the heading above it (a grid); a trailing colon is dropped. "" when nothing names it.
std::string field_label(const Definition& def, std::string_view column);

// Case-insensitive ASCII name comparison, as every object and column name is matched.
bool same_name(std::string_view a, std::string_view b);

// Checks a definition for the faults a window author can make (unknown key/updatable/where
// columns, external columns among them, a table read without any column of it, arguments used
// but not declared, duplicate names). Returns "" when sound.
std::string validate(const Definition& def);

// ---- The registry -------------------------------------------------------------------------------

// One registry for the whole process: every window library adds its definitions here and finds
// those of the others by name.
class Registry {
public:
    // Adds or replaces the definition of that name; returns the error text of validate() and
    // does not add when the definition is not sound.
    std::string add(Definition def);
    // nullptr when no definition has that name (matched without regard to case).
    std::shared_ptr<const Definition> find(std::string_view name) const;
    std::vector<std::string> names() const;
    bool remove(std::string_view name);

private:
    std::vector<std::shared_ptr<const Definition>> m_defs;
};

Registry& registry();

}  // namespace rt::dw
