// The issuing window as the operator meets it: opening on the range, the print road with its
// store-and-advance, failures on the way, the next invoice and the used-up range.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/issuing/fixture.h"
#include "tests/support/support.h"

namespace issuing_test {
namespace {

using rt::ui::Answer;

// The transcript keeps each message on one line by writing its line breaks as the characters \r\n,
// hence the doubled backslashes. The answer ends in "(default)" when the test queued none, and is
// the bare button name when it did.
std::string range_box(const std::string& next, const std::string& left, const std::string& answer) {
    return "box 提示 | 当前发票代码为：122010800111\\r\\n\\r\\n发票起始号码为：" + next +
           "\\r\\n\\r\\n发票终止号码为：00000010\\r\\n\\r\\n目前还剩下 " + left +
           " 张发票可用！ | question | OKCancel | " + answer;
}

// The store's failure as the window reports it, with the reason.
std::string save_failed(const std::string& reason) {
    return "box 出错信息 | 数据保存到数据库过程中失败！\\r\\n\\r\\n" + reason + " | stop | OK | OK (default)";
}
// Matches only a notice that took its default; a test that queues OK for it must expect the line
// without "(default)".
const std::string kUsedUp = notice_line("发票已用完！");

// Editing has the form and cb_print enabled, Printed has cb_next alone, and Locked has none of the
// three. cb_exit stays enabled in all of them.
enum class State { Editing, Printed, Locked };

// A mix outside the three states, such as an enabled form with both buttons off, fails the last
// EXPECT_FALSE and still returns Locked. The checks are EXPECT because a gtest ASSERT cannot be
// used in a function that returns a value.
State state_of(w_vorel_fpkj& w) {
    EXPECT_TRUE(w.cb_exit.enabled());
    if (w.dw_show.enabled() && w.cb_print.enabled() && !w.cb_next.enabled()) return State::Editing;
    if (!w.dw_show.enabled() && !w.cb_print.enabled() && w.cb_next.enabled()) return State::Printed;
    EXPECT_FALSE(w.dw_show.enabled() || w.cb_print.enabled() || w.cb_next.enabled());
    return State::Locked;
}

class WindowTest : public IssuingTest {
protected:
    // Gives next number, count and flag as one text, such as "00000006/5/1". In SQL a NULL operand
    // makes the whole concatenation NULL, so this suits only ranges with a stored count; with no
    // WHERE it also relies on a single range row.
    std::string range_row() {
        return scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM").to_text();
    }
    // Counts rather than tests for presence, so that an invoice stored twice would show as 2.
    long stored(const std::string& number) {
        return long(scalar("SELECT count(*) FROM BDVORELTYFP WHERE jddm = ? AND jdhm = ?", {kCode, number})
                        .to_integer());
    }
};

TEST_F(WindowTest, OpensOnTheRangeAndPreparesTheEntryRow) {
    use_range("00000001", "00000010", "00000005");
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    // Comparing the whole list also proves that no other box appeared. The 6 counts both ends: 10
    // - 5 + 1.
    EXPECT_EQ(boxes(), std::vector<std::string>{range_box("00000005", "6", "OK (default)")});
    EXPECT_EQ(host::g().gi_kyzs, 6);

    // Placed near the top centre of a 1024 x 768 screen.
    EXPECT_EQ(w->x(), (4571 - 20 - 3301) / 2);
    // Integer division drops the remainder: 3072 - 300 - 1740 is 1032, and a tenth of it is 103.
    // The x above is 1250 / 2 = 625.
    EXPECT_EQ(w->y(), (768 * 4 - 300 - 1740) / 10);

    EXPECT_EQ(state_of(*w), State::Editing);
    EXPECT_EQ(w->focused(), &w->dw_show);
    EXPECT_EQ(w->dw_show.GetColumnName(), "sfzhm");
    EXPECT_EQ(w->dw_show.RowCount(), 1);
    // Two properties asked for in one Describe come back in that order, separated by a newline.
    EXPECT_EQ(w->dw_show.Describe("t_jddm.text t_jdhm.text"), "122010800111\n00000005");

    // The date column holds the fixed clock's day at midnight, while kpsj keeps the time down to
    // the microseconds. An empty text and "<null>" are different results here: ghdw starts as "",
    // but cllx, bz and skm hold no value until something is entered. The name in kpr is the
    // gs_yh_mc from SetUp.
    const std::pair<const char*, const char*> expected[] = {
        {"jddm", kCode},         {"jdhm", "00000005"},          {"kprq", "2024-03-05 00:00:00.000000"},
        {"kpsj", "2024-03-05 09:30:15.250000"},                 {"jqbh", ""},
        {"ghdw", ""},            {"cjhm", ""},                  {"jshj", "0.00"},
        {"zzsse", "0.00"},       {"cjfy", "0.00"},              {"kpr", "王开票"},
        {"fpbz", "0"},           {"cllx", "<null>"},            {"bz", "<null>"},
        {"skm", "<null>"},       {"xhdwmc", "长春汽车贸易有限公司"}, {"nsrsbh", "220101123456789"},
        {"khyh", "工商银行人民大街支行"},                         {"zzssl", "0.17000"},
        {"zgswjg_dm", "220101001"}, {"zgswjg_mc", "长春市国家税务局"},
    };
    for (auto [column, value] : expected) EXPECT_EQ(item(*w, column), value) << column;

    // The tooltips of the form and of the three buttons; the form's id is kept.
    ASSERT_EQ(w->iuo_tooltip.tools().size(), 4u);
    EXPECT_EQ(w->iuo_tooltip.tool(w->ii_id_main)->control.name, "dw_show");
    EXPECT_EQ(w->iuo_tooltip.tool(w->ii_id_main)->text, "请输入机动车销售统一发票内容！");
}

TEST_F(WindowTest, ARangeWithoutFormsIsShownThenLocksAndOpensTheManager) {
    use_range("00000001", "00000010", "00000000");
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes(), (std::vector<std::string>{range_box("00000000", "0", "OK (default)"), kUsedUp}));
    // The row is prepared even without a form to issue, and carries the used-up marker as its
    // number.
    EXPECT_EQ(item(*w, "jdhm"), "00000000");
    EXPECT_EQ(state_of(*w), State::Locked);
    EXPECT_EQ(w->focused(), &w->cb_exit);
    EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
    EXPECT_TRUE(w->is_open());
}

TEST_F(WindowTest, ARangeOutsideItsNumbersOrNoRangeAtAllIsUsedUp) {
    struct Case {
        const char* what;
        const char* first;
        const char* next;
        bool in_use;
        std::optional<int> left;
    };
    // The count follows from the numbers alone: 10 - 12 + 1 is -1, but 10 - 3 + 1 is 8. The second
    // case therefore shows that a positive count does not make a range usable when its next number
    // lies before the first.
    const Case cases[] = {
        {"past the end", "00000001", "00000012", true, -1},
        {"before the first", "00000005", "00000003", true, 8},
        {"no range in use", "00000001", "00000005", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_range(c.first, "00000010", c.next);
        if (!c.in_use) {
            exec("UPDATE QTYHXXFPHM SET xzbz = '0'");
            // A deselected range loads as Missing, not as an error, and the window then reports it
            // as used up with a count of 0.
            ASSERT_EQ(host::load_current_range(), host::Load::Missing);
        }
        desk.clear_lines();
        w_vorel_fpkj* w = open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(host::g().gi_kyzs, c.left);
        EXPECT_EQ(boxes().back(), kUsedUp);
        EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
        EXPECT_EQ(state_of(*w), State::Locked);
        // The locked window is still open at this point; closing it lets the next case open one of
        // its own.
        rt::ui::shutdown_windows();
    }
}

// The opening reads the range in use from the database; a read that fails leaves nothing to
// issue on: the reason in the clerk's words, and the window locked.
TEST_F(WindowTest, ARangeThatCannotBeReadAtOpenLocksTheWindow) {
    // SetUp has already loaded a good range into the globals, so the lock can only come from the
    // failed read at opening. The single box shows that neither the range message nor the used-up
    // notice follows.
    exec("DROP TABLE QTYHXXFPHM");
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"box 发票号码出错！ | 数据库中缺少本系统需要的表或列（数据库不完整或不是本版本的数据库）。 | stop | OK | OK (default)"});
    EXPECT_EQ(state_of(*w), State::Locked);
    EXPECT_EQ(w->focused(), &w->cb_exit);
    EXPECT_TRUE(w->is_open());
}

TEST_F(WindowTest, CancelOnTheRangeMessageClosesWithoutTheExitQuestion) {
    // Must be queued before open(), since the range message is answered while the window opens.
    desk.queue_answer(Answer::Cancel);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(boxes(), std::vector<std::string>{range_box("00000001", "10", "Cancel")});
    // SetUp set this to true; the cancel clears it, which is why the close asks nothing and the
    // range message stays the only box.
    EXPECT_EQ(host::g().gb_exit, false);
    EXPECT_EQ(desk.lines().back(), "close w_vorel_fpkj");
}

TEST_F(WindowTest, AnUnreadableScreenEndsTheOpeningUnprepared) {
    desk.set_screen(std::nullopt);
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes(), std::vector<std::string>{"box 出错信息 | 不能得到环境参数！ | stop | OK | OK (default)"});
    // The screen is read before the printer dialog and before the entry row is inserted, so
    // neither of them happens.
    EXPECT_EQ(w->dw_show.RowCount(), 0);
    EXPECT_FALSE(saw("printer-dialog → ok (default)"));
}

TEST_F(WindowTest, PrinterCancelledAtOpenLeavesALockedEmptyForm) {
    desk.queue_printer(false);
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    // The printer dialog comes before the range message, so a cancel there leaves no box at all.
    // The row exists by then, but its number and seller would have been filled in later and stay
    // null.
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(state_of(*w), State::Locked);
    ASSERT_EQ(w->dw_show.RowCount(), 1);
    EXPECT_EQ(item(*w, "jdhm"), "<null>");
    EXPECT_EQ(item(*w, "xhdwmc"), "<null>");
}

TEST_F(WindowTest, PrintStoresTheInvoiceAdvancesTheRangeAndOffersTheNext) {
    use_range("00000001", "00000010", "00000005");
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    // Drops the range message of the opening, so that the comparison below covers the print road
    // alone.
    desk.clear_lines();
    print(*w);

    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 提示信息 | 是否打印？ | question | YesNo | Yes",
                           notice_line("准备打印发票，请把发票代码为：122010800111 和发票号码为：00000005 "
                                       "的发票放入打印机中！"),
                           notice_line("发票打印成功！")}));
    EXPECT_TRUE(saw("print dw_print → ok (default)"));
    EXPECT_EQ(stored("00000005"), 1);
    // The row text shows amounts without trailing zeros, so 100.00 net, 17.00 tax and 117.00 total
    // read as 100, 17 and 117.
    EXPECT_EQ(vorel_test::row_text("SELECT ghdw, cjfy, zzsse, jshj, kpr FROM BDVORELTYFP"), "李四|100|17|117|王开票");
    // The stored range and the globals must agree after the print: one form fewer, and both on the
    // next number.
    EXPECT_EQ(range_row(), "00000006/5/1");
    EXPECT_EQ(host::g().gs_jdhm, "00000006");
    EXPECT_EQ(host::g().gi_kyzs, 5);
    EXPECT_EQ(state_of(*w), State::Printed);
    EXPECT_EQ(w->focused(), &w->cb_next);
    EXPECT_TRUE(host::sqlca().autocommit());

    // The next invoice: a fresh row on the next number, the seller again from the globals.
    desk.queue_answer(Answer::Yes);
    w->cb_next.click();
    EXPECT_EQ(state_of(*w), State::Editing);
    EXPECT_EQ(item(*w, "jdhm"), "00000006");
    EXPECT_EQ(item(*w, "ghdw"), "");
    EXPECT_EQ(item(*w, "xhdwmc"), "长春汽车贸易有限公司");
    EXPECT_EQ(w->dw_show.Describe("t_jdhm.text"), "00000006");
}

TEST_F(WindowTest, NoOnTheQuestionsChangesNothing) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    // Clicked directly because print() would queue a Yes.
    w->cb_print.click();  // "是否打印？" takes its default, No
    EXPECT_EQ(boxes().back(), "box 提示信息 | 是否打印？ | question | YesNo | No (default)");
    EXPECT_EQ(stored("00000001"), 0);
    EXPECT_EQ(state_of(*w), State::Editing);
}

TEST_F(WindowTest, AClearedTotalIsRefusedAndUsesNoForm) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    type_over(*w, "jshj", "");
    w->key(rt::ui::Key::Tab);
    ASSERT_EQ(item(*w, "jshj"), "<null>");
    // Clearing the total clears the net amount derived from it too, instead of leaving the 100.00
    // of the earlier entry.
    EXPECT_EQ(item(*w, "cjfy"), "<null>");
    desk.clear_lines();
    print(*w);
    // The check runs after the question has been answered Yes, so both boxes appear, in this
    // order.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 提示信息 | 是否打印？ | question | YesNo | Yes",
                           "box 错误信息 | 价税合计不能小于等于零！ | question | OK | OK (default)"}));
    // Tab had moved the focus on; the refusal brings it back to the field at fault.
    EXPECT_EQ(w->dw_show.GetColumnName(), "jshj");
    EXPECT_EQ(w->focused(), &w->dw_show);
    EXPECT_EQ(stored("00000001"), 0);
    EXPECT_EQ(range_row(), "00000001/10/1");
    EXPECT_EQ(state_of(*w), State::Editing);
}

// A total the field refuses (a decimal comma, full-width digits, more than ten digits) is told
// at the field and never printed from what an earlier text left in the row.
TEST_F(WindowTest, ARefusedTotalIsToldAtTheFieldAndUsesNoForm) {
    const std::string comma = "box 错误信息 | “117,50”中的逗号只能用作千位分隔符（如1,234.50），小数点请输入“.”！ "
                              "| stop | OK | OK (default)";
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    type_over(*w, "jshj", "117,50");  // "117" was read while typing: the row holds 117.00
    ASSERT_EQ(item(*w, "jshj"), "117.00");
    desk.clear_lines();
    // Not print(): no question is asked here, so its queued Yes would be left over for a later
    // box.
    w->cb_print.click();  // the focus cannot leave the field: no question, no print
    EXPECT_EQ(boxes(), std::vector<std::string>{comma});
    // The pre-print check, however reached, does not pass the 117.00 the row still holds.
    desk.clear_lines();
    {
        rt::ui::EventScope scope;
        EXPECT_FALSE(w->wf_vorel_checkdata());
    }
    EXPECT_EQ(boxes(), std::vector<std::string>{comma});
    EXPECT_EQ(w->dw_show.GetColumnName(), "jshj");
    // The refused text stays in the field for the operator to mend, although the row holds another
    // amount.
    EXPECT_EQ(w->dw_show.GetText(), "117,50");
    EXPECT_EQ(stored("00000001"), 0);
    EXPECT_EQ(range_row(), "00000001/10/1");

    // Mended, the same invoice prints with the amount the field shows.
    type_over(*w, "jshj", "117.50");
    print(*w);
    EXPECT_EQ(stored("00000001"), 1);
    // 117.50 / 1.17 is 100.427..., stored as 100.43; the tax is the remaining 17.07, so the two
    // still add up to the total.
    EXPECT_EQ(vorel_test::row_text("SELECT jshj, cjfy, zzsse FROM BDVORELTYFP"), "117.5|100.43|17.07");
}

TEST_F(WindowTest, TheLastFormUsesUpTheRange) {
    use_range("00000001", "00000010", "00000010");
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(host::g().gi_kyzs, 1);
    fill(*w);
    print(*w);
    EXPECT_EQ(stored("00000010"), 1);
    EXPECT_EQ(host::g().gs_jdhm, "00000000");
    EXPECT_EQ(host::g().gi_kyzs, 0);
    EXPECT_EQ(host::g().gs_xzbz, "0");
    // The last form leaves the marker, a count of 0 and the range deselected, in the table as in
    // the globals above.
    EXPECT_EQ(range_row(), "00000000/0/0");

    // The next invoice finds no form: the window locks and closes (No to the exit question
    // keeps it open, locked), and the manager opens.
    desk.clear_lines();
    // Answers are taken in the order the boxes appear: the next-invoice question, the used-up
    // notice, the exit question. The notice needs its own OK, or the No meant for the exit
    // question would be reached one box too early.
    desk.queue_answer(Answer::Yes);
    desk.queue_answer(Answer::OK);
    desk.queue_answer(Answer::No);
    w->cb_next.click();
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 提示信息 | 是否开具下一张发票？ | question | YesNo | Yes",
                           "box 提示信息 | 发票已用完！ | question | OK | OK",
                           "box 提示信息 | 是否退出？ | question | YesNo | No"}));
    EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
    EXPECT_TRUE(w->is_open());
    EXPECT_EQ(state_of(*w), State::Locked);

    // The locked window can still be left, because cb_exit stays enabled.
    desk.queue_answer(Answer::Yes);
    w->cb_exit.click();
    EXPECT_EQ(desk.lines().back(), "close w_vorel_fpkj");
}

TEST_F(WindowTest, PrinterCancelledAtPrintLocksAndStoresNothing) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    // Queued after open(), which shows a printer dialog of its own and would have taken the
    // cancel.
    desk.queue_printer(false);
    print(*w);
    // The dialog comes before the store, so a cancel leaves the invoice, the range row and the
    // globals untouched.
    EXPECT_EQ(stored("00000001"), 0);
    EXPECT_EQ(range_row(), "00000001/10/1");
    EXPECT_EQ(host::g().gs_jdhm, "00000001");
    EXPECT_EQ(state_of(*w), State::Locked);
    EXPECT_EQ(w->focused(), &w->cb_exit);
}

TEST_F(WindowTest, AFailedSaveKeepsTheNumberAndTheFormEditable) {
    // The cause is set just before printing and the remedy undoes it before the second try. The
    // commit fault strikes once only, so its remedy is empty.
    struct Case {
        const char* what;
        std::function<void(WindowTest&)> cause;
        std::function<void(WindowTest&)> remedy;
        std::string reason;  // as the failure box gives it
    };
    const Case cases[] = {
        // The range still offers a number a stored invoice holds: the box names it and says
        // where the range is moved on.
        {"code and number stored already",
         [](WindowTest& t) {
             t.exec("INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, '00000001', '0')", {kCode});
         },
         [](WindowTest& t) { t.exec("DELETE FROM BDVORELTYFP"); },
         "数据库中已有发票代码为：122010800111  发票号码为：00000001  的发票！\\r\\n\\r\\n"
         "请在常用信息管理中把发票号码段的当前发票号码调到未用的号码！"},
        {"COMMIT fails", [](WindowTest&) { host::sqlca().faults().fail_next_commit("disk I/O error"); },
         [](WindowTest&) {}, "数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the rows and the range are reset, because the previous case ended with an invoice
        // stored and the range on 00000002.
        exec("DELETE FROM BDVORELTYFP");
        use_range("00000001", "00000010", "00000001");
        w_vorel_fpkj* w = open();
        ASSERT_NE(w, nullptr);
        fill(*w);
        // Set only after the window is open and filled, so that the fault meets the store and not
        // an earlier step.
        c.cause(*this);
        desk.clear_lines();
        print(*w);
        // Only the window's own report: the form suppresses the runtime's database error box.
        const auto shown = boxes();
        // rfind with position 0 matches only at the start of the line, which makes it a prefix
        // test.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const std::string& b) { return b.rfind("box 出错信息", 0) == 0; }),
                  1);
        EXPECT_EQ(shown.back(), save_failed(c.reason));
        // The store comes before the printing, so a form is never printed for an invoice that was
        // not saved.
        EXPECT_FALSE(saw("print dw_print → ok (default)"));
        EXPECT_EQ(range_row(), "00000001/10/1");
        EXPECT_EQ(host::g().gs_jdhm, "00000001");
        EXPECT_EQ(host::g().gi_kyzs, 10);
        EXPECT_TRUE(host::sqlca().autocommit());
        EXPECT_EQ(state_of(*w), State::Editing);

        // Printing again tries the same code and number, and now stores the row once.
        c.remedy(*this);
        print(*w);
        EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
        EXPECT_EQ(stored("00000001"), 1);
        // Tells the typed invoice from the row planted by the first case, which had no ghdw.
        EXPECT_EQ(scalar("SELECT ghdw FROM BDVORELTYFP").to_text(), "李四");
        EXPECT_EQ(range_row(), "00000002/9/1");
        rt::ui::shutdown_windows();
    }
}

TEST_F(WindowTest, AFailedPrintStillConsumesTheForm) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    // This fails the print job itself, unlike queue_printer(false), which cancels the dialog
    // before anything is stored.
    desk.queue_print(false);
    print(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票打印失败！"));
    EXPECT_EQ(stored("00000001"), 1);
    // The invoice and the advance are committed before the job runs, so its failure gives no
    // number back: the range moves from 1 to 2 with 9 forms left.
    EXPECT_EQ(range_row(), "00000002/9/1");
    EXPECT_EQ(host::g().gs_jdhm, "00000002");
    EXPECT_EQ(state_of(*w), State::Printed);
}

TEST_F(WindowTest, ClosingAsksWhenTheHostSaysSo) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    desk.queue_answer(Answer::No);
    w->cb_exit.click();
    EXPECT_TRUE(w->is_open());
    host::g().gb_exit = false;
    w->cb_exit.click();
    // The last box is still the question answered No earlier: with gb_exit false the second click
    // closes without asking.
    EXPECT_EQ(boxes().back(), "box 提示信息 | 是否退出？ | question | YesNo | No");
    EXPECT_EQ(desk.lines().back(), "close w_vorel_fpkj");
}

}  // namespace
}  // namespace issuing_test
