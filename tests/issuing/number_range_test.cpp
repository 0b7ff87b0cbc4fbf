// The shared range pieces: forms left, the range message, the advance and its one transaction.
#include <gtest/gtest.h>

#include "host/globals.h"
#include "issuing/number_range.h"
#include "runtime/db/transaction.h"
#include "tests/issuing/fixture.h"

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

TEST(FormsLeft, CountsFromTheNextNumber) {
    EXPECT_EQ(issuing::forms_left(range("00000001", "00000010", "00000005", {})), 6);
    EXPECT_EQ(issuing::forms_left(range("00000001", "00000010", "00000010", {})), 1);
    EXPECT_EQ(issuing::forms_left(range("00000001", "00000010", "00000000", {})), 0);
    // Inconsistent values give a negative count, which is not "used up".
    EXPECT_EQ(issuing::forms_left(range("00000001", "00000010", "00000012", {})), -1);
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
    bool store(bool save_ok = true) {
        return issuing::store_and_advance(host::sqlca(), [&] {
            return save_ok && host::sqlca().execute(
                                  "INSERT INTO BDVORELTYFP (jddm, jdhm, fpbz) VALUES (?, ?, '0')",
                                  {kCode, *host::g().gs_jdhm}) == 0;
        });
    }
    std::string stored_range() {
        return scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM").to_text();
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

}  // namespace
}  // namespace issuing_test
