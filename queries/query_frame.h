// What the invoice query windows share: the result grid of stored invoices (its columns, row
// colours by the invoice flag, the heading sort and the double-click that opens the invoice
// detail), the criteria helpers (search patterns, whole-day bounds), the print flow of a result
// grid, and the frame of the three simple query windows (by code and number,
// by issue date, by issuer): placement, binding, tooltips, Enter chain, closing question.
//
// The query windows only read BDVORELTYFP; nothing here writes to the database.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/definition.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace queries {

// The invoice detail window, opened by class name with the row's invoice key.
inline constexpr const char* detail_class = "w_vorel_cxfpmx";

// ---- Criteria ------------------------------------------------------------------------------------

// A LIKE criterion: "%" for a null or empty text (every non-null value), else "%" + text + "%".
// The text is not escaped: a typed % or _ keeps its wildcard meaning.
std::string like_pattern(const std::optional<std::string>& text);

// A range of whole issue days: the first day at 00:00:00.000000 and the last at
// 23:59:59.999999, both bounds inclusive.
struct DayBounds {
    rt::DateTime from;
    rt::DateTime to;
};
DayBounds day_bounds(const rt::DateTime& first_day, const rt::DateTime& last_day);

// A date typed into a "yyyy-mm-dd" mask: the day when the text is a complete, real date.
std::optional<rt::DateTime> typed_date(const std::string& text);

// ---- The result grid -----------------------------------------------------------------------------

// Cell backgrounds by the invoice flag: negative ("2") light green, void ("1") light purple,
// anything else white. The row number stays white for a negative invoice.
rt::dw::Color cell_background(const rt::Value& fpbz);
rt::dw::Color row_number_background(const rt::Value& fpbz);

// One displayed column of a result grid: the invoice column, its place and its heading.
struct GridColumn {
    std::string name;
    int x = 0;
    int width = 0;
    std::string heading{};     // "" = the usual heading text of the column
    bool heading_visible = true;
};

// A result grid over BDVORELTYFP: the row number t_1 / compute_1 at x 9 (width 251), then the
// columns in data order, each with its heading object "<column>_t" (raised, centred) in the
// header band, its display format, alignment and the flag colours. Key jddm + jdhm; read only
// unless `updatable` (the combined grid marks every column so, it is still never saved).
rt::dw::Definition result_grid(std::string name, const std::vector<GridColumn>& columns,
                               bool updatable = false);

// header_sort, press (clicked): a press on a data row (or a null row) is consumed (1); elsewhere
// the pressed object is remembered and drawn lowered (0).
int header_sort_press(rt::DataWindow& dw, std::string& clickedtitle, long row,
                      const std::string& object);
// header_sort, release (ue_lbuttonup): sorts by the remembered heading less its last two
// characters, ascending or descending by the window's one counter, which flips at every release
// that finds a remembered object; the object is drawn raised again and forgotten.
void header_sort_release(rt::DataWindow& dw, std::string& clickedtitle, int& sorttype);

// The invoice key of a row: fpbz + jddm + jdhm as stored, null when any of them is null.
std::optional<std::string> invoice_key(const rt::DataWindow& dw, long row);
// doubleclicked: opens the detail window with the key of a data row; a heading or the empty area
// (row < 1) opens nothing.
void open_invoice_detail(const rt::DataWindow& dw, long row);

// Binds the grid's press, release and double-click to the heading sort and the detail window.
void attach_result_grid(rt::DataWindow& dw, std::string& clickedtitle, int& sorttype);

// ---- Shared behaviours ---------------------------------------------------------------------------

// The print flow of a result grid: "是否打印？", the printer dialog (0 cancels quietly), the print,
// then "数据打印成功！" (the button is disabled) or "数据打印失败！" (it stays enabled).
void print_result_grid(rt::DataWindow& dw, rt::ui::Button& cb_print);

// The message boxes of the queries: a refused criterion and a notice.
void criterion_error(const std::string& text);
void notice(const std::string& text);

// ---- The frame of the simple query windows -------------------------------------------------------

// Window size 3301 x 1740; a row of inputs with the query button at the top, the grid in the
// middle, the vertical caption at its left, the colour legend and the exit button below.
class SimpleQueryWindow : public rt::ui::Window {
public:
    host::uo_tooltip iuo_tooltip;
    std::string is_clickedtitle;  // the grid object pressed last outside the rows
    int ii_sorttype = 1;          // the next sort: 1 ascending, 2 descending

    void open() override;
    int closequery() override;

    // The query behind cb_query (also Enter on it).
    virtual void query() = 0;

protected:
    // The controls of a window's frame and what differs between the windows.
    struct Frame {
        rt::ui::Button& cb_query;
        rt::ui::Button& cb_exit;
        rt::DataWindow& dw_show;
        rt::ui::StaticText& legend;
        rt::ui::StaticText& caption;
        std::vector<rt::ui::TextEntry*> inputs;  // in tab and Enter-chain order
        std::string title;
        std::string grid;      // the grid definition
        std::string grid_tag;
        std::string exit_tag;
    };
    explicit SimpleQueryWindow(std::string class_name) : rt::ui::Window(std::move(class_name)) {}
    // Sets up the frame's controls and events; the window's constructor calls it last.
    void build_frame(Frame frame);
    // The window's own steps at the end of open (defaults); the focus then goes to the first
    // input.
    virtual void defaults() {}

    // Empties the grid and retrieves it; "没有查询到符合条件的数据！" for no row; the focus then
    // goes back to the first input. The row count (-1 when the retrieval failed).
    long retrieve(std::vector<rt::Value> args);

    // The looks of the top row: a bold green label (y 64, height 72) and an input (y 52,
    // height 84) with its tooltip text.
    static void style_label(rt::ui::StaticText& label, std::string text, int x, int width);
    static void style_input(rt::ui::TextEntry& input, std::string tag, int x, int width);

    rt::ui::TextEntry& first_input() const { return *m_inputs.front(); }

private:
    rt::ui::Button* m_query = nullptr;
    rt::ui::Button* m_exit = nullptr;
    rt::DataWindow* m_grid = nullptr;
    std::vector<rt::ui::TextEntry*> m_inputs;
};

// Adds the query windows and their definitions to the registries (once is enough; again is
// harmless). "" when every definition was sound, otherwise what was refused and why.
std::string register_query_windows();

}  // namespace queries
