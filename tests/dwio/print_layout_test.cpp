// The print layout of data windows, checked on the drawing items and their listing.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "runtime/dw/datawindow.h"
#include "runtime/print/print.h"
#include "runtime/ui/headless_desktop.h"

using rt::DataWindow;
using rt::Decimal;
using rt::Value;
namespace dw = rt::dw;
namespace pr = rt::print;

namespace {

dw::Column column(std::string name, dw::ColumnType type, dw::Geometry g) {
    dw::Column c;
    c.name = std::move(name);
    c.type = type;
    c.geom = g;
    return c;
}

dw::TextObject text(std::string name, std::string s, dw::Geometry g, dw::Band band) {
    dw::TextObject t;
    t.name = std::move(name);
    t.text = std::move(s);
    t.geom = g;
    t.band = band;
    return t;
}

std::vector<const pr::Text*> texts_of(const pr::Page& page, std::string_view object) {
    std::vector<const pr::Text*> out;
    for (const pr::Item& item : page.items)
        if (const auto* t = std::get_if<pr::Text>(&item); t && t->object == object) out.push_back(t);
    return out;
}

// A one-row form like a pre-printed invoice: fixed boxes in one detail band, a hidden column
// below the band, a hidden label and line, a boxed amount and a symbol text.
void register_form() {
    dw::Definition d;
    d.name = "d_test_print_form";
    d.style = dw::Style::External;
    d.columns.push_back(column("ghdw", dw::ColumnType::chars(80), {567, 840, 1125, 64}));
    auto amount = column("jshj", dw::ColumnType::decimal(2), {2747, 1416, 759, 76});
    amount.format = "#,###,###,##0.00";
    amount.border = dw::border::box;
    amount.align = dw::Align::Right;
    d.columns.push_back(amount);
    auto hidden = column("bz", dw::ColumnType::chars(50), {2830, 2652, 581, 68});
    hidden.visible = false;
    d.columns.push_back(hidden);
    d.columns.push_back(column("dz", dw::ColumnType::chars(80), {567, 1844, 1307, 64}));
    auto symbol = text("t_8", "U", {567, 1420, 82, 76}, dw::Band::Detail);
    symbol.font.face = "Wingdings 2";
    symbol.font.height = 12;
    symbol.font.weight = 700;
    symbol.font.charset = 2;
    symbol.color = 128;
    symbol.transparent = false;
    d.texts.push_back(symbol);
    auto label = text("t_1", "机 动 车 销 售 统 一 发 票", {100, 20, 2000, 80}, dw::Band::Detail);
    label.visible = false;
    d.texts.push_back(label);
    dw::LineObject grid_line;
    grid_line.name = "l_1";
    grid_line.x1 = 0, grid_line.y1 = 300, grid_line.x2 = 3000, grid_line.y2 = 300;
    grid_line.visible = false;
    d.lines.push_back(grid_line);
    dw::LineObject rule;
    rule.name = "l_2";
    rule.x1 = 0, rule.y1 = 100, rule.x2 = 3000, rule.y2 = 100;
    d.lines.push_back(rule);
    d.bands.detail = 2384;
    d.print = {110, 110, 96, 96, "invoice"};
    ASSERT_EQ(dw::registry().add(d), "");
}

TEST(PrintLayout, FormPrintsItsCurrentStateOnly) {
    register_form();
    DataWindow w("dw_print");
    ASSERT_EQ(w.SetDataObject("d_test_print_form"), 1);
    long r = w.InsertRow(0);
    w.SetItem(r, "ghdw", Value("购货单位\t甲"));
    w.SetItem(r, "jshj", Value(Decimal(12345650, 2)));
    w.SetItem(r, "bz", Value("never printed"));
    w.SetItem(r, "dz", Value("地址"));
    ASSERT_EQ(w.Modify("GHDW.Y\t\t= 816  GHDW.Height\t= 104  dz.Visible=0"), "");

    pr::Document doc = pr::layout(w, pr::PageSetup::a4());
    EXPECT_EQ(doc.name, "d_test_print_form");
    EXPECT_EQ(doc.margins, (pr::Margins{110, 110, 96, 96}));
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(pr::listing(doc),
              "text 1 567 816 1125 104 | 购货单位\\t甲\n"
              // The amount's box and frame end at the printable width of A4 (the sheet less
              // 2 x 110 units), short of the paper form's 3506.
              "text 1 2747 1416 576 76 | 123,456.50\n"
              "line 1 2747 1416 3323 1416\n"
              "line 1 3323 1416 3323 1492\n"
              "line 1 3323 1492 2747 1492\n"
              "line 1 2747 1492 2747 1416\n"
              "text 1 567 1420 82 76 | U\n"
              "line 1 0 100 3000 100\n");

    auto symbol = texts_of(doc.pages[0], "t_8");
    ASSERT_EQ(symbol.size(), 1u);
    EXPECT_EQ(symbol[0]->font.face, "Wingdings 2");
    EXPECT_EQ(symbol[0]->font.height, 12);
    EXPECT_EQ(symbol[0]->font.weight, 700);
    EXPECT_EQ(symbol[0]->font.charset, 2);
    EXPECT_EQ(symbol[0]->color, 128u);
    EXPECT_TRUE(symbol[0]->opaque);
    auto amount = texts_of(doc.pages[0], "jshj");
    ASSERT_EQ(amount.size(), 1u);
    EXPECT_EQ(amount[0]->align, pr::Align::Right);

    // Back to the one-line box and the address shown again: the next print follows.
    ASSERT_EQ(w.Modify("ghdw.y=840 ghdw.height=64 DZ.VISIBLE=1"), "");
    pr::Document next = pr::layout(w, pr::PageSetup::a4());
    auto ghdw = texts_of(next.pages[0], "ghdw");
    ASSERT_EQ(ghdw.size(), 1u);
    EXPECT_EQ(ghdw[0]->y, 840);
    EXPECT_EQ(ghdw[0]->height, 64);
    EXPECT_EQ(texts_of(next.pages[0], "dz").size(), 1u);
}

TEST(PrintLayout, PrintHandsTheDocumentToTheDesktop) {
    DataWindow w("dw_print");
    ASSERT_EQ(w.SetDataObject("d_test_print_form"), 1);
    w.InsertRow(0);
    rt::ui::HeadlessDesktop desktop;
    rt::ui::Desktop* previous = rt::ui::install_desktop(&desktop);
    std::vector<std::string> jobs;
    desktop.print_hook = [&](const pr::Document& doc, std::string_view job, bool ok) {
        jobs.push_back(std::string(job) + (ok ? " ok " : " fail ") + std::to_string(doc.pages.size()));
        return std::string();
    };
    desktop.queue_print(false);
    EXPECT_EQ(w.Print(), -1);
    EXPECT_EQ(w.Print(), 1);
    DataWindow unbound("dw_none");
    EXPECT_EQ(unbound.Print(), -1);

    // The paper of the last printer dialog: a page too short for the form's band still
    // prints it, on one page per row.
    w.InsertRow(0);
    pr::PageSetup short_paper = pr::PageSetup::a4();
    short_paper.paper_height = 1000;
    pr::set_page_setup(short_paper);
    EXPECT_EQ(w.Print(), 1);
    pr::set_page_setup(pr::PageSetup::a4());
    rt::ui::install_desktop(previous);
    EXPECT_EQ(jobs, (std::vector<std::string>{"dw_print fail 1", "dw_print ok 1", "dw_print ok 2"}));
}

// A grid: header 100, rows of 80, summary 100, footer 50 on a printable height of 800, so a
// page holds eight rows (100 + 8 * 80 = 740, the footer starts at 750).
class GridPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dw::Definition d;
        d.name = "d_test_print_grid";
        d.style = dw::Style::Grid;
        d.columns.push_back(column("mc", dw::ColumnType::chars(20), {10, 4, 400, 72}));
        auto amount = column("je", dw::ColumnType::decimal(2), {420, 4, 300, 72});
        amount.format = "0.00";
        d.columns.push_back(amount);
        d.texts.push_back(text("mc_t", "名称", {10, 10, 400, 80}, dw::Band::Header));
        d.texts.push_back(text("je_t", "金额", {420, 10, 300, 80}, dw::Band::Header));
        d.texts.push_back(text("t_footer", "页脚", {10, 0, 400, 40}, dw::Band::Footer));
        dw::ComputedField rownum;
        rownum.name = "rownum";
        rownum.expr = dw::getrow();
        rownum.geom = {800, 4, 100, 72};
        d.computes.push_back(rownum);
        dw::ComputedField total;
        total.name = "total";
        total.expr = dw::sum("je");
        total.type = dw::ColumnType::decimal(2);
        total.format = "0.00";
        total.geom = {420, 10, 300, 80};
        total.band = dw::Band::Summary;
        d.computes.push_back(total);
        d.bands = {100, 80, 100, 50};
        ASSERT_EQ(dw::registry().add(d), "");
    }

    static pr::PageSetup small_paper() {
        pr::PageSetup s;
        s.paper_width = 3000;
        s.paper_height = 1000;
        s.use_margins = true;
        s.margins = {0, 0, 100, 100};
        return s;
    }
};

TEST_F(GridPages, RowsBreakIntoPagesWithHeaderAndFooterOnEach) {
    struct Case {
        long rows;
        std::size_t pages;
        std::size_t summary_page;  // 0-based
        int summary_y;
        std::string total;
    };
    const std::vector<Case> cases = {
        {20, 3, 2, 100 + 4 * 80 + 10, "210.00"},  // 8 + 8 + 4 rows, the summary fits below
        {16, 3, 2, 100 + 10, "136.00"},           // two full pages: the summary goes on a third
        {8, 2, 1, 100 + 10, "36.00"},
        {7, 2, 1, 100 + 10, "28.00"},            // 7 rows end at 660: the summary would reach 760
        {6, 1, 0, 100 + 6 * 80 + 10, "21.00"},
        {0, 1, 0, 100 + 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows));
        DataWindow w("dw_grid");
        ASSERT_EQ(w.SetDataObject("d_test_print_grid"), 1);
        for (long i = 1; i <= c.rows; ++i) {
            long r = w.InsertRow(0);
            w.SetItem(r, "mc", Value("行" + std::to_string(i)));
            w.SetItem(r, "je", Value(Decimal(i * 100, 2)));
        }
        pr::Document doc = pr::layout(w, small_paper());
        ASSERT_EQ(doc.printable_height(), 800);
        ASSERT_EQ(doc.pages.size(), c.pages);

        long next_row = 1;
        for (std::size_t p = 0; p < doc.pages.size(); ++p) {
            const pr::Page& page = doc.pages[p];
            auto heading = texts_of(page, "mc_t");
            ASSERT_EQ(heading.size(), 1u) << "page " << p + 1;
            EXPECT_EQ(heading[0]->y, 10);
            EXPECT_EQ(heading[0]->text, "名称");
            auto footer = texts_of(page, "t_footer");
            ASSERT_EQ(footer.size(), 1u) << "page " << p + 1;
            EXPECT_EQ(footer[0]->y, 750);
            // The rows continue from the page before, from just below the header.
            auto numbers = texts_of(page, "rownum");
            auto names = texts_of(page, "mc");
            ASSERT_EQ(numbers.size(), names.size());
            for (std::size_t i = 0; i < numbers.size(); ++i, ++next_row) {
                EXPECT_EQ(numbers[i]->text, std::to_string(next_row));
                EXPECT_EQ(names[i]->text, "行" + std::to_string(next_row));
                EXPECT_EQ(names[i]->y, 100 + int(i) * 80 + 4);
                EXPECT_LE(names[i]->y + names[i]->height, 750);
            }
            auto total = texts_of(page, "total");
            if (p == c.summary_page) {
                ASSERT_EQ(total.size(), 1u);
                EXPECT_EQ(total[0]->y, c.summary_y);
                EXPECT_EQ(total[0]->text, c.total);
            } else {
                EXPECT_TRUE(total.empty()) << "page " << p + 1;
            }
        }
        EXPECT_EQ(next_row, c.rows + 1);
    }
}

TEST_F(GridPages, ListingNumbersPagesAndEscapesTexts) {
    DataWindow w("dw_grid");
    ASSERT_EQ(w.SetDataObject("d_test_print_grid"), 1);
    for (int i = 0; i < 9; ++i) w.SetItem(w.InsertRow(0), "je", Value(Decimal(100, 2)));
    w.SetItem(9, "mc", Value("a\r\nb"));
    ASSERT_EQ(w.Modify("je.visible=0 rownum.visible=0 t_footer.visible=0 je_t.x=500"), "");
    const std::string listing = pr::listing(pr::layout(w, small_paper()));
    EXPECT_EQ(listing.substr(listing.find("text 2 ")),
              "text 2 10 10 400 80 | 名称\n"
              "text 2 500 10 300 80 | 金额\n"
              "text 2 10 104 400 72 | a\\r\\nb\n"
              "text 2 420 190 300 80 | 9.00\n");
}

}  // namespace

// A grid of columns of a given total width on A4 upright, and a form as wide: a list is turned
// when its columns are wider than the upright sheet and narrowed evenly when even the turned one
// is too narrow; a form keeps the paper's places. Every side keeps at least 5 mm.
TEST(PrintLayout, AListWiderThanItsSheetIsTurnedOrNarrowedAndEverySideKeeps5mm) {
    const int side = pr::units_x_from_mm(pr::min_margin_mm);
    const int end = pr::units_y_from_mm(pr::min_margin_mm);
    const pr::PageSetup a4 = pr::PageSetup::a4();
    const int upright = a4.paper_width - 2 * side;
    const int turned = pr::units_x_from_mm(a4.paper_height * pr::mm_per_unit_y) - 2 * side;
    const struct {
        const char* name;
        dw::Style style;
        int width;
        bool turned;
        bool narrowed;
    } cases[] = {
        {"d_test_list_fits", dw::Style::Grid, upright - 10, false, false},
        {"d_test_list_turned", dw::Style::Grid, upright + 400, true, false},
        {"d_test_report_narrowed", dw::Style::Report, turned + 1500, true, true},
        {"d_test_form_as_wide", dw::Style::External, upright + 400, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dw::Definition d;
        d.name = c.name;
        d.style = c.style;
        d.bands.header = 80;
        d.bands.detail = 80;
        // Three columns: the last one ends at the list's width.
        const int third = c.width / 3;
        for (int i = 0; i < 3; ++i) {
            const int x = i * third;
            d.columns.push_back(column("c" + std::to_string(i), dw::ColumnType::chars(20),
                                       {x, 0, i == 2 ? c.width - x : third, 72}));
            d.texts.push_back(text("c" + std::to_string(i) + "_t", "列", {x, 0, third, 72}, dw::Band::Header));
        }
        d.lines.push_back(dw::LineObject{.name = "l_head", .x1 = 0, .y1 = 76, .x2 = c.width, .y2 = 76,
                                         .band = dw::Band::Header});
        ASSERT_EQ(dw::registry().add(d), "");
        DataWindow w("dw_list");
        ASSERT_EQ(w.SetDataObject(c.name), 1);
        w.SetItem(w.InsertRow(0), "c2", Value("末列"));

        const pr::Document doc = pr::layout(w, a4);
        EXPECT_EQ(doc.paper_width > doc.paper_height * pr::mm_per_unit_y / pr::mm_per_unit_x, c.turned);
        EXPECT_EQ(doc.margins, (pr::Margins{side, side, end, end}));
        ASSERT_EQ(doc.pages.size(), 1u);
        int right = 0;
        for (const pr::Item& item : doc.pages[0].items) {
            if (const auto* t = std::get_if<pr::Text>(&item)) right = std::max(right, t->x + t->width);
            if (const auto* l = std::get_if<pr::Line>(&item)) right = std::max({right, l->x1, l->x2});
        }
        auto last = texts_of(doc.pages[0], "c2");
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(last[0]->text, "末列");
        if (c.style == dw::Style::External) {
            EXPECT_EQ(right, c.width);  // the paper's places
        } else {
            EXPECT_LE(right, doc.printable_width());
            EXPECT_EQ(right < c.width, c.narrowed);
            EXPECT_EQ(last[0]->x < 2 * third, c.narrowed);
        }
    }
}

// A printed face whose value boxes are wider than the cells its rules frame (a paper form's boxes
// on a narrower sheet): a box reaching across an upright rule of its band ends at the rule, on
// the side where its text starts, and its frame goes with it. A rule beside the box, one of
// another row, a level one and a hidden one leave it as it is.
TEST(PrintLayout, ABoxReachingAcrossARuleOfItsBandEndsThere) {
    dw::Definition d;
    d.name = "d_test_print_cells";
    d.style = dw::Style::External;
    auto cell = [&](std::string name, dw::Geometry g, dw::Align align, int border = dw::border::none) {
        dw::Column c = column(std::move(name), dw::ColumnType::chars(40), g);
        c.align = align;
        c.border = border;
        d.columns.push_back(std::move(c));
    };
    auto rule = [&](std::string name, int x1, int y1, int x2, int y2, bool visible = true) {
        d.lines.push_back(dw::LineObject{.name = std::move(name), .x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2});
        d.lines.back().visible = visible;
    };
    cell("starts_left", {100, 10, 1000, 64}, dw::Align::Left);
    cell("starts_right", {100, 160, 1000, 64}, dw::Align::Right);
    cell("framed", {1300, 160, 800, 64}, dw::Align::Left, dw::border::box);
    cell("beside", {2300, 10, 500, 64}, dw::Align::Left);
    cell("other_row", {1300, 10, 800, 64}, dw::Align::Left);
    cell("level", {2300, 160, 500, 64}, dw::Align::Left);
    rule("l_cell", 800, 0, 800, 150);       // ends starts_left
    rule("l_left", 300, 300, 300, 150);     // drawn upwards; ends starts_right at its left
    rule("l_frame", 1900, 150, 1900, 300);  // ends framed; other_row lies above it
    rule("l_beside", 2300, 0, 2300, 300);   // at beside's and level's left side
    rule("l_level", 2200, 192, 3000, 192);  // through level, lying
    rule("l_hidden", 2600, 0, 2600, 300, false);
    d.bands.detail = 300;
    d.print = {110, 110, 96, 96, "cells"};
    ASSERT_EQ(dw::registry().add(d), "");
    DataWindow w("dw_cells");
    ASSERT_EQ(w.SetDataObject("d_test_print_cells"), 1);
    const long r = w.InsertRow(0);
    for (const char* c : {"starts_left", "starts_right", "framed", "beside", "other_row", "level"})
        w.SetItem(r, c, Value(std::string(c)));

    EXPECT_EQ(pr::listing(pr::layout(w, pr::PageSetup::a4())),
              "text 1 100 10 700 64 | starts_left\n"
              "text 1 300 160 800 64 | starts_right\n"
              "text 1 1300 160 600 64 | framed\n"
              "line 1 1300 160 1900 160\n"
              "line 1 1900 160 1900 224\n"
              "line 1 1900 224 1300 224\n"
              "line 1 1300 224 1300 160\n"
              "text 1 2300 10 500 64 | beside\n"
              "text 1 1300 10 800 64 | other_row\n"
              "text 1 2300 160 500 64 | level\n"
              "line 1 800 0 800 150\n"
              "line 1 300 300 300 150\n"
              "line 1 1900 150 1900 300\n"
              "line 1 2300 0 2300 300\n"
              "line 1 2200 192 3000 192\n");
}
