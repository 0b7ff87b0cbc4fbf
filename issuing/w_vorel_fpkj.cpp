// The issuing window: opening on the range in use, the entry row, the print road with its one
// store-and-advance transaction, the next invoice and the locked state.
#include "issuing/w_vorel_fpkj.h"

#include <memory>

#include "host/functions.h"
#include "host/globals.h"
#include "issuing/invoice_form.h"
#include "issuing/number_range.h"
#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/desktop.h"

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

// A null text becomes a null Value instead of "", so an operator name that is not set reaches the
// row as null.
rt::Value value_of(const host::Text& t) { return t ? rt::Value(*t) : rt::Value(); }

void notice(const std::string& text) {
    rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::OK, 1);
}

// The last argument makes the second button, No, the default, so a stray Enter neither prints nor
// moves on to another invoice.
bool ask(const std::string& text) {
    return rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::YesNo, 2) ==
           rt::ui::answer::yes;
}

void setup_button(rt::ui::Button& b, const char* text, const char* tag, int tab, int x, int y) {
    b.set_text(text);
    b.set_tag(tag);
    b.set_tab_order(tab);
    b.set_geometry(x, y, 283, 84);
    b.set_font(rt::ui::Font{"宋体", 9, 400, false, false});
}

}  // namespace

// m_entry is the last member the class declares, so the tooltip object, the tool id and the column
// name handed to it exist by then. ii_id_main is still 0 here and gets its value in open().
w_vorel_fpkj::w_vorel_fpkj()
    : rt::ui::Window(class_name_text),
      cb_next(*this, "cb_next"),
      cb_exit(*this, "cb_exit"),
      cb_print(*this, "cb_print"),
      dw_show(*this, "dw_show"),
      dw_print(*this, "dw_print"),
      m_entry(dw_show, iuo_tooltip, ii_id_main, is_colname) {
    set_title("发票开具");
    set_control_menu(true);
    set_geometry(0, 0, 3301, 1740);

    dw_show.set_geometry(46, 72, 2885, 1496);
    dw_show.set_tag("请输入机动车销售统一发票内容！");
    dw_show.set_tab_order(10);
    dw_show.SetDataObject("d_vorel_fpkj");
    setup_button(cb_print, "打印[&P]", "打印机动车销售统一发票！", 20, 2962, 1180);
    dw_print.set_geometry(3026, 72, 174, 112);
    dw_print.set_tab_order(30);
    dw_print.set_visible(false);
    dw_print.SetDataObject(issuing::invoice_form_name);
    setup_button(cb_next, "下一张[&N]", "开具下一张发票！", 40, 2962, 1316);
    setup_button(cb_exit, "退出[&X]", "退出发票开具！", 50, 2962, 1468);

    m_entry.attach();
    cb_print.clicked = [this] { cb_print_clicked(); };
    cb_next.clicked = [this] { cb_next_clicked(); };
    cb_exit.clicked = [this] { cb_exit_clicked(); };
    for (rt::ui::Button* b : {&cb_next, &cb_exit, &cb_print})
        b->ue_mousemove = [this](rt::ui::Control& c) { issuing::tooltip_relay(iuo_tooltip, c); };
}

void w_vorel_fpkj::open() {
    SetRedraw(false);
    if (!rt::ui::place_window_or_report(*this)) return;

    rt::Transaction& sqlca = host::sqlca();
    dw_show.SetTransObject(sqlca);
    dw_print.SetTransObject(sqlca);

    ii_id_main = iuo_tooltip.of_addtool(dw_show, dw_show.tag(), 0);
    iuo_tooltip.of_addtool(cb_print, cb_print.tag(), 0);
    iuo_tooltip.of_addtool(cb_next, cb_next.tag(), 0);
    iuo_tooltip.of_addtool(cb_exit, cb_exit.tag(), 0);

    // Gives the form a blank row to show while the printer dialog and the range question run, or
    // when one of them ends the opening early; start_entry_row() empties the form again before the
    // real row.
    dw_show.InsertRow(0);

    if (host::f_printer_setup(dw_print, true) == 0) {
        wf_vorel_set_state();
        return;
    }

    // False needs no further work here: on Cancel the window has been closed already, and after a
    // failed read the lock has been run.
    if (!issuing::confirm_range_at_open(*this, [this] { wf_vorel_set_state(); })) return;

    // The form is swapped before wf_vorel_add_row(), so that the entry row is built in the form
    // the operator will see; the new data object is then bound to the transaction again.
    if (issuing::seller_list_mode()) {
        dw_show.SetDataObject("d_vorel_fpdkkj");
        dw_show.SetTransObject(sqlca);
    }
    wf_vorel_add_row();
    issuing::prefill_seller(dw_show, dw_show.GetRow());

    if (issuing::no_form_left()) issuing::used_up_stop([this] { wf_vorel_set_state(); });
}

int w_vorel_fpkj::closequery() { return rt::ui::exit_question(host::g().gb_exit); }

bool w_vorel_fpkj::wf_vorel_add_row() {
    const host::Globals& g = host::g();
    const long row = issuing::start_entry_row(dw_show, cb_exit, "t_jddm", "t_jdhm");
    // Empty texts rather than nulls: the MaxBytes test in row_check.cpp refuses a null, while ""
    // passes it with length 0.
    for (const char* column :
         {"jqbh", "ghdw", "sfzhm", "hgzs", "jkzmsh", "sjdh", "fdjhm", "cjhm", "dw", "xcrs"})
        dw_show.SetItem(row, column, rt::Value(""));
    for (const char* column : {"jshj", "zzsse", "cjfy"}) dw_show.SetItem(row, column, rt::Value(0));
    dw_show.SetItem(row, "kpr", value_of(g.gs_yh_mc));
    dw_show.SetItem(row, "fpbz", rt::Value("0"));

    cb_print.set_enabled(true);
    dw_show.set_enabled(true);
    cb_next.set_enabled(false);

    dw_show.ScrollToRow(row);
    dw_show.SetColumn("sfzhm");
    dw_show.SetFocus();
    return true;
}

void w_vorel_fpkj::wf_vorel_set_state() {
    issuing::locked_state({&dw_show, &cb_print, &cb_next}, cb_exit);
}

void w_vorel_fpkj::cb_print_clicked() {
    if (!ask("是否打印？")) return;
    dw_show.AcceptText();
    dw_print.AcceptText();
    if (!wf_vorel_checkdata()) return;
    // Asked before the store: a cancelled dialog locks the window while the row and the range are
    // still unwritten, so no number is used.
    if (host::f_printer_setup(dw_print, true) == 0) {
        wf_vorel_set_state();
        return;
    }
    const long row = dw_show.GetRow();
    // Fills the print form before the store. If the store fails and moves the row to another
    // number, the next click on print comes through here again and refills it.
    wf_vorel_write_data(dw_show, row, dw_print);
    // Copied from the row, not read from the globals, because after a successful store gs_jdhm
    // already holds the next number: with 00000005 stored, the message must name 00000005 while
    // the globals say 00000006.
    const std::string code = dw_show.GetItemString(row, "jddm").value_or("");
    const std::string number = dw_show.GetItemString(row, "jdhm").value_or("");

    // The invoice row and the advanced range row are stored together or not at all; a retry
    // sends the row again (on the form the database offers now, when it moved).
    if (!issuing::store_entry_row(dw_show, "t_jddm", "t_jdhm", [this] { wf_vorel_set_state(); }))
        return;

    host::f_printer_setup(dw_print, true);  // whatever the answer, the form is printed
    notice("准备打印发票，请把发票代码为：" + code + " 和发票号码为：" + number + " 的发票放入打印机中！");
    // The row is committed by now, so a failed print changes only the message: the number stays
    // used and the window goes on to its printed state.
    notice(dw_print.Print() == 1 ? "发票打印成功！" : "发票打印失败！");

    dw_show.set_enabled(false);
    cb_print.set_enabled(false);
    cb_next.set_enabled(true);
    cb_next.SetFocus();
}

void w_vorel_fpkj::cb_next_clicked() {
    if (!ask("是否开具下一张发票？")) return;
    wf_vorel_add_row();
    issuing::prefill_seller(dw_show, dw_show.GetRow());
    // Unlike open(), this passes the window on, so that it is also asked to close. The test
    // follows the new row because wf_vorel_add_row() enables the form and the print button, which
    // the lock must then disable.
    if (issuing::no_form_left()) issuing::used_up_stop([this] { wf_vorel_set_state(); }, this);
}

void w_vorel_fpkj::cb_exit_clicked() { Close(); }

namespace issuing {

void register_fpkj_window() {
    rt::ui::windows().add(w_vorel_fpkj::class_name_text,
                          [] { return std::make_unique<w_vorel_fpkj>(); });
}

}  // namespace issuing
