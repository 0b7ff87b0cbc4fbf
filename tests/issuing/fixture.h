// The issuing window on a fresh in-memory database, a headless desktop and a fixed clock: a
// range in use, one seller, an operator, and helpers to open the window, fill an invoice that
// passes the pre-print check, and read back what was stored and shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "issuing/w_vorel_fpkj.h"
#include "runtime/text/value.h"
#include "runtime/ui/headless_desktop.h"

namespace issuing_test {

inline constexpr const char* kCode = "122010800111";

class IssuingTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A range of kCode in use (xzbz "1") with its next number, loaded into the globals as the
    // login does.
    void use_range(const std::string& first, const std::string& last, const std::string& next);

    // Opens the window with the answers queued so far (none: OK on the range message).
    w_vorel_fpkj* open();
    // Fills every field the operator fills with values that pass the pre-print check.
    void fill(w_vorel_fpkj& w);
    // Clicks cb_print, answering Yes to "是否打印？".
    void print(w_vorel_fpkj& w);

    // Focus on a column of the entry form, as a click into the field does.
    static void focus(w_vorel_fpkj& w, const std::string& column);
    // Types into a column after deleting what its field shows.
    static void type_over(w_vorel_fpkj& w, const std::string& column, const std::string& text);
    static std::string item(w_vorel_fpkj& w, const std::string& column);

    // The transcript lines starting with "box ", and all lines.
    std::vector<std::string> boxes() const;
    const std::vector<std::string>& lines() const { return desk.lines(); }
    bool saw(const std::string& line) const;

    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    rt::Value scalar(const std::string& sql, std::initializer_list<rt::Value> binds = {});

    rt::ui::HeadlessDesktop desk;
};

// "box 提示信息 | TEXT | question | OK | OK (default)": a notice as the transcript shows it.
std::string notice_line(const std::string& text);

}  // namespace issuing_test
