// The pre-print check of a negative invoice: its rules as a table over a copied original that
// passes them all, the write-backs, and the order of the rules.
#include <gtest/gtest.h>

#include "tests/negative/fixture.h"

namespace negative_test {
namespace {

// Each test starts from an open window holding a copied original that passes the whole check, so
// one set() makes one rule fail. The original is stored with flag "0", yet "0" in fpbz is refused
// below, so the form's flag is not the stored one.
class CheckTest : public NegativeTest {
protected:
    // The base SetUp comes first because storing and opening need its database and desktop. The
    // lines left by opening and querying are then dropped, so boxes() shows the check's messages
    // alone.
    void SetUp() override {
        NegativeTest::SetUp();
        store_original("00000009", "0");
        w = open();
        ASSERT_NE(w, nullptr);
        query(*w, kOrigCode, "00000009");
        desk.clear_lines();
    }
    // Writes straight into row 1 without typing, so nulls can be set too. The ASSERT leaves only
    // this helper: a refused value counts as a failure, but the calling test runs on.
    void set(const char* column, const rt::Value& v) { ASSERT_EQ(w->dw_show.SetItem(1, column, v), 1) << column; }

    w_vorel_fptp* w = nullptr;
};

// stop_icon and locks are separate because a bad tpdm or tphm shows the stop icon and still leaves
// the form enabled.
struct Refused {
    const char* column;
    rt::Value value;
    const char* message;
    bool stop_icon;
    bool locks;
};

TEST_F(CheckTest, TheFirstFailingRuleReportsAndFocusesOrLocks) {
    const std::string c26(26, 'x');
    // Several values sit just beside a limit: 8 digits for a code of 7 or 9, 53 bytes against 52.
    // The jddm case is 12 digits plus a blank, so that column is judged untrimmed, while tpdm with
    // blanks around it passes in a later test.
    const Refused cases[] = {
        {"kprq", rt::Value(), "无法正确获取日期！请重新进入本页面！", true, true},
        {"jddm", rt::Value("122010800111 "), "机打代码为12位数字！请重新进入本页面！", true, true},
        {"jdhm", rt::Value("0000001"), "机打号码为8位数字！请重新进入本页面！", true, true},
        {"ghdw", rt::Value("   "), "购货单位（人）名称不能为空！", false, false},
        {"sfzhm", rt::Value(), "身份证号码/组织机构代码只能是9、10(第9位为'-')、15－20位数字或字母！", false, false},
        {"cd", rt::Value(""), "产地不能为空！", false, false},
        {"fdjhm", rt::Value(), "发动机号码长度不能大于52位！", false, false},
        {"fdjhm", rt::Value(std::string(53, '1')), "发动机号码长度不能大于52位！", false, false},
        {"cjhm", rt::Value(std::string(24, 'L')), "车架号码/车辆识别代号长度不能大于23位！", false, false},
        {"jshj", rt::Value(0), "价税合计不能大于等于零！", false, false},
        {"jshj", rt::Value(117), "价税合计不能大于等于零！", false, false},
        {"jshj", rt::Value(), "价税合计不能大于等于零！", false, false},  // no total is no negative one
        {"nsrsbh", rt::Value("123456789012"), "纳税人识别号错误，只能是9、10(第9位为'-')、15－20位数字或字母！", false, false},
        {"dh", rt::Value(" "), "电话不能为空！请重新进入本页面！", false, false},
        {"zgswjg_mc", rt::Value(""), "主管税务机关名称不能为空！请重新进入本页面！", true, true},
        {"zgswjg_dm", rt::Value("22010100"), "主管税务机关代码只能是7或9位数字！请重新进入本页面！", true, true},
        {"zzssl", rt::Value(-0.01), "增值税税率或征收率不能小于零！", false, false},
        {"zzsse", rt::Value(0.01), "增值税税额不能大于零！", false, false},
        {"cjfy", rt::Value(0), "不含税价不能大于等于零！", false, false},
        {"cjfy", rt::Value(), "不含税价不能大于等于零！", false, false},
        {"kpr", rt::Value(""), "开票人姓名不能为空！", false, false},
        {"fpbz", rt::Value("0"), "发票标志错误！请重新进入本页面！", true, true},
        {"tpdm", rt::Value("12201080010"), "原发票代码为12位数字！", true, false},
        {"tphm", rt::Value("0000000a"), "原发票号码为8位数字！", true, false},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.column) + "=" + (c.value.is_null() ? "<null>" : c.value.to_text()));
        // This also replaces the previous case's bad value, which could otherwise be the one
        // reported.
        query(*w, kOrigCode, "00000009");  // a fresh copy, the form enabled again
        w->dw_show.SetFocus();
        set(c.column, c.value);
        desk.clear_lines();
        EXPECT_FALSE(w->wf_vorel_checkdata());
        EXPECT_EQ(boxes(), std::vector<std::string>{std::string("box 错误信息 | ") + c.message + " | " +
                                                    (c.stop_icon ? "stop" : "question") + " | OK | OK (default)"});
        if (c.locks) {
            EXPECT_FALSE(w->dw_show.enabled() || w->cb_print.enabled() || w->cb_next.enabled());
            EXPECT_EQ(w->focused(), &w->cb_exit);
        } else {
            EXPECT_TRUE(w->dw_show.enabled());
            EXPECT_EQ(w->focused(), &w->dw_show);
            // Columns the operator can reach get the cursor.
            if (w->dw_show.definition()->column(c.column)->tab_order > 0) {
                EXPECT_EQ(w->dw_show.GetColumnName(), c.column);
            }
        }
    }
}

// The engine number of 26 characters counts as 52 bytes, two to a Chinese character; UTF-8 would
// make it 78. Nulls pass for zzsse and fpbz but not for fdjhm, which does accept an empty text.
TEST_F(CheckTest, BorderValuesThatPass) {
    const std::pair<const char*, rt::Value> passing[] = {
        {"zzsse", rt::Value(0)},                      // zero VAT is a reversal too
        {"zzsse", rt::Value()},                       // a null VAT passes
        {"fpbz", rt::Value()},                        // a null flag passes
        {"sfzhm", rt::Value("   ")},                  // tested as stored, not trimmed
        {"fdjhm", rt::Value("")},                     // empty is not null
        {"fdjhm", rt::Value("发动机号码发动机号码发动机号码发动机号码发动机号码发")},  // 52 bytes
        {"cjhm", rt::Value(std::string(23, 'L'))},
        {"nsrsbh", rt::Value("12345678-9")},          // an organisation code
        {"zgswjg_dm", rt::Value("2201010")},          // 7 digits
    };
    for (const auto& [column, value] : passing) {
        SCOPED_TRACE(column);
        query(*w, kOrigCode, "00000009");
        set(column, value);
        desk.clear_lines();
        EXPECT_TRUE(w->wf_vorel_checkdata());
        EXPECT_TRUE(boxes().empty());
    }
}

// None of the five values fails, so one call covers them all. tpdm arrives with 14 characters and
// passes its 12-digit rule only because it is trimmed first.
TEST_F(CheckTest, PassingValuesAreWrittenBackTrimmedOrUpperCased) {
    set("ghdw", rt::Value("  李四 "));
    set("sfzhm", rt::Value("22010219800101123x"));
    set("nsrsbh", rt::Value("220101123456789ab"));
    set("tpdm", rt::Value(std::string(" ") + kOrigCode + " "));
    set("zgswjg_mc", rt::Value(" 长春市国家税务局"));
    EXPECT_TRUE(w->wf_vorel_checkdata());
    EXPECT_EQ(item(*w, "ghdw"), "李四");
    EXPECT_EQ(item(*w, "sfzhm"), "22010219800101123X");
    EXPECT_EQ(item(*w, "nsrsbh"), "220101123456789AB");
    EXPECT_EQ(item(*w, "tpdm"), kOrigCode);
    EXPECT_EQ(item(*w, "zgswjg_mc"), "长春市国家税务局");
}

// The nine-character id passes and is stored upper-cased before the blank xhdwmc ends the check;
// nothing is rolled back.
TEST_F(CheckTest, ValuesBeforeTheFailingRuleStayWrittenBack) {
    set("ghdw", rt::Value(" 李四 "));
    set("sfzhm", rt::Value("abc123456"));
    set("xhdwmc", rt::Value("  "));
    // The flag is checked before the original's code: a wrong flag with no code locks.
    EXPECT_FALSE(w->wf_vorel_checkdata());
    EXPECT_EQ(item(*w, "ghdw"), "李四");
    EXPECT_EQ(item(*w, "sfzhm"), "ABC123456");

    query(*w, kOrigCode, "00000009");
    set("fpbz", rt::Value("1"));
    set("tpdm", rt::Value());
    desk.clear_lines();
    EXPECT_FALSE(w->wf_vorel_checkdata());
    // fpbz and tpdm are both wrong. Had tpdm been judged first, its own message would stand here
    // and, as with the short code in the table, the form would stay enabled.
    EXPECT_EQ(boxes(), std::vector<std::string>{"box 错误信息 | 发票标志错误！请重新进入本页面！ | stop | OK | OK (default)"});
    EXPECT_FALSE(w->dw_show.enabled());
}

}  // namespace
}  // namespace negative_test
