// A headless desktop installed for each test; every window is gone afterwards.
#pragma once

#include <gtest/gtest.h>

#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { rt::ui::install_desktop(&desk); }
    void TearDown() override {
        rt::ui::shutdown_windows();
        rt::ui::install_desktop(nullptr);
    }
    rt::ui::HeadlessDesktop desk;
};

}  // namespace uitest
