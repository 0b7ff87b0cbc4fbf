/*
 * Builds the surroundings in which the query windows run without a screen, and reads back what
 * they showed. SetUp registers the window classes once per process, then gives each test a new
 * database, a headless desktop, a fixed clock and a logged-in user; TearDown releases what
 * outlives the test object. Tests store invoices first, then open a window and drive its grid with
 * simulated mouse events. A probe takes the place of the detail window and writes the key it
 * receives into a static list, which links the window to the test.
 */
#include "tests/queries/fixture.h"

#include <memory>

#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "queries/query_frame.h"
#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"
#include "tests/support/support.h"

namespace queries_test {

namespace {

// Stands in for the detail window: it only records the key it was given.
class DetailProbe : public rt::ui::Window {
public:
    // Takes the class name under which the query windows open their detail window, so they reach
    // the probe without knowing it.
    DetailProbe() : rt::ui::Window(queries::detail_class) {}
    // The key arrives in the global message object, so it is copied at once, before another
    // message can replace it. A null stays null in the list.
    void open() override { QueryTest::detail_keys().push_back(rt::ui::message().StringParm); }
};

rt::Value nullable(const std::optional<std::string>& t) { return t ? rt::Value(*t) : rt::Value(); }

}  // namespace

// Static because the probe is created by the window registry and has no pointer to the running
// test. The list lives for the whole process, so SetUp must empty it.
std::vector<std::optional<std::string>>& QueryTest::detail_keys() {
    static std::vector<std::optional<std::string>> keys;
    return keys;
}

void QueryTest::SetUp() {
    // The registry outlasts the single test, while SetUp runs before each one. The static
    // initialiser makes the registration happen only the first time.
    static const bool registered = [] {
        bellhaven_register();  // the buyer list of the combined query form
        EXPECT_EQ(queries::register_query_windows(), "");
        rt::ui::windows().add(queries::detail_class, [] { return std::make_unique<DetailProbe>(); });
        return true;
    }();
    (void)registered;
    // An ASSERT inside the helper only leaves the helper. This wrapper ends SetUp as well, so
    // nothing further is set up on a database that failed to open.
    ASSERT_NO_FATAL_FAILURE(vorel_test::open_fresh_database());
    vorel_test::install_headless_desktop(desk);
    vorel_test::install_printer_dialog(desk);
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 3, 15, 10, 20, 30));
    detail_keys().clear();

    // These values are shared by the whole process, so they are set for each test and do not
    // depend on what the one before left behind.
    host::Globals& g = host::g();
    g.gs_yh_id = "kp01";
    g.gs_yh_mc = "王开票";
    g.gs_jddm = kCodeA;
    g.gb_exit = false;
    g.gs_tooltip = "1";
    g.gs_isenter = "1";
}

void QueryTest::TearDown() {
    vorel_test::close_headless_desktop(desk);
    // The handler and the clock are process-wide too. Left in place, they would carry over into
    // tests that use another fixture.
    host::set_printer_setup_handler(nullptr);
    rt::DateTime::fix_clock(std::nullopt);
}

void QueryTest::add(const Invoice& inv) {
    // One text is bound twice, to kprq and to kpsj. The net amount, rate and tax are the same in
    // every row whatever jshj says, so tests should rely on jshj alone to tell amounts apart.
    const int rc = host::sqlca().execute(
        "INSERT INTO BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, sfzhm, nsrsbh, kpr, fpbz, cjfy, "
        "zzssl, zzsse, jshj) VALUES (?, ?, '499000000001', ?, ?, ?, ?, ?, ?, 100.00, 0.17, 17.00, ?)",
        {nullable(inv.jddm), nullable(inv.jdhm), inv.kprq, inv.kprq, nullable(inv.sfzhm),
         nullable(inv.nsrsbh), nullable(inv.kpr), nullable(inv.fpbz), inv.jshj});
    ASSERT_EQ(rc, 0) << host::sqlca().sql_err_text();
}

void QueryTest::add_standard_invoices() {
    add({.jddm = kCodeA, .jdhm = "00000001", .kprq = "2024-03-01 00:00:00.000000", .jshj = "117.00"});
    add({.jddm = kCodeA, .jdhm = "00000002", .kprq = "2024-03-05 00:00:00.000000", .fpbz = "1",
         .sfzhm = "AB12CD", .jshj = "234.00"});
    // Lies on the last microsecond of 5 March, and the next row on the first moment of 6 March, so
    // a query up to 5 March shows whether the day bound is exact.
    add({.jddm = kCodeA, .jdhm = "00000003", .kprq = "2024-03-05 23:59:59.999999", .fpbz = "2",
         .jshj = "-117.00"});
    // Number 00000002 exists under both codes, so a row is identified only by code and number
    // together.
    add({.jddm = kCodeB, .jdhm = "00000002", .kprq = "2024-03-06 00:00:00.000000", .kpr = "李会计",
         .nsrsbh = "310101987654321", .jshj = "50.00"});
    // The nulls are written out because these fields would otherwise take the defaults of Invoice.
    add({.jddm = kCodeB, .jdhm = "00000005", .kprq = "2024-02-28 00:00:00.000000", .kpr = std::nullopt,
         .sfzhm = std::nullopt, .nsrsbh = std::nullopt, .jshj = "9.00"});
}

std::vector<std::string> QueryTest::keys(const rt::DataWindow& dw) {
    std::vector<std::string> out;
    // Rows count from 1 to RowCount inclusive, so an empty grid gives an empty list.
    for (long r = 1; r <= dw.RowCount(); ++r)
        out.push_back(dw.GetItemString(r, "jddm").value_or("<null>") + "/" +
                      dw.GetItemString(r, "jdhm").value_or("<null>"));
    return out;
}

void QueryTest::heading(rt::DataWindow& dw, const std::string& object) {
    int x = 0, y = 0;
    // Row 0 stands for the heading, which belongs to no row. If the object cannot be found the
    // helper stops here, before it clicks at 0, 0.
    ASSERT_TRUE(dw.object_point(object, 0, x, y)) << object;
    rt::ui::EventScope scope;
    dw.mouse_down(x, y);
    dw.mouse_up(x, y);
}

// Sends the full sequence of a real mouse: a complete first click, then the double-click and its
// release. Handlers for the single click therefore run before the one for the double-click.
void QueryTest::double_click(rt::DataWindow& dw, const std::string& object, long row) {
    int x = 0, y = 0;
    ASSERT_TRUE(dw.object_point(object, row, x, y)) << object << " " << row;
    rt::ui::EventScope scope;
    dw.mouse_down(x, y);
    dw.mouse_up(x, y);
    dw.double_click(x, y);
    dw.mouse_up(x, y);
}

std::vector<std::string> QueryTest::boxes() const { return vorel_test::box_lines(desk); }

std::string error_line(const std::string& text) {
    return vorel_test::ok_box("错误信息", text, "question");
}

std::string notice_line(const std::string& text) { return vorel_test::notice_line(text); }

}  // namespace queries_test
