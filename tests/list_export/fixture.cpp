/*
 * Gives each list test a clean world and takes it apart again. SetUp builds the desktop and the
 * database first, then the window and print registrations, the clock, a new folder and last the
 * host globals, one of which needs that folder's path. The row helpers write through the host's
 * shared transaction, so a window opened later in the same test finds those rows. TearDown resets
 * that shared state so that nothing leaks into the next test.
 */
#include "tests/list_export/fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "common_info/tarnwick.h"
#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/print/print.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"
#include "tests/support/support.h"

namespace lxtest {

namespace {

// The host's please-wait window as far as the windows see it: a class that opens and closes.
class PleaseWaitStandIn : public rt::ui::Window {
public:
    PleaseWaitStandIn() : Window("w_public_show") {}
};

}  // namespace

void ListTest::SetUp() {
    vorel_test::install_headless_desktop(desk);
    ASSERT_NO_FATAL_FAILURE(vorel_test::open_fresh_database());
    tarnwick_register();
    rt::print::install_print_handler();
    vorel_test::install_printer_dialog(desk);
    // TearDown leaves the window registry alone, so from the second test on the name is already
    // there and must not be added again.
    if (!rt::ui::windows().contains("w_public_show"))
        rt::ui::windows().add("w_public_show", [] { return std::make_unique<PleaseWaitStandIn>(); });
    // The windows take today from this clock: a list window opens on 2006-12 and its export is
    // dated 2006-12-15.
    rt::DateTime::fix_clock(rt::DateTime::make(2006, 12, 15, 10, 20, 30, 123456));

    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and folder
    // may be set only after it succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "list-export-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;

    host::Globals& g = host::g();
    g.gb_exit = false;
    g.gs_tooltip = "1";
    g.gs_sysdir = folder.string();
    g.gs_jddm = kCode;
    g.gs_fpzzhm = "00000050";
}

void ListTest::TearDown() {
    vorel_test::close_headless_desktop(desk);
    host::set_printer_setup_handler(nullptr);
    rt::DateTime::fix_clock(std::nullopt);
    host::sqlca().faults().clear();
    host::sqlca().disconnect();
    host::reset_globals();
    // With an error code a failed removal cannot throw out of TearDown. If SetUp stopped before
    // folder was set, the path is empty and nothing is removed.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// A failed assertion returns from this helper only; the calling test is marked as failed but runs
// on.
void ListTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    ASSERT_EQ(host::sqlca().execute(sql, binds), 0) << host::sqlca().sql_err_text();
}

rt::Value ListTest::scalar(const std::string& sql, std::initializer_list<rt::Value> binds) {
    return vorel_test::scalar(sql, binds);
}

void ListTest::add_seller(const std::string& nsrsbh, const std::string& office) {
    exec("INSERT INTO QTCYXXXHDW (nsrsbh, xhdwmc, zgswjgdm, zgswjgmc, zzssl) VALUES (?, ?, ?, ?, 0.17)",
         {rt::Value(nsrsbh), rt::Value("长春汽车贸易有限公司"), rt::Value(office),
          rt::Value("长春市国家税务局")});
}

void ListTest::store(const Invoice& inv) {
    // Both date texts must parse, since the results are dereferenced unchecked. The rt::Value
    // members are bound as they are, so a default rt::Value() stores a null.
    exec("INSERT INTO BDVORELTYFP (jddm, jdhm, kprq, kpsj, fpbz, jshj, nsrsbh, zgswjg_dm, xhdwmc, "
         "sfzhm, ghdw) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {rt::Value(inv.jddm), rt::Value(inv.jdhm), rt::Value(*rt::DateTime::parse(inv.kprq)),
          rt::Value(*rt::DateTime::parse(inv.kpsj)), rt::Value(inv.fpbz), inv.jshj, inv.nsrsbh,
          inv.zgswjg_dm, inv.xhdwmc, inv.sfzhm, inv.ghdw});
}

std::vector<std::string> ListTest::boxes() const { return vorel_test::box_bodies(desk); }

bool ListTest::saw(const std::string& line) const { return vorel_test::saw(desk, line); }

// Binary mode keeps each carriage return as stored. A file that cannot be opened reads as an empty
// string.
std::string ListTest::read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string notice(const std::string& text, const std::string& title) {
    return title + " | " + text + " | question | OK | OK (default)";
}

}  // namespace lxtest
