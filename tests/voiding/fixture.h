// The voiding windows on a fresh in-memory database, a headless desktop and a fixed clock: an
// operator, the unit's seller, and helpers to store invoices and ranges and to read back the
// rows, the range and the operation log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/db/transaction.h"
#include "runtime/text/value.h"
#include "runtime/ui/headless_desktop.h"

namespace voiding_test {

inline constexpr const char* kCode = "122010800111";

class VoidingTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A range of kCode; in use when `xzbz` is "1".
    void add_range(const std::string& first, const std::string& last, const std::string& next,
                   int kyzs, const std::string& xzbz = "1", const std::string& code = kCode);
    // "jdhm/kyzs/xzbz" of the range of kCode starting at `first`.
    std::string range_row(const std::string& first = "00000001");

    // An issued invoice with the given flag (and buyer), as the issuing window stores it.
    void add_invoice(const std::string& number, const std::string& fpbz,
                     const std::string& ghdw = "李四");

    // The operation log, one "code|operation|table|message|user id|user type" per record.
    std::vector<std::string> log();

    std::vector<std::string> boxes() const;
    bool saw(const std::string& line) const;

    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    rt::Value scalar(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    // The columns joined by '|', null as "<null>", of the one invoice kCode + number ("<none>"
    // when there is none; a statement that fails fails the test).
    std::string invoice(const std::string& number, const std::string& columns);

    // Another workstation on a database file: the host's connection moved to a file of its own
    // (`stem` and the process id); hold_write_lock() has a second connection on it take the write
    // lock and hold it until release_write_lock(). close_file_database() ends both and removes the
    // file with its -wal and -shm.
    void use_a_database_file(const std::string& stem);
    void hold_write_lock();
    void release_write_lock();
    void close_file_database();
    // Seconds the action took.
    static double seconds_taken(const std::function<void()>& action);

    rt::ui::HeadlessDesktop desk;

private:
    std::filesystem::path m_file;
    rt::Transaction m_other;
};

// Transcript lines of message boxes with one OK button, answered by default.
std::string ok_box(const std::string& title, const std::string& text, const std::string& icon);
std::string notice_line(const std::string& text);  // "提示信息", question icon

}  // namespace voiding_test
