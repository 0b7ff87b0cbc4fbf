// The daily statistics: opening, the checks before a computation, one line per day with
// records by the flag rule, the totals, printing and the heading sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "host/globals.h"
#include "queries/stats_window.h"
#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/window.h"
#include "tests/detail/fixture.h"
#include "tests/support/database.h"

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

TEST_F(StatsTest, TheRangeIsOneRetrievalAndAFailedOneShowsNoLine) {
    store_month();
    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    dates(*w, "2024-03-01", "2024-03-31");
    w->cb_tj.click();
    ASSERT_EQ(lines_of(*w).size(), 2u);
    // The retrieval fails: the runtime reports it (the worker has no error handler of its own),
    // the earlier lines are gone and no box claims that nothing was found.
    host::sqlca().faults().fail_statement(1, "disk I/O error");
    w->cb_tj.click();
    EXPECT_EQ(w->dw_show.RowCount(), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "box 出错信息 | 数据库操作失败！\\r\\n\\r\\n数据库文件读写出错（磁盘或文件系统故障），数据没有写入。 | stop | OK | OK (default)");
    EXPECT_EQ(w->focused(), &w->em_qsrq);
    // A whole month is one statement: a fault set for the second one is never reached.
    host::sqlca().faults().fail_statement(2, "disk I/O error");
    w->rb_fpbz1.click();
    w->cb_tj.click();
    EXPECT_EQ(lines_of(*w), (std::vector<std::string>{"1 2024-03-01 1 100.00 14.53 85.47",
                                                      "2 2024-03-31 1 1,170.00 170.00 1,000.00"}));
    EXPECT_EQ(boxes().size(), 1u);
    host::sqlca().faults().clear();
}

// The computation as it was made before, one retrieval per day by equality with the day's
// midnight, the amounts read at two places and added exactly: the reference the one-pass
// computation must equal, line for line.
std::vector<std::string> per_day_reference(const char* first, const char* last, const std::string& fpbz) {
    std::vector<std::string> out;
    const rt::DateTime end = *rt::DateTime::parse_date(last);
    for (rt::DateTime d = *rt::DateTime::parse_date(first); d <= end; d = d.add_days(1)) {
        rt::Statement st = host::sqlca().prepare(
            "SELECT jshj, zzsse, cjfy FROM BDVORELTYFP WHERE kprq = ? AND (fpbz = ? OR ? = '9')");
        EXPECT_TRUE(st) << host::sqlca().sql_err_text();
        st.bind_all(std::vector<rt::Value>{d, fpbz, fpbz});
        long count = 0;
        rt::Decimal sums[3];
        while (st.step() == 0) {
            ++count;
            for (int c = 0; c < 3; ++c) {
                const rt::Value v = st.column_value(c, rt::ColumnKind::Decimal, 2);
                if (!v.is_null()) sums[c] = sums[c] + v.decimal();
            }
        }
        if (count == 0) continue;
        out.push_back(d.date_text() + " " + std::to_string(count) + " " + sums[0].rescaled(2).str() + " " +
                      sums[1].rescaled(2).str() + " " + sums[2].rescaled(2).str());
    }
    return out;
}

TEST_F(StatsTest, OnePassEqualsThePerDayComputation) {
    // Records as other writers may have left them: amounts as REALs with more places than two
    // and sums a binary addition gets wrong, nulls, issue dates with a time of day, in other
    // text forms, impossible, null or numeric, and flags outside the four.
    struct Stored {
        rt::Value kprq;
        rt::Value fpbz, jshj, zzsse, cjfy;
        bool file_only = false;  // a date-time the server's timestamp column refuses
    };
    const rt::Value none;
    const std::vector<Stored> stored = {
        {"2024-02-28 00:00:00.000000", "0", 0.1, 0.1, 0.1},
        {"2024-02-29 00:00:00.000000", "0", 0.145, 0.125, -0.005},
        {"2024-02-29 00:00:00.000000", "2", -0.145, -0.125, 0.005},
        {"2024-02-29 00:00:00.000000", "1", none, none, none},
        {"2024-02-29 00:00:00.000000", none, 9999999999.99, 1452991452.99, 8547008547.00},
        {"2024-02-29 00:00:00.000000", "9", 9999999999.99, none, 0.01},
        {"2024-02-30 00:00:00.000000", "0", 1.00, 1.00, 1.00, true},
        {"2024-03-01 00:00:00.000001", "0", 2.00, 2.00, 2.00},
        {"2024-03-01 10:00:00.000000", "0", 3.00, 3.00, 3.00},
        {"2024-03-01", "0", 4.00, 4.00, 4.00},
        {"2024-03-01 00:00:00", "0", 5.00, 5.00, 5.00},
        {"2024-3-1 00:00:00.000000", "0", 6.00, 6.00, 6.00},
        {none, "0", 7.00, 7.00, 7.00},
        {45352.0, "0", 8.00, 8.00, 8.00, true},
        {"2024-03-31 00:00:00.000000", "0", 1170.00, 170.00, 1000.00},
        {"2024-04-01 00:00:00.000000", "0", 9.00, 9.00, 9.00},
    };
    long number = 1;
    char jdhm[24];
    for (const Stored& r : stored) {
        std::snprintf(jdhm, sizeof jdhm, "%08ld", number++);
        if (r.file_only && vorel_test::on_server()) {
            EXPECT_NE(host::sqlca().execute("INSERT INTO BDVORELTYFP (jddm, jdhm, kprq) VALUES (?, ?, ?)",
                                            {kCode, jdhm, r.kprq}),
                      0)
                << r.kprq.to_text();
            continue;
        }
        store(jdhm, {{"kprq", r.kprq}, {"fpbz", r.fpbz}, {"jshj", r.jshj}, {"zzsse", r.zzsse}, {"cjfy", r.cjfy}});
    }
    // Ten records of 0.10 on one day: a binary sum is 0.9999999999999999.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(jdhm, sizeof jdhm, "%08ld", number++);
        store(jdhm, {{"kprq", "2024-03-15 00:00:00.000000"}, {"fpbz", "0"}, {"jshj", 0.1}, {"zzsse", 0.7},
                     {"cjfy", 1234567.89}});
    }

    w_vorel_kprqtj* w = open();
    ASSERT_NE(w, nullptr);
    auto lines = [&] {
        std::vector<std::string> out;
        for (long r = 1; r <= w->dw_show.RowCount(); ++r) {
            std::string line = w->dw_show.GetItemString(r, "sfzhm").value_or("?");
            line += " " + w->dw_show.GetItemDecimal(r, "zzssl").value_or(rt::Decimal(-1, 0)).rescaled(0).str();
            for (const char* c : {"jshj", "zzsse", "cjfy"})
                line += " " + w->dw_show.GetItemDecimal(r, c).value_or(rt::Decimal(-1, 0)).rescaled(2).str();
            out.push_back(line);
        }
        return out;
    };
    const std::pair<const char*, const char*> ranges[] = {
        {"2024-02-01", "2024-04-30"}, {"2024-02-29", "2024-02-29"}, {"2024-03-01", "2024-03-31"},
        {"2024-02-28", "2024-03-01"}, {"2024-04-02", "2024-12-31"}};
    const std::pair<rt::ui::RadioButton*, std::string> categories[] = {
        {&w->rb_fpbz1, "0"}, {&w->rb_fpbz2, "1"}, {&w->rb_fpbz3, "2"}, {&w->rb_fpbz4, "9"}};
    for (const auto& [first, last] : ranges) {
        for (const auto& [rb, fpbz] : categories) {
            SCOPED_TRACE(std::string(first) + " .. " + last + " fpbz " + fpbz);
            dates(*w, first, last);
            rb->click();
            w->cb_tj.click();
            EXPECT_EQ(lines(), per_day_reference(first, last, fpbz));
        }
    }
    // The cases reach what they are for: the whole range of every flag finds these lines. The
    // server's timestamp holds "2024-03-01", "2024-03-01 00:00:00" and "2024-3-1 ..." as the one
    // midnight of that day; on the file they are texts of other forms and match no day.
    std::vector<std::string> expected = {"2024-02-28 1 0.10 0.10 0.10",
                                         "2024-02-29 5 19999999999.98 1452991452.99 8547008547.01",
                                         "2024-03-15 10 1.00 7.00 12345678.90", "2024-03-31 1 1170.00 170.00 1000.00",
                                         "2024-04-01 1 9.00 9.00 9.00"};
    if (vorel_test::on_server()) expected.insert(expected.begin() + 2, "2024-03-01 3 15.00 15.00 15.00");
    EXPECT_EQ(per_day_reference("2024-02-01", "2024-04-30", "9"), expected);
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
