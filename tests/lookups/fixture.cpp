/*
 * Gives each test its own headless desktop, reset globals and newly opened database, then drives
 * the manager window through simulated input. A test calls open_page first, because it stores the
 * window that window() and key() work on. The input helpers send clicks and typing to the
 * controls, while table(), rows() and boxes() turn the stored rows, the grid and the message boxes
 * into plain strings for comparison. The desktop and the database connection are shared with the
 * program's own code, so TearDown has to undo what SetUp installed.
 */
#include "tests/lookups/fixture.h"

#include <stdexcept>

#include "common_info/tarnwick.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "schema/schema.h"
#include "tests/support/database.h"

namespace lookuptest {

void LookupTest::SetUp() {
    rt::ui::install_desktop(&desk);
    host::reset_globals();
    std::string error;
    ASSERT_TRUE(host::open_database(vorel_test::fresh_database_target(), &error)) << error;
    tarnwick_register();
    // These values are set after reset_globals, which would otherwise wipe them.
    auto& g = host::g();
    g.gi_kpdwlx = 1;
    g.gi_enteristab = 1;
    g.gs_tooltip = "1";
    g.gb_exit = false;
}

// The windows go first, while the desktop and the connection they may use still exist. Faults are
// cleared so that none set by one test reaches the next. The stored window pointer is not reset,
// so window() and key() need a new open_page afterwards.
void LookupTest::TearDown() {
    rt::ui::shutdown_windows();
    rt::ui::install_desktop(nullptr);
    host::sqlca().faults().clear();
    host::sqlca().disconnect();
    host::reset_globals();
}

list_page& LookupTest::open_page(int index) {
    m_w = dynamic_cast<w_vorel_cyxxgl*>(rt::ui::Open(common_info::manager_class));
    // Failures throw here because the function returns a reference, and the ASSERT macros work
    // only in functions returning void.
    if (!m_w) throw std::runtime_error("the manager did not stay open");
    m_w->tab_code.press(index);
    list_page* p = m_w->tab_code.page(index);
    if (!p || m_w->tab_code.selected() != index) throw std::runtime_error("page not selected");
    // Drops what was logged while opening, so boxes() starts with the test's own actions.
    clear();
    return *p;
}

void LookupTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    ASSERT_EQ(host::sqlca().execute(sql, binds), 0) << host::sqlca().sql_err_text();
}

std::vector<std::string> LookupTest::table(const std::string& table_name) {
    std::vector<std::string> out;
    auto& db = host::sqlca();
    // The table's own columns (the server's tables also have a rowid column), in stored order.
    const schema::Table* t = schema::find_table(table_name);
    if (!t) throw std::runtime_error("no table " + table_name);
    std::string columns;
    // The separator goes before every column but the first, giving "a, b" for two columns.
    for (const schema::Column& c : t->columns) columns += (columns.empty() ? "" : ", ") + std::string(c.name);
    rt::Statement st = db.prepare("SELECT " + columns + " FROM " + table_name + " ORDER BY rowid");
    if (!st) throw std::runtime_error(db.sql_err_text());
    // Any result other than 0 ends the reading, be it the end of the rows or an error.
    while (st.step() == 0) {
        std::string line;
        for (int i = 0; i < st.column_count(); ++i) {
            if (i) line += "/";
            line += st.is_null(i) ? std::string("<null>") : std::string(st.text(i));
        }
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> LookupTest::rows(const rt::DataWindow& dw) {
    std::vector<std::string> out;
    // Grid rows and columns count from 1. A row with no identifier and the name 张三 becomes
    // "<null>/张三".
    for (long r = 1; r <= dw.RowCount(); ++r) {
        std::string line;
        for (int c = 1; c <= dw.column_count(); ++c) {
            if (c > 1) line += "/";
            auto v = dw.GetItemString(r, c);
            line += v ? *v : std::string("<null>");
        }
        out.push_back(line);
    }
    return out;
}

void LookupTest::append(rt::DataWindow& dw, const std::vector<Cell>& cells) {
    const long r = dw.InsertRow(0);
    // Cells count from 0 and columns from 1. A null cell is skipped, not set, so {null, "张三"}
    // writes column 2 only and column 1 stays without a value.
    for (std::size_t c = 0; c < cells.size(); ++c)
        if (cells[c]) dw.SetItem(r, static_cast<int>(c + 1), rt::Value(*cells[c]));
}

std::vector<std::string> LookupTest::boxes() const {
    std::vector<std::string> out;
    for (const auto& line : desk.lines())
        if (line.starts_with("box ")) out.push_back(line.substr(4));
    return out;
}

void LookupTest::click(rt::ui::Button& b) {
    // A button that is disabled or hidden, itself or through its parent, fails the test instead of
    // being clicked.
    ASSERT_TRUE(b.effectively_enabled() && b.effectively_visible()) << b.name() << " not usable";
    b.click();
}

void LookupTest::type_into(rt::DataWindow& dw, long row, std::string_view column,
                           std::string_view text) {
    rt::ui::EventScope scope;
    // The window passes typed text to the control with the focus, so the focus, row and column
    // must be set before typing. The text is left as a pending edit.
    dw.SetFocus();
    dw.SetRow(row);
    dw.SetColumn(column);
    dw.window()->type(text);
}

void LookupTest::key(rt::ui::Key k) { m_w->key(k); }

void LookupTest::row_click(rt::DataWindow& dw, std::string_view object, long row) {
    int x = 0, y = 0;
    ASSERT_TRUE(dw.object_point(object, row, x, y)) << object << " row " << row;
    rt::ui::EventScope scope;
    dw.mouse_down(x, y);
    dw.mouse_up(x, y);
}

void LookupTest::row_double_click(rt::DataWindow& dw, std::string_view object, long row) {
    int x = 0, y = 0;
    ASSERT_TRUE(dw.object_point(object, row, x, y)) << object << " row " << row;
    rt::ui::EventScope scope;
    // The full sequence of a double click: a complete single click, then the second press and its
    // release.
    dw.mouse_down(x, y);
    dw.mouse_up(x, y);
    dw.double_click(x, y);
    dw.mouse_up(x, y);
}

void LookupTest::click_below_rows(rt::DataWindow& dw) {
    const int y = dw.height() - 20;
    long row = -1;
    // Proves that the point 20 units above the lower edge is blank; with enough rows it would hit
    // one of them.
    ASSERT_EQ(dw.object_at(100, y, &row).type, "datawindow");
    ASSERT_EQ(row, 0);
    rt::ui::EventScope scope;
    dw.mouse_down(100, y);
    dw.mouse_up(100, y);
}

}  // namespace lookuptest
