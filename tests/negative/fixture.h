// The negative-invoice window on a fresh in-memory database, a headless desktop and a fixed
// clock: a range in use, the unit's seller and tax office, an operator, stored originals, and
// helpers to open the window, name an original, print, and read back what was stored.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "negative/w_vorel_fptp.h"
#include "runtime/text/value.h"
#include "runtime/ui/headless_desktop.h"

namespace negative_test {

inline constexpr const char* kCode = "122010800111";      // the range in use
inline constexpr const char* kOrigCode = "122010800100";  // the originals' code

class NegativeTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A range of kCode in use with its next number, loaded into the globals as the login does.
    void use_range(const std::string& first, const std::string& last, const std::string& next);
    // A stored invoice of kOrigCode: 117.00 at 0.17, issued by 张开票 on 2024-01-10.
    void store_original(const std::string& number, const std::string& flag);

    // Opens the window with the answers queued so far (none: OK on the range message).
    w_vorel_fptp* open();
    // Types the original's code and number into the lists and runs the query (Yes).
    void query(w_vorel_fptp& w, const std::string& code, const std::string& number);
    // Clicks cb_print, taking the default Yes of "是否打印？".
    void print(w_vorel_fptp& w);

    static std::string item(w_vorel_fptp& w, const std::string& column);

    std::vector<std::string> boxes() const;
    bool saw(const std::string& line) const;

    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    rt::Value scalar(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    // "jdhm/kyzs/xzbz" of the range row.
    std::string range_row();
    long invoices();

    rt::ui::HeadlessDesktop desk;
};

// "box 提示信息 | TEXT | question | OK | OK (default)".
std::string notice_line(const std::string& text);

}  // namespace negative_test
