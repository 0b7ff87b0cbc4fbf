// The detail and statistics windows on a fresh in-memory database, a headless desktop and a
// fixed clock, with a stand-in please-wait window whose openings show in the transcript, and
// helpers to store invoices and read what the windows showed.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runtime/text/value.h"
#include "runtime/ui/headless_desktop.h"

namespace detail_test {

inline constexpr const char* kCode = "144001100001";

// One stored invoice: the columns given, everything else null.
using Columns = std::vector<std::pair<std::string, rt::Value>>;

class WindowsTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Inserts an invoice of kCode with this number and these columns.
    void store(const std::string& jdhm, const Columns& columns);
    // A complete normal invoice issued on 2024-03-05, as the issuing window stores it.
    Columns normal_invoice() const;

    // The transcript lines starting with "box ".
    std::vector<std::string> boxes() const;
    bool saw(const std::string& line) const;

    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    rt::Value scalar(const std::string& sql, std::initializer_list<rt::Value> binds = {});

    rt::ui::HeadlessDesktop desk;
};

// "box 提示信息 | TEXT | question | OK | OK (default)".
std::string notice_line(const std::string& text);
// "box 错误信息 | TEXT | stop | OK | OK (default)".
std::string stop_line(const std::string& text);

}  // namespace detail_test
