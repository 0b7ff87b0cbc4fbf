// The four row checks: every value trimmed and non-empty, written back trimmed, then the first
// pair of equal keys reported at its later row.
#include <functional>

#include "tests/lookups/fixture.h"

namespace lookuptest {
namespace {

using common_info::page_cd;
using common_info::page_cllx;
using common_info::page_cpxh;
using common_info::page_ghdw;

// The cases expect this text when a row has a name but its identifier is missing or all blanks.
// The lengths it speaks of are not enforced by the check, since "abc" is expected to pass.
constexpr const char* id_text =
    "身份证号码/组织机构代码只能是9、10(第9位为'-')、15－20位数字或字母！";

// One scenario for one page. The cells of a grid row follow the column order of that page, so on
// the buyer page the identifier (sfzhm) comes first and the name (ghdw) second.
struct CheckCase {
    const char* what;
    int page;
    std::vector<std::vector<Cell>> grid;
    // Expected: the message ("" when every row passes), the cursor, the rows afterwards.
    std::string message;
    // The row, counted from 1, and the column are compared only when a message is expected; a
    // passing case leaves them at 0 and "".
    long row = 0;
    std::string column;
    // An empty list means the rows are not compared at all, not that the grid should be empty.
    std::vector<std::string> after;
};

// Returns true when the check has found a fault, which is why the test stores the result as
// failed. The origin page has no case of its own and is reached through default.
bool run_check(w_vorel_cyxxgl& w, int page) {
    switch (page) {
    case page_ghdw: return w.wf_checkdata_ghdw();
    case page_cpxh: return w.wf_checkdata_cpxh();
    case page_cllx: return w.wf_checkdata_cllx();
    default: return w.wf_checkdata_cd();
    }
}

// The order of the search matters as much as its result. With 北京, 上海, 广州, 上海, 北京 the equal pairs
// are (1, 5) and (2, 4); the expected row is 5, so the earlier first row wins, although row 4 is
// the first repeat met when reading down. Empty values go before duplicates: row 7 without a value
// is reported even though rows 3 and 5 are both 轿车.
const std::vector<CheckCase> check_cases = {
    {"empty buyer grid", page_ghdw, {}, "", 0, "", {}},
    {"empty brand-model grid", page_cpxh, {}, "", 0, "", {}},
    {"empty type grid", page_cllx, {}, "", 0, "", {}},
    {"empty origin grid", page_cd, {}, "", 0, "", {}},
    {"added row left untouched", page_cpxh, {{"桑塔纳"}, {std::nullopt}}, "厂牌型号不能为空！", 2,
     "cpxh", {"桑塔纳", "<null>"}},
    {"blanks only; the row before is already trimmed", page_cpxh, {{" 捷达 "}, {"   "}},
     "厂牌型号不能为空！", 2, "cpxh", {"捷达", "   "}},
    {"blanks around the text are taken off", page_cpxh, {{"  奔驰 S600  "}}, "", 0, "",
     {"奔驰 S600"}},
    {"a tab is no blank", page_cllx, {{"\t"}}, "", 0, "", {"\t"}},
    {"name without identifier", page_ghdw, {{std::nullopt, "张三"}}, id_text, 1, "sfzhm",
     {"<null>/张三"}},
    {"identifier of blanks only is empty", page_ghdw, {{"   ", "张三"}}, id_text, 1, "sfzhm",
     {"   /张三"}},
    {"identifier of three letters passes", page_ghdw, {{"abc", "张三"}}, "", 0, "",
     {"abc/张三"}},
    {"identifier without name: the identifier is trimmed already", page_ghdw,
     {{" 110 ", "  "}}, "购货单位（人）不能为空！", 1, "ghdw", {"110/  "}},
    {"the same name under two identifiers", page_ghdw, {{"1", "张三"}, {"2", "张三"}}, "", 0,
     "", {"1/张三", "2/张三"}},
    {"identifiers equal after trimming", page_ghdw, {{" 110", "甲"}, {"110 ", "乙"}},
     "单位代码为：110 重复！", 2, "sfzhm", {"110/甲", "110/乙"}},
    {"an empty row is reported before a duplicate", page_cllx,
     {{"客车"}, {"货车"}, {"轿车"}, {"挂车"}, {"轿车"}, {"专用车"}, {std::nullopt}},
     "车辆类型不能为空！", 7, "cllx", {}},
    {"the duplicate once the empty row is filled", page_cllx,
     {{"客车"}, {"货车"}, {"轿车"}, {"挂车"}, {"轿车"}, {"专用车"}, {"三轮车"}},
     "车辆类型为：轿车 重复！", 5, "cllx", {}},
    {"the pair (1, 5) comes before (2, 4)", page_cd,
     {{"北京"}, {"上海"}, {"广州"}, {"上海"}, {"北京"}}, "产地为：北京 重复！", 5, "cd", {}},
    {"a trailing blank makes no new origin", page_cd, {{"北京"}, {"北京 "}},
     "产地为：北京 重复！", 2, "cd", {"北京", "北京"}},
    {"case counts", page_cllx, {{"SUV"}, {"suv"}}, "", 0, "", {"SUV", "suv"}},
};

class CheckTable : public LookupTest {};

TEST_F(CheckTable, RulesTrimmingAndDuplicates) {
    for (const auto& c : check_cases) {
        SCOPED_TRACE(c.what);
        // The page belongs to the window opened for this case, so the reference must be taken anew
        // after each TearDown.
        list_page& p = open_page(c.page);
        for (const auto& r : c.grid) append(p.dw, r);
        // Both flags get known values before the check, so that a change made by its trimming
        // shows in the last two expectations.
        p.cb_save.set_enabled(false);
        window().b_save = true;

        const bool failed = run_check(window(), c.page);

        EXPECT_EQ(failed, !c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(boxes().empty());
        } else {
            // No answer is queued for the box, so its line ends with the default one.
            EXPECT_EQ(boxes(), std::vector<std::string>{"错误信息 | " + c.message +
                                                        " | question | OK | OK (default)"});
            // On a fault the grid must have the focus, with the cursor on the offending cell, so
            // that the operator can correct it at once.
            EXPECT_EQ(p.dw.GetRow(), c.row);
            EXPECT_EQ(p.dw.GetColumnName(), c.column);
            EXPECT_TRUE(p.dw.has_focus());
        }
        if (!c.after.empty()) {
            EXPECT_EQ(rows(p.dw), c.after);
        }
        // Writing values back is no operator edit.
        EXPECT_FALSE(p.cb_save.enabled());
        EXPECT_TRUE(window().b_save);
        // Each case needs its own window and database. The framework supplies the first SetUp and
        // the last TearDown, so the pairs still match when the loop ends.
        TearDown();
        SetUp();
    }
}

// The text being typed when the save starts is checked and stored trimmed.
TEST_F(CheckTable, PendingTextIsCheckedAndStoredTrimmed) {
    // The text stays in the edit field until the click, and the assertion before the click proves
    // it. Without that the test could pass on a value already accepted into the grid. The save has
    // to take the text over, trim "  红旗 H9  " to "红旗 H9" and leave the same value in the table and
    // in the grid.
    list_page& p = open_page(page_cpxh);
    click(p.cb_add);
    type_into(p.dw, 1, "cpxh", "  红旗 H9  ");
    ASSERT_TRUE(p.dw.edit_pending());
    click(p.cb_save);
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"提示 | 厂牌型号信息保存成功！ | question | OK | OK (default)"});
    EXPECT_EQ(table("QTCYXXCPXH"), std::vector<std::string>{"红旗 H9"});
    EXPECT_EQ(rows(p.dw), std::vector<std::string>{"红旗 H9"});
}

// The typing limits are below the column widths for the name, the brand model and the origin.
TEST_F(CheckTable, TypingLimits) {
    struct Limit {
        int page;
        const char* column;
        std::string typed;
        std::string kept;
    };
    // Each 中 takes three bytes in UTF-8, so 34 characters are 34 * 3 = 102 of the 105 bytes.
    // Cutting at a multiple of three keeps the last character whole.
    const std::string z35 = [] {
        std::string s;
        for (int i = 0; i < 35; ++i) s += "中";
        return s;
    }();
    // Every text is two units longer than its limit. A Chinese character counts as two: 35 of them
    // make 70 and 34 are kept, just as 68 of 70 Latin letters are.
    const std::vector<Limit> limits = {
        {page_ghdw, "ghdw", z35, z35.substr(0, 34 * 3)},
        {page_ghdw, "ghdw", std::string(70, 'a'), std::string(68, 'a')},
        {page_ghdw, "sfzhm", std::string(22, '1'), std::string(20, '1')},
        {page_cpxh, "cpxh", std::string(50, 'a'), std::string(48, 'a')},
        {page_cllx, "cllx", std::string(42, 'a'), std::string(40, 'a')},
        {page_cd, "cd", std::string(34, 'a'), std::string(32, 'a')},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.column);
        list_page& p = open_page(l.page);
        click(p.cb_add);
        type_into(p.dw, 1, l.column, l.typed);
        // This reads the edit field itself, before any save, so it is the typing that cuts the
        // text and not the check.
        EXPECT_EQ(p.dw.GetText(), l.kept);
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace lookuptest
