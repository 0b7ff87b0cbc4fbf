// The shared range pieces: forms left, the range message, the advance and its one transaction.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/globals.h"
#include "host/session.h"
#include "issuing/number_range.h"
#include "runtime/db/transaction.h"
#include "tests/issuing/fixture.h"
#include "tests/support/support.h"

namespace issuing_test {
namespace {

using issuing::Advance;
using issuing::Range;

Range range(std::string first, std::string last, std::string next, std::optional<int> left) {
    return Range{kCode, std::move(first), std::move(last), std::move(next), left, "1"};
}

TEST(NumberAdvance, ConsumesOneFormAndMarksTheEnd) {
    struct Case {
        Range current;
        std::string jdhm;
        std::optional<int> kyzs;
        std::string xzbz;
    };
    const Case cases[] = {
        {range("00000001", "00000010", "00000005", 6), "00000006", 5, "1"},
        // The last form: the used-up marker and the range deselected.
        {range("00000001", "00000010", "00000010", 1), "00000000", 0, "0"},
        {range("99999990", "99999999", "99999999", 1), "00000000", 0, "0"},
        // Past 99999999 even when the end number is larger.
        {range("99999990", "100000000", "99999999", 2), "00000000", 1, "0"},
        // The stored count is the decremented one, not a recount.
        {range("00000001", "00000010", "00000003", 42), "00000004", 41, "1"},
        {range("00000001", "00000010", "00000003", std::nullopt), "00000004", std::nullopt, "1"},
    };
    for (const Case& c : cases) {
        const Advance a = issuing::compute_advance(c.current);
        EXPECT_EQ(a.jdhm, c.jdhm) << c.current.jdhm << " of " << c.current.fpzzhm;
        EXPECT_EQ(a.kyzs, c.kyzs) << c.current.jdhm;
        EXPECT_EQ(a.xzbz, c.xzbz) << c.current.jdhm;
    }
}

TEST(NumberAdvance, ABlankFormVoidDeselectsOnlyAtTheRangesOwnEnd) {
    struct Case {
        Range current;
        std::string jdhm;
        std::string xzbz;
    };
    const Case cases[] = {
        {range("00000001", "00000010", "00000005", 6), "00000006", "1"},
        {range("00000001", "00000010", "00000010", 1), "00000000", "0"},
        // Passing 99999999 gives the marker but keeps the range in use.
        {range("99999990", "99999999", "99999999", 1), "00000000", "1"},
        {range("99999990", "100000000", "99999999", 2), "00000000", "1"},
    };
    for (const Case& c : cases) {
        const Advance a = issuing::compute_advance(c.current, issuing::AdvanceRule::blank_void);
        EXPECT_EQ(a.jdhm, c.jdhm) << c.current.jdhm << " of " << c.current.fpzzhm;
        EXPECT_EQ(a.xzbz, c.xzbz) << c.current.jdhm << " of " << c.current.fpzzhm;
    }
    // The flag is the range's own, not set to "1" first.
    Range idle = range("00000001", "00000010", "00000005", 6);
    idle.xzbz = "0";
    EXPECT_EQ(issuing::compute_advance(idle, issuing::AdvanceRule::blank_void).xzbz, "0");
    EXPECT_EQ(issuing::compute_advance(idle).xzbz, "1");
}

TEST(FormsLeft, CountsFromTheNextNumber) {
    EXPECT_EQ(issuing::forms_left(range("00000001", "00000010", "00000005", {})), 6);
    EXPECT_EQ(issuing::forms_left(range("00000001", "00000010", "00000010", {})), 1);
    EXPECT_EQ(issuing::forms_left(range("00000001", "00000010", "00000000", {})), 0);
    EXPECT_EQ(issuing::forms_left(range("00000001", "00000010", "00000012", {})), -1);
    // No range in use: the texts are empty, and no form is left.
    EXPECT_EQ(issuing::forms_left(Range{"", "", "", "", 0, "1"}), 0);
}

TEST(UsedUp, NoFormOutsideTheRangeOrWithoutACount) {
    struct Case {
        Range r;
        bool used_up;
    };
    const Case cases[] = {
        {range("00000001", "00000010", "00000001", 10), false},
        {range("00000001", "00000010", "00000010", 1), false},
        {range("00000001", "00000010", "00000005", std::nullopt), false},
        {range("00000001", "00000010", "00000000", 0), true},
        {range("00000001", "00000010", "00000000", 7), true},   // the marker whatever the count
        {range("00000001", "00000010", "00000011", 5), true},   // past the end
        {range("00000001", "00000010", "00000012", -1), true},
        {range("00000005", "00000010", "00000004", 7), true},   // before the first
        {range("00000001", "00000010", "00000005", 0), true},   // the count says so
        {range("00000001", "00000010", "00000005", -3), true},
        {range("00000001", "00000010", "0000000x", 5), true},   // no number
        {range("00000001", "00000010", "", 5), true},
        {Range{"", "", "", "", 0, "1"}, true},                  // no range in use
        {Range{"", "00000001", "00000010", "00000005", 6, "1"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(issuing::used_up(c.r), c.used_up)
            << "'" << c.r.jddm << "' " << c.r.qsfphm << ".." << c.r.fpzzhm << " next '"
            << c.r.jdhm << "' left " << c.r.kyzs.value_or(999);
}

TEST(RangeMessage, ShowsTheNextNumberAsTheStart) {
    EXPECT_EQ(issuing::range_message_text(range("00000001", "00000010", "00000005", 6)),
              "当前发票代码为：122010800111\r\n\r\n发票起始号码为：00000005\r\n\r\n"
              "发票终止号码为：00000010\r\n\r\n目前还剩下 6 张发票可用！");
    EXPECT_EQ(issuing::range_message_text(range("00000001", "00000010", "00000000", 0)),
              "当前发票代码为：122010800111\r\n\r\n发票起始号码为：00000000\r\n\r\n"
              "发票终止号码为：00000010\r\n\r\n目前还剩下 0 张发票可用！");
}

// The window's row and the range row go in one transaction; the globals follow the COMMIT.
class StoreAndAdvance : public IssuingTest {
protected:
    // Stores a row on `number` (by default the current one); counts the calls of the save.
    bool store(bool save_ok = true, std::optional<std::string> number = std::nullopt) {
        const std::string jdhm = number.value_or(*host::g().gs_jdhm);
        return issuing::store_and_advance(host::sqlca(), kCode, jdhm, [&] {
            ++saves;
            return save_ok && host::sqlca().execute(
                                  "INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, ?, '0')",
                                  {kCode, jdhm}) == 0;
        });
    }
    int saves = 0;
    std::string stored_range() {
        std::string row = vorel_test::row_text("SELECT jdhm, kyzs, xzbz FROM QTYHXXFPHM");
        std::replace(row.begin(), row.end(), '|', '/');
        return row;
    }
};

TEST_F(StoreAndAdvance, CommitsTheRowAndTheRangeTogether) {
    use_range("00000001", "00000010", "00000005");
    ASSERT_TRUE(store());
    EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP WHERE jdhm = '00000005'").to_integer(), 1);
    EXPECT_EQ(stored_range(), "00000006/5/1");
    EXPECT_EQ(host::g().gs_jdhm, "00000006");
    EXPECT_EQ(host::g().gi_kyzs, 5);
    EXPECT_EQ(host::g().gs_xzbz, "1");
    EXPECT_TRUE(host::sqlca().autocommit());
}

// The range row is compared with its count as stored, which the globals do not hold: a count
// that disagrees with the numbers, none at all, one beyond 32 bits, or one another program
// wrote in a form of its own (a REAL, a text that is no number).
TEST_F(StoreAndAdvance, ComparesTheCountAsStored) {
    for (const char* stored : {"10", "NULL", "3000000000", "9.5", "'nine'"}) {
        SCOPED_TRACE(stored);
        use_range("00000001", "00000010", "00000005");
        exec("DELETE FROM BDVORELTYFP");
        const std::string set = std::string("UPDATE QTYHXXFPHM SET kyzs = ") + stored;
        if (vorel_test::on_server() && stored[0] == '\'') {
            // A numeric column refuses a text: such a count exists only on the file.
            EXPECT_NE(host::sqlca().execute(set), 0);
            continue;
        }
        exec(set);
        ASSERT_EQ(host::load_current_range(), host::Load::Loaded);
        ASSERT_EQ(host::g().gi_kyzs, 6);
        EXPECT_TRUE(store());
        EXPECT_EQ(stored_range(), "00000006/5/1");
        // The next store compares what this one wrote.
        EXPECT_TRUE(store());
        EXPECT_EQ(stored_range(), "00000007/4/1");
    }
    // Such a count changed by another workstation after the read is still a changed range.
    use_range("00000001", "00000010", "00000005");
    exec("DELETE FROM BDVORELTYFP");
    exec("UPDATE QTYHXXFPHM SET kyzs = 9.5");
    ASSERT_EQ(host::load_current_range(), host::Load::Loaded);
    // The server's whole-number count holds 9.5 as 10; its change there is to 9.
    const std::string changed = vorel_test::on_server() ? "9" : "9.25";
    exec("UPDATE QTYHXXFPHM SET kyzs = " + changed);
    EXPECT_FALSE(store());
    EXPECT_EQ(stored_range(), "00000005/" + changed + "/1");
    EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer(), 0);
}

TEST_F(StoreAndAdvance, AnyFailureLeavesDatabaseAndGlobalsAsTheyWere) {
    struct Case {
        const char* what;
        std::function<void(StoreAndAdvance&)> arrange;
        bool save_ok;
    };
    const Case cases[] = {
        {"save refused", [](StoreAndAdvance&) {}, false},
        {"UPDATE fails", [](StoreAndAdvance&) { host::sqlca().faults().fail_statement(2, "disk I/O error"); }, true},
        {"range row not there", [](StoreAndAdvance& t) { t.exec("UPDATE QTYHXXFPHM SET fpzzhm = '00000011'"); }, true},
        {"COMMIT fails", [](StoreAndAdvance&) { host::sqlca().faults().fail_next_commit("database is locked"); }, true},
        {"range row moved on", [](StoreAndAdvance& t) { t.exec("UPDATE QTYHXXFPHM SET jdhm = '00000006'"); }, true},
    };
    for (const Case& c : cases) {
        use_range("00000001", "00000010", "00000005");
        exec("DELETE FROM BDVORELTYFP");
        c.arrange(*this);
        const std::string before = stored_range();
        EXPECT_FALSE(store(c.save_ok)) << c.what;
        host::sqlca().faults().clear();
        EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer(), 0) << c.what;
        EXPECT_EQ(stored_range(), before) << c.what;
        EXPECT_EQ(host::g().gs_jdhm, "00000005") << c.what;
        EXPECT_EQ(host::g().gi_kyzs, 6) << c.what;
        EXPECT_TRUE(host::sqlca().autocommit()) << c.what;
        EXPECT_FALSE(host::sqlca().in_transaction()) << c.what;
    }
}

TEST_F(StoreAndAdvance, NothingIsSavedOffTheCurrentFormOrOutsideTheRange) {
    struct Case {
        const char* what;
        const char* next;          // of the globals
        std::optional<std::string> row_number;
    };
    const Case cases[] = {
        {"a row prepared before the globals moved on", "00000005", "00000004"},
        {"past the end", "00000011", std::nullopt},
        {"the used-up marker", "00000000", std::nullopt},
    };
    for (const Case& c : cases) {
        use_range("00000001", "00000010", c.next);
        const std::string before = stored_range();
        saves = 0;
        EXPECT_FALSE(store(true, c.row_number)) << c.what;
        EXPECT_EQ(saves, 0) << c.what;
        EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer(), 0) << c.what;
        EXPECT_EQ(stored_range(), before) << c.what;
        EXPECT_EQ(host::g().gs_jdhm, c.next) << c.what;
        EXPECT_TRUE(host::sqlca().autocommit()) << c.what;
    }
}

// After a failed store the range is read again; only a range that moved replaces the globals.
TEST_F(StoreAndAdvance, AFailedStoreFollowsOnlyARangeThatMoved) {
    use_range("00000001", "00000010", "00000005");
    host::g().gi_kyzs = 42;  // a count of the window's own, kept when nothing moved
    EXPECT_FALSE(issuing::reread_range(kCode, "00000005"));
    EXPECT_EQ(host::g().gs_jdhm, "00000005");
    EXPECT_EQ(host::g().gi_kyzs, 42);

    // The row was prepared before this process's globals moved on.
    EXPECT_TRUE(issuing::reread_range(kCode, "00000004"));
    EXPECT_EQ(host::g().gs_jdhm, "00000005");

    exec("UPDATE QTYHXXFPHM SET jdhm = '00000008'");
    EXPECT_TRUE(issuing::reread_range(kCode, "00000005"));
    EXPECT_EQ(host::g().gs_jdhm, "00000008");
    EXPECT_EQ(host::g().gi_kyzs, 3);

    // The range was deselected: no range in use, no form left.
    exec("UPDATE QTYHXXFPHM SET xzbz = '0'");
    EXPECT_TRUE(issuing::reread_range(kCode, "00000008"));
    EXPECT_EQ(host::g().gs_jddm, "");
    EXPECT_TRUE(issuing::no_form_left());

    // A table that cannot be read leaves the globals alone.
    use_range("00000001", "00000010", "00000005");
    host::sqlca().faults().fail_statement(1, "disk I/O error");
    EXPECT_FALSE(issuing::reread_range(kCode, "00000004"));
    EXPECT_EQ(host::g().gs_jdhm, "00000005");
    EXPECT_EQ(host::g().gs_jddm, kCode);
}

}  // namespace
}  // namespace issuing_test
