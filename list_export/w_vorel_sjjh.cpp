/*
 * Queries stored invoices into a grid, saves the grid as a backup file and restores such a file
 * into the database. Backup and restore share one set of rules: backup_import_options() carries
 * check_backup_row() and the key columns both to the read-back check before saving and to the
 * import. A restore has two stages: read_backup() loads the whole file into dw_show, then
 * store_backup() inserts those rows in one transaction. dw_show therefore holds either the last
 * query's result or the restored file, and each handler sets st_rs and cb_export to match.
 * Failures travel as an IoProblem with line, column and reason, which the text functions turn into
 * messages.
 */
#include "list_export/w_vorel_sjjh.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "host/failure.h"
#include "host/form_behaviours.h"
#include "host/functions.h"
#include "host/globals.h"
#include "list_export/list_defs.h"
#include "list_export/list_files.h"
#include "list_export/please_wait.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/dw_io.h"
#include "runtime/text/datetime.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace list_export {

using rt::ui::Buttons;
using rt::ui::Icon;

// The text for an import result below 1; 0 is a failure here too, in line with the r < 1 tests in
// read_backup() and cb_inport_clicked(). A code without a case gives "", and the message then
// rests on the reason in the IoProblem.
std::string import_reason(int r) {
    switch (r) {
        case 0: return "数据行太多";
        case -1: return "没有数据行";
        case -2: return "空文件";
        case -3: return "参数无效";
        case -4: return "输入无效";
        case -5: return "不能打开文件";
        case -6: return "不能关闭文件";
        case -7: return "读文件内容时出错";
        case -8: return "指定的文件不是文本文件";
        case -9: return "用户取消了数据装入过程";
        case -10: return "指定的文件不是本系统支持的文件";
        default: return "";
    }
}

namespace {

bool ask(const char* title, const std::string& text) {
    return rt::ui::MessageBox(title, text, Icon::Question, Buttons::YesNo, 2) == rt::ui::answer::yes;
}

// The chosen folder of a folder dialog, or nullopt when cancelled or blank.
std::optional<std::string> choose_folder(const char* title) {
    std::optional<std::string> chosen =
        rt::ui::desktop().folder_dialog(title, host::g().gs_sysdir.value_or(""));
    // Blankness is tested on a trimmed copy; the folder itself is returned just as the dialog gave
    // it.
    if (!chosen || rt::trim(*chosen).empty()) return std::nullopt;
    return chosen;
}

// The date part of a form date, or `fallback` when it is null.
rt::DateTime date_or(const std::optional<rt::DateTime>& d, const rt::DateTime& fallback) {
    // Both branches come out without a time of day for the fallbacks used here, so
    // cb_query_clicked() can compare whole days and extend the end date itself.
    return d ? d->date() : fallback;
}

// A text of the query form: digits only (null counts as empty).
bool digits_only(const std::optional<std::string>& s) { return host::f_isfphm(s.value_or("")); }
// Counts GBK bytes, not the bytes of the string as held in memory; null counts as 0, the same as
// an empty text.
std::size_t bytes(const std::optional<std::string>& s) { return s ? rt::gbk_width(*s) : 0; }
bool blank(const std::optional<std::string>& s) { return !s || s->empty(); }

// The tag is also the tooltip text: open() hands each control's tag to of_addtool(), so a changed
// tag shows up there.
void button(rt::ui::Button& b, const char* text, const char* tag, int tab, int x) {
    b.set_text(text);
    b.set_tag(tag);
    b.set_tab_order(tab);
    b.set_geometry(x, 1700, 300, 100);  // a gap of 30 units to the next button
}

}  // namespace

w_vorel_sjjh::w_vorel_sjjh()
    : rt::ui::Window(class_name_text),
      st_1(*this, "st_1"),
      cb_exit(*this, "cb_exit"),
      cb_inport(*this, "cb_inport"),
      cb_export(*this, "cb_export"),
      st_rs(*this, "st_rs"),
      cb_query(*this, "cb_query"),
      dw_show(*this, "dw_show"),
      dw_query(*this, "dw_query"),
      gb_1(*this, "gb_1") {
    set_title("数据备份与恢复");
    set_geometry(0, 0, 3680, 1900);

    st_1.set_text("注意：    白底：正常发票      紫底：作废发票       绿底：负数发票      ");
    st_1.set_geometry(40, 1716, 1900, 72);
    gb_1.set_text(" 结果条数：");
    gb_1.set_geometry(2000, 1660, 300, 150);
    st_rs.set_tag("查看查询结果条数！");
    st_rs.set_geometry(2030, 1716, 240, 72);
    st_rs.set_alignment(rt::ui::Align::Right);
    button(cb_query, "查询[&Q]", "查询机动车销售统一发票明细", 20, 2340);
    button(cb_export, "备份[&O]", "对数据库中的数据备份！", 30, 2670);
    button(cb_inport, "恢复[&I]", "恢复数据库中的数据！", 40, 3000);
    button(cb_exit, "退出[&X]", "退出数据的备份与恢复！", 50, 3330);
    // Replaces the width button() has just set: 310 instead of 300, so this button ends at 3640,
    // close to the grids' right edge at 30 + 3620 = 3650.
    cb_exit.set_geometry(3330, 1700, 310, 100);

    dw_query.set_tag("请输入查询条件！");
    dw_query.set_geometry(30, 20, 3620, 300);
    dw_query.set_tab_order(10);
    dw_query.SetDataObject("d_vorel_sjjh_query");
    dw_show.set_tag("查看机动车销售统一发票明细！");
    dw_show.set_geometry(30, 340, 3620, 1300);
    dw_show.set_tab_order(60);
    dw_show.SetDataObject("d_vorel_sjjh_show");

    dw_show.constructor = [this] { is_clickedtitle.clear(); };
    // A press outside the rows stores the name of the object hit, and ue_lbuttonup below uses it
    // to set that object's Border to 6. Clearing the name there makes each press count once; a
    // release with no stored name changes nothing.
    dw_show.clicked = [this](int, int, long row, const std::string& object) {
        if (row >= 1) return 1;  // the click does not move the current row
        is_clickedtitle = object;
        return 0;
    };
    dw_show.ue_lbuttonup = [this](int, int) {
        if (is_clickedtitle.empty()) return;
        dw_show.Modify(is_clickedtitle + ".Border=6");
        is_clickedtitle.clear();
    };
    // Database errors of the grid show no box: a failed retrieval reads -1, a refused insert
    // of the restore is passed over.
    dw_show.dberror = [](int, const std::string&, const std::string&, rt::Buffer, long) { return 1; };
    dw_query.ue_enterkey = [this] { return host::enter_as_tab_isenter(dw_query); };
    // dw_query's tooltip follows the column under the mouse, so it needs the tool id that open()
    // keeps in ii_id_query as well as is_colname; the other controls get by with tooltip_relay().
    dw_query.ue_dwnmousemove = [this](int, int, long, const rt::DwObject& object) {
        host::column_tooltip(iuo_tooltip, dw_query, ii_id_query, is_colname, object);
    };

    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
             &cb_exit, &cb_inport, &cb_export, &st_rs, &cb_query, &dw_show, &dw_query})
        c->ue_mousemove = [this](rt::ui::Control& control) { host::tooltip_relay(iuo_tooltip, control); };

    cb_query.clicked = [this] { cb_query_clicked(); };
    cb_export.clicked = [this] { cb_export_clicked(); };
    cb_inport.clicked = [this] { cb_inport_clicked(); };
    cb_exit.clicked = [this] { Close(); };
}

void w_vorel_sjjh::open() {
    SetRedraw(false);
    // When placing fails, nothing below runs: the query form gets no row, and cb_query_clicked()
    // then stops at its GetRow() test.
    if (!rt::ui::place_window_or_report(*this)) return;

    // Registered apart from the loop because its tool id must be kept for column_tooltip(); the
    // ids of the others are not needed again.
    ii_id_query = iuo_tooltip.of_addtool(dw_query, dw_query.tag(), 0);
    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
             &dw_show, &st_rs, &cb_query, &cb_export, &cb_exit, &cb_inport})
        iuo_tooltip.of_addtool(*c, c->tag(), 0);

    rt::Transaction& sqlca = host::sqlca();
    dw_query.SetTransObject(sqlca);
    dw_show.SetTransObject(sqlca);

    // The form is this one row; cb_query_clicked() reads the conditions from it and writes the
    // completed ones back.
    const long row = dw_query.InsertRow(0);
    const rt::DateTime today = rt::DateTime::today();
    const host::Globals& g = host::g();
    // The form uses invoice column names for its bounds: kprq and kpsj hold the start and end
    // date, jdhm and jqbh the first and last number. The dates start as the first of this month
    // and today.
    dw_query.SetItem(row, "kprq", rt::Value(today.first_of_month()));
    dw_query.SetItem(row, "kpsj", rt::Value(today));
    dw_query.SetItem(row, "jddm", g.gs_jddm ? rt::Value(*g.gs_jddm) : rt::Value());
    dw_query.SetItem(row, "jdhm", rt::Value("00000000"));
    // A null or blank end number in the host values leaves the range open up to "99999999".
    const bool no_end = !g.gs_fpzzhm || rt::trim(*g.gs_fpzzhm).empty();
    dw_query.SetItem(row, "jqbh", no_end ? rt::Value("99999999") : rt::Value(*g.gs_fpzzhm));
    // "9" exists only as a query choice: check_backup_row() accepts 0, 1 and 2 as the flag of an
    // invoice.
    dw_query.SetItem(row, "fpbz", rt::Value("9"));

    st_rs.set_text("0");
    // The grid is empty until a query or a restore fills it, so there is nothing to back up yet.
    cb_export.set_enabled(false);
}

int w_vorel_sjjh::closequery() { return rt::ui::exit_question(host::g().gb_exit); }

void w_vorel_sjjh::cb_query_clicked() {
    const long row = dw_query.GetRow();
    if (row < 1) return;
    // Takes over the text still being edited; without it the reads below would return the column's
    // value from before the edit.
    dw_query.AcceptText();

    // A date left empty opens its side of the period: 2000-01-01 for the start, 2999-12-31 for the
    // end.
    const rt::DateTime start =
        date_or(dw_query.GetItemDateTime(row, "kprq"), *rt::DateTime::make(2000, 1, 1));
    const rt::DateTime end =
        date_or(dw_query.GetItemDateTime(row, "kpsj"), *rt::DateTime::make(2999, 12, 31));
    const std::optional<std::string> code = dw_query.GetItemString(row, "jddm");
    const std::optional<std::string> first = dw_query.GetItemString(row, "jdhm");
    const std::optional<std::string> last = dw_query.GetItemString(row, "jqbh");
    const std::optional<std::string> flag = dw_query.GetItemString(row, "fpbz");

    // Returns nothing, so "return refuse(...)" ends the handler in one statement, after the cursor
    // has been put on the column to correct. The checks run in order and only the first failure is
    // shown.
    auto refuse = [&](const char* text, const char* column) {
        rt::ui::MessageBox("错误信息", text, Icon::Question, Buttons::OK, 1);
        dw_query.ScrollToRow(row);
        dw_query.SetColumn(column);
        dw_query.SetFocus();
    };
    // The length must be 0 or 8: "123" is refused, while an unset number can pass and gets its
    // limit from number_low or number_high.
    auto number_ok = [](const std::optional<std::string>& s) {
        return digits_only(s) && (bytes(s) == 0 || bytes(s) == 8);
    };
    if (start > end) return refuse("开票起始日期晚于开票终止日期！", "kprq");
    if (!digits_only(code) || bytes(code) > 12) return refuse("发票代码长度最大为１２位数字！", "jddm");
    if (!number_ok(first)) return refuse("发票起始号码长度为８位数字！", "jdhm");
    if (!number_ok(last)) return refuse("发票截止号码长度为８位数字！", "jqbh");
    if (!flag || (*flag != "0" && *flag != "1" && *flag != "2" && *flag != "9"))
        return refuse("请选择发票类型！", "fpbz");

    // An entered code becomes both ends of the range, so "1234" asks for "1234" to "1234"; only a
    // blank code opens it.
    const std::string code_low = blank(code) ? "00000000" : *code;
    const std::string code_high = blank(code) ? "99999999" : *code;
    // The "00000000" that open() puts into the form is not blank and goes through unchanged;
    // "00000001" is used only when the field has been emptied.
    const std::string number_low = blank(first) ? "00000001" : *first;
    const std::string number_high = blank(last) ? "99999999" : *last;

    // The completed bounds are shown in the form, so the operator sees what was searched. The code
    // is left out: a blank one stays blank, though a range was used for it.
    dw_query.SetItem(row, "kprq", rt::Value(start));
    dw_query.SetItem(row, "kpsj", rt::Value(end));
    dw_query.SetItem(row, "jdhm", rt::Value(number_low));
    dw_query.SetItem(row, "jqbh", rt::Value(number_high));

    dw_show.SetRedraw(false);
    dw_show.Reset();
    // end is midnight at the start of the last day; end_of_day() extends it so that invoices
    // issued during that day are within the period.
    const long found = dw_show.Retrieve(start, end.end_of_day(), code_low, code_high, number_low,
                                        number_high, *flag);
    dw_show.SetRedraw(true);
    st_rs.set_text(std::to_string(found));
    // A failed retrieval gives a negative count, which disables the backup just as an empty result
    // does.
    cb_export.set_enabled(found > 0);
    dw_query.SetFocus();
}

void w_vorel_sjjh::cb_export_clicked() {
    if (dw_show.RowCount() < 1) return;
    if (!ask("确认", "是否备份？")) return;
    const std::optional<std::string> folder = choose_folder("请选择要备份的路径");
    if (!folder) return;
    // The file name is fixed and cb_inport_clicked() builds the same path, so for either direction
    // the operator picks just a folder.
    const std::string path = join_path(*folder, backup_file_name);

    // A row written by another program may hold what the restore refuses (a text wider than
    // its column, a control character): every row is read back by the restore's own rules
    // before the file is made, so that no backup is reported that its restore would refuse.
    rt::dw::IoProblem problem;
    if (rt::dw::CheckReadBack(dw_show, backup_import_options(problem)) != 1) {
        rt::ui::MessageBox("错误信息", backup_refusal_text(dw_show, problem), Icon::Stop, Buttons::OK, 1);
        return;
    }
    // Written straight from the grid's rows as they are encoded: null as \N, an empty text as
    // the empty field, so that a restore gives back exactly what is stored.
    if (rt::dw::SaveAs(dw_show, path, &problem) == 1) {
        // The file name is spelled out in this text, so it has to be kept in step with
        // backup_file_name.
        rt::ui::MessageBox("提示",
                           "数据备份成功！\r\n\r\n在 " + *folder + " 下生成一个文件： fp_bfhf.txt  ！",
                           Icon::Question, Buttons::OK, 1);
    } else {
        std::string where = path;
        // A line above 0 ties the failure to one row; otherwise the message names only the path.
        if (problem.line > 0) where += " 第 " + std::to_string(problem.line) + " 行";
        rt::ui::MessageBox("错误信息", "保存发票主体出错！\r\n\r\n" + where + "：" + problem.reason,
                           Icon::Stop, Buttons::OK, 1);
    }
}

namespace {

// Where the columns the restore's own rules look at stand in a backup line (from 0).
struct BackupColumns {
    std::size_t jddm, jdhm, kprq, kpsj, fpbz;
    BackupColumns() {
        const std::vector<std::string>& names = backup_columns();
        auto at = [&](const char* name) {
            // A name that is not found gives names.size(), one past the last index. The size test
            // in check_backup_row() then refuses a row of names.size() fields instead of reading
            // beyond it.
            return std::size_t(std::find(names.begin(), names.end(), name) - names.begin());
        };
        jddm = at("jddm");
        jdhm = at("jdhm");
        kprq = at("kprq");
        kpsj = at("kpsj");
        fpbz = at("fpbz");
    }
};

const BackupColumns& backup_cols() {
    // Built on the first call and kept, so the names are not searched again for each row checked.
    static const BackupColumns cols;
    return cols;
}

}  // namespace

// Returns "" for a row that may be restored, otherwise the reason, with the field counted from 1
// in column. Texts are checked field by field from the left, so the first bad one is reported; the
// flag and the two dates are judged only after all texts have passed. A row with too few fields
// returns before column is set.
std::string check_backup_row(const std::vector<rt::Value>& values, int& column) {
    const BackupColumns& cols = backup_cols();
    // The highest index used below must exist: if it were 9, a row of 9 values would be refused
    // and one of 10 accepted.
    if (values.size() <= std::max({cols.jddm, cols.jdhm, cols.kprq, cols.kpsj, cols.fpbz}))
        return "字段太少";

    for (std::size_t c = 0; c < values.size(); ++c) {
        const rt::Value& v = values[c];
        // Set before the tests, so that each return inside the loop already names the right field;
        // index 0 is column 1.
        column = int(c) + 1;
        const bool key = c == cols.jddm || c == cols.jdhm;
        if (key && (!v.is_text() || v.text().empty())) return "发票代码和号码不能为空";
        if (!v.is_text()) continue;
        const std::string& text = v.text();
        // Most free texts hold no control character: one pass finds that out.
        if (!key && std::none_of(text.begin(), text.end(), [](char b) {
                // Where char is signed, the bytes of Chinese text are negative and would count as
                // below 0x20; the cast keeps such texts on this quick path.
                const auto ch = static_cast<unsigned char>(b);
                return ch < 0x20 || ch == 0x7F;
            }))
            continue;
        for (unsigned char ch : text) {
            // TAB, CR and LF may stand in free texts (the file escapes them); no other control
            // character is ever written by this system, and keys and the flag hold none at all.
            const bool control = ch < 0x20 || ch == 0x7F;
            if (control && (key || c == cols.fpbz || (ch != '\t' && ch != '\r' && ch != '\n')))
                return "含有控制字符（代码 " + std::to_string(ch) + "）";
            if (key && ch == ' ') return "发票代码和号码不能含有空格";
        }
        // The full-width space takes several bytes, so the loop over single bytes cannot recognise
        // it; it is searched for as a string.
        if (key && v.text().find("　") != std::string::npos) return "发票代码和号码不能含有空格";
    }
    // Null is refused along with other values, and column has to be set again because the loop
    // left it at the last field.
    const rt::Value& flag = values[cols.fpbz];
    if (!flag.is_text() || (flag.text() != "0" && flag.text() != "1" && flag.text() != "2")) {
        column = int(cols.fpbz) + 1;
        return "发票标志只能是 0、1 或 2";
    }
    // Every invoice is stamped with its issue time and, as kprq, midnight of that day: the day's
    // statistics and the monthly lists rely on both agreeing.
    const rt::Value& kprq = values[cols.kprq];
    const rt::Value& kpsj = values[cols.kpsj];
    // Tested first, because both the comparison and the message below take the date from kpsj.
    if (kpsj.is_null()) {
        column = int(cols.kpsj) + 1;
        return "开票时间不能为空";
    }
    // For kpsj 2024-03-05 14:20:00 only kprq 2024-03-05 00:00:00 passes; the same day at 08:00 is
    // refused, as is a null.
    if (kprq.is_null() || kprq.datetime() != kpsj.datetime().date()) {
        column = int(cols.kprq) + 1;
        return "开票日期应为开票时间 " + kpsj.datetime().db_text() + " 当天的零点 " +
               kpsj.datetime().date().db_text();
    }
    return "";
}

rt::dw::ImportOptions backup_import_options(rt::dw::IoProblem& problem) {
    rt::dw::ImportOptions options;
    options.check_row = check_backup_row;
    // Columns count from 1 here, hence the + 1. Code and number together identify an invoice, and
    // the count of skipped rows in cb_inport_clicked() relies on each pair standing in the file
    // once.
    options.key = {int(backup_cols().jddm) + 1, int(backup_cols().jdhm) + 1};
    // Only the address is kept, so the caller's problem object must live as long as the returned
    // options are in use.
    options.problem = &problem;
    return options;
}

namespace {

// The backup file's column `column` (from 1) as the grid's heading names it, or "" past its end.
std::string backup_column_label(const rt::DataWindow& grid, int column) {
    const std::vector<std::string>& names = backup_columns();
    // Column 0 needs its own test: it would pass the size test and then index before the first
    // name.
    if (column < 1 || std::size_t(column) > names.size() || !grid.definition()) return "";
    return rt::dw::field_label(*grid.definition(), names[std::size_t(column - 1)]);
}

}  // namespace

// Names the invoice only when problem.line is a row of the grid, since code and number are read
// from that row; otherwise just the reason is given. The grid must still hold the rows that were
// checked.
std::string backup_refusal_text(const rt::DataWindow& grid, const rt::dw::IoProblem& problem) {
    std::string text = "备份失败";
    const long row = long(problem.line);
    if (row >= 1 && row <= grid.RowCount()) {
        text += "，发票代码 " + grid.GetItemString(row, "jddm").value_or("") + "，号码 " +
                grid.GetItemString(row, "jdhm").value_or("") + " 的";
        const std::string label = backup_column_label(grid, problem.column);
        // The heading is preferred; a column without one is given by number, so column 5 reads "第
        // 5 列".
        if (!label.empty()) text += label;
        else if (problem.column > 0) text += "第 " + std::to_string(problem.column) + " 列";
    }
    text += "：" + (problem.reason.empty() ? std::string("不能备份") : problem.reason) +
            "！\r\n\r\n数据恢复不会接受这样的文件，没有生成备份文件。";
    return text;
}

int read_backup(rt::DataWindow& grid, const std::string& path, rt::dw::IoProblem& problem) {
    // Drawn once at the end, not once per row added.
    const bool redraw = grid.redraw();
    grid.SetRedraw(false);
    grid.Reset();
    const int r = rt::dw::ImportFile(grid, path, backup_import_options(problem));
    // After a failure no part of the file stays in the grid, so a caller finds either the whole
    // file or no rows.
    if (r < 1) grid.Reset();
    // Puts back the setting found at entry instead of switching drawing on, so a caller that had
    // turned it off keeps it off.
    grid.SetRedraw(redraw);
    return r;
}

// Inserts the grid's rows and reports how it ended: stored counts the new invoices, failed_row
// names a refused row, and commit_failed sets a failure of the COMMIT apart from one during the
// inserts. The grid must have its transaction object, which open() sets for dw_show.
StoreOutcome store_backup(rt::DataWindow& grid) {
    // One transaction for every row: the first refusal other than a key already stored, or a
    // failed COMMIT, leaves the table as it was.
    StoreOutcome out;
    if (!grid.transaction()) {
        out.failure = "没有连接数据库";
        return out;
    }
    rt::Transaction& trans = *grid.transaction();
    const bool was_autocommit = trans.autocommit();
    trans.set_autocommit(false);
    // A result of 1 does not mean that each row was inserted: rows whose key is already stored are
    // passed over, so out.stored may be below RowCount().
    if (grid.InsertRows(out.stored, out.failed_row) != 1) {
        // Read before the rollback, which is a database call of its own and could replace the
        // error held in the transaction.
        out.failure = host::failure_reason(trans);
        trans.rollback();
    } else if (trans.commit() != 0) {
        out.failure = host::failure_reason(trans);
        out.commit_failed = true;
    }
    // Put back on success and failure alike, and only after the commit or rollback, because the
    // transaction object is shared with the rest of the program.
    trans.set_autocommit(was_autocommit);
    out.ok = !out.commit_failed && out.failure.empty() && out.failed_row == 0;
    if (!out.ok) {
        // Rows counted before a refusal were rolled back with it, so the count must not reach the
        // caller. The failure text is filled in as well, since the message is built around it.
        out.stored = 0;
        if (out.failure.empty()) out.failure = "数据库没有给出原因";
    }
    return out;
}

// After a restore, warns when the range in use still has numbers ahead of it that are already
// stored. Returns "" when there is nothing to warn of and also when a query fails, so the message
// about a successful restore stands either way.
std::string range_overlap_text(rt::Transaction& db) {
    rt::Value code, next, last;
    // Only a single range in use has a next number; several or none leave nothing to say here.
    rt::Value count;
    if (db.select_into("SELECT COUNT(*) FROM QTYHXXFPHM WHERE xzbz = ?", {rt::Value("1")}, {&count}) != 0 ||
        count.to_integer() != 1)
        return "";
    // The count above has shown that exactly one row matches, so this select cannot meet several.
    // A next number of "00000000" is treated like a missing one.
    if (db.select_into("SELECT jddm, jdhm, fpzzhm FROM QTYHXXFPHM WHERE xzbz = ?", {rt::Value("1")},
                       {&code, &next, &last}) != 0 ||
        code.is_null() || next.is_null() || last.is_null() || next.to_text() == "00000000")
        return "";
    rt::Value first_taken, last_taken, taken;
    // With next 00000101, last 00000200 and 00000050, 00000120 and 00000150 stored, this gives 2
    // taken, first 00000120, last 00000150. Without a match MIN and MAX are null, so COUNT
    // decides. The numbers are compared as text, which follows their numeric order while they have
    // equal length.
    if (db.select_into("SELECT MIN(jdhm), MAX(jdhm), COUNT(*) FROM BDVORELTYFP WHERE jddm = ? AND "
                       "jdhm >= ? AND jdhm <= ?",
                       {code, next, last}, {&first_taken, &last_taken, &taken}) != 0 ||
        taken.to_integer() == 0)
        return "";
    return "注意：正在使用的发票段（发票代码 " + code.to_text() + "）从下一个号码 " + next.to_text() +
           " 起已有 " + taken.to_text() + " 张发票在数据库中，第一张号码 " + first_taken.to_text() +
           "，最后一张号码 " + last_taken.to_text() + "。请先在常用信息管理中把发票段的下一个号码移到 " +
           last_taken.to_text() + " 之后，再开具发票！";
}

std::string import_failure_text(const rt::DataWindow& grid, const std::string& path, int r,
                                const rt::dw::IoProblem& problem) {
    std::string text = "文件 " + path + " 恢复失败，" + import_reason(r) + " ！";
    if (problem.line > 0) {
        text += "\r\n\r\n第 " + std::to_string(problem.line) + " 行";
        if (problem.column > 0) {
            text += "第 " + std::to_string(problem.column) + " 列";
            const std::string label = backup_column_label(grid, problem.column);
            if (!label.empty()) text += "（" + label + "）";
        }
        text += "：" + problem.reason;
    } else if (!problem.reason.empty()) {
        text += "\r\n\r\n" + problem.reason;
    }
    return text;
}

void w_vorel_sjjh::cb_inport_clicked() {
    if (!ask("确认", "是否恢复？")) return;
    const std::optional<std::string> folder = choose_folder("请选择要恢复数据的路径");
    if (!folder) return;
    // Reset before the file is read, because read_backup() clears the grid even when the file
    // turns out to be unusable; the count and the backup button would otherwise still describe the
    // old query.
    st_rs.set_text("0");
    cb_export.set_enabled(false);
    const std::string path = join_path(*folder, backup_file_name);

    // The whole file is read and checked before anything is inserted.
    rt::dw::IoProblem problem;
    const int r = read_backup(dw_show, path, problem);
    if (r < 1) {
        rt::ui::MessageBox("提示信息", import_failure_text(dw_show, path, r, problem), Icon::Question,
                           Buttons::OK, 1);
        return;
    }

    PleaseWait wait;
    const StoreOutcome out = store_backup(dw_show);
    // Closed by hand so that the window is gone before a message box appears; the destructor would
    // close it only when the handler ends.
    wait.close();
    if (!out.ok) {
        std::string text = "文件 " + path + " 恢复失败，";
        // A failed COMMIT is tested first since it concerns all rows; a refused row can be named
        // by its invoice, and what remains is a general database error.
        if (out.commit_failed) {
            text += "提交时数据库出错：";
        } else if (out.failed_row > 0) {
            const long row = out.failed_row;
            text += "数据库拒绝了第 " + std::to_string(row) + " 条记录（发票代码 " +
                    dw_show.GetItemString(row, "jddm").value_or("") + "，号码 " +
                    dw_show.GetItemString(row, "jdhm").value_or("") + "）：";
        } else {
            text += "数据库出错：";
        }
        // Only after the text is built, because code and number of the refused row are read from
        // the grid. Clearing it keeps rows that were not stored from being shown as restored.
        dw_show.Reset();
        rt::ui::MessageBox("出错信息", text + out.failure + "\r\n\r\n没有恢复任何数据。", Icon::Stop,
                           Buttons::OK, 1);
        return;
    }
    st_rs.set_text(std::to_string(out.stored));
    // The grid holds the file's rows, at least one of them, even if all were already in the
    // database and stored is 0.
    cb_export.set_enabled(true);
    // The file holds each key once, so every row not stored was passed over for a key already
    // in the database.
    const long skipped = dw_show.RowCount() - out.stored;
    // Asked after the commit, so the invoices just restored are included in the check.
    const std::string overlap = range_overlap_text(host::sqlca());
    // With 120 rows in the file and 100 stored, the box reports 100 restored and 20 already
    // present. An overlap warning is appended and changes the icon to an exclamation mark.
    rt::ui::MessageBox("提示",
                       "数据恢复成功！\r\n\r\n恢复 " + std::to_string(out.stored) + " 张发票" +
                           (skipped > 0 ? "，" + std::to_string(skipped) + " 张已在数据库中，未恢复。"
                                        : "。") +
                           (overlap.empty() ? "" : "\r\n\r\n" + overlap),
                       overlap.empty() ? Icon::Question : Icon::Exclamation, Buttons::OK, 1);
}

}  // namespace list_export
