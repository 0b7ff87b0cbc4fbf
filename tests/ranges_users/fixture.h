// The manager over a fresh in-memory database, on its range or users page, driven through the
// headless desktop.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common_info/w_vorel_cyxxgl.h"
#include "runtime/ui/headless_desktop.h"

namespace rutest {

using common_info::w_vorel_cyxxgl;

class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the manager and enters the page (common_info::page_fpqsh or page_administrator).
    w_vorel_cyxxgl& open_on(int page);

    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    long count(const std::string& table);
    // A stored text (null as nullopt) of a single-row query.
    std::optional<std::string> text(const std::string& sql, std::initializer_list<rt::Value> binds = {});

    void add_range(const std::string& jddm, const std::string& from, const std::string& to,
                   const std::string& next, long left, const char* flag);

    // Message boxes since the last clear, as "TITLE | TEXT | ICON | BUTTONS | ANSWER".
    std::vector<std::string> boxes() const;
    // Only "TITLE | TEXT" of each box.
    std::vector<std::string> box_texts() const;
    void clear() { desk.clear_lines(); }

    // The operator puts the cursor into a cell and types.
    void type_into(rt::DataWindow& dw, long row, std::string_view column, std::string_view text);

    rt::ui::HeadlessDesktop desk;
    w_vorel_cyxxgl* w = nullptr;
};

}  // namespace rutest
