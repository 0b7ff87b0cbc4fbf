// The entry form: tab order in both modes, Enter as Tab, the buyer and seller lookups, the tax
// split as the total and the rate are typed, and the column tooltips.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/globals.h"
#include "host/tooltip.h"
#include "issuing/entry_behaviours.h"
#include "runtime/dw/datawindow.h"
#include "runtime/ui/window.h"
#include "tests/issuing/fixture.h"

namespace issuing_test {
namespace {

using rt::ui::Key;

const char* kSellerA = "220101123456789";
const char* kSellerB = "220101987654321";

class EntryTest : public IssuingTest {
protected:
    void add_buyer(const std::string& sfzhm, const std::string& ghdw) {
        exec("INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES (?, ?)", {sfzhm, ghdw});
    }
    void add_seller(const std::string& nsrsbh, const std::string& name, const std::string& khyh,
                    const rt::Value& rate) {
        exec("INSERT INTO QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {nsrsbh, name, "电话" + name, "帐号" + name, "地址" + name, khyh, "22010100" + name.substr(0, 1),
              "税务局" + name, rate});
    }
    void seller_list_mode() { host::g().gi_kpdwlx = 1; }

    // The columns Tab visits from `first` until the focus leaves the form.
    std::vector<std::string> tab_walk(w_vorel_fpkj& w, const std::string& first) {
        focus(w, first);
        std::vector<std::string> seen;
        while (w.focused() == &w.dw_show && seen.size() < 40) {
            seen.push_back(w.dw_show.GetColumnName());
            w.key(Key::Tab);
        }
        return seen;
    }
    void set_text(w_vorel_fpkj& w, const std::string& column, const std::string& text) {
        focus(w, column);
        rt::ui::EventScope scope;
        w.dw_show.SetText(text);
    }
    void pick(w_vorel_fpkj& w, const std::string& column, const std::string& stored) {
        focus(w, column);
        rt::ui::EventScope scope;
        ASSERT_EQ(w.dw_show.PickValue(stored), 1) << column << " " << stored;
    }
};

TEST_F(EntryTest, TabVisitsTheOperatorsFieldsInOrderInBothModes) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(tab_walk(*w, "ghdw"),
              (std::vector<std::string>{"ghdw", "sfzhm", "cllx", "cpxh", "cd", "hgzs", "jkzmsh", "sjdh",
                                        "fdjhm", "cjhm", "jshj", "dw", "xcrs"}));
    EXPECT_EQ(w->focused(), &w->cb_print);
    rt::ui::shutdown_windows();

    seller_list_mode();
    w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->dw_show.DataObject(), "d_vorel_fpdkkj");
    EXPECT_EQ(tab_walk(*w, "sfzhm"),
              (std::vector<std::string>{"sfzhm", "ghdw", "cllx", "cpxh", "cd", "hgzs", "jkzmsh", "sjdh",
                                        "fdjhm", "cjhm", "jshj", "nsrsbh", "xhdwmc", "dh", "zh", "dz",
                                        "khyh", "zzssl", "dw", "xcrs"}));
    EXPECT_EQ(w->focused(), &w->cb_print);
}

TEST_F(EntryTest, NothingTypedReachesTheUnlabelledFieldsOutsideTheForm) {
    const char* outside[] = {"zfrq", "zfsj", "zfr", "tpdm", "tphm"};
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    // Enter after the last field leaves the form, as Tab does.
    focus(*w, "xcrs");
    w->key(Key::Enter);
    EXPECT_EQ(w->focused(), &w->cb_print);
    focus(*w, "xcrs");
    for (const char* column : outside) {
        SCOPED_TRACE(column);
        rt::ui::EventScope scope;
        EXPECT_EQ(w->dw_show.SetColumn(column), -1);
        // A click where the field lies leaves the cursor where it was.
        int x = 0, y = 0;
        if (w->dw_show.object_point(column, 1, x, y)) w->dw_show.mouse_down(x, y);
        EXPECT_EQ(w->dw_show.GetColumnName(), "xcrs");
    }
    w->type("XYZ");
    EXPECT_EQ(item(*w, "xcrs"), "5");
    EXPECT_EQ(w->dw_show.GetText(), "XYZ");
    type_over(*w, "xcrs", "5");
    desk.clear_lines();
    print(*w);
    ASSERT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_text(), "1") << ::testing::PrintToString(boxes());
    for (const char* column : outside)
        EXPECT_TRUE(scalar(std::string("SELECT ") + column + " FROM BDVORELTYFP").is_null()) << column;
}

TEST_F(EntryTest, EnterActsAsTabWhenTheHostSaysSoOrSaysNothing) {
    const std::pair<host::Int, const char*> cases[] = {{1, "sfzhm"}, {std::nullopt, "sfzhm"}, {0, "ghdw"}};
    for (const auto& [setting, after] : cases) {
        host::g().gi_enteristab = setting;
        w_vorel_fpkj* w = open();
        ASSERT_NE(w, nullptr);
        focus(*w, "ghdw");
        w->key(Key::Enter);
        EXPECT_EQ(w->dw_show.GetColumnName(), after) << (setting ? std::to_string(*setting) : "null");
        EXPECT_EQ(w->focused(), &w->dw_show);
        rt::ui::shutdown_windows();
    }
}

TEST_F(EntryTest, BuyerLookupFillsTheNameOnlyFromAStoredNonBlankName) {
    add_buyer("220102198001011234", "李四");
    add_buyer("110101199001010011", "  ");
    const std::pair<const char*, const char*> cases[] = {
        {"220102198001011234", "李四"},
        {"999999999", "原名"},           // not stored
        {"110101199001010011", "原名"},  // stored with a blank name
        {"220102198001011234 ", "原名"},  // looked up exactly as typed
    };
    for (auto [typed, ghdw] : cases) {
        w_vorel_fpkj* w = open();
        ASSERT_NE(w, nullptr);
        focus(*w, "ghdw");
        w->type("原名");
        focus(*w, "sfzhm");
        w->type(typed);
        w->key(Key::Tab);
        EXPECT_EQ(item(*w, "sfzhm"), typed);
        EXPECT_EQ(item(*w, "ghdw"), ghdw) << typed;
        rt::ui::shutdown_windows();
    }

    // Picked from the list, whose lines show the key padded to 21 characters and the name.
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    const auto entries = w->dw_show.dropdown_entries("sfzhm");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].display, "220102198001011234   李四");
    EXPECT_EQ(entries[0].stored, "220102198001011234");
    pick(*w, "sfzhm", "220102198001011234");
    EXPECT_EQ(item(*w, "ghdw"), "李四");
}

TEST_F(EntryTest, SellerLookupFillsAsTypedAndKeepsWhatTheSellerLeavesBlank) {
    add_seller(kSellerA, "A", "A银行", rt::Decimal(17000, 5));
    add_seller(kSellerB, "B", "   ", rt::Decimal(13000, 5));
    seller_list_mode();
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(item(*w, "zgswjg_dm"), "220101001");  // the tax office comes from the host in both modes
    EXPECT_EQ(item(*w, "xhdwmc"), "<null>");

    // Every keystroke looks the text up: nothing until it equals a stored number.
    focus(*w, "nsrsbh");
    const std::string number = kSellerA;
    w->type(number.substr(0, number.size() - 1));
    EXPECT_EQ(item(*w, "xhdwmc"), "<null>");
    w->type(number.substr(number.size() - 1));
    const std::pair<const char*, const char*> a_fields[] = {
        {"xhdwmc", "A"},        {"dh", "电话A"},        {"zh", "帐号A"},          {"dz", "地址A"},
        {"khyh", "A银行"},      {"zgswjg_dm", "22010100A"}, {"zgswjg_mc", "税务局A"}, {"zzssl", "0.17000"},
    };
    for (auto [column, value] : a_fields) EXPECT_EQ(item(*w, column), value) << column;
    EXPECT_EQ(boxes().size(), 1u);  // the range message only
    w->key(Key::Tab);

    // Another seller with a blank bank: the bank of the first stays.
    pick(*w, "nsrsbh", kSellerB);
    EXPECT_EQ(item(*w, "xhdwmc"), "B");
    EXPECT_EQ(item(*w, "khyh"), "A银行");
    EXPECT_EQ(item(*w, "zzssl"), "0.13000");

    // A number that is not stored changes nothing.
    set_text(*w, "nsrsbh", "220101000000000");
    EXPECT_EQ(item(*w, "nsrsbh"), "220101000000000");
    EXPECT_EQ(item(*w, "xhdwmc"), "B");
    EXPECT_EQ(item(*w, "zzssl"), "0.13000");

    // Characters that fit neither kind of number are reported and cleaned away.
    set_text(*w, "nsrsbh", "22ab#");
    EXPECT_EQ(boxes().back(),
              notice_line("纳税人识别号只能是9、10(第9位为'-')、15－20位数字或字母！"));
    EXPECT_EQ(item(*w, "nsrsbh"), "22AB");
}

TEST_F(EntryTest, TheDerivedAmountsFollowTheTotalAsItIsTyped) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    type_over(*w, "jshj", "117.00");
    EXPECT_EQ(item(*w, "cjfy"), "100.00");
    EXPECT_EQ(item(*w, "zzsse"), "17.00");

    set_text(*w, "jshj", "100");
    EXPECT_EQ(item(*w, "cjfy"), "85.47");
    EXPECT_EQ(item(*w, "zzsse"), "14.53");

    set_text(*w, "jshj", "0");
    EXPECT_EQ(item(*w, "cjfy"), "0.00");
    EXPECT_EQ(item(*w, "zzsse"), "0.00");

    // A negative total is reported and turned positive; the split is of the positive amount.
    set_text(*w, "jshj", "-500");
    EXPECT_EQ(boxes().back(), notice_line("价税合计不能为负数！"));
    EXPECT_EQ(item(*w, "jshj"), "500.00");
    EXPECT_EQ(item(*w, "cjfy"), "427.35");
    EXPECT_EQ(item(*w, "zzsse"), "72.65");
}

// Key by key: while the text is no amount the field takes, the derived amounts stand empty,
// never those of the value before it; the refusal comes when the field is left.
TEST_F(EntryTest, TheDerivedAmountsFollowOnlyATotalTheFieldTakes) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    type_over(*w, "jshj", "1");
    EXPECT_EQ(item(*w, "zzsse"), "0.15");
    const struct {
        const char* key;
        const char* cjfy, *zzsse;
    } keys[] = {{",", "<null>", "<null>"}, {"5", "<null>", "<null>"}, {"0", "<null>", "<null>"},
                {"0", "1282.05", "217.95"}};  // "1,500"
    for (const auto& k : keys) {
        w->type(k.key);
        EXPECT_EQ(item(*w, "cjfy"), k.cjfy) << w->dw_show.GetText();
        EXPECT_EQ(item(*w, "zzsse"), k.zzsse) << w->dw_show.GetText();
    }
    w->key(Key::Backspace);
    w->key(Key::Backspace);
    desk.clear_lines();
    w->key(Key::Tab);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 错误信息 | “1,5”中的逗号只能用作千位分隔符（如1,234.50），小数点请输入“.”！ | stop | OK | "
                           "OK (default)"}));
    EXPECT_EQ(item(*w, "cjfy"), "<null>");
    EXPECT_EQ(item(*w, "zzsse"), "<null>");
}

TEST_F(EntryTest, KeysTypedAfterTheSignOfANegativeTotalAreKept) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    // Key by key: the message comes at "-5", once; the keys after it go on in the field.
    type_over(*w, "jshj", "-500");
    const auto shown = boxes();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), notice_line("价税合计不能为负数！")), 1);
    EXPECT_EQ(w->dw_show.GetText(), "500");
    EXPECT_EQ(item(*w, "jshj"), "500.00");
    EXPECT_EQ(item(*w, "cjfy"), "427.35");
    EXPECT_EQ(item(*w, "zzsse"), "72.65");
    w->key(Key::Tab);
    EXPECT_EQ(item(*w, "jshj"), "500.00");

    // A fraction typed after the sign keeps its point and places.
    type_over(*w, "jshj", "-117.5");
    EXPECT_EQ(w->dw_show.GetText(), "117.5");
    EXPECT_EQ(item(*w, "jshj"), "117.50");
    EXPECT_EQ(item(*w, "cjfy"), "100.43");

    // A sign put in front of an amount: the caret stays in front of it.
    w->key(Key::Home);
    w->type("-");
    EXPECT_EQ(w->dw_show.GetText(), "117.5");
    EXPECT_EQ(w->dw_show.edit_caret(), 0u);
    w->type("2");
    EXPECT_EQ(item(*w, "jshj"), "2117.50");
}

TEST_F(EntryTest, TheLongestTotalsLeaveTheProgramRunningAndNoAmountPastTenDigits) {
    const std::string too_long = "box 错误信息 | 数值的整数部分最多10位，不能超过9,999,999,999.99！ | stop | OK | OK (default)";
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    // Typed key by key: each digit past the tenth is refused with the message.
    desk.clear_lines();
    type_over(*w, "jshj", "999999999999999999");
    EXPECT_EQ(boxes(), std::vector<std::string>(8, too_long));
    EXPECT_EQ(w->dw_show.GetText(), "9999999999");
    w->type(".99");
    w->key(Key::Tab);
    EXPECT_EQ(item(*w, "jshj"), "9999999999.99");
    // The derived amounts are exact and add up to the total.
    EXPECT_EQ(item(*w, "cjfy"), "8547008547.00");
    EXPECT_EQ(item(*w, "zzsse"), "1452991452.99");

    // Pasted over the selected total: refused whole, once; the row keeps its amounts.
    for (const char* pasted : {"99999999999999999", "123456789012345678901234567890", "１２３"}) {
        focus(*w, "jshj");
        desk.clear_lines();
        rt::ui::EventScope scope;
        EXPECT_EQ(w->dw_show.paste(pasted), -1) << pasted;
        EXPECT_EQ(boxes().size(), 1u) << pasted;
        EXPECT_EQ(item(*w, "jshj"), "9999999999.99") << pasted;
        EXPECT_EQ(item(*w, "cjfy"), "8547008547.00") << pasted;
    }
}

TEST_F(EntryTest, PriceAndVatAlwaysAddUpToTheTotal) {
    struct Case {
        const char* rate;
        const char* total;
        const char* cjfy;
        const char* zzsse;
    } cases[] = {
        {"0.04", "3.25", "3.13", "0.12"},  // the price is exactly 3.125: the VAT is what is left
        {"0.17", "0.01", "0.01", "0.00"},
        {"0.13", "1000000000.05", "884955752.26", "115044247.79"},
        {"0.17", "9999999999.99", "8547008547.00", "1452991452.99"},
    };
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        ASSERT_EQ(w->dw_show.SetItem(1, "zzssl", rt::Value(*rt::Decimal::parse(c.rate))), 1);
        type_over(*w, "jshj", c.total);
        w->key(Key::Tab);
        EXPECT_EQ(item(*w, "cjfy"), c.cjfy) << c.total;
        EXPECT_EQ(item(*w, "zzsse"), c.zzsse) << c.total;
        EXPECT_EQ(*w->dw_show.GetItemDecimal(1, "cjfy") + *w->dw_show.GetItemDecimal(1, "zzsse"),
                  *w->dw_show.GetItemDecimal(1, "jshj"))
            << c.total;
    }
    // The split itself: no division by zero, null in gives null out.
    EXPECT_FALSE(issuing::split_total(rt::Decimal(11700, 2), rt::Decimal(-100000, 5)));
    auto split = issuing::split_total(std::optional<rt::Decimal>(), rt::Decimal(17000, 5));
    ASSERT_TRUE(split);
    EXPECT_TRUE(split->cjfy.is_null() && split->zzsse.is_null());
}

TEST_F(EntryTest, WithoutARateTheSplitIsNullUntilASellerBringsOne) {
    add_seller(kSellerA, "A", "A银行", rt::Decimal(17000, 5));
    add_seller(kSellerB, "B", "B银行", rt::Decimal(-100000, 5));
    seller_list_mode();
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    type_over(*w, "jshj", "117");
    EXPECT_EQ(item(*w, "cjfy"), "<null>");
    EXPECT_EQ(item(*w, "zzsse"), "<null>");

    pick(*w, "nsrsbh", kSellerA);
    EXPECT_EQ(item(*w, "cjfy"), "100.00");
    EXPECT_EQ(item(*w, "zzsse"), "17.00");

    // A stored rate of -1 would divide by zero: the amounts stay as they are.
    pick(*w, "nsrsbh", kSellerB);
    EXPECT_EQ(item(*w, "zzssl"), "-1.00000");
    EXPECT_EQ(item(*w, "cjfy"), "100.00");
    EXPECT_EQ(item(*w, "zzsse"), "17.00");

    // A negative rate typed is made positive and splits at once.
    set_text(*w, "zzssl", "-0.13");
    EXPECT_EQ(boxes().back(), notice_line("增值税税率或征收率不能为负数！"));
    EXPECT_EQ(item(*w, "zzssl"), "0.13000");
    EXPECT_EQ(item(*w, "cjfy"), "103.54");
    EXPECT_EQ(item(*w, "zzsse"), "13.46");
    // Typed key by key, the places after the sign are kept.
    type_over(*w, "zzssl", "-0.17");
    EXPECT_EQ(w->dw_show.GetText(), "0.17");
    EXPECT_EQ(item(*w, "zzssl"), "0.17000");
    EXPECT_EQ(item(*w, "cjfy"), "100.00");
}

TEST_F(EntryTest, TheTipFollowsTheColumnsWithALongEnoughTag) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    const auto& calls = w->iuo_tooltip.calls();
    // How often a tip was set (relayed mouse moves are calls too).
    auto tips_set = [&] {
        return std::count_if(calls.begin(), calls.end(), [](const host::uo_tooltip::Call& c) {
            return c.kind == host::uo_tooltip::CallKind::SetTipText;
        });
    };
    auto move_over = [&](const char* object) {
        int x = 0, y = 0;
        ASSERT_TRUE(w->dw_show.object_point(object, 1, x, y)) << object;
        w->dw_show.mouse_move(x, y);
    };

    move_over("cjhm");
    const host::uo_tooltip::Tool* tip = w->iuo_tooltip.tool(w->ii_id_main);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text, "车架号码/车辆识别代号是17位数字或字母组合！");
    const rt::dw::Geometry box = w->dw_show.object("cjhm")->geom;
    using rt::ui::Axis;
    using rt::ui::UnitsToPixels;
    const int left = UnitsToPixels(box.x, Axis::Horizontal), top = UnitsToPixels(box.y, Axis::Vertical);
    EXPECT_EQ(tip->rect, (host::TipRect{left, top, left + UnitsToPixels(box.width, Axis::Horizontal),
                                        top + UnitsToPixels(box.height, Axis::Vertical)}));
    EXPECT_EQ(w->is_colname, "cjhm");

    // Onto its label and back: the same column sets nothing again.
    EXPECT_EQ(tips_set(), 1);
    move_over("cjhm_t");
    move_over("cjhm");
    EXPECT_EQ(tips_set(), 1);

    // A Tag of exactly 6 bytes is no tip; one of 7 is. The column is remembered either way.
    std::string colname = "cjhm";
    issuing::column_tooltip(w->iuo_tooltip, w->dw_show, w->ii_id_main, colname,
                            rt::DwObject{"column", "x6", "吨位！", 0, 0, 100, 40});
    EXPECT_EQ(colname, "x6");
    EXPECT_EQ(tips_set(), 1);
    issuing::column_tooltip(w->iuo_tooltip, w->dw_show, w->ii_id_main, colname,
                            rt::DwObject{"column", "x7", "吨位！a", 0, 0, 100, 40});
    EXPECT_EQ(w->iuo_tooltip.tool(w->ii_id_main)->text, "吨位！a");

    // Mouse moves over the buttons reach the tooltip object only with tooltips on.
    w->cb_print.mouse_move(1, 1);
    EXPECT_EQ(calls.back().kind, host::uo_tooltip::CallKind::RelayMsg);
    EXPECT_EQ(calls.back().control, "cb_print");
    host::g().gs_tooltip = "0";
    const std::size_t before_off = calls.size();
    w->cb_next.mouse_move(1, 1);
    move_over("jshj");
    EXPECT_EQ(calls.size(), before_off);
}

}  // namespace
}  // namespace issuing_test
