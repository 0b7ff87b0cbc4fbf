// Voiding a stored invoice: the look-up and its outcomes, the void with its log record, the
// check of the row, failures of the update, and what the window never touches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/voiding/fixture.h"
#include "voiding/w_vorel_fpsjzf.h"

namespace voiding_test {
namespace {

using rt::ui::Answer;

// The fields follow log(): code, operation, table, message, user id, user type. The last two are
// the kp01 and 1 that SetUp gives the operator.
const std::string kCommitted = "04|机动车销售统一发票作废|BDVORELTYFP|机动车销售统一发票数据作废成功！|kp01|1";
const std::string kRolledBack = "09|机动车销售统一发票作废|BDVORELTYFP|机动车销售统一发票数据作废失败！|kp01|1";
// The transcript ends with the answer given: "Yes" or "No" when a test queued it, "No (default)"
// when nothing was queued.
const std::string kVoidQuestion = "box 提示信息 | 是否作废此张发票？ | question | YesNo | Yes";

enum class State { Idle, Ready, Disabled, Voided };

// Derives the state from two controls: record and void button both enabled is Ready, the record
// alone is Voided, neither is Disabled. A void button enabled beside a disabled record fails the
// test. The query and exit buttons are expected to be enabled whatever the state, so every call
// checks them too.
State state_of(w_vorel_fpsjzf& w) {
    EXPECT_TRUE(w.cb_query.enabled());
    EXPECT_TRUE(w.cb_exit.enabled());
    if (w.dw_main.enabled() && w.cb_zf.enabled()) return State::Ready;
    if (w.dw_main.enabled()) return State::Voided;
    EXPECT_FALSE(w.cb_zf.enabled());
    return State::Disabled;
}

class FpsjzfTest : public VoidingTest {
protected:
    w_vorel_fpsjzf* open() {
        // The cast gives null if the opened window is of another class, which is why tests assert
        // on the result before using it.
        return dynamic_cast<w_vorel_fpsjzf*>(rt::ui::Open(w_vorel_fpsjzf::class_name_text));
    }
    // Types the code and the number into the two inputs, then clicks the query button.
    void query(w_vorel_fpsjzf& w, const std::string& code, const std::string& number) {
        for (auto [em, text] : {std::pair{&w.em_fpdm, code}, std::pair{&w.em_fphm, number}}) {
            em->SetFocus();
            em->select_all();  // the focus may be there already, with the text not selected
            // Removes the selected text, so an empty argument leaves the input empty instead of
            // keeping the previous entry.
            w.key(rt::ui::Key::Backspace);
            w.type(text);
        }
        w.cb_query.click();
    }
    void void_it(w_vorel_fpsjzf& w) {
        // The question comes up during the click, so its answer has to be waiting beforehand.
        desk.queue_answer(Answer::Yes);
        w.cb_zf.click();
    }
    std::string shown(w_vorel_fpsjzf& w, const std::string& column) {
        // Reads the window's copy of the record, which can differ from the stored row; invoice()
        // reads the latter.
        return w.dw_main.GetItem(w.dw_main.GetRow(), column).to_text("<null>");
    }
};

TEST_F(FpsjzfTest, OpensPlacedAndIdle) {
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    // Works out to 1250 / 2 = 625, and the next line to 1032 / 10 = 103, since integer division
    // drops the remainder.
    EXPECT_EQ(w->x(), (4571 - 20 - 3301) / 2);
    EXPECT_EQ(w->y(), (768 * 4 - 300 - 1740) / 10);
    EXPECT_EQ(state_of(*w), State::Disabled);
    // The window holds one row before any query, so an empty record is still a row.
    EXPECT_EQ(w->dw_main.RowCount(), 1);
    EXPECT_EQ(w->focused(), &w->em_fpdm);
    ASSERT_EQ(w->iuo_tooltip.tools().size(), 6u);
    EXPECT_EQ(w->iuo_tooltip.tool(w->ii_id_main)->control.name, "dw_main");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FpsjzfTest, AnUnreadableScreenEndsTheOpening) {
    desk.set_screen(std::nullopt);
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes(), std::vector<std::string>{ok_box("出错信息", "不能得到环境参数！", "stop")});
    // The opening stops before the empty row is inserted, although the window itself is still
    // returned.
    EXPECT_EQ(w->dw_main.RowCount(), 0);
}

TEST_F(FpsjzfTest, MalformedInputsAreRefusedCodeFirst) {
    struct Case {
        const char* code;
        const char* number;
        const char* message;
        bool code_focused;
    };
    // The third case has both inputs wrong and expects only the message about the code, which
    // shows that the code is checked first.
    const Case cases[] = {
        {"12201080011", "00000001", "发票代码位数固定为１２位！", true},
        {"", "00000001", "发票代码位数固定为１２位！", true},
        {"1220108001", "123", "发票代码位数固定为１２位！", true},
        {kCode, "0000001", "发票号码位数固定为８位！", false},
        {kCode, "", "发票号码位数固定为８位！", false},
    };
    // With this invoice stored, the refusals come from the length of the inputs and not from a
    // missing row.
    add_invoice("00000001", "0");
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.number);
        // All cases share one window, so the previous case's box must go before the transcript is
        // compared.
        desk.clear_lines();
        query(*w, c.code, c.number);
        EXPECT_EQ(boxes(), std::vector<std::string>{ok_box("出错信息", c.message, "question")});
        EXPECT_EQ(w->focused(), c.code_focused ? static_cast<rt::ui::Control*>(&w->em_fpdm) : &w->em_fphm);
        EXPECT_EQ(state_of(*w), State::Disabled);
        EXPECT_EQ(w->em_fpdm.text(), c.code);  // the inputs keep what was typed
    }
}

TEST_F(FpsjzfTest, VoidsNormalAndNegativeInvoicesAndLogsTheCommit) {
    // Flags "0" and "2" take the same path and both end as "1"; the sign of the amount and the
    // reference to another invoice must survive the void.
    for (const char* flag : {"0", "2"}) {
        SCOPED_TRACE(flag);
        // Both rounds run on the same database and reuse number 00000007, so the first round's
        // rows have to be removed.
        exec("DELETE FROM BDVORELTYFP");
        exec("DELETE FROM VORELLOG");
        exec("DELETE FROM QTYHXXFPHM");
        desk.clear_lines();
        add_invoice("00000007", flag);
        add_range("00000001", "00000010", "00000005", 6);
        w_vorel_fpsjzf* w = open();
        ASSERT_NE(w, nullptr);
        query(*w, kCode, "00000007");
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(state_of(*w), State::Ready);
        // A successful look-up empties the inputs, and the code and number move to the texts of
        // the record.
        EXPECT_EQ(w->em_fpdm.text(), "");
        EXPECT_EQ(w->em_fphm.text(), "");
        EXPECT_EQ(w->dw_main.Describe("t_fpdm.text t_fphm.text"), std::string(kCode) + "\n00000007");
        EXPECT_EQ(shown(*w, "ghdw"), "李四");

        void_it(*w);
        EXPECT_EQ(boxes(), (std::vector<std::string>{kVoidQuestion, notice_line("发票作废成功！")}));
        // zfrq holds the date at midnight and zfsj the full time, both from the fixed clock. zfr
        // is the current operator, while kpr keeps the name of the issuer.
        EXPECT_EQ(invoice("00000007", "fpbz, zfrq, zfsj, zfr, jshj, kpr, tpdm"),
                  std::string("1|2024-03-05 00:00:00.000000|2024-03-05 16:45:10.500000|王开票|") +
                      (flag[0] == '2' ? "-117|李开票|122010800111" : "117|李开票|<null>"));
        EXPECT_EQ(log(), std::vector<std::string>{kCommitted});
        EXPECT_EQ(state_of(*w), State::Voided);
        EXPECT_EQ(w->focused(), &w->em_fpdm);
        EXPECT_EQ(shown(*w, "fpbz"), "1");
        // The void runs in a transaction of its own, so the connection must be back in autocommit
        // afterwards.
        EXPECT_TRUE(host::sqlca().autocommit());
        // No form is consumed.
        EXPECT_EQ(range_row("00000001"), "00000005/6/1");

        // Looked up again, it is void already.
        desk.clear_lines();
        query(*w, kCode, "00000007");
        EXPECT_EQ(boxes(), std::vector<std::string>{notice_line(
                               "发票代码为：122010800111  发票号码为：00000007  的发票已作废！")});
        EXPECT_EQ(state_of(*w), State::Disabled);
        // A void invoice is refused but still displayed, with the name of the person who voided
        // it.
        EXPECT_EQ(shown(*w, "zfr"), "王开票");
        EXPECT_EQ(w->dw_main.Describe("t_fphm.text"), "00000007");
        // Closes this round's window so that the next flag starts from a newly opened one.
        rt::ui::shutdown_windows();
    }
}

TEST_F(FpsjzfTest, NoToTheQuestionChangesNothing) {
    add_invoice("00000007", "0");
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    query(*w, kCode, "00000007");
    w->cb_zf.click();  // takes the default, No
    EXPECT_EQ(boxes().back(), "box 提示信息 | 是否作废此张发票？ | question | YesNo | No (default)");
    // Declining must leave the window's record untouched as well, not just the stored row.
    EXPECT_EQ(shown(*w, "fpbz"), "0");
    EXPECT_EQ(shown(*w, "zfr"), "<null>");
    EXPECT_EQ(invoice("00000007", "fpbz, zfr"), "0|<null>");
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(state_of(*w), State::Ready);
}

TEST_F(FpsjzfTest, AnInvoiceNotStoredEmptiesTheRecordAndKeepsTheButtons) {
    add_invoice("00000007", "0");
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    query(*w, kCode, "00000007");
    ASSERT_EQ(state_of(*w), State::Ready);

    // The window is already Ready from the invoice found before; a failed look-up replaces the
    // record but does not touch the buttons.
    query(*w, kCode, "00000008");
    EXPECT_EQ(boxes(), std::vector<std::string>{notice_line(
                           "发票代码为：122010800111  发票号码为：00000008  的发票未开具，无法作废对应此张的发票！")});
    EXPECT_EQ(w->em_fphm.text(), "00000008");
    EXPECT_EQ(w->focused(), &w->em_fpdm);
    EXPECT_EQ(w->dw_main.RowCount(), 1);
    EXPECT_EQ(shown(*w, "jddm"), "<null>");
    // Describe joins the two texts with a newline, so two empty texts leave just that newline.
    EXPECT_EQ(w->dw_main.Describe("t_fpdm.text t_fphm.text"), "\n");
    EXPECT_EQ(state_of(*w), State::Ready);

    // Voiding the empty record fails the check at its first rule and locks the window.
    desk.clear_lines();
    // The void button is still enabled over an empty record, so the check of the row is what has
    // to stop this void.
    void_it(*w);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           kVoidQuestion, ok_box("错误信息", "无法正确获取日期！请重新进入本页面！", "stop")}));
    EXPECT_EQ(state_of(*w), State::Disabled);
    EXPECT_EQ(w->focused(), &w->cb_exit);
    EXPECT_TRUE(log().empty());
    // The invoice found first is no longer in the window, so the void must not reach its row.
    EXPECT_EQ(invoice("00000007", "fpbz"), "0");

    // A query that finds a voidable invoice makes the locked window ready again.
    query(*w, kCode, "00000007");
    EXPECT_EQ(state_of(*w), State::Ready);
}

TEST_F(FpsjzfTest, TheCheckOfTheStoredRow) {
    struct Case {
        const char* what;
        // Runs before the window opens and the invoice is looked up, so the window loads the
        // faulty row or user name.
        std::function<void(FpsjzfTest&)> arrange;
        std::string box;
        // True where the stored row itself is at fault: the window is disabled and only a new
        // query or leaving remains. A missing voider name leaves it Ready, with the focus on the
        // zfr column.
        bool locked;
    };
    const Case cases[] = {
        {"blank buyer", [](FpsjzfTest& t) { t.add_invoice("00000007", "0", "  "); },
         ok_box("错误信息", "发货人名称不能为空！请重新进入本页面！", "stop"), true},
        {"no issue time",
         [](FpsjzfTest& t) {
             t.add_invoice("00000007", "0");
             t.exec("UPDATE BDVORELTYFP SET kpsj = NULL");
         },
         ok_box("错误信息", "无法正确获取时间！请重新进入本页面！", "stop"), true},
        {"blank user name",
         [](FpsjzfTest& t) {
             t.add_invoice("00000007", "0");
             host::g().gs_yh_mc = "   ";
         },
         ok_box("错误信息", "作废人姓名不能为空！", "question"), false},
        {"no user name",
         [](FpsjzfTest& t) {
             t.add_invoice("00000007", "0");
             host::g().gs_yh_mc = std::nullopt;
         },
         ok_box("错误信息", "作废人姓名不能为空！", "question"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM BDVORELTYFP");
        // The last two cases blank the operator's name, so it is restored before each case
        // arranges its own fault.
        host::g().gs_yh_mc = "王开票";
        c.arrange(*this);
        w_vorel_fpsjzf* w = open();
        ASSERT_NE(w, nullptr);
        query(*w, kCode, "00000007");
        // Leaves only the boxes of the void itself for the comparison.
        desk.clear_lines();
        void_it(*w);
        EXPECT_EQ(boxes(), (std::vector<std::string>{kVoidQuestion, c.box}));
        EXPECT_EQ(invoice("00000007", "fpbz, zfr"), "0|<null>");
        EXPECT_TRUE(log().empty());
        if (c.locked) {
            EXPECT_EQ(state_of(*w), State::Disabled);
            EXPECT_EQ(w->focused(), &w->cb_exit);
        } else {
            EXPECT_EQ(state_of(*w), State::Ready);
            EXPECT_EQ(w->focused(), &w->dw_main);
            EXPECT_EQ(w->dw_main.GetColumnName(), "zfr");
        }
        rt::ui::shutdown_windows();
    }
}

TEST_F(FpsjzfTest, AVoiderNameWithBlanksIsShownTrimmedAndStoredAsTheHostHasIt) {
    host::g().gs_yh_mc = " 王开票 ";
    add_invoice("00000007", "0");
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    query(*w, kCode, "00000007");
    void_it(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票作废成功！"));
    EXPECT_EQ(shown(*w, "zfr"), "王开票");
    // The blanks show that the stored name comes from the host's globals and not from the trimmed
    // text in the window.
    EXPECT_EQ(invoice("00000007", "fpbz, zfr"), "1| 王开票 ");
}

// A void and its log record are stored together or not at all: a failure anywhere in the
// transaction (the update, the log record, the COMMIT) stores neither, the box says why, and the
// failure leaves its own record, except when the database refused the void's statement itself.
TEST_F(FpsjzfTest, AFailedVoidRollsBackLogsAndStaysReady) {
    // One message covers both a deleted and an already voided row; the two cases that change the
    // row after the look-up share it.
    const std::string elsewhere = "发票代码 " + std::string(kCode) +
                                  "，号码 00000007 的发票在查询之后已被其他工作站作废或删除。";
    struct Case {
        const char* what;
        // Runs after the look-up, so statements are counted from the void on: the first is the
        // update of the invoice, the second its log record. Armed any earlier, the fault would hit
        // the query.
        std::function<void(FpsjzfTest&)> cause;
        std::string stored_after;  // fpbz|zfr of the row afterwards
        std::string reason;        // in the clerk's words
    };
    const Case cases[] = {
        {"row deleted after the look-up", [](FpsjzfTest& t) { t.exec("DELETE FROM BDVORELTYFP"); },
         "<none>", elsewhere},
        {"row voided elsewhere after the look-up",
         [](FpsjzfTest& t) { t.exec("UPDATE BDVORELTYFP SET fpbz = '1', zfr = '赵作废'"); },
         "1|赵作废", elsewhere},
        {"update refused",
         [](FpsjzfTest&) { host::sqlca().faults().fail_statement(1, "disk full"); },
         "0|<null>", "磁盘已满，数据没有写入。请清理磁盘空间后再试。"},
        {"log record refused",
         [](FpsjzfTest&) { host::sqlca().faults().fail_statement(2, "disk I/O error"); },
         "0|<null>", "写操作日志失败：数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
        {"COMMIT fails", [](FpsjzfTest&) { host::sqlca().faults().fail_next_commit("disk I/O error"); },
         "0|<null>", "数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM BDVORELTYFP");
        exec("DELETE FROM VORELLOG");
        add_invoice("00000007", "0");
        w_vorel_fpsjzf* w = open();
        ASSERT_NE(w, nullptr);
        query(*w, kCode, "00000007");
        c.cause(*this);
        desk.clear_lines();
        void_it(*w);
        // The box gives a fixed opening, then the reason, then the statement that no invoice was
        // voided. The doubled backslashes match the transcript, which shows line breaks as
        // written-out escapes.
        EXPECT_EQ(boxes(), (std::vector<std::string>{
                               kVoidQuestion, ok_box("出错信息", "数据保存到数据库过程中失败！\\r\\n\\r\\n" +
                                                                    c.reason + "\\r\\n\\r\\n没有作废任何发票。",
                                                     "stop")}));
        EXPECT_EQ(invoice("00000007", "fpbz, zfr"), c.stored_after);
        // Never the void's own record without the void.
        EXPECT_EQ(log(), std::vector<std::string>{kRolledBack});
        // The rollback must leave no open transaction behind, or the next attempt would run inside
        // it.
        EXPECT_TRUE(host::sqlca().autocommit());
        EXPECT_FALSE(host::sqlca().in_transaction());
        // Ready for another attempt, with the values of this one on view.
        EXPECT_EQ(state_of(*w), State::Ready);
        // The window keeps the "1" it set for this attempt even where the stored row is back at
        // "0".
        EXPECT_EQ(shown(*w, "fpbz"), "1");
        // Disarms the fault before the next case, whose set-up statements run on this same
        // connection.
        host::sqlca().faults().clear();
        rt::ui::shutdown_windows();
    }
}

// Another workstation holds the write lock: the void waits once for it (not again for a
// failure record), then the box gives the database's reason; nothing is stored.
TEST_F(FpsjzfTest, ABusyDatabaseIsWaitedForOnceAndTheBoxSaysWhy) {
    // A second connection needs a file it can open, as a plain in-memory database belongs to one
    // connection.
    ASSERT_NO_FATAL_FAILURE(use_a_database_file("vorel_void_busy"));
    add_invoice("00000007", "0");
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    query(*w, kCode, "00000007");
    // Taken only after the invoice is stored and looked up, so the void is the first to meet the
    // lock.
    ASSERT_NO_FATAL_FAILURE(hold_write_lock());

    desk.clear_lines();
    const double waited = seconds_taken([&] { void_it(*w); });
    // Asserted, not just expected, because the next check indexes the second box.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(boxes()[1].starts_with("box 出错信息 | 数据保存到数据库过程中失败！\\r\\n\\r\\n另一台工作站正在保存数据"))
        << boxes()[1];
    // The two limits allow one wait and exclude a second: with a timeout of 1000 ms the void must
    // take between 0.8 and 1.5 seconds, and waiting again for a failure record would bring it to
    // about 2.
    EXPECT_GT(waited, 0.8 * rt::Transaction::busy_timeout_ms / 1000.0);
    EXPECT_LT(waited, 1.5 * rt::Transaction::busy_timeout_ms / 1000.0);
    release_write_lock();
    EXPECT_EQ(invoice("00000007", "fpbz, zfr"), "0|<null>");
    EXPECT_TRUE(log().empty());
    // The window goes first, so that none is open when the host's connection is closed.
    rt::ui::shutdown_windows();
    close_file_database();
}

TEST_F(FpsjzfTest, EnterMovesToTheNumberThenQueries) {
    add_invoice("00000007", "0");
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    // No input is focused here; the typing relies on the code input having the focus when the
    // window opens.
    w->type(kCode);
    w->key(rt::ui::Key::Enter);
    EXPECT_EQ(w->focused(), &w->em_fphm);
    w->type("00000007");
    w->key(rt::ui::Key::Enter);
    EXPECT_EQ(state_of(*w), State::Ready);
    // A query started by Enter leaves the focus in the number input.
    EXPECT_EQ(w->focused(), &w->em_fphm);
}

TEST_F(FpsjzfTest, ClosingAsksOnlyWhenExitQuestionsAreOn) {
    w_vorel_fpsjzf* w = open();
    ASSERT_NE(w, nullptr);
    desk.queue_answer(Answer::No);
    w->cb_exit.click();
    EXPECT_TRUE(w->is_open());
    EXPECT_EQ(boxes().back(), "box 提示信息 | 是否退出？ | question | YesNo | No");

    // The same open window stops asking, so the setting is read at the click and not when the
    // window opens.
    host::g().gb_exit = false;
    desk.clear_lines();
    w->cb_exit.click();
    EXPECT_TRUE(boxes().empty());
    // The closing is read from the desktop's transcript and not through the pointer, as the window
    // may no longer exist.
    EXPECT_EQ(desk.lines().back(), "close w_vorel_fpsjzf");
}

}  // namespace
}  // namespace voiding_test
