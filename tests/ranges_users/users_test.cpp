// The users page: the row check, passwords turned into verifiers by the save, the logged-in
// user's id locked and its row kept from deletion, and the reload of the logged-in user.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/globals.h"
#include "host/password.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/ranges_users/fixture.h"
#include "tests/support/support.h"

namespace rutest {
namespace {

using common_info::page_administrator;
using rt::ui::Answer;

// The tests below share this fixture. Rows are put into QTYHXX and read back by SQL, past the
// page, so what a save did is judged by the table and not only by the page's own grid.
class UsersPage : public PageTest {
protected:
    rt::DataWindow& dw() { return w->tab_code.tabpage_administrator.dw; }
    common_info::list_page& page() { return w->tab_code.tabpage_administrator; }

    // A null password leaves yh_kl NULL, which is how a stored user without a verifier is set up.
    // Any other password goes through make_verifier first, so the table holds a verifier and not
    // the text given here.
    void add_user(const std::string& id, const std::string& name, const char* password) {
        std::optional<std::string> verifier;
        if (password) verifier = host::make_verifier(password);
        exec("INSERT INTO QTYHXX (yh_id, yh_mc, yh_kl, yh_lx, isenter, fpsyzs, bssyts) "
             "VALUES (?, ?, ?, '1', '1', 10, 5)",
             {rt::Value(id), rt::Value(name), verifier ? rt::Value(*verifier) : rt::Value()});
    }
    // Reads the table afresh on each call, so one call before a save and one after it show whether
    // the save touched the verifier.
    std::optional<std::string> verifier_of(const std::string& id) {
        return text("SELECT yh_kl FROM QTYHXX WHERE yh_id = ?", {rt::Value(id)});
    }
    // "admin" is logged in.
    void log_in_admin() {
        // The row has to be there before the login, which fails for a user the table does not
        // hold. Tests that need admin on a later row add the other users before calling this.
        add_user("admin", "管理员", "old-secret");
        std::string error;
        ASSERT_TRUE(host::login("admin", "old-secret", &error)) << error;
    }
    // Searches each line the desk holds at the time of the call for s as a substring, so a
    // password is found even inside a longer message.
    bool transcript_mentions(const std::string& s) const {
        return std::any_of(desk.lines().begin(), desk.lines().end(),
                           [&](const std::string& l) { return l.find(s) != std::string::npos; });
    }
};

// ---- Row check ------------------------------------------------------------------------------

struct UserRow {
    // The members are filled in this order, so {"a"} is a row that passes with the default name
    // and verifier. {"b", "乙", std::nullopt} takes the verifier away and so describes a new user
    // with no password typed.
    std::optional<std::string> id;
    std::optional<std::string> name = "某人";
    std::optional<std::string> verifier = "$stored";
    std::optional<std::string> typed = std::nullopt;
};

// The message decides which way the case is judged. With an empty one the check must pass and row
// and column are not looked at; otherwise all three are compared.
struct UserCheckCase {
    const char* what;
    std::vector<UserRow> rows;
    std::string message;  // "" when every row passes
    long row = 0;
    const char* column = "";
};

class UsersCheck : public UsersPage, public ::testing::WithParamInterface<UserCheckCase> {};

// Calls the check directly instead of going through the save button, so nothing is written and the
// result depends on the grid's rows alone.
TEST_P(UsersCheck, FirstBrokenRuleIsReportedWithItsCursor) {
    const auto& c = GetParam();
    open_on(page_administrator);
    // Drops the rows read when the page opened. Only the rows of the case are left, and for the
    // empty case none at all.
    dw().Reset();
    for (const auto& r : c.rows) {
        // Row 0 means append at the end. Rows count from 1, so the second row of a case is
        // expected as row 2.
        long row = dw().InsertRow(0);
        // Sets the value straight into the row, without keystrokes, so blanks arrive exactly as
        // the case gives them. An absent value becomes a null, which the check must treat like a
        // blank one.
        auto put = [&](const char* col, const std::optional<std::string>& v) {
            dw().SetItem(row, col, v ? rt::Value(*v) : rt::Value());
        };
        put("yh_id", r.id);
        put("yh_mc", r.name);
        put("yh_kl", r.verifier);
        put("yh_kl_new", r.typed);
    }

    // True means that a rule was broken. By then the check has shown its box and moved the cursor,
    // so the caller only has to stop.
    const bool failed = w->wf_checkdata_administrator();

    if (c.message.empty()) {
        EXPECT_FALSE(failed);
        EXPECT_TRUE(boxes().empty());
    } else {
        EXPECT_TRUE(failed);
        // The whole box line is compared, with its icon, button and default. A vector of exactly
        // one line also proves that the check stops at its first finding and does not show a box
        // for each faulty row.
        EXPECT_EQ(boxes(), (std::vector<std::string>{"错误信息 | " + c.message +
                                                     " | question | OK | OK (default)"}));
        // Row, column and focus together put the user on the faulty field, ready to type the
        // correction.
        EXPECT_EQ(dw().GetRow(), c.row);
        EXPECT_EQ(dw().GetColumnName(), c.column);
        EXPECT_TRUE(dw().has_focus());
    }
}

// Ids are compared after trimming and with letter case kept: " a " repeats "a", while "A" does
// not. With 007, 008 without a name and 007 again, the missing name on row 2 is reported and not
// the repeated id on row 3. The cases are named by index because their descriptions hold blanks,
// which a test name may not contain.
INSTANTIATE_TEST_SUITE_P(
    Rules, UsersCheck,
    ::testing::Values(
        UserCheckCase{"empty grid", {}, ""},
        UserCheckCase{"blank id", {{"a"}, {"   "}}, "用户ＩＤ不能为空！", 2, "yh_id"},
        UserCheckCase{"null id", {{std::nullopt}}, "用户ＩＤ不能为空！", 1, "yh_id"},
        UserCheckCase{"blank name", {{"a", "  "}}, "用户名称不能为空！", 1, "yh_mc"},
        UserCheckCase{"a and a with blanks are duplicates", {{"a"}, {" a "}},
                      "用户ＩＤ为：a 重复！", 2, "yh_id"},
        UserCheckCase{"A and a differ", {{"A"}, {"a"}}, ""},
        UserCheckCase{"x three times: the second is reported", {{"x"}, {"x"}, {"x"}},
                      "用户ＩＤ为：x 重复！", 2, "yh_id"},
        UserCheckCase{"an empty name comes before a duplicate",
                      {{"007"}, {"008", std::nullopt}, {"007"}}, "用户名称不能为空！", 2,
                      "yh_mc"},
        UserCheckCase{"a new user without a password", {{"a"}, {"b", "乙", std::nullopt}},
                      "用户口令不能为空！", 2, "yh_kl_new"},
        UserCheckCase{"a new user with a typed password", {{"b", "乙", std::nullopt, "pw"}}, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The check also changes the grid: the trimmed id and name replace what was typed, so later steps
// work with the same values that were checked.
TEST_F(UsersPage, CheckWritesTrimmedValuesBack) {
    open_on(page_administrator);
    dw().Reset();
    long r = dw().InsertRow(0);
    dw().SetItem(r, "yh_id", "  a ");
    dw().SetItem(r, "yh_mc", " 甲 ");
    // No yh_kl is set on this row, so the typed password is what lets it pass. Trimming it would
    // change the password the user has to type at login.
    dw().SetItem(r, "yh_kl_new", " pw ");
    EXPECT_FALSE(w->wf_checkdata_administrator());
    EXPECT_EQ(dw().GetItemString(r, "yh_id"), "a");
    EXPECT_EQ(dw().GetItemString(r, "yh_mc"), "甲");
    EXPECT_EQ(dw().GetItemString(r, "yh_kl_new"), " pw ");  // a password is taken as typed
}

// ---- Passwords ------------------------------------------------------------------------------

TEST_F(UsersPage, EqualPasswordsGiveDifferentVerifiersThatBothVerify) {
    log_in_admin();
    // Taken before the page opens, to show later that saving two new users leaves admin's verifier
    // alone.
    const auto admin_verifier = verifier_of("admin");
    open_on(page_administrator);
    // Ids differing only in letter case are two users, for the check and for the table key.
    for (const char* id : {"u1", "U1"}) {
        // The new row comes last in the grid, so RowCount gives its number.
        page().cb_add.click();
        const long r = dw().RowCount();
        type_into(dw(), r, "yh_id", id);
        type_into(dw(), r, "yh_mc", "开票员");
        type_into(dw(), r, "yh_kl_new", "same-secret");
        // The last typed field is still in the edit control until AcceptText moves it into the
        // row. A result of 1 means the value was taken.
        ASSERT_EQ(dw().AcceptText(), 1);
        // "same-secret" has 11 characters, hence eleven asterisks. The display is masked while the
        // row still holds the text for the save.
        EXPECT_EQ(dw().display_text(r, "yh_kl_new"), std::string(11, '*'));
    }
    // Forgets the boxes shown so far, so the next comparison sees only what the save shows.
    clear();

    page().cb_save.click();

    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 操作员信息保存成功！"}));
    const auto v1 = verifier_of("u1"), v2 = verifier_of("U1");
    ASSERT_TRUE(v1 && v2);
    // Equal passwords give different verifiers, so a verifier can be tested only with
    // verify_password and not by making a second one and comparing the texts.
    EXPECT_NE(*v1, *v2);
    EXPECT_TRUE(host::verify_password("same-secret", *v1));
    EXPECT_TRUE(host::verify_password("same-secret", *v2));
    EXPECT_EQ(verifier_of("admin"), admin_verifier);  // the unchanged row keeps its verifier
    // The typed text is nowhere: not in the table, not in the grid, not in any box.
    EXPECT_EQ(count("QTYHXX WHERE yh_kl LIKE '%same-secret%'"), 0);
    for (long r = 1; r <= dw().RowCount(); ++r)
        EXPECT_EQ(dw().GetItemString(r, "yh_kl_new"), std::nullopt);
    EXPECT_FALSE(transcript_mentions("same-secret"));
    // The verifier is never shown.
    EXPECT_FALSE(dw().object("yh_kl")->visible);
    // Row 2 is u1. Its yh_lx was not typed in this test, so the value comes from the page.
    EXPECT_EQ(dw().GetItemString(2, "yh_lx"), "1");

    std::string error;
    // A login through the host shows that the saved verifier works outside the page, and the
    // second login shows that another password is refused.
    EXPECT_TRUE(host::login("U1", "same-secret", &error)) << error;
    EXPECT_FALSE(host::login("U1", "other", &error));
}

// After a save the host values of the logged-in user must match the table without a new login.
// Here both the name and the password change.
TEST_F(UsersPage, ChangedPasswordAndNameOfTheLoggedInUser) {
    log_in_admin();
    add_user("clerk", "开票员", "clerk-secret");
    const auto clerk_verifier = verifier_of("clerk");
    open_on(page_administrator);
    // ll_userid is a row number in the grid, not an id. Admin was added first and is therefore on
    // row 1.
    ASSERT_EQ(w->ll_userid, 1);
    type_into(dw(), 1, "yh_mc", "新名字");
    type_into(dw(), 1, "yh_kl_new", "new-secret");
    clear();

    page().cb_save.click();

    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 操作员信息保存成功！"}));
    const auto& g = host::g();
    EXPECT_EQ(g.gs_yh_mc, "新名字");  // typing replaced the name already there
    // Compared with the stored text itself, because a verifier newly made from "new-secret" would
    // differ from it.
    EXPECT_EQ(g.gs_yh_kl, verifier_of("admin"));
    EXPECT_TRUE(host::verify_password("new-secret", g.gs_yh_kl.value_or("")));
    EXPECT_EQ(verifier_of("clerk"), clerk_verifier);
    // A true b_save with the save button disabled is the state after a successful save. A failed
    // save leaves the opposite pair.
    EXPECT_TRUE(w->b_save);
    EXPECT_FALSE(page().cb_save.enabled());

    std::string error;
    EXPECT_FALSE(host::login("admin", "old-secret", &error));
    EXPECT_TRUE(host::login("admin", "new-secret", &error)) << error;
}

// A retrieved row without a verifier passes as long as it is untouched, so one old user does not
// block every save. Once the row is changed, a password is required.
TEST_F(UsersPage, RetrievedUserWithoutVerifierNeedsOneOnceChanged) {
    log_in_admin();
    add_user("legacy", "旧用户", nullptr);
    open_on(page_administrator);
    EXPECT_FALSE(w->wf_checkdata_administrator());  // not written, not refused

    // Changing the name alone is enough to bring the row under the password rule.
    type_into(dw(), 2, "yh_mc", "改");
    clear();
    page().cb_save.click();
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"错误信息 | 用户口令不能为空！"}));
    // The old name is still in the table, so the refusal came before anything was written.
    EXPECT_EQ(text("SELECT yh_mc FROM QTYHXX WHERE yh_id = 'legacy'"), "旧用户");

    type_into(dw(), 2, "yh_kl_new", "pw");
    clear();
    page().cb_save.click();
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 操作员信息保存成功！"}));
    EXPECT_TRUE(host::verify_password("pw", verifier_of("legacy").value_or("")));
}

// ---- The logged-in user ---------------------------------------------------------------------

TEST_F(UsersPage, LoggedInUsersIdIsLocked) {
    // Added before admin, so clerk is row 1 and admin row 2.
    add_user("clerk", "开票员", "pw");
    log_in_admin();
    open_on(page_administrator);
    ASSERT_EQ(w->ll_userid, 2);

    type_into(dw(), 2, "yh_id", "x");
    // The refusal comes from the typing itself: neither AcceptText nor the save has been called.
    // The row keeps its id.
    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{"提示 | 用户ＩＤ为：admin 是当前用户，不能被修改！"}));
    EXPECT_EQ(dw().GetItemString(2, "yh_id"), "admin");
    EXPECT_TRUE(page().cb_save.enabled());

    clear();
    // The lock covers just the id on the user's own row. The name there and the id on another row
    // can be changed without a box.
    type_into(dw(), 2, "yh_mc", "x");
    type_into(dw(), 1, "yh_id", "x");
    ASSERT_EQ(dw().AcceptText(), 1);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(dw().GetItemString(1, "yh_id"), "x");
}

TEST_F(UsersPage, LoggedInUsersRowIsNeverDeleted) {
    add_user("clerk", "开票员", "pw");
    add_user("clerk2", "开票员", "pw");
    log_in_admin();
    open_on(page_administrator);
    ASSERT_EQ(w->ll_userid, 3);

    // One selected row could be deleted and the other is the logged-in user's. The refusal must
    // hold for the whole selection.
    dw().SelectRow(1, true);
    dw().SelectRow(3, true);
    desk.queue_answer(Answer::Yes);
    page().cb_del.click();
    // The question comes first and the refusal follows the Yes, so an answer has to be queued even
    // though nothing is deleted.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{
                               "确认 | 是否删除所选记录？",
                               "错误信息 | 用户ＩＤ为：admin 是当前用户，不能被删除！"}));
    // Row 1 was not deleted on its own, and both rows stay selected as before.
    EXPECT_EQ(dw().RowCount(), 3);
    EXPECT_TRUE(dw().IsSelected(1) && dw().IsSelected(3));

    // Deleting a row above moves the logged-in user's row number with it.
    dw().SelectRow(0, false);
    // Row 0 in the call above stands for all rows, so row 1 is now the only one selected.
    dw().SelectRow(1, true);
    desk.queue_answer(Answer::Yes);
    page().cb_del.click();
    EXPECT_EQ(dw().RowCount(), 2);
    // With clerk gone, admin moves from row 3 to row 2. A row number left at 3 would lock no row
    // and leave admin open to changes.
    EXPECT_EQ(w->ll_userid, 2);
    type_into(dw(), 2, "yh_id", "y");  // and the lock follows it
    EXPECT_EQ(dw().GetItemString(2, "yh_id"), "admin");
}

// ---- A save that fails part-way ------------------------------------------------------------

// One deletion, a changed name and password of the logged-in user and a new user (three
// statements): a failure at a later statement or at the COMMIT writes nothing, keeps the
// rows pending and the host values as they were, and the retry stores the same changes.
TEST_F(UsersPage, FailedSaveWritesNothingAndTheRetryStoresTheSameChanges) {
    const char* faults[] = {"the second statement", "the third statement", "the COMMIT"};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(faults[f]);
        // Each round starts from an empty table, because the retry of the round before has left
        // admin and u9 in it.
        exec("DELETE FROM QTYHXX");
        add_user("clerk", "开票员", "clerk-secret");
        log_in_admin();
        // Joins all users into one text, sorted by id, so a single comparison covers the table.
        // Without coalesce a null verifier would turn the whole joined row into null.
        const auto users = [&] {
            return vorel_test::joined("SELECT yh_id || '/' || yh_mc || '/' || coalesce(yh_kl, '<null>') "
                                      "FROM QTYHXX ORDER BY yh_id", {}, "|");
        };
        const auto stored = users();
        // A copy, not a reference: host::g() is compared with it after the failed save.
        const host::Globals before = host::g();
        open_on(page_administrator);
        ASSERT_EQ(dw().GetItemString(1, "yh_id"), "clerk");
        // No row is selected here, so the delete button works on the current row. Admin then moves
        // up to row 1, where the next lines type.
        dw().SetRow(1);
        desk.queue_answer(Answer::Yes);
        page().cb_del.click();
        type_into(dw(), 1, "yh_mc", "新名字");
        type_into(dw(), 1, "yh_kl_new", "new-secret");
        page().cb_add.click();
        const long added = dw().RowCount();
        type_into(dw(), added, "yh_id", "u9");
        type_into(dw(), added, "yh_mc", "新用户");
        type_into(dw(), added, "yh_kl_new", "u9-secret");
        ASSERT_EQ(dw().AcceptText(), 1);
        ASSERT_EQ(dw().DeletedCount(), 1);
        // The changed admin row and the new u9 row count as two. With the one deletion this makes
        // the three statements of the save.
        ASSERT_EQ(dw().ModifiedCount(), 2);
        clear();

        // The argument is the number of the statement that fails, with 0 for the COMMIT: f of 0, 1
        // and 2 gives 2, 3 and 0.
        vorel_test::fail_save_at(f < 2 ? f + 2 : 0);
        page().cb_save.click();

        EXPECT_EQ(box_texts(), (std::vector<std::string>{"出错信息 | 保存数据失败！\\r\\n\\r\\n数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"}));
        EXPECT_EQ(users(), stored);
        EXPECT_EQ(host::g().gs_yh_mc, before.gs_yh_mc);
        EXPECT_EQ(host::g().gs_yh_kl, before.gs_yh_kl);
        EXPECT_TRUE(page().cb_save.enabled());
        EXPECT_FALSE(w->b_save);
        // One deletion and two changed rows, the same counts as before the save. If the failed
        // save had cleared them, the retry would have nothing to send.
        vorel_test::expect_pending_for_retry(dw(), 1, 2);

        clear();
        // Nothing is typed again, so this save depends entirely on the row states the grid kept.
        page().cb_save.click();
        EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 操作员信息保存成功！"}));
        EXPECT_EQ(count("QTYHXX"), 2);
        EXPECT_EQ(host::g().gs_yh_mc, "新名字");
        std::string error;
        EXPECT_TRUE(host::login("admin", "new-secret", &error)) << error;
        EXPECT_TRUE(host::login("u9", "u9-secret", &error)) << error;
        EXPECT_FALSE(host::login("clerk", "clerk-secret", &error));
        // Each password of this test contains "secret", so one search covers them all.
        EXPECT_FALSE(transcript_mentions("secret"));
        // The next round needs a new page and a new login. The windows are closed before the host
        // values are reset, and gi_kpdwlx is set again after the reset.
        rt::ui::shutdown_windows();
        host::reset_globals();
        host::g().gi_kpdwlx = 1;
    }
}

// The two counts are kept in 32-bit host values: a count beyond what one holds is refused at the
// key that passes the bound, the largest is stored and reaches the host value whole.
TEST_F(UsersPage, CountsStayInsideWhatTheHostValueHolds) {
    log_in_admin();
    open_on(page_administrator);
    ASSERT_EQ(w->ll_userid, 1);
    for (const char* column : {"fpsyzs", "bssyts"}) {
        SCOPED_TRACE(column);
        // Each key is judged as it is typed. For 2147483648 the first nine digits fit and the last
        // would pass 2147483647, so 214748364 stays and one box appears. Of eleven nines, nine fit
        // and the last two are each refused, hence two boxes.
        const struct {
            const char* typed;
            std::string shown;  // the field's text after the keys
            std::vector<std::string> boxes;
        } cases[] = {
            {"2147483648", "214748364", {"错误信息 | 数值不能超过2,147,483,647！"}},
            {"99999999999", "999999999", {"错误信息 | 数值不能超过2,147,483,647！", "错误信息 | 数值不能超过2,147,483,647！"}},
            {"-5", "5", {"错误信息 | 数值不能小于0！"}},  // the minus is refused, the digit taken
            {"2147483647", "2147483647", {}},
        };
        for (const auto& c : cases) {
            clear();
            dw().set_edit_selected(true);  // typed over, as the field is entered
            type_into(dw(), 1, column, c.typed);
            EXPECT_EQ(dw().GetText(), c.shown) << c.typed;
            EXPECT_EQ(box_texts(), c.boxes) << c.typed;
        }
        // The last case typed is the largest allowed value, so that is what each column holds when
        // the page is saved.
        ASSERT_EQ(dw().AcceptText(), 1);
    }
    clear();
    page().cb_save.click();
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 操作员信息保存成功！"}));
    EXPECT_EQ(text("SELECT fpsyzs || '/' || bssyts FROM QTYHXX WHERE yh_id = 'admin'"), "2147483647/2147483647");
    // No login happens in between, so the save itself has brought the host values up to date.
    EXPECT_EQ(host::g().gl_fpsyzs, 2147483647);
    EXPECT_EQ(host::g().gl_kpzzsjts, 2147483647);
}

// Another workstation changed the clerk's row after the page read it: a save that changes the
// same column is refused and reloads the page; one that changes another column keeps theirs.
TEST_F(UsersPage, SaveOverAUserChangedElsewhere) {
    // A null typed text means that the row is deleted here instead of edited. Its column is still
    // used at the end, where anything but yh_mc means the name is expected unchanged.
    struct Case {
        const char* what;
        const char* column;  // typed here into the clerk's row
        const char* typed;
        std::string elsewhere;
        bool stored;
    };
    const std::string other_verifier = *host::make_verifier("their-secret");
    const Case cases[] = {
        {"both renamed", "yh_mc", "这里的名字", "UPDATE QTYHXX SET yh_mc = '那里的名字' WHERE yh_id = 'clerk'",
         false},
        {"both set a password", "yh_kl_new", "our-secret",
         "UPDATE QTYHXX SET yh_kl = '" + other_verifier + "' WHERE yh_id = 'clerk'", false},
        {"a password there, the name here", "yh_mc", "这里的名字",
         "UPDATE QTYHXX SET yh_kl = '" + other_verifier + "' WHERE yh_id = 'clerk'", true},
        // A delete compares the whole row as read.
        {"a password there, the user deleted here", "yh_kl_new", nullptr,
         "UPDATE QTYHXX SET yh_kl = '" + other_verifier + "' WHERE yh_id = 'clerk'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM QTYHXX");
        add_user("clerk", "开票员", "clerk-secret");
        log_in_admin();
        open_on(page_administrator);
        ASSERT_EQ(dw().GetItemString(1, "yh_id"), "clerk");
        if (c.typed) {
            type_into(dw(), 1, c.column, c.typed);
            ASSERT_EQ(dw().AcceptText(), 1);
        } else {
            dw().SetRow(1);
            desk.queue_answer(rt::ui::Answer::Yes);
            page().cb_del.click();
            ASSERT_EQ(dw().DeletedCount(), 1);
        }
        // This must run after the page has read the row and before the save, or there would be no
        // conflict to find.
        exec(c.elsewhere);
        // Read after the other workstation's change, so a refused save must leave exactly their
        // version.
        const auto stored_row = text("SELECT yh_mc || '/' || yh_kl FROM QTYHXX WHERE yh_id = 'clerk'");
        clear();

        page().cb_save.click();

        std::string error;
        if (c.stored) {
            EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 操作员信息保存成功！"}));
            // Both changes survive: the name typed here and the password set there.
            EXPECT_EQ(text("SELECT yh_mc FROM QTYHXX WHERE yh_id = 'clerk'"), c.typed);
            EXPECT_TRUE(host::login("clerk", "their-secret", &error)) << error;
        } else {
            // An edited row is named by its number in the grid. A deleted one no longer has a
            // number, so the message calls it the record to delete.
            EXPECT_EQ(box_texts(),
                      (std::vector<std::string>{
                          "出错信息 | 保存数据失败！\\r\\n\\r\\n" +
                              std::string(c.typed ? "第 1 行" : "要删除的记录") + "（用户ID clerk）在读出之后已被其他"
                          "工作站修改或删除，本次保存没有写入任何数据。\\r\\n\\r\\n将重新读取本页数据，请核对"
                          "后重新修改。"}));
            EXPECT_EQ(text("SELECT yh_mc || '/' || yh_kl FROM QTYHXX WHERE yh_id = 'clerk'"), stored_row);
            EXPECT_FALSE(host::login("clerk", "our-secret", &error));
            // The page as stored now: nothing pending, no password entry left.
            EXPECT_EQ(dw().ModifiedCount() + dw().DeletedCount(), 0);
            // Only the first case renames the user elsewhere, so only there does the reload bring
            // a new name. The std::string makes this a comparison of text and not of pointers.
            EXPECT_EQ(dw().GetItemString(1, "yh_mc"), c.column == std::string("yh_mc") ? "那里的名字" : "开票员");
            EXPECT_EQ(dw().GetItemString(1, "yh_kl_new"), std::nullopt);
            // The reload brings clerk back to row 1, in the delete case too, so admin is on row 2
            // again.
            EXPECT_EQ(w->ll_userid, 2);
            EXPECT_TRUE(w->b_save);
        }
        EXPECT_FALSE(transcript_mentions("secret"));
        rt::ui::shutdown_windows();
        host::reset_globals();
        host::g().gi_kpdwlx = 1;
    }
}

}  // namespace
}  // namespace rutest
