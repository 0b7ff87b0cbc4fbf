/*
 * Checks the host helpers by exact expected results: amounts in Chinese capitals, code checks,
 * cleaning of typed input, layout by GBK byte width, file writing and the operation log. The text
 * helpers are plain functions tried on literal cases, many of them in tables. The file tests each
 * work in a folder of their own, which the fixture makes and removes. The log tests write through
 * the shared connection host::sqlca(), so the fixture must open the database before a test and
 * disconnect it afterwards.
 */
#include "host/functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"
#include "runtime/text/gbk.h"

namespace fs = std::filesystem;

namespace {

struct CapCase {
    double amount;
    const char* words;
};

TEST(NumToCap, WordsAmountsAsPrintedOnInvoices) {
    // 整 closes an amount that has no 分. A zero 角 is read as 零 only between 圆 and 分: 1001.01 ends
    // in 圆零壹分, while 0.05 is just 伍分. The sign is judged after rounding, so -0.004 becomes 零圆整
    // without 负.
    const CapCase cases[] = {
        {0.05, "伍分"},
        {0.50, "伍角整"},
        {0.55, "伍角伍分"},
        {1, "壹圆整"},
        {10, "壹拾圆整"},
        {100.5, "壹佰圆伍角整"},
        {1001.01, "壹仟零壹圆零壹分"},
        {1.01, "壹圆零壹分"},
        {20.40, "贰拾圆肆角整"},
        {100000, "壹拾万圆整"},
        {117, "壹佰壹拾柒圆整"},
        {10000000, "壹仟万圆整"},
        {1234567890.12, "壹拾贰亿叁仟肆佰伍拾陆万柒仟捌佰玖拾圆壹角贰分"},
        {-117, "负壹佰壹拾柒圆整"},
        {0, "零圆整"},
        // Zeros across the 万 and 亿 sections are read once.
        {100010000, "壹亿零壹万圆整"},
        {100000001, "壹亿零壹圆整"},
        {1000100, "壹佰万零壹佰圆整"},
        {10010000, "壹仟零壹万圆整"},
        {200000000, "贰亿圆整"},
        {9999999999.99, "玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分"},
        // Rounded to cents first: a double just below a cent still reads as that cent.
        {0.1 + 0.2, "叁角整"},
        {-0.004, "零圆整"},
    };
    for (const CapCase& c : cases) EXPECT_EQ(host::f_numtocap(c.amount), c.words) << c.amount;
}

// Every amount the entry forms take (up to 9,999,999,999.99) has its capitals, as a Decimal
// and as the double the invoice form reads.
TEST(NumToCap, TheWholeRangeOfAllowedAmounts) {
    // The first argument counts units of the last decimal place and the second gives the number of
    // places: Decimal(100000000005, 2) is 1,000,000,000.05. Its empty 万 section adds no word, and
    // 零 stands for the missing 角.
    const std::pair<rt::Decimal, const char*> cases[] = {
        {rt::Decimal(999999999999, 2), "玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分"},
        {rt::Decimal(-999999999999, 2), "负玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分"},
        {rt::Decimal(999999999900, 2), "玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆整"},
        {rt::Decimal(1, 2), "壹分"},
        {rt::Decimal(10, 2), "壹角整"},
        {rt::Decimal(1000, 2), "壹拾圆整"},
        {rt::Decimal(100000000005, 2), "壹拾亿圆零伍分"},
        {rt::Decimal(100000000000, 2), "壹拾亿圆整"},
        {rt::Decimal(100000000110, 2), "壹拾亿零壹圆壹角整"},
        {rt::Decimal(100001000000, 2), "壹拾亿零壹万圆整"},
        {rt::Decimal(505050505050, 2), "伍拾亿伍仟零伍拾万伍仟零伍拾圆伍角整"},
    };
    for (const auto& [amount, words] : cases) {
        EXPECT_EQ(host::f_numtocap(amount), words) << amount.str();
        // Near ten billion, neighbouring doubles lie about 0.000002 apart, far less than a cent,
        // so rounding to cents must recover the same amount and the same words.
        EXPECT_EQ(host::f_numtocap(amount.to_double()), words) << amount.str();
    }
}

TEST(NumToCap, DecimalAmountsAndLimits) {
    EXPECT_EQ(host::f_numtocap(rt::Decimal(100101, 2)), "壹仟零壹圆零壹分");
    EXPECT_EQ(host::f_numtocap(rt::Decimal(-5, 2)), "负伍分");
    EXPECT_EQ(host::f_numtocap(rt::Decimal(1234, 3)), "壹圆贰角叁分");  // 1.234 -> 1.23
    // Past the supported range there are no words at all, rather than a shortened or wrong amount.
    // NaN is refused in the same way.
    EXPECT_EQ(host::f_numtocap(rt::Decimal(1'000'000'000'000, 0)), "");
    EXPECT_EQ(host::f_numtocap(1e12), "");
    EXPECT_EQ(host::f_numtocap(std::numeric_limits<double>::quiet_NaN()), "");
}

// One input with the answer expected from each of the four checks. The text is optional because
// null is a case of its own, and all four refuse it.
struct CheckCase {
    host::OptText text;
    bool fphm, nsrsbh, zzjgdm, swjgdm;
};

TEST(CodeChecks, Boundaries) {
    // The fphm and swjgdm columns take digits of any length shown here, and nsrsbh takes ASCII
    // letters as well. Only zzjgdm depends on length and position: nine letters or digits, or
    // eight, a '-' and one more. So 12345678-9 passes zzjgdm alone, and 123456789 passes all four.
    const CheckCase cases[] = {
        //                 fphm   nsrsbh zzjgdm swjgdm
        {std::nullopt, false, false, false, false},
        {"", true, true, false, true},
        {"12345678", true, true, false, true},
        {"123456789", true, true, true, true},
        {"1234567890", true, true, false, true},
        {"12345678-9", false, false, true, false},
        {"1234567-89", false, false, false, false},  // '-' must be the ninth
        {"12345678-", false, false, false, false},
        {"-12345678", false, false, false, false},
        {"abcdEFGH1", false, true, true, false},
        {"abcdefgh-x", false, false, true, false},
        {"12345678--", false, false, false, false},
        {"440301 99", false, false, false, false},  // a blank is no digit
        {"纳税人", false, false, false, false},    // 9 UTF-8 bytes, but not letters
        {"１２３", false, false, false, false},    // full-width digits
    };
    for (const CheckCase& c : cases) {
        // Null is spelled out in the failure message, since an empty optional must not be
        // dereferenced.
        const std::string shown = c.text ? "'" + *c.text + "'" : "null";
        EXPECT_EQ(host::f_isfphm(c.text), c.fphm) << shown;
        EXPECT_EQ(host::f_isnsrsbh(c.text), c.nsrsbh) << shown;
        EXPECT_EQ(host::f_iszzjgdm(c.text), c.zzjgdm) << shown;
        EXPECT_EQ(host::f_isswjgdm(c.text), c.swjgdm) << shown;
    }
}

TEST(CodeChecks, ValuesFromDataWindows) {
    EXPECT_FALSE(host::f_isfphm(host::opt_text(rt::Value())));
    EXPECT_TRUE(host::f_isfphm(host::opt_text(rt::Value(""))));
    // A numeric value is checked through its text form, so the number 12345678 counts as eight
    // digits.
    EXPECT_TRUE(host::f_isfphm(host::opt_text(rt::Value(12345678))));
}

TEST(CleaningWhileTyping, KeepsAcceptedCharactersUpperCaseAndCuts) {
    // The small l turns into a capital L, not the digit 1; the hyphen, the blank and 中 are
    // dropped.
    EXPECT_EQ(host::f_get_nsrsbh("44030l-abc 中9", 20), "44030LABC9");
    EXPECT_EQ(host::f_get_nsrsbh("123456789012345678901234", 20), "12345678901234567890");
    EXPECT_EQ(host::f_get_nsrsbh("abc", 0), "");
    // The limit counts kept characters, not typed ones. The digits kept are 1234567890, cut to
    // nine; cutting the input first would lose digits to the a, the hyphen and 税.
    EXPECT_EQ(host::f_get_swjgdm("12a34-5税67890", 9), "123456789");
    EXPECT_EQ(host::f_get_swjgdm("x", 9), "");
    // What comes back is accepted by the matching check.
    EXPECT_TRUE(host::f_isnsrsbh(host::f_get_nsrsbh("a-b c？d", 20)));
    EXPECT_TRUE(host::f_isswjgdm(host::f_get_swjgdm("1.2,3", 9)));
}

TEST(GetString, BreaksAfterTheLongestStartThatFits) {
    // Each Chinese character is 2 bytes: 5 bytes hold two characters and never half a third.
    EXPECT_EQ(host::f_get_string("甲乙丙丁", 5), "甲乙\n丙丁");
    EXPECT_EQ(host::f_get_string("甲乙丙丁", 4), "甲乙\n丙丁");
    // a and 甲 take 3 bytes and 乙 would make 5, so the break comes one byte before the limit.
    EXPECT_EQ(host::f_get_string("a甲乙丙", 4), "a甲\n乙丙");
    // At most n bytes: unchanged, no break.
    EXPECT_EQ(host::f_get_string("甲乙丙丁", 8), "甲乙丙丁");
    EXPECT_EQ(host::f_get_string("", 4), "");
    // A 36-byte buyer name in a 34-byte box: 17 characters, then the 18th on the next line.
    const std::string name = "深圳市南山区科技园汽车销售服务公司甲";
    ASSERT_EQ(rt::gbk_len(name), 36u);
    const std::string laid = host::f_get_string(name, 34);
    const std::size_t br = laid.find('\n');
    // The pieces below are cut at br, so they mean something only if a break was found.
    ASSERT_NE(br, std::string::npos);
    EXPECT_EQ(rt::gbk_len(laid.substr(0, br)), 34u);
    // The break is inserted and replaces nothing: both pieces joined give the whole name again.
    EXPECT_EQ(laid.substr(0, br) + laid.substr(br + 1), name);
}

TEST(FillSpace, PadsToBytes) {
    EXPECT_EQ(host::f_fill_space("ab", 5), "ab   ");
    // 甲 counts as 2 bytes, its GBK width, not the 3 of UTF-8, so three blanks follow. Text already
    // wider than the field is returned uncut, as the next case shows.
    EXPECT_EQ(host::f_fill_space("甲", 5), "甲   ");
    EXPECT_EQ(host::f_fill_space("abcdef", 3), "abcdef");
    EXPECT_EQ(host::f_fill_space("", 0), "");
}

TEST(Itoz, UnsignedDigits) {
    EXPECT_EQ(host::f_itoz(0), "0");
    EXPECT_EQ(host::f_itoz(4294967295u), "4294967295");
    // The conversion to 32 unsigned bits wraps -1 to 4294967295, and no sign may appear.
    EXPECT_EQ(host::f_itoz(std::uint32_t(-1)), "4294967295");
}

// --- Files ---

class FileWrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vorel_host_files_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The process id and test name keep parallel runs apart; a leftover folder of the same
        // name is cleared so that entries() starts from zero.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const fs::path& p) {
        // Binary mode, so that line ends and zero bytes are compared exactly as stored.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
};

TEST_F(FileWrite, ReplacesTheWholeFile) {
    const fs::path file = dir / "list.xml";
    // The length is given because a plain literal would end at the zero byte, after the a.
    const std::string bytes("a\0b\r\nc", 6);
    // The first content is longer, so any tail left by the second write would show.
    ASSERT_TRUE(host::f_writefile(file.string(), "an older and longer content"));
    ASSERT_TRUE(host::f_writefile(file.string(), bytes));
    EXPECT_EQ(read(file), bytes);
    EXPECT_EQ(entries(), 1u);  // no temporary file left beside it
}

// Lists and checksum files hold buyers' ID numbers: under the usual umask they are 0600, new or
// replacing a file of a wider mode.
TEST_F(FileWrite, TheFileIsReadableByItsOwnerOnly) {
    // With this umask an ordinary new file usually ends up 0644, so 0600 has to come from the
    // write itself.
    const mode_t previous = ::umask(022);
    const fs::path list = dir / "list.xml", crc = dir / "crc.xml";
    ASSERT_TRUE(host::f_writefile(list.string(), "old"));
    // The old file is widened first, to show that a replacement does not take over its mode.
    fs::permissions(list, fs::perms(0644));
    ASSERT_TRUE(host::f_writefile(list.string(), "new"));
    ASSERT_TRUE(host::f_writefilestring(crc.string(), "<CRC>"));
    ::umask(previous);
    for (const fs::path& f : {list, crc})
        EXPECT_EQ(fs::status(f).permissions(), fs::perms::owner_read | fs::perms::owner_write) << f;
    EXPECT_EQ(read(list), "new");
}

TEST_F(FileWrite, MissingFolderFailsAndLeavesNothing) {
    // The parent folder is absent, and the write must fail without creating it.
    const fs::path file = dir / "missing" / "list.xml";
    std::string error;
    EXPECT_FALSE(host::f_writefile(file.string(), "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(entries(), 0u);
}

TEST_F(FileWrite, StringIsWrittenInGbk) {
    const fs::path file = dir / "crc.xml";
    ASSERT_TRUE(host::f_writefilestring(file.string(), "<CRC>\r甲"));
    EXPECT_EQ(read(file), "<CRC>\r\xBC\xD7");
    // A character GBK cannot hold fails the write and keeps the old content.
    std::string error;
    // The text is refused before the old file is touched, and no partial file stays beside it.
    EXPECT_FALSE(host::f_writefilestring(file.string(), "x\U0001F600", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(file), "<CRC>\r\xBC\xD7");
    EXPECT_EQ(entries(), 1u);
}

// --- Operation log ---

class WriteLog : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A :memory: database lives only as long as its connection, so each test starts with an
        // empty log.
        ASSERT_TRUE(host::open_database(":memory:", &error)) << error;
    }
    void TearDown() override { host::sqlca().disconnect(); }

    // The log rows, columns in the order of the log's arguments.
    std::vector<std::vector<rt::Value>> rows() {
        std::vector<std::vector<rt::Value>> out;
        rt::Statement st = host::sqlca().prepare(
            "SELECT log_time, user_id, user_type, code, operation, table_name, message FROM VORELLOG");
        // step() gives 0 while a row is ready; any other result ends the loop.
        while (st && st.step() == 0) {
            std::vector<rt::Value> row;
            for (int i = 0; i < st.column_count(); ++i) row.push_back(st.column_value(i));
            out.push_back(row);
        }
        return out;
    }
};

TEST_F(WriteLog, StoresOneRowWithTheTime) {
    const rt::DateTime at = *rt::DateTime::make(2024, 3, 5, 10, 20, 30, 123456);
    rt::DateTime::fix_clock(at);
    const bool stored = host::f_write_log(std::nullopt, "1", "04", "机动车销售统一发票作废",
                                          "BDVORELTYFP", "机动车销售统一发票数据作废成功！");
    // The clock is released before the assertions, because a failed ASSERT leaves the test at once
    // and would keep the time fixed for later tests.
    rt::DateTime::fix_clock(std::nullopt);
    ASSERT_TRUE(stored);
    const auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    // The time must match to the microsecond, and the absent user id is stored as null.
    const std::vector<rt::Value> expected = {
        rt::Value(at), rt::Value(), rt::Value("1"), rt::Value("04"), rt::Value("机动车销售统一发票作废"),
        rt::Value("BDVORELTYFP"), rt::Value("机动车销售统一发票数据作废成功！")};
    EXPECT_EQ(all[0], expected);
}

TEST_F(WriteLog, IsCommittedWhenAutoCommitIsOff) {
    rt::Transaction& db = host::sqlca();
    // Now a statement stays uncommitted until someone commits, so the log has to commit its own
    // row.
    db.set_autocommit(false);
    ASSERT_TRUE(host::f_write_log("u1", "1", "09", "op", "BDVORELTYFP", "failed"));
    EXPECT_FALSE(db.in_transaction());
    db.rollback();  // a later rollback of the window does not take the record away
    EXPECT_EQ(rows().size(), 1u);
    db.set_autocommit(true);
}

TEST_F(WriteLog, ReportsAFailedStore) {
    // The connection is made to fail a statement, and the log must answer false and store no row.
    host::sqlca().faults().fail_statement(1, "disk I/O error");
    EXPECT_FALSE(host::f_write_log("u1", "1", "04", "op", "T", "x"));
    EXPECT_TRUE(rows().empty());
}

}  // namespace
