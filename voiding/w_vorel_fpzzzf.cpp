// The window that voids blank paper forms: the range in use read at open, the void record, its
// check, the store of the record and the advanced range in one transaction, the operation-log
// record and the next form.
#include "voiding/w_vorel_fpzzzf.h"

#include <memory>
#include <optional>
#include <string>

#include "host/failure.h"
#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/entry_behaviours.h"
#include "issuing/number_range.h"
#include "runtime/db/transaction.h"
#include "runtime/text/decimal.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"
#include "voiding/voiding.h"

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

rt::Value value_of(const host::Text& t) { return t ? rt::Value(*t) : rt::Value(); }

void notice(const std::string& text) {
    rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::OK, 1);
}

bool ask(const std::string& text) {
    return rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::YesNo, 2) ==
           rt::ui::answer::yes;
}

void refuse(const std::string& text) {
    rt::ui::MessageBox("错误信息", text, Icon::Stop, Buttons::OK, 1);
}

bool blank(const host::Text& text) { return !text || rt::trim_view(*text).empty(); }

// Digits only, exactly `length` of them.
bool digits_of_length(const host::Text& text, std::size_t length) {
    return text && host::f_isfphm(text) && text->size() == length;
}

// An amount the record may hold: none, or exactly zero.
bool zero_or_null(const std::optional<double>& amount) { return !amount || *amount == 0.0; }

void setup_button(rt::ui::Button& b, const char* text, const char* tag, int tab, int y) {
    b.set_text(text);
    b.set_tag(tag);
    b.set_tab_order(tab);
    b.set_geometry(2962, y, 283, 84);
    b.set_font(rt::ui::Font{"宋体", 9, 400, false, false});
}

}  // namespace

w_vorel_fpzzzf::w_vorel_fpzzzf()
    : rt::ui::Window(class_name_text),
      cb_exit(*this, "cb_exit"),
      cb_next(*this, "cb_next"),
      cb_zf(*this, "cb_zf"),
      dw_show(*this, "dw_show") {
    set_title("作废未开发票");
    set_control_menu(true);
    set_geometry(0, 0, 3301, 1740);

    setup_button(cb_exit, "退出[&X]", "退出机动车销售统一发票作废！", 40, 1468);
    setup_button(cb_next, "下一张[&N]", "作废下一张未开具发票！", 30, 1316);
    setup_button(cb_zf, "作废[&Z]", "作废未开具的机动车销售统一发票！", 20, 1164);
    dw_show.set_geometry(32, 72, 2885, 1496);
    dw_show.set_tag("请输入机动车销售统一发票内容！");
    dw_show.set_tab_order(10);
    dw_show.SetDataObject("d_vorel_fpzzzf");
    // A refused save is reported by the window alone.
    dw_show.dberror = [](int, const std::string&, const std::string&, rt::Buffer, long) { return 1; };

    cb_zf.clicked = [this] { cb_zf_clicked(); };
    cb_next.clicked = [this] { cb_next_clicked(); };
    cb_exit.clicked = [this] { cb_exit_clicked(); };
    for (rt::ui::Button* b : {&cb_zf, &cb_next, &cb_exit})
        b->ue_mousemove = [this](rt::ui::Control& c) { issuing::tooltip_relay(iuo_tooltip, c); };
}

void w_vorel_fpzzzf::open() {
    SetRedraw(false);
    if (!rt::ui::place_window_or_report(*this)) return;

    dw_show.SetTransObject(host::sqlca());
    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{&dw_show, &cb_zf, &cb_next,
                                                                      &cb_exit})
        iuo_tooltip.of_addtool(*c, c->tag(), 0);

    dw_show.InsertRow(0);
    if (!read_range_in_use()) return;

    host::Globals& g = host::g();
    if (g.gs_jdhm == std::optional<std::string>(issuing::used_up_marker)) g.gi_kyzs = 0;
    // The range as read; the only answer is OK.
    issuing::range_notice();

    wf_vorelzzzf_add_row();
    issuing::prefill_seller(dw_show, dw_show.GetRow());

    if (issuing::no_form_left()) issuing::used_up_stop([this] { wf_vorelzzzf_set_state(); });
}

bool w_vorel_fpzzzf::read_range_in_use() {
    host::Globals& g = host::g();
    rt::Transaction& sqlca = host::sqlca();
    g.gs_xzbz.emplace("1");
    rt::Value ll_sum(0);
    if (sqlca.select_into("SELECT COUNT(*) FROM QTYHXXFPHM WHERE xzbz = ?", {value_of(g.gs_xzbz)},
                          {&ll_sum}) != rt::sql_ok) {
        refuse("操作数据库失败！\r\n\r\n" + host::failure_reason(sqlca));
        wf_vorelzzzf_set_state();
        return false;
    }
    const auto no_range = [&] {
        refuse("发票号码信息中没有被选中的发票号码段！");
        wf_vorelzzzf_set_state();
        issuing::open_range_manager();
        return false;
    };
    if (ll_sum.to_integer() < 1) return no_range();
    if (ll_sum.to_integer() > 1) {
        // Which of them is meant cannot be told: no form is voided until the manager has
        // left one range in use.
        refuse("发票号码信息中有多于一条发票号码段被选中！");
        wf_vorelzzzf_set_state();
        return false;
    }

    // Read as the other consuming windows read it, so that the store compares the row as read;
    // the count as stored.
    const host::Load load = host::load_current_range(nullptr, host::FormsLeft::stored);
    if (load == host::Load::Failed) {
        // Going on with whatever range the globals hold would void a form of another range.
        rt::ui::MessageBox("发票号码出错！", host::failure_reason(sqlca), Icon::Stop, Buttons::OK, 1);
        wf_vorelzzzf_set_state();
        return false;
    }
    if (load == host::Load::Missing) return no_range();  // deselected since it was counted
    return true;
}

int w_vorel_fpzzzf::closequery() { return rt::ui::exit_question(host::g().gb_exit); }

bool w_vorel_fpzzzf::wf_vorelzzzf_add_row() {
    const host::Globals& g = host::g();
    const long row = issuing::start_entry_row(dw_show, cb_exit, "t_fpdm", "t_fphm");
    for (const char* column : {"jqbh", "ghdw", "sfzhm", "hgzs", "jkzmsh", "sjdh", "fdjhm", "cjhm"})
        dw_show.SetItem(row, column, rt::Value(""));
    for (const char* column : {"jshj", "zzsse", "cjfy"})
        dw_show.SetItem(row, column, rt::Value(rt::Decimal(0, 2)));
    for (const char* column : {"dw", "xcrs"}) dw_show.SetItem(row, column, rt::Value(""));
    dw_show.SetItem(row, "kpr", value_of(g.gs_yh_mc));
    dw_show.SetItem(row, "fpbz", rt::Value("1"));

    cb_zf.set_enabled(true);
    cb_next.set_enabled(false);
    dw_show.set_enabled(true);
    return true;
}

void w_vorel_fpzzzf::wf_vorelzzzf_set_state() {
    issuing::locked_state({&dw_show, &cb_zf, &cb_next}, cb_exit);
}

bool w_vorel_fpzzzf::wf_vorelzzzf_check_data() {
    dw_show.AcceptText();
    const long row = dw_show.GetRow();
    auto text = [&](const char* column) { return dw_show.GetItemString(row, column); };
    auto missing = [&](const char* column) { return dw_show.GetItem(row, column).is_null(); };
    auto fail = [&](const char* message, Icon icon = Icon::Stop) {
        rt::ui::MessageBox("错误信息", message, icon, Buttons::OK, 1);
        wf_vorelzzzf_set_state();
        return false;
    };

    if (missing("kprq")) return fail("无法正确获取日期！请重新进入本页面！");
    if (missing("kpsj")) return fail("无法正确获取时间！请重新进入本页面！");
    if (!digits_of_length(text("jddm"), 12)) return fail("机打代码长度为１２位数字！请重新进入本页面！");
    if (!digits_of_length(text("jdhm"), 8)) return fail("机打号码长度为８位数字！请重新进入本页面！");

    // The seller and the amounts only for the unit's own seller.
    if (host::g().gi_kpdwlx == 0) {
        const host::Text xhdwmc = text("xhdwmc");
        if (blank(xhdwmc)) return fail("销货单位名称不能为空！请重新进入本页面！");
        dw_show.SetItem(row, "xhdwmc", rt::Value(rt::trim(*xhdwmc)));

        const host::Text nsrsbh = text("nsrsbh");
        const std::size_t nsrsbh_len = nsrsbh ? rt::gbk_width(*nsrsbh) : 0;
        if (!nsrsbh || !host::f_isnsrsbh(nsrsbh) || nsrsbh_len < 15 || nsrsbh_len > 20)
            return fail("纳税人识别号只能是１５－２０位数字或字母！请重新进入本页面！");
        dw_show.SetItem(row, "nsrsbh", rt::Value(rt::upper_ascii(*nsrsbh)));

        const host::Text zgswjg_mc = text("zgswjg_mc");
        if (blank(zgswjg_mc)) return fail("主管税务机关名称不能为空！请重新进入本页面！");
        dw_show.SetItem(row, "zgswjg_mc", rt::Value(rt::trim(*zgswjg_mc)));

        const host::Text zgswjg_dm = text("zgswjg_dm");
        const std::size_t dm_len = zgswjg_dm ? rt::gbk_width(*zgswjg_dm) : 0;
        if (!zgswjg_dm || !host::f_isswjgdm(zgswjg_dm) || (dm_len != 7 && dm_len != 9))
            return fail("主管税务机关代码只能是７或９位数字！请重新进入本页面！");
        dw_show.SetItem(row, "zgswjg_dm", rt::Value(rt::upper_ascii(*zgswjg_dm)));

        if (!zero_or_null(dw_show.GetItemNumber(row, "jshj")))
            return fail("价税合计错误！请重新进入本页面！");
        if (!zero_or_null(dw_show.GetItemNumber(row, "zzsse")))
            return fail("增值税税额错误！请重新进入本页面！");
        if (!zero_or_null(dw_show.GetItemNumber(row, "cjfy")))
            return fail("不含税价错误！请重新进入本页面！");
    }

    const host::Text kpr = text("kpr");
    if (blank(kpr)) return fail("开票人姓名不能为空！", Icon::Question);
    dw_show.SetItem(row, "kpr", rt::Value(rt::trim(*kpr)));
    dw_show.SetItem(row, "zfr", rt::Value(rt::trim(*kpr)));

    if (text("fpbz") != host::Text("1")) return fail("发票标志错误！请重新进入本页面！");
    if (missing("zfrq")) return fail("无法正确获取日期！请重新进入本页面！");
    if (missing("zfsj")) return fail("无法正确获取时间！请重新进入本页面！");
    return true;
}

void w_vorel_fpzzzf::cb_zf_clicked() {
    if (!ask("是否作废此张发票？")) return;
    dw_show.AcceptText();
    const long row = dw_show.GetRow();
    dw_show.SetItem(row, "fpbz", rt::Value("1"));
    // One reading of the clock, so that the void date is the day of the void time.
    const rt::DateTime now = rt::DateTime::now();
    idt_zfdate = now.date();
    idt_zftime = now;
    dw_show.SetItem(row, "zfrq", rt::Value(idt_zfdate));
    dw_show.SetItem(row, "zfsj", rt::Value(idt_zftime));
    dw_show.SetItem(row, "zfr", value_of(host::g().gs_yh_mc));

    if (!wf_vorelzzzf_check_data()) return;

    // The void record, its log record and the advanced range are stored together or not at
    // all; another attempt sends the record again (on the form the database offers now, when it
    // moved). A failure has its own log record, written after the rollback (none after a lock
    // waited for in vain).
    static constexpr const char* done_text = "机动车销售统一发票纸张作废成功！";
    static constexpr const char* failed_text = "机动车销售统一发票纸张作废失败！";
    int failure_code = 0;
    const bool ok = issuing::store_entry_row(
        dw_show, "t_fpdm", "t_fphm", [this] { wf_vorelzzzf_set_state(); },
        issuing::AdvanceRule::blank_void, [] { return voiding::write_void_log(true, done_text, failed_text); },
        &failure_code);
    if (!ok) {
        voiding::write_failed_void_log(failure_code, failed_text);
        return;
    }

    dw_show.set_enabled(false);
    cb_zf.set_enabled(false);
    cb_next.set_enabled(true);
    cb_next.SetFocus();
    notice("发票作废成功！");
}

void w_vorel_fpzzzf::cb_next_clicked() {
    if (!ask("是否作废下一张发票？")) return;
    wf_vorelzzzf_add_row();
    issuing::prefill_seller(dw_show, dw_show.GetRow());
    if (issuing::no_form_left())
        issuing::used_up_stop([this] { wf_vorelzzzf_set_state(); }, this);
}

void w_vorel_fpzzzf::cb_exit_clicked() { Close(); }

namespace voiding {

void register_fpzzzf_window() {
    rt::ui::windows().add(w_vorel_fpzzzf::class_name_text,
                          [] { return std::make_unique<w_vorel_fpzzzf>(); });
}

}  // namespace voiding
