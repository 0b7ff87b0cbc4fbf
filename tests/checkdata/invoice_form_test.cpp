// The print form: the texts a whole invoice fills in, amounts, rates and dates by their rules,
// the ten fitted boxes at their limits, and what reaches the paper.
#include <set>
#include <string>

#include "host/functions.h"
#include "issuing/invoice_form.h"
#include "runtime/print/print.h"
#include "tests/checkdata/entry_fixture.h"

namespace checktest {
namespace {

using rt::Decimal;
using rt::Value;
namespace pr = rt::print;

// Fills the print form from row 1 of the entry form and checks the result as column values, as box
// positions and as laid-out page items. A test changes the entry row with set, calls write to
// carry it over, then reads the form through printed or box. The print form lives as long as the
// fixture, so a second write in one test meets the positions the first one left. Several tests
// depend on that to show that boxes move back as well as forth.
class FormTest : public EntryTest {
protected:
    // A fatal assertion leaves only this helper, so the calling test goes on to its own checks
    // after a failed write.
    void write() { ASSERT_TRUE(wf_vorel_write_data(w.dw_show, 1, w.dw_print)); }
    Value printed(std::string_view column) { return w.dw_print.GetItem(1, column); }
    // Asks for both properties in one Describe call, which answers them joined by a line break,
    // such as "840\n64".
    std::string box(std::string_view column) {
        const std::string c(column);
        return w.dw_print.Describe(c + ".y " + c + ".height");
    }
};

TEST_F(FormTest, AWholeInvoiceFillsEveryPrintedColumn) {
    set("hgzs", " WAC0123456789 ");
    set("kpr", " 张三");
    // A print form left from an earlier invoice is replaced, not added to.
    w.dw_print.InsertRow(0);
    // The form must give null for skm below, so this old text would show if the earlier row
    // survived.
    w.dw_print.SetItem(1, "skm", Value("旧"));
    write();

    ASSERT_EQ(w.dw_print.RowCount(), 1);
    // Value() expects a null and "" an empty text, and the two are not interchangeable here:
    // jkzmsh and sjdh go through the fitting functions, which turn a null into "", while jqbh and
    // skm stay null.
    const struct {
        const char* column;
        Value text;
    } want[] = {
        {"year", "2024-03-05"},          {"month", Value()},
        {"day", Value()},                {"jddm", "144001100001"},
        {"jdhm", "00000005"},            {"jqbh", Value()},
        {"skm", Value()},                {"ghdw", "北京远航物流有限公司"},
        {"sfzhm", "110101199001011234"}, {"cllx", "轿车"},
        {"cpxh", "星河SV7180"},          {"cd", "上海"},
        {"hgzs", "WAC0123456789"},       {"jkzmsh", ""},
        {"sjdh", ""},                    {"fdjhm", "AB123456"},
        {"cjhm", "LSVAB4180E2012345"},   {"jshj_d", "壹佰壹拾柒圆整"},
        {"jshj_x", "￥117.00"},          {"xhdwmc", "青山汽车贸易有限公司"},
        {"nsrsbh", "110108700000123"},   {"dh", "010-62345678"},
        {"zh", "0200001234567890123"},   {"dz", "北京市海淀区长青路8号"},
        {"khyh", "工商银行长青路支行"},  {"zzssl", "17%"},
        {"zzsse", "￥17.00"},            {"zgswjg_mc", "海淀区税务局"},
        {"zgswjg_dm", "1110108"},        {"cjfy", "￥100.00"},
        {"dw", "1.5"},                   {"xcrs", "5"},
        {"kpr", "张三"},                 {"bz", Value()},
    };
    // Ties the table to the form's definition: a column added to the form fails here until its
    // expected text is listed.
    ASSERT_EQ(std::size(want), std::size_t(w.dw_print.column_count()));
    for (const auto& c : want) EXPECT_EQ(printed(c.column), c.text) << c.column;
}

TEST_F(FormTest, AmountsInFiguresAndInCapitals) {
    // Decimal takes the unscaled number and its decimal places, so Decimal(12345650, 2) is
    // 123456.50. Null and zero give the same texts, and their capitals column holds blank-padded
    // figures without the yuan sign. An amount that ends in whole jiao closes with 整, one with fen
    // does not.
    const struct {
        Value amount;
        const char* figures;
        const char* capitals;
    } cases[] = {
        {Value(), "￥0.00", "          0.00"},
        {Decimal(0, 2), "￥0.00", "          0.00"},
        {Decimal(12345650, 2), "￥123,456.50", "壹拾贰万叁仟肆佰伍拾陆圆伍角整"},
        {Decimal(123456789012, 2), "￥1,234,567,890.12", "壹拾贰亿叁仟肆佰伍拾陆万柒仟捌佰玖拾圆壹角贰分"},
        {Decimal(5, 2), "￥0.05", "伍分"},
        // A negative invoice: the minus sign follows the yuan sign; the capitals read 负.
        {Decimal(-123450, 2), "￥-1,234.50", "负壹仟贰佰叁拾肆圆伍角整"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount.to_text("<null>"));
        set("jshj", c.amount);
        set("cjfy", c.amount);
        set("zzsse", c.amount);
        write();
        EXPECT_EQ(printed("jshj_x"), Value(c.figures));
        EXPECT_EQ(printed("jshj_d"), Value(c.capitals));
        EXPECT_EQ(printed("cjfy"), Value(c.figures));
        EXPECT_EQ(printed("zzsse"), Value(c.figures));
    }
}

TEST_F(FormTest, RatesPrintAsPercentages) {
    // The rate is a fraction with five places: 17000 is 0.17000 and prints 17%, 17500 is 0.17500
    // and keeps its half as 17.5%, and 1 is 0.00001, the smallest step, printed as 0.001%.
    // Trailing zeros are dropped, and a null rate prints like zero.
    const struct {
        Value rate;
        const char* text;
    } cases[] = {
        {Decimal(17000, 5), "17%"}, {Decimal(13000, 5), "13%"}, {Decimal(0, 5), "0%"},
        {Value(), "0%"},            {Decimal(17500, 5), "17.5%"}, {Decimal(4000, 5), "4%"},
        {Decimal(1, 5), "0.001%"},
    };
    for (const auto& c : cases) {
        set("zzssl", c.rate);
        write();
        EXPECT_EQ(printed("zzssl"), Value(c.text)) << c.rate.to_text("<null>");
    }
}

TEST_F(FormTest, ANullIssueDatePrintsToday) {
    // The clock stands at the last microsecond of the day, so rounding the time up would print the
    // 10th.
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 7, 9, 23, 59, 59, 999999));
    set("kprq", Value());
    write();
    EXPECT_EQ(printed("year"), Value("2024-07-09"));
    // The time of day never shows.
    set("kprq", *rt::DateTime::make(2023, 12, 31, 18, 5));
    write();
    EXPECT_EQ(printed("year"), Value("2023-12-31"));
}

// Counts as the box limits do, two for a Chinese character and one for a letter, which need not be
// the size of the std::string. For example, chinese(5) gives 长长A.
std::string chinese(int bytes) {
    std::string s;
    for (int i = 0; i < bytes / 2; ++i) s += "长";
    if (bytes % 2) s += "A";
    return s;
}

TEST_F(FormTest, EachFittingFunctionAtItsLimitAndOneByteOver) {
    using Fit = std::string (*)(rt::DataWindow&, const std::optional<std::string>&);
    // The two-line box starts higher and is taller than the one-line box. Most rows move up 24 and
    // grow to 104, but zgswjg_mc moves up only 13 and fdjhm grows to 114.
    const struct {
        Fit fit;
        const char* column;
        int limit;
        const char* one_line;  // "Y\nHeight" as Describe gives them
        const char* two_line;
    } cases[] = {
        {wf_vorel_change_ghdw_height, "ghdw", 34, "840\n64", "816\n104"},
        {wf_vorel_change_dz_height, "dz", 40, "1844\n64", "1820\n104"},
        {wf_vorel_change_xhdw_height, "xhdwmc", 48, "1564\n64", "1540\n104"},
        {wf_vorel_change_zgswjgmc_height, "zgswjg_mc", 38, "1960\n64", "1947\n104"},
        {wf_vorel_change_cpxh_height, "cpxh", 24, "1004\n64", "980\n104"},
        {wf_vorel_change_fdjhm_height, "fdjhm", 26, "1276\n64", "1252\n114"},
        {wf_vorel_change_sjdh_height, "sjdh", 16, "1140\n64", "1116\n104"},
        {wf_vorel_change_jkzmsh_height, "jkzmsh", 18, "1140\n64", "1116\n104"},
        {wf_vorel_change_cd_height, "cd", 16, "1004\n64", "980\n104"},
        {wf_vorel_change_khyh_height, "khyh", 40, "1844\n64", "1820\n104"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const std::string at_limit = chinese(c.limit);
        // One letter adds a single byte: for ghdw, 17 characters make 34 and the B makes 35.
        const std::string over = at_limit + "B";

        EXPECT_EQ(c.fit(w.dw_print, over), host::f_get_string(over, c.limit));
        EXPECT_NE(host::f_get_string(over, c.limit), over);  // the case really is laid out anew
        EXPECT_EQ(box(c.column), c.two_line);

        EXPECT_EQ(c.fit(w.dw_print, at_limit), at_limit);
        EXPECT_EQ(box(c.column), c.one_line);

        // Puts the box back into its two-line state first; otherwise the null case would find the
        // one-line box already there and prove nothing.
        c.fit(w.dw_print, over);
        EXPECT_EQ(c.fit(w.dw_print, std::nullopt), "");
        EXPECT_EQ(box(c.column), c.one_line);
    }
    // The command text as the form's Modify reads it.
    const issuing::FittedField& ghdw = issuing::fitted_fields[0];
    // The comparison is exact, including the tabs and the trailing blanks.
    EXPECT_EQ(issuing::fitting_command(ghdw, 840, 64), "GHDW.Y\t\t= 840  GHDW.Height\t= 64  ");
    EXPECT_EQ(issuing::fitting_command(ghdw, 816, 104), "GHDW.Y\t\t= 816  GHDW.Height\t= 104  ");
}

TEST_F(FormTest, TheNextShorterInvoiceGetsTheOneLineBoxesBack) {
    set("ghdw", chinese(36));           // 35 and more bytes: two lines
    set("dz", chinese(40) + "1");
    set("fdjhm", "AB1234567890123456789012345");  // 27 bytes
    set("zgswjg_mc", chinese(40));
    set("khyh", chinese(42));
    write();
    EXPECT_EQ(box("ghdw"), "816\n104");
    EXPECT_EQ(printed("ghdw"), Value(host::f_get_string(chinese(36), 34)));
    EXPECT_EQ(box("dz"), "1820\n104");
    EXPECT_EQ(box("fdjhm"), "1252\n114");
    EXPECT_EQ(box("zgswjg_mc"), "1947\n104");
    EXPECT_EQ(box("khyh"), "1820\n104");

    set("ghdw", chinese(34));
    set("dz", "长青路8号");
    set("fdjhm", "AB123456");
    set("zgswjg_mc", "海淀区税务局");
    set("khyh", "   ");  // blanks only: trimmed to "" before fitting
    write();
    EXPECT_EQ(printed("ghdw"), Value(chinese(34)));
    EXPECT_EQ(printed("khyh"), Value(""));
    // Covers all the fitted fields, also those that never grew in the first write; their one-line
    // height is 64 throughout, only the Y differs.
    for (const auto& f : issuing::fitted_fields) {
        EXPECT_EQ(box(f.column), std::to_string(f.one_line_y) + "\n64") << f.column;
    }
}

TEST_F(FormTest, ThePaperGetsTheThirtyOneValuesAndTheSymbolOnly) {
    write();
    const pr::Document doc = pr::layout(w.dw_print);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(doc.margins, (pr::Margins{110, 110, 96, 96}));

    std::set<std::string> drawn;
    for (const pr::Item& item : doc.pages[0].items) {
        // get_if gives null for any other kind of item, and the assertion ends the test before t
        // is used.
        const auto* t = std::get_if<pr::Text>(&item);
        ASSERT_NE(t, nullptr) << "only texts reach the paper: no grid line, no border";
        drawn.insert(t->object);
        if (t->object == "t_8") {
            EXPECT_EQ(t->text, "U");
            EXPECT_EQ(t->font, (pr::Font{"Wingdings 2", 12, 700, 2}));
            EXPECT_EQ(t->color, 128u);
        }
        EXPECT_EQ(t->opaque, t->object != "kpr") << t->object;
        if (t->object == "jshj_d") {
            EXPECT_EQ(t->font, (pr::Font{"宋体", 9, 400, 0}));
        } else if (t->object == "fdjhm") {
            EXPECT_EQ(t->font, (pr::Font{"Courier New", 11, 400, 0}));
        } else if (t->object == "dh") {
            EXPECT_EQ(t->font, (pr::Font{"宋体", 11, 400, 134}));
        }
    }
    // The form's columns without month, day and bz, plus the label t_8. jqbh and skm are expected
    // even though they carry no value.
    const std::set<std::string> want = {
        "year", "jddm", "jdhm", "jqbh", "skm", "ghdw", "sfzhm", "cllx", "cpxh", "cd", "hgzs",
        "jkzmsh", "sjdh", "fdjhm", "cjhm", "jshj_d", "jshj_x", "xhdwmc", "nsrsbh", "dh", "zh",
        "dz", "khyh", "zzssl", "zzsse", "zgswjg_mc", "zgswjg_dm", "cjfy", "dw", "xcrs", "kpr",
        "t_8"};
    EXPECT_EQ(drawn, want);

    // The form itself: 43 hidden labels and 37 hidden grid lines beside the columns.
    const auto* def = w.dw_print.definition();
    // The 43 hidden labels and the visible t_8 make 44.
    EXPECT_EQ(def->texts.size(), 44u);
    EXPECT_EQ(def->lines.size(), 37u);
    // Describe answers "!" for an object the form does not have: l_32 is absent although l_38
    // exists, so the line names have a gap.
    EXPECT_EQ(w.dw_print.Describe("l_32.x1 t_1.visible l_38.visible"), "!\n0\n0");
}

}  // namespace
}  // namespace checktest
