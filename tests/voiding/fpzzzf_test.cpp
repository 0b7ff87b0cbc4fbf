// Voiding blank paper forms: the range in use read at open, the prepared record and its check,
// the void stored with the advanced range in one transaction, its log record, failures that
// leave everything as it was, and the next form up to the used-up range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "issuing/entry_behaviours.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/text/decimal.h"
#include "runtime/ui/window.h"
#include "tests/voiding/fixture.h"
#include "voiding/w_vorel_fpzzzf.h"

namespace voiding_test {
namespace {

using rt::ui::Answer;

// The expected text of log(): status code, operation, table, message, then the user's id and type.
// The codes repeat log_committed and log_rolled_back as literals, so a change to either constant
// fails these tests.
const std::string kCommitted = "04|机动车销售统一发票作废|BDVORELTYFP|机动车销售统一发票纸张作废成功！|kp01|1";
const std::string kRolledBack = "09|机动车销售统一发票作废|BDVORELTYFP|机动车销售统一发票纸张作废失败！|kp01|1";
const std::string kVoidQuestion = "box 提示信息 | 是否作废此张发票？ | question | YesNo | Yes";
const std::string kUsedUp = notice_line("发票已用完！");
// The store's failure as the window reports it, with the reason.
std::string save_failed(const std::string& reason) {
    // The doubled backslashes put the characters of the escape sequences into the expected text,
    // not real line breaks, because the desk records a box with its breaks escaped.
    return ok_box("出错信息", "数据保存到数据库过程中失败！\\r\\n\\r\\n" + reason, "stop");
}

// The number labelled as the start is the next form to use, not the first of the range: a range
// from 00000001 whose next form is 00000005 shows 00000005. The code is fixed to 122010800111, so
// a test on another code has to build its box itself.
std::string range_box(const std::string& next, const std::string& last, const std::string& left) {
    return ok_box("提示", "当前发票代码为：122010800111\\r\\n\\r\\n发票起始号码为：" + next +
                              "\\r\\n\\r\\n发票终止号码为：" + last + "\\r\\n\\r\\n目前还剩下 " + left +
                              " 张发票可用！",
                  "question");
}

// The window's state as the clerk can see it, told only from the enabled controls. Prepared has
// the record and the void button enabled, Voided only the next button, and Locked none of these
// three. The exit button stays enabled in all of them.
enum class State { Prepared, Voided, Locked };

State state_of(w_vorel_fpzzzf& w) {
    EXPECT_TRUE(w.cb_exit.enabled());
    if (w.dw_show.enabled() && w.cb_zf.enabled() && !w.cb_next.enabled()) return State::Prepared;
    if (!w.dw_show.enabled() && !w.cb_zf.enabled() && w.cb_next.enabled()) return State::Voided;
    // A mixture that fits no state, such as the void and next buttons enabled together, fails
    // here. Locked is still returned so that the test can go on.
    EXPECT_FALSE(w.dw_show.enabled() || w.cb_zf.enabled() || w.cb_next.enabled());
    return State::Locked;
}

class FpzzzfTest : public VoidingTest {
protected:
    w_vorel_fpzzzf* open() {
        // The window is opened by its registered class name, as the host would do it. The cast
        // gives null when nothing or another class comes back, which is why the tests assert the
        // pointer before they use it.
        return dynamic_cast<w_vorel_fpzzzf*>(rt::ui::Open(w_vorel_fpzzzf::class_name_text));
    }
    void void_it(w_vorel_fpzzzf& w) {
        // The answer must be queued before the click, because the question is asked and answered
        // inside it. With an empty queue the box takes its default, No, and nothing is voided.
        desk.queue_answer(Answer::Yes);
        w.cb_zf.click();
    }
    std::string shown(w_vorel_fpzzzf& w, const std::string& column) {
        // Null is shown as <null> so that it can be told from an empty text, which a prepared
        // record also holds. A window without a prepared record gives <null> too.
        return w.dw_show.GetItem(w.dw_show.GetRow(), column).to_text("<null>");
    }
    long stored() { return long(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer()); }
};

TEST_F(FpzzzfTest, OpensOnTheRangeInUseAndPreparesTheRecord) {
    // The last argument is the range's xzbz: "0" is not in use, and the default is in use. This
    // range is added first to show that the window goes by the flag and not by the order of the
    // rows.
    add_range("00000011", "00000020", "00000015", 10, "0");
    add_range("00000001", "00000010", "00000005", 4);  // stored count, not end - next + 1
    host::g().gs_jdhm = "00000099";                  // the globals are taken from the table
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes(), std::vector<std::string>{range_box("00000005", "00000010", "4")});
    EXPECT_EQ(w->x(), (4571 - 20 - 3301) / 2);
    const host::Globals& g = host::g();
    EXPECT_EQ(g.gs_jddm, kCode);
    EXPECT_EQ(g.gs_qsfphm, "00000001");
    EXPECT_EQ(g.gs_fpzzhm, "00000010");
    EXPECT_EQ(g.gs_jdhm, "00000005");
    EXPECT_EQ(g.gi_kyzs, 4);
    EXPECT_EQ(g.gs_xzbz, "1");

    EXPECT_EQ(state_of(*w), State::Prepared);
    EXPECT_EQ(w->focused(), &w->cb_exit);
    EXPECT_EQ(w->dw_show.RowCount(), 1);
    EXPECT_EQ(w->dw_show.Describe("t_fpdm.text t_fphm.text"), std::string(kCode) + "\n00000005");
    // Empty text and null are kept apart: the buyer, chassis and tonnage start as "", while skm,
    // cllx and zfrq stay null until something sets them. The rate reads 0.17000 because its column
    // has five decimals. kprq is cut to midnight, but kpsj keeps the time to the fraction of a
    // second.
    const std::pair<const char*, const char*> expected[] = {
        {"jddm", kCode}, {"jdhm", "00000005"}, {"kprq", "2024-03-05 00:00:00.000000"},
        {"kpsj", "2024-03-05 16:45:10.500000"}, {"ghdw", ""}, {"cjhm", ""}, {"dw", ""},
        {"jshj", "0.00"}, {"cjfy", "0.00"}, {"kpr", "王开票"}, {"fpbz", "1"}, {"skm", "<null>"},
        {"cllx", "<null>"}, {"zfrq", "<null>"}, {"xhdwmc", "长春汽车贸易有限公司"},
        {"zzssl", "0.17000"}, {"zgswjg_dm", "220101001"},
    };
    for (auto [column, value] : expected) EXPECT_EQ(shown(*w, column), value) << column;
    // The text 0.00 alone would not show that the column holds a decimal, so the value's type is
    // compared as well.
    EXPECT_EQ(w->dw_show.GetItem(1, "jshj").type(), rt::Value(rt::Decimal(0, 2)).type());
    EXPECT_EQ(w->iuo_tooltip.tools().size(), 4u);
}

TEST_F(FpzzzfTest, WithoutExactlyOneRangeInUseTheWindowLocks) {
    struct Case {
        const char* what;
        std::function<void(FpzzzfTest&)> arrange;
        std::string box;
        // Whether w_vorel_cyxxgl opens after the box. That happens only when no range is in use;
        // two ranges or a database error just lock the window.
        bool manager;
    };
    const Case cases[] = {
        {"none in use", [](FpzzzfTest& t) { t.add_range("00000001", "00000010", "00000005", 6, "0"); },
         ok_box("错误信息", "发票号码信息中没有被选中的发票号码段！", "stop"), true},
        {"two in use",
         [](FpzzzfTest& t) {
             t.add_range("00000001", "00000010", "00000005", 6);
             t.add_range("00000011", "00000020", "00000011", 10);
         },
         ok_box("错误信息", "发票号码信息中有多于一条发票号码段被选中！", "stop"), false},
        {"the count fails",
         [](FpzzzfTest& t) {
             t.add_range("00000001", "00000010", "00000005", 6);
             // Opening runs two statements, the count of ranges in use and then the read of that
             // range. Failing number 1 hits the count and number 2 the read, and the two give
             // boxes with different titles.
             host::sqlca().faults().fail_statement(1, "database is locked");
         },
         ok_box("错误信息", "操作数据库失败！\\r\\n\\r\\n另一台工作站正在保存数据，数据库暂时被占用。请稍候再试。", "stop"), false},
        {"the read fails",
         [](FpzzzfTest& t) {
             t.add_range("00000001", "00000010", "00000005", 6);
             host::sqlca().faults().fail_statement(2, "database is locked");
         },
         ok_box("发票号码出错！", "另一台工作站正在保存数据，数据库暂时被占用。请稍候再试。", "stop"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one test's database and desk, so the ranges and recorded lines of the
        // case before must go first. A leftover range would change the count that this case is
        // about.
        exec("DELETE FROM QTYHXXFPHM");
        desk.clear_lines();
        c.arrange(*this);
        w_vorel_fpzzzf* w = open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(saw("open w_vorel_cyxxgl"), c.manager);
        // A failed opening does not close the window: it stays open and locked, with the focus on
        // the exit button.
        EXPECT_TRUE(w->is_open());
        EXPECT_EQ(state_of(*w), State::Locked);
        EXPECT_EQ(w->focused(), &w->cb_exit);
        EXPECT_EQ(shown(*w, "jdhm"), "<null>");  // no record was prepared
        host::sqlca().faults().clear();
        rt::ui::shutdown_windows();
    }
}

TEST_F(FpzzzfTest, AUsedUpRangeLocksAtOpenAndOpensTheManager) {
    // The next number 00000000 marks a used-up range and outweighs the stored count: 3 is stored,
    // yet the box says 0 and gi_kyzs becomes 0.
    add_range("00000001", "00000010", "00000000", 3);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes(), (std::vector<std::string>{range_box("00000000", "00000010", "0"), kUsedUp}));
    EXPECT_EQ(host::g().gi_kyzs, 0);
    EXPECT_EQ(state_of(*w), State::Locked);
    EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
    EXPECT_TRUE(w->is_open());
}

TEST_F(FpzzzfTest, AVoidStoresTheRecordAdvancesTheRangeAndLogs) {
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    // Drops the range box shown at opening, so that boxes() holds only what the void itself shows.
    desk.clear_lines();
    void_it(*w);
    EXPECT_EQ(boxes(), (std::vector<std::string>{kVoidQuestion, notice_line("发票作废成功！")}));
    // The void fills zfrq, zfsj and zfr and leaves the buyer and vehicle fields empty with zero
    // amounts. tpdm and shdw come out null because the record form has no such columns, so its
    // INSERT does not name them.
    EXPECT_EQ(invoice("00000005",
                      "fpbz, kprq, kpsj, zfrq, zfsj, zfr, kpr, ghdw, sfzhm, cjhm, dw, xcrs, jshj, "
                      "zzsse, cjfy, skm, cpxh, bz, tpdm, shdw, xhdwmc, nsrsbh, zzssl"),
              "1|2024-03-05 00:00:00.000000|2024-03-05 16:45:10.500000|2024-03-05 00:00:00.000000|"
              "2024-03-05 16:45:10.500000|王开票|王开票||||||0|0|0|<null>|<null>|<null>|<null>|<null>|"
              "长春汽车贸易有限公司|220101123456789|0.17");
    EXPECT_EQ(log(), std::vector<std::string>{kCommitted});
    // The parts are next number, forms left and xzbz. One void moves 00000005 to 00000006 and 6 to
    // 5, and the globals below must follow the stored row.
    EXPECT_EQ(range_row(), "00000006/5/1");
    EXPECT_EQ(host::g().gs_jdhm, "00000006");
    EXPECT_EQ(host::g().gi_kyzs, 5);
    EXPECT_EQ(state_of(*w), State::Voided);
    EXPECT_EQ(w->focused(), &w->cb_next);
    // Autocommit is back on, so the void's transaction has ended and later statements are not
    // caught in it.
    EXPECT_TRUE(host::sqlca().autocommit());

    // The next form: a fresh record on the advanced number.
    desk.queue_answer(Answer::Yes);
    w->cb_next.click();
    EXPECT_EQ(state_of(*w), State::Prepared);
    // The new record replaces the voided one instead of being added under it, and the empty zfr
    // below shows that nothing of the old void is carried over.
    EXPECT_EQ(w->dw_show.RowCount(), 1);
    EXPECT_EQ(shown(*w, "jdhm"), "00000006");
    EXPECT_EQ(shown(*w, "zfr"), "<null>");
    EXPECT_EQ(w->dw_show.Describe("t_fphm.text"), "00000006");
}

TEST_F(FpzzzfTest, NoToEitherQuestionChangesNothing) {
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    w->cb_zf.click();  // No, the default
    EXPECT_EQ(stored(), 0);
    // The void date is set only after Yes, so a declined question leaves the prepared record as it
    // was.
    EXPECT_EQ(shown(*w, "zfrq"), "<null>");
    EXPECT_EQ(state_of(*w), State::Prepared);
    void_it(*w);
    w->cb_next.click();  // No, the default
    EXPECT_EQ(boxes().back(), "box 提示信息 | 是否作废下一张发票？ | question | YesNo | No (default)");
    EXPECT_EQ(state_of(*w), State::Voided);
    EXPECT_EQ(shown(*w, "jdhm"), "00000005");
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(FpzzzfTest, TheLastFormsOfARange) {
    struct Case {
        const char* first;
        const char* last;
        const char* next;
        std::string after;
    };
    // Past the range's own end the range is used up and deselected; past 99999999 it is used
    // up but stays the range in use.
    const Case cases[] = {
        {"00000001", "00000010", "00000010", "00000000/0/0"},
        {"99999990", "99999999", "99999999", "00000000/0/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        exec("DELETE FROM QTYHXXFPHM");
        exec("DELETE FROM BDVORELTYFP");
        add_range(c.first, c.last, c.next, 1);
        w_vorel_fpzzzf* w = open();
        ASSERT_NE(w, nullptr);
        void_it(*w);
        // In the first case 00000010 + 1 = 11 passes the end 10: the number becomes 00000000, the
        // count 0 and the flag 0. In the second, 99999999 + 1 no longer fits eight digits, so the
        // number and count are cleared but the flag stays 1.
        EXPECT_EQ(range_row(c.first), c.after);
        // The last character of the expected row is the flag, so this checks that the global
        // follows the stored xzbz in both cases.
        EXPECT_EQ(host::g().gs_xzbz, c.after.substr(c.after.size() - 1));
        EXPECT_EQ(invoice(c.next, "fpbz"), "1");

        // The next form finds none left: locked, the exit question (No keeps the window open,
        // locked), then the manager.
        desk.clear_lines();
        // The answers are used in the order of the boxes: Yes to the next form, OK to the used-up
        // message, No to leaving. In another order the No would end the test at the first
        // question.
        desk.queue_answer(Answer::Yes);
        desk.queue_answer(Answer::OK);
        desk.queue_answer(Answer::No);
        w->cb_next.click();
        EXPECT_EQ(boxes(), (std::vector<std::string>{
                               "box 提示信息 | 是否作废下一张发票？ | question | YesNo | Yes",
                               "box 提示信息 | 发票已用完！ | question | OK | OK",
                               "box 提示信息 | 是否退出？ | question | YesNo | No"}));
        EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
        EXPECT_EQ(shown(*w, "jdhm"), "00000000");
        EXPECT_TRUE(w->is_open());
        EXPECT_EQ(state_of(*w), State::Locked);
        rt::ui::shutdown_windows();
    }
}

TEST_F(FpzzzfTest, AFailedSaveLeavesEverythingAsItWasAndIsLogged) {
    struct Case {
        const char* what;
        // Runs after the window has opened, so the opening succeeds and only the void meets the
        // trouble. Statement numbers given to fail_statement therefore count from the void's first
        // statement.
        std::function<void(FpzzzfTest&, w_vorel_fpzzzf&)> cause;
        // It is 1 only where the case itself put the row there; a failed void adds none.
        long rows_after;
        std::string reason;  // as the failure box gives it
        const char* range_after = "00000005/6/1";
    };
    // The first case clashes on the table's key, jddm and jdhm. The range row has not moved, so
    // the reason also tells the clerk to adjust the current number. The too wide record holds 81
    // characters in ghdw, whose column takes 80, and fails before any SQL runs.
    const Case cases[] = {
        {"form stored already",
         [](FpzzzfTest& t, w_vorel_fpzzzf&) {
             t.exec("INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, '00000005', '0')", {kCode});
         },
         1,
         "数据库中已有发票代码为：122010800111  发票号码为：00000005  的发票！\\r\\n\\r\\n"
         "请在常用信息管理中把发票号码段的当前发票号码调到未用的号码！"},
        {"record refused", [](FpzzzfTest&, w_vorel_fpzzzf&) { host::sqlca().faults().fail_statement(1, "disk full"); },
         0, "磁盘已满，数据没有写入。请清理磁盘空间后再试。"},
        // Refused by the data window before any statement: said as the clerk reads it.
        {"record too wide",
         [](FpzzzfTest&, w_vorel_fpzzzf& w) { w.dw_show.SetItem(1, "ghdw", rt::Value(std::string(81, 'x'))); }, 0,
         "内容超过了数据库中该栏目允许的长度，数据没有写入。"},
        {"COMMIT fails", [](FpzzzfTest&, w_vorel_fpzzzf&) { host::sqlca().faults().fail_next_commit("disk I/O error"); },
         0, "数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
        // The void, its log record and the range move go together: whichever of the store's
        // statements is refused, nothing of it stays.
        {"second statement refused",
         [](FpzzzfTest&, w_vorel_fpzzzf&) { host::sqlca().faults().fail_statement(2, "disk I/O error"); }, 0,
         "数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
        {"third statement refused",
         [](FpzzzfTest&, w_vorel_fpzzzf&) { host::sqlca().faults().fail_statement(3, "disk I/O error"); }, 0,
         "数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM QTYHXXFPHM");
        exec("DELETE FROM BDVORELTYFP");
        exec("DELETE FROM VORELLOG");
        add_range("00000001", "00000010", "00000005", 6);
        w_vorel_fpzzzf* w = open();
        ASSERT_NE(w, nullptr);
        c.cause(*this, *w);
        desk.clear_lines();
        void_it(*w);
        EXPECT_EQ(boxes(), (std::vector<std::string>{kVoidQuestion, save_failed(c.reason)}));
        EXPECT_EQ(stored(), c.rows_after);
        EXPECT_EQ(range_row(), c.range_after);
        EXPECT_EQ(host::g().gs_jdhm, "00000005");
        EXPECT_EQ(host::g().gi_kyzs, 6);
        // The "09" record is written after the ROLLBACK, so it survives although the void does
        // not. None of these failures is a busy or locked code, for which write_failed_void_log
        // writes nothing.
        EXPECT_EQ(log(), std::vector<std::string>{kRolledBack});
        EXPECT_TRUE(host::sqlca().autocommit());
        EXPECT_EQ(state_of(*w), State::Prepared);
        // The rollback undoes the database but not the record on the screen: the voider's name set
        // before the save stays in it. The window is still Prepared, so the clerk can simply try
        // again.
        EXPECT_EQ(shown(*w, "zfr"), "王开票");
        host::sqlca().faults().clear();
        rt::ui::shutdown_windows();
    }
}

TEST_F(FpzzzfTest, AnotherWorkstationTookTheFormTheVoidMovesToTheNextOne) {
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    // The other workstation voids 00000005 and advances the range row.
    exec("INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, '00000005', '1')", {kCode});
    // The moved range row is what sets this apart from the clash in the failed-save test: after
    // the refusal the window reads the range again, finds 00000006 with 5 left and prepares that
    // form, so the advice to adjust the number is left out.
    exec("UPDATE QTYHXXFPHM SET jdhm = '00000006', kyzs = 5");
    desk.clear_lines();
    void_it(*w);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           kVoidQuestion,
                           save_failed("数据库中已有发票代码为：122010800111  发票号码为：00000005  的发票！"),
                           range_box("00000006", "00000010", "5")}));
    EXPECT_EQ(state_of(*w), State::Prepared);
    EXPECT_EQ(shown(*w, "jdhm"), "00000006");
    EXPECT_EQ(w->dw_show.Describe("t_fphm.text"), "00000006");
    EXPECT_EQ(log(), std::vector<std::string>{kRolledBack});

    // The same window voids the next form without being opened again.
    void_it(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票作废成功！"));
    EXPECT_EQ(invoice("00000006", "fpbz || zfr"), "1王开票");
    EXPECT_EQ(range_row(), "00000007/4/1");
}

// Another workstation puts a second range in use after this window opened: the void is refused
// on the range taken out of use, and the record moves to the range now in use and is voided there.
TEST_F(FpzzzfTest, AVoidAfterARangeSwitchElsewhereGoesToTheRangeNowInUse) {
    const std::string other = "122010800222";
    add_range("00000001", "00000010", "00000005", 6);
    // Both ranges start at 00000001 and differ only in their code, so a window that compared
    // numbers alone would mix them up.
    add_range("00000001", "00000020", "00000001", 20, "0", other);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    // One UPDATE switches both flags, so exactly one range is in use at any moment the window
    // could read them.
    exec("UPDATE QTYHXXFPHM SET xzbz = CASE WHEN jddm = ? THEN '1' ELSE '0' END", {other});
    desk.clear_lines();
    void_it(*w);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           kVoidQuestion, save_failed("发票号码段已被更改！"),
                           ok_box("提示", "当前发票代码为：" + other + "\\r\\n\\r\\n发票起始号码为：00000001"
                                          "\\r\\n\\r\\n发票终止号码为：00000020\\r\\n\\r\\n目前还剩下 20 张发票可用！",
                                  "question")}));
    // Form 00000005 was still free, so it was the range's state that stopped the void and not a
    // clash of keys.
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(range_row(), "00000005/6/0");
    EXPECT_EQ(shown(*w, "jddm"), other);
    EXPECT_EQ(w->dw_show.Describe("t_fpdm.text t_fphm.text"), other + "\n00000001");

    void_it(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票作废成功！"));
    EXPECT_EQ(scalar("SELECT jddm || '/' || jdhm || '/' || fpbz FROM BDVORELTYFP").to_text(),
              other + "/00000001/1");
    EXPECT_EQ(range_row(), "00000005/6/0");
    // The second range is read by its code, since its first number does not tell it from the other
    // one. The void moved it from 00000001 to 00000002 and from 20 to 19 left.
    EXPECT_EQ(scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM WHERE jddm = ?", {other})
                  .to_text(),
              "00000002/19/1");
}

TEST_F(FpzzzfTest, AVoidThatFindsTheRangeGoneTakesTheUsedUpRoad) {
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    exec("DELETE FROM QTYHXXFPHM");
    desk.clear_lines();
    void_it(*w);
    // With no row left to read, the code and numbers come out empty and the count 0. The window
    // treats that as a used-up range: after the refusal it shows the used-up notice, opens the
    // manager and locks.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           kVoidQuestion, save_failed("发票号码段已被更改！"),
                           ok_box("提示", "当前发票代码为：\\r\\n\\r\\n发票起始号码为：\\r\\n\\r\\n"
                                          "发票终止号码为：\\r\\n\\r\\n目前还剩下 0 张发票可用！",
                                  "question"),
                           kUsedUp}));
    EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
    EXPECT_EQ(state_of(*w), State::Locked);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(host::g().gs_jddm, "");
}

TEST_F(FpzzzfTest, AStoredRangeOutsideItsNumbersOrWithoutACountLocksAtOpen) {
    struct Case {
        const char* first;
        const char* next;
        int kyzs;
    };
    const Case cases[] = {
        {"00000001", "00000012", 3},  // past the end, whatever the stored count says
        {"00000005", "00000003", 3},  // before the first
        {"00000001", "00000005", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        exec("DELETE FROM QTYHXXFPHM");
        add_range(c.first, "00000010", c.next, c.kyzs);
        desk.clear_lines();
        w_vorel_fpzzzf* w = open();
        ASSERT_NE(w, nullptr);
        // A used-up range tells no form left, whatever its stored count says.
        EXPECT_EQ(boxes(), (std::vector<std::string>{range_box(c.next, "00000010", "0"), kUsedUp}));
        EXPECT_EQ(state_of(*w), State::Locked);
        EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
        desk.queue_answer(Answer::Yes);
        // The handler is called directly because cb_zf is disabled here. The save checks the range
        // for itself, so it refuses even when the button's state does not stop it.
        w->cb_zf_clicked();  // even were the button reachable
        EXPECT_EQ(boxes().back(), save_failed("发票已用完！"));
        EXPECT_EQ(stored(), 0);
        // The bad range is left as stored, for example 00000012/3/1: neither the opening nor the
        // refused void repairs or deselects it.
        EXPECT_EQ(range_row(c.first), std::string(c.next) + "/" + std::to_string(c.kyzs) + "/1");
        rt::ui::shutdown_windows();
    }
}

// Another workstation holds the write lock: the void waits once for it (not again for a
// failure record), the box gives the database's reason, nothing is stored; once the lock is
// gone the same form is voided.
TEST_F(FpzzzfTest, ABusyDatabaseIsWaitedForOnceAndTheBoxSaysWhy) {
    // A fatal assertion inside a helper leaves only the helper. The macro ends this test as well,
    // which would otherwise go on without the database file that the second connection needs for
    // its lock.
    ASSERT_NO_FATAL_FAILURE(use_a_database_file("vorel_blank_busy"));
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_NO_FATAL_FAILURE(hold_write_lock());

    desk.clear_lines();
    const double waited = seconds_taken([&] { void_it(*w); });
    EXPECT_EQ(boxes(), (std::vector<std::string>{kVoidQuestion, save_failed("另一台工作站正在保存数据，数据库暂时被占用。请稍候再试。")}));
    // The bounds tell one wait from none and from two. With a timeout of 1000 ms the void must
    // take between 0.8 and 1.5 seconds, while a second wait for the failure record would bring it
    // to about 2.
    EXPECT_GT(waited, 0.8 * rt::Transaction::busy_timeout_ms / 1000.0);
    EXPECT_LT(waited, 1.5 * rt::Transaction::busy_timeout_ms / 1000.0);
    release_write_lock();
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(range_row(), "00000005/6/1");
    // The busy code makes write_failed_void_log return without writing, so this failure leaves no
    // "09" record, unlike the others.
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(state_of(*w), State::Prepared);

    void_it(*w);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(range_row(), "00000006/5/1");
    EXPECT_EQ(log(), std::vector<std::string>{kCommitted});
    rt::ui::shutdown_windows();
    close_file_database();
}

TEST_F(FpzzzfTest, ARetryAfterAFailedCommitStoresTheFormOnce) {
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    // Only the next COMMIT fails, so the first void is rolled back and the second goes through.
    // Had the first left its row behind, the second would clash on the key.
    host::sqlca().faults().fail_next_commit("disk I/O error");
    void_it(*w);
    void_it(*w);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(range_row(), "00000006/5/1");
    EXPECT_EQ(log(), (std::vector<std::string>{kRolledBack, kCommitted}));
}

// The seller checks of the own-seller mode, on the host's seller values.
TEST_F(FpzzzfTest, TheCheckRefusesInconsistentSellerValuesAndLocks) {
    struct Case {
        std::function<void(host::Globals&)> seller;
        const char* message;  // nullptr: the void passes
    };
    const char* kNsrsbh = "纳税人识别号只能是１５－２０位数字或字母！请重新进入本页面！";
    const char* kSwjgdm = "主管税务机关代码只能是７或９位数字！请重新进入本页面！";
    // The cases sit at the edges of the rules. Taxpayer numbers of 9, 14 and 21 characters fail
    // and 20 pass, and one of 15 fails for its hyphen. A tax office code of 8 digits fails and one
    // of 7 passes. A name of blanks counts as empty, as does a null one.
    const Case cases[] = {
        {[](host::Globals& g) { g.gs_xhdw_dm = "220101123"; }, kNsrsbh},
        {[](host::Globals& g) { g.gs_xhdw_dm = "22010112345678"; }, kNsrsbh},
        {[](host::Globals& g) { g.gs_xhdw_dm = "220101123456789012345"; }, kNsrsbh},
        {[](host::Globals& g) { g.gs_xhdw_dm = "22010112345678901234"; }, nullptr},
        {[](host::Globals& g) { g.gs_xhdw_dm = "2201011234-6789"; }, kNsrsbh},
        {[](host::Globals& g) { g.gs_zgswjg_dm = "22010100"; }, kSwjgdm},
        {[](host::Globals& g) { g.gs_zgswjg_dm = "2201010"; }, nullptr},
        {[](host::Globals& g) { g.gs_xhdw_mc = "   "; }, "销货单位名称不能为空！请重新进入本页面！"},
        {[](host::Globals& g) { g.gs_zgswjg_mc = std::nullopt; }, "主管税务机关名称不能为空！请重新进入本页面！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "passes");
        // Called by hand because the framework runs it only once per test, and a case must not
        // start with the seller values spoiled by the one before.
        SetUp();
        add_range("00000001", "00000010", "00000005", 6);
        // The values must be changed before the window opens, since the record takes them over
        // when it is prepared.
        c.seller(host::g());
        w_vorel_fpzzzf* w = open();
        ASSERT_NE(w, nullptr);
        desk.clear_lines();
        void_it(*w);
        if (c.message) {
            EXPECT_EQ(boxes(), (std::vector<std::string>{kVoidQuestion, ok_box("错误信息", c.message, "stop")}));
            // A refused check locks the window, unlike a failed save, which leaves it Prepared. It
            // comes before any database work, so there is no stored row, no moved range and no log
            // record.
            EXPECT_EQ(state_of(*w), State::Locked);
            EXPECT_EQ(stored(), 0);
            EXPECT_EQ(range_row(), "00000005/6/1");
            EXPECT_TRUE(log().empty());
        } else {
            EXPECT_EQ(state_of(*w), State::Voided);
            EXPECT_EQ(stored(), 1);
        }
        rt::ui::shutdown_windows();
    }
}

TEST_F(FpzzzfTest, TheCheckCleansWhatPassesBeforeALaterRuleFails) {
    host::Globals& g = host::g();
    g.gs_xhdw_mc = "  长春汽车贸易有限公司 ";
    // Fourteen digits and a letter make 15 characters, which is just long enough; the check writes
    // the letter back in upper case.
    g.gs_xhdw_dm = "22010112345678x";
    g.gs_zgswjg_mc = " 长春市国家税务局 ";
    // Eight digits break the last of the four seller rules. The three values before it have passed
    // by then, and their trimmed forms stay in the record although the check fails.
    g.gs_zgswjg_dm = "22010100";
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    void_it(*w);
    EXPECT_EQ(state_of(*w), State::Locked);
    EXPECT_EQ(shown(*w, "xhdwmc"), "长春汽车贸易有限公司");
    EXPECT_EQ(shown(*w, "nsrsbh"), "22010112345678X");
    EXPECT_EQ(shown(*w, "zgswjg_mc"), "长春市国家税务局");
    EXPECT_EQ(shown(*w, "zgswjg_dm"), "22010100");
}

TEST_F(FpzzzfTest, TheCheckOfCodeAmountsAndIssuer) {
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* column;
        rt::Value value;
        const char* message;  // nullptr: passes
    };
    // A number with a trailing blank is refused, not trimmed. The amounts of a blank form must be
    // zero, yet a null total passes.
    const Case cases[] = {
        {"jddm", rt::Value("122010800111 "), "机打代码长度为１２位数字！请重新进入本页面！"},
        {"jdhm", rt::Value("0000005"), "机打号码长度为８位数字！请重新进入本页面！"},
        {"jshj", rt::Value(rt::Decimal(1, 2)), "价税合计错误！请重新进入本页面！"},
        {"zzsse", rt::Value(rt::Decimal(-1, 2)), "增值税税额错误！请重新进入本页面！"},
        {"cjfy", rt::Value(rt::Decimal(5, 2)), "不含税价错误！请重新进入本页面！"},
        {"jshj", rt::Value(), nullptr},
        {"kpr", rt::Value("  "), "开票人姓名不能为空！"},
        {"fpbz", rt::Value("0"), "发票标志错误！请重新进入本页面！"},
        {"zfsj", rt::Value(), "无法正确获取时间！请重新进入本页面！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        rt::ui::EventScope scope;
        // Builds a fresh record as the void would have it: prepared row, seller values, void date
        // and time. The case's own value goes in last so that it can overwrite these, as the null
        // zfsj does.
        w->wf_vorelzzzf_add_row();
        issuing::prefill_seller(w->dw_show, w->dw_show.GetRow());
        const long row = w->dw_show.GetRow();
        w->dw_show.SetItem(row, "zfrq", rt::Value(rt::DateTime::today()));
        w->dw_show.SetItem(row, "zfsj", rt::Value(rt::DateTime::now()));
        w->dw_show.SetItem(row, c.column, c.value);
        desk.clear_lines();
        EXPECT_EQ(w->wf_vorelzzzf_check_data(), c.message == nullptr);
        if (c.message) {
            // A missing issuer name is the one refusal shown with the question icon; the rest use
            // stop.
            const std::string icon = std::string(c.column) == "kpr" ? "question" : "stop";
            EXPECT_EQ(boxes(), std::vector<std::string>{ok_box("错误信息", c.message, icon)});
            EXPECT_EQ(state_of(*w), State::Locked);
        }
    }
}

TEST_F(FpzzzfTest, TheIssuerNameIsStoredTrimmedAsIssuerAndVoider) {
    host::g().gs_yh_mc = " 王开票  ";
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    // The opening copies the name with its blanks; it is trimmed on the way to being voided, and
    // kpr and zfr both get the trimmed name.
    EXPECT_EQ(shown(*w, "kpr"), " 王开票  ");
    void_it(*w);
    EXPECT_EQ(invoice("00000005", "kpr, zfr"), "王开票|王开票");
}

TEST_F(FpzzzfTest, SellerListModeStoresOnlyTheTaxOffice) {
    host::Globals& g = host::g();
    // With gi_kpdwlx at 1 the empty seller name passes and the seller's own columns, including the
    // rate, are stored as null. Only the tax office's name and code are kept.
    g.gi_kpdwlx = 1;
    g.gs_xhdw_mc = "";  // not checked in this mode
    add_range("00000001", "00000010", "00000005", 6);
    w_vorel_fpzzzf* w = open();
    ASSERT_NE(w, nullptr);
    void_it(*w);
    EXPECT_EQ(invoice("00000005", "zgswjg_mc, zgswjg_dm, xhdwmc, nsrsbh, dz, dh, khyh, zh, zzssl"),
              "长春市国家税务局|220101001|<null>|<null>|<null>|<null>|<null>|<null>|<null>");
    EXPECT_EQ(log(), std::vector<std::string>{kCommitted});
}

}  // namespace
}  // namespace voiding_test
