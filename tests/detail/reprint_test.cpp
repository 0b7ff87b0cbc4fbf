// The reprint: the question, the printer dialog and the print result against the button, and
// the reprint form as the write function fills and fits it.
#include <gtest/gtest.h>

#include "host/functions.h"
#include "queries/detail_window.h"
#include "runtime/print/document.h"
#include "runtime/ui/window.h"
#include "tests/detail/fixture.h"

namespace detail_test {
namespace {

using rt::ui::Answer;

// Each test stores one invoice, opens the detail window on it and reads the filled form back from
// dw_print, either after a click on cb_print or after calling wf_vorel_write_data directly, which
// needs no queued answers.
class ReprintTest : public WindowsTest {
protected:
    // The window gets flag, code and number run together as one string, here "0" + "144001100001"
    // + "00000001". The cast yields null when the window did not open or has another type, so
    // callers check the pointer before using it.
    w_vorel_cxfpmx* open_invoice(const Columns& columns, const char* flag = "0") {
        store("00000001", columns);
        return dynamic_cast<w_vorel_cxfpmx*>(
            rt::ui::Open("w_vorel_cxfpmx", flag + std::string(kCode) + "00000001"));
    }
    // Keeps null and empty text apart: a null item reads "<null>", an empty one "".
    static std::string printed(w_vorel_cxfpmx& w, const char* column) {
        const rt::Value v = w.dw_print.GetItem(1, column);
        return v.is_null() ? "<null>" : v.to_text();
    }
    // Asks for two properties in one Describe call, which answers one per line: "840\n64" means y
    // 840 and height 64.
    static std::string box_of(w_vorel_cxfpmx& w, const char* column) {
        return w.dw_print.Describe(std::string(column) + ".y " + column + ".height");
    }
    // Overwrites the value of a column already in the list and appends only a new one, so that
    // store names the column once in its INSERT.
    static void set(Columns& columns, const std::string& name, rt::Value v) {
        for (auto& [n, value] : columns)
            if (n == name) return void(value = std::move(v));
        columns.push_back({name, std::move(v)});
    }
    // Joining with || gives null as soon as one part is null, hence the coalesce on zfr; fpbz and
    // jshj must be filled for the comparison to mean anything.
    std::string stored_row() {
        return scalar("SELECT fpbz || '/' || jshj || '/' || coalesce(zfr, '-') FROM BDVORELTYFP").to_text();
    }
};

TEST_F(ReprintTest, OnlyASuccessfulPrintUsesUpTheReprintOfThisOpening) {
    w_vorel_cxfpmx* w = open_invoice(normal_invoice());
    ASSERT_NE(w, nullptr);
    const std::string before = stored_row();
    std::vector<std::string> listings;
    // The hook runs for a print that is going to fail as well as for one that succeeds, which is
    // why two listings are expected from four clicks: the refused and the cancelled one never
    // reach it.
    desk.print_hook = [&](const rt::print::Document& doc, std::string_view, bool) {
        listings.push_back(rt::print::listing(doc));
        return std::string();
    };
    const std::string question = "box 提示信息 | 是否打印？ | question | YesNo | ";

    // No: nothing at all.
    desk.queue_answer(Answer::No);
    w->cb_print.click();
    EXPECT_EQ(boxes().back(), question + "No");
    EXPECT_EQ(w->dw_print.RowCount(), 0);

    // Yes, then the printer dialog cancelled: no print, no message.
    desk.queue_answer(Answer::Yes);
    desk.queue_printer(false);
    w->cb_print.click();
    // The dialog being the last transcript line proves that neither a print nor a box came after
    // it.
    EXPECT_EQ(desk.lines().back(), "printer-dialog → cancel");
    EXPECT_TRUE(w->cb_print.enabled());

    // A failed print leaves the button for another try.
    desk.queue_answer(Answer::Yes);
    desk.queue_print(false);
    w->cb_print.click();
    EXPECT_EQ(boxes().back(), notice_line("发票补打失败！"));
    EXPECT_TRUE(w->cb_print.enabled());

    // Only the answer is queued this time; the printer dialog and the print fall back to the
    // desktop's default, which is ok.
    desk.queue_answer(Answer::Yes);
    w->cb_print.click();
    EXPECT_EQ(boxes().back(), notice_line("发票补打成功！"));
    EXPECT_FALSE(w->cb_print.enabled());

    // Both prints were of the one filled row, with the stamp; nothing was stored.
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0], listings[1]);
    EXPECT_NE(listings[1].find("| 补打\n"), std::string::npos);
    EXPECT_NE(listings[1].find("| 机 动 车 销 售 统 一 发 票\n"), std::string::npos);
    // Two fills still leave one row, so a retry replaces the form's row and does not add a second.
    EXPECT_EQ(w->dw_print.RowCount(), 1);
    EXPECT_EQ(stored_row(), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_text(), "1");
}

TEST_F(ReprintTest, TheFormTakesTheShownInvoiceByTheValueRules) {
    Columns c = normal_invoice();
    set(c, "ghdw", "  李四  ");
    set(c, "jshj", rt::Decimal::parse("1234567.89").value());
    w_vorel_cxfpmx* w = open_invoice(c);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->wf_vorel_write_data());

    const std::pair<const char*, std::string> expected[] = {
        {"kprq", "2024-03-05"},         {"jddm", kCode},
        {"jdhm", "00000001"},           {"jqbh", "<null>"},  // machine number and tax code
        {"skm", "<null>"},              // always print blank
        {"ghdw", "李四"},               {"sfzhm", "220102198001011234"},
        {"jkzmsh", ""},                 {"jshj_x", "￥1,234,567.89"},
        {"jshj_d", host::f_numtocap(1234567.89)},
        {"zzssl", "17%"},               {"cjfy", "￥100,000.00"},
        {"zzsse", "￥17,000.00"},       {"zgswjg_mc", "海淀区税务局"},
        {"kpr", "王开票"},              {"xcrs", "5"},
    };
    for (const auto& [column, value] : expected) EXPECT_EQ(printed(*w, column), value) << column;
    // The code and number also appear in two text objects, which are not columns and so are read
    // through Describe.
    EXPECT_EQ(w->dw_print.Describe("t_fpdm.text t_fphm.text"), std::string(kCode) + "\n00000001");
}

// Only fpbz and a zero zzsse are stored. Null cjfy and zero zzsse must print alike as ￥0.00, null
// texts become empty rather than null, and a null kprq takes the day of the fixed clock.
TEST_F(ReprintTest, MissingValuesTakeTheirEmptyAndZeroForms) {
    w_vorel_cxfpmx* w = open_invoice({{"fpbz", "2"}, {"zzsse", rt::Decimal()}}, "2");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->wf_vorel_write_data());
    const std::pair<const char*, std::string> expected[] = {
        {"kprq", "2024-03-20"},  // today
        {"ghdw", ""},        {"cllx", ""},     {"kpr", ""},
        {"jshj_x", "￥0.00"}, {"jshj_d", "          0.00"},
        {"cjfy", "￥0.00"},   {"zzsse", "￥0.00"}, {"zzssl", "0%"},
    };
    for (const auto& [column, value] : expected) EXPECT_EQ(printed(*w, column), value) << column;
}

// The minus stands between the currency mark and the digits, so -1234.50 gives ￥-1,234.50.
TEST_F(ReprintTest, NegativeAmountsKeepTheirSign) {
    Columns c = normal_invoice();
    set(c, "fpbz", "2");
    set(c, "jshj", rt::Decimal::parse("-1234.50").value());
    set(c, "zzssl", rt::Decimal::parse("0.13").value());
    w_vorel_cxfpmx* w = open_invoice(c, "2");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->wf_vorel_write_data());
    EXPECT_EQ(printed(*w, "jshj_x"), "￥-1,234.50");
    EXPECT_EQ(printed(*w, "zzssl"), "13%");
}

// Checks both sides of the limit. For ghdw it is 34 bytes: 17 characters of 2 bytes just fit and
// keep the line box at y 840, height 64, while one more byte switches to y 816, height 104. For
// fdjhm, 27 bytes against 26 move the box from 1276 up to 1252.
TEST_F(ReprintTest, LongTextsTakeTheTallBoxAndAShortOneGetsTheLineBack) {
    std::string seventeen;
    for (int i = 0; i < 17; ++i) seventeen += "汽";  // 34 GBK bytes
    Columns c = normal_invoice();
    set(c, "ghdw", seventeen);
    set(c, "fdjhm", std::string(27, 'A'));  // limit 26
    w_vorel_cxfpmx* w = open_invoice(c);
    ASSERT_NE(w, nullptr);

    ASSERT_TRUE(w->wf_vorel_write_data());
    EXPECT_EQ(box_of(*w, "ghdw"), "840\n64");
    EXPECT_EQ(printed(*w, "ghdw"), seventeen);
    EXPECT_EQ(box_of(*w, "fdjhm"), "1252\n114");
    // The expected text comes from host::f_get_string with the same limit, so a changed limit in
    // the form shows up here as a difference.
    EXPECT_EQ(printed(*w, "fdjhm"), host::f_get_string(std::string(27, 'A'), 26));

    // One byte more than the limit, then short again: each fill sets both boxes afresh.
    w->dw_show.SetItem(1, "ghdw", rt::Value(seventeen + "A"));
    // The change is made in dw_show alone and not in the database, since the form is filled from
    // what the window shows.
    w->dw_show.SetItem(1, "fdjhm", rt::Value("EA211"));
    ASSERT_TRUE(w->wf_vorel_write_data());
    EXPECT_EQ(box_of(*w, "ghdw"), "816\n104");
    EXPECT_EQ(printed(*w, "ghdw"), host::f_get_string(seventeen + "A", 34));
    EXPECT_EQ(box_of(*w, "fdjhm"), "1276\n64");
    EXPECT_EQ(w->dw_print.RowCount(), 1);

    // The zgswjg_mc box moves up 13 only.
    w->dw_show.SetItem(1, "zgswjg_mc", rt::Value(std::string(39, 'Z')));
    ASSERT_TRUE(w->wf_vorel_write_data());
    // The two boxes above rise by 24 when they turn tall; this one ends at 1947, from a line
    // position of 1960.
    EXPECT_EQ(box_of(*w, "zgswjg_mc"), "1947\n104");
}

}  // namespace
}  // namespace detail_test
