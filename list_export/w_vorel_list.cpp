#include "list_export/w_vorel_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/crc_binding.h"
#include "host/functions.h"
#include "host/globals.h"
#include "list_export/list_files.h"
#include "list_export/please_wait.h"
#include "runtime/db/transaction.h"
#include "runtime/io/atomic_file.h"
#include "runtime/text/format.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace list_export {

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

void notice(const std::string& text) {
    rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::OK, 1);
}

bool ask(const char* title, const std::string& text) {
    return rt::ui::MessageBox(title, text, Icon::Question, Buttons::YesNo, 2) == rt::ui::answer::yes;
}

void failure(const std::string& text) {
    rt::ui::MessageBox("出错信息", text, Icon::Stop, Buttons::OK, 1);
}

host::Text text_of(const rt::Value& v) {
    return v.is_null() ? host::Text() : host::Text(v.to_text());
}

// "LABEL" + code + blanks up to 22 bytes + name; empty when the code or the name is unset.
std::string display_line(const char* label, const host::Text& code, const host::Text& name) {
    if (!code || !name) return "";
    return label + rt::pad_right(*code, 22) + *name;
}

// Removes the file `name` of `folder` (none there is fine) and flushes the folder, so that the
// removal is on disk before what follows. By the folder's descriptor, so that a name whose full
// path is too long for the system is still reached. False with the reason.
bool remove_durably(const std::string& folder, const std::string& name, std::string& why) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        why = rt::io::system_error_text(errno);
        return false;
    }
    bool ok = ::unlinkat(dfd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (!ok) why = rt::io::system_error_text(errno);
    if (ok && ::fsync(dfd) != 0) {
        why = rt::io::system_error_text(errno);
        ok = false;
    }
    ::close(dfd);
    return ok;
}

void button(rt::ui::Button& b, const char* text, int tab, int x) {
    b.set_text(text);
    b.set_tab_order(tab);
    b.set_geometry(x, 1640, 400, 100);
}

}  // namespace

w_vorel_list::w_vorel_list()
    : rt::ui::Window(class_name_text),
      sle_dw(*this, "sle_dw"),
      sle_swjg(*this, "sle_swjg"),
      gb_3(*this, "gb_3"),
      st_date(*this, "st_date"),
      em_date(*this, "em_date"),
      st_path(*this, "st_path"),
      sle_path(*this, "sle_path"),
      cb_look(*this, "cb_look"),
      gb_2(*this, "gb_2"),
      dw_show(*this, "dw_show"),
      gb_1(*this, "gb_1"),
      cb_yield(*this, "cb_yield"),
      cb_print(*this, "cb_print"),
      cb_query(*this, "cb_query"),
      cb_exit(*this, "cb_exit") {
    set_title("发票清单");
    set_geometry(0, 0, 3680, 1860);

    gb_3.set_geometry(30, 10, 1700, 240);
    for (rt::ui::SingleLineEdit* s : {&sle_dw, &sle_swjg}) {
        s->set_read_only(true);
        s->set_background_color(rt::ui::colors::button_face);
    }
    sle_dw.set_geometry(60, 50, 1640, 80);
    sle_swjg.set_geometry(60, 150, 1640, 80);

    gb_2.set_geometry(1760, 10, 1890, 240);
    st_date.set_text("清单所属期：");
    st_date.set_geometry(1790, 60, 420, 72);
    em_date.set_mask("yyyy-mm");
    em_date.set_geometry(2220, 50, 340, 80);
    em_date.set_tab_order(10);
    em_date.set_select_all_on_focus(true);
    st_path.set_text("清单保存路径：");
    st_path.set_geometry(1790, 160, 420, 72);
    sle_path.set_geometry(2220, 150, 1000, 80);
    sle_path.set_tab_order(20);
    sle_path.set_select_all_on_focus(true);
    cb_look.set_text("浏览[&L]");
    cb_look.set_geometry(3240, 146, 380, 88);
    cb_look.set_tab_order(30);

    gb_1.set_geometry(30, 260, 3620, 1360);
    dw_show.set_geometry(50, 300, 3580, 1300);
    dw_show.set_tab_order(40);
    dw_show.SetDataObject("d_vorel_fpqd");

    // The export is offered to the operator: the button is shown (enabled while the grid holds rows).
    button(cb_yield, "生成发票清单[&Y]", 50, 1730);
    button(cb_print, "打印预览[&V]", 60, 2200);
    button(cb_query, "查询[&Q]", 70, 2670);
    button(cb_exit, "退出[&X]", 80, 3140);

    em_date.getfocus = [this] { em_date.select_all(); };
    cb_query.clicked = [this] { cb_query_clicked(); };
    cb_print.clicked = [this] { cb_print_clicked(); };
    cb_look.clicked = [this] { cb_look_clicked(); };
    cb_yield.clicked = [this] { cb_yield_clicked(); };
    cb_exit.clicked = [this] { Close(); };
}

void w_vorel_list::open() {
    SetRedraw(false);
    if (!rt::ui::place_window_or_report(*this)) return;

    rt::Transaction& sqlca = host::sqlca();
    dw_show.SetTransObject(sqlca);

    // The seller: no condition and no test of the outcome; with no row or several rows the
    // host values stay as they were.
    rt::Value dm, mc, swjg_dm, swjg_mc;
    if (sqlca.select_into("SELECT nsrsbh , xhdwmc , zgswjgdm , ZGSWJGMC FROM QTCYXXXHDW ", {},
                          {&dm, &mc, &swjg_dm, &swjg_mc}) == 0) {
        host::Globals& g = host::g();
        g.gs_xhdw_dm = text_of(dm);
        g.gs_xhdw_mc = text_of(mc);
        g.gs_zgswjg_dm = text_of(swjg_dm);
        g.gs_zgswjg_mc = text_of(swjg_mc);
    }
    const host::Globals& g = host::g();
    sr_xhdw_dm = g.gs_xhdw_dm;
    sr_swjg_dm = g.gs_zgswjg_dm;
    sle_dw.set_text(display_line("开票单位：", g.gs_xhdw_dm, g.gs_xhdw_mc));
    sle_swjg.set_text(display_line("税务机关：", g.gs_zgswjg_dm, g.gs_zgswjg_mc));

    em_date.set_text(rt::format_datetime(rt::DateTime::today(), "yyyy-mm"));
    sle_path.set_text(g.gs_sysdir.value_or(""));

    if (!wf_period()) return;
    em_date.SetFocus();
}

int w_vorel_list::closequery() { return rt::ui::exit_question(host::g().gb_exit); }

bool w_vorel_list::wf_period() {
    const MonthText m = read_month_text(em_date.text());
    if (m.year < first_list_year) {
        rt::ui::MessageBox("出错信息", "请输入的年份应该大于１９５０年！", Icon::Stop, Buttons::OK, 1);
        em_date.SetFocus();
        return false;
    }
    const std::optional<Period> period = month_period(m.year, m.month);
    if (!period) {  // the mask takes any two digits: "2024-13" or "2024-00" is no month
        rt::ui::MessageBox("出错信息", "请输入的月份应该在１到１２之间！", Icon::Stop, Buttons::OK, 1);
        em_date.SetFocus();
        return false;
    }
    d_kprq_qd = period->first;
    d_kprq_zd = period->next;

    dw_show.SetRedraw(false);
    dw_show.Reset();
    auto arg = [](const std::optional<std::string>& s) { return s ? rt::Value(*s) : rt::Value(); };
    const long rows = dw_show.Retrieve(d_kprq_qd, d_kprq_zd, arg(sr_xhdw_dm), arg(sr_swjg_dm),
                                       rt::Value("0"));
    for (rt::ui::Button* b : {&cb_look, &cb_yield, &cb_print}) b->set_enabled(rows >= 1);
    dw_show.SetRedraw(true);
    return true;
}

void w_vorel_list::cb_query_clicked() {
    if (!ask("确认", "是否查询？")) return;
    wf_period();
}

void w_vorel_list::cb_print_clicked() {
    if (dw_show.RowCount() < 1) return;
    const std::string parm = make_list_print_parm(
        {d_kprq_qd, d_kprq_zd, sr_xhdw_dm.value_or(""), sr_swjg_dm.value_or("")});
    rt::ui::Open("w_vorel_list_print", parm);
    em_date.SetFocus();
}

void w_vorel_list::cb_look_clicked() {
    const std::optional<std::string> chosen =
        rt::ui::desktop().folder_dialog("请选择清单保存路径", host::g().gs_sysdir.value_or(""));
    if (!chosen || rt::trim(*chosen).empty()) return;
    sle_path.set_text(*chosen);
    em_date.SetFocus();
}

void w_vorel_list::cb_yield_clicked() {
    if (!ask("提示信息", "是否生成发票清单？")) return;
    const std::string folder = rt::trim(sle_path.text());
    if (folder.empty()) {
        notice("请选择生成发票清单文件保存路径！");
        sle_path.SetFocus();
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        notice("路径 " + folder + " 不存在，请选择正确的文件路径！");
        sle_path.SetFocus();
        return;
    }
    dw_show.AcceptText();
    const long n = dw_show.RowCount();
    if (n < 1) {
        notice("没有数据要生成清单！");
        return;
    }

    PleaseWait wait;
    std::vector<ListRecord> records;
    records.reserve(static_cast<std::size_t>(n));
    for (long row = 1; row <= n; ++row) {
        records.push_back({dw_show.GetItemDateTime(row, "kprq"), dw_show.GetItemString(row, "jddm"),
                           dw_show.GetItemString(row, "jdhm"), dw_show.GetItemDecimal(row, "jshj"),
                           dw_show.GetItemString(row, "nsrsbh"), dw_show.GetItemString(row, "xhdwmc"),
                           dw_show.GetItemString(row, "sfzhm"), dw_show.GetItemString(row, "ghdw")});
    }
    // A control character XML cannot hold (written by another program) would make a list that
    // no reader takes: the export is refused, naming the invoice and the column.
    if (const std::optional<Unlistable> bad = unlistable_text(records)) {
        const ListRecord& r = records[bad->record];
        wait.close();
        const std::string label = rt::dw::field_label(*dw_show.definition(), bad->column);
        failure("发票代码 " + r.jddm.value_or("") + "，号码 " + r.jdhm.value_or("") + " 的" +
                (label.empty() ? std::string("一列") : label) + "含有控制字符（代码 " + std::to_string(bad->code) +
                "），XML 清单文件不能容纳，没有生成清单！");
        return;
    }
    const ListFile list = make_list_file(d_kprq_qd, rt::DateTime::today(), records);
    // The names are made from stored data: only letters and digits of it may reach them.
    if (!list.names_safe()) {
        wait.close();
        failure("纳税人识别号 " + list.seller_id + " 或所属期 " + list.period +
                " 含有字母和数字以外的字符，不能用作发票清单的文件名，没有生成清单！");
        return;
    }
    const std::string list_path = join_path(folder, list.name);
    const std::string crc_path = join_path(folder, list.crc_name);

    // A file that was not written is reported, and no CRC file is made for it: a checksum of
    // an older file of that name would vouch for the wrong list.
    std::string why;
    const std::optional<std::string> bytes = rt::to_gbk(list.text, &why);
    if (!bytes) {
        wait.close();
        failure("发票清单文件 " + list_path + " 生成失败！\r\n\r\n" + why);
        return;
    }
    // The old CRC file goes, on disk, before the new list replaces the old one: a kill or a
    // failure from here on leaves a list without a CRC file, which the tax office refuses
    // visibly, never a list beside the checksum of another.
    if (!remove_durably(folder, list.crc_name, why)) {
        wait.close();
        failure("不能删除旧的发票清单校验文件 " + crc_path + "，没有生成清单！\r\n\r\n" + why);
        return;
    }
    if (!host::f_writefile(list_path, *bytes, &why)) {
        wait.close();
        failure("发票清单文件 " + list_path + " 生成失败！\r\n\r\n" + why);
        return;
    }
    if (after_list_written) after_list_written(list_path, crc_path);
    const std::optional<std::uint32_t> crc = host::call_crccheck(list_path, &why);
    if (!crc) {
        wait.close();
        failure("不能计算发票清单文件的校验值！\r\n\r\n" + why);
        return;
    }
    if (!host::f_writefilestring(crc_path, make_crc_file(list.name, host::f_itoz(*crc)), &why)) {
        wait.close();
        failure("发票清单校验文件 " + crc_path + " 生成失败！\r\n\r\n" + why);
        return;
    }
    wait.close();
    notice("清单生成完毕！");
    em_date.SetFocus();
}

}  // namespace list_export
