// The manager over a fresh in-memory database, opened on one of its lookup pages and driven
// through the headless desktop as an operator would: clicks, typing, keys, answers.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common_info/w_vorel_cyxxgl.h"
#include "runtime/ui/headless_desktop.h"

namespace lookuptest {

using common_info::list_page;
using common_info::w_vorel_cyxxgl;
using Cell = std::optional<std::string>;  // null: never given a value

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the manager and selects the page (2 buyers, 3 brand models, 4 types, 5 origins).
    list_page& open_page(int index);
    w_vorel_cyxxgl& window() { return *m_w; }

    // The table's rows in stored order, columns joined by "/" ("A/甲"), null as "<null>".
    std::vector<std::string> table(const std::string& table_name);
    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});

    // The grid's rows, columns joined by "/" as table() joins them.
    static std::vector<std::string> rows(const rt::DataWindow& dw);
    // Appends a row to the grid as the add would, with the given cells (no edit event).
    static void append(rt::DataWindow& dw, const std::vector<Cell>& cells);

    // The message boxes since the last clear: "TITLE | TEXT | ICON | BUTTONS | ANSWER".
    std::vector<std::string> boxes() const;
    void clear() { desk.clear_lines(); }

    // Operator input.
    void click(rt::ui::Button& b);
    void type_into(rt::DataWindow& dw, long row, std::string_view column, std::string_view text);
    void key(rt::ui::Key k);
    void row_click(rt::DataWindow& dw, std::string_view object, long row);
    void row_double_click(rt::DataWindow& dw, std::string_view object, long row);
    void click_below_rows(rt::DataWindow& dw);

    rt::ui::HeadlessDesktop desk;

private:
    w_vorel_cyxxgl* m_w = nullptr;
};

}  // namespace lookuptest
