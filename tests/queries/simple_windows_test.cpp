// The three simple query windows: their checks, their selections, the focus after a query, the
// Enter chain, the opening (placement, defaults, failure) and the closing question.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/globals.h"
#include "queries/query_simple.h"
#include "tests/queries/fixture.h"

namespace queries_test {
namespace {

using queries::w_vorel_fpdmcx;
using queries::w_vorel_kprcx;
using queries::w_vorel_kprqcx;
using Keys = std::vector<std::string>;

// Replaces a field's text as the operator does: focus (which selects it all), then type.
void type_into(rt::ui::Window& w, rt::ui::TextEntry& field, const std::string& text) {
    rt::ui::EventScope scope;
    field.SetFocus();
    field.select_all();
    // Typing nothing would leave the selected old text in place, so an empty text is entered as
    // one Backspace on the selection.
    if (text.empty()) field.key(rt::ui::Key::Backspace, {});
    else w.type(text);
}

class SimpleQueries : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        add_standard_invoices();
    }
};

TEST_F(SimpleQueries, CodeAndNumberSelectByWhatIsGiven) {
    struct Case {
        const char* code;
        const char* number;
        Keys found;
    };
    // An empty field sets no condition, and two filled fields must both match. Number 00000002
    // exists under both codes, so it finds two invoices alone and one once kCodeB is added. One
    // window serves every case, so each case also has to replace the texts of the case before.
    const Case cases[] = {
        {"", "", {"122010800111/00000001", "122010800111/00000002", "122010800111/00000003",
                  "133010900222/00000002", "133010900222/00000005"}},
        {kCodeA, "", {"122010800111/00000001", "122010800111/00000002", "122010800111/00000003"}},
        {"", "00000002", {"122010800111/00000002", "133010900222/00000002"}},
        {kCodeB, "00000002", {"133010900222/00000002"}},
    };
    auto* w = open<w_vorel_fpdmcx>("w_vorel_fpdmcx");
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        type_into(*w, w->em_fpdm, c.code);
        type_into(*w, w->em_fphm, c.number);
        w->cb_query.click();
        EXPECT_EQ(keys(w->dw_show), c.found) << c.code << " " << c.number;
        EXPECT_EQ(w->focused(), &w->em_fpdm);
        // The focus comes back with the whole code selected, ready to be typed over: 12 characters
        // after a code, 0 after an empty field.
        EXPECT_EQ(w->em_fpdm.selection_length(), std::string(c.code).size());
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SimpleQueries, NothingFoundEmptiesTheGrid) {
    auto* w = open<w_vorel_fpdmcx>("w_vorel_fpdmcx");
    // This first query puts two rows into the grid, so the later count of 0 shows that a query
    // without a result removes old rows.
    type_into(*w, w->em_fphm, "00000002");
    w->cb_query.click();
    ASSERT_EQ(w->dw_show.RowCount(), 2);

    // The code exists and the number exists, but 00000003 belongs to kCodeA, so the pair matches
    // nothing.
    type_into(*w, w->em_fpdm, kCodeB);
    type_into(*w, w->em_fphm, "00000003");
    w->cb_query.click();
    EXPECT_EQ(w->dw_show.RowCount(), 0);
    EXPECT_EQ(boxes(), (Keys{notice_line("没有查询到符合条件的数据！")}));
    EXPECT_EQ(w->focused(), &w->em_fpdm);
}

TEST_F(SimpleQueries, ShortCodeOrNumberIsRefusedAndTheGridKeepsItsRows) {
    auto* w = open<w_vorel_fpdmcx>("w_vorel_fpdmcx");
    type_into(*w, w->em_fpdm, kCodeB);
    w->cb_query.click();
    ASSERT_EQ(w->dw_show.RowCount(), 2);

    type_into(*w, w->em_fpdm, "12201080011");  // 11 digits, and a bad number too
    type_into(*w, w->em_fphm, "0000001");
    w->cb_query.click();
    // Both fields are too short, yet there is one box and it names the code: the code is checked
    // first and the first fault ends the checks.
    EXPECT_EQ(boxes(), (Keys{error_line("机打代码是固定长度的１２位数字！")}));
    EXPECT_EQ(w->focused(), &w->em_fpdm);
    EXPECT_EQ(w->dw_show.RowCount(), 2);

    desk.clear_lines();
    // An empty code passes the length check, so the same seven-digit number, still in its field,
    // is now the first fault and takes the focus.
    type_into(*w, w->em_fpdm, "");
    w->cb_query.click();
    EXPECT_EQ(boxes(), (Keys{error_line("机打号码是固定长度的８位数字！")}));
    EXPECT_EQ(w->focused(), &w->em_fphm);
    EXPECT_EQ(w->dw_show.RowCount(), 2);
}

TEST_F(SimpleQueries, EnterMovesAlongTheChainAndQueriesOnTheButton) {
    auto* w = open<w_vorel_fpdmcx>("w_vorel_fpdmcx");
    ASSERT_EQ(w->focused(), &w->em_fpdm);
    w->type(kCodeB);
    w->key(rt::ui::Key::Enter);
    EXPECT_EQ(w->focused(), &w->em_fphm);
    w->key(rt::ui::Key::Enter);
    EXPECT_EQ(w->focused(), &w->cb_query);
    EXPECT_EQ(w->dw_show.RowCount(), 0);  // Enter in an input never queries
    // The third Enter lands on the focused button and runs the query with kCodeB alone, which has
    // two invoices.
    w->key(rt::ui::Key::Enter);
    EXPECT_EQ(w->dw_show.RowCount(), 2);
    EXPECT_EQ(w->focused(), &w->em_fpdm);
}

TEST_F(SimpleQueries, DateQueryOpensOnTheMonthAndTakesWholeDays) {
    auto* w = open<w_vorel_kprqcx>("w_vorel_kprqcx");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->em_qsrq.text(), "2024-03-01");
    EXPECT_EQ(w->em_zzrq.text(), "2024-03-15");
    EXPECT_EQ(w->focused(), &w->em_qsrq);
    EXPECT_EQ(w->dw_show.RowCount(), 0);

    // One day: every invoice of that day up to 23:59:59.999999, nothing of the next day.
    type_into(*w, w->em_qsrq, "20240305");
    // The end day counts to its last microsecond. Invoice 122010800111/00000003 is stamped
    // 23:59:59.999999 on 5 March, so an upper bound at midnight would lose it, while
    // 133010900222/00000002 of 6 March has to stay out.
    type_into(*w, w->em_zzrq, "20240305");
    w->cb_query.click();
    EXPECT_EQ(keys(w->dw_show), (Keys{"122010800111/00000002", "122010800111/00000003"}));
    EXPECT_EQ(w->focused(), &w->em_qsrq);

    // Only the start changes; the end field still holds 5 March. The wider range adds the invoices
    // of 28 February and 1 March and still leaves out the one of 6 March.
    type_into(*w, w->em_qsrq, "20240201");
    w->cb_query.click();
    // Rows come in the database's order (here the issue-day index's); what counts is which.
    Keys found = keys(w->dw_show);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Keys{"122010800111/00000001", "122010800111/00000002",
                           "122010800111/00000003", "133010900222/00000005"}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SimpleQueries, DateChecksStopTheQueryAtTheFirstFault) {
    struct Case {
        const char* from;
        const char* to;
        const char* message;
        const char* focus;
    };
    // The first start date has eight digits but is no day of the calendar, the second has month
    // 13, and the short end dates have seven digits. The last pair are two real days in the wrong
    // order, which is looked at once both dates are good.
    const Case cases[] = {
        {"20240230", "20240305", "请正确填写起始日期！", "em_qsrq"},
        {"20241301", "2024130", "请正确填写起始日期！", "em_qsrq"},  // both bad: the start only
        {"20240301", "2024031", "请正确填写终止日期！", "em_zzrq"},
        {"20240306", "20240305", "起始日期不应该大于终止日期！", "em_qsrq"},
    };
    auto* w = open<w_vorel_kprqcx>("w_vorel_kprqcx");
    w->cb_query.click();  // the month so far
    // Four of the five invoices, since the one of 28 February lies before the default start. The
    // refused queries below must leave these four in the grid.
    ASSERT_EQ(w->dw_show.RowCount(), 4);
    desk.clear_lines();
    for (const Case& c : cases) {
        type_into(*w, w->em_qsrq, c.from);
        type_into(*w, w->em_zzrq, c.to);
        w->cb_query.click();
        EXPECT_EQ(boxes(), (Keys{error_line(c.message)})) << c.from << " " << c.to;
        // The next line dereferences the focused control, so a missing focus has to end the test
        // here.
        ASSERT_TRUE(w->focused());
        // The focus is compared by name because the table of cases is built before the window, and
        // so its fields, exist.
        EXPECT_EQ(w->focused()->name(), c.focus) << c.from << " " << c.to;
        EXPECT_EQ(w->dw_show.RowCount(), 4);
        desk.clear_lines();
    }
}

TEST_F(SimpleQueries, IssuerMatchesAnyPartTrimmedAndNeverNull) {
    struct Case {
        const char* typed;
        Keys found;
    };
    // Empty and blank input match every issuer that is not null, which gives four invoices and not
    // five: 133010900222/00000005 has no issuer. The blanks around 会 are trimmed before the
    // search, or they would have to occur in the stored name.
    const Case cases[] = {
        {"", {"122010800111/00000001", "122010800111/00000002", "122010800111/00000003",
              "133010900222/00000002"}},
        {"   ", {"122010800111/00000001", "122010800111/00000002", "122010800111/00000003",
                 "133010900222/00000002"}},
        {" 会 ", {"133010900222/00000002"}},
        {"开", {"122010800111/00000001", "122010800111/00000002", "122010800111/00000003"}},
        {"李_计", {"133010900222/00000002"}},  // a typed underscore is any one character
    };
    auto* w = open<w_vorel_kprcx>("w_vorel_kprcx");
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        type_into(*w, w->sle_kpr, c.typed);
        w->cb_query.click();
        EXPECT_EQ(keys(w->dw_show), c.found) << '"' << c.typed << '"';
        EXPECT_EQ(w->sle_kpr.text(), c.typed);  // the field keeps what was typed
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SimpleQueries, IssuerOfMoreThanTwentyBytesIsRefused) {
    auto* w = open<w_vorel_kprcx>("w_vorel_kprcx");
    type_into(*w, w->sle_kpr, "李会计");
    w->cb_query.click();
    ASSERT_EQ(w->dw_show.RowCount(), 1);

    // Ten Chinese characters make 20 bytes, so the limit counts two bytes for each of them and not
    // the three of UTF-8. The text passes the check and the query runs, finding nothing.
    w->sle_kpr.set_text("一二三四五六七八九十");  // exactly 20 bytes
    w->cb_query.click();
    EXPECT_EQ(boxes(), (Keys{notice_line("没有查询到符合条件的数据！")}));
    desk.clear_lines();
    // The query before emptied the grid, so one row is fetched again; otherwise the last check
    // could not show that a refusal keeps the rows.
    type_into(*w, w->sle_kpr, "李会计");
    w->cb_query.click();

    // The 21st byte is a trailing blank. Trimmed, the text would be back at 20 bytes and pass, so
    // the refusal shows that the length is taken before any trimming.
    w->sle_kpr.set_text("一二三四五六七八九十 ");  // 21 bytes: set by code past the field's limit
    w->cb_query.click();
    EXPECT_EQ(boxes(), (Keys{error_line("开票人名称不应该超过20位字符！")}));
    EXPECT_EQ(w->focused(), &w->sle_kpr);
    EXPECT_EQ(w->dw_show.RowCount(), 1);
}

TEST_F(SimpleQueries, OpeningPlacesRegistersAndFocuses) {
    // The screen size has to be set before the window opens, because the position is worked out
    // during the opening.
    desk.set_screen(rt::ui::Size{1024, 768});
    auto* w = open<w_vorel_kprqcx>("w_vorel_kprqcx");
    // 1024 x 768 pixels are 4571 x 3072 units: x = (4571 - 20 - 3301) / 2, y = (3072 - 300 - 1740) / 10.
    EXPECT_EQ(w->x(), 625);
    // The exact value is 1032 / 10 = 103.2; the fraction is dropped.
    EXPECT_EQ(w->y(), 103);
    std::vector<std::string> registered;
    for (const auto& t : w->iuo_tooltip.tools()) registered.push_back(t.control.name + "=" + t.text);
    EXPECT_EQ(registered, (Keys{"dw_show=查看详细发票信息！", "em_qsrq=请输入开票起始日期",
                                "em_zzrq=请输入开票终止时间", "cb_query=查询对应的发票信息！",
                                "cb_exit=退出开票日期查询！"}));
    EXPECT_EQ(w->dw_show.tab_order(), 40);
    EXPECT_EQ(w->cb_exit.tab_order(), 50);
}

TEST_F(SimpleQueries, OpeningWithoutTheScreenSizeStopsAtTheReport) {
    desk.set_screen(std::nullopt);
    auto* w = open<w_vorel_kprqcx>("w_vorel_kprqcx");
    ASSERT_TRUE(w);
    // The report ends the opening before the tooltips are registered, the grid gets its
    // transaction and the dates get their defaults, as the next three checks show.
    EXPECT_EQ(boxes(), (Keys{"box 出错信息 | 不能得到环境参数！ | stop | OK | OK (default)"}));
    EXPECT_TRUE(w->iuo_tooltip.tools().empty());
    EXPECT_EQ(w->dw_show.transaction(), nullptr);
    EXPECT_EQ(w->em_qsrq.text(), "");
    desk.clear_lines();
    // The window stays usable after the failed opening. The empty start date is refused first, so
    // the query never reaches the grid that has no transaction.
    w->cb_query.click();
    EXPECT_EQ(boxes(), (Keys{error_line("请正确填写起始日期！")}));
}

TEST_F(SimpleQueries, ClosingAsksOnlyWhenTheHostSaysSo) {
    host::g().gb_exit = true;
    auto* w = open<w_vorel_kprcx>("w_vorel_kprcx");
    w->cb_query.click();
    // The answer is queued before the click because the question is asked and answered inside it.
    desk.queue_answer(rt::ui::Answer::No);
    w->cb_exit.click();
    EXPECT_TRUE(w->is_open());
    EXPECT_EQ(w->dw_show.RowCount(), 4);
    EXPECT_EQ(boxes().back(), "box 提示信息 | 是否退出？ | question | YesNo | No");

    // An unset flag counts as no question: the window closes at once, without a box. After that
    // the test looks at the list of open windows and no longer at w.
    host::g().gb_exit = std::nullopt;
    desk.clear_lines();
    w->control_menu_close();
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(rt::ui::open_windows().empty());
}

TEST_F(SimpleQueries, MouseMovesAreRelayedOnlyWithTooltipsOn) {
    auto* w = open<w_vorel_fpdmcx>("w_vorel_fpdmcx");
    for (const char* setting : {"0", "", "1"}) {
        host::g().gs_tooltip = setting;
        rt::ui::EventScope scope;
        w->cb_query.mouse_move(10, 10);
    }
    host::g().gs_tooltip = std::nullopt;
    // The null setting is tried on another control, so a relay made under it would show by its
    // name as well as by the count.
    w->em_fphm.mouse_move(10, 10);
    int relays = 0;
    // The list also holds calls of other kinds, so the relays are picked out by kind before they
    // are counted.
    for (const auto& call : w->iuo_tooltip.calls())
        if (call.kind == host::uo_tooltip::CallKind::RelayMsg) {
            ++relays;
            EXPECT_EQ(call.control, "cb_query");
        }
    EXPECT_EQ(relays, 1);
}

}  // namespace
}  // namespace queries_test
