// The criteria of the queries: search patterns, whole-day bounds, typed dates, and the combined
// query's checks in their order, defaults and normalised values.
#include <gtest/gtest.h>

#include <variant>

#include "queries/query_frame.h"
#include "queries/query_zhcx.h"

namespace {

using queries::ZhcxCriteria;
using queries::ZhcxForm;
using queries::ZhcxRefusal;

// The date must exist: the result of make is dereferenced without a check, so this is for fixed
// dates in tests only.
rt::DateTime day(int y, int m, int d) { return *rt::DateTime::make(y, m, d); }

TEST(Criteria, LikePatternIsPercentForNothingAndWrapsTextUnescaped) {
    // Null and empty text give the same pattern, which in SQL matches text of any length, so an
    // unfilled criterion does not narrow the query.
    EXPECT_EQ(queries::like_pattern(std::nullopt), "%");
    EXPECT_EQ(queries::like_pattern(""), "%");
    EXPECT_EQ(queries::like_pattern("1220"), "%1220%");
    EXPECT_EQ(queries::like_pattern("王_"), "%王_%");  // the typed wildcard keeps its meaning
}

TEST(Criteria, DayBoundsCoverBothWholeDays) {
    // The lower bound drops the time of 14:00. The upper bound is the last microsecond of the day,
    // so a row stored at 23:59:59.999999 still falls inside.
    const auto b = queries::day_bounds(rt::DateTime::make(2024, 3, 5, 14, 0).value(), day(2024, 3, 5));
    EXPECT_EQ(b.from.db_text(), "2024-03-05 00:00:00.000000");
    EXPECT_EQ(b.to.db_text(), "2024-03-05 23:59:59.999999");
}

TEST(Criteria, TypedDateWantsACompleteRealDate) {
    EXPECT_EQ(queries::typed_date("2024-02-29").value(), day(2024, 2, 29));
    // Each text fails for its own reason: nothing typed, a day February lacks, a month above 12,
    // 29 February outside a leap year, a blank in place of the last digit, and parts without
    // leading zeros.
    for (const char* bad : {"", "2024-02-30", "2024-13-01", "2023-02-29", "2024-03-0 ", "2024-3-5"})
        EXPECT_FALSE(queries::typed_date(bad)) << bad;
}

// A form that passes every check, as the window prepares it at opening.
ZhcxForm passing_form() {
    // The numbers, buyer and seller are empty texts, which the checks accept, and flag 9 is
    // accepted too. A case below therefore only has to spoil the field it is about.
    ZhcxForm f;
    f.kprq = day(2024, 3, 1);
    f.kpsj = day(2024, 3, 15);
    f.jddm = "122010800111";
    f.jdhm = "";
    f.jqbh = "";
    f.sfzhm = "";
    f.nsrsbh = "";
    f.kpr = "王开票";
    f.fpbz = "9";
    return f;
}

// Two of the cases spoil two fields at once and expect only the earlier one to be named: the dates
// before the code, and the code before the first number. The others spoil one field each to show
// that every check works alone.
TEST(ZhcxCriteria, RefusalsComeInOrderAndOnlyTheFirstIsReported) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(ZhcxForm&);
        const char* column;
        const char* message;
    };
    const Case cases[] = {
        {"start after end, with a bad code too",
         [](ZhcxForm& f) { f.kprq = day(2024, 3, 16); f.jddm = "1234567890123"; },
         "kprq", "开票起始日期晚于开票终止日期！"},
        {"13-digit code", [](ZhcxForm& f) { f.jddm = "1234567890123"; },
         "jddm", "发票代码长度最大为１２位数字！"},
        {"code with a letter, first number bad too", [](ZhcxForm& f) { f.jddm = "12A4"; f.jdhm = "1"; },
         "jddm", "发票代码长度最大为１２位数字！"},
        {"5-digit first number", [](ZhcxForm& f) { f.jdhm = "12345"; },
         "jdhm", "发票起始号码长度为８位数字！"},
        {"7-digit last number", [](ZhcxForm& f) { f.jqbh = "1234567"; },
         "jqbh", "发票截止号码长度为８位数字！"},
        {"buyer with a hyphen", [](ZhcxForm& f) { f.sfzhm = "AB-12"; },
         "sfzhm", "身份证号码/组织机构代码只能是数字或字母！"},
        {"buyer with a blank", [](ZhcxForm& f) { f.sfzhm = "AB 12"; },
         "sfzhm", "身份证号码/组织机构代码只能是数字或字母！"},
        {"seller with a blank", [](ZhcxForm& f) { f.nsrsbh = "2201 01"; },
         "nsrsbh", "纳税人识别号只能是数字或字母！"},
        {"issuer an empty text", [](ZhcxForm& f) { f.kpr = ""; }, "kpr", "开票人不能为空！"},
        {"flag null", [](ZhcxForm& f) { f.fpbz.reset(); }, "fpbz", "请选择发票类型！"},
        {"flag outside the list", [](ZhcxForm& f) { f.fpbz = "3"; }, "fpbz", "请选择发票类型！"},
    };
    for (const Case& c : cases) {
        ZhcxForm f = passing_form();
        c.change(f);
        const auto out = queries::zhcx_criteria(f, "王开票");
        // get_if gives null when the form was accepted. The ASSERT stops the test there, before
        // the pointer is used.
        const auto* refused = std::get_if<ZhcxRefusal>(&out);
        ASSERT_NE(refused, nullptr) << c.what;
        EXPECT_EQ(refused->column, c.column) << c.what;
        EXPECT_EQ(refused->message, c.message) << c.what;
    }
}

TEST(ZhcxCriteria, EmptyCriteriaTakeTheirDefaultsAndNineArgumentsInOrder) {
    // jqbh is not reset and stays an empty text, while jdhm becomes null. The two number defaults
    // below thus come from the two ways a field can be unfilled.
    ZhcxForm f = passing_form();
    f.kprq.reset();
    f.kpsj.reset();
    f.jddm.reset();
    f.jdhm.reset();
    f.sfzhm.reset();
    f.nsrsbh.reset();
    f.fpbz = "2";
    // If the form were refused, std::get would throw and the test would fail at this line.
    const auto c = std::get<ZhcxCriteria>(queries::zhcx_criteria(f, "王开票"));
    EXPECT_EQ(c.first_day, day(1950, 1, 1));
    EXPECT_EQ(c.last_day, day(2999, 12, 31));
    EXPECT_EQ(c.first_number, "00000001");
    EXPECT_EQ(c.last_number, "99999999");
    EXPECT_FALSE(c.sfzhm);  // nothing to write back
    EXPECT_FALSE(c.nsrsbh);

    // The order is part of the contract, since the values are matched by position: both day
    // bounds, the code pattern, first and last number, the flag, then the patterns for buyer,
    // seller and issuer.
    const std::vector<rt::Value> args = c.arguments();
    // An ASSERT, because the loop below indexes nine expected texts by the size of args.
    ASSERT_EQ(args.size(), 9u);
    const char* expected[] = {"1950-01-01 00:00:00.000000", "2999-12-31 23:59:59.999999", "%",
                              "00000001", "99999999", "2", "%", "%", "%王开票%"};
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(args[i].to_text(), expected[i]) << i;
}

TEST(ZhcxCriteria, EqualDaysPassAndAFirstNumberAboveTheLastIsAllowed) {
    // The start carries 18:30 and the end midnight of the same day. Compared with their times the
    // start would be later and refused, so the check has to go by the day alone.
    ZhcxForm f = passing_form();
    f.kprq = rt::DateTime::make(2024, 3, 5, 18, 30);  // a time in the cell is ignored
    f.kpsj = day(2024, 3, 5);
    f.jdhm = "00000009";
    f.jqbh = "00000003";
    const auto c = std::get<ZhcxCriteria>(queries::zhcx_criteria(f, "王开票"));
    EXPECT_EQ(c.days.from.db_text(), "2024-03-05 00:00:00.000000");
    EXPECT_EQ(c.days.to.db_text(), "2024-03-05 23:59:59.999999");
    // Both numbers are kept as typed; they are neither swapped nor refused.
    EXPECT_EQ(c.first_number, "00000009");
    EXPECT_EQ(c.last_number, "00000003");
}

TEST(ZhcxCriteria, BuyerSellerAndIssuerAreNormalised) {
    // kpr is the typed issuer and logged_in the user's name. written is the value to go back into
    // the form, null when there is nothing to write, and pattern is what the query searches for.
    struct Case {
        std::optional<std::string> kpr, logged_in;
        std::optional<std::string> written, pattern;
    };
    // Blanks are accepted here although an empty text is refused above, so the check for emptiness
    // looks at the text before it is trimmed.
    const Case issuers[] = {
        {"   ", "王开票", "", "%"},                    // blanks pass and match every issuer
        {"  王开票 ", "王开票", "王开票", "%王开票%"},  // trimmed, searched as a part
        {std::nullopt, "李会计", "李会计", "%李会计%"},  // null: the logged-in user's name
        {std::nullopt, std::nullopt, std::nullopt, "%"},
    };
    for (const Case& i : issuers) {
        ZhcxForm f = passing_form();
        f.kpr = i.kpr;
        f.sfzhm = "ab12";
        f.nsrsbh = "22010a";
        const auto c = std::get<ZhcxCriteria>(queries::zhcx_criteria(f, i.logged_in));
        EXPECT_EQ(c.kpr, i.written) << i.kpr.value_or("<null>");
        EXPECT_EQ(c.kpr_pattern, i.pattern) << i.kpr.value_or("<null>");
        // Letters are raised to capitals in the value written back and in the pattern alike, so
        // the form shows what is searched for.
        EXPECT_EQ(c.sfzhm, "AB12");
        EXPECT_EQ(c.sfzhm_pattern, "%AB12%");
        EXPECT_EQ(c.nsrsbh, "22010A");
        EXPECT_EQ(c.nsrsbh_pattern, "%22010A%");
    }
}

}  // namespace
