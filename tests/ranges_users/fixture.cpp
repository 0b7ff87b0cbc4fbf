/*
 * Runs the manager window on a headless desktop over a fresh database. SetUp prepares desktop,
 * database and globals; open_on then opens the window, enters a page and clears the boxes, so a
 * test sees only what its own steps cause. The SQL helpers work on the global transaction
 * host::sqlca(), which TearDown disconnects after the windows are shut down.
 */
#include "tests/ranges_users/fixture.h"

#include <stdexcept>

#include "common_info/tarnwick.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/support/support.h"

namespace rutest {

void PageTest::SetUp() {
    rt::ui::install_desktop(&desk);
    ASSERT_NO_FATAL_FAILURE(vorel_test::open_fresh_database());
    tarnwick_register();
    host::g().gi_kpdwlx = 1;
}

void PageTest::TearDown() {
    rt::ui::shutdown_windows();
    rt::ui::install_desktop(nullptr);
    // The transaction is global and outlives the test, so faults left in it would reach the next
    // one.
    host::sqlca().faults().clear();
    host::sqlca().disconnect();
    host::reset_globals();
}

w_vorel_cyxxgl& PageTest::open_on(int page) {
    w = dynamic_cast<w_vorel_cyxxgl*>(rt::ui::Open(common_info::manager_class));
    // The function returns a reference, so a fatal ASSERT cannot be used; throwing ends the test
    // before a null window is dereferenced.
    if (!w) throw std::runtime_error("the manager did not stay open");
    w->tab_code.SelectTab(page);
    if (w->tab_code.selected() != page) throw std::runtime_error("the page was not entered");
    clear();
    return *w;
}

void PageTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    ASSERT_EQ(host::sqlca().execute(sql, binds), 0) << host::sqlca().sql_err_text();
}

long PageTest::count(const std::string& table) { return vorel_test::count(table); }

std::optional<std::string> PageTest::text(const std::string& sql,
                                          std::initializer_list<rt::Value> binds) {
    rt::Value v;
    // A failed query, a missing row and a stored null all come back as nullopt, so a caller cannot
    // tell them apart.
    if (host::sqlca().select_into(sql, binds, {&v}) != 0 || v.is_null()) return std::nullopt;
    return v.to_text();
}

void PageTest::add_range(const std::string& jddm, const std::string& from, const std::string& to,
                         const std::string& next, long left, const char* flag) {
    // The total zzs counts both ends: 00000001 to 00000100 gives 100. A null flag pointer is
    // stored as NULL.
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
         "VALUES (?, ?, ?, ?, ?, ?, ?)",
         {rt::Value(jddm), rt::Value(from), rt::Value(to), rt::Value(next),
          rt::Value(std::stol(to) - std::stol(from) + 1), rt::Value(left),
          flag ? rt::Value(flag) : rt::Value()});
}

std::vector<std::string> PageTest::boxes() const { return vorel_test::box_bodies(desk); }

std::vector<std::string> PageTest::box_texts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes()) {
        auto first = b.find(" | ");
        // The search goes on behind the first separator, three characters long, so "A | B | stop"
        // is cut to "A | B".
        auto second = b.find(" | ", first + 3);
        out.push_back(b.substr(0, second));
    }
    return out;
}

void PageTest::type_into(rt::DataWindow& dw, long row, std::string_view column,
                         std::string_view text) {
    vorel_test::type_into(dw, row, column, text);
}

}  // namespace rutest
