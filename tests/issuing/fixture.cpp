/*
 * Gives each issuing test a fresh database, a scripted desktop and known globals, then drives the
 * window by focus, keys and clicks so that its own checks run. The desktop is the shared state:
 * answers are queued on it before the action that asks, and its transcript is read afterwards. A
 * test may replace the range from SetUp, then opens the window, fills it and prints. TearDown
 * takes back the clock, printer handler and database faults that could reach the next test.
 */
#include "tests/issuing/fixture.h"

#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/window.h"
#include "tests/support/support.h"

namespace issuing_test {

void IssuingTest::SetUp() {
    // The comma expression makes the registration an initialiser, so it runs once per process
    // however many tests follow.
    static const bool registered = (bellhaven_register(), true);
    (void)registered;
    ASSERT_NO_FATAL_FAILURE(vorel_test::open_fresh_database());
    vorel_test::install_headless_desktop(desk);
    vorel_test::install_printer_dialog(desk);
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 3, 5, 9, 30, 15, 250000));

    host::Globals& g = host::g();
    g.gs_yh_id = "kp01";
    g.gs_yh_mc = "王开票";
    g.gi_kpdwlx = 0;
    g.gb_exit = true;
    g.gs_tooltip = "1";
    g.gi_enteristab = 1;
    vorel_test::set_seller_globals(g);
    use_range("00000001", "00000010", "00000001");
}

void IssuingTest::TearDown() {
    vorel_test::close_headless_desktop(desk);
    host::set_printer_setup_handler(nullptr);
    rt::DateTime::fix_clock(std::nullopt);
    host::sqlca().faults().clear();
}

void IssuingTest::use_range(const std::string& first, const std::string& last,
                            const std::string& next) {
    vorel_test::use_range(kCode, first, last, next);
}

w_vorel_fpkj* IssuingTest::open() {
    return dynamic_cast<w_vorel_fpkj*>(rt::ui::Open("w_vorel_fpkj"));
}

void IssuingTest::focus(w_vorel_fpkj& w, const std::string& column) {
    rt::ui::EventScope scope;
    w.dw_show.SetFocus();
    w.dw_show.SetColumn(column);
}

// The first text size only caps the Backspaces, so a field that will not shrink cannot loop
// forever; the empty test stops earlier when one key removes a character of several bytes.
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
    // The total 117.00 splits evenly at the rate of 0.17: 117 / 1.17 is 100 net, with 17 of tax.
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
    // Queued before the click, because the click runs the whole print road; a box that finds no
    // queued answer takes its default.
    desk.queue_answer(rt::ui::Answer::Yes);
    w.cb_print.click();
}

std::vector<std::string> IssuingTest::boxes() const { return vorel_test::box_lines(desk); }

bool IssuingTest::saw(const std::string& line) const { return vorel_test::saw(desk, line); }

void IssuingTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    vorel_test::exec(sql, binds);
}

rt::Value IssuingTest::scalar(const std::string& sql, std::initializer_list<rt::Value> binds) {
    return vorel_test::scalar(sql, binds);
}

std::string notice_line(const std::string& text) { return vorel_test::notice_line(text); }

}  // namespace issuing_test
