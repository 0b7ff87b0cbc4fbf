// Text export and import of data windows: exact round trips, the file form, the import results.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/dw_io.h"
#include "schema/schema.h"
#include "tests/support/database.h"

namespace fs = std::filesystem;
using rt::DataWindow;
using rt::DateTime;
using rt::Decimal;
using rt::Value;
namespace dw = rt::dw;
namespace ir = rt::dw::import_result;

namespace {

// A readable form of a value with its type and, for decimals, its scale.
std::string describe(const Value& v) {
    // The prefix keeps types apart that print alike: an integer 42 gives "int:42" while a text 42
    // gives "text:42". Comparing these strings therefore checks type and value together, so a
    // field that comes back with the right digits but the wrong type still shows as a difference.
    switch (v.type()) {
    case Value::Type::Null: return "null";
    case Value::Type::Text: {
        std::string s = "text:";
        for (char c : v.text()) {
            // A NUL is spelled out so that it stays visible in a failure message.
            if (c == '\0') s += "<NUL>";
            else s += c;
        }
        return s;
    }
    case Value::Type::Integer: return "int:" + std::to_string(v.integer());
    // The scale shows as trailing zeros: Decimal(17000, 5) gives "dec:0.17000", so a value that
    // came back with two places would compare unequal.
    case Value::Type::Decimal: return "dec:" + v.decimal().str();
    case Value::Type::Double: {
        char buf[40];
        // Seventeen significant digits tell any two different doubles apart, so equal strings mean
        // that the round trip lost no bits, even for -0.1 or 1e-300.
        std::snprintf(buf, sizeof buf, "%.17g", v.real());
        return std::string("dbl:") + buf;
    }
    case Value::Type::DateTime: return "dt:" + v.datetime().db_text();
    }
    return "?";
}

// The result of make is dereferenced without a check, so the arguments must form a real date and
// time. The last one is in microseconds, 0 to 999999.
DateTime at(int y, int mo, int d, int h, int mi, int s, int us) {
    return *DateTime::make(y, mo, d, h, mi, s, us);
}

// No geometry is set, as export and import work by column order and type and not by place.
dw::Column column(std::string name, dw::ColumnType type) {
    dw::Column c;
    c.name = std::move(name);
    c.type = type;
    return c;
}

// Binary mode keeps CR LF pairs and GBK bytes as they are on disk. A file that cannot be opened
// reads as an empty string, so it shows up as a mismatch in the comparison.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream closes when the function returns, so the bytes are flushed before a caller hands the
// path to an import. An existing file is overwritten whole, which lets the tests reuse one name
// for many cases.
void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class TextIo : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the tests then bind their windows to these
    // definitions by name. An empty string from the registry's add means that it was accepted.
    static void SetUpTestSuite() {
        dw::Definition d;
        d.name = "d_test_io";
        d.style = dw::Style::External;
        // The order here is the field order of a line, and its 1-based positions are the column
        // numbers used throughout: txt 1, amt 2, rate 3, stamp 4, n 5. Moving a column changes the
        // expected bytes, messages and key lists below.
        d.columns = {
            column("txt", dw::ColumnType::chars(80)),
            column("amt", dw::ColumnType::decimal(2)),
            column("rate", dw::ColumnType::decimal(5)),
            column("stamp", dw::ColumnType::datetime()),
            column("n", dw::ColumnType::number()),
        };
        // Messages name a column by its label; one without any by its number.
        d.columns[3].label = "开票时间";
        ASSERT_EQ(dw::registry().add(d), "");

        // With a single column a line holds no tabs, so an empty text would leave nothing at all
        // on it. This definition exists for that case.
        dw::Definition one;
        one.name = "d_test_io_one";
        one.style = dw::Style::External;
        one.columns = {column("txt", dw::ColumnType::chars(20))};
        ASSERT_EQ(dw::registry().add(one), "");
    }

    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // folders.
        dir = fs::temp_directory_path() /
              ("dwio_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left; removing a path
        // that does not exist is no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Rows go in as NotModified, so the NewModified status checked after an import cannot come
    // from here. A failed ASSERT leaves this helper but not the calling test, which then goes on
    // with fewer rows.
    static void fill(DataWindow& w, const std::vector<std::vector<Value>>& rows) {
        for (const auto& r : rows) ASSERT_GT(w.append_row(r, rt::ItemStatus::NotModified), 0);
    }

    // Cells are listed row by row, with rows and columns counted from 1. In a five-column window,
    // row r and column c land at index (r - 1) * 5 + c - 1. A missing or extra row changes the
    // length, so comparing two lists also compares row counts.
    static std::vector<std::string> cells(const DataWindow& w) {
        std::vector<std::string> out;
        for (long r = 1; r <= w.RowCount(); ++r)
            for (int c = 1; c <= w.column_count(); ++c) out.push_back(describe(w.value_at(r, c)));
        return out;
    }

    fs::path dir;
};

// Awkward values of every type: null next to the empty text, the escape character and the
// null marker inside texts, control characters, Chinese (also a character whose second GBK
// byte is '\'), microseconds, negative decimals, five-place rates, integers and doubles.
const std::vector<std::vector<Value>> awkward_rows = {
    {Value(""), Value(Decimal(-123450, 2)), Value(Decimal(1, 5)),
     Value(at(2024, 2, 29, 23, 59, 59, 999999)), Value(42)},
    {Value(), Value(), Value(), Value(), Value()},
    {Value("a\tb\r\nc\\d\\"), Value(Decimal(-1, 2)), Value(Decimal(17000, 5)),
     Value(at(1, 1, 1, 0, 0, 0, 1)), Value(3.0)},
    {Value("\\N"), Value(Decimal(999999999999, 2)), Value(Decimal(100000, 5)),
     Value(at(9999, 12, 31, 23, 59, 59, 999999)), Value(-0.1)},
    {Value("购货单位（人）淺\\e"), Value(Decimal(0, 2)), Value(Decimal(0, 5)),
     Value(at(2000, 1, 1, 0, 0, 0, 0)), Value(-9007199254740993LL)},
    {Value(std::string("x\0y", 3)), Value(Decimal(-1234, 2)), Value(Decimal(-5, 5)),
     Value(at(2024, 3, 1, 12, 0, 0, 500000)), Value(1e-300)},
};

TEST_F(TextIo, RoundTripKeepsEveryValueAndType) {
    DataWindow src("dw_src");
    ASSERT_EQ(src.SetDataObject("d_test_io"), 1);
    fill(src, awkward_rows);
    const fs::path file = dir / "out.txt";
    ASSERT_EQ(dw::SaveAs(src, file.string()), 1);

    DataWindow dst("dw_dst");
    ASSERT_EQ(dst.SetDataObject("d_test_io"), 1);
    // A successful import returns the number of rows it added; failures return one of the
    // import_result codes instead.
    ASSERT_EQ(dw::ImportFile(dst, file.string()), long(awkward_rows.size()));
    EXPECT_EQ(cells(dst), cells(src));
    // Column 0 asks for the status of the row itself. Imported rows must count as new, because a
    // later Update then inserts them; the database test below restores an emptied table that way.
    for (long r = 1; r <= dst.RowCount(); ++r)
        EXPECT_EQ(dst.GetItemStatus(r, 0), rt::ItemStatus::NewModified) << "row " << r;

    // A second import appends after the rows already there.
    ASSERT_EQ(dw::ImportFile(dst, file.string()), long(awkward_rows.size()));
    ASSERT_EQ(dst.RowCount(), 2 * long(awkward_rows.size()));
    // Row 3 is the one with a tab, a line end and backslashes in its text. Its second copy is at 6
    // + 3 = 9, after the six rows of the first import.
    EXPECT_EQ(describe(dst.value_at(long(awkward_rows.size()) + 3, 1)),
              describe(src.value_at(3, 1)));
}

TEST_F(TextIo, FileIsGbkWithOneEscapedLinePerRow) {
    DataWindow src("dw_src");
    ASSERT_EQ(src.SetDataObject("d_test_io"), 1);
    // The added fourth row ends its text in a character whose GBK bytes are 9C 5C. The 5C is the
    // code of '\', so it must not be taken for an escape character that needs doubling.
    fill(src, {awkward_rows[0], awkward_rows[1], awkward_rows[2],
               {Value("购淺"), Value(), Value(), Value(), Value()}});
    const fs::path file = dir / "out.txt";
    ASSERT_EQ(dw::SaveAs(src, file.string()), 1);
    // The first line begins with a tab because its text is empty, whereas a null is written as \N.
    // Decimals keep all places of their scale (17000 at scale 5 is 0.17000), and the double 3.0
    // keeps its point, which lets it read back as a double while 42 reads back as an integer. In
    // the last line the bytes 9C 5C stand undoubled.
    const std::string expected =
        "\t-1234.50\t0.00001\t2024-02-29 23:59:59.999999\t42\r\n"
        "\\N\t\\N\t\\N\t\\N\t\\N\r\n"
        "a\\tb\\r\\nc\\\\d\\\\\t-0.01\t0.17000\t0001-01-01 00:00:00.000001\t3.0\r\n"
        "\xB9\xBA\x9C\x5C\t\\N\t\\N\t\\N\t\\N\r\n";
    EXPECT_EQ(read_bytes(file), expected);
}

TEST_F(TextIo, SingleColumnEmptyTextIsNotLostAsAnEmptyLine) {
    DataWindow src("dw_src");
    ASSERT_EQ(src.SetDataObject("d_test_io_one"), 1);
    fill(src, {{Value("")}, {Value()}, {Value("a")}});
    const fs::path file = dir / "one.txt";
    ASSERT_EQ(dw::SaveAs(src, file.string()), 1);
    // The import skips empty lines, so the empty text needs a mark of its own, \e. A text that
    // really consists of a backslash and an e stays distinct, since its backslash is doubled.
    EXPECT_EQ(read_bytes(file), "\\e\r\n\\N\r\na\r\n");

    DataWindow dst("dw_dst");
    ASSERT_EQ(dst.SetDataObject("d_test_io_one"), 1);
    ASSERT_EQ(dw::ImportFile(dst, file.string()), 3);
    EXPECT_EQ(cells(dst), cells(src));
}

TEST_F(TextIo, ReadsLfLineEndsAndEmptyNonTextFieldsAsNull) {
    // The first line ends in a tab, so its fifth field is present but empty. The blank line adds
    // no row, and the last line counts although no line end follows it.
    write_bytes(dir / "lf.txt", "a\t1.5\t\t2024-01-02\t\n\nb\t\t0.1\t\t7");
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
    ASSERT_EQ(dw::ImportFile(w, (dir / "lf.txt").string()), 2);
    // Values take the form of their column: 1.5 becomes 1.50 at scale 2, 0.1 becomes 0.10000 at
    // scale 5, and a date alone gets midnight. An empty field is null in the non-text columns,
    // while in a text column it is the empty text.
    EXPECT_EQ(cells(w), (std::vector<std::string>{
                            "text:a", "dec:1.50", "null", "dt:2024-01-02 00:00:00.000000", "null",
                            "text:b", "null", "dec:0.10000", "null", "int:7"}));
}

// Each import failure, by its condition. The control holds one row before, and still exactly
// that row after: a failed import adds nothing.
TEST_F(TextIo, ImportResultCodes) {
    // A valid line placed before a bad one shows that rows already parsed are not kept when a
    // later line is refused.
    const std::string good = "a\t1.00\t0.17000\t2024-01-01 00:00:00.000000\t1\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    // Inputs holding a NUL pass their length, because a plain literal would end at it: a, NUL,
    // four tabs, CR and LF make 8 bytes. The UTF-16 literal is split after \xFE because the
    // following a is a hex digit and would be read as part of the escape. The case with too many
    // fields has five tabs, hence six fields for five columns.
    const std::vector<Case> cases = {
        {"zero bytes", "", ir::empty_file},
        {"only line ends", "\r\n\n\r\n", ir::no_rows},
        {"too few fields", good + "a\t1.00\r\n", ir::invalid_input},
        {"too many fields", good + "a\t1\t1\t\t1\t\r\n", ir::invalid_input},
        {"unknown escape", "a\\x\t\t\t\t\r\n", ir::invalid_input},
        {"lone escape at the end", "a\\\t\t\t\t\r\n", ir::invalid_input},
        {"null marker inside a text", "a\\N\t\t\t\t\r\n", ir::invalid_input},
        {"not a date-time", "a\t\t\t2024-13-01\t\r\n", ir::invalid_input},
        {"not a decimal", "a\tabc\t\t\t\r\n", ir::invalid_input},
        {"more places than the column", "a\t1.005\t\t\t\r\n", ir::invalid_input},
        {"decimal too large for its scale", "a\t99999999999999999\t\t\t\r\n", ir::invalid_input},
        {"not a number", "a\t\t\t\t1x\r\n", ir::invalid_input},
        {"raw CR inside a line", "a\rb\t\t\t\t\r\n", ir::invalid_input},
        {"NUL bytes", good + std::string("a\0\t\t\t\t\r\n", 8), ir::not_text},
        {"neither GBK nor UTF-8", "\xFF\xFF\t\t\t\t\r\n", ir::not_text},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + good, ir::unsupported},
        {"UTF-16 byte-order mark", std::string("\xFF\xFE" "a\0", 4), ir::unsupported},
        {"UTF-8 text", "购货单位\t\t\t\t\r\n", ir::unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "in.txt";
        write_bytes(file, c.bytes);
        // A new window for each case keeps the row count independent of the cases before.
        DataWindow w("dw");
        ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
        // The row already present tells a refusal that adds nothing from one that would also clear
        // the window.
        ASSERT_GT(w.InsertRow(0), 0);
        EXPECT_EQ(dw::ImportFile(w, file.string()), c.expected);
        EXPECT_EQ(w.RowCount(), 1);
    }
}

TEST_F(TextIo, ImportResultCodesOfArgumentsFilesAndOptions) {
    const std::string three = "a\t\t\t\t\r\nb\t\t\t\t\r\nc\t\t\t\t\r\n";
    write_bytes(dir / "three.txt", three);
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);

    EXPECT_EQ(dw::ImportFile(w, ""), ir::invalid_argument);
    // A window without a data object has no columns to read the fields into, so the call is
    // refused even though the file exists.
    DataWindow unbound("dw_unbound");
    EXPECT_EQ(dw::ImportFile(unbound, (dir / "three.txt").string()), ir::invalid_argument);
    EXPECT_EQ(dw::ImportFile(w, (dir / "missing.txt").string()), ir::cannot_open);
    EXPECT_EQ(dw::ImportFile(w, dir.string()), ir::read_error);  // a folder opens, but reads fail

    dw::ImportOptions limit;
    // The limit is inclusive: three rows are refused at 2 and accepted at 3. Above it the whole
    // file is refused, not cut to its first two rows, as the row count of 3 at the end shows.
    limit.max_rows = 2;
    EXPECT_EQ(dw::ImportFile(w, (dir / "three.txt").string(), limit), ir::too_many_rows);
    limit.max_rows = 3;
    EXPECT_EQ(dw::ImportFile(w, (dir / "three.txt").string(), limit), 3);

    dw::ImportOptions cancel;
    std::size_t seen_total = 0;
    // Returning false from the callback cancels the import. The total it receives counts rows, 3
    // here, and not the 21 bytes of the file.
    cancel.progress = [&](std::size_t, std::size_t total) {
        seen_total = total;
        return false;
    };
    EXPECT_EQ(dw::ImportFile(w, (dir / "three.txt").string(), cancel), ir::cancelled);
    EXPECT_EQ(seen_total, 3u);
    EXPECT_EQ(w.RowCount(), 3);  // only the import that was allowed added rows

    // A '\' is part of a name: "dir\three.txt" is no file in dir, "a\b.txt" is one.
    EXPECT_EQ(dw::ImportFile(w, dir.string() + "\\three.txt"), ir::cannot_open);
    write_bytes(dir / "a\\b.txt", "d\t\t\t\t\r\n");
    // The same character that made the path above a missing file is an ordinary part of this name,
    // so the import must not turn it into a folder separator.
    EXPECT_EQ(dw::ImportFile(w, (dir / "a\\b.txt").string()), 1);
}

// Where a refusal lies: the line of the file (empty lines counted) and the field, with a
// reason; the width of a text counts GBK bytes; the caller's own row check is applied.
TEST_F(TextIo, RefusalsNameTheirLineFieldAndReason) {
    const std::string good = "a\t1.00\t\t\t\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        std::size_t line;
        int column;
        const char* reason_part;
    };
    // One byte more than the 80 of the txt column.
    const std::string wide(81, 'x');
    std::string chinese_wide;
    // BA BA is one two-byte character. Counted as characters the text would fit with 41, so the
    // refusal proves that the width is measured in bytes.
    for (int i = 0; i < 41; ++i) chinese_wide += "\xBA\xBA";  // 41 characters, 82 GBK bytes
    const std::vector<Case> cases = {
        {"too wide", good + "\r\n" + wide + "\t\t\t\t\r\n", ir::invalid_input, 3, 1, "81 字节"},
        {"too wide in GBK bytes", good + chinese_wide + "\t\t\t\t\r\n", ir::invalid_input, 2, 1,
         "82 字节"},
        {"bad date", good + good + "a\t\t\tnot a time\t\r\n", ir::invalid_input, 3, 4, "日期"},
        {"too few fields", good + "a\t1.00\r\n", ir::invalid_input, 2, 3, "字段太少"},
        {"NUL", good + std::string("a\0\t\t\t\t\r\n", 8), ir::not_text, 2, 0, "NUL"},
        {"row check", good + "forbidden\t\t\t\t\r\n", ir::invalid_input, 2, 2, "not here"},
        // DECIMAL(15,2) and DECIMAL(15,5): 13 and 10 digits before the point.
        {"amount digits", good + "a\t12345678901234.5\t\t\t\r\n", ir::invalid_input, 2, 2,
         "整数部分有 14 位，超过本列的 13 位"},
        {"amount digits and places", good + "a\t123456789012345.67\t\t\t\r\n", ir::invalid_input, 2, 2,
         "整数部分有 15 位，超过本列的 13 位"},
        {"rate digits", good + "a\t\t-12345678901\t\t\r\n", ir::invalid_input, 2, 3,
         "整数部分有 11 位，超过本列的 10 位"},
    };
    dw::ImportOptions options;
    dw::IoProblem problem;
    // The import writes its findings through this pointer, so the problem object has to outlive
    // each call that uses these options.
    options.problem = &problem;
    // An empty string accepts the row; any other string refuses it and becomes the reason. The
    // values are indexed from 0, but the column reported back counts from 1.
    options.check_row = [](const std::vector<Value>& values, int& column) -> std::string {
        // The type is tested first because the field may be null and then holds no text.
        if (values[0].is_text() && values[0].text() == "forbidden") {
            column = 2;
            return "not here";
        }
        return "";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(dir / "in.txt", c.bytes);
        DataWindow w("dw");
        ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
        // Cleared before each import, so that the line and reason of the case before cannot
        // satisfy the checks.
        problem = {};
        EXPECT_EQ(dw::ImportFile(w, (dir / "in.txt").string(), options), c.result);
        EXPECT_EQ(problem.line, c.line);
        EXPECT_EQ(problem.column, c.column);
        EXPECT_NE(problem.reason.find(c.reason_part), std::string::npos) << problem.reason;
        EXPECT_EQ(w.RowCount(), 0);
    }
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
    // The largest values that still fit: 40 characters are exactly 80 bytes, and the numbers use
    // all 13 and 10 digits before the point. With the refused cases above, this pins each limit
    // from both sides.
    std::string fits;
    for (int i = 0; i < 40; ++i) fits += "\xBA\xBA";
    write_bytes(dir / "in.txt", fits + "\t-1234567890123.99\t9999999999.99999\t\t\r\n" +
                                    std::string(80, 'x') + "\t0.01\t-0.00001\t\t");
    EXPECT_EQ(dw::ImportFile(w, (dir / "in.txt").string(), options), 2);
    EXPECT_EQ(describe(w.value_at(1, 2)), "dec:-1234567890123.99");
    EXPECT_EQ(describe(w.value_at(1, 3)), "dec:9999999999.99999");
}

// Key columns: a second line with an earlier line's key refuses the file, naming both lines
// (empty lines counted); the same value in one column only is no repeat.
TEST_F(TextIo, AKeyTwiceInOneFileRefusesItNamingBothLines) {
    dw::ImportOptions options;
    dw::IoProblem problem;
    options.problem = &problem;
    // The key is the pair of txt and stamp, given as 1-based column numbers.
    options.key = {1, 4};
    // The text a and the date 2024-01-01 each occur twice, but no pair does, so all three rows are
    // accepted.
    const std::string lines = "a\t1.00\t\t2024-01-01\t\r\n"
                              "a\t1.00\t\t2024-01-02\t\r\n"
                              "\r\n"
                              "b\t1.00\t\t2024-01-01\t\r\n";
    write_bytes(dir / "in.txt", lines);
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
    EXPECT_EQ(dw::ImportFile(w, (dir / "in.txt").string(), options), 3);

    write_bytes(dir / "in.txt", lines + "a\t9.99\t\t2024-01-02 00:00:00.000000\t\r\n");
    EXPECT_EQ(dw::ImportFile(w, (dir / "in.txt").string(), options), ir::invalid_input);
    EXPECT_EQ(problem.line, 5u);
    EXPECT_EQ(problem.column, 1);
    // The text column has no label and is named by its number, while stamp is named by its label.
    EXPECT_EQ(problem.reason, "与第 2 行的第 1 列、开票时间相同，文件中一个键只能出现一次");
    EXPECT_EQ(w.RowCount(), 3);  // only the first import added rows

    // Many keys: the first line's key on the last line is still found.
    std::string many;
    // The keys k0 to k2999 share one date, so the text alone tells them apart, and the repeated k0
    // lies as far from its first line as the file allows.
    for (int i = 0; i < 3000; ++i) many += "k" + std::to_string(i) + "\t\t\t2024-01-01\t\r\n";
    write_bytes(dir / "in.txt", many);
    EXPECT_EQ(dw::ImportFile(w, (dir / "in.txt").string(), options), 3000);
    write_bytes(dir / "in.txt", many + "k0\t\t\t2024-01-01\t\r\n");
    EXPECT_EQ(dw::ImportFile(w, (dir / "in.txt").string(), options), ir::invalid_input);
    EXPECT_EQ(problem.line, 3001u);
    EXPECT_EQ(problem.reason, "与第 1 行的第 1 列、开票时间相同，文件中一个键只能出现一次");
}

// The check before a write gives what the import of the written file gives: the same result,
// line, field and reason, row for row (a key on two rows included, with key columns apart).
TEST_F(TextIo, CheckReadBackRefusesWhatTheImportOfTheFileRefuses) {
    std::string wide;
    // Counted in GBK, as the file will be written: 41 characters of two bytes each. In this source
    // each takes three bytes in UTF-8.
    for (int i = 0; i < 41; ++i) wide += "张";  // 82 GBK bytes in an 80-byte column
    const Value day(at(2024, 1, 1, 0, 0, 0, 0));
    struct Case {
        const char* what;
        std::vector<std::vector<Value>> rows;
        int result;
        std::size_t line;
        int column;
        std::string reason;
    } cases[] = {
        {"awkward values", awkward_rows, 1, 0, 0, ""},
        {"over-wide text", {{Value("a"), Value(), Value(), day, Value()}, {Value(wide), Value(), Value(), day, Value()}},
         ir::invalid_input, 2, 1, "文本长 82 字节，超过本列的 80 字节"},
        {"too many digits", {{Value("a"), Value(Decimal(100000000000000LL, 0)), Value(), day, Value()}},
         ir::invalid_input, 1, 2, "整数部分有 15 位，超过本列的 13 位"},
        {"key twice", {{Value("k"), Value(), Value(), day, Value()}, {Value("j"), Value(), Value(), day, Value()},
                       {Value("k"), Value(Decimal(1, 2)), Value(), day, Value(1)}},
         ir::invalid_input, 3, 1, "与第 1 行的第 1 列、开票时间相同，文件中一个键只能出现一次"},
        {"refused by the row check", {{Value("stop"), Value(), Value(), day, Value()}}, ir::invalid_input, 1, 5,
         "no"},
    };
    dw::IoProblem checked, read;
    dw::ImportOptions options;
    options.key = {1, 4};
    // The column is set even for rows that are accepted. It matters only together with a reason,
    // since the first case still expects column 0.
    options.check_row = [](const std::vector<Value>& values, int& column) {
        column = 5;
        return values[0].is_text() && values[0].text() == "stop" ? std::string("no") : std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataWindow w("dw");
        ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
        // The window itself takes texts and numbers too large for their columns, so such rows can
        // exist before a save and the check has something to find.
        fill(w, c.rows);
        checked = {};
        // Both calls share the key and the row check and differ only in where they report, so the
        // two findings can be compared field by field.
        options.problem = &checked;
        EXPECT_EQ(dw::CheckReadBack(w, options), c.result);
        EXPECT_EQ(checked.line, c.line);
        EXPECT_EQ(checked.column, c.column);
        EXPECT_EQ(checked.reason, c.reason);

        // SaveAs writes these rows even when the check has just refused them. A caller who wants
        // to avoid a file that cannot be imported must call CheckReadBack first.
        ASSERT_EQ(dw::SaveAs(w, (dir / "out.txt").string()), 1);
        DataWindow back("back");
        ASSERT_EQ(back.SetDataObject("d_test_io"), 1);
        read = {};
        options.problem = &read;
        const int imported = dw::ImportFile(back, (dir / "out.txt").string(), options);
        // The import returns a row count and the check returns 1, so any positive count is reduced
        // to 1 before comparing; failure codes are compared as they are.
        EXPECT_EQ(imported > 0 ? 1 : imported, c.result);
        EXPECT_EQ(read.line, checked.line);
        EXPECT_EQ(read.column, checked.column);
        EXPECT_EQ(read.reason, checked.reason);
    }

    // A character outside GBK: SaveAs cannot write it at all; the check names the field.
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
    fill(w, {{Value("ok"), Value(), Value(), day, Value()}, {Value("欧元€"), Value(), Value(), day, Value()}});
    options.problem = &checked;
    EXPECT_EQ(dw::CheckReadBack(w, options), ir::not_text);
    EXPECT_EQ(checked.line, 2u);
    EXPECT_EQ(checked.column, 1);
    EXPECT_EQ(checked.reason, "含有 GBK 不能表示的字符“€”");
}

// A file without line ends is refused as soon as its first line outgrows the longest line the
// columns allow (273 bytes here), not after the whole file was gathered.
TEST_F(TextIo, ALineLongerThanTheColumnsAllowIsRefusedOnceItIsSeen) {
    dw::ImportOptions options;
    dw::IoProblem problem;
    options.problem = &problem;
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
    // The inputs are 3 MiB without a line end, a second line of 274 bytes, which is one over the
    // limit, and a second line of 3 MiB of tabs. The last shows that the limit holds for empty
    // fields too, before their number is looked at.
    for (const std::string& bytes : {std::string(3 << 20, 'x'), "a\t\t\t\t\r\n" + std::string(274, 'x'),
                                     "a\t\t\t\t\r\n" + std::string(3 << 20, '\t') + "\r\n"}) {
        write_bytes(dir / "in.txt", bytes);
        problem = {};
        EXPECT_EQ(dw::ImportFile(w, (dir / "in.txt").string(), options), ir::invalid_input);
        // The inputs that begin with a valid row have their long line second. The column stays 0
        // because the line is refused as a whole.
        EXPECT_EQ(problem.line, bytes.starts_with("a") ? 2u : 1u);
        EXPECT_EQ(problem.column, 0);
        EXPECT_EQ(problem.reason, "这一行超过 273 字节，比本文件的一行所能有的还长");
    }
    // A text of the full 80 bytes is well within the line limit, and the missing line end at the
    // end of the file does not matter.
    write_bytes(dir / "in.txt", "a\t\t\t\t\r\n" + std::string(80, 'x') + "\t\t\t\t");
    EXPECT_EQ(dw::ImportFile(w, (dir / "in.txt").string(), options), 2);
}

// Only regular files are read or replaced: a pipe is refused at once (no wait for a writer),
// as is a device; a file longer than the row limit allows is refused before it is read.
TEST_F(TextIo, OnlyRegularFilesOfABoundedSizeAreReadOrReplaced) {
    const fs::path fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
    dw::IoProblem problem;
    dw::ImportOptions options;
    options.problem = &problem;
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here, so an import without the check would hang instead of returning.
    EXPECT_EQ(dw::ImportFile(w, fifo.string(), options), ir::not_text);
    EXPECT_NE(problem.reason.find("不是普通文件"), std::string::npos) << problem.reason;
    // This device delivers zero bytes without end, so it too has to be refused before reading.
    EXPECT_EQ(dw::ImportFile(w, "/dev/zero", options), ir::not_text);

    fill(w, {{Value("x"), Value(), Value(), Value(), Value()}});
    problem = {};
    // A save that replaced its target by name would put a plain file where the pipe was, which is
    // why the kind of the path is checked again afterwards.
    EXPECT_EQ(dw::SaveAs(w, fifo.string(), &problem), -1);
    EXPECT_NE(problem.reason.find("不是普通文件"), std::string::npos) << problem.reason;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dw::SaveAs(w, "/dev/null", &problem), -1);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A line of this definition takes at most 2*80 + 24 + 24 + 26 + 32 + 7 = 273 bytes, so
    // two rows can take 546; one byte more is refused unread, even though it is one line.
    options.max_rows = 2;
    write_bytes(dir / "big.txt", std::string(547, 'x'));
    EXPECT_EQ(dw::ImportFile(w, (dir / "big.txt").string(), options), ir::too_many_rows);
    write_bytes(dir / "big.txt", std::string(546, 'x'));
    // At exactly 2 * 273 bytes the size check passes and the file is read. It then fails for
    // another reason: as one line it is longer than 273 bytes.
    EXPECT_EQ(dw::ImportFile(w, (dir / "big.txt").string(), options), ir::invalid_input);
    EXPECT_EQ(w.RowCount(), 1);
}

TEST_F(TextIo, SaveAsReplacesAtOnceOrLeavesTheOldFile) {
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
    fill(w, {{Value("first"), Value(), Value(), Value(), Value()}});
    const fs::path file = dir / "fp_bfhf.txt";
    ASSERT_EQ(dw::SaveAs(w, file.string()), 1);
    EXPECT_EQ(read_bytes(file), "first\t\\N\t\\N\t\\N\t\\N\r\n");

    ASSERT_EQ(w.SetItem(1, "txt", Value("second")), 1);
    ASSERT_EQ(dw::SaveAs(w, file.string()), 1);
    EXPECT_EQ(read_bytes(file), "second\t\\N\t\\N\t\\N\t\\N\r\n");

    // A text GBK cannot hold: refused, the old file kept, nothing else left in the folder.
    ASSERT_EQ(w.SetItem(1, "txt", Value("\xF0\x9F\x98\x80")), 1);
    // The text is an emoji that GBK has no code for, so the row cannot be encoded and the save
    // must stop before it touches the old file.
    EXPECT_EQ(dw::SaveAs(w, file.string()), -1);
    EXPECT_EQ(read_bytes(file), "second\t\\N\t\\N\t\\N\t\\N\r\n");
    // One entry, the old backup, means that no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // The text is made writable again, so the failures that follow come from the paths and not
    // from the encoding.
    ASSERT_EQ(w.SetItem(1, "txt", Value("x")), 1);
    EXPECT_EQ(dw::SaveAs(w, (dir / "no_such_folder" / "f.txt").string()), -1);
    EXPECT_EQ(dw::SaveAs(w, dir.string()), -1);  // a folder is not replaced
    EXPECT_TRUE(fs::is_directory(dir));
    DataWindow unbound("dw_unbound");
    EXPECT_EQ(dw::SaveAs(unbound, (dir / "u.txt").string()), -1);
    EXPECT_FALSE(fs::exists(dir / "u.txt"));
}

// The backup holds buyers' ID numbers: under the usual umask it is made 0600, and a backup
// replaced over an owner-only one (or a 0644 one) is 0600 too.
TEST_F(TextIo, SaveAsWritesABackupOnlyItsOwnerReads) {
    DataWindow w("dw");
    ASSERT_EQ(w.SetDataObject("d_test_io"), 1);
    fill(w, {{Value("220102197505051111"), Value(), Value(), Value(), Value()}});
    const fs::path file = dir / "fp_bfhf.txt";
    // Fixed for the test so that the result does not depend on the caller's setting. It belongs to
    // the whole process, so it is put back at the end, and the loop uses EXPECT rather than ASSERT
    // because an early return would skip that.
    const mode_t previous = ::umask(022);
    struct stat st {};
    // 0 stands for no file yet. The later rounds change the mode of the file the round before
    // left, then save over it.
    for (unsigned old_mode : {0u, 0600u, 0644u}) {
        SCOPED_TRACE(old_mode);
        if (old_mode != 0) {
            EXPECT_EQ(::chmod(file.c_str(), old_mode), 0);
        }
        EXPECT_EQ(dw::SaveAs(w, file.string()), 1);
        // A failed stat yields 0, which cannot equal 0600, so a missing file fails the check as
        // well.
        EXPECT_EQ(::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u, 0600u);
    }
    ::umask(previous);
}

// The invoice table through the database: retrieve, back up, empty the table, restore the file
// and save it, retrieve again: every one of the 39 columns as before.
TEST_F(TextIo, InvoiceRowsSurviveBackupAndRestoreThroughTheDatabase) {
    const schema::Table* table = schema::find_table(schema::invoice_table);
    ASSERT_NE(table, nullptr);
    dw::Definition d;
    d.name = "d_test_io_invoice";
    d.style = dw::Style::Grid;
    d.table = std::string(table->name);
    // The definition follows the schema column by column, so the column numbers used below are
    // positions in the table. All columns are updatable, since the restore has to write each of
    // them.
    for (const schema::Column& c : table->columns) {
        dw::Column col;
        col.name = std::string(c.name);
        switch (c.type) {
        case schema::Type::Char: col.type = dw::ColumnType::chars(c.width); break;
        case schema::Type::Decimal: col.type = dw::ColumnType::decimal(c.scale); break;
        case schema::Type::DateTime: col.type = dw::ColumnType::datetime(); break;
        default: col.type = dw::ColumnType::number(); break;
        }
        if (c.key) d.update.keys.push_back(col.name);
        d.update.updatable.push_back(col.name);
        d.columns.push_back(std::move(col));
    }
    d.update.table = d.table;
    ASSERT_EQ(dw::registry().add(d), "");

    rt::Transaction db;
    ASSERT_TRUE(db.connect(vorel_test::fresh_database_target())) << db.sql_err_text();
    std::string error;
    ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
    // Nothing is committed by itself from here on, so the writes and the delete below each need
    // their own commit.
    db.set_autocommit(false);

    DataWindow w("dw_show");
    w.SetTransObject(db);
    ASSERT_EQ(w.SetDataObject("d_test_io_invoice"), 1);
    const int n = w.column_count();
    ASSERT_EQ(n, 39);
    for (int i = 0; i < 3; ++i) {
        long r = w.InsertRow(0);
        for (int c = 1; c <= n; ++c) {
            const dw::ColumnType& t = d.columns[std::size_t(c - 1)].type;
            // A column of another kind keeps this null. The kind picks a general value first, and
            // the lines for single columns then override it, so their order matters.
            Value v;
            // The tab and the backslash make the texts pass through escaping on the way to the
            // file and back.
            if (t.kind == dw::ColKind::Char) v = Value("值" + std::to_string(c) + "\t\\" + std::to_string(i));
            // The amounts are -12.34, -12.35 and -12.36, brought to the scale of the column; at
            // five places the first is -12.34000.
            if (t.kind == dw::ColKind::Decimal) v = Value(Decimal(-1234 - i, 2).rescaled(t.scale));
            if (t.kind == dw::ColKind::DateTime) v = Value(at(2024, 2, 29, 23, 59, 59, 999990 + i));
            if (c == 32) v = Value(std::to_string(i));  // fpbz char(1)
            if (c == 3) v = Value("");                  // jqbh: an empty text, not null
            if (c == 36 && i == 1) v = Value();         // tpdm: null
            w.SetItem(r, c, v);
        }
        // Set after the loop, because they replace the general texts of the first two columns with
        // digits that differ from row to row.
        w.SetItem(r, 1, Value("12345678901" + std::to_string(i)));
        w.SetItem(r, 2, Value("0000000" + std::to_string(i)));
        w.SetItem(r, 26, Value(Decimal(1, 5)));  // zzssl 0.00001
    }
    ASSERT_EQ(w.Update(), 1) << db.sql_err_text();
    ASSERT_EQ(db.commit(), 0);
    // The rows are read back before they are recorded, so the comparison at the end is between two
    // states of the database and not with the values set in memory.
    ASSERT_EQ(w.Retrieve(), 3);
    const std::vector<std::string> before = cells(w);

    const fs::path file = dir / "fp_bfhf.txt";
    ASSERT_EQ(dw::SaveAs(w, file.string()), 1);
    ASSERT_EQ(db.execute("DELETE FROM bdvoreltyfp"), 0);
    ASSERT_EQ(db.commit(), 0);

    DataWindow restore("dw_restore");
    restore.SetTransObject(db);
    ASSERT_EQ(restore.SetDataObject("d_test_io_invoice"), 1);
    // The rows arrive as new, so the Update that follows inserts them into the emptied table.
    ASSERT_EQ(dw::ImportFile(restore, file.string()), 3);
    ASSERT_EQ(restore.Update(), 1) << db.sql_err_text();
    ASSERT_EQ(db.commit(), 0);

    // A third window reads the result, so what is compared comes from the table and not from rows
    // the restoring window still holds.
    DataWindow again("dw_again");
    again.SetTransObject(db);
    ASSERT_EQ(again.SetDataObject("d_test_io_invoice"), 1);
    ASSERT_EQ(again.Retrieve(), 3);
    // Cells are compared by position, so both retrieves must return the rows in the same order.
    EXPECT_EQ(cells(again), before);
    // Compared on their own because they are easily lost on the way: an empty text turned into
    // null, a null turned into an empty text, or a small rate rounded to zero.
    EXPECT_EQ(describe(again.value_at(1, 3)), "text:");
    EXPECT_EQ(describe(again.value_at(2, 36)), "null");
    EXPECT_EQ(describe(again.value_at(1, 26)), "dec:0.00001");
}

}  // namespace
