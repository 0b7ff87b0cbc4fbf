// The result grid, the heading sort, the detail hand-over, the print flow and the frame of the
// simple query windows.
#include "queries/query_frame.h"

#include <array>

#include "host/functions.h"
#include "host/globals.h"
#include "issuing/entry_behaviours.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace queries {

using rt::ui::Buttons;
using rt::ui::Icon;
namespace dw = rt::dw;

// ---- Criteria ------------------------------------------------------------------------------------

std::string like_pattern(const std::optional<std::string>& text) {
    // Null and empty text give the same pattern, so a caller can pass an untouched field straight
    // on. "12" becomes "%12%" and matches anywhere in the value, not just at its start.
    if (!text || text->empty()) return "%";
    return "%" + *text + "%";
}

// Any time of day in the two arguments is dropped. The upper bound is the end of the last day, so
// an invoice issued at 15:30 on that day is still inside the range.
DayBounds day_bounds(const rt::DateTime& first_day, const rt::DateTime& last_day) {
    return {first_day.date(), last_day.end_of_day()};
}

std::optional<rt::DateTime> typed_date(const std::string& text) {
    // The mask gives yyyy-mm-dd; anything shorter or with unfilled positions is no date.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // These are the digit positions; 4 and 7 hold the dashes already checked. Only the shape is
    // settled here: a month of 13 passes, and parse_date has to judge it.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!rt::is_ascii_digit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    return rt::DateTime::parse_date(text);
}

// ---- The result grid -----------------------------------------------------------------------------

namespace {

// Shared by the cells and the row number, so that a void row has one colour across its whole
// width.
constexpr dw::Color kNegative = rt::ui::rgb(214, 253, 210);
constexpr dw::Color kVoid = rt::ui::rgb(234, 194, 237);

// The look of an invoice column wherever it appears. A grid chooses only place, width and, if it
// wants, another heading.
struct ColumnLook {
    const char* name;
    dw::ColumnType type;
    const char* format;
    dw::Align align;
    const char* heading;
};

constexpr const char* kMoney = "#,###,###,##0.00";
// Five decimals, as in the decimal(5) type of the rate column; the money format has two for the
// same reason.
constexpr const char* kRate = "###,###,##0.00000";

// look_of searches this table by name, so the order of the entries has no effect on the grids. A
// new grid column needs an entry here first, or it takes the look of the first one.
const std::array<ColumnLook, 11> kLooks = {{
    {"kprq", dw::ColumnType::datetime(), "yyyy-mm-dd", dw::Align::Center, "开票日期"},
    {"jddm", dw::ColumnType::chars(16), "", dw::Align::Center, "发票代码"},
    {"jdhm", dw::ColumnType::chars(10), "", dw::Align::Center, "发票号码"},
    {"kpr", dw::ColumnType::chars(40), "", dw::Align::Left, "开票人"},
    {"sfzhm", dw::ColumnType::chars(20), "", dw::Align::Left, "身份证号码/组织机构代码"},
    {"cjfy", dw::ColumnType::decimal(2), kMoney, dw::Align::Right, "不含税价"},
    {"zzssl", dw::ColumnType::decimal(5), kRate, dw::Align::Right, "增值税税率或征收率"},
    {"zzsse", dw::ColumnType::decimal(2), kMoney, dw::Align::Right, "增值税税额"},
    {"jshj", dw::ColumnType::decimal(2), kMoney, dw::Align::Right, "价税合计"},
    {"jqbh", dw::ColumnType::chars(20), "", dw::Align::Left, "机器编号"},
    {"fpbz", dw::ColumnType::chars(1), "", dw::Align::Center, "发票标志"},
}};

const ColumnLook& look_of(const std::string& name) {
    for (const ColumnLook& l : kLooks)
        if (name == l.name) return l;
    return kLooks.front();  // the grids name only the columns above
}

constexpr int kHeaderBand = 88;
constexpr int kRowHeight = 84;

dw::Font grid_font() { return dw::Font{"宋体", 9, 400, 134, false, false}; }

// The heading runs from y 8 to 84, inside the header band of 88. Raised is its resting state: a
// press lowers it and the release raises it again.
dw::TextObject heading(std::string name, std::string text, int x, int width, bool visible) {
    dw::TextObject t;
    t.name = std::move(name);
    t.text = std::move(text);
    t.geom = {x, 8, width, 76};
    t.font = grid_font();
    t.background = dw::kButtonFace;
    t.transparent = false;
    t.border = dw::border::raised;
    t.align = dw::Align::Center;
    t.visible = visible;
    t.band = dw::Band::Header;
    return t;
}

}  // namespace

// A null flag is read as empty text and so ends up white, like a normal invoice.
dw::Color cell_background(const rt::Value& fpbz) {
    const std::string flag = fpbz.is_null() ? "" : fpbz.to_text();
    if (flag == "2") return kNegative;
    if (flag == "1") return kVoid;
    return dw::kWhite;
}

// The null test stands first so that to_text is not asked of a null value. Only the void flag
// colours the number.
dw::Color row_number_background(const rt::Value& fpbz) {
    return !fpbz.is_null() && fpbz.to_text() == "1" ? kVoid : dw::kWhite;
}

// Builds the definition in memory from the column list. The list must contain fpbz, because the
// colour rules of the number and of every cell read it from the row.
dw::Definition result_grid(std::string name, const std::vector<GridColumn>& columns,
                           bool updatable) {
    dw::Definition d;
    d.name = std::move(name);
    d.style = dw::Style::Grid;
    d.table = "BDVORELTYFP";
    d.bands.header = kHeaderBand;
    d.bands.detail = kRowHeight;

    d.texts.push_back(heading("t_1", "序号", 9, 251, true));
    dw::ComputedField number;
    number.name = "compute_1";
    // The number is the row's current position, not stored data, so it still counts from 1
    // downwards after a sort.
    number.expr = dw::getrow();
    number.geom = {9, 0, 251, kRowHeight};
    number.font = grid_font();
    number.align = dw::Align::Center;
    // The rule is given the row it is to colour and takes the flag from there, so the colour moves
    // with the invoice when the rows are sorted.
    number.background_if = [](const dw::RowRef& r) { return row_number_background(r.item("fpbz")); };
    d.computes.push_back(std::move(number));

    for (const GridColumn& gc : columns) {
        const ColumnLook& l = look_of(gc.name);
        dw::Column c;
        c.name = gc.name;
        c.type = l.type;
        c.format = l.format;
        c.align = l.align;
        c.geom = {gc.x, 0, gc.width, kRowHeight};
        c.font = grid_font();
        c.background_if = [](const dw::RowRef& r) { return cell_background(r.item("fpbz")); };
        d.columns.push_back(std::move(c));
        // The suffix "_t" is a contract with header_sort_release, which cuts two characters off
        // the heading name to find the column. Another suffix length would break the sort.
        d.texts.push_back(heading(gc.name + "_t", gc.heading.empty() ? l.heading : gc.heading, gc.x,
                                  gc.width, gc.heading_visible));
    }

    d.update.table = "BDVORELTYFP";
    d.update.keys = {"jddm", "jdhm"};
    // For a read-only grid the list of updatable columns simply stays empty; table and keys are
    // set either way.
    if (updatable)
        for (const GridColumn& gc : columns) d.update.updatable.push_back(gc.name);
    return d;
}

// First half of a heading click: it only records and lowers the object. The sorting waits for
// header_sort_release, which works on the name left in clickedtitle.
int header_sort_press(rt::DataWindow& dw, std::string& clickedtitle, long row,
                      const std::string& object) {
    if (row >= 1) return 1;  // a data row: neither the current row nor the focus moves
    clickedtitle = object;
    dw.Modify(object + ".Border=5");  // the empty area has no border: refused, nothing changes
    return 0;
}

// With the counter at 1, "kprq_t" gives "kprq A" and sets the counter to 2; a following click on
// "jddm_t" then gives "jddm D". The direction therefore belongs to the window and not to the
// column.
void header_sort_release(rt::DataWindow& dw, std::string& clickedtitle, int& sorttype) {
    // A release with no remembered press, such as one after a press on a data row, neither sorts
    // nor flips the direction.
    if (clickedtitle.empty()) return;
    // The size test keeps a name of two characters or fewer, or the empty area, from yielding a
    // piece of text; the column part is then empty.
    const std::string column =
        clickedtitle.size() > 2 ? clickedtitle.substr(0, clickedtitle.size() - 2) : std::string();
    const std::string criteria = column + (sorttype == 1 ? " A" : " D");
    // Steps 1 to 2, and 2 back to 1 because 3 is above the limit. This happens before the sort, so
    // a refused heading flips the direction as well.
    sorttype = sorttype + 1 > 2 ? 1 : sorttype + 1;
    // A text that names no column (the row-number heading, the empty area) is refused by the
    // grid, and the rows keep their order.
    dw.SetSort(criteria);
    dw.Sort();
    dw.Modify(clickedtitle + ".Border=6");
    // Forgetting the object makes the next release harmless until a new press has been recorded.
    clickedtitle.clear();
}

// The parts are joined without separators, so the detail window can cut them apart only when they
// have 1, 12 and 8 bytes. A shorter stored code gives a key that parse_invoice_key refuses.
std::optional<std::string> invoice_key(const rt::DataWindow& dw, long row) {
    const auto flag = dw.GetItemString(row, "fpbz");
    const auto code = dw.GetItemString(row, "jddm");
    const auto number = dw.GetItemString(row, "jdhm");
    if (!flag || !code || !number) return std::nullopt;
    return *flag + *code + *number;
}

// A data row with a null key still opens the window; that window then finds nothing to show and
// disables its reprint.
void open_invoice_detail(const rt::DataWindow& dw, long row) {
    if (row < 1) return;
    rt::ui::Open(detail_class, invoice_key(dw, row));
}

// The handlers keep references to the grid, the title and the counter, so all three must live as
// long as the handlers do. SimpleQueryWindow passes its own members for this.
void attach_result_grid(rt::DataWindow& dw, std::string& clickedtitle, int& sorttype) {
    // Starts the grid with no remembered heading and with ascending as the first direction.
    dw.constructor = [&clickedtitle, &sorttype] {
        clickedtitle.clear();
        sorttype = 1;
    };
    dw.clicked = [&dw, &clickedtitle](int, int, long row, const std::string& object) {
        return header_sort_press(dw, clickedtitle, row, object);
    };
    dw.ue_lbuttonup = [&dw, &clickedtitle, &sorttype](int, int) {
        header_sort_release(dw, clickedtitle, sorttype);
    };
    dw.doubleclicked = [&dw](int, int, long row, const std::string&) {
        open_invoice_detail(dw, row);
    };
}

// ---- Shared behaviours ---------------------------------------------------------------------------

void criterion_error(const std::string& text) {
    rt::ui::MessageBox("错误信息", text, Icon::Question, Buttons::OK, 1);
}

void notice(const std::string& text) {
    rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::OK, 1);
}

void print_result_grid(rt::DataWindow& dw, rt::ui::Button& cb_print) {
    if (rt::ui::MessageBox("提示信息", "是否打印？", Icon::Question, Buttons::YesNo, 2) !=
        rt::ui::answer::yes)
        return;
    // A cancelled dialog returns before anything is printed, and the button keeps its state.
    if (host::f_printer_setup(dw, true) == 0) return;
    // Only 1 is a success. Disabling the button then prevents a second print of the same result;
    // this function never enables it again.
    if (dw.Print() == 1) {
        notice("数据打印成功！");
        cb_print.set_enabled(false);
    } else {
        notice("数据打印失败！");
    }
}

// ---- The frame of the simple query windows -------------------------------------------------------

namespace {

rt::ui::Font font(int points, int weight) { return rt::ui::Font{"宋体", points, weight, false, false}; }

constexpr rt::ui::Color kGreen = rt::ui::rgb(0, 128, 0);
constexpr rt::ui::Color kRed = rt::ui::rgb(255, 0, 0);

}  // namespace

// The frame arrives by value, but its controls are references, so the pointers kept here aim at
// the window's own controls and outlast `f`.
void SimpleQueryWindow::build_frame(Frame f) {
    m_query = &f.cb_query;
    m_exit = &f.cb_exit;
    m_grid = &f.dw_show;
    // At least one input is needed: first_input() takes the front of this list without a check,
    // and both open() and retrieve() call it.
    m_inputs = f.inputs;

    set_title(f.title);
    set_control_menu(true);
    set_geometry(0, 0, 3301, 1740);

    // Tab orders follow the number of inputs. Two inputs take 10 and 20, the query button 30, the
    // grid 40 and the exit button 50.
    int tab = 10;
    for (rt::ui::TextEntry* input : m_inputs) {
        input->set_tab_order(tab);
        tab += 10;
        input->set_font(font(9, 400));
        input->set_text_color(rt::ui::colors::window_text);
        input->set_select_all_on_focus(true);
    }

    f.cb_query.set_text("查询[&Q]");
    f.cb_query.set_tag("查询对应的发票信息！");
    f.cb_query.set_geometry(2848, 52, 251, 84);
    f.cb_query.set_font(font(9, 400));
    f.cb_query.set_tab_order(tab);

    f.dw_show.set_geometry(119, 172, 3077, 1300);
    f.dw_show.set_tag(f.grid_tag);
    f.dw_show.set_tab_order(tab + 10);
    f.dw_show.SetDataObject(f.grid);

    f.cb_exit.set_text("退出[&X]");
    f.cb_exit.set_tag(f.exit_tag);
    f.cb_exit.set_geometry(2848, 1504, 251, 84);
    f.cb_exit.set_font(font(9, 400));
    f.cb_exit.set_tab_order(tab + 20);

    f.caption.set_text("查询结果︵双击查看详细信息 ︶");
    f.caption.set_geometry(5, 488, 91, 848);
    f.caption.set_font(font(10, 700));
    f.caption.set_text_color(kGreen);

    f.legend.set_text("注意：    白底：正常发票      紫底：作废发票       绿底：负数发票      ");
    f.legend.set_geometry(718, 1504, 1961, 84);
    f.legend.set_font(font(9, 400));
    f.legend.set_text_color(kRed);

    // Enter in an input moves along the chain and never queries; Enter on cb_query clicks it
    // (the button's own Enter).
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        // The cast gives both branches a common pointer type, since an input and a button are
        // different classes. The last input leads to the query button.
        rt::ui::Control* next =
            i + 1 < m_inputs.size() ? static_cast<rt::ui::Control*>(m_inputs[i + 1]) : m_query;
        // `next` is captured by value, because the loop variable is gone by the time Enter is
        // pressed.
        m_inputs[i]->ue_enterkey = [next] {
            next->SetFocus();
            return 1;
        };
    }

    // query() is virtual and runs only at the click, when the derived window is complete. Calling
    // it from here directly would not be possible, as build_frame runs inside the constructor.
    f.cb_query.clicked = [this] { query(); };
    f.cb_exit.clicked = [this] { Close(); };
    attach_result_grid(f.dw_show, is_clickedtitle, ii_sorttype);

    std::vector<rt::ui::Control*> relayed = {m_exit, m_query, m_grid};
    relayed.insert(relayed.end(), m_inputs.begin(), m_inputs.end());
    for (rt::ui::Control* c : relayed)
        c->ue_mousemove = [this](rt::ui::Control& under) {
            issuing::tooltip_relay(iuo_tooltip, under);
        };
}

// Binds the grid to the database and loads the tooltips before defaults() runs, so a window's own
// defaults may already retrieve. If placing fails, none of this happens.
void SimpleQueryWindow::open() {
    SetRedraw(false);  // shown, and so painted, once open has finished
    if (!rt::ui::place_window_or_report(*this)) return;
    m_grid->SetTransObject(host::sqlca());
    // The tips are the tags of the controls, so a tag has to be set before this point; the
    // constructor does it through build_frame and style_input.
    iuo_tooltip.of_addtool(*m_grid, m_grid->tag(), 0);
    for (rt::ui::TextEntry* input : m_inputs) iuo_tooltip.of_addtool(*input, input->tag(), 0);
    iuo_tooltip.of_addtool(*m_query, m_query->tag(), 0);
    iuo_tooltip.of_addtool(*m_exit, m_exit->tag(), 0);
    defaults();
    first_input().SetFocus();
}

// The global gb_exit is read at the moment of closing, and the result of the question is handed on
// as the answer of the event.
int SimpleQueryWindow::closequery() { return rt::ui::exit_question(host::g().gb_exit); }

// Labels start at y 64 and inputs at 52, but both have their middle near y 100 (64 + 36 and 52 +
// 42), so they line up in the top row.
void SimpleQueryWindow::style_label(rt::ui::StaticText& label, std::string text, int x,
                                    int width) {
    label.set_text(std::move(text));
    label.set_geometry(x, 64, width, 72);
    label.set_font(font(9, 700));
    label.set_text_color(kGreen);
}

void SimpleQueryWindow::style_input(rt::ui::TextEntry& input, std::string tag, int x, int width) {
    input.set_tag(std::move(tag));
    input.set_geometry(x, 52, width, 84);
}

// The arguments must follow the order of the grid definition's argument list. Drawing is off while
// the old rows go and the new ones come, and is switched on again before any message appears.
long SimpleQueryWindow::retrieve(std::vector<rt::Value> args) {
    m_grid->SetRedraw(false);
    m_grid->Reset();
    const long rows = m_grid->Retrieve(std::move(args));
    m_grid->SetRedraw(true);
    // Exactly 0 brings the notice. A negative count means a failed retrieval, not an empty result,
    // so it goes to the caller without this text.
    if (rows == 0) notice("没有查询到符合条件的数据！");
    first_input().SetFocus();
    return rows;
}

}  // namespace queries
