// The window that voids a stored invoice: the look-up by code and number, the check of the row
// about to be voided, the void update in its own transaction and the operation-log record.
#include "voiding/w_vorel_fpsjzf.h"

#include <memory>

#include "host/failure.h"
#include "host/functions.h"
#include "host/globals.h"
#include "issuing/entry_behaviours.h"
#include "issuing/number_range.h"
#include "runtime/db/transaction.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"
#include "voiding/voiding.h"

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

const rt::ui::Font kFont{"宋体", 9, 400, false, false};

// The void of one row by its key. A row that is void already is not written again: a row that
// another workstation voided after this window looked it up keeps its own void date and name,
// and this void takes the failure path.
constexpr const char* kVoidStatement =
    "UPDATE BDVORELTYFP SET fpbz = '1', zfrq = ?, zfsj = ?, zfr = ? "
    "WHERE jddm = ? AND jdhm = ? AND (fpbz IS NULL OR fpbz <> '1')";

rt::Value value_of(const std::optional<std::string>& t) { return t ? rt::Value(*t) : rt::Value(); }

void notice(const std::string& text) {
    rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::OK, 1);
}

// A code or number as the window accepts it: digits only, exactly `length` of them.
bool digits_of_length(const std::optional<std::string>& text, std::size_t length) {
    return text && host::f_isfphm(text) && text->size() == length;
}

bool blank(const std::optional<std::string>& text) { return !text || rt::trim_view(*text).empty(); }

template <class C>
void setup(C& c, const char* text, const char* tag, int tab, rt::dw::Geometry g) {
    c.set_text(text);
    c.set_tag(tag);
    c.set_tab_order(tab);
    c.set_geometry(g.x, g.y, g.width, g.height);
    c.set_font(kFont);
}

}  // namespace

w_vorel_fpsjzf::w_vorel_fpsjzf()
    : rt::ui::Window(class_name_text),
      st_1(*this, "st_1"),
      em_fpdm(*this, "em_fpdm"),
      st_2(*this, "st_2"),
      em_fphm(*this, "em_fphm"),
      cb_query(*this, "cb_query"),
      dw_main(*this, "dw_main"),
      cb_zf(*this, "cb_zf"),
      cb_exit(*this, "cb_exit") {
    set_title("作废已开发票");
    set_control_menu(true);
    set_geometry(0, 0, 3301, 1740);

    setup(st_1, "请输入需要查询的发票信息：   发票代码：", "", 0, {87, 60, 1079, 72});
    setup(em_fpdm, "", "请输入长度为12位数字的发票代码！", 10, {1170, 52, 494, 84});
    em_fpdm.set_mask("############");
    setup(st_2, "发票号码：", "", 0, {1755, 60, 288, 72});
    setup(em_fphm, "", "请输入长度 是8位数字的发票号码！", 20, {2048, 52, 439, 84});
    em_fphm.set_mask("########");
    setup(cb_query, "查询[&Q]", "查询机动车销售统一发票明细！", 30, {2665, 52, 274, 84});
    dw_main.set_geometry(59, 160, 2880, 1416);
    dw_main.set_tag("请输入机动车销售统一发票内容！");
    dw_main.set_tab_order(40);
    dw_main.SetDataObject("d_vorel_fpsjzf");
    setup(cb_zf, "作废[&D]", "作废机动车销售统一发票！", 50, {2962, 1316, 283, 84});
    setup(cb_exit, "退出[&X]", "退出机动车销售统一发票作废！", 60, {2962, 1468, 283, 84});

    for (rt::ui::EditMask* em : {&em_fpdm, &em_fphm}) em->set_select_all_on_focus(true);
    em_fpdm.ue_enterkey = [this] {
        em_fphm.SetFocus();
        return 1;
    };
    em_fphm.ue_enterkey = [this] {
        cb_query_clicked();
        return 1;
    };
    cb_query.clicked = [this] { cb_query_clicked(); };
    cb_zf.clicked = [this] { cb_zf_clicked(); };
    cb_exit.clicked = [this] { cb_exit_clicked(); };
    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{&em_fpdm, &em_fphm, &cb_query,
                                                                      &cb_zf, &cb_exit})
        c->ue_mousemove = [this](rt::ui::Control& m) { issuing::tooltip_relay(iuo_tooltip, m); };
}

void w_vorel_fpsjzf::open() {
    SetRedraw(false);
    if (!rt::ui::place_window_or_report(*this)) return;

    dw_main.SetTransObject(host::sqlca());

    ii_id_main = iuo_tooltip.of_addtool(dw_main, dw_main.tag(), 0);
    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{&em_fpdm, &em_fphm, &cb_query,
                                                                      &cb_zf, &cb_exit})
        iuo_tooltip.of_addtool(*c, c->tag(), 0);

    dw_main.set_enabled(false);
    dw_main.Reset();
    dw_main.InsertRow(0);

    cb_zf.set_enabled(false);
    em_fpdm.set_text("");
    em_fphm.set_text("");
    em_fpdm.SetFocus();
}

int w_vorel_fpsjzf::closequery() { return rt::ui::exit_question(host::g().gb_exit); }

void w_vorel_fpsjzf::cb_query_clicked() {
    const std::string ls_fpdm = em_fpdm.text();
    const std::string ls_fphm = em_fphm.text();
    if (!digits_of_length(ls_fpdm, 12)) {
        rt::ui::MessageBox("出错信息", "发票代码位数固定为１２位！", Icon::Question, Buttons::OK, 1);
        em_fpdm.SetFocus();
        return;
    }
    if (!digits_of_length(ls_fphm, 8)) {
        rt::ui::MessageBox("出错信息", "发票号码位数固定为８位！", Icon::Question, Buttons::OK, 1);
        em_fphm.SetFocus();
        return;
    }

    dw_main.Reset();
    const long ll_row = dw_main.Retrieve(ls_fpdm, ls_fphm);
    if (ll_row < 0) return;  // the data window has reported the database error itself

    const std::string which = "发票代码为：" + ls_fpdm + "  发票号码为：" + ls_fphm;
    if (ll_row == 0) {
        em_fpdm.SetFocus();
        dw_main.Reset();
        dw_main.InsertRow(0);
        dw_main.SetObjectText("t_fpdm", "");
        dw_main.SetObjectText("t_fphm", "");
        notice(which + "  的发票未开具，无法作废对应此张的发票！");
        return;
    }

    const bool already_void = dw_main.GetItemString(1, "fpbz") == std::optional<std::string>("1");
    if (already_void) {
        notice(which + "  的发票已作废！");
        em_fpdm.set_text("");
        em_fphm.set_text("");
        em_fpdm.SetFocus();
        dw_main.set_enabled(false);
        cb_zf.set_enabled(false);
    } else {
        em_fpdm.set_text("");
        em_fphm.set_text("");
        dw_main.set_enabled(true);
        cb_zf.set_enabled(true);
    }
    dw_main.SetObjectText("t_fpdm", ls_fpdm);
    dw_main.SetObjectText("t_fphm", ls_fphm);
}

void w_vorel_fpsjzf::cb_zf_clicked() {
    if (rt::ui::MessageBox("提示信息", "是否作废此张发票？", Icon::Question, Buttons::YesNo, 2) !=
        rt::ui::answer::yes)
        return;
    dw_main.AcceptText();
    const long ll_row = dw_main.GetRow();
    dw_main.SetItem(ll_row, "fpbz", rt::Value("1"));

    // One reading of the clock, so that the void date is the day of the void time.
    const rt::DateTime now = rt::DateTime::now();
    idt_zfdate = now.date();
    idt_zftime = now;
    is_zfr = host::g().gs_yh_mc;
    dw_main.SetItem(ll_row, "zfrq", rt::Value(idt_zfdate));
    dw_main.SetItem(ll_row, "zfsj", rt::Value(idt_zftime));
    dw_main.SetItem(ll_row, "zfr", value_of(is_zfr));

    if (!wf_vorelsjzf_check_data()) return;

    const std::optional<std::string> ls_jddm = dw_main.GetItemString(ll_row, "jddm");
    const std::optional<std::string> ls_jdhm = dw_main.GetItemString(ll_row, "jdhm");

    // The update, its log record and the COMMIT in one transaction: the void and its record are
    // stored together or not at all. It counts only when exactly this row was voided.
    static constexpr const char* done_text = "机动车销售统一发票数据作废成功！";
    static constexpr const char* failed_text = "机动车销售统一发票数据作废失败！";
    rt::Transaction& sqlca = host::sqlca();
    sqlca.set_autocommit(false);
    std::string reason;
    int failure_code = 0;  // the database's, taken before the ROLLBACK
    bool ok = sqlca.execute(kVoidStatement, {rt::Value(idt_zfdate), rt::Value(idt_zftime),
                                             value_of(is_zfr), value_of(ls_jddm),
                                             value_of(ls_jdhm)}) == rt::sql_ok;
    if (!ok) {
        reason = host::failure_reason(sqlca);
        failure_code = sqlca.sql_db_code();
    } else if (sqlca.sql_nrows() != 1) {
        ok = false;
        reason = "发票代码 " + ls_jddm.value_or("") + "，号码 " + ls_jdhm.value_or("") +
                 " 的发票在查询之后已被其他工作站作废或删除。";
    } else if (!voiding::write_void_log(true, done_text, failed_text)) {
        ok = false;
        reason = "写操作日志失败：" + host::failure_reason(sqlca);
        failure_code = sqlca.sql_db_code();
    } else if (sqlca.commit() != rt::sql_ok) {
        ok = false;
        reason = host::failure_reason(sqlca);
        failure_code = sqlca.sql_db_code();
    }
    if (!ok) sqlca.rollback();
    sqlca.set_autocommit(true);

    if (!ok) {
        // The failure has its own record, unless the void waited in vain for a lock.
        voiding::write_failed_void_log(failure_code, failed_text);
        rt::ui::MessageBox("出错信息", "数据保存到数据库过程中失败！\r\n\r\n" + reason +
                                          "\r\n\r\n没有作废任何发票。",
                           Icon::Stop, Buttons::OK, 1);
        return;
    }
    dw_main.ResetUpdate();  // the row on view is stored (its voider shown trimmed)
    cb_zf.set_enabled(false);
    em_fpdm.SetFocus();
    notice("发票作废成功！");
}

void w_vorel_fpsjzf::cb_exit_clicked() { Close(); }

void w_vorel_fpsjzf::wf_vorelsjzf_state_stop() { issuing::locked_state({&dw_main, &cb_zf}, cb_exit); }

void w_vorel_fpsjzf::wf_vorelsjzf_state_normal(rt::DataWindow& dw_win_show, long al_row,
                                               const std::string& as_field) {
    if (al_row == 0) {
        cb_exit.SetFocus();
        return;
    }
    dw_win_show.ScrollToRow(al_row);
    dw_win_show.SetColumn(as_field);
    dw_win_show.SetFocus();
}

bool w_vorel_fpsjzf::wf_vorelsjzf_check_data() {
    dw_main.AcceptText();
    const long row = dw_main.GetRow();
    auto text = [&](const char* column) { return dw_main.GetItemString(row, column); };
    auto missing = [&](const char* column) { return dw_main.GetItem(row, column).is_null(); };

    // Rules 1 to 8 concern values the window read or set itself: a failure locks the window.
    struct Rule {
        bool fails;
        const char* message;
    };
    const Rule rules[] = {
        {missing("kprq"), "无法正确获取日期！请重新进入本页面！"},
        {missing("kpsj"), "无法正确获取时间！请重新进入本页面！"},
        {!digits_of_length(text("jddm"), 12), "机打代码长度为１２位数字！请重新进入本页面！"},
        {!digits_of_length(text("jdhm"), 8), "机打号码长度为８位数字！请重新进入本页面！"},
        {blank(text("ghdw")), "发货人名称不能为空！请重新进入本页面！"},
        {text("fpbz") != std::optional<std::string>("1"), "发票标志错误！请重新进入本页面！"},
        {missing("zfrq"), "无法正确获取日期！请重新进入本页面！"},
        {missing("zfsj"), "无法正确获取时间！请重新进入本页面！"},
    };
    for (const Rule& r : rules) {
        if (!r.fails) continue;
        rt::ui::MessageBox("错误信息", r.message, Icon::Stop, Buttons::OK, 1);
        wf_vorelsjzf_state_stop();
        return false;
    }
    const std::optional<std::string> zfr = text("zfr");
    if (blank(zfr)) {
        rt::ui::MessageBox("错误信息", "作废人姓名不能为空！", Icon::Question, Buttons::OK, 1);
        wf_vorelsjzf_state_normal(dw_main, row, "zfr");
        return false;
    }
    dw_main.SetItem(row, "zfr", rt::Value(rt::trim(*zfr)));
    return true;
}

namespace voiding {

void register_fpsjzf_window() {
    rt::ui::windows().add(w_vorel_fpsjzf::class_name_text,
                          [] { return std::make_unique<w_vorel_fpsjzf>(); });
}

}  // namespace voiding
