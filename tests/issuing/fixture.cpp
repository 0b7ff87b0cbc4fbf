#include "tests/issuing/fixture.h"

#include <algorithm>

#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/window.h"

namespace issuing_test {

void IssuingTest::SetUp() {
    static const bool registered = (bellhaven_register(), true);
    (void)registered;
    host::reset_globals();
    std::string error;
    ASSERT_TRUE(host::open_database(":memory:", &error)) << error;
    rt::ui::install_desktop(&desk);
    desk.on_mismatch = [](const std::string& reason) { ADD_FAILURE() << reason; };
    host::set_printer_setup_handler([this](rt::DataWindow& dw, bool) {
        return desk.printer_dialog(dw.name()) ? 1 : 0;
    });
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 3, 5, 9, 30, 15, 250000));

    host::Globals& g = host::g();
    g.gs_yh_id = "kp01";
    g.gs_yh_mc = "王开票";
    g.gi_kpdwlx = 0;
    g.gb_exit = true;
    g.gs_tooltip = "1";
    g.gi_enteristab = 1;
    g.gs_xhdw_dm = "220101123456789";
    g.gs_xhdw_mc = "长春汽车贸易有限公司";
    g.gs_dh = "0431-85001234";
    g.gs_zh = "220012345678";
    g.gs_dz = "长春市人民大街100号";
    g.gs_khyh = "工商银行人民大街支行";
    g.gs_zgswjg_dm = "220101001";
    g.gs_zgswjg_mc = "长春市国家税务局";
    g.gd_zzssl = 0.17;
    use_range("00000001", "00000010", "00000001");
}

void IssuingTest::TearDown() {
    EXPECT_EQ(desk.pending_answers(), 0u) << "answers queued but never asked for";
    rt::ui::shutdown_windows();
    rt::ui::install_desktop(nullptr);
    host::set_printer_setup_handler(nullptr);
    rt::DateTime::fix_clock(std::nullopt);
    host::sqlca().faults().clear();
}

void IssuingTest::use_range(const std::string& first, const std::string& last,
                            const std::string& next) {
    exec("DELETE FROM QTYHXXFPHM");
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) VALUES (?, ?, ?, ?, ?, ?, '1')",
         {kCode, first, last, next, 10, 10});
    std::string error;
    ASSERT_EQ(host::load_current_range(&error), host::Load::Loaded) << error;
}

w_vorel_fpkj* IssuingTest::open() {
    return dynamic_cast<w_vorel_fpkj*>(rt::ui::Open("w_vorel_fpkj"));
}

void IssuingTest::focus(w_vorel_fpkj& w, const std::string& column) {
    rt::ui::EventScope scope;
    w.dw_show.SetFocus();
    w.dw_show.SetColumn(column);
}

void IssuingTest::type_over(w_vorel_fpkj& w, const std::string& column, const std::string& text) {
    focus(w, column);
    // The form's fields keep their text on entry: the operator deletes it first.
    for (std::size_t n = w.dw_show.GetText().size(); n > 0 && !w.dw_show.GetText().empty(); --n)
        w.key(rt::ui::Key::Backspace);
    w.type(text);
}

std::string IssuingTest::item(w_vorel_fpkj& w, const std::string& column) {
    const rt::Value v = w.dw_show.GetItem(w.dw_show.GetRow(), column);
    return v.is_null() ? "<null>" : v.to_text();
}

void IssuingTest::fill(w_vorel_fpkj& w) {
    const std::pair<const char*, const char*> typed[] = {
        {"ghdw", "李四"},          {"sfzhm", "220102198001011234"}, {"cllx", "轿车"},
        {"cpxh", "捷达FV7160"},    {"cd", "长春"},                 {"hgzs", "WAC12345678"},
        {"fdjhm", "EA211-0001"},   {"cjhm", "LFV2A21K0A3000001"},  {"jshj", "117.00"},
        {"dw", "1.2"},             {"xcrs", "5"},
    };
    for (auto [column, text] : typed) type_over(w, column, text);
    w.key(rt::ui::Key::Tab);
}

void IssuingTest::print(w_vorel_fpkj& w) {
    desk.queue_answer(rt::ui::Answer::Yes);
    w.cb_print.click();
}

std::vector<std::string> IssuingTest::boxes() const {
    std::vector<std::string> out;
    for (const std::string& l : desk.lines())
        if (l.rfind("box ", 0) == 0) out.push_back(l);
    return out;
}

bool IssuingTest::saw(const std::string& line) const {
    return std::find(desk.lines().begin(), desk.lines().end(), line) != desk.lines().end();
}

void IssuingTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    ASSERT_EQ(host::sqlca().execute(sql, binds), 0) << sql << ": " << host::sqlca().sql_err_text();
}

rt::Value IssuingTest::scalar(const std::string& sql, std::initializer_list<rt::Value> binds) {
    rt::Value v;
    host::sqlca().select_into(sql, binds, {&v});
    return v;
}

std::string notice_line(const std::string& text) {
    return "box 提示信息 | " + text + " | question | OK | OK (default)";
}

}  // namespace issuing_test
