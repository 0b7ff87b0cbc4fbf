// The combined query window: the form's defaults, the query with its write-back, the count and
// the print button, the flag rule, a refused criterion, the print flow, Enter as Tab and the
// column tips of the form.
#include <gtest/gtest.h>

#include "host/globals.h"
#include "queries/query_zhcx.h"
#include "runtime/db/transaction.h"
#include "runtime/print/document.h"
#include "tests/queries/fixture.h"

namespace queries_test {
namespace {

using queries::w_vorel_zhcx;
using Keys = std::vector<std::string>;

// The window is not opened in SetUp: the form takes its defaults from the globals while it opens,
// so a test has to be able to change them first.
class Zhcx : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        add_standard_invoices();
    }
    w_vorel_zhcx* open_window() {
        auto* w = open<w_vorel_zhcx>("w_vorel_zhcx");
        // A fatal ASSERT needs a function that returns void, so a failed opening is recorded here
        // and the null pointer still goes back to the caller.
        EXPECT_TRUE(w);
        return w;
    }
    static std::string item(w_vorel_zhcx& w, const char* column) {
        // Null is told apart from an empty text, which comes back as "". Other values come back as
        // the form shows them, so the flag reads as its name and not as its stored digit.
        const rt::Value v = w.dw_query.GetItem(1, column);
        return v.is_null() ? "<null>" : w.dw_query.display_text(1, column);
    }
    static void set(w_vorel_zhcx& w, const char* column, const rt::Value& v) {
        // A failure here leaves only this helper; the calling test goes on with the old value in
        // the cell.
        ASSERT_EQ(w.dw_query.SetItem(1, column, v), 1) << column;
    }
    // Every criterion open: both dates emptied, no code, every flag.
    static void widen(w_vorel_zhcx& w) {
        set(w, "kprq", rt::Value());
        set(w, "kpsj", rt::Value());
        set(w, "jddm", "");
    }
};

TEST_F(Zhcx, OpensWithTheMonthTheRangeCodeAndTheUser) {
    auto* w = open_window();
    EXPECT_EQ(w->dw_query.RowCount(), 1);
    EXPECT_EQ(w->dw_query.GetItemDateTime(1, "kprq")->db_text(), "2024-03-01 00:00:00.000000");
    EXPECT_EQ(w->dw_query.GetItemDateTime(1, "kpsj")->db_text(), "2024-03-15 00:00:00.000000");
    // The code comes from the global gs_jddm, and a null there reaches the cell as null, as
    // NullGlobalsLeaveNullCells shows.
    EXPECT_EQ(item(*w, "jddm"), kCodeA);
    EXPECT_EQ(w->dw_query.GetItemString(1, "jdhm"), "");  // empty texts, not null
    EXPECT_EQ(w->dw_query.GetItemString(1, "sfzhm"), "");
    EXPECT_EQ(item(*w, "kpr"), "王开票");
    EXPECT_EQ(item(*w, "fpbz"), "全部");
    EXPECT_EQ(w->st_result.text(), "0");
    EXPECT_FALSE(w->cb_print.enabled());
    EXPECT_EQ(w->focused(), &w->dw_query);
    EXPECT_EQ(w->dw_show.RowCount(), 0);
    std::vector<std::string> registered;
    for (const auto& t : w->iuo_tooltip.tools()) registered.push_back(t.control.name);
    EXPECT_EQ(registered, (Keys{"dw_query", "dw_show", "st_result", "cb_query", "cb_print", "cb_exit"}));
    // The window keeps the id of the form's own tool, the first one registered; the column tips
    // are later set on that tool.
    EXPECT_EQ(w->ii_id_query, w->iuo_tooltip.tools().front().id);
    // The issuer list offers every user's name.
    ASSERT_EQ(host::sqlca().execute("INSERT INTO QTYHXX (yh_id, yh_mc) VALUES ('kp02', '李会计')", {}), 0);
    auto* second = open_window();
    EXPECT_EQ(second->dw_query.dropdown_entries("kpr").size(), 1u);
}

TEST_F(Zhcx, NullGlobalsLeaveNullCells) {
    // Both globals are changed before the opening. Null and empty must stay different in the form:
    // the null code gives a null cell, the empty user name an empty text.
    host::g().gs_jddm = std::nullopt;
    host::g().gs_yh_mc = "";
    auto* w = open_window();
    EXPECT_FALSE(w->dw_query.GetItemString(1, "jddm"));
    EXPECT_EQ(w->dw_query.GetItemString(1, "kpr"), "");
}

TEST_F(Zhcx, FlagRuleCountAndPrintButtonFollowEachQuery) {
    struct Case {
        const char* flag;
        const char* issuer;
        Keys found;
    };
    // The standard invoices without a buyer, seller or issuer never appear.
    const Case cases[] = {
        {"9", "", {"122010800111/00000001", "122010800111/00000002", "122010800111/00000003",
                   "133010900222/00000002"}},
        {"0", "", {"122010800111/00000001", "133010900222/00000002"}},
        {"1", "王", {"122010800111/00000002"}},
        {"2", "王开票", {"122010800111/00000003"}},
        {"2", "李会计", {}},
    };
    // The criteria are widened once for all cases. Each query writes its dates back as 1950-01-01
    // to 2999-12-31, which is just as open for the next case; only flag and issuer are set again.
    auto* w = open_window();
    widen(*w);
    for (const Case& c : cases) {
        set(*w, "fpbz", c.flag);
        set(*w, "kpr", c.issuer[0] ? c.issuer : "   ");
        // Boxes pile up until they are cleared, and each case must see only its own.
        desk.clear_lines();
        w->cb_query.click();
        EXPECT_EQ(keys(w->dw_show), c.found) << c.flag << c.issuer;
        EXPECT_EQ(w->st_result.text(), std::to_string(c.found.size()));
        EXPECT_EQ(w->cb_print.enabled(), !c.found.empty());
        EXPECT_EQ(boxes(), c.found.empty() ? Keys{notice_line("没有查询到符合条件的数据！")} : Keys{});
        EXPECT_EQ(w->focused(), &w->dw_query);
    }
}

TEST_F(Zhcx, PassingQueryWritesItsValuesBack) {
    auto* w = open_window();
    widen(*w);
    set(*w, "sfzhm", "ab12");
    set(*w, "kpr", "  王开票 ");
    w->cb_query.click();
    // The typed ab12 is raised to AB12 and the blanks around the issuer are cut before the search;
    // the same cleaned values are then written into the form.
    EXPECT_EQ(keys(w->dw_show), (Keys{"122010800111/00000002"}));
    EXPECT_EQ(item(*w, "kprq"), "1950-01-01");
    EXPECT_EQ(item(*w, "kpsj"), "2999-12-31");
    // In this form jdhm holds the first number of a range and jqbh the last one, whatever the
    // names suggest. Left empty, they become the widest range, 00000001 to 99999999.
    EXPECT_EQ(item(*w, "jdhm"), "00000001");
    EXPECT_EQ(item(*w, "jqbh"), "99999999");
    EXPECT_EQ(item(*w, "sfzhm"), "AB12");
    EXPECT_EQ(item(*w, "kpr"), "王开票");
    EXPECT_EQ(w->dw_query.GetItemString(1, "jddm"), "");  // the code is not written back

    set(*w, "kpr", rt::Value());  // a null issuer becomes the logged-in user
    set(*w, "sfzhm", "");
    set(*w, "jdhm", "00000002");
    set(*w, "jqbh", "00000003");
    // Both ends of the number range count, so 00000002 to 00000003 finds two invoices.
    // 133010900222/00000002 also lies in the range but has another issuer, and the null issuer was
    // replaced by 王开票. sfzhm had to be emptied first, or the AB12 written back before would still
    // narrow the search.
    w->cb_query.click();
    EXPECT_EQ(item(*w, "kpr"), "王开票");
    EXPECT_EQ(keys(w->dw_show), (Keys{"122010800111/00000002", "122010800111/00000003"}));
}

TEST_F(Zhcx, RefusedCriterionChangesNothingButTheCursor) {
    auto* w = open_window();
    // The default form finds the three invoices of kCodeA, which gives the refusals below rows, a
    // count and an enabled button to leave alone.
    w->cb_query.click();
    ASSERT_EQ(w->st_result.text(), "3");
    ASSERT_TRUE(w->cb_print.enabled());
    set(*w, "kprq", *rt::DateTime::make(2024, 3, 6));
    set(*w, "kpsj", *rt::DateTime::make(2024, 3, 5));
    set(*w, "jdhm", "12345");
    desk.clear_lines();
    w->cb_query.click();
    // The dates are in the wrong order and the number is too short, but only the dates are
    // reported: they are checked first, and the cursor moves to the column at fault.
    EXPECT_EQ(boxes(), (Keys{error_line("开票起始日期晚于开票终止日期！")}));
    EXPECT_EQ(w->focused(), &w->dw_query);
    EXPECT_EQ(w->dw_query.GetColumnName(), "kprq");
    EXPECT_EQ(item(*w, "kprq"), "2024-03-06");
    EXPECT_EQ(item(*w, "jdhm"), "12345");
    EXPECT_EQ(w->dw_show.RowCount(), 3);
    EXPECT_EQ(w->st_result.text(), "3");
    EXPECT_TRUE(w->cb_print.enabled());

    set(*w, "kprq", *rt::DateTime::make(2024, 3, 5));
    // Start and end are now the same day, which is allowed, so the checks get as far as the
    // five-digit number.
    desk.clear_lines();
    w->cb_query.click();
    EXPECT_EQ(boxes(), (Keys{error_line("发票起始号码长度为８位数字！")}));
    EXPECT_EQ(w->dw_query.GetColumnName(), "jdhm");
}

TEST_F(Zhcx, PrintFlow) {
    auto* w = open_window();
    w->cb_query.click();
    ASSERT_TRUE(w->cb_print.enabled());
    std::vector<std::string> printed;
    // The hook notes each print that gets as far as the desktop, with its job name and whether it
    // succeeded, so clicks that stop at a question leave no entry.
    desk.print_hook = [&printed](const rt::print::Document& doc, std::string_view job, bool ok) {
        printed.push_back(std::string(job) + (ok ? " ok " : " fail ") + doc.name);
        return std::string();
    };

    desk.queue_answer(rt::ui::Answer::No);  // no printer dialog, nothing printed
    w->cb_print.click();
    desk.queue_answer(rt::ui::Answer::Yes);
    desk.queue_printer(false);  // the dialog cancelled: quietly nothing
    w->cb_print.click();
    EXPECT_TRUE(printed.empty());

    desk.clear_lines();
    desk.queue_answer(rt::ui::Answer::Yes);
    // The question is answered and no printer answer is queued, so the flow reaches the print
    // itself, which is made to fail this once.
    desk.queue_print(false);
    w->cb_print.click();
    EXPECT_EQ(boxes().back(), notice_line("数据打印失败！"));
    // After a failure the button stays enabled for another try. Only a successful print disables
    // it, and the rows stay in the grid either way.
    EXPECT_TRUE(w->cb_print.enabled());

    desk.queue_answer(rt::ui::Answer::Yes);
    w->cb_print.click();
    EXPECT_EQ(boxes().back(), notice_line("数据打印成功！"));
    EXPECT_FALSE(w->cb_print.enabled());
    EXPECT_EQ(w->dw_show.RowCount(), 3);
    // Four clicks gave two prints: the refused question and the cancelled dialog never got to the
    // hook. The job carries the name of the control, the document that of the grid's definition.
    EXPECT_EQ(printed, (Keys{"dw_show fail d_vorel_zhcx", "dw_show ok d_vorel_zhcx"}));
}

TEST_F(Zhcx, GridShowsTheFlagByNameAndSortsByTheStoredValue) {
    auto* w = open_window();
    widen(*w);
    set(*w, "kpr", "   ");  // every issuer
    w->cb_query.click();
    heading(w->dw_show, "fpbz_t");  // ascending by "0" "1" "2", not by the names
    std::vector<std::string> shown;
    for (long r = 1; r <= w->dw_show.RowCount(); ++r) shown.push_back(w->dw_show.display_text(r, "fpbz"));
    EXPECT_EQ(shown, (Keys{"正常发票", "正常发票", "作废发票", "负数发票"}));
    EXPECT_EQ(w->dw_show.Describe("jddm_t.Text jdhm_t.Text"), "机打代码\n机打号码");
    double_click(w->dw_show, "kprq", 3);  // the void invoice, third after the sort
    ASSERT_EQ(detail_keys().size(), 1u);
    // The key is built from the stored flag "1" and not from the name shown in the cell, followed
    // by the code and the number.
    EXPECT_EQ(detail_keys()[0], "1" + std::string(kCodeA) + "00000002");
}

// A date the field refuses is told by the form's name for the field and as the field shows it.
TEST_F(Zhcx, ARefusedDateNamesTheFieldAsTheFormLabelsIt) {
    auto* w = open_window();
    ASSERT_EQ(w->dw_query.GetColumnName(), "kprq");
    // With the whole date selected, the typed digits replace it. They fill the field's date
    // pattern, so 20261345 is shown, and reported, as 2026-13-45.
    w->dw_query.set_edit_selected(true);
    w->type("20261345");
    desk.clear_lines();
    // Leaving the field is what makes it check its text. Month 13 is refused, so the cursor stays
    // on the column.
    w->key(rt::ui::Key::Tab);
    EXPECT_EQ(boxes(), (Keys{"box 出错信息 | 开票起始日期不能接受“2026-13-45”，请重新输入！ | stop | OK | OK (default)"}));
    EXPECT_EQ(w->dw_query.GetColumnName(), "kprq");
}

TEST_F(Zhcx, EnterActsAsTabUnlessTheUserSaysOtherwise) {
    auto* w = open_window();
    ASSERT_EQ(w->dw_query.GetColumnName(), "kprq");
    for (const host::Text& setting : {host::Text("0"), host::Text("")}) {
        // The setting is changed while the window is open, so it has to be read at each key press.
        // "0" and an empty text switch the move off; null, tried below, leaves it on.
        host::g().gs_isenter = setting;
        w->key(rt::ui::Key::Enter);
        EXPECT_EQ(w->dw_query.GetColumnName(), "kprq");
    }
    host::g().gs_isenter = std::nullopt;
    w->key(rt::ui::Key::Enter);
    EXPECT_EQ(w->dw_query.GetColumnName(), "kpsj");
    host::g().gs_isenter = "1";
    w->dw_query.SetColumn("fpbz");
    w->key(rt::ui::Key::Enter);  // past the last field the focus leaves the form as Tab does
    EXPECT_EQ(w->focused(), &w->cb_query);
    // The Enter that moves the focus to the query button does not also press it.
    EXPECT_EQ(w->dw_show.RowCount(), 0);
}

TEST_F(Zhcx, ColumnTipIsSetOnceWhenTheMouseEntersAColumn) {
    auto* w = open_window();
    auto hover = [&](const char* object) {
        int x = 0, y = 0;
        ASSERT_TRUE(w->dw_query.object_point(object, 1, x, y)) << object;
        rt::ui::EventScope scope;
        w->dw_query.mouse_move(x, y);
    };
    auto tip_calls = [&] {
        int n = 0;
        for (const auto& c : w->iuo_tooltip.calls())
            n += c.kind == host::uo_tooltip::CallKind::SetTipText;
        return n;
    };
    hover("jddm");
    hover("jddm_t");  // a label changes nothing
    hover("jddm");
    // Three moves give one call: the window remembers the last column in is_colname, the label
    // leaves that as it is, and coming back to the same column sets nothing new.
    EXPECT_EQ(tip_calls(), 1);
    const auto* tool = w->iuo_tooltip.tool(w->ii_id_query);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->text, "请输入固定长度的12位发票代码！");
    ASSERT_TRUE(tool->rect);
    const rt::DwObjectState* jddm = w->dw_query.object("jddm");
    // The column's geometry is in units while the tool's rectangle is in pixels, so the expected
    // values are converted, each along its own axis.
    EXPECT_EQ(tool->rect->left, rt::ui::UnitsToPixels(jddm->geom.x, rt::ui::Axis::Horizontal));
    EXPECT_EQ(tool->rect->bottom - tool->rect->top,
              rt::ui::UnitsToPixels(jddm->geom.height, rt::ui::Axis::Vertical));

    host::g().gs_tooltip = "0";
    // With the tooltips off, entering a new column neither sets a tip nor changes the remembered
    // column.
    hover("kpr");
    EXPECT_EQ(tip_calls(), 1);
    EXPECT_EQ(w->is_colname, "jddm");
}

}  // namespace
}  // namespace queries_test
