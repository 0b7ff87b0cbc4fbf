/*
 * Checks that f_printer_setup returns 1 without a handler and otherwise passes on the same object
 * and flag, returning the handler's result.
 */
#include <gtest/gtest.h>

#include "host/functions.h"
#include "runtime/dw/datawindow.h"

namespace {

TEST(PrinterSetup, ForwardsToTheInstalledHandler) {
    rt::DataWindow dw("dw_print");
    EXPECT_EQ(host::f_printer_setup(dw, true), 1);
    rt::DataWindow* seen = nullptr;
    bool seen_flag = false;
    host::set_printer_setup_handler([&](rt::DataWindow& d, bool flag) {
        seen = &d;
        seen_flag = flag;
        return 0;
    });
    EXPECT_EQ(host::f_printer_setup(dw, true), 0);
    EXPECT_EQ(seen, &dw);
    EXPECT_TRUE(seen_flag);
    // The handler refers to this test's locals, so it must not stay installed.
    host::set_printer_setup_handler(nullptr);
    EXPECT_EQ(host::f_printer_setup(dw, false), 1);
}

}  // namespace
