// The detail window as the query grids open it: the key, the face of each flag, the stamp and
// the reprint button by the stored flag, the empty paths, and closing.
#include <gtest/gtest.h>

#include "host/globals.h"
#include "queries/detail_window.h"
#include "runtime/ui/window.h"
#include "tests/detail/fixture.h"

namespace detail_test {
namespace {

using rt::ui::Answer;

// The loop covers whatever detail_definitions() returns, so a layout added there is checked
// without touching this test. The name in the failure message tells which definition broke.
TEST(DetailDefinitions, AreSound) {
    for (const rt::dw::Definition& d : queries::detail_definitions()) EXPECT_EQ(rt::dw::validate(d), "") << d.name;
}

// The cut is 1 byte of flag, 12 of kCode and 8 of number, 21 in all. "2" + kCode + "00000042"
// therefore gives fpbz "2" and jdhm "00000042".
TEST(InvoiceKey, IsCutByPositionOnlyWhenItIsExactly21AsciiBytes) {
    const auto key = queries::parse_invoice_key(std::string("2") + kCode + "00000042");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->fpbz, "2");
    EXPECT_EQ(key->jddm, kCode);
    EXPECT_EQ(key->jdhm, "00000042");
    // Blanks are kept, nothing is trimmed.
    const auto blank = queries::parse_invoice_key(std::string(" ") + kCode + "0000004 ");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->fpbz, " ");
    EXPECT_EQ(blank->jdhm, "0000004 ");

    // Each bad key must give no result at all, not a partly filled one. A null key counts as bad
    // too, and a number one digit short or long makes 20 or 22 bytes.
    for (const std::optional<std::string>& bad :
         {std::optional<std::string>(), std::optional<std::string>(std::string("0") + kCode + "0000004"),
          std::optional<std::string>(std::string("0") + kCode + "000000042"),
          std::optional<std::string>(std::string("") ), std::optional<std::string>("作" + std::string(kCode) + "0000004")})
        EXPECT_FALSE(queries::parse_invoice_key(bad)) << bad.value_or("<null>");
}

TEST(InvoiceKey, TheFlagChoosesTheLayout) {
    // Only "1" and "2" have a face of their own here. An unknown flag such as "9", or a blank,
    // falls back to the normal layout instead of failing.
    const std::pair<const char*, std::string_view> cases[] = {
        {"0", queries::normal_layout_name}, {"1", queries::void_layout_name},
        {"2", queries::negative_layout_name}, {"9", queries::normal_layout_name},
        {" ", queries::normal_layout_name},
    };
    for (auto [flag, layout] : cases) EXPECT_EQ(queries::detail_layout_for(flag), layout) << flag;
}

class DetailTest : public WindowsTest {
protected:
    // The cast gives a null pointer when Open returns nothing or a window of another class, so
    // every caller asserts on the result before using it.
    w_vorel_cxfpmx* open(std::optional<std::string> key) {
        return dynamic_cast<w_vorel_cxfpmx*>(rt::ui::Open("w_vorel_cxfpmx", std::move(key)));
    }
    // The number must have 8 digits for the key to reach 21 bytes. Wrapping kCode in std::string
    // is what makes the + chain legal between plain character pointers.
    static std::string key(const char* flag, const char* number) { return flag + std::string(kCode) + number; }
    // Reads the raw value of row 1, without the column's display format; display_text gives the
    // formatted one. A null comes back as "<null>", so it can't pass for a real text in a
    // comparison.
    static std::string shown(w_vorel_cxfpmx& w, const char* column) {
        const rt::Value v = w.dw_show.GetItem(1, column);
        return v.is_null() ? "<null>" : v.to_text();
    }
    static std::string mark_visible(w_vorel_cxfpmx& w) { return w.dw_show.Describe("t_fpbz.visible"); }
};

TEST_F(DetailTest, EachFlagShowsItsFaceAndTheStoredFlagDecidesTheReprint) {
    Columns normal = normal_invoice();
    store("00000001", normal);
    Columns voided = normal_invoice();
    voided.push_back({"zfrq", *rt::DateTime::make(2024, 3, 6)});
    voided.push_back({"zfsj", *rt::DateTime::make(2024, 3, 6, 14, 0, 1)});
    voided.push_back({"zfr", "赵作废"});
    // normal_invoice() already carries fpbz, so the entry is overwritten in place; pushing a
    // second one would name the column twice.
    for (auto& [name, value] : voided)
        if (name == "fpbz") value = "1";
    store("00000002", voided);
    Columns negative = normal_invoice();
    negative.push_back({"tpdm", kCode});
    negative.push_back({"tphm", "00000001"});
    for (auto& [name, value] : negative) {
        if (name == "fpbz") value = "2";
        if (name == "jshj") value = rt::Decimal::parse("-117000.00").value();
    }
    store("00000003", negative);

    struct Case {
        const char* key_flag;
        const char* number;
        std::string_view layout;
        const char* mark;   // t_fpbz visible
        const char* stamp;  // t_bd of the reprint form
        bool reprint;
    };
    // The flag takes no part in finding the row: key "9" still reaches invoice 00000001, and key
    // "0" reaches 00000002, which is stored with flag "1". That last case shows the normal face
    // without the void mark, yet its stamp is 作废 and the button is off.
    const Case cases[] = {
        {"0", "00000001", queries::normal_layout_name, "0", "补打", true},
        {"9", "00000001", queries::normal_layout_name, "0", "补打", true},
        {"1", "00000002", queries::void_layout_name, "1", "作废", false},
        {"2", "00000003", queries::negative_layout_name, "0", "补打", true},
        // Voided after the grid was filled: the key's flag gives the face, the stored one the rest.
        {"0", "00000002", queries::normal_layout_name, "0", "作废", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key_flag) + c.number);
        w_vorel_cxfpmx* w = open(key(c.key_flag, c.number));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->dw_show.DataObject(), c.layout);
        EXPECT_EQ(w->dw_show.RowCount(), 1);
        EXPECT_EQ(shown(*w, "jdhm"), c.number);
        // Describe answers several properties in one call, one per line in the order asked, hence
        // the "\n" between code and number.
        EXPECT_EQ(w->dw_show.Describe("t_fpdm.text t_fphm.text"), std::string(kCode) + "\n" + c.number);
        EXPECT_EQ(mark_visible(*w), c.mark);
        EXPECT_EQ(w->dw_print.Describe("t_bd.text"), c.stamp);
        EXPECT_EQ(w->cb_print.enabled(), c.reprint);
        EXPECT_FALSE(w->dw_show.enabled());
        // sr_fpbz keeps the flag from the key, not the stored one; in the last case it stays "0"
        // although the row holds "1".
        EXPECT_EQ(w->sr_fpbz, c.key_flag);
        w->cb_exit.click();  // closes at once; the window is gone afterwards
        EXPECT_EQ(desk.lines().back(), "close w_vorel_cxfpmx");
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DetailTest, FacesShowTheirOwnColumns) {
    Columns voided = normal_invoice();
    voided.push_back({"zfrq", *rt::DateTime::make(2024, 3, 6)});
    voided.push_back({"zfsj", *rt::DateTime::make(2024, 3, 6, 14, 0, 1)});
    voided.push_back({"zfr", "赵作废"});
    voided.push_back({"tpdm", kCode});  // never read by the void face
    for (auto& [name, value] : voided)
        if (name == "fpbz") value = "1";
    store("00000002", voided);

    w_vorel_cxfpmx* w = open(key("1", "00000002"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->dw_show.display_text(1, "zfrq"), "2024-03-06");
    EXPECT_EQ(shown(*w, "zfr"), "赵作废");
    // The format adds the thousands separator, so these checks cover the layout's display formats
    // as well as the stored values.
    EXPECT_EQ(w->dw_show.display_text(1, "jshj"), "117,000.00");
    EXPECT_EQ(w->dw_show.display_text(1, "zzssl"), "0.17000");
    EXPECT_EQ(w->dw_show.display_text(1, "kprq"), "2024-03-05");
    // The void face retrieves neither the seal nor the reversed invoice.
    EXPECT_EQ(w->dw_show.definition()->column_index("tpdm"), -1);
    EXPECT_EQ(w->dw_show.definition()->column_index("shdw"), -1);
    EXPECT_EQ(w->dw_show.Describe("zfr_t.text cpxh_t.text"), "作废人\n车牌型号");
}

TEST_F(DetailTest, TheNegativeFaceNamesTheReversedInvoiceAndFillsItsLists) {
    // The list rows go in before the window opens, because the test never retrieves the lists
    // itself. Two rows here and one below give the counts of 2 and 1 checked later.
    exec("INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES ('220102198001011234', '李四'), ('X1', '王五')");
    exec("INSERT INTO QTCYXXCLLX (cllx) VALUES ('轿车')");
    Columns negative = normal_invoice();
    negative.push_back({"tpdm", kCode});
    negative.push_back({"tphm", "00000001"});
    for (auto& [name, value] : negative)
        if (name == "fpbz") value = "2";
    store("00000003", negative);

    w_vorel_cxfpmx* w = open(key("2", "00000003"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->dw_show.Describe("tpdm_t.text tphm_t.text"), "原发票代码：\n原发票号码：");
    EXPECT_EQ(shown(*w, "tpdm"), kCode);
    EXPECT_EQ(shown(*w, "tphm"), "00000001");
    // The void data lies outside the negative face.
    EXPECT_EQ(w->dw_show.Describe("zfr.visible"), "0");
    ASSERT_NE(w->dw_show.GetChild("sfzhm"), nullptr);
    EXPECT_EQ(w->dw_show.GetChild("sfzhm")->RowCount(), 2);
    EXPECT_EQ(w->dw_show.GetChild("cllx")->RowCount(), 1);
    // The list shows the stored value, not a line of the list.
    EXPECT_EQ(w->dw_show.display_text(1, "sfzhm"), "220102198001011234");
}

TEST_F(DetailTest, NothingToShowLeavesAnEmptyFaceWithoutAMessageAndNothingToReprint) {
    // This invoice makes the 22-byte key a real test: cut by position without a length check,
    // "000000011" would become "00000001" and find this row.
    store("00000001", normal_invoice());
    struct Case {
        std::optional<std::string> key;
        std::string_view layout;
    };
    // A malformed key yields no flag, so its leading "2" is ignored and the normal face stands. A
    // well-formed key for a missing invoice still chooses the face by its flag.
    const Case cases[] = {
        {std::nullopt, queries::normal_layout_name},
        {std::string("2") + kCode + "0000001", queries::normal_layout_name},   // 20 bytes
        {std::string("2") + kCode + "000000011", queries::normal_layout_name},  // 22 bytes
        {key("2", "00000099"), queries::negative_layout_name},                 // no such invoice
        {key("1", "00000099"), queries::void_layout_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.value_or("<null>"));
        w_vorel_cxfpmx* w = open(c.key);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->dw_show.DataObject(), c.layout);
        EXPECT_EQ(w->dw_show.RowCount(), 0);
        EXPECT_FALSE(w->cb_print.enabled());
        // Close and collect before the next pass opens the same window class; w must not be used
        // after this.
        w->Close();
        rt::ui::collect_closed();
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DetailTest, AnUnreadableScreenIsReportedAndTheOpeningEnds) {
    // The invoice exists, so the zero row count below comes from the opening stopping early, not
    // from a failed lookup. The null transaction and the empty tip list show that it stopped
    // before those steps, though Open still returns the window.
    store("00000001", normal_invoice());
    desk.set_screen(std::nullopt);
    w_vorel_cxfpmx* w = open(key("0", "00000001"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes(), std::vector<std::string>{"box 出错信息 | 不能得到环境参数！ | stop | OK | OK (default)"});
    EXPECT_EQ(w->dw_show.RowCount(), 0);
    EXPECT_EQ(w->dw_show.transaction(), nullptr);
    EXPECT_TRUE(w->iuo_tooltip.tools().empty());
}

TEST_F(DetailTest, PlacedWithTheButtonTipsAndClosesWithoutAsking) {
    store("00000001", normal_invoice());
    host::g().gb_exit = true;
    w_vorel_cxfpmx* w = open(key("0", "00000001"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), " 发票明细");
    // Centred across: the free width is halved. Down, only a tenth of the free height lies above
    // the window; for a height of 1772, (3072 - 300 - 1772) / 10 gives 100.
    EXPECT_EQ(w->x(), (4571 - 20 - w->width()) / 2);
    EXPECT_EQ(w->y(), (768 * 4 - 300 - w->height()) / 10);
    // An assert, since the next lines index both entries. The print button's tip is registered
    // first, then the exit button's.
    ASSERT_EQ(w->iuo_tooltip.tools().size(), 2u);
    EXPECT_EQ(w->iuo_tooltip.tools()[0].text, "打印机动车销售发票明细！");
    EXPECT_EQ(w->iuo_tooltip.tools()[1].text, "返回发票查询！");

    // Tips follow the mouse only while gs_tooltip is "1".
    w->cb_exit.mouse_move(1, 1);
    ASSERT_NE(w->iuo_tooltip.current(), nullptr);
    EXPECT_EQ(w->iuo_tooltip.current()->text, "返回发票查询！");
    // Switching tips off doesn't clear the current one: moving over cb_print leaves the exit
    // button's tip in place.
    host::g().gs_tooltip = "0";
    w->cb_print.mouse_move(1, 1);
    EXPECT_EQ(w->iuo_tooltip.current()->text, "返回发票查询！");

    // Closes by the control menu rather than by cb_exit, and this path must also end without a
    // message box.
    w->control_menu_close();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(desk.lines().back(), "close w_vorel_cxfpmx");
}

}  // namespace
}  // namespace detail_test
