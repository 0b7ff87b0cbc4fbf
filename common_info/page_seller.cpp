// The seller page: the seller list grid d_vorel_cyxxxhdw with its check wf_vorel_check_xhdw
// (seller_list_mode), and the one-record form d_vorel_qtxhdw with its own save and the reload
// of the seller values into the host (own_seller_mode).
#include <functional>
#include <initializer_list>
#include <string>

#include "common_info/w_vorel_cyxxgl.h"
#include "host/failure.h"
#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/definition.h"
#include "runtime/text/strings.h"

namespace common_info {

using rt::ui::Icon;
namespace dw = rt::dw;

// ---- Definitions ------------------------------------------------------------------------------

namespace {

// Background of the grid columns whose name begins with zgswjg, that is zgswjgdm and zgswjgmc; the
// other columns keep the default.
constexpr dw::Color tax_office_green = dw::rgb(192, 220, 192);

// Built in two passes because the screen order differs from the data order: the first walks
// display_order and places the header labels, the second walks column_rows and gives each column
// the x and width of its own label. A new column must therefore be entered in column_rows, in
// display_order and in the update list below.
dw::Definition seller_list_definition() {
    dw::Definition d;
    d.name = "d_vorel_cyxxxhdw";
    d.style = dw::Style::Grid;
    d.table = "QTCYXXXHDW";
    d.bands = {.header = 88, .detail = 76};

    struct column_row {
        const char* name;
        dw::ColumnType type;
        // Handed to dw::edit as its argument. The 0 of zzssl is never used, since that column gets
        // a drop-down list instead.
        int limit;
        const char* label;
        int width;
        int tab_order;
    };
    // In data order; the screen shows the rate before the two tax-office columns.
    const column_row column_rows[] = {
        {"nsrsbh", dw::ColumnType::chars(20), 20, "纳税人识别号", 594, 10},
        {"xhdwmc", dw::ColumnType::chars(80), 80, "销货单位名称", 1111, 20},
        {"dh", dw::ColumnType::chars(40), 40, "电话", 489, 30},
        {"zh", dw::ColumnType::chars(40), 40, "帐号", 448, 40},
        {"dz", dw::ColumnType::chars(80), 80, "地址", 942, 50},
        {"khyh", dw::ColumnType::chars(80), 80, "开户银行", 1518, 60},
        {"zgswjgdm", dw::ColumnType::chars(20), 9, "主管税务机关代码", 526, 80},
        {"zgswjgmc", dw::ColumnType::chars(80), 76, "主管税务机关名称", 1321, 90},
        {"zzssl", dw::ColumnType::decimal(5), 0, "增值税税率", 379, 70},
    };
    // Each name here must also stand in column_rows: the lookup below leaves s null for an unknown
    // name, and s is then dereferenced.
    const char* display_order[] = {"nsrsbh", "xhdwmc", "dh", "zh", "dz", "khyh", "zzssl",
                                   "zgswjgdm", "zgswjgmc"};
    // Running left edge in layout units, with a gap of 9 between columns: nsrsbh starts at 9 and
    // is 594 wide, so xhdwmc starts at 9 + 594 + 9 = 612 and dh at 612 + 1111 + 9 = 1732.
    int x = 9;
    for (const char* name : display_order) {
        const column_row* s = nullptr;
        for (const auto& candidate : column_rows)
            if (std::string_view(candidate.name) == name) s = &candidate;
        dw::TextObject label{.name = std::string(name) + "_t",
                             .text = s->label,
                             .geom = {x, 8, s->width, 72},
                             .border = dw::border::raised,
                             .align = dw::Align::Center,
                             .band = dw::Band::Header};
        label.transparent = false;
        label.background = dw::kButtonFace;
        d.texts.push_back(std::move(label));
        x += s->width + 9;
    }
    for (const auto& s : column_rows) {
        dw::Column c{.name = s.name, .type = s.type, .tab_order = s.tab_order};
        // In the grid the shown text and the stored text of a rate are the same, written with the
        // five decimals of the column type.
        c.edit = std::string_view(s.name) == "zzssl"
                     ? dw::dropdown_list({{"0.04000", "0.04000"},
                                          {"0.06000", "0.06000"},
                                          {"0.13000", "0.13000"},
                                          {"0.17000", "0.17000"}})
                     : dw::edit(s.limit);
        // The label is found by the name the first pass gave it, column name plus "_t"; with a
        // different suffix on either side the column would keep an empty geometry.
        for (const auto& t : d.texts)
            if (t.name == std::string(s.name) + "_t") c.geom = {t.geom.x, 4, t.geom.width, 64};
        if (std::string_view(s.name).starts_with("zgswjg")) c.background = tax_office_green;
        d.columns.push_back(std::move(c));
    }
    // Table, key and written columns, in that order. The key nsrsbh is also among the written
    // columns, so a corrected taxpayer number can be stored.
    d.update = {"QTCYXXXHDW",
                {"nsrsbh"},
                {"nsrsbh", "xhdwmc", "dh", "zh", "dz", "khyh", "zgswjgdm", "zgswjgmc", "zzssl"}};
    return d;
}

// Same table, same columns and same update rule as the grid, laid out as one labelled field per
// line. Here the lines follow the order of column_rows directly, so no separate display order is
// needed.
dw::Definition own_seller_definition() {
    dw::Definition d;
    d.name = "d_vorel_qtxhdw";
    d.style = dw::Style::FreeForm;
    d.table = "QTCYXXXHDW";
    struct column_row {
        const char* name;
        dw::ColumnType type;
        int limit;
        const char* label;
    };
    const column_row column_rows[] = {
        {"nsrsbh", dw::ColumnType::chars(20), 20, "纳税人识别号："},
        {"xhdwmc", dw::ColumnType::chars(80), 80, "销货单位名称："},
        {"dh", dw::ColumnType::chars(40), 40, "电        话："},
        {"zh", dw::ColumnType::chars(40), 40, "帐        号："},
        {"dz", dw::ColumnType::chars(80), 80, "地        址："},
        {"khyh", dw::ColumnType::chars(80), 80, "开 户 银 行："},
        {"zgswjgdm", dw::ColumnType::chars(20), 9, "主管税务机关代码："},
        {"zgswjgmc", dw::ColumnType::chars(80), 76, "主管税务机关名称："},
        {"zzssl", dw::ColumnType::decimal(5), 0, "增值税税率或征收率："},
    };
    int line = 0;
    for (const auto& s : column_rows) {
        dw::TextObject label{.name = std::string(s.name) + "_t",
                             .text = s.label,
                             .geom = {78, 52 + 128 * line, 946, 56},
                             .align = dw::Align::Right,
                             .band = dw::Band::Detail};
        d.texts.push_back(std::move(label));
        dw::Column c{.name = s.name, .type = s.type, .tab_order = 10 * (line + 1)};
        // Shown text first, stored text second: choosing "4%" puts 0.04000 in the column. The
        // choices differ from those of the grid.
        c.edit = std::string_view(s.name) == "zzssl"
                     ? dw::dropdown_list(
                           {{"2%", "0.02000"}, {"4%", "0.04000"}, {"17%", "0.17000"}})
                     : dw::edit(s.limit);
        c.geom = {1061, 44 + 128 * line, 1600, 64};
        c.border = dw::border::lowered;
        d.columns.push_back(std::move(c));
        ++line;
    }
    // Nine fields give a height of 44 + 128 * 9 = 1196, so this has to come after the loop.
    d.bands = {.detail = 44 + 128 * line};
    d.update = {"QTCYXXXHDW",
                {"nsrsbh"},
                {"nsrsbh", "xhdwmc", "dh", "zh", "dz", "khyh", "zgswjgdm", "zgswjgmc", "zzssl"}};
    return d;
}

// A byte length as the rules measure it (GBK bytes).
long bytes(const std::string& s) { return static_cast<long>(rt::gbk_width(s)); }

// Shows a broken rule of the seller checks and puts the cursor on it.
bool rule_failed(rt::DataWindow& grid, long row, std::string_view column, std::string_view text,
                 bool scroll_left) {
    // The box comes first, so the cursor is placed only once the operator has closed it. The
    // result is true in every case, which lets a check return this call directly as "a rule is
    // broken".
    rt::ui::MessageBox("错误信息", text, Icon::Question);
    grid.ScrollToRow(row);
    grid.SetColumn(column);
    grid.SetFocus();
    if (scroll_left) grid.set_horizontal_scroll(0);
    return true;
}

// Writes a checked value back, leaving a cell that already holds it untouched (and so not
// marked as changed).
void write_back(rt::DataWindow& grid, long row, std::string_view column, const std::string& v) {
    // A null cell counts as different and is written even when v is empty.
    auto held = grid.GetItemString(row, column);
    if (!held || *held != v) grid.SetItem(row, column, v);
}

}  // namespace

void register_seller_definitions() {
    dw::registry().add(seller_list_definition());
    dw::registry().add(own_seller_definition());
}

void setup_seller_page(w_vorel_cyxxgl& w) {
    // The callbacks hold the window by reference, so it has to outlive them. The check answers
    // true when a rule is broken, not when the rows are good.
    w.tab_code.tabpage_xhdw.list.config.check = [&w] { return w.wf_vorel_check_xhdw(); };
    w.tab_code.tabpage_xhdw.cb_zkxhdw_save.clicked = [&w] { w.own_seller_save(); };
}

// ---- The seller list check --------------------------------------------------------------------

bool w_vorel_cyxxgl::wf_vorel_check_xhdw() {
    auto& grid = tab_code.tabpage_xhdw.dw;
    // Brings the text still being typed into the row; without it the rules would judge the cell's
    // previous value.
    grid.AcceptText();
    const long ll_row = grid.RowCount();

    struct text_rule {
        const char* column;
        const char* message;
    };
    static constexpr text_rule name_to_bank[] = {
        {"xhdwmc", "销货单位名称不能为空！"}, {"dh", "电话不能为空！"},
        {"zh", "帐号不能为空！"},             {"dz", "地址不能为空！"},
        {"khyh", "开户银行不能为空！"},
    };
    // A text rule: the trimmed value must not be empty; it is written back trimmed.
    auto text_passes = [&grid](long i, const char* column) {
        // Null and all-blank values both fail, and in both cases the cell is left as it was.
        auto v = grid.GetItemString(i, column);
        if (!v) return false;
        std::string t = rt::trim(*v);
        if (t.empty()) return false;
        write_back(grid, i, column, t);
        return true;
    };

    for (long i = 1; i <= ll_row; ++i) {
        // 1. The taxpayer number as held, blanks included.
        auto id = grid.GetItemString(i, "nsrsbh");
        // Two forms pass: 15 to 20 bytes accepted by f_isnsrsbh, or anything f_iszzjgdm accepts
        // whatever its length here. Because blanks count, 20 digits followed by one blank measure
        // 21 bytes and miss the first form.
        const bool id_ok =
            id && ((bytes(*id) >= 15 && bytes(*id) <= 20 && host::f_isnsrsbh(id)) ||
                   host::f_iszzjgdm(id));
        if (!id_ok)
            return rule_failed(grid, i, "nsrsbh",
                               "纳税人识别号只能是9、10(第9位为'-')、15－20位数字或字母！", true);
        // Upper case and trimming make equal numbers equal as texts, which the duplicate pass
        // relies on. Rows before a failing one keep these cleaned values even though the check
        // stops.
        write_back(grid, i, "nsrsbh", rt::upper_ascii(rt::trim(*id)));

        // 2 to 6. Name, telephone, account, address, bank.
        for (const auto& r : name_to_bank)
            if (!text_passes(i, r.column)) return rule_failed(grid, i, r.column, r.message, false);

        // 7. The tax-office code, trimmed.
        auto code = grid.GetItemString(i, "zgswjgdm");
        std::string code_t = code ? rt::trim(*code) : std::string();
        // The length is measured after trimming, so seven digits with blanks around them pass as 7
        // bytes; eight digits fail.
        if (!code || !host::f_isswjgdm(code_t) || (bytes(code_t) != 7 && bytes(code_t) != 9))
            return rule_failed(grid, i, "zgswjgdm", "主管税务机关代码只能是7、9位数字！", false);
        write_back(grid, i, "zgswjgdm", code_t);

        // 8. The tax-office name.
        if (!text_passes(i, "zgswjgmc"))
            return rule_failed(grid, i, "zgswjgmc", "主管税务机关名称不能为空！", false);

        // 9. The rate.
        auto rate = grid.GetItemDecimal(i, "zzssl");
        if (!rate || rate->is_zero())
            return rule_failed(grid, i, "zzssl", "增值税税率或征收率不能为０或空！", false);
    }

    // Duplicate pass over the cleaned numbers: the later row of the first equal pair.
    for (long i = 1; i <= ll_row; ++i) {
        // Runs only when every row has passed the rules above. With equal numbers in rows 2, 4 and
        // 5 the pair 2 and 4 is met first, so the cursor goes to row 4.
        const std::string ls_temp = rt::trim(grid.GetItemString(i, "nsrsbh").value_or(""));
        for (long j = i + 1; j <= ll_row; ++j) {
            if (ls_temp == rt::trim(grid.GetItemString(j, "nsrsbh").value_or("")))
                return rule_failed(grid, j, "nsrsbh", "纳税人识别号为：" + ls_temp + " 重复！",
                                   true);
        }
    }
    // No rule is broken; a list without rows also ends here.
    return false;
}

// ---- The own seller -------------------------------------------------------------------------

void w_vorel_cyxxgl::own_seller_save() {
    auto& p = tab_code.tabpage_xhdw;
    auto& form = p.dw;
    // A typed value that the form does not accept ends the save before any rule is tried.
    if (form.AcceptText() < 1) return;
    const long r = form.GetRow();
    if (r < 1) return;

    // The taxpayer number, untrimmed: 15 to 20 bytes that f_isnsrsbh accepts.
    auto id = form.GetItemString(r, "nsrsbh");
    // Narrower than the list check: there is no second way in through f_iszzjgdm, so a number of 9
    // or 10 characters is refused here.
    if (!id || !host::f_isnsrsbh(id) || bytes(*id) < 15 || bytes(*id) > 20) {
        rule_failed(form, r, "nsrsbh", "纳税人识别号只能是15－20位数字或字母！", true);
        return;
    }
    write_back(form, r, "nsrsbh", rt::upper_ascii(rt::trim(*id)));

    // Reads without writing back, and keeps null apart from an empty text. Storing the trimmed
    // text is left to the caller, which does so for the name alone.
    auto trimmed = [&form, r](const char* column) -> std::optional<std::string> {
        auto v = form.GetItemString(r, column);
        if (!v) return std::nullopt;
        return rt::trim(*v);
    };
    auto name = trimmed("xhdwmc");
    if (!name || name->empty()) {
        rule_failed(form, r, "xhdwmc", "销货单位名称不能为空！", false);
        return;
    }
    write_back(form, r, "xhdwmc", *name);

    // Checked trimmed but stored as typed.
    struct text_rule {
        const char* column;
        const char* message;
    };
    static constexpr text_rule others[] = {
        {"dh", "电话不能为空！"}, {"zh", "帐号不能为空！"},
        {"dz", "地址不能为空！"}, {"khyh", "开户银行不能为空！"},
    };
    for (const auto& rule : others) {
        auto v = trimmed(rule.column);
        if (!v || v->empty()) {
            rule_failed(form, r, rule.column, rule.message, false);
            return;
        }
    }
    // Trimmed for the test only: seven digits and a trailing blank pass as 7 bytes, and the cell
    // keeps its blank.
    auto code = trimmed("zgswjgdm");
    if (!code || !host::f_isswjgdm(code) || (bytes(*code) != 7 && bytes(*code) != 9)) {
        rule_failed(form, r, "zgswjgdm", "主管税务机关代码只能是7、9位数字！", false);
        return;
    }
    auto office = trimmed("zgswjgmc");
    if (!office || office->empty()) {
        rule_failed(form, r, "zgswjgmc", "主管税务机关名称不能为空！", false);
        return;
    }
    auto rate = form.GetItemDecimal(r, "zzssl");
    if (!rate || rate->is_zero()) {
        rule_failed(form, r, "zzssl", "增值税税率或征收率不能为０或空！", false);
        return;
    }

    // The first record of an empty table: another workstation may have saved its own first
    // record since this page read the table empty. Counted inside the save's transaction, after
    // the insert holds the write lock: the table must hold this record alone.
    const bool first_record = form.GetItemStatus(r, 0) == rt::ItemStatus::NewModified;
    // Its own insert is already counted, so 1 means no other record exists and 2 means another
    // workstation got in first. A failed count also answers false, but without the
    // changed-elsewhere text.
    const auto still_alone = [&p, &form, r] {
        rt::Value stored;
        if (host::sqlca().select_into("SELECT COUNT(*) FROM QTCYXXXHDW", {}, {&stored}) != rt::sql_ok)
            return false;
        if (stored.to_integer() == 1) return true;
        p.list.changed_elsewhere("第 " + std::to_string(r) + " 行（纳税人识别号 " +
                                 form.GetItemString(r, "nsrsbh").value_or("") +
                                 "）：本页读出时还没有销货单位记录，之后其他工作站已保存了一条");
        return false;
    };
    // A record that was read from the table gets an empty function: the count matters only for a
    // first insert. On failure the button and the form stay enabled, so the operator can correct
    // and save again.
    if (!p.list.save_rows(first_record ? std::function<bool()>(still_alone) : std::function<bool()>())) {
        p.list.report_failed_save("保存数据失败！");
        return;
    }

    // The host values are reloaded only when gi_kpdwlx has a value and it is 0. This comes after
    // the save so that the new record is what gets loaded. A failed reload shows its own box but
    // does not undo the save, and the steps below still run.
    const auto& kind = host::g().gi_kpdwlx;
    if (kind && *kind == 0) {
        if (host::load_seller() == host::Load::Failed)
            rt::ui::MessageBox("销货单位信息出错！", host::failure_reason(host::sqlca()), Icon::Stop);
    }
    // Reached only after a successful save: the button and the form are both switched off, so the
    // stored record cannot be edited or saved again from this state.
    p.cb_zkxhdw_save.set_enabled(false);
    rt::ui::MessageBox("提示信息", "数据保存成功！", Icon::Question);
    b_save = true;
    form.set_enabled(false);
}

}  // namespace common_info
