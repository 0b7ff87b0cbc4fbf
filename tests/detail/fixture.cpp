/*
 * Prepares and clears the surroundings of each window test. SetUp registers the windows once, then
 * for every test opens the database, puts desk in place as the desktop, and sets the clock and
 * some host globals; TearDown undoes state that would outlive the fixture object. In between, a
 * test writes rows with store, drives a window, and reads the result from the transcript in desk
 * or from the database with scalar.
 */
#include "tests/detail/fixture.h"

#include <memory>

#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "queries/quillon.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/window.h"
#include "tests/support/support.h"

namespace detail_test {

namespace {

// The host's please-wait window, as far as these windows see it: opened and closed by name.
class PleaseWaitStandIn : public rt::ui::Window {
public:
    PleaseWaitStandIn() : Window("w_public_show") {}
};

}  // namespace

void WindowsTest::SetUp() {
    // SetUp runs for each test, but a function-local static is initialized once per process, so
    // the names are registered a single time.
    static const bool registered = [] {
        bellhaven_register();
        quillon_register();
        if (!rt::ui::windows().contains("w_public_show"))
            rt::ui::windows().add("w_public_show", [] { return std::make_unique<PleaseWaitStandIn>(); });
        return true;
    }();
    (void)registered;
    // A fatal failure inside a helper returns only from that helper; the macro makes SetUp return
    // as well, before the desktop is installed.
    ASSERT_NO_FATAL_FAILURE(vorel_test::open_fresh_database());
    vorel_test::install_headless_desktop(desk);
    vorel_test::install_printer_dialog(desk);
    // Expected texts depend on this day: an invoice without kprq prints 2024-03-20, and the
    // statistics range opens as 2024-03-01 to 2024-03-20.
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 3, 20, 9, 30, 15, 250000));
    host::Globals& g = host::g();
    g.gs_yh_mc = "王开票";
    g.gb_exit = true;
    g.gs_tooltip = "1";
}

void WindowsTest::TearDown() {
    vorel_test::close_headless_desktop(desk);
    host::set_printer_setup_handler(nullptr);
    rt::DateTime::fix_clock(std::nullopt);
    host::sqlca().faults().clear();
}

void WindowsTest::store(const std::string& jdhm, const Columns& columns) {
    std::string names = "jddm, jdhm", marks = "?, ?";
    std::vector<rt::Value> binds = {kCode, jdhm};
    // Name, mark and bind grow together, so each ? meets its own value: fpbz alone gives (jddm,
    // jdhm, fpbz) VALUES (?, ?, ?). Names enter the SQL as text and must be real columns.
    for (const auto& [name, value] : columns) {
        names += ", " + name;
        marks += ", ?";
        binds.push_back(value);
    }
    const std::string sql = "INSERT INTO BDVORELTYFP (" + names + ") VALUES (" + marks + ")";
    ASSERT_EQ(host::sqlca().execute(sql, binds), 0) << sql << ": " << host::sqlca().sql_err_text();
}

// The amounts agree with each other: 100000.00 at 0.17 is 17000.00, together 117000.00.
Columns WindowsTest::normal_invoice() const {
    const rt::DateTime day = *rt::DateTime::make(2024, 3, 5);
    return {
        {"jqbh", "MACHINE01"},  {"kprq", day}, {"kpsj", *rt::DateTime::make(2024, 3, 5, 9, 12, 30)},
        {"skm", "SKM-CODE"},    {"ghdw", "李四"}, {"sfzhm", "220102198001011234"},
        {"xhdwmc", "青山汽车贸易有限公司"}, {"nsrsbh", "110108700000123"},
        {"zgswjg_mc", "海淀区税务局"}, {"zgswjg_dm", "1110108"}, {"dz", "长青路8号"},
        {"dh", "010-62345678"}, {"khyh", "工商银行长青路支行"}, {"zh", "0200001234567890123"},
        {"cpxh", "SV7180E"},    {"cllx", "轿车"}, {"hgzs", "WAC0123456789"}, {"jkzmsh", ""},
        {"cd", "上海"},         {"sjdh", ""}, {"fdjhm", "EA211-0001"}, {"cjhm", "LSVAB4180E2012345"},
        {"cjfy", rt::Decimal::parse("100000.00").value()}, {"zzssl", rt::Decimal::parse("0.17000").value()},
        {"zzsse", rt::Decimal::parse("17000.00").value()}, {"jshj", rt::Decimal::parse("117000.00").value()},
        {"bz", ""},             {"kpr", "王开票"}, {"fpbz", "0"}, {"dw", "1.5"}, {"xcrs", "5"},
    };
}

std::vector<std::string> WindowsTest::boxes() const { return vorel_test::box_lines(desk); }

bool WindowsTest::saw(const std::string& line) const { return vorel_test::saw(desk, line); }

void WindowsTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    vorel_test::exec(sql, binds);
}

rt::Value WindowsTest::scalar(const std::string& sql, std::initializer_list<rt::Value> binds) {
    return vorel_test::scalar(sql, binds);
}

std::string notice_line(const std::string& text) { return vorel_test::notice_line(text); }

std::string stop_line(const std::string& text) {
    return vorel_test::ok_box("错误信息", text, "stop");
}

}  // namespace detail_test
