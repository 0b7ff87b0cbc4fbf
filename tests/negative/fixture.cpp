/*
 * Prepares the surroundings of a negative-invoice test and drives the window through its controls.
 * SetUp makes the database and desktop, then fills the process-wide globals; a test then stores an
 * original, opens the window and queries that original into the form before checking or printing.
 * Results are read from row 1 of the form, the desktop's recorded lines or SQL.
 */
#include "tests/negative/fixture.h"

#include "common_info/w_vorel_cyxxgl.h"
#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/window.h"
#include "tests/support/support.h"

namespace negative_test {

// The static makes the registrations run once per process, though SetUp runs for each test.
void NegativeTest::SetUp() {
    // The range grid of the manager, not the manager: its open is recorded only.
    static const bool registered = (bellhaven_register(), common_info::register_range_definitions(), true);
    (void)registered;
    ASSERT_NO_FATAL_FAILURE(vorel_test::open_fresh_database());
    vorel_test::install_headless_desktop(desk);
    vorel_test::install_printer_dialog(desk);
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 3, 5, 9, 30, 15, 250000));

    // These globals outlive a test and TearDown does not reset them, so a value a test changed,
    // such as gi_kpdwlx, is set again here.
    host::Globals& g = host::g();
    g.gs_yh_id = "kp01";
    g.gs_yh_mc = "王开票";
    g.gi_kpdwlx = 0;
    g.gb_exit = false;
    g.gs_tooltip = "1";
    g.gi_enteristab = 1;
    vorel_test::set_seller_globals(g);
    use_range("00000001", "00000010", "00000001");
}

void NegativeTest::TearDown() {
    vorel_test::close_headless_desktop(desk);
    host::set_printer_setup_handler(nullptr);
    rt::DateTime::fix_clock(std::nullopt);
    // Drops a fault that was armed but never reached, which could otherwise strike the next test.
    host::sqlca().faults().clear();
}

void NegativeTest::use_range(const std::string& first, const std::string& last, const std::string& next) {
    vorel_test::use_range(kCode, first, last, next);
}

// The three binds fill jddm, jdhm and fpbz. The amounts are stored positive, 100 + 17 = 117.
void NegativeTest::store_original(const std::string& number, const std::string& flag) {
    exec("INSERT INTO BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, skm, ghdw, sfzhm, xhdwmc, nsrsbh, "
         "zgswjg_mc, zgswjg_dm, dz, dh, khyh, zh, cpxh, cllx, hgzs, jkzmsh, cd, sjdh, fdjhm, cjhm, "
         "cjfy, zzssl, zzsse, jshj, kpr, fpbz, dw, xcrs) VALUES (?, ?, '', '2024-01-10 00:00:00.000000', "
         "'2024-01-10 14:20:05.000000', '', '李四', '220102198001011234', '长春汽车贸易有限公司', "
         "'220101123456789', '长春市国家税务局', '220101001', '长春市人民大街100号', '0431-85001234', "
         "'工商银行人民大街支行', '220012345678', '捷达FV7160', '轿车', 'WAC12345678', '', '长春', '', "
         "'EA211-0001', 'LFV2A21K0A3000001', 100, 0.17, 17, 117, '张开票', ?, '1.2', '5')",
         {kOrigCode, number, flag});
}

// The cast gives null when Open returns nothing or another window type, so callers must test the
// result.
w_vorel_fptp* NegativeTest::open() { return dynamic_cast<w_vorel_fptp*>(rt::ui::Open("w_vorel_fptp")); }

// The answer is queued before the click because the question comes up while the click runs.
void NegativeTest::query(w_vorel_fptp& w, const std::string& code, const std::string& number) {
    w.ddlb_fpdm.set_text(code);
    w.ddlb_fphm.set_text(number);
    desk.queue_answer(rt::ui::Answer::Yes);
    w.cb_query.click();
}

void NegativeTest::print(w_vorel_fptp& w) { w.cb_print.click(); }

std::string NegativeTest::item(w_vorel_fptp& w, const std::string& column) {
    const rt::Value v = w.dw_show.GetItem(1, column);
    return v.is_null() ? "<null>" : v.to_text();
}

std::vector<std::string> NegativeTest::boxes() const { return vorel_test::box_lines(desk); }

bool NegativeTest::saw(const std::string& line) const { return vorel_test::saw(desk, line); }

void NegativeTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    vorel_test::exec(sql, binds);
}

rt::Value NegativeTest::scalar(const std::string& sql, std::initializer_list<rt::Value> binds) {
    return vorel_test::scalar(sql, binds);
}

std::string NegativeTest::range_row() {
    return scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM WHERE jddm = ?", {kCode}).to_text();
}

// Stored originals are counted too, so a test must allow for them.
long NegativeTest::invoices() { return long(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer()); }

std::string notice_line(const std::string& text) { return vorel_test::notice_line(text); }

}  // namespace negative_test
