// The negative-invoice window as the operator meets it: the lists of original numbers, finding
// and copying the original, the print road with its store-and-advance, failures on the way, the
// next negative invoice and the used-up range.
#include <gtest/gtest.h>

#include <functional>

#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/negative/fixture.h"
#include "tests/support/support.h"

namespace negative_test {
namespace {

using rt::ui::Answer;

// The comparisons are exact: this question ends in a plain Yes, without the (default) mark that
// the print and next questions carry in the tests below.
const std::string kQuestion = "box 确认信息 | 是否查询？ | question | YesNo | Yes";
// The store's failure as the window reports it, with the reason.
std::string save_failed(const std::string& reason) {
    // The doubled backslashes put the visible characters \r\n into the expected text, not real
    // line breaks, because the box lines are compared in that escaped form. A reason of more than
    // one line must be passed with the same escapes.
    return "box 出错信息 | 数据保存到数据库过程中失败！\\r\\n\\r\\n" + reason + " | stop | OK | OK (default)";
}

// The code is fixed to kOrigCode, so this fits only messages about originals of that code. The two
// blanks before the number label and before the tail are part of the compared text.
std::string named(const std::string& number, const std::string& tail) {
    return std::string("发票代码为：") + kOrigCode + "  发票号码为：" + number + "  " + tail;
}

// The window's condition as read from three controls: the form, the print button and the next
// button. Other stands for a mixture that matches none of the three named states, so that it fails
// a comparison instead of passing for the nearest one.
enum class State { Ready, Printed, Locked, Other };

// Also checks what must hold in every state: the operator can still leave, query and pick from
// both lists. These are EXPECTs, so a breach is recorded and the state is still worked out and
// returned.
State state_of(w_vorel_fptp& w) {
    EXPECT_TRUE(w.cb_exit.enabled());
    EXPECT_TRUE(w.cb_query.enabled() && w.ddlb_fpdm.enabled() && w.ddlb_fphm.enabled());
    // Ready and Printed are exact opposites in all three controls. Locked differs from Printed
    // only in the next button, which is why that button is part of each condition.
    if (w.dw_show.enabled() && w.cb_print.enabled() && !w.cb_next.enabled()) return State::Ready;
    if (!w.dw_show.enabled() && !w.cb_print.enabled() && w.cb_next.enabled()) return State::Printed;
    if (!w.dw_show.enabled() && !w.cb_print.enabled() && !w.cb_next.enabled()) return State::Locked;
    // An enabled form with a disabled print button ends here, for example after a query without a
    // usable range.
    return State::Other;
}

using WindowTest = NegativeTest;

TEST_F(WindowTest, OpensWithTheRangeListsAndAPreparedNegativeRow) {
    // The arguments are the first, last and next number of the range in use.
    use_range("00000001", "00000010", "00000005");
    // The first added range repeats the code of the range in use with another first number, and
    // the second repeats the first number 00000001 under another code. Three rows must therefore
    // give two codes and two first numbers.
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) VALUES "
         "(?, '00000011', '00000020', '00000011', 10, 10, '0'), "
         "('122010800222', '00000001', '00000010', '00000000', 10, 0, '0')", {kCode});
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);

    // Each distinct code and first number once, used-up and idle ranges included.
    EXPECT_EQ(w->ddlb_fpdm.items(), (std::vector<std::string>{kCode, "122010800222"}));
    EXPECT_EQ(w->ddlb_fphm.items(), (std::vector<std::string>{"00000001", "00000011"}));
    // Both ends count: 00000005 to 00000010 leaves 10 - 5 + 1 = 6 forms.
    EXPECT_EQ(host::g().gi_kyzs, 6);
    // The number shown as the start is the next one to be issued, 00000005, not the first of the
    // range, 00000001.
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "box 提示 | 当前发票代码为：122010800111\\r\\n\\r\\n发票起始号码为：00000005"
                           "\\r\\n\\r\\n发票终止号码为：00000010\\r\\n\\r\\n目前还剩下 6 张发票可用！ | "
                           "question | OKCancel | OK (default)"});

    EXPECT_EQ(state_of(*w), State::Ready);
    EXPECT_EQ(w->focused(), &w->dw_show);
    EXPECT_EQ(w->dw_show.GetColumnName(), "sfzhm");
    ASSERT_EQ(w->dw_show.RowCount(), 1);
    // Describe answers several properties at once, one per line. The two labels are set apart from
    // the row, so they are checked in addition to the jddm and jdhm items.
    EXPECT_EQ(w->dw_show.Describe("t_jddm.text t_jdhm.text"), "122010800111\n00000005");
    const std::pair<const char*, const char*> expected[] = {
        {"jddm", kCode},      {"jdhm", "00000005"},        {"kprq", "2024-03-05 00:00:00.000000"},
        {"kpsj", "2024-03-05 09:30:15.250000"},            {"ghdw", ""},
        {"jshj", "0.00"},     {"cjfy", "0.00"},            {"kpr", "王开票"},
        {"fpbz", "2"},        {"tpdm", "<null>"},          {"tphm", "<null>"},
        {"xhdwmc", "<null>"}, {"zzssl", "<null>"},         {"zgswjg_mc", "长春市国家税务局"},
        {"zgswjg_dm", "220101001"},
    };
    // The comparison keeps null and empty text apart: ghdw is prepared as an empty text, while the
    // link to an original starts as null. The date columns differ as well, kprq holding midnight
    // of the day and kpsj the full time.
    for (auto [column, value] : expected) EXPECT_EQ(item(*w, column), value) << column;
    EXPECT_EQ(w->iuo_tooltip.tools().size(), 7u);
}

TEST_F(WindowTest, PrinterCancelledAtOpenLocksWithEmptyLists) {
    // The answer has to be queued before open(), because the printer dialog comes up while the
    // window opens.
    desk.queue_printer(false);
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);
    // Cancelling ends the opening early: the range notice is not shown and the code list stays
    // unfilled, so only leaving makes sense and the focus goes to the exit button.
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(state_of(*w), State::Locked);
    EXPECT_EQ(w->ddlb_fpdm.TotalItems(), 0);
    EXPECT_EQ(w->focused(), &w->cb_exit);
}

TEST_F(WindowTest, AnOriginalThatCannotBeReversedIsRefused) {
    // The second argument is the flag the refusals depend on: 1 is void, 2 is already negative, 0
    // is normal. The normal one is refused only because the row inserted next names it as its
    // original.
    store_original("00000007", "1");
    store_original("00000008", "2");
    store_original("00000009", "0");
    // A negative invoice that reverses 00000009 already.
    exec("INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz, tpdm, tphm, jshj) VALUES (?, '00000003', '2', ?, '00000009', -117)",
         {kOrigCode, kOrigCode});
    // Two kinds of refusal share this table. A badly typed code or number leaves the form as it
    // was and moves the focus to the list concerned; an original that was found but cannot be
    // reversed locks the form and clears the link.
    struct Case {
        const char* code;
        const char* number;
        std::string box;
        bool form_refused;  // the form and print disabled, the link to an original removed
        const char* focus;
    };
    // The first two codes separate the two halves of the check: one has 11 digits, the other has
    // 12 characters but ends in a letter.
    const Case cases[] = {
        {"12201080010", "00000007", "box 出错信息 | 原发票代码为12位数字！ | stop | OK | OK (default)", false, "ddlb_fpdm"},
        {"12201080010A", "00000007", "box 出错信息 | 原发票代码为12位数字！ | stop | OK | OK (default)", false, "ddlb_fpdm"},
        {kOrigCode, "0000007", "box 出错信息 | 原发票号码为8位数字！ | stop | OK | OK (default)", false, "ddlb_fphm"},
        {kOrigCode, "00000007", notice_line(named("00000007", "的发票已作废！")), true, "ddlb_fpdm"},
        {kOrigCode, "00000008", notice_line(named("00000008", "的发票已经为负数发票！")), true, "ddlb_fpdm"},
        {kOrigCode, "00000009", notice_line(named("00000009", "的发票已开具负数发票！")), true, "ddlb_fpdm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.number);
        w_vorel_fptp* w = open();
        ASSERT_NE(w, nullptr);
        // A marker value, so that an untouched link can be told from a cleared one after the
        // query.
        w->dw_show.SetItem(1, "tpdm", rt::Value("999999999999"));
        // Drops the boxes shown while opening, so that the exact list below holds only those of
        // the query.
        desk.clear_lines();
        query(*w, c.code, c.number);
        EXPECT_EQ(boxes(), (std::vector<std::string>{kQuestion, c.box}));
        EXPECT_EQ(w->focused()->name(), c.focus);
        EXPECT_EQ(state_of(*w), c.form_refused ? State::Locked : State::Ready);
        // Clearing leaves an empty text, not the null that a freshly opened row has.
        EXPECT_EQ(item(*w, "tpdm"), c.form_refused ? "" : "999999999999");
        EXPECT_EQ(item(*w, "jshj"), "0.00");  // nothing copied
        // Each case gets a new window, so a lock or a marker from one case cannot reach the next.
        // The pointer w must not be used after this.
        rt::ui::shutdown_windows();
    }
}

TEST_F(WindowTest, AnOriginalNotStoredGivesAManualNegativeInvoiceNamingIt) {
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);
    // Typed into the row beforehand to show that the query prepares the row anew instead of only
    // adding the link.
    w->dw_show.SetItem(1, "ghdw", rt::Value("typed before"));
    desk.clear_lines();
    query(*w, kOrigCode, "00000042");
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           kQuestion, notice_line(named("00000042", "的发票未开具或不在本系统开具！"))}));
    // Unlike a refused original, an unknown one leaves the form and the print button usable, since
    // the operator fills in the amounts by hand.
    EXPECT_EQ(state_of(*w), State::Ready);
    EXPECT_EQ(item(*w, "ghdw"), "");
    // The link takes the code and number exactly as queried, although no stored row backs them.
    EXPECT_EQ(item(*w, "tpdm"), kOrigCode);
    EXPECT_EQ(item(*w, "tphm"), "00000042");
    EXPECT_EQ(item(*w, "fpbz"), "2");
    EXPECT_EQ(item(*w, "zgswjg_dm"), "220101001");
}

TEST_F(WindowTest, ANormalOriginalIsCopiedWithNegatedAmountsOntoTheCurrentForm) {
    store_original("00000009", "0");
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);
    desk.clear_lines();
    query(*w, kOrigCode, "00000009");
    EXPECT_EQ(boxes(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(state_of(*w), State::Ready);
    const std::pair<const char*, const char*> expected[] = {
        {"jddm", kCode},        {"jdhm", "00000001"},   {"tpdm", kOrigCode},
        {"tphm", "00000009"},   {"fpbz", "2"},          {"jshj", "-117.00"},
        {"cjfy", "-100.00"},    {"zzsse", "-17.00"},    {"zzssl", "0.17000"},
        {"kprq", "2024-01-10 00:00:00.000000"},         {"kpsj", "2024-01-10 14:20:05.000000"},
        {"kpr", "张开票"},      {"ghdw", "李四"},       {"xhdwmc", "长春汽车贸易有限公司"},
    };
    for (auto [column, value] : expected) EXPECT_EQ(item(*w, column), value) << column;
    // The total reads in the money format of its edit mask, as the operator must check it.
    EXPECT_EQ(w->dw_show.display_text(1, "jshj"), "-117.00");
    // The decimal is given as a whole number and a count of decimal places, so -11734567 with 2
    // places is -117345.67. It is large enough to bring out the thousands separator, which -117.00
    // cannot show.
    ASSERT_EQ(w->dw_show.SetItem(1, "jshj", rt::Value(rt::Decimal(-11734567, 2))), 1);
    EXPECT_EQ(w->dw_show.display_text(1, "jshj"), "-117,345.67");
    // The copy fills the prepared row instead of adding a second one.
    EXPECT_EQ(w->dw_show.RowCount(), 1);
    // Column 0 asks for the status of the whole row. It must still count as new, because printing
    // has to insert an invoice and must not update the original it was copied from.
    EXPECT_EQ(w->dw_show.GetItemStatus(1, 0), rt::ItemStatus::NewModified);
}

TEST_F(WindowTest, PrintStoresTheNegativeInvoiceAdvancesTheRangeAndPrintsNegativeAmounts) {
    // The next number differs from the first one, so a store that used the first number by mistake
    // would show up.
    use_range("00000001", "00000010", "00000005");
    store_original("00000009", "0");
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);
    query(*w, kOrigCode, "00000009");
    desk.clear_lines();
    print(*w);  // "是否打印？" defaults to Yes

    // The order matters as well as the texts: the question, then the request to insert the form
    // with this code and number, and the success notice last.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 提示信息 | 是否打印？ | question | YesNo | Yes (default)",
                           notice_line("准备打印发票，请把发票代码为：122010800111 和发票号码为：00000005 "
                                       "的发票放入打印机中！"),
                           notice_line("发票打印成功！")}));
    EXPECT_TRUE(saw("print dw_print → ok (default)"));
    // The flag in the condition leaves out the stored original. Issuer and date are the copied
    // ones, not those of the logged-in user and the fixed clock.
    EXPECT_EQ(vorel_test::row_text("SELECT jddm, jdhm, fpbz, tpdm, tphm, jshj, cjfy, zzsse, kpr, kprq FROM BDVORELTYFP "
                                   "WHERE fpbz = '2'"),
              "122010800111|00000005|2|122010800100|00000009|-117|-100|-17|张开票|2024-01-10 00:00:00.000000");
    // The text is next number/forms left/in-use flag. After 00000005 is used, the next is 00000006
    // and 10 - 6 + 1 = 5 are left.
    EXPECT_EQ(range_row(), "00000006/5/1");
    // The values held in memory must move together with the range row; otherwise the next invoice
    // would be prepared on the number just used.
    EXPECT_EQ(host::g().gs_jdhm, "00000006");
    EXPECT_EQ(host::g().gi_kyzs, 5);
    // Autocommit has to be back on once the store is over, or later statements would stay in an
    // open transaction.
    EXPECT_TRUE(host::sqlca().autocommit());
    EXPECT_EQ(state_of(*w), State::Printed);
    EXPECT_EQ(w->focused(), &w->cb_next);
    // Only the typed selection is cleared; the list keeps its one entry for the next query.
    EXPECT_EQ(w->ddlb_fpdm.text(), "");
    EXPECT_EQ(w->ddlb_fpdm.TotalItems(), 1);

    // The print form: negative amounts in figures and in capitals, the rate as a percentage,
    // the code and number also in large type; the original's code and number are not printed.
    const std::pair<const char*, std::string> printed[] = {
        {"year", "2024-01-10"},     {"month", "<null>"},     {"jddm", kCode},
        {"jdhm", "00000005"},       {"jshj_x", "￥-117.00"}, {"jshj_d", host::f_numtocap(-117.0)},
        {"cjfy", "￥-100.00"},      {"zzsse", "￥-17.00"},   {"zzssl", "17%"},
        {"ghdw", "李四"},           {"kpr", "张开票"},       {"zgswjg_dm", "220101001"},
    };
    // A null column is compared as <null>. That is the case for month, because year carries the
    // whole date.
    for (const auto& [column, value] : printed)
        EXPECT_EQ(w->dw_print.GetItemString(1, column).value_or("<null>"), value) << column;
    EXPECT_EQ(w->dw_print.Describe("t_fpdm.text t_fphm.text"), "122010800111\n00000005");
    // An exclamation mark is the answer for an object the form does not have, which shows that the
    // original's code has no place on the print.
    EXPECT_EQ(w->dw_print.Describe("tpdm.text"), "!");

    // The same original a second time: it is reversed already.
    desk.clear_lines();
    // The window is still in its printed state here, where querying stays possible. The refusal
    // rests on the row just stored, whose tpdm and tphm name this original.
    query(*w, kOrigCode, "00000009");
    EXPECT_EQ(boxes().back(), notice_line(named("00000009", "的发票已开具负数发票！")));
}

TEST_F(WindowTest, AFailedStoreLeavesTheRangeAndTheTableAsTheyWere) {
    // One way for the store to fail: cause brings it about after the query and before the print,
    // and remedy removes it before the second print. Both take the test object so that they can
    // run SQL through it.
    struct Case {
        const char* what;
        std::function<void(WindowTest&)> cause;
        std::function<void(WindowTest&)> remedy;
        std::string reason;  // as the failure box gives it
    };
    const Case cases[] = {
        {"COMMIT fails", [](WindowTest&) { host::sqlca().faults().fail_next_commit("disk I/O error"); },
         [](WindowTest&) {}, "数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
        {"the current number is stored already",
         [](WindowTest& t) { t.exec("INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, '00000001', '0')", {kCode}); },
         [](WindowTest& t) { t.exec("DELETE FROM BDVORELTYFP WHERE jddm = ?", {kCode}); },
         "数据库中已有发票代码为：122010800111  发票号码为：00000001  的发票！\\r\\n\\r\\n"
         "请在常用信息管理中把发票号码段的当前发票号码调到未用的号码！"},
    };
    // The cases share one database, and a finished case leaves a stored invoice and an advanced
    // range behind. Table and range are therefore set back before the original is stored again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM BDVORELTYFP");
        use_range("00000001", "00000010", "00000001");
        store_original("00000009", "0");
        w_vorel_fptp* w = open();
        ASSERT_NE(w, nullptr);
        query(*w, kOrigCode, "00000009");
        // This must come after the query: the window already holds 00000001 when the number is
        // taken or the commit is made to fail.
        c.cause(*this);
        // Counted after the cause, because the second cause adds a row of its own. The expected
        // count is 1 in the first case and 2 in the second.
        const long before = invoices();
        const std::string range = range_row();
        desk.clear_lines();
        print(*w);
        EXPECT_EQ(boxes().back(), save_failed(c.reason));
        // No form may leave the printer for an invoice that was not stored, so the print has to
        // follow the store.
        EXPECT_FALSE(saw("print dw_print → ok (default)"));
        EXPECT_EQ(invoices(), before);
        EXPECT_EQ(range_row(), range);
        // The values in memory must not run ahead of the database: still number 00000001 with all
        // 10 forms left.
        EXPECT_EQ(host::g().gs_jdhm, "00000001");
        EXPECT_EQ(host::g().gi_kyzs, 10);
        // The failure path has to end the transaction as well, not only the successful one.
        EXPECT_TRUE(host::sqlca().autocommit());
        EXPECT_EQ(state_of(*w), State::Ready);

        // Printing again sends the same row on the same number and now stores it once.
        c.remedy(*this);
        print(*w);
        EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
        // The flag is part of the condition, so a leftover of the conflicting row with flag 0
        // could not be counted as success.
        EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP WHERE jddm = ? AND jdhm = '00000001' AND fpbz = '2'",
                         {kCode}).to_integer(), 1);
        // One form was used in spite of two attempts: 10 - 2 + 1 = 9 are left.
        EXPECT_EQ(range_row(), "00000002/9/1");
        rt::ui::shutdown_windows();
    }
}

TEST_F(WindowTest, AnotherWorkstationTookTheNumberThePrintMovesToTheNextOne) {
    use_range("00000001", "00000010", "00000005");
    store_original("00000009", "0");
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);
    query(*w, kOrigCode, "00000009");
    // The other workstation stores its invoice on 00000005 and advances the range row.
    exec("INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, '00000005', '0')", {kCode});
    // Changes only the database; the window and the values in memory still stand on 00000005 when
    // the print starts.
    exec("UPDATE QTYHXXFPHM SET jdhm = '00000006', kyzs = 5");
    desk.clear_lines();
    print(*w);
    // The failure text lacks the advice to adjust the range, which the test above expects while
    // the range row still points at the taken number. Here the row has moved on, so the range
    // notice follows, with OK as its only button.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 提示信息 | 是否打印？ | question | YesNo | Yes (default)",
                           save_failed("数据库中已有发票代码为：122010800111  发票号码为：00000005  的发票！"),
                           "box 提示 | 当前发票代码为：122010800111\\r\\n\\r\\n发票起始号码为：00000006"
                           "\\r\\n\\r\\n发票终止号码为：00000010\\r\\n\\r\\n目前还剩下 5 张发票可用！ | "
                           "question | OK | OK (default)"}));
    EXPECT_EQ(host::g().gs_jdhm, "00000006");
    EXPECT_EQ(state_of(*w), State::Ready);
    // The number moves in the row and in its label, while the link and the negated amounts stay.
    // The operator can print again without another query.
    EXPECT_EQ(item(*w, "jdhm"), "00000006");
    EXPECT_EQ(w->dw_show.Describe("t_jdhm.text"), "00000006");
    EXPECT_EQ(item(*w, "tphm"), "00000009");
    EXPECT_EQ(item(*w, "jshj"), "-117.00");

    print(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
    EXPECT_EQ(scalar("SELECT tphm FROM BDVORELTYFP WHERE jddm = ? AND jdhm = '00000006' AND fpbz = '2'",
                     {kCode}).to_text(), "00000009");
    // Number 00000006 went to this invoice, so the next is 00000007 and 10 - 7 + 1 = 4 are left.
    EXPECT_EQ(range_row(), "00000007/4/1");
}

// The range in use is switched elsewhere before the window opens and again while it is open:
// the window opens on the range the database holds, and a print after the second switch is
// refused and moves to the range now in use, keeping the copied original.
TEST_F(WindowTest, ARangeSwitchedElsewhereIsReadAtOpenAndFollowedAtPrint) {
    const std::string other = "122010800222";
    use_range("00000001", "00000010", "00000005");  // what the login loaded
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
         "VALUES (?, '00000001', '00000020', '00000003', 20, 18, '0')", {other});
    // One statement sets the flag of every range, so exactly one code is in use after each switch.
    const char* switch_to = "UPDATE QTYHXXFPHM SET xzbz = CASE WHEN jddm = ? THEN '1' ELSE '0' END";
    // Runs after use_range and before open(), so the values in memory name one range and the
    // database another when the window opens.
    exec(switch_to, {other});
    store_original("00000009", "0");
    desk.clear_lines();
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes().front(), "box 提示 | 当前发票代码为：" + other + "\\r\\n\\r\\n发票起始号码为：00000003"
                               "\\r\\n\\r\\n发票终止号码为：00000020\\r\\n\\r\\n目前还剩下 18 张发票可用！ | "
                               "question | OKCancel | OK (default)");
    query(*w, kOrigCode, "00000009");
    // The copy must land on the range the window opened with, since the second switch is to be
    // noticed against it.
    EXPECT_EQ(item(*w, "jddm"), other);

    exec(switch_to, {kCode});
    desk.clear_lines();
    print(*w);
    // Number 00000003 of the other range is still free, so it is the comparison of the ranges that
    // stops this store, not a number already taken.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 提示信息 | 是否打印？ | question | YesNo | Yes (default)",
                           save_failed("发票号码段已被更改！"),
                           "box 提示 | 当前发票代码为：122010800111\\r\\n\\r\\n发票起始号码为：00000005"
                           "\\r\\n\\r\\n发票终止号码为：00000010\\r\\n\\r\\n目前还剩下 6 张发票可用！ | "
                           "question | OK | OK (default)"}));
    // Only the original is in the table; the refused print added nothing.
    EXPECT_EQ(invoices(), 1);
    EXPECT_EQ(item(*w, "jddm"), kCode);
    EXPECT_EQ(item(*w, "tphm"), "00000009");

    print(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
    EXPECT_EQ(scalar("SELECT tphm FROM BDVORELTYFP WHERE jddm = ? AND jdhm = '00000005' AND fpbz = '2'",
                     {kCode}).to_text(), "00000009");
    EXPECT_EQ(range_row(), "00000006/5/1");
    // The other range keeps its number and its 18 forms, as no invoice was stored on it.
    EXPECT_EQ(scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM WHERE jddm = ?", {other})
                  .to_text(), "00000003/18/0");
}

TEST_F(WindowTest, ARangeWithoutAFormLocksOpensTheManagerAndNeverStores) {
    // next is the number in the range row, in_use tells whether the row keeps its flag, and left
    // is the count the opening notice must show.
    struct Case {
        const char* what;
        const char* next;
        bool in_use;
        const char* left;
    };
    // Past the end the plain formula would give 10 - 12 + 1 = -1, but the notice has to show 0.
    const Case cases[] = {
        {"the used-up marker", "00000000", true, "0"},
        {"past the end", "00000012", true, "0"},
        {"no range in use", "00000005", false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM BDVORELTYFP");
        use_range("00000001", "00000010", c.next);
        if (!c.in_use) {
            exec("UPDATE QTYHXXFPHM SET xzbz = '0'");
            // use_range has set up a range in use, so the values in memory must be read again
            // after the flag is cleared. Missing confirms that no range was found.
            ASSERT_EQ(host::load_current_range(), host::Load::Missing);
        }
        const std::string range = range_row();
        store_original("00000009", "0");
        desk.clear_lines();
        w_vorel_fptp* w = open();
        ASSERT_NE(w, nullptr);
        // Without a range in use the notice keeps its wording and shows empty texts for the code
        // and both numbers.
        const std::string code = c.in_use ? kCode : "";
        const std::string next = c.in_use ? c.next : "";
        const std::string last = c.in_use ? "00000010" : "";
        EXPECT_EQ(boxes(), (std::vector<std::string>{
                               "box 提示 | 当前发票代码为：" + code + "\\r\\n\\r\\n发票起始号码为：" + next +
                                   "\\r\\n\\r\\n发票终止号码为：" + last + "\\r\\n\\r\\n目前还剩下 " +
                                   c.left + " 张发票可用！ | question | OKCancel | OK (default)",
                               notice_line("发票已用完！")}));
        // The manager comes last, after both boxes. This window stays open behind it, unlike when
        // the next button finds the range used up.
        EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
        EXPECT_EQ(state_of(*w), State::Locked);
        EXPECT_FALSE(w->dw_print.enabled());
        EXPECT_TRUE(w->is_open());

        // The query still copies, but the copy cannot be printed without a form.
        query(*w, kOrigCode, "00000009");
        // This mixture is none of the named states, so the two controls are checked one by one
        // instead of through state_of.
        EXPECT_TRUE(w->dw_show.enabled());
        EXPECT_FALSE(w->cb_print.enabled());
        desk.clear_lines();
        w->cb_print_clicked();  // even were the button reachable
        // (Without a range the row has no code, which the check refuses first.)
        if (c.in_use) {
            EXPECT_EQ(boxes().back(), notice_line("发票已用完！"));
        }
        // The refused print locks the form again, which the query had enabled.
        EXPECT_EQ(state_of(*w), State::Locked);
        EXPECT_EQ(invoices(), 1);
        EXPECT_EQ(range_row(), range);
        rt::ui::shutdown_windows();
    }
}

TEST_F(WindowTest, PrintingTheLastFormUsesUpTheRangeAndNextHandsOver) {
    use_range("00000001", "00000010", "00000010");
    store_original("00000009", "0");
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);
    query(*w, kOrigCode, "00000009");
    print(*w);
    // After the last form the next number becomes the marker 00000000, not 00000011, and the
    // in-use flag drops to 0 in memory as well as in the row.
    EXPECT_EQ(host::g().gs_jdhm, "00000000");
    EXPECT_EQ(host::g().gs_xzbz, "0");
    EXPECT_EQ(range_row(), "00000000/0/0");

    desk.clear_lines();
    w->cb_next.click();  // "是否开具下一张发票？" defaults to Yes
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 提示信息 | 是否开具下一张发票？ | question | YesNo | Yes (default)",
                           notice_line("发票已用完！")}));
    // The order is fixed: this window closes first, then the manager opens.
    const std::vector<std::string> tail(desk.lines().end() - 2, desk.lines().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"close w_vorel_fptp", "open w_vorel_cyxxgl"}));
}

TEST_F(WindowTest, NextPreparesARowWithTheSellerOfTheMode) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        host::g().gi_kpdwlx = mode;
        w_vorel_fptp* w = open();
        ASSERT_NE(w, nullptr);
        w->dw_show.SetItem(1, "ghdw", rt::Value("typed"));
        // The handler is called directly because the next button is disabled until an invoice has
        // been printed.
        w->cb_next_clicked();  // "是否开具下一张发票？" defaults to Yes
        EXPECT_EQ(state_of(*w), State::Ready);
        EXPECT_EQ(item(*w, "ghdw"), "");
        // Mode 0 fills in the seller and the rate, mode 1 leaves both null.
        EXPECT_EQ(item(*w, "xhdwmc"), mode == 1 ? "<null>" : "长春汽车贸易有限公司");
        EXPECT_EQ(item(*w, "zzssl"), mode == 1 ? "<null>" : "0.17000");
        // The tax office in both modes, so that the row can pass the check.
        EXPECT_EQ(item(*w, "zgswjg_mc"), "长春市国家税务局");
        rt::ui::shutdown_windows();
    }
}

TEST_F(WindowTest, ClosesWithoutAQuestionEvenWhenTheHostAsksForOne) {
    // Set before the window opens, so that it applies to the whole life of the window.
    host::g().gb_exit = true;
    w_vorel_fptp* w = open();
    ASSERT_NE(w, nullptr);
    const std::size_t before = desk.lines().size();
    w->cb_exit.click();
    // Exactly one new line rules out a question box before the close. It is an ASSERT because the
    // next check relies on that line being the last.
    ASSERT_EQ(desk.lines().size(), before + 1);
    EXPECT_EQ(desk.lines().back(), "close w_vorel_fptp");
}

}  // namespace
}  // namespace negative_test
