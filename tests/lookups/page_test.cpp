// The lookup pages at work: adding, deleting, saving, the selection, Enter and the tooltips.
#include "host/globals.h"
#include "runtime/ui/window.h"
#include "tests/lookups/fixture.h"

namespace lookuptest {
namespace {

using common_info::page_cd;
using common_info::page_cllx;
using common_info::page_cpxh;
using common_info::page_ghdw;
using rt::ui::Answer;
using rt::ui::Key;

std::string question(const std::string& text, const char* answer) {
    return std::string("确认 | ") + text + " | question | YesNo | " + answer;
}

class LookupPages : public LookupTest {};

TEST_F(LookupPages, AddAfterAFailingCheckInsertsNothing) {
    list_page& p = open_page(page_cpxh);
    click(p.cb_add);
    EXPECT_EQ(p.dw.RowCount(), 1);
    EXPECT_EQ(p.gb.text(), "数量：1");
    EXPECT_TRUE(p.cb_selectall.enabled());
    EXPECT_TRUE(p.cb_del.enabled());
    EXPECT_FALSE(p.cb_save.enabled());
    EXPECT_TRUE(boxes().empty());

    click(p.cb_add);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "错误信息 | 厂牌型号不能为空！ | question | OK | OK (default)"});
    EXPECT_EQ(p.dw.RowCount(), 1);
    EXPECT_EQ(p.gb.text(), "数量：1");
    EXPECT_TRUE(table("QTCYXXCPXH").empty());
}

// Delete without a selection takes the current row and keeps it selected on No; select-all
// and delete of several rows asks for the selection; a save after deletions alone writes them.
TEST_F(LookupPages, DeleteAndDeletionsOnlySave) {
    for (const char* t : {"轿车", "客车", "货车"}) exec("INSERT INTO QTCYXXCLLX VALUES (?)", {t});
    list_page& p = open_page(page_cllx);
    ASSERT_EQ(p.gb.text(), "数量：3");
    row_click(p.dw, "cllx", 2);

    desk.queue_answer(Answer::No);
    click(p.cb_del);
    EXPECT_EQ(boxes(), std::vector<std::string>{question("是否删除当前记录？", "No")});
    EXPECT_EQ(p.dw.RowCount(), 3);
    EXPECT_TRUE(p.dw.IsSelected(2));
    EXPECT_FALSE(p.dw.IsSelected(1) || p.dw.IsSelected(3));
    EXPECT_EQ(p.cb_selectall.text(), "取消[&C]");
    EXPECT_FALSE(p.cb_save.enabled());

    click(p.cb_selectall);  // clears that selection
    EXPECT_EQ(p.dw.GetSelectedRow(0), 0);
    click(p.cb_selectall);  // selects all three
    clear();
    desk.queue_answer(Answer::Yes);
    click(p.cb_del);
    EXPECT_EQ(boxes(), std::vector<std::string>{question("是否删除所选记录？", "Yes")});
    EXPECT_EQ(p.dw.RowCount(), 0);
    EXPECT_EQ(p.gb.text(), "数量：0");
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");
    EXPECT_FALSE(p.cb_selectall.enabled());
    EXPECT_FALSE(p.cb_del.enabled());
    EXPECT_TRUE(p.cb_save.enabled());
    EXPECT_EQ(table("QTCYXXCLLX").size(), 3u);  // nothing reaches the table before the save

    clear();
    click(p.cb_save);
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"提示 | 车辆类型信息保存成功！ | question | OK | OK (default)"});
    EXPECT_TRUE(table("QTCYXXCLLX").empty());
    EXPECT_FALSE(p.cb_save.enabled());
    EXPECT_TRUE(window().b_save);
}

TEST_F(LookupPages, DoubleClickDeletesThatRowAfterConfirmation) {
    for (const char* o : {"北京", "上海", "广州", "深圳", "天津"})
        exec("INSERT INTO QTCYXXCD VALUES (?)", {o});
    list_page& p = open_page(page_cd);
    click(p.cb_selectall);

    row_double_click(p.dw, "cd_t", 0);  // the heading: no row, no question
    EXPECT_TRUE(boxes().empty());

    desk.queue_answer(Answer::Yes);
    row_double_click(p.dw, "cd", 2);
    EXPECT_EQ(boxes(), std::vector<std::string>{question("是否删除当前记录？", "Yes")});
    EXPECT_EQ(rows(p.dw), (std::vector<std::string>{"北京", "广州", "深圳", "天津"}));
    EXPECT_EQ(p.gb.text(), "数量：4");
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");
    EXPECT_TRUE(p.cb_selectall.enabled() && p.cb_del.enabled() && p.cb_save.enabled());

    click(p.cb_save);
    EXPECT_EQ(table("QTCYXXCD"), (std::vector<std::string>{"北京", "广州", "深圳", "天津"}));
}

// Select-all is a toggle whose caption is its state; a click on no row clears the selection,
// a click on a row leaves it.
TEST_F(LookupPages, SelectAllToggleAndClicks) {
    for (const char* m : {"捷达", "宝来", "速腾"}) exec("INSERT INTO QTCYXXCPXH VALUES (?)", {m});
    list_page& p = open_page(page_cpxh);
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");

    click(p.cb_selectall);
    EXPECT_EQ(p.cb_selectall.text(), "取消[&C]");
    EXPECT_TRUE(p.dw.IsSelected(1) && p.dw.IsSelected(2) && p.dw.IsSelected(3));
    row_click(p.dw, "cpxh", 2);
    EXPECT_TRUE(p.dw.IsSelected(1) && p.dw.IsSelected(2) && p.dw.IsSelected(3));
    EXPECT_EQ(p.dw.GetRow(), 2);
    click_below_rows(p.dw);
    EXPECT_EQ(p.dw.GetSelectedRow(0), 0);
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");

    click(p.cb_selectall);
    click(p.cb_selectall);
    EXPECT_EQ(p.dw.GetSelectedRow(0), 0);
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");
    // None of it is an edit.
    EXPECT_FALSE(p.cb_save.enabled());
    EXPECT_TRUE(window().b_save);
}

// Enter acts as Tab, except in the name column of the last buyer row, where it runs the add.
TEST_F(LookupPages, EnterOnTheLastBuyerNameAdds) {
    exec("INSERT INTO QTCYXXGHDW VALUES ('110', '甲'), ('120', '乙')");
    list_page& p = open_page(page_ghdw);
    p.dw.ScrollToRow(1);
    p.dw.SetColumn("ghdw");
    p.dw.SetFocus();

    key(Key::Enter);  // name of row 1: Tab to the next row
    EXPECT_EQ(p.dw.RowCount(), 2);
    EXPECT_EQ(p.dw.GetRow(), 2);
    EXPECT_EQ(p.dw.GetColumnName(), "sfzhm");
    key(Key::Enter);  // identifier of the last row: Tab to its name
    EXPECT_EQ(p.dw.GetRow(), 2);
    EXPECT_EQ(p.dw.GetColumnName(), "ghdw");
    EXPECT_EQ(p.dw.RowCount(), 2);

    key(Key::Enter);  // name of the last row: a new row
    EXPECT_EQ(p.dw.RowCount(), 3);
    EXPECT_EQ(p.dw.GetRow(), 3);
    EXPECT_EQ(p.dw.GetColumnName(), "sfzhm");
    EXPECT_EQ(p.gb.text(), "数量：3");
    EXPECT_TRUE(boxes().empty());

    // With the new row still empty, Enter on its name runs the check and adds nothing.
    p.dw.SetColumn("ghdw");
    key(Key::Enter);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("身份证号码/组织机构代码只能是"), std::string::npos);
    EXPECT_EQ(p.dw.RowCount(), 3);
}

TEST_F(LookupPages, EnterNeverAddsOnOneColumnPagesAndDoesNothingWithTheOptionOff) {
    for (int page : {page_cpxh, page_cllx, page_cd}) {
        SCOPED_TRACE(page);
        list_page& p = open_page(page);
        click(p.cb_add);
        type_into(p.dw, 1, p.list.config.first_column, "X");
        key(Key::Enter);
        EXPECT_EQ(p.dw.RowCount(), 1);
        EXPECT_TRUE(boxes().empty());
        TearDown();
        SetUp();
    }

    host::g().gi_enteristab = 0;
    exec("INSERT INTO QTCYXXGHDW VALUES ('110', '甲')");
    list_page& p = open_page(page_ghdw);
    p.dw.ScrollToRow(1);
    p.dw.SetColumn("ghdw");
    p.dw.SetFocus();
    key(Key::Enter);
    EXPECT_EQ(p.dw.RowCount(), 1);
    EXPECT_EQ(p.dw.GetColumnName(), "ghdw");
}

// A changed key is saved as the row under its new key, the old row gone.
TEST_F(LookupPages, ChangedKeyReplacesTheStoredRow) {
    exec("INSERT INTO QTCYXXGHDW VALUES ('110', '甲'), ('120', '乙')");
    list_page& p = open_page(page_ghdw);
    {
        rt::ui::EventScope scope;
        p.dw.SetFocus();
        p.dw.ScrollToRow(1);
        p.dw.SetColumn("sfzhm");
        p.dw.SetText(" 130 ");
    }
    EXPECT_TRUE(p.cb_save.enabled());
    EXPECT_FALSE(window().b_save);
    click(p.cb_save);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "提示 | 购货单位（人）信息保存成功！ | question | OK | OK (default)"});
    EXPECT_EQ(table("QTCYXXGHDW"), (std::vector<std::string>{"130/甲", "120/乙"}));

}

// Mouse moves over the buttons and the grid reach the tooltip object only while gs_tooltip is
// "1"; the hint text and the count box relay nothing.
TEST_F(LookupPages, TooltipRelay) {
    struct Option {
        host::Text value;
        bool relays;
    };
    const std::vector<Option> options = {
        {"1", true}, {std::nullopt, false}, {"", false}, {"0", false}, {"2", false}};
    for (const auto& o : options) {
        SCOPED_TRACE(o.value.value_or("<null>"));
        list_page& cd = open_page(page_cd);
        host::g().gs_tooltip = o.value;
        auto& ghdw = window().tab_code.tabpage_ghdw;
        const auto before = window().iuo_tooltip.calls().size();
        for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
                 &cd.cb_add, &cd.cb_save, &cd.cb_del, &cd.cb_selectall, &ghdw.dw})
            c->mouse_move(5, 5);
        for (const char* passive : {"st_5", "gb_cd", "tabpage_cd"})
            window().find(passive)->mouse_move(5, 5);

        std::vector<std::string> relayed;
        const auto& calls = window().iuo_tooltip.calls();
        for (auto i = before; i < calls.size(); ++i)
            if (calls[i].kind == host::uo_tooltip::CallKind::RelayMsg)
                relayed.push_back(calls[i].control);
        if (o.relays)
            EXPECT_EQ(relayed, (std::vector<std::string>{"cb_cd_add", "cb_cd_save", "cb_cd_del",
                                                         "cb_cd_selectall", "dw_ghdw"}));
        else
            EXPECT_TRUE(relayed.empty());
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace lookuptest
