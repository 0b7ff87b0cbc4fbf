// The result grid shared by the query windows: the heading sort with its one counter per window,
// the row colours by flag, the row numbers, the double-click to the detail window, and the print
// of the grid.
#include <gtest/gtest.h>

#include "host/globals.h"
#include "queries/query_frame.h"
#include "queries/query_simple.h"
#include "runtime/print/document.h"
#include "tests/queries/fixture.h"

namespace queries_test {
namespace {

using queries::w_vorel_fpdmcx;
using Keys = std::vector<std::string>;

class ResultGrid : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        add_standard_invoices();
        w = open<w_vorel_fpdmcx>("w_vorel_fpdmcx");
        ASSERT_TRUE(w);
        w->cb_query.click();  // every invoice, in the database's order
        ASSERT_EQ(w->dw_show.RowCount(), 5);
    }
    std::string border(const std::string& object) { return w->dw_show.Describe(object + ".Border"); }
    std::vector<std::string> column(const char* name) {
        std::vector<std::string> out;
        for (long r = 1; r <= w->dw_show.RowCount(); ++r) out.push_back(w->dw_show.display_text(r, name));
        return out;
    }
    w_vorel_fpdmcx* w = nullptr;
};

TEST_F(ResultGrid, OneCounterAlternatesTheDirectionAcrossHeadings) {
    heading(w->dw_show, "jddm_t");  // ascending
    EXPECT_EQ(column("jddm"), (Keys{kCodeA, kCodeA, kCodeA, kCodeB, kCodeB}));
    heading(w->dw_show, "jshj_t");  // the next release sorts descending, whatever the heading
    EXPECT_EQ(column("jshj"), (Keys{"234.00", "117.00", "50.00", "9.00", "-117.00"}));
    heading(w->dw_show, "kprq_t");  // ascending again: by date, not by text of the day
    EXPECT_EQ(column("kprq"), (Keys{"2024-02-28", "2024-03-01", "2024-03-05", "2024-03-05", "2024-03-06"}));
    EXPECT_EQ(keys(w->dw_show)[3], "122010800111/00000003");  // 23:59:59.999999 after midnight
    heading(w->dw_show, "kprq_t");
    EXPECT_EQ(column("kprq").front(), "2024-03-06");
    EXPECT_EQ(column("compute_1"), (Keys{"1", "2", "3", "4", "5"}));  // numbers follow the order
}

TEST_F(ResultGrid, RowNumberHeadingAndEmptyAreaSortNothingButFlipTheCounter) {
    const Keys before = keys(w->dw_show);
    heading(w->dw_show, "t_1");
    EXPECT_EQ(keys(w->dw_show), before);
    // Below the last row: the grid's own empty area.
    {
        rt::ui::EventScope scope;
        w->dw_show.mouse_down(1000, 1200);
        w->dw_show.mouse_up(1000, 1200);
    }
    EXPECT_EQ(keys(w->dw_show), before);
    EXPECT_EQ(w->ii_sorttype, 1);  // flipped twice
    heading(w->dw_show, "t_1");
    heading(w->dw_show, "jdhm_t");  // descending, since t_1 took the ascending turn
    EXPECT_EQ(column("jdhm"), (Keys{"00000005", "00000003", "00000002", "00000002", "00000001"}));
}

TEST_F(ResultGrid, HeadingIsLoweredWhilePressedAndAPressOnARowIsConsumed) {
    int x = 0, y = 0;
    ASSERT_TRUE(w->dw_show.object_point("jddm_t", 0, x, y));
    {
        rt::ui::EventScope scope;
        w->dw_show.mouse_down(x, y);
    }
    EXPECT_EQ(border("jddm_t"), "5");
    EXPECT_EQ(w->is_clickedtitle, "jddm_t");
    {
        rt::ui::EventScope scope;
        w->dw_show.mouse_up(x, y);
    }
    EXPECT_EQ(border("jddm_t"), "6");
    EXPECT_EQ(w->is_clickedtitle, "");

    const Keys before = keys(w->dw_show);
    const long current = w->dw_show.GetRow();
    w->em_fphm.SetFocus();
    ASSERT_TRUE(w->dw_show.object_point("jshj", 4, x, y));
    {
        rt::ui::EventScope scope;
        w->dw_show.mouse_down(x, y);
        w->dw_show.mouse_up(x, y);
    }
    EXPECT_EQ(w->dw_show.GetRow(), current);
    EXPECT_EQ(w->focused(), &w->em_fphm);  // the grid did not take the focus
    EXPECT_EQ(keys(w->dw_show), before);
    EXPECT_EQ(w->ii_sorttype, 2);  // only the heading's release counted
}

TEST_F(ResultGrid, RowsAreColouredByTheirFlag) {
    const rt::ui::Color white = rt::ui::colors::white, green = rt::ui::rgb(214, 253, 210),
                        purple = rt::ui::rgb(234, 194, 237);
    const rt::DwObjectState* number = w->dw_show.object("compute_1");
    ASSERT_TRUE(number);
    struct Case {
        long row;
        const char* flag;
        rt::ui::Color cells, row_number;
    };
    // Rows 1 to 3 are normal, void and negative.
    for (const Case c : {Case{1, "0", white, white}, Case{2, "1", purple, purple}, Case{3, "2", green, white}}) {
        ASSERT_EQ(w->dw_show.GetItemString(c.row, "fpbz"), c.flag);
        for (const char* col : {"kprq", "jddm", "jdhm", "sfzhm", "cjfy", "zzssl", "zzsse", "jshj", "jqbh", "fpbz"})
            EXPECT_EQ(w->dw_show.object_background(*w->dw_show.object(col), c.row), c.cells) << col << c.row;
        EXPECT_EQ(w->dw_show.object_background(*number, c.row), c.row_number) << c.row;
    }
    EXPECT_EQ(queries::cell_background(rt::Value()), white);
    EXPECT_EQ(queries::row_number_background(rt::Value()), white);
}

TEST_F(ResultGrid, DoubleClickOpensTheDetailWithTheRowsKey) {
    double_click(w->dw_show, "jshj", 3);  // the negative invoice
    double_click(w->dw_show, "jdhm_t", 0);
    {
        rt::ui::EventScope scope;
        w->dw_show.double_click(1000, 1200);  // the empty area
    }
    ASSERT_EQ(detail_keys().size(), 1u);
    EXPECT_EQ(detail_keys()[0], "2" + std::string(kCodeA) + "00000003");
    EXPECT_EQ(detail_keys()[0]->size(), 21u);
    EXPECT_EQ(keys(w->dw_show).front(), "122010800111/00000001");  // the heading's one sort: ascending
}

TEST_F(ResultGrid, KeyIsNullWhenAPartIsNull) {
    add({.jddm = "144010800333", .jdhm = "00000001", .kprq = "2024-03-05 00:00:00.000000", .fpbz = std::nullopt});
    w->cb_query.click();
    ASSERT_EQ(w->dw_show.RowCount(), 6);
    double_click(w->dw_show, "jddm", 6);
    ASSERT_EQ(detail_keys().size(), 1u);
    EXPECT_FALSE(detail_keys()[0]);
}

TEST_F(ResultGrid, PrintingListsTheRowsInTheirCurrentOrder) {
    std::string listing;
    desk.print_hook = [&listing](const rt::print::Document& doc, std::string_view, bool) {
        listing = rt::print::listing(doc);
        return std::string("dw_show-001.txt");
    };
    heading(w->dw_show, "jshj_t");  // ascending by total
    ASSERT_EQ(w->dw_show.Print(), 1);
    EXPECT_NE(listing.find("| 价税合计"), std::string::npos);
    const std::size_t lowest = listing.find("| -117.00");
    const std::size_t highest = listing.find("| 234.00");
    ASSERT_NE(lowest, std::string::npos);
    ASSERT_NE(highest, std::string::npos);
    EXPECT_LT(lowest, highest);
    EXPECT_EQ(listing.find("| 机器编号"), std::string::npos);  // the hidden heading
}

}  // namespace
}  // namespace queries_test
