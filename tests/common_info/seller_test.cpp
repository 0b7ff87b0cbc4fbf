// The seller page: the seller list check, saves as one transaction (an injected failure, a
// failed COMMIT), and the own-seller save with the reload of the seller values.
#include "tests/common_info/fixture.h"

#include "host/globals.h"

namespace citest {
namespace {

using namespace common_info;

// A seller row as typed into the list grid: nine values in data order (null where nullopt).
using Row = std::array<std::optional<std::string>, 9>;
// The order must match Row: the same index picks the value in a Row, the column name here and the
// column in the case tables.
const char* const columns[] = {"nsrsbh", "xhdwmc", "dh", "zh", "dz", "khyh", "zgswjgdm",
                               "zgswjgmc", "zzssl"};
// A baseline that passes every rule of the list check, so a test can spoil one value and know
// which rule answers. The rate is text like the other values. Rows used together need different
// ids, or the duplicate pass reports them.
Row valid(std::string id = "110101199001011234") {
    return {id, "销货单位", "010-1", "6222", "北京", "工行", "1234567", "国税局", "0.17000"};
}

class SellerListTest : public ManagerTest {
protected:
    // The window opens here, on an empty table and in the list layout. Rows a test inserts into
    // the database later are not in the grid until the page is entered again.
    void SetUp() override {
        ManagerTest::SetUp();
        w = &open();
    }
    rt::DataWindow& grid() { return w->tab_code.tabpage_xhdw.dw; }
    // Replaces the grid's rows without touching the database. The values are set directly and not
    // typed, so tests that save also clear b_save and enable the button themselves.
    void fill(const std::vector<Row>& rows) {
        grid().Reset();
        for (const auto& r : rows) {
            // Row 0 means append; the call returns the number of the new row.
            const long n = grid().InsertRow(0);
            for (int c = 0; c < 9; ++c)
                grid().SetItem(n, columns[c], r[c] ? rt::Value(*r[c]) : rt::Value());
        }
        // Drops boxes shown so far, so that a test sees only those of its own action.
        clear();
    }
    w_vorel_cyxxgl* w = nullptr;
};

TEST_F(SellerListTest, RuleTable) {
    struct Case {
        int column;  // index into columns
        std::optional<std::string> value;
        const char* message;  // nullptr: passes
        // The value expected in the grid after a pass, where the check trims or upper-cases it;
        // left null when the case does not look at it.
        std::optional<std::string> written_back = std::nullopt;
    };
    const char* id_msg = "纳税人识别号只能是9、10(第9位为'-')、15－20位数字或字母！";
    const char* code_msg = "主管税务机关代码只能是7、9位数字！";
    const Case cases[] = {
        {0, std::nullopt, id_msg},
        {0, "12345678901234", id_msg},          // 14: no organisation code either
        {0, "123456789012345", nullptr},        // 15
        {0, "12345678901234567890", nullptr},   // 20
        {0, "12345678X", nullptr},              // organisation code of 9
        {0, "12345678-9", nullptr},             // of 10 with '-' ninth
        {0, "1234567-89", id_msg},              // '-' elsewhere
        {0, " 123456789012345", id_msg},        // the blank is tested with the number
        {0, "abcdefghij12345", nullptr, "ABCDEFGHIJ12345"},
        {1, "   ", "销货单位名称不能为空！"},
        {1, std::nullopt, "销货单位名称不能为空！"},
        {1, " 名称 ", nullptr, "名称"},
        {2, "", "电话不能为空！"},
        {3, " ", "帐号不能为空！"},
        {4, std::nullopt, "地址不能为空！"},
        {5, "  ", "开户银行不能为空！"},
        {5, " 工行 ", nullptr, "工行"},
        {6, std::nullopt, code_msg},
        {6, "12345678", code_msg},               // 8 characters of digits
        {6, "123456a", code_msg},                // f_isswjgdm refuses
        {6, "123456789", nullptr},
        {6, " 1234567 ", nullptr, "1234567"},
        {7, " ", "主管税务机关名称不能为空！"},
        {8, std::nullopt, "增值税税率或征收率不能为０或空！"},
        {8, "0", "增值税税率或征收率不能为０或空！"},
        {8, "-0.04", nullptr},                    // only missing or zero fails here
    };
    for (const auto& c : cases) {
        Row r = valid();
        r[c.column] = c.value;
        // The spoiled row comes second, behind a valid row with another number. A report on row 2
        // thus shows that the check moved past a good row, and the duplicate pass has nothing to
        // find.
        fill({valid("99999999999999999"), r});
        // Starts away from the left edge, so that a scroll to 0 can be told from no scroll at all.
        grid().set_horizontal_scroll(300);
        const std::string label = std::string(columns[c.column]) + "=" + c.value.value_or("<null>");
        // The check returns true when a rule is broken, not when the rows pass.
        const bool failed = w->wf_vorel_check_xhdw();
        EXPECT_EQ(failed, c.message != nullptr) << label;
        if (c.message) {
            EXPECT_EQ(boxes(), std::vector<std::string>{std::string("错误信息 | ") + c.message +
                                                        " | question | OK | OK (default)"})
                << label;
            EXPECT_EQ(grid().GetRow(), 2) << label;
            EXPECT_EQ(grid().GetColumnName(), columns[c.column]) << label;
            EXPECT_EQ(focused_name(*w), "dw_xhdw") << label;
            // Only the taxpayer number scrolls fully to the left.
            EXPECT_EQ(grid().horizontal_scroll() == 0, c.column == 0) << label;
        } else {
            EXPECT_TRUE(boxes().empty()) << label;
            if (c.written_back) {
                EXPECT_EQ(grid().GetItemString(2, columns[c.column]), c.written_back) << label;
            }
        }
    }
}

// The check walks row by row and, within a row, column by column, writing each cleaned value back
// as it goes. Row 2 is cleaned completely. Row 3 gets its name trimmed, then the blank telephone
// stops the check, so the account after it keeps its spaces.
TEST_F(SellerListTest, StopsAtTheFirstFailureKeepingWhatWasCleaned) {
    Row r1 = valid("111111111111111"), r2 = valid(" 22222222X "), r3 = valid("333333333333333");
    // Nine characters pass as an organisation code and come back in upper case. This replaces the
    // padded number given above, which would fail because blanks count.
    r2[0] = "22222222x";  // organisation code, lower case
    r2[1] = " 二 ";
    r3[1] = " 三 ";
    r3[2] = "  ";    // the telephone fails
    r3[3] = " 帐 ";  // after it: not reached
    fill({r1, r2, r3});
    EXPECT_TRUE(w->wf_vorel_check_xhdw());
    EXPECT_EQ(grid().GetItemString(2, "nsrsbh"), "22222222X");
    EXPECT_EQ(grid().GetItemString(2, "xhdwmc"), "二");
    EXPECT_EQ(grid().GetItemString(3, "xhdwmc"), "三");
    EXPECT_EQ(grid().GetItemString(3, "zh"), " 帐 ");
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].starts_with("错误信息 | 电话不能为空！"));
    EXPECT_EQ(grid().GetRow(), 3);
    EXPECT_EQ(grid().GetColumnName(), "dh");

    // A row failing rule 7 before a row failing rule 1: the earlier row is reported.
    Row a = valid("444444444444444"), b = valid();
    // Eight digits break only the seventh column of row 1, while row 2 breaks the first. A check
    // going column by column over all rows would report row 2 instead.
    a[6] = "12345678";
    b[0] = std::nullopt;
    fill({a, b});
    EXPECT_TRUE(w->wf_vorel_check_xhdw());
    EXPECT_EQ(grid().GetRow(), 1);
    EXPECT_EQ(grid().GetColumnName(), "zgswjgdm");
}

TEST_F(SellerListTest, DuplicatePass) {
    // Rows 2, 4 and 5 hold the same number, row 5 in other letter case: row 4 is reported.
    fill({valid("111111111111111"), valid("12345678901234A"), valid("333333333333333"),
          valid("12345678901234A"), valid("12345678901234a")});
    grid().set_horizontal_scroll(300);
    EXPECT_TRUE(w->wf_vorel_check_xhdw());
    // Row 4 is the first row that repeats an earlier one, and the message names the number in its
    // upper-case form. Row 5 also repeats it but is not mentioned, because the pass stops at the
    // first find.
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "错误信息 | 纳税人识别号为：12345678901234A 重复！ | question | OK | OK (default)"});
    EXPECT_EQ(grid().GetRow(), 4);
    EXPECT_EQ(grid().GetColumnName(), "nsrsbh");
    EXPECT_EQ(grid().horizontal_scroll(), 0);

    // Letter case does not make numbers different: the check upper-cases both, and the later row
    // of the pair is reported.
    fill({valid("12345678901234b"), valid("12345678901234B")});
    EXPECT_TRUE(w->wf_vorel_check_xhdw());
    EXPECT_EQ(grid().GetRow(), 2);

    fill({valid()});
    EXPECT_FALSE(w->wf_vorel_check_xhdw());
    // An empty grid passes, just as a single row does.
    fill({});
    EXPECT_FALSE(w->wf_vorel_check_xhdw());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SellerListTest, SaveWritesTheCleanedRowsAndSetsTheFlag) {
    auto& p = w->tab_code.tabpage_xhdw;
    Row r = valid("abcdefghij12345");
    r[1] = " 销货单位 ";
    fill({r});
    // A save does nothing while b_save is true, so the flag must be false for the click to have an
    // effect.
    w->b_save = false;
    p.cb_save.set_enabled(true);
    p.cb_save.click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"提示 | 数据保存成功！ | question | OK | OK (default)"});
    // The argument carries a WHERE clause after the table name, so one call proves both the
    // upper-cased number and the trimmed name.
    EXPECT_EQ(count("QTCYXXXHDW WHERE nsrsbh = 'ABCDEFGHIJ12345' AND xhdwmc = '销货单位'"), 1);
    EXPECT_TRUE(w->b_save);
    EXPECT_FALSE(p.cb_save.enabled());
    // The save switches to a transaction of its own; autocommit must be back on afterwards, or
    // later statements would stay uncommitted.
    EXPECT_TRUE(host::sqlca().autocommit());
    EXPECT_FALSE(host::g().gs_xhdw_dm.has_value());  // the list save reloads nothing
}

TEST_F(SellerListTest, FailureInTheMiddleOfASaveLeavesTheTableUnchanged) {
    add_seller("111111111111111", "甲");
    add_seller("222222222222222", "乙");
    // The window was opened before these two sellers existed. Leaving the page and coming back
    // loads them into the grid.
    w->tab_code.press(page_ghdw);
    w->tab_code.press(page_xhdw);
    auto& p = w->tab_code.tabpage_xhdw;
    ASSERT_EQ(p.dw.RowCount(), 2);
    // One deletion, one change and two new rows: four statements; the third fails.
    p.dw.DeleteRow(1);
    // After the deletion the second seller has moved up to row 1.
    p.dw.SetItem(1, "xhdwmc", "乙改");
    for (const auto& id : {"333333333333333", "444444444444444"}) {
        const long n = p.dw.InsertRow(0);
        Row r = valid(id);
        for (int c = 0; c < 9; ++c) p.dw.SetItem(n, columns[c], rt::Value(*r[c]));
    }
    w->b_save = false;
    p.cb_save.set_enabled(true);  // as the edits' events leave it
    clear();
    // Two statements succeed before the third fails, so the table can only be unchanged if the
    // save rolls them back.
    host::sqlca().faults().fail_statement(3, "disk I/O error");
    p.cb_save.click();
    // One box, the page's, with the reason in the clerk's words.
    EXPECT_EQ(boxes(), std::vector<std::string>{"出错信息 | 保存数据失败！\\r\\n\\r\\n数据库文件读写出错（磁盘或文件系统故障），数据没有写入。 | stop | OK | OK (default)"});
    // Two rows with both old names show that neither the deletion, nor the change, nor a new row
    // survived.
    EXPECT_EQ(count("QTCYXXXHDW"), 2);
    EXPECT_EQ(count("QTCYXXXHDW WHERE nsrsbh = '111111111111111' AND xhdwmc = '甲'"), 1);
    EXPECT_EQ(count("QTCYXXXHDW WHERE xhdwmc = '乙'"), 1);
    EXPECT_TRUE(host::sqlca().autocommit());
    EXPECT_FALSE(host::sqlca().in_transaction());
    // The flag and the button stay as they were, which is what lets the next click try again.
    EXPECT_FALSE(w->b_save);
    EXPECT_TRUE(p.cb_save.enabled());

    // Nothing was lost from the grid: the retry sends everything.
    clear();
    // The grid must still hold its deleted row and the states of the others after the failure. Two
    // sellers minus one deleted plus two new ones make three.
    p.cb_save.click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"提示 | 数据保存成功！ | question | OK | OK (default)"});
    EXPECT_EQ(count("QTCYXXXHDW"), 3);
    EXPECT_EQ(count("QTCYXXXHDW WHERE nsrsbh = '111111111111111'"), 0);
    EXPECT_EQ(count("QTCYXXXHDW WHERE xhdwmc = '乙改'"), 1);
}

TEST_F(SellerListTest, FailedCommitIsAFailedSave) {
    auto& p = w->tab_code.tabpage_xhdw;
    fill({valid()});
    w->b_save = false;
    p.cb_save.set_enabled(true);
    // The insert itself succeeds here and only the COMMIT fails, so checking the statements alone
    // would take this for a good save.
    host::sqlca().faults().fail_next_commit("database is locked");
    p.cb_save.click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"出错信息 | 保存数据失败！\\r\\n\\r\\n另一台工作站正在保存数据，数据库暂时被占用。请稍候再试。 | stop | OK | OK (default)"});
    EXPECT_EQ(count("QTCYXXXHDW"), 0);
    EXPECT_FALSE(w->b_save);
    EXPECT_TRUE(p.cb_save.enabled());
    EXPECT_TRUE(host::sqlca().autocommit());
    // Column 0 asks for the state of the whole row. It must still be NewModified: had the save
    // reset it before the COMMIT was known to succeed, the retry would find nothing to insert.
    EXPECT_EQ(p.dw.GetItemStatus(1, 0), rt::ItemStatus::NewModified);

    clear();
    p.cb_save.click();
    EXPECT_EQ(count("QTCYXXXHDW"), 1);
    EXPECT_TRUE(w->b_save);
}

TEST_F(SellerListTest, SaveStopsOnABrokenRuleWithNothingSent) {
    auto& p = w->tab_code.tabpage_xhdw;
    Row r = valid();
    r[8] = std::nullopt;  // a new line whose rate was not chosen
    fill({r});
    w->b_save = false;
    p.cb_save.set_enabled(true);
    // The rule check runs ahead of the database work, so a broken rule leaves the table empty and
    // the page ready for another try.
    p.cb_save.click();
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].starts_with("错误信息 | 增值税税率或征收率不能为０或空！"));
    EXPECT_EQ(count("QTCYXXXHDW"), 0);
    EXPECT_TRUE(p.cb_save.enabled());
    EXPECT_FALSE(w->b_save);
}

// ---- The own seller ---------------------------------------------------------------------------

class OwnSellerTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        // This must follow the base SetUp, which sets 1, and precede open(), which picks the
        // layout from it. That is why each test opens the window itself.
        host::g().gi_kpdwlx = 0;
    }
    // Types every field of the one record of an empty table.
    void type_record(rt::DataWindow& form, const Row& r) {
        // Typing cannot produce a null, so a null value is skipped and the field keeps what the
        // blank record holds.
        for (int c = 0; c < 9; ++c) {
            if (!r[c]) continue;
            if (c == 8) {
                // The rate is picked from a list, not typed. PickValue takes no row or column, so
                // the focus and the current column are set first.
                form.SetFocus();
                form.SetColumn("zzssl");
                form.PickValue(*r[c]);
            } else {
                type_into(form, 1, columns[c], *r[c]);
            }
        }
        // Text still in the edit control is not yet in the row; this moves the last field over
        // before the save reads it.
        form.AcceptText();
    }
};

TEST_F(OwnSellerTest, SaveStoresTheRecordAndReloadsTheSellerValues) {
    auto& w = open();
    auto& p = w.tab_code.tabpage_xhdw;
    ASSERT_EQ(p.dw.RowCount(), 1);  // the blank record of an empty table
    EXPECT_EQ(p.gb.text(), "数量：0");
    EXPECT_TRUE(p.cb_zkxhdw_save.enabled());
    Row r = valid("abcdefghij12345");
    r[1] = " 自有单位 ";
    // The name is trimmed but the telephone is not: its blanks must reach both the database and
    // the host's value unchanged.
    r[2] = " 010-2 ";
    r[8] = "0.04000";
    type_record(p.dw, r);
    clear();
    p.cb_zkxhdw_save.click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"提示信息 | 数据保存成功！ | question | OK | OK (default)"});
    EXPECT_EQ(count("QTCYXXXHDW WHERE nsrsbh = 'ABCDEFGHIJ12345' AND xhdwmc = '自有单位' AND "
                    "dh = ' 010-2 '"),
              1);
    const auto& g = host::g();
    // After the commit the save reads the seller back into the host's values, so they hold the
    // cleaned number and name and not the text typed. The seller list's save leaves them alone.
    EXPECT_EQ(g.gs_xhdw_dm, std::optional<std::string>("ABCDEFGHIJ12345"));
    EXPECT_EQ(g.gs_xhdw_mc, std::optional<std::string>("自有单位"));
    EXPECT_EQ(g.gs_dh, std::optional<std::string>(" 010-2 "));
    EXPECT_EQ(g.gs_zgswjg_dm, std::optional<std::string>("1234567"));
    EXPECT_EQ(g.gs_zgswjg_mc, std::optional<std::string>("国税局"));
    // Stops the test on a missing rate, because the next line dereferences it.
    ASSERT_TRUE(g.gd_zzssl.has_value());
    EXPECT_DOUBLE_EQ(*g.gd_zzssl, 0.04);
    EXPECT_FALSE(p.cb_zkxhdw_save.enabled());
    // A successful save locks the form as well as its button.
    EXPECT_FALSE(p.dw.enabled());
    EXPECT_TRUE(w.b_save);

    // The next entry reloads the record and enables the button, but the form stays read-only.
    w.tab_code.press(page_ghdw);
    w.tab_code.press(page_xhdw);
    EXPECT_TRUE(p.cb_zkxhdw_save.enabled());
    EXPECT_FALSE(p.dw.enabled());
    // The record now comes from the table and is counted, unlike the blank one at the first entry.
    EXPECT_EQ(p.gb.text(), "数量：1");
}

TEST_F(OwnSellerTest, RulesOfTheOneRecord) {
    struct Case {
        int column;
        std::optional<std::string> value;
        const char* message;
    };
    const char* id_msg = "纳税人识别号只能是15－20位数字或字母！";
    // The own seller's number rule is narrower than the list's: the nine characters of 12345678X
    // pass there and are refused here. The other rules give the same messages as in the list.
    const Case cases[] = {
        {0, "12345678X", id_msg},  // an organisation code is refused here
        {0, "12345678901234", id_msg},
        {3, " ", "帐号不能为空！"},
        {6, "12345678", "主管税务机关代码只能是7、9位数字！"},
        {8, std::nullopt, "增值税税率或征收率不能为０或空！"},
    };
    for (const auto& c : cases) {
        // Nothing was saved by the case before, so each new window starts again from the blank
        // record of an empty table.
        auto& w = open();
        auto& form = w.tab_code.tabpage_xhdw.dw;
        Row r = valid();
        r[c.column] = c.value;
        if (c.column == 8) r[8] = std::nullopt;
        type_record(form, r);
        clear();
        w.tab_code.tabpage_xhdw.cb_zkxhdw_save.click();
        ASSERT_EQ(boxes().size(), 1u) << c.message;
        EXPECT_EQ(boxes()[0], std::string("错误信息 | ") + c.message + " | question | OK | OK (default)");
        // The cursor ends on the field that broke the rule, ready to be corrected.
        EXPECT_EQ(form.GetColumnName(), columns[c.column]);
        EXPECT_EQ(count("QTCYXXXHDW"), 0);
        EXPECT_TRUE(w.tab_code.tabpage_xhdw.cb_zkxhdw_save.enabled());
        rt::ui::shutdown_windows();
    }
}

TEST_F(OwnSellerTest, FailedReloadIsReportedWithTheReasonThenTheSuccess) {
    // With a seller already stored, the form loads that record and the save is an update, not an
    // insert.
    add_seller("110101199001011234", "旧");
    // Sets the old name by hand, so that the last check can tell an untouched value from one
    // cleared or reloaded.
    host::g().gs_xhdw_mc = "旧";
    auto& w = open();
    auto& p = w.tab_code.tabpage_xhdw;
    type_into(p.dw, 1, "xhdwmc", "新");
    clear();
    // The update, the count of sellers, then the select of the seller: that one fails.
    host::sqlca().faults().fail_statement(3, "no such table: QTCYXXXHDW");
    p.cb_zkxhdw_save.click();
    // The edit is already stored when the reload fails, so the reload's error comes first and the
    // success message still follows.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "销货单位信息出错！ | 数据库中缺少本系统需要的表或列（数据库不完整或不是本版本的数据库）。 | stop | OK | OK (default)",
                           "提示信息 | 数据保存成功！ | question | OK | OK (default)"}));
    EXPECT_EQ(count("QTCYXXXHDW WHERE xhdwmc = '新'"), 1);
    // The host keeps the old name while the table has the new one: a failed reload changes nothing
    // in memory.
    EXPECT_EQ(host::g().gs_xhdw_mc, std::optional<std::string>("旧"));
}

TEST_F(OwnSellerTest, FailedUpdateKeepsTheEditAndTheValues) {
    auto& w = open();
    auto& p = w.tab_code.tabpage_xhdw;
    type_record(p.dw, valid());
    clear();
    // The insert goes through and the COMMIT fails, so the save must undo the row and must not go
    // on to the reload.
    host::sqlca().faults().fail_next_commit("database is locked");
    p.cb_zkxhdw_save.click();
    EXPECT_EQ(boxes().back(), "出错信息 | 保存数据失败！\\r\\n\\r\\n另一台工作站正在保存数据，数据库暂时被占用。请稍候再试。 | stop | OK | OK (default)");
    EXPECT_EQ(count("QTCYXXXHDW"), 0);
    // Still unset, which shows that the host's values are loaded only after a successful commit.
    EXPECT_FALSE(host::g().gs_xhdw_dm.has_value());
    EXPECT_TRUE(p.cb_zkxhdw_save.enabled());
    // The form stays open for editing, in contrast to a successful save, so the typed record can
    // be sent again.
    EXPECT_TRUE(p.dw.enabled());
}

}  // namespace
}  // namespace citest
