// The query windows on a fresh in-memory database with a headless desktop and a fixed clock
// (2024-03-15): a handful of stored invoices of every flag, a probe standing in for the detail
// window that records the key it was opened with, and helpers to read what the windows showed.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/dw/datawindow.h"
#include "runtime/text/value.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace queries_test {

inline constexpr const char* kCodeA = "122010800111";
inline constexpr const char* kCodeB = "133010900222";

// One stored invoice; null texts stay null in the table.
struct Invoice {
    std::optional<std::string> jddm, jdhm;
    std::string kprq;  // the database's text form
    std::optional<std::string> fpbz = "0";
    std::optional<std::string> kpr = "王开票";
    std::optional<std::string> sfzhm = "220102198001011234";
    std::optional<std::string> nsrsbh = "220101123456789";
    std::string jshj = "117.00";
};

class QueryTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    void add(const Invoice& inv);
    // The invoices most tests query:
    //   A/00000001 normal 2024-03-01, A/00000002 void 2024-03-05, A/00000003 negative 2024-03-05
    //   at 23:59:59.999999 (a restored row), B/00000002 normal 2024-03-06 by 李会计,
    //   B/00000005 normal 2024-02-28 with no issuer, no buyer and no seller.
    void add_standard_invoices();

    template <class W>
    W* open(const char* class_name) {
        return dynamic_cast<W*>(rt::ui::Open(class_name));
    }

    // The rows of a grid as "code/number", in the displayed order.
    static std::vector<std::string> keys(const rt::DataWindow& dw);
    // Press and release on a heading object, and a double-click on an object of a row, as the
    // mouse does them.
    static void heading(rt::DataWindow& dw, const std::string& object);
    static void double_click(rt::DataWindow& dw, const std::string& object, long row);

    std::vector<std::string> boxes() const;
    // The keys the detail window was opened with (null: opened without one).
    static std::vector<std::optional<std::string>>& detail_keys();

    rt::ui::HeadlessDesktop desk;
};

// "box TITLE | TEXT | question | OK | OK (default)"
std::string error_line(const std::string& text);
std::string notice_line(const std::string& text);

}  // namespace queries_test
