// The live rules of the negative entry form: totals typed positive turn negative, the split
// follows, a negative rate is made positive, buyer and seller lookups.
#include <gtest/gtest.h>

#include "host/globals.h"
#include "runtime/ui/window.h"
#include "tests/negative/fixture.h"

namespace negative_test {
namespace {

class EntryTest : public NegativeTest {
protected:
    void SetUp() override {
        NegativeTest::SetUp();
        exec("INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES ('220102198001011234', '李四')");
        exec("INSERT INTO QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) VALUES "
             "('220101999999999', '吉林车行', '0431-1', '6222', '', '农业银行', '220102001', '朝阳区税务局', 0.13)");
    }
    w_vorel_fptp* ready() {
        w_vorel_fptp* w = open();
        if (w) w->dw_show.SetItem(1, "zzssl", rt::Value(0.17));
        return w;
    }
    void type_into(w_vorel_fptp& w, const std::string& column, const std::string& text) {
        {
            rt::ui::EventScope scope;
            w.dw_show.SetFocus();
            w.dw_show.SetColumn(column);
        }
        while (!w.dw_show.GetText().empty()) w.key(rt::ui::Key::Backspace);
        w.type(text);
    }
    void leave(w_vorel_fptp& w) { w.key(rt::ui::Key::Tab); }
};

// While the text is no amount the field takes ("1,5"), the derived amounts stand empty.
TEST_F(EntryTest, TheSplitFollowsOnlyATotalTheFieldTakes) {
    w_vorel_fptp* w = ready();
    ASSERT_NE(w, nullptr);
    const struct {
        const char* typed;
        const char* cjfy, *zzsse;
    } cases[] = {{"1", "-0.85", "-0.15"}, {"1,", "<null>", "<null>"}, {"1,5", "<null>", "<null>"},
                 {"1,500", "-1282.05", "-217.95"}};
    for (const auto& c : cases) {
        type_into(*w, "jshj", c.typed);
        EXPECT_EQ(item(*w, "cjfy"), c.cjfy) << c.typed;
        EXPECT_EQ(item(*w, "zzsse"), c.zzsse) << c.typed;
    }
}

TEST_F(EntryTest, ATotalTypedPositiveIsStoredNegativeAndSplit) {
    struct Case {
        const char* typed;
        const char* jshj, *cjfy, *zzsse;
    };
    const Case cases[] = {
        {"117", "-117.00", "-100.00", "-17.00"},
        {"-117", "-117.00", "-100.00", "-17.00"},
        {"-500", "-500.00", "-427.35", "-72.65"},  // no key after the sign is lost
        {"100", "-100.00", "-85.47", "-14.53"},
        {"9999999999.99", "-9999999999.99", "-8547008547.00", "-1452991452.99"},  // the largest
        {"0.01", "-0.01", "-0.01", "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        w_vorel_fptp* w = ready();
        ASSERT_NE(w, nullptr);
        desk.clear_lines();
        type_into(*w, "jshj", c.typed);
        // The split follows the keystrokes with the sign already turned.
        EXPECT_EQ(item(*w, "cjfy"), c.cjfy);
        leave(*w);
        EXPECT_EQ(item(*w, "jshj"), c.jshj);
        EXPECT_EQ(item(*w, "cjfy"), c.cjfy);
        EXPECT_EQ(item(*w, "zzsse"), c.zzsse);
        EXPECT_TRUE(boxes().empty());
        rt::ui::shutdown_windows();
    }
}

TEST_F(EntryTest, ATotalPastTenDigitsIsRefusedAtTheField) {
    const std::string too_long = "box 错误信息 | 数值的整数部分最多10位，不能超过9,999,999,999.99！ | stop | OK | OK (default)";
    w_vorel_fptp* w = ready();
    ASSERT_NE(w, nullptr);
    desk.clear_lines();
    type_into(*w, "jshj", "-999999999999999999");
    EXPECT_EQ(boxes(), std::vector<std::string>(8, too_long));
    EXPECT_EQ(w->dw_show.GetText(), "-9999999999");
    leave(*w);
    EXPECT_EQ(item(*w, "jshj"), "-9999999999.00");
    EXPECT_EQ(item(*w, "cjfy"), "-8547008546.15");
    EXPECT_EQ(item(*w, "zzsse"), "-1452991452.85");

    // Pasted whole over the selected total: one message, the amounts as they were.
    {
        rt::ui::EventScope scope;
        w->dw_show.SetFocus();
        w->dw_show.SetColumn("jshj");
    }
    desk.clear_lines();
    rt::ui::EventScope scope;
    EXPECT_EQ(w->dw_show.paste("12345678901234567"), -1);
    EXPECT_EQ(boxes(), std::vector<std::string>{too_long});
    EXPECT_EQ(item(*w, "jshj"), "-9999999999.00");
}

TEST_F(EntryTest, ANegativeRateIsReportedAndMadePositive) {
    w_vorel_fptp* w = ready();
    ASSERT_NE(w, nullptr);
    w->dw_show.SetItem(1, "jshj", rt::Value(-117));
    type_into(*w, "zzssl", "-0.17");
    leave(*w);
    EXPECT_EQ(boxes().back(), notice_line("增值税税率或征收率不能为负数！"));
    EXPECT_EQ(item(*w, "zzssl"), "0.17000");
    EXPECT_EQ(item(*w, "cjfy"), "-100.00");
    EXPECT_EQ(item(*w, "zzsse"), "-17.00");
}

TEST_F(EntryTest, BuyerAndSellerLookups) {
    host::g().gi_kpdwlx = 1;
    w_vorel_fptp* w = ready();
    ASSERT_NE(w, nullptr);
    w->dw_show.SetItem(1, "jshj", rt::Value(-113));
    w->dw_show.SetItem(1, "dz", rt::Value("长春市"));

    type_into(*w, "sfzhm", "220102198001011234");
    leave(*w);
    EXPECT_EQ(item(*w, "ghdw"), "李四");

    // An id not in the table leaves the seller as it was, the rate too.
    type_into(*w, "nsrsbh", "220101000000000");
    leave(*w);
    EXPECT_EQ(item(*w, "xhdwmc"), "<null>");
    EXPECT_EQ(item(*w, "zzssl"), "0.17000");

    type_into(*w, "nsrsbh", "220101999999999");
    leave(*w);
    EXPECT_EQ(item(*w, "xhdwmc"), "吉林车行");
    EXPECT_EQ(item(*w, "dz"), "长春市");  // the seller's blank address does not blank the form's
    EXPECT_EQ(item(*w, "zgswjg_mc"), "朝阳区税务局");
    EXPECT_EQ(item(*w, "zzssl"), "0.13000");
    EXPECT_EQ(item(*w, "cjfy"), "-100.00");
    EXPECT_EQ(item(*w, "zzsse"), "-13.00");
}

}  // namespace
}  // namespace negative_test
