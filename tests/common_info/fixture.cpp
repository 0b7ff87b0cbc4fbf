/*
 * Builds the surroundings each test runs in and takes them down again. SetUp installs the headless
 * desktop, opens a fresh database and calls tarnwick_register before a test can call open(). The
 * helpers then work on that desktop and on the shared transaction.
 */
#include "tests/common_info/fixture.h"

#include "common_info/tarnwick.h"
#include "host/globals.h"
#include "host/session.h"
#include "tests/support/support.h"

namespace citest {

void ManagerTest::SetUp() {
    rt::ui::install_desktop(&desk);
    ASSERT_NO_FATAL_FAILURE(vorel_test::open_fresh_database());
    tarnwick_register();
    // With 1 the seller page is the list, and an empty table gets no blank record.
    host::g().gi_kpdwlx = 1;
}

void ManagerTest::TearDown() {
    // Windows go first, while the desktop and the connection still exist. The desktop pointer is
    // dropped next because desk dies with the fixture.
    rt::ui::shutdown_windows();
    rt::ui::install_desktop(nullptr);
    host::sqlca().faults().clear();
    host::sqlca().disconnect();
    host::reset_globals();
}

w_vorel_cyxxgl& ManagerTest::open() {
    // A null result and a window of another class both end in the throw.
    auto* w = dynamic_cast<w_vorel_cyxxgl*>(rt::ui::Open(common_info::manager_class));
    if (!w) throw std::runtime_error("the manager did not stay open");
    return *w;
}

void ManagerTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    ASSERT_EQ(host::sqlca().execute(sql, binds), 0) << host::sqlca().sql_err_text();
}

long ManagerTest::count(const std::string& table) { return vorel_test::count(table); }

void ManagerTest::add_seller(const std::string& nsrsbh, const std::string& name) {
    exec("INSERT INTO QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) "
         "VALUES (?, ?, '010-1', '6222', '北京', '工行', '1234567', '国税局', 0.17)",
         {rt::Value(nsrsbh), rt::Value(name)});
}

std::vector<std::string> ManagerTest::boxes() const { return vorel_test::box_bodies(desk); }

void ManagerTest::type_into(rt::DataWindow& dw, long row, std::string_view column,
                            std::string_view text) {
    vorel_test::type_into(dw, row, column, text);
}

std::string focused_name(const rt::ui::Window& w) {
    return w.focused() ? w.focused()->name() : std::string();
}

}  // namespace citest
