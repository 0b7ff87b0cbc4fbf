// The range page as the operator uses it: the counts that follow typing, the one range in use,
// the used-up marking, the delete guard of the range in use, the save's in-use rule and the
// reload of the current range into the host values.
#include <filesystem>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/ranges_users/fixture.h"
#include "tests/support/support.h"

namespace rutest {
namespace {

using common_info::page_fpqsh;
using rt::ui::Answer;

const std::string code = "110000000001";
const std::string code2 = "110000000002";
constexpr rt::dw::Color light_blue = rt::dw::rgb(184, 213, 243);

class RangePage : public PageTest {
protected:
    rt::DataWindow& dw() { return w->tab_code.tabpage_fpqsh.dw; }
    common_info::list_page& page() { return w->tab_code.tabpage_fpqsh; }

    // The count as the grid holds it: "null" or its digits.
    std::string count_of(long row, const char* column) {
        auto v = dw().GetItemDecimal(row, column);
        return v ? v->str() : "null";
    }
    // Replaces what a cell holds, key by key as the operator would.
    void retype(long row, const char* column, const std::string& text) {
        type_into(dw(), row, column, "");
        for (std::size_t i = dw().GetText().size(); i > 0; --i) w->key(rt::ui::Key::Backspace);
        w->type(text);
    }
    // Host values that a reload would overwrite.
    void mark_range_globals() {
        auto& g = host::g();
        g.gs_xzbz = "0";
        g.gs_jddm = g.gs_qsfphm = g.gs_fpzzhm = g.gs_jdhm = "untouched";
        g.gi_kyzs = 77;
    }
    void expect_range_globals(const std::string& jddm, const std::string& first,
                              const std::string& last, const std::string& next, int left,
                              const char* flag = "1") {
        const auto& g = host::g();
        EXPECT_EQ(g.gs_xzbz, flag);
        EXPECT_EQ(g.gs_jddm, jddm);
        EXPECT_EQ(g.gs_qsfphm, first);
        EXPECT_EQ(g.gs_fpzzhm, last);
        EXPECT_EQ(g.gs_jdhm, next);
        EXPECT_EQ(g.gi_kyzs, left);
    }
};

TEST_F(RangePage, CountsFollowTheNumbersInTheOrderTheyAreTyped) {
    open_on(page_fpqsh);  // the empty table gives one blank row, not in use
    ASSERT_EQ(dw().RowCount(), 1);
    EXPECT_EQ(dw().GetItemString(1, "xzbz"), "0");

    struct Step {
        const char* column;
        const char* text;
        const char* zzs;
        const char* kyzs;
    };
    const Step steps[] = {
        {"fpzzhm", "00000100", "null", "null"},  // the other numbers are still missing
        {"fpqshm", "00000001", "100", "null"},
        {"jdhm", "00000001", "100", "100"},
        {"jdhm", "00000100", "100", "1"},
        {"fpqshm", "00000101", "0", "1"},  // nothing is refused while typing
        {"fpzzhm", "00000003", "-97", "-96"},
    };
    for (const auto& s : steps) {
        retype(1, s.column, s.text);
        SCOPED_TRACE(std::string(s.column) + " " + s.text);
        EXPECT_EQ(count_of(1, "zzs"), s.zzs);
        EXPECT_EQ(count_of(1, "kyzs"), s.kyzs);
    }
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(page().cb_save.enabled());
    EXPECT_FALSE(w->b_save);
    // The counts are derived, never typed.
    EXPECT_FALSE(dw().column_editable(5, 1));
    EXPECT_FALSE(dw().column_editable(6, 1));
}

TEST_F(RangePage, TheEighthZeroOfTheNextNumberMarksTheRangeUsedUp) {
    add_range(code, "00000001", "00000100", "00000050", 51, "1");
    open_on(page_fpqsh);
    auto& jddm = *dw().object("jddm");
    auto& xzbz = *dw().object("xzbz");
    EXPECT_EQ(dw().object_background(jddm, 1), rt::dw::kWhite);
    EXPECT_TRUE(dw().object_visible(xzbz, 1));

    retype(1, "jdhm", "0000000");
    EXPECT_EQ(count_of(1, "kyzs"), "101");
    EXPECT_EQ(dw().GetItemString(1, "xzbz"), "1");

    w->type("0");
    EXPECT_EQ(count_of(1, "kyzs"), "0");
    EXPECT_EQ(dw().GetItemString(1, "xzbz"), "0");
    EXPECT_EQ(dw().object_background(jddm, 1), light_blue);
    EXPECT_FALSE(dw().object_visible(xzbz, 1));
    EXPECT_EQ(dw().ToggleCheck(1, "xzbz"), -1);  // a used-up range cannot be ticked
}

TEST_F(RangePage, ZeroCodesAndNumbersAreOnlyPointedOut) {
    open_on(page_fpqsh);
    type_into(dw(), 1, "jddm", "000000000000");
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"错误信息 | 发票代码不能为１２个０！"}));
    EXPECT_EQ(dw().GetItemString(1, "jddm"), "000000000000");

    clear();
    type_into(dw(), 1, "fpqshm", "00000000");
    const std::string eight = "错误信息 | 发票起始号码、终止号码不能为８个０！";
    EXPECT_EQ(box_texts(), (std::vector<std::string>{eight}));
    EXPECT_EQ(dw().GetItemString(1, "fpqshm"), "00000000");
    // While the start number is eight zeros, a change of the end number warns again.
    clear();
    type_into(dw(), 1, "fpzzhm", "1");
    EXPECT_EQ(box_texts(), (std::vector<std::string>{eight}));
}

TEST_F(RangePage, TickingOneRangeClearsTheOthers) {
    add_range(code, "00000001", "00000100", "00000001", 100, "1");
    add_range(code, "00000101", "00000200", "00000101", 100, "0");
    add_range(code2, "00000001", "00000100", "00000001", 100, "0");
    open_on(page_fpqsh);

    ASSERT_EQ(dw().ToggleCheck(3, "xzbz"), 1);
    EXPECT_EQ(dw().GetItemString(1, "xzbz"), "0");
    EXPECT_EQ(dw().GetItemString(2, "xzbz"), "0");
    EXPECT_EQ(dw().GetItemString(3, "xzbz"), "1");

    ASSERT_EQ(dw().ToggleCheck(3, "xzbz"), 1);  // clearing the only tick leaves none
    for (long r = 1; r <= 3; ++r) EXPECT_EQ(dw().GetItemString(r, "xzbz"), "0");
}

// ---- Delete guard ---------------------------------------------------------------------------

struct DeleteCase {
    const char* what;
    std::vector<long> selected;
    long current;
    Answer answer;
    std::vector<std::string> boxes;
    long rows_left;
};

class RangeDelete : public RangePage, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(RangeDelete, TheRangeInUseIsNeverDeleted) {
    const auto& c = GetParam();
    add_range(code, "00000001", "00000100", "00000001", 100, "0");
    add_range(code, "00000101", "00000200", "00000101", 100, "1");
    add_range(code2, "00000001", "00000100", "00000001", 100, "0");
    open_on(page_fpqsh);
    dw().SetRow(c.current);
    for (long r : c.selected) dw().SelectRow(r, true);
    desk.queue_answer(c.answer);

    page().cb_del.click();

    EXPECT_EQ(box_texts(), c.boxes);
    EXPECT_EQ(dw().RowCount(), c.rows_left);
    if (c.rows_left == 3) {
        // Refused or answered No: the selection stays as the delete made it.
        EXPECT_TRUE(dw().IsSelected(2));
        EXPECT_EQ(page().cb_selectall.text(), c.selected.empty() ? "取消[&C]" : "全选[&A]");
        EXPECT_EQ(count("QTYHXXFPHM"), 3);
    }
}

const std::string refusal = "错误信息 |  当前正在使用的发票段，不能被删除！";
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeDelete,
    ::testing::Values(
        DeleteCase{"only the range in use selected", {2}, 2, Answer::Yes,
                   {"确认 | 是否删除当前记录？", refusal}, 3},
        DeleteCase{"nothing selected, the current row in use", {}, 2, Answer::Yes,
                   {"确认 | 是否删除当前记录？", refusal}, 3},
        DeleteCase{"two selected, one in use", {1, 2}, 1, Answer::Yes,
                   {"确认 | 是否删除所选记录？", refusal}, 3},
        DeleteCase{"No never shows the refusal", {2}, 2, Answer::No,
                   {"确认 | 是否删除当前记录？"}, 3},
        DeleteCase{"a range not in use goes", {3}, 3, Answer::Yes,
                   {"确认 | 是否删除当前记录？"}, 2}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(RangePage, RefusalBoxHasTheStopIcon) {
    add_range(code, "00000001", "00000100", "00000001", 100, "1");
    open_on(page_fpqsh);
    desk.queue_answer(Answer::Yes);
    page().cb_del.click();
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[1].find(" | stop | OK"), std::string::npos) << boxes()[1];
}

// ---- Save -----------------------------------------------------------------------------------

TEST_F(RangePage, SaveRefusedWhileRangesWithFormsLeftAreNoneTicked) {
    add_range(code, "00000001", "00000100", "00000001", 100, "0");
    add_range(code, "00000101", "00000200", "00000101", 100, "0");
    add_range(code2, "00000001", "00000100", "00000001", 100, "0");
    open_on(page_fpqsh);
    mark_range_globals();
    retype(2, "jdhm", "00000102");
    clear();

    page().cb_save.click();

    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示信息 | 请选中一段发票！"}));
    EXPECT_EQ(text("SELECT jdhm FROM QTYHXXFPHM WHERE jddm = ? AND fpqshm = ?",
                   {rt::Value(code), rt::Value("00000101")}),
              "00000101");
    expect_range_globals("untouched", "untouched", "untouched", "untouched", 77, "0");
    EXPECT_EQ(dw().GetRow(), 3);
    EXPECT_EQ(dw().GetColumnName(), "xzbz");
    EXPECT_TRUE(dw().has_focus());
    EXPECT_TRUE(page().cb_save.enabled());
    EXPECT_FALSE(w->b_save);
}

TEST_F(RangePage, SaveWithOneTickedRangeReloadsItsStoredValues) {
    add_range(code, "00000001", "00000100", "00000001", 100, "0");
    // Its stored count is not what its numbers give (51): the reload takes the stored one.
    add_range(code2, "00000201", "00000300", "00000250", 40, "1");
    open_on(page_fpqsh);
    mark_range_globals();
    retype(1, "jdhm", "00000002");  // a change elsewhere: the ticked block is not touched
    clear();

    page().cb_save.click();

    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 发票段信息保存成功！"}));
    expect_range_globals(code2, "00000201", "00000300", "00000250", 40);
    EXPECT_EQ(text("SELECT kyzs FROM QTYHXXFPHM WHERE jddm = ?", {rt::Value(code)}), "99");
    EXPECT_TRUE(w->b_save);
    EXPECT_FALSE(page().cb_save.enabled());

    // Nothing changed since: a second save does nothing, the values stay.
    mark_range_globals();
    clear();
    page().cb_save.click();
    EXPECT_TRUE(boxes().empty());
    expect_range_globals("untouched", "untouched", "untouched", "untouched", 77, "0");
}

// Saves that pass the in-use rule with no range in use: the reload leaves empty texts, 0 forms
// and the flag "1".
TEST_F(RangePage, SaveWithoutRangeInUseReloadsEmptyValues) {
    struct Case {
        const char* what;
        const char* flag_of_row2;  // nullptr: no value at all
        const char* next;           // of every row
        long delete_rows;           // deleted before the save (from the top)
    };
    const Case cases[] = {
        {"only used-up ranges, one deleted", "0", "00000000", 1},
        {"every row deleted", "0", "00000001", 3},
        {"a row without any flag", nullptr, "00000001", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM QTYHXXFPHM");
        const long left = std::string(c.next) == "00000000" ? 0 : 100;
        add_range(code, "00000001", "00000100", c.next, left, "0");
        add_range(code, "00000101", "00000200",
                  std::string(c.next) == "00000000" ? c.next : "00000101", left, c.flag_of_row2);
        add_range(code2, "00000001", "00000100", c.next, left, "0");
        open_on(page_fpqsh);
        mark_range_globals();
        if (c.delete_rows == 0) {
            retype(1, "jdhm", "00000002");
        }
        for (long i = 0; i < c.delete_rows; ++i) {
            dw().SetRow(1);
            desk.queue_answer(Answer::Yes);
            page().cb_del.click();
        }
        clear();

        page().cb_save.click();

        EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 发票段信息保存成功！"}));
        EXPECT_EQ(count("QTYHXXFPHM"), 3 - c.delete_rows);
        expect_range_globals("", "", "", "", 0);
        rt::ui::shutdown_windows();
    }
}

// A save of a deletion and two changed ranges (three statements) that fails at any of them or
// at its COMMIT writes nothing, keeps the rows pending and the host values as they were, and
// goes through on the retry, which reloads the range in use.
TEST_F(RangePage, FailedWriteKeepsRowsAndHostValues) {
    struct Fault {
        const char* what;
        int statement;  // 0: the COMMIT
    } faults[] = {{"the first statement", 1}, {"the second statement", 2},
                  {"the third statement", 3}, {"the read of the stored numbers", 4},
                  {"the COMMIT", 0}};
    const auto ranges = [&] {
        return vorel_test::joined("SELECT jddm || '/' || fpqshm || '/' || fpzzhm || '/' || jdhm || '/' || "
                                  "zzs || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM ORDER BY jddm, fpqshm",
                                  {}, "|");
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        exec("DELETE FROM QTYHXXFPHM");
        add_range(code, "00000001", "00000100", "00000001", 100, "1");
        add_range(code2, "00000201", "00000300", "00000201", 100, "0");
        add_range(code2, "00000301", "00000400", "00000301", 100, "0");
        const auto stored = ranges();
        open_on(page_fpqsh);
        mark_range_globals();
        dw().SetRow(3);
        desk.queue_answer(Answer::Yes);
        page().cb_del.click();
        retype(1, "jdhm", "00000002");
        retype(2, "jdhm", "00000202");
        ASSERT_EQ(dw().AcceptText(), 1);
        ASSERT_EQ(dw().DeletedCount(), 1);
        ASSERT_EQ(dw().ModifiedCount(), 2);
        clear();
        vorel_test::fail_save_at(f.statement);

        page().cb_save.click();

        // The grid shows no database box of its own; the page reports the failure once, with
        // the reason in the clerk's words.
        EXPECT_EQ(box_texts(), (std::vector<std::string>{"出错信息 | 发票段信息保存失败！\\r\\n\\r\\n数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"}));
        EXPECT_EQ(ranges(), stored);
        expect_range_globals("untouched", "untouched", "untouched", "untouched", 77, "0");
        EXPECT_TRUE(page().cb_save.enabled());
        EXPECT_FALSE(w->b_save);
        vorel_test::expect_pending_for_retry(dw(), 1, 2);

        // The rows are still pending: the retry goes through and reloads.
        clear();
        page().cb_save.click();
        EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 发票段信息保存成功！"}));
        EXPECT_EQ(count("QTYHXXFPHM"), 2);
        EXPECT_EQ(text("SELECT jdhm FROM QTYHXXFPHM WHERE jddm = ?", {rt::Value(code2)}), "00000202");
        expect_range_globals(code, "00000001", "00000100", "00000002", 99);
        rt::ui::shutdown_windows();
    }
}

// A next number that this save types or changes must lie past every used form of its range:
// an issued invoice, a negative one or a voided blank stored at or after it refuses the save,
// naming the code and the first such number, with the cursor on that row's next number and
// nothing written. Used forms of another code or past the range's end do not count.
TEST_F(RangePage, NextNumberAtOrBeforeAUsedFormIsRefused) {
    struct Case {
        const char* what;
        long row;          // the row typed into; 3: a row the operator adds
        const char* next;  // what is typed as its next number
        const char* used;  // the number the box names; nullptr: saved
    };
    const Case cases[] = {
        {"before an issued invoice", 1, "00000002", "00000002"},
        {"on a negative invoice", 1, "00000003", "00000003"},
        {"on a voided blank", 1, "00000004", "00000004"},
        {"past every used form", 1, "00000006", nullptr},
        {"used forms of another code only", 2, "00000201", nullptr},
        {"a used form past the end of the range only", 2, "00000290", nullptr},
        {"a new range over used forms", 3, "00000001", "00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM QTYHXXFPHM");
        exec("DELETE FROM BDVORELTYFP");
        add_range(code, "00000001", "00000100", "00000005", 96, "1");
        add_range(code2, "00000201", "00000300", "00000250", 51, "0");
        for (const auto& [jddm, jdhm, fpbz] : {std::tuple{code, "00000002", "0"}, {code, "00000003", "2"},
                                               {code, "00000004", "1"}, {code2, "00000301", "0"},
                                               {std::string("110000000003"), "00000001", "0"},
                                               {std::string("110000000003"), "00000260", "1"}})
            exec("INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, ?, ?)",
                 {rt::Value(jddm), rt::Value(jdhm), rt::Value(fpbz)});
        const auto before = vorel_test::joined("SELECT jddm || '/' || fpqshm || '/' || jdhm FROM QTYHXXFPHM ORDER BY jddm, fpqshm", {}, " ");
        open_on(page_fpqsh);
        mark_range_globals();
        const std::string jddm = c.row == 1 ? code : c.row == 2 ? code2 : "110000000003";
        if (c.row == 3) {
            page().cb_add.click();
            ASSERT_EQ(dw().RowCount(), 3);
            retype(3, "jddm", jddm);
            retype(3, "fpqshm", "00000001");
            retype(3, "fpzzhm", "00000050");
        }
        retype(c.row, "jdhm", c.next);
        ASSERT_EQ(dw().AcceptText(), 1);
        dw().SetRow(1);
        dw().SetColumn("xzbz");
        clear();

        page().cb_save.click();

        if (!c.used) {
            EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 发票段信息保存成功！"}));
            EXPECT_EQ(text("SELECT jdhm FROM QTYHXXFPHM WHERE jddm = ?", {rt::Value(jddm)}), c.next);
        } else {
            EXPECT_EQ(box_texts(), (std::vector<std::string>{"错误信息 | 数据库中已有发票代码为：" + jddm +
                                                             "  发票号码为：" + c.used +
                                                             "  的发票！\\r\\n\\r\\n当前发票号码 " + c.next +
                                                             " 及以后的号码已有发票使用，请把当前发票号码调到未用的号码！"}));
            EXPECT_EQ(vorel_test::joined("SELECT jddm || '/' || fpqshm || '/' || jdhm FROM QTYHXXFPHM ORDER BY jddm, fpqshm", {}, " "),
                      before);
            expect_range_globals("untouched", "untouched", "untouched", "untouched", 77, "0");
            EXPECT_EQ(dw().GetRow(), c.row);
            EXPECT_EQ(dw().GetColumnName(), "jdhm");
            // The typed number stays pending, for the operator to correct.
            EXPECT_EQ(dw().GetItemString(c.row, "jdhm"), c.next);
            EXPECT_TRUE(page().cb_save.enabled());
            EXPECT_FALSE(host::sqlca().in_transaction());
        }
        rt::ui::shutdown_windows();
    }
}

// ---- Another workstation on the same database ---------------------------------------------------

// The manager's connection (workstation B) and a second one (workstation A) on one database (a
// file, or a database of the test server).
class RangePageTwoWorkstations : public RangePage {
protected:
    void SetUp() override {
        RangePage::SetUp();
        host::sqlca().disconnect();
        const std::string target = vorel_test::fresh_database_target(file.string());
        std::string error;
        ASSERT_TRUE(host::open_database(target, &error)) << error;
        ASSERT_TRUE(a.connect(target)) << a.sql_err_text();
    }
    void TearDown() override {
        a.disconnect();
        RangePage::TearDown();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    }
    // A stores three invoices on the range and moves its next number on, as issuing does.
    void a_issues_three(const std::string& from_next, const std::string& to_next, long left) {
        ASSERT_EQ(a.set_autocommit(false), 0);
        for (int n = std::stoi(from_next); n < std::stoi(to_next); ++n) {
            std::string number = std::to_string(n);
            number.insert(0, 8 - number.size(), '0');
            ASSERT_EQ(a.execute("INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, ?, '0')",
                                {rt::Value(code), rt::Value(number)}),
                      0);
        }
        ASSERT_EQ(a.execute("UPDATE QTYHXXFPHM SET jdhm = ?, kyzs = ? WHERE jddm = ? AND jdhm = ?",
                            {rt::Value(to_next), rt::Value(left), rt::Value(code), rt::Value(from_next)}),
                  0);
        ASSERT_EQ(a.sql_nrows(), 1);
        ASSERT_EQ(a.commit(), 0);
        ASSERT_EQ(a.set_autocommit(true), 0);
    }
    std::optional<std::string> stored() {
        return text("SELECT fpqshm || '/' || fpzzhm || '/' || jdhm || '/' || zzs || '/' || kyzs || '/' || xzbz "
                    "FROM QTYHXXFPHM WHERE jddm = ?",
                    {rt::Value(code)});
    }

    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("vorel_ranges_" + std::to_string(getpid()) + ".db");
    rt::Transaction a;
};

TEST_F(RangePageTwoWorkstations, SaveOverAStaleNextNumberIsRefusedAndTheReloadedPageSavesTheRightCount) {
    add_range(code, "00000001", "00000100", "00000005", 96, "1");
    open_on(page_fpqsh);
    mark_range_globals();
    a_issues_three("00000005", "00000008", 93);
    retype(1, "fpzzhm", "00000009");
    EXPECT_EQ(count_of(1, "kyzs"), "5");  // what the grid's next number gives
    clear();

    page().cb_save.click();

    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{
                  "出错信息 | 发票段信息保存失败！\\r\\n\\r\\n第 1 行（发票代码 110000000001，发票起始号码 "
                  "00000001，发票终止号码 00000100）在读出之后已被其他工作站修改或删除，本次保存没有写入任何"
                  "数据。\\r\\n\\r\\n将重新读取本页数据，请核对后重新修改。"}));
    EXPECT_EQ(stored(), "00000001/00000100/00000008/100/93/1");
    expect_range_globals("untouched", "untouched", "untouched", "untouched", 77, "0");
    // The page shows the range as A left it, nothing pending.
    EXPECT_EQ(dw().GetItemString(1, "jdhm"), "00000008");
    EXPECT_EQ(dw().GetItemString(1, "fpzzhm"), "00000100");
    EXPECT_EQ(count_of(1, "kyzs"), "93");
    EXPECT_EQ(dw().ModifiedCount(), 0);
    EXPECT_TRUE(w->b_save);
    EXPECT_FALSE(page().cb_save.enabled());

    // The change made again on the page as it is now: 9 - 8 + 1 forms left.
    retype(1, "fpzzhm", "00000009");
    clear();
    page().cb_save.click();
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 发票段信息保存成功！"}));
    EXPECT_EQ(stored(), "00000001/00000009/00000008/9/2/1");
    expect_range_globals(code, "00000001", "00000009", "00000008", 2);
}

// A save whose changed columns A did not touch goes through; the forms left of a written range
// are those of its stored next number, in the database and on the page, never the grid's.
TEST_F(RangePageTwoWorkstations, WrittenRangeTakesItsCountFromTheStoredNextNumber) {
    add_range(code, "00000001", "00000100", "00000005", 96, "1");
    open_on(page_fpqsh);
    mark_range_globals();
    a_issues_three("00000005", "00000008", 93);
    retype(1, "fpqshm", "00000002");  // the first number: the total follows, not the forms left
    clear();

    page().cb_save.click();

    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 发票段信息保存成功！"}));
    EXPECT_EQ(stored(), "00000002/00000100/00000008/99/93/1");
    EXPECT_EQ(count_of(1, "kyzs"), "93");
    expect_range_globals(code, "00000002", "00000100", "00000008", 93);

    // A stored count out of step with the stored numbers is set right when the range is written.
    ASSERT_EQ(a.execute("UPDATE QTYHXXFPHM SET kyzs = 40 WHERE jddm = ?", {rt::Value(code)}), 0);
    rt::ui::shutdown_windows();
    open_on(page_fpqsh);
    retype(1, "fpqshm", "00000003");
    clear();
    page().cb_save.click();
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 发票段信息保存成功！"}));
    EXPECT_EQ(stored(), "00000003/00000100/00000008/98/93/1");
    EXPECT_EQ(count_of(1, "kyzs"), "93");
}

// A page read before A put another range in use cannot delete that range: the delete compares
// the row as read, so the save is refused like a stale change, nothing is written and the page
// shows the ranges as A left them.
TEST_F(RangePageTwoWorkstations, RangePutInUseElsewhereIsNotDeletedFromThePageReadBefore) {
    const std::string c1 = "144001900111", c2 = "144001900222", c3 = "144001900333";
    add_range(c1, "00000001", "00000100", "00000005", 96, "1");
    add_range(c2, "00000001", "00000100", "00000001", 100, "0");
    add_range(c3, "00000001", "00000100", "00000001", 100, "0");
    open_on(page_fpqsh);
    mark_range_globals();
    ASSERT_EQ(dw().RowCount(), 3);
    ASSERT_EQ(dw().GetItemString(2, "jddm"), c2);
    // A ticks …222 and saves.
    ASSERT_EQ(a.execute("UPDATE QTYHXXFPHM SET xzbz = CASE jddm WHEN ? THEN '1' ELSE '0' END", {rt::Value(c2)}),
              0);
    dw().SetRow(2);
    desk.queue_answer(Answer::Yes);
    page().cb_del.click();
    ASSERT_EQ(dw().DeletedCount(), 1);  // in use nowhere as the page read it
    clear();

    page().cb_save.click();

    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{
                  "出错信息 | 发票段信息保存失败！\\r\\n\\r\\n要删除的记录（发票代码 144001900222，发票起始号码 "
                  "00000001，发票终止号码 00000100）在读出之后已被其他工作站修改或删除，本次保存没有写入任何"
                  "数据。\\r\\n\\r\\n将重新读取本页数据，请核对后重新修改。"}));
    EXPECT_EQ(vorel_test::joined("SELECT jddm || '/' || xzbz FROM QTYHXXFPHM ORDER BY jddm"),
              c1 + "/0 " + c2 + "/1 " + c3 + "/0");
    expect_range_globals("untouched", "untouched", "untouched", "untouched", 77, "0");
    ASSERT_EQ(dw().RowCount(), 3);
    EXPECT_EQ(dw().GetItemString(2, "xzbz"), "1");
    EXPECT_EQ(dw().ModifiedCount() + dw().DeletedCount(), 0);
}

// Counts written by another program as REALs (9.5 left, a total of 99.0) do not stop a save of
// the page or the delete of such a range; a count A changes after the page read it still does.
TEST_F(RangePageTwoWorkstations, CountsStoredAsRealsAreComparedAsStored) {
    add_range(code, "00000001", "00000100", "00000005", 96, "1");
    add_range(code2, "00000001", "00000100", "00000001", 100, "0");
    // CAST keeps the REAL: the column's affinity would store a whole REAL as an integer.
    ASSERT_EQ(a.execute("UPDATE QTYHXXFPHM SET kyzs = 9.5, zzs = CAST(99.5 AS REAL)"), 0);
    // The server's whole-number count columns cannot hold a fraction: they store it rounded, so
    // there the page compares whole counts (10 left of 100), and A's 99.25 below is a 99.
    const bool whole = vorel_test::on_server();
    if (whole) {
        EXPECT_EQ(vorel_test::joined("SELECT zzs || '/' || kyzs FROM QTYHXXFPHM"), "100/10 100/10");
    }
    open_on(page_fpqsh);
    retype(1, "fpzzhm", "00000090");  // the total and the forms left follow
    dw().SetRow(2);
    desk.queue_answer(Answer::Yes);
    page().cb_del.click();
    clear();
    page().cb_save.click();
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"提示 | 发票段信息保存成功！"}));
    EXPECT_EQ(stored(), "00000001/00000090/00000005/90/86/1");
    EXPECT_EQ(count("QTYHXXFPHM"), 1);

    ASSERT_EQ(a.execute("UPDATE QTYHXXFPHM SET kyzs = 9.5, zzs = 99.5"), 0);
    rt::ui::shutdown_windows();
    open_on(page_fpqsh);
    retype(1, "fpzzhm", "00000080");
    ASSERT_EQ(a.execute("UPDATE QTYHXXFPHM SET zzs = 99.25"), 0);
    clear();
    page().cb_save.click();
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_NE(box_texts()[0].find("在读出之后已被其他工作站修改或删除"), std::string::npos) << box_texts()[0];
    EXPECT_EQ(stored(), whole ? "00000001/00000090/00000005/99/10/1" : "00000001/00000090/00000005/99.25/9.5/1");
}

}  // namespace
}  // namespace rutest
