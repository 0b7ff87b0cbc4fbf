// The daily statistics: opening, the checks before a computation, one line per day with
// records by the flag rule, the totals, printing and the heading sort.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/globals.h"
#include "queries/stats_window.h"
#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/window.h"
#include "tests/detail/fixture.h"

namespace detail_test {
namespace {

using rt::ui::Answer;

rt::Value money(const char* text) { return rt::Decimal::parse(text).value(); }
rt::Value day(int y, int m, int d, int hour = 0) { return *rt::DateTime::make(y, m, d, hour); }

class StatsTest : public WindowsTest {
protected:
    w_vorel_kprqtj* open() { return dynamic_cast<w_vorel_kprqtj*>(rt::ui::Open("w_vorel_kprqtj")); }

    void invoice(const std::string& number, rt::Value kprq, const char* fpbz, rt::Value jshj,
                 rt::Value zzsse, rt::Value cjfy) {
        store(number, {{"kprq", kprq}, {"fpbz", fpbz}, {"jshj", jshj}, {"zzsse", zzsse}, {"cjfy", cjfy}});
    }
    // The records the examples use: a normal invoice and its negative one on 1 March, a void
    // record with no amounts on 29 February, a normal invoice on 31 March (the end day) and one
    // stored with a time of day, which no day selects.
    void store_month() {
        invoice("00000001", day(2024, 3, 1), "0", money("100.00"), money("14.53"), money("85.47"));
        invoice("00000002", day(2024, 3, 1), "2", money("-100.00"), money("-14.53"), money("-85.47"));
        invoice("00000003", day(2024, 2, 29), "1", rt::Value(), rt::Value(), rt::Value());
        invoice("00000004", day(2024, 3, 31), "0", money("1170.00"), money("170.00"), money("1000.00"));
        invoice("00000005", day(2024, 3, 31, 10), "0", money("5.00"), money("1.00"), money("4.00"));
    }
    void dates(w_vorel_kprqtj& w, const char* first, const char* last) {
        w.em_qsrq.set_text(first);
        w.em_zzrq.set_text(last);
    }
    static std::vector<std::string> lines_of(w_vorel_kprqtj& w) {
        std::vector<std::string> out;
        for (long r = 1; r <= w.dw_show.RowCount(); ++r) {
            std::string line;
            for (const char* c : {"compute_1", "sfzhm", "zzssl", "jshj", "zzsse", "cjfy"})
                line += (line.empty() ? "" : " ") + w.dw_show.object_text(*w.dw_show.object(c), r);
            out.push_back(line);
        }
        return out;
    }
    static std::string totals(w_vorel_kprqtj& w) {
        std::string line;
        for (const char* c : {"compute_2", "compute_3", "compute_4", "compute_5"})
            line += (line.empty() ? "" : " ") + w.dw_show.object_text(*w.dw_show.object(c), 0);
        return line;
    }
    void heading(w_vorel_kprqtj& w, const char* object) {
        int x = 0, y = 0;
        ASSERT_TRUE(w.dw_show.object_point(object, 0, x, y)) << object;
        rt::ui::EventScope scope;
        w.dw_show.mouse_down(x, y);
        w.dw_show.mouse_up(x, y);
    }
    long waits() const {
        return std::count(desk.lines().begin(), desk.lines().end(), std::string("open w_public_show"));
    }
};

TEST(StatsDefinitions, AreSound) {
    for (const rt::dw::Definition& d : queries::stats_definitions()) EXPECT_EQ(rt::dw::validate(d), "") << d.name;
}

TEST_F(StatsTest, OpensOnTheCurrentMonthForEveryCategory) {
    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), "日期统计");
    EXPECT_EQ(w->em_qsrq.text(), "2024-03-01");
    EXPECT_EQ(w->em_zzrq.text(), "2024-03-20");
    EXPECT_EQ(w->category(), "9");
    EXPECT_EQ(w->dw_show.RowCount(), 0);
    EXPECT_EQ(w->x(), (4571 - 20 - w->width()) / 2);
    ASSERT_EQ(w->iuo_tooltip.tools().size(), 9u);
    for (const auto& tool : w->iuo_tooltip.tools()) EXPECT_EQ(tool.text, "") << tool.control.name;
    EXPECT_EQ(w->iuo_tooltip.tool_of("cb_print"), nullptr);

    // Checking one category clears the others.
    w->rb_fpbz2.click();
    EXPECT_EQ(w->category(), "1");
    EXPECT_FALSE(w->rb_fpbz4.checked());
    w->Close();

    // On the first day of a month both fields hold that day.
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 4, 1, 8));
    w_vorel_kprqtj* first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->em_qsrq.text(), "2024-04-01");
    EXPECT_EQ(first->em_zzrq.text(), "2024-04-01");
}

TEST_F(StatsTest, OneLinePerDayWithRecordsOfTheCategory) {
    store_month();
    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    // Across 29 February and the month end, up to and including the end day.
    dates(*w, "2024-02-28", "2024-03-31");
    struct Case {
        rt::ui::RadioButton* rb;
        std::vector<std::string> lines;
        std::string totals;
    };
    const Case cases[] = {
        {&w->rb_fpbz4,
         {"1 2024-02-29 1 0.00 0.00 0.00", "2 2024-03-01 2 0.00 0.00 0.00",
          "3 2024-03-31 1 1,170.00 170.00 1,000.00"},
         "4 1,170.00 170.00 1,000.00"},
        {&w->rb_fpbz1,
         {"1 2024-03-01 1 100.00 14.53 85.47", "2 2024-03-31 1 1,170.00 170.00 1,000.00"},
         "2 1,270.00 184.53 1,085.47"},
        {&w->rb_fpbz2, {"1 2024-02-29 1 0.00 0.00 0.00"}, "1 0.00 0.00 0.00"},
        {&w->rb_fpbz3, {"1 2024-03-01 1 -100.00 -14.53 -85.47"}, "1 -100.00 -14.53 -85.47"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rb->text());
        c.rb->click();
        w->cb_tj.click();
        EXPECT_EQ(lines_of(*w), c.lines);
        EXPECT_EQ(totals(*w), c.totals);
        EXPECT_EQ(w->focused(), &w->em_qsrq);
    }
    EXPECT_TRUE(boxes().empty());
    // The day loop ran behind the please-wait window, once per computation.
    EXPECT_EQ(waits(), 4);
    EXPECT_TRUE(saw("close w_public_show"));
}

TEST_F(StatsTest, EachDayIsOneRetrievalAndAFailedDayCountsAsEmpty) {
    store_month();
    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    dates(*w, "2024-03-01", "2024-03-31");
    // The first day's retrieval fails: the runtime reports it (the worker has no error handler
    // of its own), the day counts as empty and the loop goes on to the last day.
    host::sqlca().faults().fail_statement(1, "disk I/O error");
    w->cb_tj.click();
    EXPECT_EQ(lines_of(*w), std::vector<std::string>{"1 2024-03-31 1 1,170.00 170.00 1,000.00"});
    // The 31st retrieval is the last day's: failing it leaves nothing found.
    host::sqlca().faults().fail_statement(31, "disk I/O error");
    w->rb_fpbz1.click();
    w->cb_tj.click();
    EXPECT_EQ(lines_of(*w), std::vector<std::string>{"1 2024-03-01 1 100.00 14.53 85.47"});
    ASSERT_EQ(boxes().size(), 2u);
    for (const std::string& box : boxes()) EXPECT_EQ(box.rfind("box 出错信息 | 数据库错误", 0), 0u) << box;
}

TEST_F(StatsTest, NothingFoundEmptiesTheGridAndSaysSo) {
    store_month();
    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    dates(*w, "2024-03-01", "2024-03-01");
    w->cb_tj.click();
    ASSERT_EQ(w->dw_show.RowCount(), 1);

    dates(*w, "2024-03-02", "2024-03-30");
    w->cb_tj.click();
    EXPECT_EQ(w->dw_show.RowCount(), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"box 提示信息 | 没有找到符合条件的数据！ | question | OK | OK (default)"});
    EXPECT_EQ(w->focused(), &w->em_qsrq);
    EXPECT_EQ(desk.lines().back(), boxes().back());  // the please-wait window closed before
}

TEST_F(StatsTest, ARefusedComputationKeepsThePreviousLines) {
    store_month();
    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    dates(*w, "2024-03-01", "2024-03-31");
    w->cb_tj.click();
    const std::vector<std::string> before = lines_of(*w);
    ASSERT_EQ(before.size(), 2u);

    struct Case {
        const char* first;
        const char* last;
        std::string box;
        rt::ui::Control* focus;
    };
    const Case cases[] = {
        {"", "2024-03-31", stop_line("请正确填写起始日期！"), &w->em_qsrq},
        {"2024-03-01", "2024-02-30", stop_line("请正确填写终止日期！"), &w->em_zzrq},
        {"2024-02-01", "2024-01-31", stop_line("起始日期不应该大于终止日期！"), &w->em_qsrq},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        w->cb_exit.SetFocus();
        dates(*w, c.first, c.last);
        w->cb_tj.click();
        EXPECT_EQ(boxes().back(), c.box);
        EXPECT_EQ(w->focused(), c.focus);
        EXPECT_EQ(lines_of(*w), before);
    }

    dates(*w, "2024-03-01", "2024-03-31");
    w->rb_fpbz4.set_checked(false);
    w->cb_tj.click();
    EXPECT_EQ(boxes().back(), stop_line("请选择发票类别！"));
    EXPECT_EQ(lines_of(*w), before);
    EXPECT_EQ(waits(), 1);
}

TEST_F(StatsTest, HeadingsSortByTheirColumnsWithOneAlternatingDirection) {
    invoice("00000001", day(2024, 3, 1), "0", money("300.00"), money("1.00"), money("1.00"));
    invoice("00000002", day(2024, 3, 2), "0", money("100.00"), money("1.00"), money("1.00"));
    invoice("00000003", day(2024, 3, 2), "0", money("100.00"), money("1.00"), money("1.00"));
    invoice("00000004", day(2024, 3, 3), "0", money("200.00"), money("1.00"), money("1.00"));
    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    dates(*w, "2024-03-01", "2024-03-03");
    w->cb_tj.click();
    const long before = waits();
    auto days = [&] {
        std::string out;
        for (long r = 1; r <= w->dw_show.RowCount(); ++r)
            out += w->dw_show.object_text(*w->dw_show.object("compute_1"), r) + ":" +
                   w->dw_show.GetItemString(r, "sfzhm").value_or("") + " ";
        return out;
    };

    heading(*w, "jshj_t");  // ascending by the total
    EXPECT_EQ(days(), "1:2024-03-02 2:2024-03-03 3:2024-03-01 ");
    heading(*w, "sfzhm_t");  // then descending, by the day
    EXPECT_EQ(days(), "1:2024-03-03 2:2024-03-02 3:2024-03-01 ");
    heading(*w, "t_1");  // names no column: the order stays, the direction flips all the same
    EXPECT_EQ(days(), "1:2024-03-03 2:2024-03-02 3:2024-03-01 ");
    EXPECT_EQ(w->ii_sorttype, 2);
    heading(*w, "zzssl_t");  // descending by the count
    EXPECT_EQ(days(), "1:2024-03-02 2:2024-03-03 3:2024-03-01 ");
    EXPECT_EQ(w->dw_show.Describe("zzssl_t.border"), "6");
    EXPECT_EQ(w->is_clickedtitle, "");
    EXPECT_EQ(waits() - before, 4);

    // A click on a line sorts nothing and opens nothing.
    int x = 0, y = 0;
    ASSERT_TRUE(w->dw_show.object_point("jshj", 2, x, y));
    {
        rt::ui::EventScope scope;
        w->dw_show.mouse_down(x, y);
        w->dw_show.mouse_up(x, y);
    }
    EXPECT_EQ(days(), "1:2024-03-02 2:2024-03-03 3:2024-03-01 ");
    EXPECT_EQ(waits() - before, 4);
}

TEST_F(StatsTest, PrintsTheGridEvenWhenEmptyAndAsksBeforeClosing) {
    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    desk.queue_answer(Answer::No);
    w->cb_print.click();
    EXPECT_FALSE(saw("printer-dialog → ok (default)"));

    desk.queue_answer(Answer::Yes);
    w->cb_print.click();
    EXPECT_TRUE(saw("print dw_show → ok (default)"));
    EXPECT_EQ(boxes().back(), notice_line("数据打印成功！"));
    desk.queue_answer(Answer::Yes);
    desk.queue_print(false);
    w->cb_print.click();
    EXPECT_EQ(boxes().back(), notice_line("数据打印失败！"));
    EXPECT_TRUE(w->cb_print.enabled());

    desk.queue_answer(Answer::No);
    w->control_menu_close();
    EXPECT_TRUE(w->is_open());
    EXPECT_EQ(boxes().back(), "box 提示信息 | 是否退出？ | question | YesNo | No");
    host::g().gb_exit = false;
    w->control_menu_close();
    EXPECT_EQ(desk.lines().back(), "close w_vorel_kprqtj");
}

}  // namespace
}  // namespace detail_test
