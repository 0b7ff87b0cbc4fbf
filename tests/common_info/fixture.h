// The manager over a fresh in-memory database with the schema, driven through the headless
// desktop; every window is gone after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common_info/w_vorel_cyxxgl.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace citest {

using common_info::w_vorel_cyxxgl;

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the manager by class name, as the host and the issuing window do.
    w_vorel_cyxxgl& open();

    // Database helpers.
    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    long count(const std::string& table);
    void add_seller(const std::string& nsrsbh, const std::string& name = "销货单位");
    // The transcript's message boxes since the last clear, as "TITLE | TEXT | ICON | BUTTONS |
    // ANSWER".
    std::vector<std::string> boxes() const;
    void clear() { desk.clear_lines(); }

    // Operator input into a grid cell: focus on the cell, then the characters typed.
    void type_into(rt::DataWindow& dw, long row, std::string_view column, std::string_view text);

    rt::ui::HeadlessDesktop desk;
};

// The name of the control holding the focus, or "" for none.
std::string focused_name(const rt::ui::Window& w);

}  // namespace citest
