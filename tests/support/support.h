// Set-up and read-back pieces shared by the window tests: the host's database on a fresh
// database of the test's engine, the headless desktop's transcript and the seller values of the
// host.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/value.h"
#include "tests/support/database.h"

namespace host {
struct Globals;
}
namespace rt {
class DataWindow;
}
namespace rt::ui {
class HeadlessDesktop;
}

namespace vorel_test {

// The host values back to their start and the host's connection opened on a fresh database
// with the schema (fresh_database_target()); a failure is fatal to the test.
void open_fresh_database();

// The desktop installed for the windows; a transcript mismatch fails the test.
void install_headless_desktop(rt::ui::HeadlessDesktop& desk);

// Every queued answer must have been asked for; then the windows are shut and the desktop
// uninstalled.
void close_headless_desktop(rt::ui::HeadlessDesktop& desk);

// The printer set-up handler answers as the desktop's printer dialog does for the grid's name.
void install_printer_dialog(rt::ui::HeadlessDesktop& desk);

// The one seller of the window tests, as the login loads it: number, name, telephone, account,
// address, bank, tax office and the rate 0.17.
void set_seller_globals(host::Globals& g);

// The one range of the table: `code` from `first` to `last`, 10 forms, 10 left, in use (xzbz
// "1"), with its next number; then loaded into the host values as the login does.
void use_range(const std::string& code, const std::string& first, const std::string& last,
               const std::string& next);

// The transcript lines starting with "box ", whole.
std::vector<std::string> box_lines(const rt::ui::HeadlessDesktop& desk);
// The same lines without their "box " prefix.
std::vector<std::string> box_bodies(const rt::ui::HeadlessDesktop& desk);
// "box TITLE | TEXT | ICON | OK | OK (default)": a box with the one button OK as the transcript
// shows it.
std::string ok_box(const std::string& title, const std::string& text, const std::string& icon);
// The notice: ok_box("提示信息", text, "question").
std::string notice_line(const std::string& text);
// True when the transcript holds the line.
bool saw(const rt::ui::HeadlessDesktop& desk, const std::string& line);

// Runs a statement on the host's connection; a failure fails the test, naming the statement.
void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
// The first column of the first row (null when there is none).
rt::Value scalar(const std::string& sql, std::initializer_list<rt::Value> binds = {});
// The number of rows of a table (-1 when the count cannot be read).
long count(const std::string& table);
// The first column of every row, as text, joined by `separator` ("" when there is no row; a
// failure fails the test): what SQLite's group_concat gives, on either engine.
std::string joined(const std::string& sql, std::initializer_list<rt::Value> binds = {},
                   const std::string& separator = " ");
// The columns of the first row joined by '|', each read as the engine holds it: numbers plainly
// without trailing zeros (a numeric 100.00 on the server, 100 on the file: "100"), date-times in
// the file's form, null as "<null>"; "<none>" when there is no row (a failure fails the test).
// For read-backs both engines give the same text for, where `||` would convert per engine.
std::string row_text(const std::string& sql, std::initializer_list<rt::Value> binds = {});

// A save's fault: the n-th statement from now fails with "disk I/O error", or with n 0 the
// next COMMIT.
void fail_save_at(int statement);
// After a save that failed: the grid still holds its `deleted` deleted and `modified` changed
// rows for the retry and no transaction is left open; then the fault hooks are cleared.
void expect_pending_for_retry(const rt::DataWindow& dw, long deleted, long modified);

// Types into a cell: focus on the grid, the row and column made current, then the keys.
void type_into(rt::DataWindow& dw, long row, std::string_view column, std::string_view text);

}  // namespace vorel_test
