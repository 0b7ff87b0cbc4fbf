// Page entry and page switching: each page is read afresh when it becomes current, and a
// changed page is left only after the question.
#include "tests/common_info/fixture.h"

#include "host/globals.h"

namespace citest {
namespace {

using namespace common_info;

// Presses page tabs in a window from open() and checks what each page then shows: row count, count
// text, button states, focus, message boxes and the window's b_save flag. Rows and globals a page
// depends on are set before the press that reads them. Answers to question boxes are queued on
// desk before the press or click that raises the question, and clear() drops boxes from earlier
// steps so that a check sees just the new ones. Loops that open a window per pass end with
// shutdown_windows(), while inserted rows stay in the tables for later passes.
struct ListPage {
    int index;
    const char* table;
    const char* insert;  // one row
};
const ListPage list_pages[] = {
    {page_ghdw, "QTCYXXGHDW", "INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES ('A1', '甲')"},
    {page_cpxh, "QTCYXXCPXH", "INSERT INTO QTCYXXCPXH (cpxh) VALUES ('X1')"},
    {page_cllx, "QTCYXXCLLX", "INSERT INTO QTCYXXCLLX (cllx) VALUES ('轿车')"},
    {page_cd, "QTCYXXCD", "INSERT INTO QTCYXXCD (cd) VALUES ('上海')"},
};

TEST_F(ManagerTest, ListPagesEmptyAndFilled) {
    for (const auto& lp : list_pages) {
        // The empty pass must come first: the insert of the second pass stays in the table, so the
        // order 0, 1 gives exactly zero rows and then one.
        for (int rows : {0, 1}) {
            if (rows) exec(lp.insert);
            auto& w = open();
            auto& p = *w.tab_code.page(lp.index);
            // Save is enabled and the select-all caption is set to its other text beforehand, so
            // the checks below pass only if entering the page resets both.
            p.cb_save.set_enabled(true);
            p.cb_selectall.set_text("取消[&C]");
            ASSERT_EQ(w.tab_code.press(lp.index), true);
            const std::string label = std::string(lp.table) + " rows " + std::to_string(rows);
            EXPECT_EQ(p.dw.RowCount(), rows) << label;
            EXPECT_EQ(p.gb.text(), "数量：" + std::to_string(rows)) << label;
            EXPECT_EQ(p.cb_selectall.enabled(), rows > 0) << label;
            EXPECT_EQ(p.cb_del.enabled(), rows > 0) << label;
            EXPECT_TRUE(p.cb_add.enabled()) << label;
            EXPECT_FALSE(p.cb_save.enabled()) << label;
            EXPECT_EQ(p.cb_selectall.text(), "全选[&A]") << label;
            // With a row the focus goes to the data window. Without one it goes to the add button,
            // the one row action still enabled.
            EXPECT_EQ(focused_name(w), rows ? p.dw.name() : p.cb_add.name()) << label;
            EXPECT_TRUE(w.b_save) << label;
            EXPECT_TRUE(p.dw.redraw()) << label;
            rt::ui::shutdown_windows();
        }
    }
}

// On an empty table these two pages show one blank row with a default of "0" in one column, so the
// delete and select-all buttons have a row to act on and are enabled, unlike on the list pages.
TEST_F(ManagerTest, RangeAndUserPagesAreNeverLeftEmpty) {
    struct Case {
        int index;
        const char* key;
        const char* blank_column;
    };
    for (const Case c : {Case{page_fpqsh, "jddm", "xzbz"}, Case{page_administrator, "yh_id", "yh_lx"}}) {
        auto& w = open();
        auto& p = *w.tab_code.page(c.index);
        // Both buttons start disabled, so finding them enabled later proves that the page entry
        // did it.
        p.cb_selectall.set_enabled(false);
        p.cb_del.set_enabled(false);
        w.tab_code.press(c.index);
        ASSERT_EQ(p.dw.RowCount(), 1) << c.key;
        EXPECT_EQ(p.dw.GetItemString(1, c.blank_column), "0") << c.key;
        // The count text gives the rows found in the table and not the rows on screen: RowCount()
        // is 1 here and the text still says 0.
        EXPECT_EQ(p.gb.text(), "数量：0") << c.key;
        EXPECT_TRUE(p.cb_selectall.enabled()) << c.key;
        EXPECT_TRUE(p.cb_del.enabled()) << c.key;
        EXPECT_FALSE(p.cb_save.enabled()) << c.key;
        EXPECT_EQ(p.dw.GetColumnName(), c.key);
        EXPECT_EQ(p.dw.GetRow(), 1);
        EXPECT_EQ(focused_name(w), p.dw.name());
        EXPECT_TRUE(w.b_save);  // the blank row is the entry's own
        EXPECT_EQ(w.ll_userid, 0);
        rt::ui::shutdown_windows();
    }
}

// With stored rows no blank one is added, so the text and the table agree: two ranges give 2 and
// one user gives 1. The cursor still lands in the key column.
TEST_F(ManagerTest, RangeAndUserPagesWithRows) {
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) VALUES "
         "('111111111111', '00000001', '00000010', '00000001', 10, 10, '1'), "
         "('111111111111', '00000011', '00000020', '00000011', 10, 10, '0')");
    exec("INSERT INTO QTYHXX (yh_id, yh_mc, yh_lx) VALUES ('zs', '张三', '1')");
    auto& w = open();
    w.tab_code.press(page_fpqsh);
    EXPECT_EQ(w.tab_code.tabpage_fpqsh.gb.text(), "数量：2");
    EXPECT_EQ(w.tab_code.tabpage_fpqsh.dw.GetRow(), 1);
    EXPECT_EQ(w.tab_code.tabpage_fpqsh.dw.GetColumnName(), "jddm");
    w.tab_code.press(page_administrator);
    EXPECT_EQ(w.tab_code.tabpage_administrator.gb.text(), "数量：1");
    EXPECT_EQ(w.tab_code.tabpage_administrator.dw.GetColumnName(), "yh_id");
}

// A failed retrieval: pages 1 to 5 show the runtime's own box and "数量：-1"; pages 6 and 7
// suppress the box and take the empty-table steps; the own seller appends no blank record.
TEST_F(ManagerTest, FailedRetrievalAtEntry) {
    struct Case {
        std::optional<int> kind;
        int index;
        const char* count_text;
        long rows;
        bool runtime_box;
    };
    const Case cases[] = {
        {1, page_xhdw, "数量：-1", 0, true},       {0, page_xhdw, "数量：-1", 0, true},
        {1, page_ghdw, "数量：-1", 0, true},       {1, page_cpxh, "数量：-1", 0, true},
        {1, page_cllx, "数量：-1", 0, true},       {1, page_cd, "数量：-1", 0, true},
        {1, page_fpqsh, "数量：0", 1, false},      {1, page_administrator, "数量：0", 1, false},
    };
    for (const auto& c : cases) {
        // Set before open(), so the window is built under the seller kind of this case.
        host::g().gi_kpdwlx = c.kind;
        auto& w = open();
        // The window opens on the seller page, so that page is left first to make the later press
        // a real entry. This must precede fail_statement, or the retrieval of the other page would
        // use up the failure.
        if (c.index == page_xhdw) w.tab_code.press(page_ghdw);
        clear();
        host::sqlca().faults().fail_statement(1, "disk I/O error");
        w.tab_code.press(c.index);
        auto& p = *w.tab_code.page(c.index);
        const std::string label = "page " + std::to_string(c.index);
        EXPECT_EQ(p.gb.text(), c.count_text) << label;
        EXPECT_EQ(p.dw.RowCount(), c.rows) << label;
        // The seller page under kind 0 is left out of these checks. The other cases without rows
        // must look like an empty list page, although their count text is -1 and not 0.
        if (c.rows == 0 && !(c.index == page_xhdw && c.kind == 0)) {
            EXPECT_FALSE(p.cb_selectall.enabled()) << label;
            EXPECT_FALSE(p.cb_del.enabled()) << label;
            EXPECT_EQ(focused_name(w), p.cb_add.name()) << label;
        }
        const auto b = boxes();
        if (c.runtime_box) {
            ASSERT_EQ(b.size(), 1u) << label;
            EXPECT_TRUE(b[0].starts_with("出错信息 | ")) << b[0];
            EXPECT_NE(b[0].find("数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"), std::string::npos) << b[0];
        } else {
            EXPECT_TRUE(b.empty()) << label;
        }
        // Faults are cleared before the next pass, whose open() runs statements of its own.
        host::sqlca().faults().clear();
        rt::ui::shutdown_windows();
    }
}

TEST_F(ManagerTest, LeavingAPageWithoutChangesAsksNothing) {
    add_seller("110101199001011234");
    auto& w = open();
    // The start page comes last, so the loop leaves and enters each of the seven pages once and
    // ends where it began.
    for (int i : {2, 3, 4, 5, 6, 7, 1}) {
        EXPECT_TRUE(w.tab_code.press(i));
        EXPECT_EQ(w.tab_code.selected(), i);
    }
    EXPECT_TRUE(boxes().empty());
}

// One edit is answered No and then Yes, which shows both ways out of the question. The same leave
// is then tried after an added row and after a deleted one.
TEST_F(ManagerTest, LeavingAChangedPageAsksNoKeepsPageAndEditYesDropsIt) {
    add_seller("110101199001011234", "旧名称");
    auto& w = open();
    auto& dw = w.tab_code.tabpage_xhdw.dw;
    type_into(dw, 1, "xhdwmc", "新");
    clear();

    desk.queue_answer(rt::ui::Answer::No);
    w.tab_code.press(page_ghdw);
    EXPECT_EQ(boxes(), std::vector<std::string>{"提示信息 | 数据已经改动，是否关闭？ | question | YesNo | No"});
    EXPECT_EQ(w.tab_code.selected(), page_xhdw);
    EXPECT_EQ(dw.GetItemString(1, "xhdwmc"), "新");  // typing replaced the selected text
    // After No the flag is still false, so the next attempt to leave asks again.
    EXPECT_FALSE(w.b_save);

    desk.queue_answer(rt::ui::Answer::Yes);
    w.tab_code.press(page_ghdw);
    EXPECT_EQ(w.tab_code.selected(), page_ghdw);
    EXPECT_TRUE(w.b_save);
    w.tab_code.press(page_xhdw);
    // Coming back reads the table again, so the old name shows that the edit was dropped from the
    // page, and the count below shows that it never reached the database.
    EXPECT_EQ(dw.GetItemString(1, "xhdwmc"), "旧名称");
    EXPECT_EQ(count("QTCYXXXHDW WHERE xhdwmc = '旧名称'"), 1);

    // An added row and a deleted row count as changes too.
    struct Change {
        int page;
        rt::ui::Button* button;
    };
    for (const Change c : {Change{page_ghdw, &w.tab_code.tabpage_ghdw.cb_add},
                           Change{page_xhdw, &w.tab_code.tabpage_xhdw.cb_del}}) {
        w.tab_code.press(c.page);
        // Each pass needs an unchanged page at the start, so that the click alone is what turns
        // b_save false.
        ASSERT_TRUE(w.b_save);
        desk.queue_answer(rt::ui::Answer::Yes);  // the delete's confirmation (unused by the add)
        c.button->click();
        EXPECT_FALSE(w.b_save) << c.button->name();
        // The add asks nothing and leaves its Yes in the queue. Without this call that Yes would
        // answer the leave question ahead of the No queued below, and the page would be left.
        desk.clear_queues();
        clear();
        desk.queue_answer(rt::ui::Answer::No);
        w.tab_code.press(page_cd);
        EXPECT_EQ(boxes().size(), 1u) << c.button->name();
        EXPECT_EQ(w.tab_code.selected(), c.page);
        desk.queue_answer(rt::ui::Answer::Yes);
        w.tab_code.press(page_cd);
        EXPECT_EQ(w.tab_code.selected(), page_cd);
    }
    EXPECT_EQ(count("QTCYXXXHDW"), 1);  // the deletion never reached the table
}

TEST_F(ManagerTest, LeavingAfterASuccessfulSaveAsksNothing) {
    auto& w = open();
    w.tab_code.press(page_cpxh);
    auto& p = w.tab_code.tabpage_cpxh;
    p.cb_add.click();
    // The text goes to whatever has the focus, so this relies on the add button having moved it
    // into the new row.
    w.type("X9");
    p.cb_save.click();
    EXPECT_EQ(count("QTCYXXCPXH"), 1);
    EXPECT_TRUE(w.b_save);
    clear();
    w.tab_code.press(page_cd);
    EXPECT_EQ(w.tab_code.selected(), page_cd);
    EXPECT_TRUE(boxes().empty());
}

// No stored id equals "zs" exactly, since one has trailing blanks and another a leading one, yet
// row 2 is expected. The id " zs" is stored as it stands and still gives 0, as do a null id and an
// unknown one.
TEST_F(ManagerTest, LoggedInUserRow) {
    struct Case {
        std::optional<std::string> gs_yh_id;
        long expected;
    };
    exec("INSERT INTO QTYHXX (yh_id, yh_mc, yh_lx) VALUES ('ls', '李四', '1'), ('zs  ', '张三', '1'), "
         "(' zs', '张三二', '1')");
    for (const Case& c : {Case{"zs", 2}, Case{"ls", 1}, Case{" zs", 0}, Case{std::nullopt, 0},
                         Case{"ww", 0}}) {
        host::g().gs_yh_id = c.gs_yh_id;
        auto& w = open();
        // 99 is a value that no case expects, so a result of 0 shows that the page entry wrote it
        // and did not just leave the field alone.
        w.ll_userid = 99;
        w.tab_code.press(page_administrator);
        EXPECT_EQ(w.ll_userid, c.expected) << c.gs_yh_id.value_or("<null>");
        rt::ui::shutdown_windows();
    }
}

}  // namespace
}  // namespace citest
