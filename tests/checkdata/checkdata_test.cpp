// The pre-print check over an entry row: each rule at its boundary, the first failure only,
// the write-backs before a failure and after a full pass.
#include <string>

#include "issuing/fpkj_check.h"
#include "tests/checkdata/entry_fixture.h"

namespace checktest {
namespace {

using rt::Decimal;
using rt::Value;

// Runs the check on the row that EntryTest prepares. The check's lock callback only counts here,
// which lets a test tell a failure that locks the window from one that moves the cursor.
class CheckTest : public EntryTest {
protected:
    bool check() {
        return issuing::check_invoice_row(w.dw_show, [this] { ++locks; });
    }
    // Adds up over the checks of one test; a test that checks repeatedly must set it back itself.
    int locks = 0;
};

// The line the test desktop records for a message box. Tests compare it whole, so title, text,
// icon and buttons are all verified at once.
std::string box(const std::string& text, const char* icon) {
    return "box 错误信息 | " + text + " | " + icon + " | OK | OK (default)";
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// How a failing rule ends: the cursor in its column, or the window locked.
enum class Then { Pass, Cursor, Lock };

// Each case changes one column of an otherwise valid row, so the outcome can come only from that
// column's rule.
TEST_F(CheckTest, EachRuleAtItsBoundary) {
    const std::string sfz_msg = "身份证号码/组织机构代码只能是9、10(第9位为'-')、15－20位数字或字母！";
    const std::string nsr_msg = "纳税人识别号错误，只能是9、10(第9位为'-')、15－20位数字或字母！";
    // The default icon serves the cases that move the cursor; those that lock the window name
    // "stop" themselves.
    struct Case {
        const char* column;
        Value value;
        Then then;
        std::string message;  // for a failure
        const char* icon = "question";
    };
    // Limits are tested from both sides: 52 and 53 bytes for fdjhm, 23 and 24 for cjhm. Decimals
    // are given as units and scale, so Decimal(1, 2) is 0.01, the smallest total that passes, and
    // Decimal(-1, 5) is -0.00001. Null is not treated alike: it fails for fdjhm and cjhm although
    // empty text passes, fails for jshj and cjfy, and passes for zzssl.
    const Case cases[] = {
        {"kprq", Value(), Then::Lock, "无法正确获取日期！请重新进入本页面！", "stop"},
        {"jddm", "144001100001 ", Then::Lock, "机打代码为12位数字！请重新进入本页面！", "stop"},
        {"jddm", "14400110000", Then::Lock, "机打代码为12位数字！请重新进入本页面！", "stop"},
        {"jddm", "14400110000A", Then::Lock, "机打代码为12位数字！请重新进入本页面！", "stop"},
        {"jddm", Value(), Then::Lock, "机打代码为12位数字！请重新进入本页面！", "stop"},
        {"jdhm", "0000005", Then::Lock, "机打号码为8位数字！请重新进入本页面！", "stop"},
        {"jdhm", " 0000005", Then::Lock, "机打号码为8位数字！请重新进入本页面！", "stop"},
        {"ghdw", "   ", Then::Cursor, "购货单位（人）名称不能为空！"},
        {"ghdw", Value(), Then::Cursor, "购货单位（人）名称不能为空！"},
        {"sfzhm", "x", Then::Pass, ""},
        {"sfzhm", "", Then::Cursor, sfz_msg},
        {"sfzhm", Value(), Then::Cursor, sfz_msg},
        {"cllx", Value(), Then::Cursor, "车辆类型不能为空！"},
        {"cpxh", "", Then::Cursor, "厂牌型号不能为空！"},
        {"cd", " ", Then::Cursor, "产地不能为空！"},
        // 26 Chinese characters are 52 bytes.
        {"fdjhm", repeat("发", 26), Then::Pass, ""},
        {"fdjhm", repeat("发", 26) + "1", Then::Cursor, "发动机号码长度不能大于52位！"},
        {"fdjhm", repeat("A", 52) + " ", Then::Cursor, "发动机号码长度不能大于52位！"},
        {"fdjhm", "", Then::Pass, ""},
        {"fdjhm", Value(), Then::Cursor, "发动机号码长度不能大于52位！"},
        {"cjhm", repeat("L", 23), Then::Pass, ""},
        {"cjhm", repeat("L", 24), Then::Cursor, "车架号码/车辆识别代号长度不能大于23位！"},
        {"cjhm", "", Then::Pass, ""},
        {"cjhm", Value(), Then::Cursor, "车架号码/车辆识别代号长度不能大于23位！"},
        {"jshj", Decimal(0, 2), Then::Cursor, "价税合计不能小于等于零！"},
        {"jshj", Decimal(-100, 2), Then::Cursor, "价税合计不能小于等于零！"},
        {"jshj", Decimal(1, 2), Then::Pass, ""},
        {"jshj", Value(), Then::Cursor, "价税合计不能小于等于零！"},  // no total is no positive one
        {"xhdwmc", "  ", Then::Cursor, "销货单位名称不能为空！"},
        // Organisation codes (9, or 10 with '-' ninth) and taxpayer numbers (15 to 20).
        {"nsrsbh", "12345678X", Then::Pass, ""},
        {"nsrsbh", "12345678-X", Then::Pass, ""},
        {"nsrsbh", "1234567890", Then::Cursor, nsr_msg},  // 10 without the '-'
        {"nsrsbh", "12345678", Then::Cursor, nsr_msg},
        {"nsrsbh", "123456789012", Then::Cursor, nsr_msg},
        {"nsrsbh", "12345678901234", Then::Cursor, nsr_msg},
        {"nsrsbh", "110108abc000123", Then::Pass, ""},
        {"nsrsbh", "12345678901234567890", Then::Pass, ""},
        {"nsrsbh", "123456789012345678901", Then::Cursor, nsr_msg},
        {"nsrsbh", "11010870000012 ", Then::Cursor, nsr_msg},  // 15 with a blank
        {"nsrsbh", Value(), Then::Cursor, nsr_msg},
        {"dz", "", Then::Cursor, "地址不能为空！"},
        {"dh", "", Then::Cursor, "电话不能为空！请重新进入本页面！"},
        {"khyh", " ", Then::Cursor, "开户银行不能为空！请重新进入本页面！"},
        {"zh", Value(), Then::Cursor, "帐号不能为空！请重新进入本页面！"},
        {"zgswjg_mc", "  ", Then::Lock, "主管税务机关名称不能为空！请重新进入本页面！", "stop"},
        {"zgswjg_dm", "111010", Then::Lock, "主管税务机关代码只能是7或9位数字！请重新进入本页面！", "stop"},
        {"zgswjg_dm", "11101080", Then::Lock, "主管税务机关代码只能是7或9位数字！请重新进入本页面！", "stop"},
        {"zgswjg_dm", "111010800", Then::Pass, ""},
        {"zgswjg_dm", "1110108000", Then::Lock, "主管税务机关代码只能是7或9位数字！请重新进入本页面！", "stop"},
        {"zgswjg_dm", "111010A", Then::Lock, "主管税务机关代码只能是7或9位数字！请重新进入本页面！", "stop"},
        {"zzssl", Decimal(0, 5), Then::Pass, ""},
        {"zzssl", Decimal(-1, 5), Then::Cursor, "增值税税率或征收率不能小于零！"},
        {"zzssl", Value(), Then::Pass, ""},
        {"zzsse", Decimal(0, 2), Then::Pass, ""},
        {"zzsse", Decimal(-1, 2), Then::Cursor, "增值税税额不能小于零！"},
        {"cjfy", Decimal(0, 2), Then::Cursor, "不含税价不能小于等于零！"},
        {"cjfy", Decimal(1, 2), Then::Pass, ""},
        {"cjfy", Value(), Then::Cursor, "不含税价不能小于等于零！"},
        {"kpr", " ", Then::Cursor, "开票人姓名不能为空！"},
        {"fpbz", "1", Then::Lock, "发票标志错误！请重新进入本页面！", "stop"},
        {"fpbz", Value(), Then::Lock, "发票标志错误！请重新进入本页面！", "stop"},
    };
    for (const Case& c : cases) {
        // The assertions are shared by all cases; the trace tells which column and value a failure
        // belongs to.
        SCOPED_TRACE(std::string(c.column) + " = \"" + c.value.to_text("<null>") + "\"");
        // A fresh row undoes the previous case's value and any write-back, and returns cursor and
        // focus to their starting places.
        valid_row();
        // Called for its side effect: it empties the desktop's record, so that only boxes of the
        // coming check are counted.
        boxes();
        locks = 0;
        set(c.column, c.value);

        const bool ok = check();
        EXPECT_EQ(ok, c.then == Then::Pass);
        if (c.then == Then::Pass) {
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(locks, 0);
            continue;
        }
        // Comparing the whole list also proves that there was exactly one box.
        EXPECT_EQ(boxes(), std::vector<std::string>{box(c.message, c.icon)});
        if (c.then == Then::Lock) {
            EXPECT_EQ(locks, 1);
            // No scrolling and no column change: the cursor stays where it was.
            EXPECT_EQ(w.dw_show.GetColumnName(), "bz");
            // valid_row put the focus on cb_exit, so this shows that a locking failure leaves it
            // there.
            EXPECT_EQ(w.focused(), &w.cb_exit);
        } else {
            EXPECT_EQ(locks, 0);
            // The cursor started in "bz" and the focus on cb_exit, so both have been moved by the
            // check.
            EXPECT_EQ(w.dw_show.GetColumnName(), c.column);
            EXPECT_EQ(w.focused(), &w.dw_show);
        }
        // The failing column keeps its value, blanks included.
        EXPECT_EQ(item(c.column), c.value);
    }
}

// The rules have their own order: cd is spoiled first here, yet ghdw is reported first. Mending
// one fault brings up the next, until the row passes.
TEST_F(CheckTest, OnlyTheFirstFailureIsReportedThenTheNext) {
    set("cd", "");
    set("ghdw", "");
    EXPECT_FALSE(check());
    // boxes() also clears the record, so each comparison in this test sees only the latest check.
    EXPECT_EQ(boxes(), std::vector<std::string>{box("购货单位（人）名称不能为空！", "question")});
    EXPECT_EQ(w.dw_show.GetColumnName(), "ghdw");

    set("ghdw", "李四");
    EXPECT_FALSE(check());
    EXPECT_EQ(boxes(), std::vector<std::string>{box("产地不能为空！", "question")});
    EXPECT_EQ(w.dw_show.GetColumnName(), "cd");

    set("cd", "天津");
    EXPECT_TRUE(check());
    EXPECT_TRUE(boxes().empty());
}

// The check writes values back as it goes and does not undo them on a failure. The row is filled
// with values that a full pass would change, so an untouched one shows that its rule was not
// reached.
TEST_F(CheckTest, RulesBeforeAFailureHaveWrittenBackTheRestAreUntouched) {
    set("ghdw", "  李四 ");
    set("sfzhm", " ab12x ");
    set("cllx", " 轿车 ");
    set("cpxh", " 星河 ");
    set("cd", "   ");          // rule 8 fails
    set("fdjhm", " ab1 ");
    set("xhdwmc", " 青山 ");
    set("nsrsbh", "110108abc000123");
    set("kpr", " 张三 ");
    EXPECT_FALSE(check());

    // ghdw, cllx and cpxh come before the failing cd and are already trimmed.
    EXPECT_EQ(item("ghdw"), Value("李四"));
    EXPECT_EQ(item("sfzhm"), Value(" AB12X "));  // tested and upper-cased as read
    EXPECT_EQ(item("cllx"), Value("轿车"));
    EXPECT_EQ(item("cpxh"), Value("星河"));
    EXPECT_EQ(item("cd"), Value("   "));
    // This one would keep its blanks in a full pass too; xhdwmc, nsrsbh and kpr below are the ones
    // that show the check stopped.
    EXPECT_EQ(item("fdjhm"), Value(" ab1 "));
    EXPECT_EQ(item("xhdwmc"), Value(" 青山 "));
    EXPECT_EQ(item("nsrsbh"), Value("110108abc000123"));
    EXPECT_EQ(item("kpr"), Value(" 张三 "));
}

// Three treatments appear side by side: most texts are trimmed, sfzhm and nsrsbh are upper-cased,
// and fdjhm, cjhm and hgzs keep their blanks.
TEST_F(CheckTest, APassingRowHoldsTheTrimmedAndUpperCasedValues) {
    const struct {
        const char* column;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"ghdw", " 北京远航 ", "北京远航"},       {"sfzhm", "11010119900101123x", "11010119900101123X"},
        {"cllx", " 轿车", "轿车"},                 {"cpxh", "星河 ", "星河"},
        {"cd", " 上海 ", "上海"},                  {"fdjhm", " ab1 ", " ab1 "},
        {"cjhm", "lsv ", "lsv "},                  {"xhdwmc", "  青山  ", "青山"},
        {"nsrsbh", "110108abc000123", "110108ABC000123"}, {"dz", " 长青路8号 ", "长青路8号"},
        {"dh", " 010-1 ", "010-1"},                {"khyh", " 工行 ", "工行"},
        {"zh", " 0200 ", "0200"},                  {"zgswjg_mc", " 海淀 ", "海淀"},
        {"zgswjg_dm", "1110108", "1110108"},       {"kpr", " 张三 ", "张三"},
        {"fpbz", " 0", "0"},                       {"hgzs", " WAC ", " WAC "},
    };
    // The values all go into one row and are checked once, so the write-back of one column must
    // not disturb another.
    for (const auto& c : cases) set(c.column, c.typed);
    // Stops the test on a failure, because the later columns would then be unchanged and their
    // comparisons only noise.
    ASSERT_TRUE(check());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(locks, 0);
    for (const auto& c : cases) EXPECT_EQ(item(c.column), Value(c.stored)) << c.column;
}

// Text still in the edit field has not reached the row. The check has to take it over first, or it
// would pass on the valid name that valid_row stored.
TEST_F(CheckTest, ThePendingEditIsCheckedNotTheOldValue) {
    // Focus and column are set first so that SetText types into ghdw as an operator would.
    w.set_focus(&w.dw_show);
    ASSERT_EQ(w.dw_show.SetColumn("ghdw"), 1);
    ASSERT_EQ(w.dw_show.SetText("   "), 1);
    EXPECT_FALSE(check());
    // The blanks are now in the row: the edit was accepted before the rule refused it.
    EXPECT_EQ(item("ghdw"), Value("   "));
    EXPECT_EQ(boxes(), std::vector<std::string>{box("购货单位（人）名称不能为空！", "question")});
}

}  // namespace
}  // namespace checktest
