/*
 * Prepares a window test, drives it and reads back what it did. The database helpers share the
 * host's one connection, so open_fresh_database comes before them; the desktop helpers share the
 * HeadlessDesktop the test owns, from install_headless_desktop to close_headless_desktop. Results
 * are then read as transcript lines or as query text that is the same on both engines.
 */
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace vorel_test {

// Since this resets the host values, set_seller_globals and use_range belong after it. A failed
// ASSERT leaves this function but not its caller, which runs on unless it checks for a fatal
// failure.
void open_fresh_database() {
    host::reset_globals();
    std::string error;
    const std::string target = fresh_database_target();
    ASSERT_TRUE(host::open_database(target, &error)) << error;
}

// The desktop is installed by address, so desk must live until close_headless_desktop. A mismatch
// is recorded as a non-fatal failure and the test goes on.
void install_headless_desktop(rt::ui::HeadlessDesktop& desk) {
    rt::ui::install_desktop(&desk);
    desk.on_mismatch = [](const std::string& reason) { ADD_FAILURE() << reason; };
}

// The windows are shut while the desktop is still installed; it is taken away last.
void close_headless_desktop(rt::ui::HeadlessDesktop& desk) {
    EXPECT_EQ(desk.pending_answers(), 0u) << "answers queued but never asked for";
    rt::ui::shutdown_windows();
    rt::ui::install_desktop(nullptr);
}

// The handler holds a reference to desk, which must therefore live as long as the handler can be
// called.
void install_printer_dialog(rt::ui::HeadlessDesktop& desk) {
    host::set_printer_setup_handler([&desk](rt::DataWindow& dw, bool) {
        return desk.printer_dialog(dw.name()) ? 1 : 0;
    });
}

void set_seller_globals(host::Globals& g) {
    g.gs_xhdw_dm = "220101123456789";
    g.gs_xhdw_mc = "长春汽车贸易有限公司";
    g.gs_dh = "0431-85001234";
    g.gs_zh = "220012345678";
    g.gs_dz = "长春市人民大街100号";
    g.gs_khyh = "工商银行人民大街支行";
    g.gs_zgswjg_dm = "220101001";
    g.gs_zgswjg_mc = "长春市国家税务局";
    g.gd_zzssl = 0.17;
}

void use_range(const std::string& code, const std::string& first, const std::string& last,
               const std::string& next) {
    // Clearing the table first leaves one range to load. The two counts are 10 whatever the span
    // from first to last.
    exec("DELETE FROM QTYHXXFPHM");
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) VALUES (?, ?, ?, ?, ?, ?, '1')",
         {code, first, last, next, 10, 10});
    std::string error;
    ASSERT_EQ(host::load_current_range(&error), host::Load::Loaded) << error;
}

std::vector<std::string> box_lines(const rt::ui::HeadlessDesktop& desk) {
    std::vector<std::string> out;
    for (const std::string& l : desk.lines())
        if (l.rfind("box ", 0) == 0) out.push_back(l);
    return out;
}

std::vector<std::string> box_bodies(const rt::ui::HeadlessDesktop& desk) {
    std::vector<std::string> out;
    // Dropping the 4 characters of the prefix leaves "TITLE | TEXT | ...", so these lines do not
    // compare equal to what ok_box returns; box_lines does for that.
    for (const auto& line : desk.lines())
        if (line.starts_with("box ")) out.push_back(line.substr(4));
    return out;
}

std::string ok_box(const std::string& title, const std::string& text, const std::string& icon) {
    return "box " + title + " | " + text + " | " + icon + " | OK | OK (default)";
}

std::string notice_line(const std::string& text) { return ok_box("提示信息", text, "question"); }

// The whole line must match, and a match anywhere in the transcript counts, including one from an
// earlier step.
bool saw(const rt::ui::HeadlessDesktop& desk, const std::string& line) {
    return std::find(desk.lines().begin(), desk.lines().end(), line) != desk.lines().end();
}

void exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    ASSERT_EQ(host::sqlca().execute(sql, binds), 0) << sql << ": " << host::sqlca().sql_err_text();
}

rt::Value scalar(const std::string& sql, std::initializer_list<rt::Value> binds) {
    rt::Value v;
    // The return code is not looked at, so a null result does not tell a missing row from a failed
    // query.
    host::sqlca().select_into(sql, binds, {&v});
    return v;
}

long count(const std::string& table) {
    rt::Value n;
    host::sqlca().select_into("SELECT COUNT(*) FROM " + table, {}, {&n});
    // No real count is negative, so -1 cannot be mistaken for an empty table.
    return static_cast<long>(n.to_integer(-1));
}

std::string joined(const std::string& sql, std::initializer_list<rt::Value> binds, const std::string& separator) {
    rt::Statement st = host::sqlca().prepare(sql);
    if (!st) {
        ADD_FAILURE() << sql << ": " << host::sqlca().sql_err_text();
        return "";
    }
    st.bind_all(std::vector<rt::Value>(binds));
    std::string out;
    // A flag, not out.empty(), decides on the separator, because the first value may itself be
    // empty: "" and "a" give " a".
    bool first = true;
    int rc;
    // step gives 0 for a row and 100 after the last one; another code is a failure, and the rows
    // read so far are still returned.
    while ((rc = st.step()) == 0) {
        if (!first) out += separator;
        out += st.text(0);
        first = false;
    }
    if (rc != 100) ADD_FAILURE() << sql << ": " << host::sqlca().sql_err_text();
    return out;
}

std::string row_text(const std::string& sql, std::initializer_list<rt::Value> binds) {
    rt::Statement st = host::sqlca().prepare(sql);
    if (!st) {
        ADD_FAILURE() << sql << ": " << host::sqlca().sql_err_text();
        return "<none>";
    }
    st.bind_all(std::vector<rt::Value>(binds));
    const int rc = st.step();
    if (rc != 0) {
        if (rc != 100) ADD_FAILURE() << sql << ": " << host::sqlca().sql_err_text();
        return "<none>";
    }
    std::string out;
    for (int c = 0; c < st.column_count(); ++c) {
        const rt::Value v = st.raw_value(c);
        std::string text = v.to_text("<null>");
        if (v.type() == rt::Value::Type::Decimal) {
            std::int64_t mantissa = v.decimal().mantissa();
            int scale = v.decimal().scale();
            // 100.00 is mantissa 10000 with scale 2, reduced to 1000 and 1, then 100 and 0.
            // Stopping at scale 0 keeps 100 from shrinking to 1.
            for (; scale > 0 && mantissa % 10 == 0; --scale) mantissa /= 10;
            text = rt::Decimal(mantissa, scale).str();
        }
        out += (c ? "|" : "") + text;
    }
    return out;
}

void fail_save_at(int statement) {
    // With 0 the save's own statements run normally and the failure comes at the COMMIT.
    if (statement) host::sqlca().faults().fail_statement(statement, "disk I/O error");
    else host::sqlca().faults().fail_next_commit("disk I/O error");
}

void expect_pending_for_retry(const rt::DataWindow& dw, long deleted, long modified) {
    EXPECT_EQ(dw.DeletedCount(), deleted);
    EXPECT_EQ(dw.ModifiedCount(), modified);
    EXPECT_FALSE(host::sqlca().in_transaction());
    // Cleared last, so that no fault still armed hits the retry.
    host::sqlca().faults().clear();
}

// The keys go to the window, not to the grid, so focus, row and column must be set first to lead
// them to the cell.
void type_into(rt::DataWindow& dw, long row, std::string_view column, std::string_view text) {
    dw.SetFocus();
    dw.SetRow(row);
    dw.SetColumn(column);
    dw.window()->type(text);
}

}  // namespace vorel_test
