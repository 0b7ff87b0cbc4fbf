// The list behaviour shared by the pages: delete, add, select-all, Enter, clicks, and the save
// as one transaction.
#include "tests/common_info/fixture.h"

#include "host/globals.h"

namespace citest {
namespace {

using namespace common_info;

class ListTabTest : public ManagerTest {
protected:
    // The buyers page with n rows "A1".."An" (its stand-in check passes everything).
    list_page& buyers(long n) {
        for (long i = 1; i <= n; ++i)
            exec("INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES (?, '甲')",
                 {rt::Value("A" + std::to_string(i))});
        w = &open();
        w->tab_code.press(page_ghdw);
        clear();
        return w->tab_code.tabpage_ghdw;
    }
    w_vorel_cyxxgl* w = nullptr;
};

TEST_F(ListTabTest, DeleteWithoutSelectionTakesTheCurrentRow) {
    auto& p = buyers(3);
    p.dw.SetRow(2);
    desk.queue_answer(rt::ui::Answer::No);
    p.cb_del.click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"确认 | 是否删除当前记录？ | question | YesNo | No"});
    EXPECT_TRUE(p.dw.IsSelected(2));  // the fallback selection stays after No
    EXPECT_EQ(p.cb_selectall.text(), "取消[&C]");
    EXPECT_EQ(p.dw.RowCount(), 3);
    EXPECT_TRUE(w->b_save);

    desk.queue_answer(rt::ui::Answer::Yes);
    p.cb_del.click();
    EXPECT_EQ(p.dw.RowCount(), 2);
    EXPECT_EQ(p.dw.GetItemString(2, "sfzhm"), "A3");
    EXPECT_EQ(p.gb.text(), "数量：2");
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");
    EXPECT_FALSE(w->b_save);
    EXPECT_TRUE(p.cb_save.enabled());
    EXPECT_EQ(p.dw.GetColumnName(), "sfzhm");
    EXPECT_EQ(count("QTCYXXGHDW"), 3);  // only the save writes
}

TEST_F(ListTabTest, DeleteSelectedRowsThenTheLastOneAndSaveTheDeletions) {
    auto& p = buyers(3);
    p.dw.SelectRow(1, true);
    p.dw.SelectRow(3, true);
    desk.queue_answer(rt::ui::Answer::Yes);
    p.cb_del.click();
    EXPECT_EQ(boxes()[0], "确认 | 是否删除所选记录？ | question | YesNo | Yes");
    ASSERT_EQ(p.dw.RowCount(), 1);
    EXPECT_EQ(p.dw.GetItemString(1, "sfzhm"), "A2");

    desk.queue_answer(rt::ui::Answer::Yes);
    p.cb_del.click();
    EXPECT_EQ(p.gb.text(), "数量：0");
    EXPECT_FALSE(p.cb_selectall.enabled());
    EXPECT_FALSE(p.cb_del.enabled());
    EXPECT_TRUE(p.cb_save.enabled());

    // Only deletions: the save still runs because the delete cleared b_save.
    p.cb_save.click();
    EXPECT_EQ(count("QTCYXXGHDW"), 0);
    EXPECT_EQ(boxes().back(), "提示 | 购货单位（人）信息保存成功！ | question | OK | OK (default)");
    EXPECT_FALSE(p.cb_save.enabled());
    EXPECT_TRUE(w->b_save);
}

TEST_F(ListTabTest, SaveWithNothingChangedDoesNothing) {
    auto& p = buyers(1);
    p.cb_save.set_enabled(true);
    p.cb_save.click();
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ListTabTest, SelectAllTogglesAndIgnoresAnEmptyGrid) {
    auto& p = buyers(2);
    p.cb_selectall.click();
    EXPECT_TRUE(p.dw.IsSelected(1) && p.dw.IsSelected(2));
    EXPECT_EQ(p.cb_selectall.text(), "取消[&C]");
    p.cb_selectall.click();
    EXPECT_FALSE(p.dw.IsSelected(1) || p.dw.IsSelected(2));
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");

    p.dw.Reset();
    p.list.select_all();
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");
}

TEST_F(ListTabTest, AddAppendsARowWithTheSellerDefaults) {
    host::g().gs_zgswjg_dm = "1234567";
    host::g().gs_zgswjg_mc = std::nullopt;
    add_seller("110101199001011234");
    auto& w = open();
    auto& p = w.tab_code.tabpage_xhdw;
    p.dw.SelectRow(1, true);
    p.dw.set_horizontal_scroll(500);
    p.cb_add.click();
    ASSERT_EQ(p.dw.RowCount(), 2);
    EXPECT_FALSE(p.dw.IsSelected(1));
    EXPECT_EQ(p.dw.GetItemString(2, "zgswjgdm"), "1234567");
    EXPECT_EQ(p.dw.GetItemString(2, "zgswjgmc"), std::nullopt);
    EXPECT_EQ(p.dw.GetRow(), 2);
    EXPECT_EQ(p.dw.GetColumnName(), "nsrsbh");
    EXPECT_EQ(p.dw.horizontal_scroll(), 0);
    EXPECT_EQ(p.gb.text(), "数量：2");
    EXPECT_FALSE(w.b_save);
    EXPECT_TRUE(p.cb_selectall.enabled() && p.cb_del.enabled());
    EXPECT_FALSE(p.cb_save.enabled());  // enabled by the first edit, not by the add

    // The new row breaks the rules: the next add shows the check's message and adds nothing.
    clear();
    p.cb_add.click();
    EXPECT_EQ(p.dw.RowCount(), 2);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].starts_with("错误信息 | 纳税人识别号只能是"));
}

// Enter under the options: Tab, nothing, or on column 2 of the last row of a two-column list the
// add.
TEST_F(ListTabTest, EnterKey) {
    auto& p = buyers(2);
    struct Case {
        std::optional<int> option;
        long row;
        const char* column;
        const char* column_after;
        long rows_after;
    };
    const Case cases[] = {
        {1, 2, "ghdw", "sfzhm", 3},           // last row, column 2: the add
        {std::nullopt, 2, "ghdw", "sfzhm", 3},  // null counts as on
        {1, 2, "sfzhm", "ghdw", 2},           // Tab to column 2
        {1, 1, "ghdw", "sfzhm", 2},           // not the last row: Tab goes to the next row
        {0, 1, "sfzhm", "sfzhm", 2},          // off: nothing
    };
    for (const auto& c : cases) {
        host::g().gi_enteristab = c.option;
        while (p.dw.RowCount() > 2) p.dw.DeleteRow(p.dw.RowCount());
        p.dw.SetFocus();
        p.dw.SetRow(c.row);
        p.dw.SetColumn(c.column);
        w->key(rt::ui::Key::Enter);
        const std::string label = std::to_string(c.option.value_or(-1)) + " " + c.column;
        EXPECT_EQ(p.dw.GetColumnName(), c.column_after) << label;
        EXPECT_EQ(p.dw.RowCount(), c.rows_after) << label;
    }

    // A one-column list never adds on Enter.
    host::g().gi_enteristab = 1;
    desk.queue_answer(rt::ui::Answer::Yes);  // the buyers' added rows are dropped
    w->tab_code.press(page_cpxh);
    ASSERT_EQ(w->tab_code.selected(), page_cpxh);
    auto& one = w->tab_code.tabpage_cpxh;
    one.cb_add.click();
    w->key(rt::ui::Key::Enter);
    EXPECT_EQ(one.dw.RowCount(), 1);
}

TEST_F(ListTabTest, EnterOnTheSellerGridFollowsGsIsenterAndNeverAdds) {
    add_seller("110101199001011234");
    struct Case {
        std::optional<std::string> isenter;
        const char* column_after;
    };
    for (const Case& c : {Case{"1", "xhdwmc"}, Case{std::nullopt, "xhdwmc"}, Case{"0", "nsrsbh"}}) {
        host::g().gs_isenter = c.isenter;
        auto& w = open();
        auto& dw = w.tab_code.tabpage_xhdw.dw;
        dw.SetFocus();
        dw.SetColumn("nsrsbh");
        w.key(rt::ui::Key::Enter);
        EXPECT_EQ(dw.GetColumnName(), c.column_after) << c.isenter.value_or("<null>");
        // On the last column of the last row Enter still adds nothing.
        dw.SetColumn("zgswjgmc");
        w.key(rt::ui::Key::Enter);
        EXPECT_EQ(dw.RowCount(), 1);
        rt::ui::shutdown_windows();
    }
}

TEST_F(ListTabTest, ClicksAndDoubleClicks) {
    auto& p = buyers(2);
    p.dw.set_geometry(128, 108, 2757, 1236);
    int x = 0, y = 0;
    p.cb_selectall.click();  // every row selected
    ASSERT_TRUE(p.dw.object_point("sfzhm", 2, x, y));
    p.dw.mouse_down(x, y);   // a click on a row keeps the selection
    EXPECT_TRUE(p.dw.IsSelected(1));
    p.dw.mouse_down(x, 1200);  // outside the rows
    EXPECT_FALSE(p.dw.IsSelected(1) || p.dw.IsSelected(2));
    EXPECT_EQ(p.cb_selectall.text(), "全选[&A]");

    p.dw.double_click(x, 1200);  // nothing below the rows
    EXPECT_TRUE(boxes().empty());
    desk.queue_answer(rt::ui::Answer::No);
    p.dw.double_click(x, y);
    EXPECT_EQ(boxes(), std::vector<std::string>{"确认 | 是否删除当前记录？ | question | YesNo | No"});
    EXPECT_TRUE(p.dw.IsSelected(2));
    EXPECT_FALSE(p.dw.IsSelected(1));
    EXPECT_EQ(p.cb_selectall.text(), "取消[&C]");
}

}  // namespace
}  // namespace citest
