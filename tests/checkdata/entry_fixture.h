// A window with an invoice entry form and the print form, a headless desktop for the message
// boxes, and a row that passes every pre-print rule, for the check and print-form tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/dw/datawindow.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace checktest {

// The entry form's columns with the invoice table's types; every column can be entered, so the
// cursor's column shows where a check sent it.
inline constexpr const char* entry_form = "d_test_invoice_entry";

struct EntryWindow : rt::ui::Window {
    EntryWindow();
    rt::DataWindow dw_show{*this, "dw_show"};
    rt::DataWindow dw_print{*this, "dw_print"};
    rt::ui::Button cb_exit{*this, "cb_exit"};
};

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Replaces the entry form's rows by one sale that passes every rule, with the focus on the
    // exit button and the form's current column bz, so that a cursor move shows.
    void valid_row();

    // Message boxes shown since the last call, as transcript lines.
    std::vector<std::string> boxes();
    rt::Value item(std::string_view column) { return w.dw_show.GetItem(1, column); }
    void set(std::string_view column, const rt::Value& v) { ASSERT_EQ(w.dw_show.SetItem(1, column, v), 1); }

    rt::ui::HeadlessDesktop desk;
    EntryWindow w;
};

}  // namespace checktest
