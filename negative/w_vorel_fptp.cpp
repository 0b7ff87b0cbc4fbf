// The negative-invoice window: opening on the range in use, the lists of original numbers, the
// query and copy of the original, the live rules of the entry form, the print road with its one
// store-and-advance transaction, the next negative invoice and the locked state.
#include "negative/w_vorel_fptp.h"

#include <algorithm>
#include <memory>

#include "host/failure.h"
#include "host/functions.h"
#include "host/globals.h"
#include "issuing/entry_behaviours.h"
#include "issuing/invoice_form.h"
#include "issuing/number_range.h"
#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"
#include "runtime/text/format.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

rt::Value value_of(const host::Text& t) { return t ? rt::Value(*t) : rt::Value(); }

void notice(const std::string& text) {
    rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::OK, 1);
}

// A question whose default answer is given: 1 Yes, 2 No.
bool ask(const char* title, const std::string& text, int default_button) {
    return rt::ui::MessageBox(title, text, Icon::Question, Buttons::YesNo, default_button) ==
           rt::ui::answer::yes;
}

std::string invoice_named(const std::string& code, const std::string& number) {
    return "发票代码为：" + code + "  发票号码为：" + number;
}

void setup(rt::ui::Control& c, const char* text, const char* tag, int tab, int x, int y, int w, int h) {
    c.set_text(text);
    c.set_tag(tag);
    c.set_tab_order(tab);
    c.set_geometry(x, y, w, h);
    c.set_font(rt::ui::Font{"宋体", 9, 400, false, false});
}

void setup_list(rt::ui::DropDownListBox& l, const char* tag, int tab, int x, int w, int h,
                std::size_t limit) {
    setup(l, "", tag, tab, x, 16, w, h);
    l.set_allow_edit(true);
    l.set_limit(limit);
    l.set_select_all_on_focus(true);
    l.set_background_color(rt::ui::colors::window_background);
}

void setup_caption(rt::ui::StaticText& s, const char* text, int x, int w) {
    setup(s, text, "", 0, x, 28, w, 64);
    s.set_text_color(rt::ui::rgb(0, 128, 0));
}

}  // namespace

w_vorel_fptp::w_vorel_fptp()
    : rt::ui::Window(class_name_text),
      dw_query(*this, "dw_query"),
      dw_print(*this, "dw_print"),
      dw_fphm(*this, "dw_fphm"),
      cb_exit(*this, "cb_exit"),
      cb_next(*this, "cb_next"),
      cb_print(*this, "cb_print"),
      cb_query(*this, "cb_query"),
      ddlb_fphm(*this, "ddlb_fphm"),
      st_fphm(*this, "st_fphm"),
      ddlb_fpdm(*this, "ddlb_fpdm"),
      st_fpdm(*this, "st_fpdm"),
      dw_show(*this, "dw_show") {
    set_title("负数发票开具");
    set_control_menu(true);
    set_geometry(0, 0, 3301, 1740);

    dw_query.set_geometry(3003, 296, 155, 108);
    dw_query.set_tab_order(30);
    dw_query.set_visible(false);
    dw_query.SetDataObject("d_vorel_fptp");
    dw_print.set_geometry(3008, 160, 151, 100);
    dw_print.set_tab_order(20);
    dw_print.set_visible(false);
    dw_print.SetDataObject(issuing::invoice_form_name);
    dw_fphm.set_geometry(3003, 28, 155, 108);
    dw_fphm.set_tab_order(20);
    dw_fphm.set_visible(false);
    dw_fphm.SetDataObject("d_vorel_fphm");

    setup(cb_exit, "退出[&X]", "退出负数发票开具！", 40, 2962, 1468, 283, 84);
    setup(cb_next, "下一张[&N]", "开具下一张发票！", 30, 2962, 1316, 283, 84);
    setup(cb_print, "打印[&P]", "打印机动车销售统一发票！", 20, 2962, 1164, 283, 84);
    setup(cb_query, "查询[&Q]", "查询机动车统一发票明细！", 30, 2674, 12, 256, 92);
    // Tab goes from the original's code to its number, and only then on to the form.
    setup_list(ddlb_fphm, "请输入发票号码，长度为８位数字！", 2, 1961, 411, 540, 8);
    setup_caption(st_fphm, "发票号码：", 1646, 288);
    setup_list(ddlb_fpdm, "请输入发票代码，长度为１２位数字！", 1, 1001, 494, 524, 12);
    setup_caption(st_fpdm, "请输入原发票信息：    发票代码：", 73, 946);

    dw_show.set_geometry(46, 116, 2885, 1484);
    dw_show.set_tab_order(10);
    dw_show.SetDataObject("d_vorel_fptp");

    cb_exit.clicked = [this] { cb_exit_clicked(); };
    cb_next.clicked = [this] { cb_next_clicked(); };
    cb_print.clicked = [this] { cb_print_clicked(); };
    cb_query.clicked = [this] { cb_query_clicked(); };
    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
             &cb_exit, &cb_next, &cb_print, &cb_query, &ddlb_fpdm, &ddlb_fphm, &dw_show})
        c->ue_mousemove = [this](rt::ui::Control& control) {
            issuing::tooltip_relay(iuo_tooltip, control);
        };

    dw_show.itemchanged = [this](long row, const std::string& column, const std::string& data) {
        return dw_show_itemchanged(row, column, data);
    };
    dw_show.editchanged = [this](long row, const std::string& column, const std::string& data) {
        dw_show_editchanged(row, column, data);
    };
    dw_show.ue_enterkey = [this] { return issuing::enter_as_tab(dw_show); };
    // The failed store is reported in the window's own words.
    dw_show.dberror = [](int, const std::string&, const std::string&, rt::Buffer, long) { return 1; };
}

void w_vorel_fptp::open() {
    SetRedraw(false);
    // Whatever path the opening takes, the window is drawn once it has ended.
    struct Redraw {
        w_vorel_fptp& w;
        ~Redraw() { w.SetRedraw(true); }
    } redraw{*this};

    if (!rt::ui::place_window_or_report(*this)) {
        // Nothing is bound: only leaving remains.
        wf_vorel_set_state();
        for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{&cb_query, &ddlb_fpdm, &ddlb_fphm})
            c->set_enabled(false);
        return;
    }

    rt::Transaction& sqlca = host::sqlca();
    dw_show.SetTransObject(sqlca);
    dw_fphm.SetTransObject(sqlca);
    dw_print.SetTransObject(sqlca);
    dw_query.SetTransObject(sqlca);

    ii_id_main = iuo_tooltip.of_addtool(dw_show, dw_show.tag(), 0);
    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
             &ddlb_fpdm, &ddlb_fphm, &cb_query, &cb_print, &cb_next, &cb_exit})
        iuo_tooltip.of_addtool(*c, c->tag(), 0);

    const long row = dw_show.InsertRow(0);

    if (host::f_printer_setup(dw_print, true) == 0) {
        wf_vorel_set_state();
        return;
    }

    wf_fphmxx_initialize();
    if (!issuing::confirm_range_at_open(*this, [this] { wf_vorel_set_state(); })) return;

    wf_vorel_add_row();
    issuing::prefill_tax_office(dw_show, row);

    if (issuing::no_form_left()) issuing::used_up_stop([this] { lock_for_want_of_form(); });
}

// This window closes without a question however it is closed, whatever gb_exit holds.
int w_vorel_fptp::closequery() { return 0; }

// ---- Window functions ------------------------------------------------------------------------

void w_vorel_fptp::wf_fphmxx_initialize() {
    const long n = dw_fphm.Retrieve();
    ddlb_fpdm.Reset();
    ddlb_fphm.Reset();
    auto offer = [](rt::ui::DropDownListBox& list, const std::optional<std::string>& value) {
        if (!value) return;
        const auto& items = list.items();
        if (std::find(items.begin(), items.end(), *value) == items.end()) list.AddItem(*value);
    };
    for (long i = 1; i <= n; ++i) {
        offer(ddlb_fpdm, dw_fphm.GetItemString(i, "jddm"));
        offer(ddlb_fphm, dw_fphm.GetItemString(i, "fpqshm"));
    }
}

void w_vorel_fptp::wf_vorel_set_state() {
    issuing::locked_state({&dw_show, &cb_print, &cb_next}, cb_exit);
}

void w_vorel_fptp::lock_for_want_of_form() {
    issuing::locked_state({&dw_show, &dw_print, &cb_print, &cb_next}, cb_exit);
}

bool w_vorel_fptp::wf_vorel_add_row() {
    const host::Globals& g = host::g();
    const long row = issuing::start_entry_row(dw_show, cb_exit, "t_jddm", "t_jdhm");
    for (const char* column : {"jqbh", "ghdw", "sfzhm", "hgzs", "jkzmsh", "sjdh", "fdjhm", "cjhm"})
        dw_show.SetItem(row, column, rt::Value(""));
    for (const char* column : {"jshj", "zzsse", "cjfy"}) dw_show.SetItem(row, column, rt::Value(0));
    for (const char* column : {"dw", "xcrs"}) dw_show.SetItem(row, column, rt::Value(""));
    dw_show.SetItem(row, "kpr", value_of(g.gs_yh_mc));
    dw_show.SetItem(row, "fpbz", rt::Value("2"));

    // Nothing may be printed on a range without a form: the print button waits for one.
    cb_print.set_enabled(!issuing::no_form_left());
    cb_next.set_enabled(false);
    dw_show.set_enabled(true);

    dw_show.ScrollToRow(row);
    dw_show.SetColumn("sfzhm");
    dw_show.SetFocus();
    return true;
}

bool w_vorel_fptp::wf_vorel_write_data() {
    const long row = dw_show.GetRow();
    ::wf_vorel_write_data(dw_show, row, dw_print);
    // What the negative invoice adds to the issuing fill: the remarks, and the code and number
    // again in large type.
    const long p = dw_print.GetRow() > 0 ? dw_print.GetRow() : 1;
    auto text = [&](const char* column) {
        const auto v = dw_show.GetItemString(row, column);
        return v ? rt::trim(*v) : std::string();
    };
    dw_print.SetObjectText("t_fpdm", text("jddm"));
    dw_print.SetObjectText("t_fphm", text("jdhm"));
    dw_print.SetItem(p, "bz", rt::Value(text("bz")));
    return true;
}

// ---- The original ----------------------------------------------------------------------------

std::optional<std::string> w_vorel_fptp::refusal(const std::string& code, const std::string& number,
                                                 const std::optional<std::string>& stored_flag) {
    if (stored_flag == "1") return invoice_named(code, number) + "  的发票已作废！";
    if (stored_flag == "2") return invoice_named(code, number) + "  的发票已经为负数发票！";
    rt::Value reversals;
    if (host::sqlca().select_into(
            "SELECT count(*) FROM BDVORELTYFP WHERE fpbz = '2' AND tpdm = ? AND tphm = ?",
            {rt::Value(code), rt::Value(number)}, {&reversals}) != rt::sql_ok)
        return std::nullopt;
    if (reversals.to_integer() > 0) return invoice_named(code, number) + "  的发票已开具负数发票！";
    return std::string();
}

void w_vorel_fptp::cb_query_clicked() {
    if (!ask("确认信息", "是否查询？", 2)) return;
    const std::string code = ddlb_fpdm.text();
    const std::string number = ddlb_fphm.text();
    if (!host::f_isfphm(code) || rt::gbk_width(code) != 12) {
        rt::ui::MessageBox("出错信息", "原发票代码为12位数字！", Icon::Stop, Buttons::OK, 1);
        ddlb_fpdm.SetFocus();
        return;
    }
    if (!host::f_isfphm(number) || rt::gbk_width(number) != 8) {
        rt::ui::MessageBox("出错信息", "原发票号码为8位数字！", Icon::Stop, Buttons::OK, 1);
        ddlb_fphm.SetFocus();
        return;
    }

    dw_query.SetRedraw(false);
    dw_query.Reset();
    const long found = dw_query.Retrieve(code, number);
    dw_query.SetRedraw(true);
    if (found < 0) return;  // the data window has reported the database error

    const std::optional<std::string> flag =
        found > 0 ? dw_query.GetItemString(1, "fpbz") : std::nullopt;
    if (found > 0 && flag != "0" && flag != "1" && flag != "2") return;  // no flag we know

    const std::optional<std::string> refused = refusal(code, number, flag);
    if (!refused) return;
    if (!refused->empty()) {
        notice(*refused);
        ddlb_fpdm.SetFocus();
        dw_show.set_enabled(false);
        cb_print.set_enabled(false);
        if (dw_show.RowCount() >= 1) {
            dw_show.SetItem(1, "tpdm", rt::Value(""));
            dw_show.SetItem(1, "tphm", rt::Value(""));
        }
        return;
    }

    if (found == 0) {
        ddlb_fpdm.SetFocus();
        wf_vorel_add_row();
        dw_show.SetItem(1, "tpdm", rt::Value(code));
        dw_show.SetItem(1, "tphm", rt::Value(number));
        issuing::prefill_tax_office(dw_show, 1);
        notice(invoice_named(code, number) + "  的发票未开具或不在本系统开具！");
        return;
    }

    // A normal original: copied whole onto the current form, its amounts negated.
    const host::Globals& g = host::g();
    dw_show.set_enabled(true);
    cb_print.set_enabled(!issuing::no_form_left());
    dw_show.Reset();
    dw_query.RowsCopy(1, dw_query.RowCount(), rt::Buffer::Primary, dw_show, 0, rt::Buffer::Primary);
    const long row = 1;
    if (dw_show.GetRow() == 0) dw_show.SetRow(row);
    dw_show.SetItem(row, "tpdm", rt::Value(code));
    dw_show.SetItem(row, "tphm", rt::Value(number));
    dw_show.SetItem(row, "jddm", value_of(g.gs_jddm));
    dw_show.SetItem(row, "jdhm", value_of(g.gs_jdhm));
    dw_show.SetItem(row, "fpbz", rt::Value("2"));
    for (const char* column : {"jshj", "zzsse", "cjfy"})
        if (auto amount = dw_show.GetItemDecimal(row, column)) dw_show.SetItem(row, column, rt::Value(-*amount));
    issuing::prefill_tax_office(dw_show, row);
    // The header names the form the copy will be printed on.
    dw_show.SetObjectText("t_jddm", g.gs_jddm.value_or(""));
    dw_show.SetObjectText("t_jdhm", g.gs_jdhm.value_or(""));
}

// ---- Printing --------------------------------------------------------------------------------

bool w_vorel_fptp::print_allowed() {
    const host::Globals& g = host::g();
    const long row = dw_show.GetRow();
    if (issuing::no_form_left()) {
        notice("发票已用完！");
        wf_vorel_set_state();
        return false;
    }
    // A row prepared before another window consumed the form would take a number that is gone.
    if (dw_show.GetItemString(row, "jddm") != g.gs_jddm || dw_show.GetItemString(row, "jdhm") != g.gs_jdhm) {
        rt::ui::MessageBox("错误信息", "机打号码不是当前发票号码！请重新进入本页面！", Icon::Stop, Buttons::OK, 1);
        wf_vorel_set_state();
        return false;
    }
    const std::string code = dw_show.GetItemString(row, "tpdm").value_or("");
    const std::string number = dw_show.GetItemString(row, "tphm").value_or("");
    rt::Value flag;
    const int rc = host::sqlca().select_into("SELECT fpbz FROM BDVORELTYFP WHERE jddm = ? AND jdhm = ?",
                                             {rt::Value(code), rt::Value(number)}, {&flag});
    std::optional<std::string> refused;
    if (rc == rt::sql_ok || rc == rt::sql_no_row)
        refused = refusal(code, number, flag.is_null() ? std::nullopt : std::optional(flag.to_text()));
    if (!refused) {
        rt::ui::MessageBox("出错信息", "数据保存到数据库过程中失败！\r\n\r\n" + host::failure_reason(host::sqlca()), Icon::Stop,
                           Buttons::OK, 1);
        return false;
    }
    if (!refused->empty()) {
        rt::ui::MessageBox("错误信息", *refused, Icon::Stop, Buttons::OK, 1);
        dw_show.ScrollToRow(row);
        dw_show.SetColumn("tpdm");
        dw_show.SetFocus();
        return false;
    }
    return true;
}

void w_vorel_fptp::cb_print_clicked() {
    if (!ask("提示信息", "是否打印？", 1)) return;
    dw_show.AcceptText();
    dw_print.AcceptText();
    if (!wf_vorel_checkdata()) return;
    if (!print_allowed()) return;
    if (host::f_printer_setup(dw_print, true) == 0) return;
    wf_vorel_write_data();

    const long row = dw_show.GetRow();
    const std::string code = dw_show.GetItemString(row, "jddm").value_or("");
    const std::string number = dw_show.GetItemString(row, "jdhm").value_or("");

    // The negative invoice and the advanced range row are stored together or not at all; a
    // retry sends the row again (on the form the database offers now, when it moved).
    if (!issuing::store_entry_row(dw_show, "t_jddm", "t_jdhm", [this] { lock_for_want_of_form(); }))
        return;

    notice("准备打印发票，请把发票代码为：" + code + " 和发票号码为：" + number + " 的发票放入打印机中！");
    notice(dw_print.Print() == 1 ? "发票打印成功！" : "发票打印失败！");

    dw_show.set_enabled(false);
    cb_print.set_enabled(false);
    ddlb_fpdm.set_text("");
    ddlb_fphm.set_text("");
    cb_next.set_enabled(true);
    cb_next.SetFocus();
}

void w_vorel_fptp::cb_next_clicked() {
    if (!ask("提示信息", "是否开具下一张发票？", 1)) return;
    wf_vorel_add_row();
    const long row = dw_show.GetRow();
    issuing::prefill_seller(dw_show, row);
    if (issuing::no_form_left()) issuing::used_up_stop([this] { lock_for_want_of_form(); }, this);
}

void w_vorel_fptp::cb_exit_clicked() { Close(); }

// ---- Live rules of the entry form ------------------------------------------------------------

namespace {

// A typed number as the windows convert text: what does not read as a number is 0.
rt::Decimal typed_number(const std::string& data) {
    return rt::parse_number_text(data).value_or(rt::Decimal());
}

// The split with a total and a rate other than those stored (the text still being typed).
void split_with(rt::DataWindow& dw, long row, std::optional<rt::Decimal> total,
                std::optional<rt::Decimal> rate) {
    auto split = issuing::split_total(total, rate);
    if (!split) return;
    dw.SetItem(row, "cjfy", split->cjfy);
    dw.SetItem(row, "zzsse", split->zzsse);
}

}  // namespace

void w_vorel_fptp::dw_show_editchanged(long row, const std::string& column, const std::string& data) {
    if (column == "nsrsbh") {
        // Commits the text typed so far: in seller-list mode the seller fills in once it matches.
        dw_show.AcceptText();
        if (!host::f_isnsrsbh(data) && !host::f_iszzjgdm(data)) {
            notice("纳税人识别号只能是9、10(第9位为'-')、15－20位数字或字母！");
            dw_show.SetItem(row, "nsrsbh", host::f_get_nsrsbh(data, 20));
        }
        return;
    }
    // The total and the rate keep their typed text until accepted (then itemchanged turns a
    // positive total negative and a negative rate positive); the split follows every keystroke
    // with those signs already applied.
    // Only a text the field takes: the derived amounts stand empty while it is none ("1,5").
    if ((column == "jshj" || column == "zzssl") && !dw_show.parse_edit(dw_show.GetColumn(), data)) {
        split_with(dw_show, row, std::nullopt, std::nullopt);
    } else if (column == "jshj") {
        const rt::Decimal total = typed_number(data);
        split_with(dw_show, row, total.sign() > 0 ? -total : total, dw_show.GetItemDecimal(row, "zzssl"));
    } else if (column == "zzssl") {
        const rt::Decimal rate = typed_number(data);
        split_with(dw_show, row, dw_show.GetItemDecimal(row, "jshj"), rate.abs());
    }
}

int w_vorel_fptp::dw_show_itemchanged(long row, const std::string& column, const std::string& data) {
    rt::Transaction& sqlca = host::sqlca();
    if (column == "sfzhm") issuing::buyer_lookup(sqlca, dw_show, row, data);
    if (column == "nsrsbh" && issuing::seller_list_mode()) issuing::seller_lookup(sqlca, dw_show, row, data);
    if (column == "jshj" || column == "zzssl" || column == "nsrsbh") {
        dw_show.AcceptText();
        if (column == "jshj") {
            if (auto total = dw_show.GetItemDecimal(row, "jshj"); total && total->to_double() > 0)
                dw_show.SetItem(row, "jshj", rt::Value(-*total));
        } else if (column == "zzssl") {
            if (auto rate = dw_show.GetItemDecimal(row, "zzssl"); rate && rate->to_double() < 0) {
                notice("增值税税率或征收率不能为负数！");
                dw_show.SetItem(row, "zzssl", rt::Value(-*rate));
            }
        }
        const auto total = dw_show.GetItemNumber(row, "jshj");
        if (total && *total != 0) issuing::tax_split(dw_show, row);
    }
    return 0;
}

namespace negative {

void register_fptp() {
    rt::dw::registry().add(fptp_definition());
    rt::ui::windows().add(w_vorel_fptp::class_name_text, [] { return std::make_unique<w_vorel_fptp>(); });
}

}  // namespace negative
