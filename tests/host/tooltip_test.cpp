#include "host/tooltip.h"

#include <gtest/gtest.h>

namespace {

struct FakeControl {
    std::string n;
    const std::string& name() const { return n; }
};

TEST(Tooltip, RecordsToolsTipsAndRelays) {
    FakeControl dw{"dw_show"}, print{"cb_print"}, other{"cb_exit"};
    host::uo_tooltip tip;
    const int id_dw = tip.of_addtool(dw, "请输入机动车销售统一发票内容！", 0);
    const int id_print = tip.of_addtool(print, "打印机动车销售统一发票！", 0);
    EXPECT_EQ(id_dw, 1);
    EXPECT_EQ(id_print, 2);

    EXPECT_EQ(tip.of_relaymsg(print), 1);
    ASSERT_NE(tip.current(), nullptr);
    EXPECT_EQ(tip.current()->text, "打印机动车销售统一发票！");
    EXPECT_EQ(tip.of_relaymsg(other), 0);  // not registered: no tip
    EXPECT_EQ(tip.current(), nullptr);

    // The per-column tip of a data window: rectangle, then text, on the data window's own id.
    EXPECT_EQ(tip.of_updatetiprect(dw, id_dw, 10, 20, 110, 44), 1);
    EXPECT_EQ(tip.of_settiptext(dw, id_dw, "购货单位"), 1);
    EXPECT_EQ(tip.tool(id_dw)->text, "购货单位");
    EXPECT_EQ(tip.tool(id_dw)->rect, (host::TipRect{10, 20, 110, 44}));
    // An id that belongs to another control changes nothing.
    EXPECT_EQ(tip.of_settiptext(dw, id_print, "x"), -1);
    EXPECT_EQ(tip.tool(id_print)->text, "打印机动车销售统一发票！");
    EXPECT_EQ(tip.tool_of("dw_show")->id, id_dw);

    using K = host::uo_tooltip::CallKind;
    const auto& calls = tip.calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].kind, K::AddTool);
    EXPECT_EQ(calls[2].kind, K::RelayMsg);
    EXPECT_EQ(calls[2].control, "cb_print");
    EXPECT_EQ(calls[4].kind, K::UpdateTipRect);
    EXPECT_EQ(calls[5].kind, K::SetTipText);
    EXPECT_EQ(calls[5].text, "购货单位");
}

TEST(Tooltip, ControlsAreTheSameByAddressOrByName) {
    FakeControl a{"cb_next"}, b{"cb_next"};  // two windows' buttons of one name
    host::uo_tooltip tip;
    tip.of_addtool(a, "A", 0);
    tip.of_addtool(b, "B", 0);
    tip.of_relaymsg(b);
    EXPECT_EQ(tip.current()->text, "B");
    tip.of_relaymsg(host::ToolRef{"cb_next"});  // by name only: the first of that name
    EXPECT_EQ(tip.current()->text, "A");
}

}  // namespace
