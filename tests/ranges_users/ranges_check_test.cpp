// wf_checkdata_other over rows put into the grid: the nine row rules in their order, then the
// duplicate pass, then the overlap pass; the first broken rule is reported and the cursor placed.
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "tests/ranges_users/fixture.h"

namespace rutest {
namespace {

using Cell = std::optional<std::string>;
// jddm, fpqshm, fpzzhm, jdhm
using RangeRow = std::array<Cell, 4>;

// Two codes that meet the 12-digit rule. Rows under different codes may repeat the same numbers
// without counting as duplicate or overlapping.
const std::string code = "110000000001";
const std::string code2 = "110000000002";

// Builds a row that passes by default: numbers 1 to 100 with the next one at 1. The parameters run
// first, last, next, code, unlike the cells, which start with the code. A block starting above 1
// needs its own next number, or the between rule fires before the duplicate and overlap passes are
// reached.
RangeRow ok(std::string first = "00000001", std::string last = "00000100",
            std::string next = "00000001", std::string c = code) {
    return {c, first, last, next};
}

struct CheckCase {
    const char* what;
    std::vector<RangeRow> rows;
    // An empty text also makes the test skip the row, column and focus checks.
    std::string message;  // "" when every row passes
    // Counted from 1 in the order of rows. When two rows conflict it is the later one: a duplicate
    // on rows 2 and 5 expects 5.
    long row = 0;
    const char* column = "";
};

// Only the code and the start number identify a duplicate, so blocks 500-600 and 500-700 under one
// code count as one, whatever their ends.
const std::string dup_message(const std::string& c, const std::string& first) {
    return "\r\n发票代码为：" + c + "\r\n\r\n发票起始号码为：" + first + "\r\n\r\n      重复！";
}
// Names no block, so the cursor alone tells the operator which row to correct.
const std::string overlap = "\r\n发票号码段有重叠，请确认后重新输入！";

std::vector<CheckCase> cases() {
    const std::string len12 = "发票代码长度为１２位数字！";
    const std::string between = "当前发票号码应该在发票起始号码和发票终止号码之间！";
    // Most failing rows break a single rule, while the mixed cases pin the order: rows 1 and 3
    // overlap (1-100 and 50-150), yet the duplicate on row 5 is reported. Limits are inclusive: in
    // a block from 10 to 100, next numbers 9 and 101 fail, while a next number equal to either end
    // passes.
    return {
        {"no rows", {}, ""},
        {"a sound row", {ok()}, ""},
        {"code of 11 digits", {ok(), {"11000000000", "00000001", "00000100", "00000001"}}, len12, 2, "jddm"},
        {"code of 13 digits", {{"1100000000011", "00000001", "00000100", "00000001"}}, len12, 1, "jddm"},
        {"code with a letter", {{"11000000000A", "00000001", "00000100", "00000001"}}, len12, 1, "jddm"},
        {"code with a trailing blank is 13 bytes", {{code + " ", "00000001", "00000100", "00000001"}}, len12, 1, "jddm"},
        {"null code", {{std::nullopt, "00000001", "00000100", "00000001"}}, len12, 1, "jddm"},
        {"empty code", {{"", "00000001", "00000100", "00000001"}}, len12, 1, "jddm"},
        {"code all zeros", {{"000000000000", "00000001", "00000100", "00000001"}}, "发票代码不能全为０！", 1, "jddm"},
        {"first of 7 digits", {{code, "0000001", "00000100", "00000001"}}, "发票起始号码长度为８位数字！", 1, "fpqshm"},
        {"first all zeros", {{code, "00000000", "00000100", "00000001"}}, "发票起始号码不能全为０！", 1, "fpqshm"},
        {"last of 9 digits", {{code, "00000001", "000000100", "00000001"}}, "发票终止号码长度为８位数字！", 1, "fpzzhm"},
        {"last all zeros", {{code, "00000001", "00000000", "00000001"}}, "发票终止号码不能全为０！", 1, "fpzzhm"},
        {"null next number", {{code, "00000001", "00000100", std::nullopt}}, "当前发票号码长度为８位数字！", 1, "jdhm"},
        {"a block of one form", {ok("00000050", "00000050", "00000050")}, ""},
        {"first one above last", {ok("00000051", "00000050", "00000050")}, "发票起始号码应该小于发票终止号码！", 1, "fpqshm"},
        {"next equal to first and to last", {ok("00000001", "00000100", "00000001"), ok("00000101", "00000200", "00000200")}, ""},
        {"next one below first", {ok("00000010", "00000100", "00000009")}, between, 1, "jdhm"},
        {"next one above last", {ok("00000010", "00000100", "00000101")}, between, 1, "jdhm"},
        {"next 00000000 outside the block passes", {ok("00000010", "00000100", "00000000")}, ""},
        {"duplicate on rows 2 and 5 before the overlap of rows 1 and 3",
         {ok("00000001", "00000100"), ok("00000500", "00000600", "00000500"),
          ok("00000050", "00000150", "00000050"), ok("00000001", "00000100", "00000001", code2),
          ok("00000500", "00000700", "00000500")},
         dup_message(code, "00000500"), 5, "jddm"},
        {"a row rule is reported before conflicting pairs",
         {ok(), ok(), {code2, "00000001", "0000010", "00000001"}}, "发票终止号码长度为８位数字！", 3, "fpzzhm"},
        {"blocks sharing one end number overlap",
         {ok("00000001", "00000100"), ok("00000100", "00000200", "00000100")}, overlap, 2, "jddm"},
        {"a later block ending on the start of an earlier one overlaps",
         {ok("00000100", "00000200", "00000100"), ok("00000001", "00000100")}, overlap, 2, "jddm"},
        {"adjoining blocks do not overlap",
         {ok("00000101", "00000200", "00000101"), ok("00000001", "00000100")}, ""},
        {"a later block containing an earlier one overlaps",
         {ok("00000050", "00000060", "00000050"), ok("00000001", "00000100")}, overlap, 2, "jddm"},
        {"the same numbers under two codes",
         {ok("00000001", "00000100", "00000001", code), ok("00000001", "00000100", "00000001", code2)}, ""},
    };
}

class RangeCheck : public PageTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(RangeCheck, FirstBrokenRuleIsReportedWithItsCursor) {
    const CheckCase& c = GetParam();
    auto& mgr = open_on(common_info::page_fpqsh);
    rt::DataWindow& dw = mgr.tab_code.tabpage_fpqsh.dw;
    // Drops the blank row that the page shows for an empty table; otherwise the expected row
    // numbers would be off by one.
    dw.Reset();
    // Must keep the cell order of RangeRow, since the loop below pairs them by index.
    const char* columns[] = {"jddm", "fpqshm", "fpzzhm", "jdhm"};
    for (const auto& r : c.rows) {
        long row = dw.InsertRow(0);
        // A missing cell is stored as a null value, which keeps the null cases distinct from the
        // empty text.
        for (int i = 0; i < 4; ++i)
            dw.SetItem(row, columns[i], r[std::size_t(i)] ? rt::Value(*r[std::size_t(i)]) : rt::Value());
    }
    // Takes the focus off the grid, so that the has_focus check at the end proves the rule check
    // moved it there.
    mgr.tab_code.tabpage_fpqsh.cb_add.SetFocus();

    const bool failed = mgr.wf_checkdata_other();

    if (c.message.empty()) {
        EXPECT_FALSE(failed);
        EXPECT_TRUE(boxes().empty());
        return;
    }
    EXPECT_TRUE(failed);
    // Stops here on a wrong count, because the next line reads the first box.
    ASSERT_EQ(boxes().size(), 1u);
    // The desk records line breaks in escaped form, so the raw CR LF of the expected text is
    // escaped before comparing.
    EXPECT_EQ(boxes()[0], "错误信息 | " + rt::ui::escape_text(c.message) + " | question | OK | OK (default)");
    EXPECT_EQ(dw.GetRow(), c.row);
    EXPECT_EQ(dw.GetColumnName(), c.column);
    EXPECT_TRUE(dw.has_focus());
}

INSTANTIATE_TEST_SUITE_P(Rules, RangeCheck, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, and each must be unique: "code of 11 digits"
                             // becomes code_of_11_digits. Two descriptions differing only in
                             // punctuation would therefore clash.
                             std::string n;
                             for (char ch : std::string(info.param.what))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

}  // namespace
}  // namespace rutest
