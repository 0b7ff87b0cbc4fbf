// The edit control, drop-downs, keys and the mouse.
#include "tests/dw/fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <limits>

#include "runtime/text/strings.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace dwtest {
namespace {

using namespace rt;

void type(DataWindow& dw, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        dw.type_char(text.substr(i, n));
        i += n;
    }
}

class EntryTest : public DwTest {
protected:
    void SetUp() override {
        DwTest::SetUp();
        dw.SetDataObject("t_entry");
        dw.SetTransObject(db);
    }
    DataWindow dw{"dw_show"};
};

TEST_F(EntryTest, PendingTextIsNotTheItemUntilAccepted) {
    EventLog log;
    log.attach(dw);
    dw.InsertRow(0);
    ASSERT_EQ(dw.SetColumn("ghdw"), 1);
    type(dw, "张三");
    EXPECT_EQ(dw.GetText(), "张三");
    EXPECT_FALSE(dw.GetItemString(1, "ghdw"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"editchanged 1 ghdw 张", "editchanged 1 ghdw 张三"}));
    ASSERT_EQ(dw.AcceptText(), 1);
    EXPECT_EQ(dw.GetItemString(1, "ghdw"), "张三");
    EXPECT_EQ(log.lines.back(), "itemchanged 1 ghdw 张三");
    ASSERT_EQ(dw.AcceptText(), 1);  // nothing pending: no second itemchanged
    EXPECT_EQ(log.count("itemchanged"), 1);
}

TEST_F(EntryTest, SetItemRaisesNoEvent) {
    EventLog log;
    log.attach(dw);
    dw.InsertRow(0);
    dw.SetColumn("ghdw");
    ASSERT_EQ(dw.SetItem(1, "ghdw", "李四"), 1);
    ASSERT_EQ(dw.SetItem(1, "jshj", Decimal(11700, 2)), 1);
    ASSERT_EQ(dw.SetItem(1, "kprq", *DateTime::parse("2024-03-05")), 1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(dw.GetText(), "李四");  // the field shows the new item
    EXPECT_EQ(dw.GetItemStatus(1, "ghdw"), ItemStatus::DataModified);
}

// The chain the entry form relies on: each keystroke raises editchanged, whose handler accepts
// the text (itemchanged runs inside it), and itemchanged accepts again to read the row.
TEST_F(EntryTest, NestedEditchangedAcceptTextItemchanged) {
    std::vector<std::string> seen;
    int depth = 0, max_depth = 0;
    dw.editchanged = [&](long, const std::string& col, const std::string& data) {
        seen.push_back("edit " + col + " " + data);
        ++depth;
        max_depth = std::max(max_depth, depth);
        EXPECT_EQ(dw.AcceptText(), 1);
        // After accepting, the row holds the typed total and the split is written from it.
        auto t = dw.GetItemNumber(1, "jshj");
        if (t) {
            double cjfy = *t / 1.17;
            dw.SetItem(1, "cjfy", cjfy);
            dw.SetItem(1, "zzsse", *t - cjfy);
        }
        --depth;
    };
    dw.itemchanged = [&](long row, const std::string& col, const std::string& data) {
        seen.push_back("item " + col + " " + data);
        ++depth;
        max_depth = std::max(max_depth, depth);
        EXPECT_EQ(dw.AcceptText(), 1);  // nested: stores, raises nothing
        EXPECT_TRUE(dw.GetItemNumber(row, col).has_value());
        --depth;
        return 0;
    };
    dw.InsertRow(0);
    ASSERT_EQ(dw.SetColumn("jshj"), 1);
    type(dw, "117");
    EXPECT_EQ(seen, (std::vector<std::string>{"edit jshj 1", "item jshj 1", "edit jshj 11",
                                               "item jshj 11", "edit jshj 117", "item jshj 117"}));
    EXPECT_EQ(max_depth, 2);
    EXPECT_EQ(dw.GetItemDecimal(1, "jshj"), Decimal(11700, 2));
    EXPECT_EQ(dw.GetItemDecimal(1, "cjfy"), Decimal(10000, 2));
    EXPECT_EQ(dw.GetItemDecimal(1, "zzsse"), Decimal(1700, 2));
    EXPECT_EQ(dw.GetText(), "117");  // the field keeps what was typed
}

TEST_F(EntryTest, ItemchangedHandlerThatWritesTheCellWins) {
    dw.itemchanged = [&](long row, const std::string& col, const std::string& data) {
        if (col == "jshj" && data.starts_with("-")) dw.SetItem(row, col, Decimal::parse(data.substr(1))->rescaled(2));
        return 0;
    };
    dw.InsertRow(0);
    dw.SetColumn("jshj");
    dw.SetText("-500");
    ASSERT_EQ(dw.AcceptText(), 1);
    EXPECT_EQ(dw.GetItemDecimal(1, "jshj"), Decimal(50000, 2));
}

TEST_F(EntryTest, ItemchangedResultCodes) {
    int answer = 0;
    dw.itemchanged = [&](long, const std::string&, const std::string&) { return answer; };
    dw.InsertRow(0);
    dw.SetColumn("ghdw");
    dw.SetItem(1, "ghdw", "old");

    answer = 1;  // refuse: the text stays pending, focus may not go
    dw.SetText("new");
    EXPECT_EQ(dw.AcceptText(), -1);
    EXPECT_EQ(dw.GetItemString(1, "ghdw"), "old");
    EXPECT_EQ(dw.GetText(), "new");
    EXPECT_EQ(dw.SetColumn("sfzhm"), -1);
    EXPECT_EQ(dw.GetColumnName(), "ghdw");

    answer = 2;  // refuse and let the focus go: the field shows the item again
    EXPECT_EQ(dw.SetColumn("sfzhm"), 1);
    EXPECT_EQ(dw.GetItemString(1, "ghdw"), "old");
    dw.SetColumn("ghdw");
    EXPECT_EQ(dw.GetText(), "old");
}

TEST_F(EntryTest, PendingTextIsValidatedAgainstTheColumn) {
    int errors = 0;
    dw.itemerror = [&](long, const std::string&, const std::string&) { ++errors; return 0; };
    dw.InsertRow(0);
    struct Case {
        const char* column;
        const char* text;
        int rc;
        Value stored;
    } cases[] = {
        {"jshj", "1,234.5", 1, Value(Decimal(123450, 2))},
        {"jshj", "12a", -1, Value(Decimal(123450, 2))},
        {"jshj", "", 1, Value()},
        {"kprq", "20240305", 1, Value(*DateTime::parse("2024-03-05"))},  // typed digits of the mask
        {"kprq", "20240230", -1, Value(*DateTime::parse("2024-03-05"))},
        {"fpbz", "作废发票", 1, Value("1")},  // the display text picks the stored code
        {"fpbz", "2", 1, Value("2")},
        {"fpbz", "9", -1, Value("2")},        // no typing beyond the code table
    };
    for (const auto& c : cases) {
        ASSERT_EQ(dw.SetColumn(c.column), 1) << c.column;
        dw.SetText(c.text);
        EXPECT_EQ(dw.AcceptText(), c.rc) << c.column << " " << c.text;
        EXPECT_EQ(dw.GetItem(1, c.column), c.stored) << c.column << " " << c.text;
        if (c.rc == -1) dw.SetText(dw.edit_text_of(1, dw.GetColumn()));  // leave it clean
        dw.AcceptText();
    }
    EXPECT_EQ(errors, 3);
}

TEST_F(EntryTest, KeystrokesBeyondLimitOrMaskAreRefused) {
    dw.InsertRow(0);
    dw.SetColumn("ghdw");  // 68 bytes: 34 Chinese characters
    for (int i = 0; i < 33; ++i) type(dw, "字");
    type(dw, "a");   // 67 bytes
    type(dw, "字");  // would be 69: refused
    type(dw, "b");   // 68
    EXPECT_EQ(dw.GetText().size(), 33u * 3 + 2);

    DataWindow ranges("dw_other");
    ranges.SetDataObject("t_ranges");
    ranges.InsertRow(0);
    ranges.SetColumn("fpqshm");  // mask "########"
    type(ranges, "12a3456789");
    EXPECT_EQ(ranges.GetText(), "12345678");
    ranges.AcceptText();
    EXPECT_EQ(ranges.GetItemString(1, "fpqshm"), "12345678");
}

// Entry through typing, SetText and paste with a headless desktop that records the boxes.
class RefusalTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        previous = ui::install_desktop(&desk);
        dw.InsertRow(0);
    }
    void TearDown() override {
        ui::install_desktop(previous);
        EntryTest::TearDown();
    }
    // The texts of the boxes shown since the last call.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& line : desk.lines())
            if (line.starts_with("box ")) out.push_back(line.substr(line.find(" | ") + 3, line.find(" | stop") - line.find(" | ") - 3));
        desk.clear_lines();
        return out;
    }
    ui::HeadlessDesktop desk;
    ui::Desktop* previous = nullptr;
};

const std::string kTooLong = "数值的整数部分最多10位，不能超过9,999,999,999.99！";

TEST_F(RefusalTest, AnAmountHoldsTheTenDigitsOfItsMaskTypedSetOrPasted) {
    ASSERT_EQ(dw.SetColumn("jshj"), 1);
    // Typed: the digits past the tenth are refused, each with the message; nothing throws.
    EXPECT_NO_THROW(type(dw, "999999999999999999"));
    EXPECT_EQ(dw.GetText(), "9999999999");
    EXPECT_EQ(shown(), std::vector<std::string>(8, kTooLong));
    type(dw, ".99");
    ASSERT_EQ(dw.AcceptText(), 1);
    EXPECT_EQ(dw.GetItemDecimal(1, "jshj"), Decimal(999999999999, 2));

    // A digit put in front of ten is refused as well; the text stays.
    dw.SetText("1234567890");
    ASSERT_EQ(dw.set_edit_caret(0), 1);
    type(dw, "5");
    EXPECT_EQ(dw.GetText(), "1234567890");
    EXPECT_EQ(shown(), std::vector<std::string>{kTooLong});

    // Set or pasted whole: refused once, the pending text and the item unchanged.
    for (const char* text : {"12345678901", "99999999999999999", "-99999999999999999999"}) {
        dw.SetText("5");
        ASSERT_EQ(dw.AcceptText(), 1);
        shown();
        EXPECT_EQ(dw.SetText(text), -1) << text;
        dw.set_edit_selected(true);
        EXPECT_EQ(dw.paste(text), -1) << text;
        EXPECT_EQ(dw.GetText(), "5") << text;
        EXPECT_EQ(shown(), std::vector<std::string>(2, kTooLong)) << text;
        EXPECT_EQ(dw.AcceptText(), 1);
        EXPECT_EQ(dw.GetItemDecimal(1, "jshj"), Decimal(500, 2)) << text;
    }
    // A paste that fits goes in at the caret, at once.
    EventLog log;
    log.attach(dw);
    ASSERT_EQ(dw.set_edit_caret(1), 1);
    EXPECT_EQ(dw.paste(",234.5"), 1);
    EXPECT_EQ(dw.GetText(), "5,234.5");
    EXPECT_EQ(log.count("editchanged"), 1);
    ASSERT_EQ(dw.AcceptText(), 1);
    EXPECT_EQ(dw.GetItemDecimal(1, "jshj"), Decimal(523450, 2));
    EXPECT_TRUE(shown().empty());
}

TEST_F(RefusalTest, AValueTooLargeForItsColumnIsRefusedNeverThrown) {
    const Value huge[] = {Value(Decimal(std::numeric_limits<std::int64_t>::max(), 0)),
                          Value(static_cast<long long>(99999999999999999)), Value("99999999999999999"),
                          Value(1e300)};
    for (const Value& v : huge) {
        int rc = 0;
        EXPECT_NO_THROW(rc = dw.SetItem(1, "jshj", v)) << v.to_text();
        EXPECT_EQ(rc, -1) << v.to_text();
        EXPECT_TRUE(dw.GetItem(1, "jshj").is_null());
    }
    // A pending text past a Decimal's digits (set by a program, not typed) is refused too.
    ASSERT_EQ(dw.SetColumn("jshj"), 1);
    EXPECT_FALSE(dw.parse_edit(dw.GetColumn(), "99999999999999999"));
    EXPECT_FALSE(dw.parse_edit(dw.GetColumn(), "1e30"));
}

TEST_F(RefusalTest, WhatIsWrongWithANumberIsSaidWhenTheFieldIsLeft) {
    ASSERT_EQ(dw.SetColumn("jshj"), 1);
    // Full-width digits are refused as they are typed.
    type(dw, "１");
    EXPECT_EQ(dw.GetText(), "");
    EXPECT_EQ(shown(), std::vector<std::string>{"“１”是全角字符，数值只能输入半角的数字、小数点和逗号！"});
    dw.set_edit_selected(true);
    EXPECT_EQ(dw.paste("１２３"), -1);
    EXPECT_EQ(shown().size(), 1u);

    // A decimal comma: typed and tried by editchanged as it goes, said once the text is accepted.
    int tries = 0;
    dw.editchanged = [&](long, const std::string&, const std::string&) {
        ++tries;
        dw.AcceptText();
    };
    type(dw, "123,45");
    EXPECT_EQ(tries, 6);
    EXPECT_EQ(shown(), std::vector<std::string>{});
    const std::string comma = "“123,45”中的逗号只能用作千位分隔符（如1,234.50），小数点请输入“.”！";
    {
        // Print accepts more than once: one box for one action of the operator.
        ui::EventScope scope;
        EXPECT_EQ(dw.AcceptText(), -1);
        EXPECT_EQ(dw.AcceptText(), -1);
    }
    EXPECT_EQ(shown(), std::vector<std::string>{comma});
    {
        ui::EventScope scope;
        EXPECT_EQ(dw.AcceptText(), -1);  // the next action says it again
    }
    EXPECT_EQ(shown(), std::vector<std::string>{comma});
    // A window whose itemerror answers says it itself.
    dw.itemerror = [](long, const std::string&, const std::string&) { return 1; };
    {
        ui::EventScope scope;
        EXPECT_EQ(dw.AcceptText(), -1);
    }
    EXPECT_EQ(shown(), std::vector<std::string>{});
    dw.itemerror = nullptr;
    // The row holds what the last readable text gave ("123"); the field keeps the refused text.
    EXPECT_EQ(dw.GetItemDecimal(1, "jshj"), Decimal(12300, 2));
    EXPECT_EQ(dw.GetText(), "123,45");

    // Pasted whole, the comma is judged at once.
    dw.editchanged = nullptr;
    dw.set_edit_selected(true);
    EXPECT_EQ(dw.paste("7,5"), -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"“7,5”中的逗号只能用作千位分隔符（如1,234.50），小数点请输入“.”！"});
}

TEST_F(RefusalTest, ControlCharactersAreRefusedInEveryOneLineField) {
    struct Case {
        const char* column;
        const char* text;
        const char* why;
    } cases[] = {
        {"ghdw", "\t", "控制字符“TAB（制表符）”不能输入！"},
        {"ghdw", "\r", "控制字符“CR（回车符）”不能输入！"},
        {"sfzhm", "\n", "控制字符“LF（换行符）”不能输入！"},
        {"jshj", "\x7f", "控制字符“DEL”不能输入！"},
        {"kprq", "\x1b", "控制字符“U+001B”不能输入！"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(dw.SetColumn(c.column), 1) << c.column;
        dw.SetText("1");
        type(dw, c.text);
        EXPECT_EQ(dw.GetText(), "1") << c.column;
        const std::string pasted = std::string("2") + c.text + "3";
        EXPECT_EQ(dw.paste(pasted), -1) << c.column;
        EXPECT_EQ(dw.SetText(pasted), -1) << c.column;
        EXPECT_EQ(dw.GetText(), "1") << c.column;
        EXPECT_EQ(shown(), std::vector<std::string>(3, c.why)) << c.column;
        // Nor does one reach the row from a program's text.
        EXPECT_FALSE(dw.parse_edit(dw.GetColumn(), pasted)) << c.column;
        dw.SetText("");
        dw.AcceptText();
    }
    // A paste into a text field goes through the limit as typing does.
    ASSERT_EQ(dw.SetColumn("ghdw"), 1);
    dw.SetText("");
    EXPECT_EQ(dw.paste(std::string(70, 'x')), 1);
    EXPECT_EQ(dw.GetText(), std::string(68, 'x'));
    EXPECT_TRUE(shown().empty());
}

TEST_F(EntryTest, DropDownFilledFromItsTableAndTypedValueKept) {
    add_buyer("110101199001011234", "张三");
    add_buyer("91310000X", "某某公司");
    EventLog log;
    log.attach(dw);
    DataWindow* child = dw.GetChild("sfzhm");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->RowCount(), 0);  // nothing read before the first row
    dw.InsertRow(0);
    EXPECT_EQ(child->RowCount(), 2);
    auto entries = dw.dropdown_entries("sfzhm");
    ASSERT_EQ(entries.size(), 2u);
    std::vector<std::string> lines{entries[0].display, entries[1].display};
    EXPECT_THAT(lines, ::testing::UnorderedElementsAre("110101199001011234   张三",
                                                       "91310000X            某某公司"));

    ASSERT_EQ(dw.SetColumn("sfzhm"), 1);
    ASSERT_EQ(dw.PickValue("91310000X"), 1);
    EXPECT_EQ(dw.GetItemString(1, "sfzhm"), "91310000X");  // the stored value is the key
    EXPECT_EQ(log.lines.back(), "itemchanged 1 sfzhm 91310000X");
    EXPECT_EQ(dw.PickValue("nope"), -1);

    dw.SetText("not-in-list");
    ASSERT_EQ(dw.AcceptText(), 1);
    EXPECT_EQ(dw.GetItemString(1, "sfzhm"), "not-in-list");

    // The list is read once: later rows of the table show only after a new binding.
    add_buyer("3", "c");
    dw.InsertRow(0);
    EXPECT_EQ(child->RowCount(), 2);
}

TEST_F(EntryTest, TabFollowsTabOrderSkippingZeroAndInvisible) {
    dw.InsertRow(0);
    EXPECT_EQ(dw.GetColumnName(), "ghdw");  // the lowest tab order starts
    std::vector<std::string> visited{dw.GetColumnName()};
    while (dw.key(ui::Key::Tab, {})) visited.push_back(dw.GetColumnName());
    EXPECT_EQ(visited, (std::vector<std::string>{"ghdw", "sfzhm", "jshj", "fpbz", "kprq"}));
    ASSERT_TRUE(dw.key(ui::Key::Tab, {true}));
    EXPECT_EQ(dw.GetColumnName(), "fpbz");
    EXPECT_EQ(dw.SetColumn("kpr"), -1);  // tab order 0 cannot be entered

    // Becoming visible puts a column back into the sequence.
    ASSERT_EQ(dw.Modify("shdw.visible=1"), "");
    dw.SetColumn("jshj");
    dw.TabNext();
    EXPECT_EQ(dw.GetColumnName(), "shdw");
}

TEST_F(EntryTest, TabInAGridGoesOnToTheNextRow) {
    DataWindow grid("dw_ghdw");
    grid.SetDataObject("t_buyers");
    grid.InsertRow(0);
    grid.InsertRow(0);
    ASSERT_EQ(grid.SetColumn("ghdw"), 1);
    ASSERT_TRUE(grid.TabNext());
    EXPECT_EQ(grid.GetRow(), 2);
    EXPECT_EQ(grid.GetColumnName(), "sfzhm");
    ASSERT_TRUE(grid.TabNext(true));
    EXPECT_EQ(grid.GetRow(), 1);
    EXPECT_EQ(grid.GetColumnName(), "ghdw");
    grid.SetRow(2);
    grid.SetColumn("ghdw");
    EXPECT_FALSE(grid.TabNext());  // past the last field: the window moves on
}

TEST_F(EntryTest, EnterRaisesItsEventFirst) {
    DataWindow grid("dw_ghdw");
    grid.SetDataObject("t_buyers");
    grid.InsertRow(0);
    grid.InsertRow(0);
    int answer = 1, raised = 0;
    grid.ue_enterkey = [&] { ++raised; return answer; };
    grid.SetText("x");
    grid.key(ui::Key::Enter, {});
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(grid.GetRow(), 1);  // suppressed: no accept, no move
    EXPECT_TRUE(grid.edit_pending());
    answer = 0;
    grid.key(ui::Key::Enter, {});
    EXPECT_EQ(grid.GetItemString(1, "sfzhm"), "x");
    EXPECT_EQ(grid.GetRow(), 2);
}

TEST_F(EntryTest, ClicksReportRowAndObject) {
    DataWindow grid("dw_show");
    grid.SetDataObject("t_query");
    grid.set_geometry(0, 0, 2000, 600);
    for (int i = 0; i < 3; ++i) grid.append_row({}, ItemStatus::NotModified);
    std::vector<std::string> clicks;
    int answer = 0;
    grid.clicked = [&](int, int, long row, const std::string& obj) {
        clicks.push_back(std::to_string(row) + " " + obj);
        return answer;
    };
    int x, y;
    ASSERT_TRUE(grid.object_point("jddm_t", 0, x, y));
    grid.mouse_down(x, y);
    ASSERT_TRUE(grid.object_point("jdhm", 3, x, y));
    answer = 1;  // suppresses the row change
    grid.mouse_down(x, y);
    EXPECT_EQ(grid.GetRow(), 1);
    answer = 0;
    grid.mouse_down(x, y);
    EXPECT_EQ(grid.GetRow(), 3);
    grid.mouse_down(50, 590);  // below the rows and the summary
    EXPECT_EQ(clicks, (std::vector<std::string>{"0 jddm_t", "3 jdhm", "3 jdhm", "0 dw_show"}));

    std::vector<std::string> moves;
    grid.ue_dwnmousemove = [&](int, int, long row, const DwObject& o) {
        moves.push_back(o.type + " " + o.name + " " + std::to_string(row) + " " + std::to_string(o.x) +
                        "," + std::to_string(o.y) + "," + std::to_string(o.width) + "," +
                        std::to_string(o.height));
    };
    ASSERT_TRUE(grid.object_point("jshj", 2, x, y));
    grid.mouse_move(x, y);
    ASSERT_TRUE(grid.object_point("kprq_t", 0, x, y));
    grid.mouse_move(x, y);
    EXPECT_EQ(moves, (std::vector<std::string>{"column jshj 2 1300,4,300,76",
                                               "text kprq_t 0 100,4,300,68"}));
}

TEST_F(EntryTest, MouseMoveCarriesTheColumnTag) {
    dw.InsertRow(0);
    std::string tag;
    dw.ue_dwnmousemove = [&](int, int, long, const DwObject& o) { tag = o.tag; };
    int x, y;
    ASSERT_TRUE(dw.object_point("ghdw", 1, x, y));
    dw.mouse_move(x, y);
    EXPECT_EQ(tag, "请输入购货单位（人）名称！");
}

// ---- The text selected on entry ----------------------------------------------------------------

TEST_F(EntryTest, TypingReplacesTheTextSelectedOnEntry) {
    EventLog log;
    log.attach(dw);
    dw.InsertRow(0);
    dw.SetItem(1, "jshj", Decimal(0, 2));  // the form prefills a zero total
    ASSERT_EQ(dw.SetColumn("jshj"), 1);
    EXPECT_EQ(dw.GetText(), "0.00");
    EXPECT_TRUE(dw.edit_selected());
    type(dw, "1");
    EXPECT_EQ(dw.GetText(), "1");
    EXPECT_FALSE(dw.edit_selected());
    type(dw, "17");  // later characters append
    EXPECT_EQ(log.lines, (std::vector<std::string>{"editchanged 1 jshj 1", "editchanged 1 jshj 11",
                                                   "editchanged 1 jshj 117"}));
    ASSERT_EQ(dw.AcceptText(), 1);
    EXPECT_EQ(dw.GetItemDecimal(1, "jshj"), Decimal(11700, 2));
}

// What the keys and calls after entering a field holding "李四" do to it.
TEST_F(EntryTest, EditingKeysAfterEntry) {
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* text;  // the pending text afterwards
        bool pending;
        bool selected;
    } cases[] = {
        {"nothing", [] {}, "李四", false, true},
        {"Backspace clears", [&] { dw.key(ui::Key::Backspace, {}); }, "", true, false},
        {"Delete clears", [&] { dw.key(ui::Key::Delete, {}); }, "", true, false},
        {"typing replaces", [&] { type(dw, "王五"); }, "王五", true, false},
        {"Backspace after typing takes one", [&] { type(dw, "王五"); dw.key(ui::Key::Backspace, {}); },
         "王", true, false},
        {"Delete after typing: nothing after the caret",
         [&] { type(dw, "王五"); dw.key(ui::Key::Delete, {}); }, "王五", true, false},
        {"End, then Backspace takes one", [&] { dw.key(ui::Key::End, {}); dw.key(ui::Key::Backspace, {}); },
         "李", true, false},
        {"Right, then typing appends", [&] { dw.key(ui::Key::Right, {}); type(dw, "五"); }, "李四五",
         true, false},
        {"Left drops the selection", [&] { dw.key(ui::Key::Left, {}); }, "李四", false, false},
        {"Home drops the selection", [&] { dw.key(ui::Key::Home, {}); }, "李四", false, false},
        {"a front end drops it", [&] { dw.set_edit_selected(false); type(dw, "五"); }, "李四五", true,
         false},
        {"SetItem keeps it selected", [&] { dw.SetItem(1, "ghdw", "赵六"); }, "赵六", false, true},
        {"SetItem after typing keeps it unselected",
         [&] { type(dw, "王"); dw.SetItem(1, "ghdw", "赵六"); type(dw, "七"); }, "赵六七", true, false},
        {"SetText", [&] { dw.SetText("孙八"); type(dw, "九"); }, "孙八九", true, false},
    };
    dw.InsertRow(0);
    for (const auto& c : cases) {
        dw.SetItem(1, "ghdw", "李四");
        ASSERT_EQ(dw.SetColumn("jshj"), 1);
        ASSERT_EQ(dw.SetColumn("ghdw"), 1);
        c.act();
        EXPECT_EQ(dw.GetText(), c.text) << c.what;
        EXPECT_EQ(dw.edit_pending(), c.pending) << c.what;
        EXPECT_EQ(dw.edit_selected(), c.selected) << c.what;
        if (!c.pending) continue;
        // A text dropped by itemchanged: the field shows the item again, selected.
        dw.itemchanged = [](long, const std::string&, const std::string&) { return 2; };
        ASSERT_EQ(dw.AcceptText(), 1) << c.what;
        dw.itemchanged = nullptr;
        EXPECT_EQ(dw.GetText(), dw.GetItemString(1, "ghdw").value_or("?")) << c.what;
        EXPECT_TRUE(dw.edit_selected()) << c.what;
    }
}

TEST_F(EntryTest, SelectionInMaskedAndCheckBoxFields) {
    DataWindow ranges("dw_other");
    ranges.SetDataObject("t_ranges");
    ranges.append_row({"123456789012", "00000001", "00000100", "00000001", Decimal(100, 0),
                       Decimal(100, 0), "0"},
                      ItemStatus::NotModified);
    ASSERT_EQ(ranges.SetColumn("fpqshm"), 1);
    EXPECT_TRUE(ranges.edit_selected());
    type(ranges, "a");  // refused by the mask: nothing changes, the text stays selected
    EXPECT_EQ(ranges.GetText(), "00000001");
    EXPECT_TRUE(ranges.edit_selected());
    type(ranges, "5");  // the first position of the mask
    EXPECT_EQ(ranges.GetText(), "5");
    type(ranges, "0000000");
    ASSERT_EQ(ranges.AcceptText(), 1);
    EXPECT_EQ(ranges.GetItemString(1, "fpqshm"), "50000000");

    // Backspace and Delete leave a check box alone.
    ASSERT_EQ(ranges.SetColumn("xzbz"), 1);
    ranges.key(ui::Key::Backspace, {});
    ranges.key(ui::Key::Delete, {});
    EXPECT_EQ(ranges.GetText(), "0");
    EXPECT_FALSE(ranges.edit_pending());
}

// Moving to another row enters its field with the text selected; deleting another row leaves
// the field being typed in as it is.
TEST_F(EntryTest, AnotherRowIsEnteredSelected) {
    DataWindow grid("dw_ghdw");
    grid.SetDataObject("t_buyers");
    grid.SetTransObject(db);
    add_buyer("110101", "张三");
    add_buyer("110102", "李四");
    add_buyer("110103", "王五");
    struct Case {
        const char* what;
        std::function<void()> act;
        long row;
        const char* column;
        const char* text;
    } cases[] = {
        {"SetRow", [&] { grid.SetRow(2); }, 2, "ghdw", "李四"},
        {"Down", [&] { grid.key(ui::Key::Down, {}); }, 2, "ghdw", "李四"},
        {"Enter", [&] { grid.key(ui::Key::Enter, {}); }, 2, "ghdw", "李四"},
        {"Tab past the last field", [&] { grid.TabNext(); }, 2, "sfzhm", "110102"},
        {"Shift-Tab into the field typed in", [&] { grid.TabNext(); grid.TabNext(true); }, 1, "ghdw", "x"},
        {"the current row deleted", [&] { grid.DeleteRow(1); }, 1, "ghdw", "李四"},
        {"Retrieve", [&] { grid.Retrieve(); }, 1, "ghdw", "张三"},
    };
    ASSERT_EQ(grid.SetSort("sfzhm A"), 1);  // applied after every Retrieve
    for (const auto& c : cases) {
        ASSERT_EQ(grid.Retrieve(), 3);
        ASSERT_EQ(grid.SetColumn("ghdw"), 1);
        type(grid, "x");
        ASSERT_FALSE(grid.edit_selected());
        c.act();
        EXPECT_EQ(grid.GetRow(), c.row) << c.what;
        EXPECT_EQ(grid.GetColumnName(), c.column) << c.what;
        EXPECT_EQ(grid.GetText(), c.text) << c.what;
        EXPECT_TRUE(grid.edit_selected()) << c.what;
        type(grid, "9");
        EXPECT_EQ(grid.GetText(), "9") << c.what;
    }

    ASSERT_EQ(grid.Retrieve(), 3);
    grid.SetRow(2);
    type(grid, "九");
    ASSERT_EQ(grid.DeleteRow(3), 1);
    ASSERT_EQ(grid.DeleteRow(1), 1);
    EXPECT_EQ(grid.GetRow(), 1);
    EXPECT_EQ(grid.GetText(), "九");
    EXPECT_TRUE(grid.edit_pending());
    EXPECT_FALSE(grid.edit_selected());
    ASSERT_EQ(grid.AcceptText(), 1);
    EXPECT_EQ(grid.GetItemString(1, "ghdw"), "九");
    EXPECT_EQ(grid.GetItemString(1, "sfzhm"), "110102");
}

TEST_F(EntryTest, CheckBoxClickTogglesAndRaisesItemchanged) {
    DataWindow ranges("dw_other");
    ranges.SetDataObject("t_ranges");
    EventLog log;
    log.attach(ranges);
    ranges.append_row({"1", "00000001", "00000002", "00000001", Decimal(2, 0), Decimal(2, 0), "0"},
                      ItemStatus::NotModified);
    ranges.append_row({"2", "00000001", "00000002", "00000000", Decimal(2, 0), Decimal(0, 0), "0"},
                      ItemStatus::NotModified);
    ASSERT_EQ(ranges.ToggleCheck(1, "xzbz"), 1);
    EXPECT_EQ(ranges.GetItemString(1, "xzbz"), "1");
    EXPECT_EQ(log.lines.back(), "itemchanged 1 xzbz 1");
    EXPECT_EQ(ranges.ToggleCheck(2, "xzbz"), -1);  // hidden on a used-up row
}

}  // namespace
}  // namespace dwtest

namespace dwtest {
namespace {

// The data window inside a window: the window's focus, Tab and button clicks reach the edit.
struct EntryWindow : rt::ui::Window {
    EntryWindow() : rt::ui::Window("w_dw_test") {
        dw_show.SetDataObject("t_entry");
        dw_show.set_tab_order(10);
        cb_print.set_tab_order(20);
    }
    rt::DataWindow dw_show{*this, "dw_show"};
    rt::ui::Button cb_print{*this, "cb_print"};
};

TEST_F(DwTest, WindowFocusTabAndButtonsAcceptThePendingEdit) {
    EntryWindow w;
    EventLog log;
    log.attach(w.dw_show);
    int printed = 0;
    w.cb_print.clicked = [&] { ++printed; };
    w.dw_show.InsertRow(0);
    ASSERT_EQ(w.set_focus(&w.dw_show), 1);
    w.type("王五");
    EXPECT_FALSE(w.dw_show.GetItemString(1, "ghdw"));
    w.cb_print.click();  // a click while a field is edited accepts it first
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(w.dw_show.GetItemString(1, "ghdw"), "王五");
    EXPECT_EQ(log.count("itemchanged"), 1);

    // Tab from the button enters the data window at its first field; Tab after its last
    // field leaves it for the button.
    w.key(rt::ui::Key::Tab);
    ASSERT_EQ(w.focused(), &w.dw_show);
    EXPECT_EQ(w.dw_show.GetColumnName(), "ghdw");
    for (int i = 0; i < 4; ++i) w.key(rt::ui::Key::Tab);
    EXPECT_EQ(w.dw_show.GetColumnName(), "kprq");
    w.key(rt::ui::Key::Tab);
    EXPECT_EQ(w.focused(), &w.cb_print);

    // A refused edit keeps the focus in the data window.
    w.dw_show.itemchanged = [](long, const std::string&, const std::string&) { return 1; };
    w.set_focus(&w.dw_show);
    w.dw_show.SetColumn("ghdw");
    w.type("x");
    EXPECT_EQ(w.set_focus(&w.cb_print), -1);
    EXPECT_EQ(w.focused(), &w.dw_show);
}

// A form whose fields the operator cannot all see: hidden by their flag or by their row, out of
// their band, beyond the control's right edge, or less than a pixel wide.
void register_out_of_sight() {
    if (dw::registry().find("t_out_of_sight")) return;
    dw::Definition d;
    d.name = "t_out_of_sight";
    d.style = dw::Style::FreeForm;
    auto field = [](std::string name, int tab, dw::Geometry g) {
        dw::Column c;
        c.name = std::move(name);
        c.type = dw::ColumnType::chars(20);
        c.edit = dw::edit(20);
        c.tab_order = tab;
        c.geom = g;
        return c;
    };
    d.columns = {field("flagged", 5, {100, 20, 400, 76}),   field("a", 10, {100, 100, 400, 76}),
                 field("by_row", 20, {100, 200, 400, 76}),  field("below", 30, {100, 1000, 400, 76}),
                 field("right", 40, {2000, 300, 400, 76}),  field("thin", 50, {600, 400, 4, 76}),
                 field("z", 60, {100, 500, 400, 76})};
    d.columns[0].visible = false;
    d.columns[2].visible_if = [](const dw::RowRef& r) { return r.text("a") != "x"; };
    d.bands.detail = 1000;
    ASSERT_EQ(dw::registry().add(std::move(d)), "");
}

TEST(ShownColumns, AFieldTheOperatorCannotSeeNeverTakesTheFocus) {
    register_out_of_sight();
    rt::ui::HeadlessDesktop desk;
    rt::ui::Desktop* previous = rt::ui::install_desktop(&desk);
    struct Form : rt::ui::Window {
        Form() : rt::ui::Window("w_out_of_sight") {
            dw.set_geometry(0, 0, 2000, 1000);
            dw.SetDataObject("t_out_of_sight");
            dw.set_tab_order(10);
            cb_ok.set_tab_order(20);
        }
        rt::DataWindow dw{*this, "dw_form"};
        rt::ui::Button cb_ok{*this, "cb_ok"};
    } w;
    rt::DataWindow& dw = w.dw;
    dw.InsertRow(0);
    dw.InsertRow(0);
    dw.SetItem(2, "a", "x");  // by_row is hidden on row 2
    ASSERT_EQ(w.set_focus(&dw), 1);
    EXPECT_EQ(dw.GetColumnName(), "a");  // the lowest tab order is hidden: the next one starts

    // Tab (and Enter, which the windows send as Tab) passes them by, then leaves the form.
    std::vector<std::string> visited{dw.GetColumnName()};
    while (w.focused() == &dw && visited.size() < 10) {
        w.key(ui::Key::Tab);
        if (w.focused() == &dw) visited.push_back(dw.GetColumnName());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "by_row", "z"}));
    EXPECT_EQ(w.focused(), &w.cb_ok);

    ASSERT_EQ(w.set_focus(&dw), 1);
    ASSERT_EQ(dw.SetColumn("z"), 1);
    for (const char* column : {"flagged", "below", "right", "thin"}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(dw.SetColumn(column), -1);
        int x = 0, y = 0;
        if (dw.object_point(column, 1, x, y)) dw.mouse_down(x, y);
        EXPECT_EQ(dw.GetColumnName(), "z");
        EXPECT_FALSE(dw.column_shown(dw.definition()->column_index(column) + 1, 1));
    }
    type(dw, "typed");
    ASSERT_EQ(dw.AcceptText(), 1);
    EXPECT_EQ(dw.GetItemString(1, "z"), "typed");

    // On row 2 the field hidden there is passed by, and a row change from it lands on the
    // row's first field.
    ASSERT_EQ(dw.SetColumn("by_row"), 1);
    ASSERT_EQ(dw.SetRow(2), 1);
    EXPECT_EQ(dw.GetColumnName(), "a");
    EXPECT_EQ(dw.SetColumn("by_row"), -1);
    ASSERT_EQ(dw.SetColumn("a"), 1);
    ASSERT_TRUE(dw.TabNext());
    EXPECT_EQ(dw.GetColumnName(), "z");

    // What the view scrolls across to: not the field beyond the control's edge.
    EXPECT_EQ(dw.content_width(), 500);
    EXPECT_TRUE(desk.lines().empty());
    rt::ui::install_desktop(previous);
}

TEST_F(EntryTest, AGridStillReachesAColumnBeyondItsControlsWidth) {
    DataWindow grid("dw_ghdw");
    grid.set_geometry(0, 0, 300, 400);  // ghdw starts at 400
    grid.SetDataObject("t_buyers");
    grid.InsertRow(0);
    ASSERT_EQ(grid.SetColumn("sfzhm"), 1);
    ASSERT_TRUE(grid.TabNext());
    EXPECT_EQ(grid.GetColumnName(), "ghdw");
}

// The refusal names the field as the form labels it and shows the text as the field does.
TEST(FieldLabel, TheFormsNameForAFieldAndTheTextAsShown) {
    using namespace rt::dw;
    Definition form;
    form.style = Style::FreeForm;
    auto field = [](const char* name, EditStyle e, Geometry g) {
        Column c{.name = name, .type = ColumnType::chars(20), .edit = std::move(e), .tab_order = 10};
        c.geom = g;
        return c;
    };
    form.columns = {field("kprq", mask("yyyy-mm-dd"), {600, 0, 400, 64}),
                    field("cd", edit(20), {600, 100, 400, 64}),
                    field("dh", edit(20), {1800, 100, 400, 64}),
                    field("bz", edit(20), {600, 300, 400, 64}),
                    field("kl", password(20), {600, 400, 400, 64}),
                    field("jddm", mask("############"), {600, 500, 400, 64})};
    form.columns[3].label = "备注";
    form.columns[4].label = "口令";
    form.columns[5].label = "发票代码";
    auto text = [](const char* name, const char* t, Geometry g) {
        return TextObject{.name = name, .text = t, .geom = g, .band = Band::Detail};
    };
    form.texts = {text("kprq_t", "开票起始日期：", {2000, 0, 300, 64}),  // named by the column, wherever it stands
                  text("t_1", "产   地", {100, 100, 400, 64}),
                  text("t_2", "电  话:", {1200, 100, 500, 64}),  // the nearer one on the line
                  text("t_3", "其他", {100, 200, 400, 64})};
    Definition grid;
    grid.style = Style::Grid;
    grid.columns = {field("fpsyzs", edit(), {3642, 4, 384, 64}), field("yh_mc", edit(), {841, 4, 1042, 64})};
    grid.texts = {TextObject{.name = "heading", .text = "发票剩余张数", .geom = {3642, 4, 384, 76}}};
    const struct {
        const Definition& def;
        const char* column;
        std::string label;
    } labels[] = {
        {form, "kprq", "开票起始日期"}, {form, "cd", "产地"}, {form, "dh", "电话"},
        {form, "bz", "备注"}, {grid, "fpsyzs", "发票剩余张数"}, {grid, "yh_mc", ""},
    };
    for (const auto& c : labels) EXPECT_EQ(field_label(c.def, c.column), c.label) << c.column;
    const std::pair<int, std::string> refusals[] = {
        {1, "开票起始日期不能接受“2026-13-45”，请重新输入！"},
        {5, "口令不能接受“********”，请重新输入！"},  // never the typed password
        {6, "发票代码不能接受“12345”，请重新输入！"},
    };
    for (const auto& [column, message] : refusals) {
        const std::string typed = column == 1 ? "20261345" : column == 5 ? "secret!!" : "12345";
        EXPECT_EQ(refusal_text(form, column, typed), message) << column;
    }
    EXPECT_EQ(refusal_text(grid, 2, "x"), "此项不能接受“x”，请重新输入！");
}

// A text the field cannot take: the runtime says so, naming the field, unless the window's
// itemerror answered; the field keeps the focus with the text selected for typing over.
TEST_F(DwTest, ARefusedTextIsReportedAndKeepsTheFocusSelected) {
    rt::ui::HeadlessDesktop desk;
    rt::ui::Desktop* previous = rt::ui::install_desktop(&desk);
    EntryWindow w;
    w.dw_show.InsertRow(0);
    ASSERT_EQ(w.set_focus(&w.dw_show), 1);
    ASSERT_EQ(w.dw_show.SetColumn("kprq"), 1);
    const std::string box =
        "box 出错信息 | 开票日期不能接受“2026-13-99”，请重新输入！ | stop | OK | OK (default)";
    struct Case {
        const char* how;
        std::function<void()> leave;
    } cases[] = {
        {"Tab", [&] { w.key(rt::ui::Key::Tab); }},
        {"Shift+Tab", [&] { w.key(rt::ui::Key::Tab, {true}); }},
        {"a click on a button", [&] { w.cb_print.click(); }},
        // the window's own code, in the handler of another operator action
        {"SetColumn", [&] {
             rt::ui::EventScope scope;
             w.dw_show.SetColumn("ghdw");
         }},
    };
    int printed = 0;
    w.cb_print.clicked = [&] { ++printed; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        desk.clear_lines();
        type(w.dw_show, "20261399");
        c.leave();
        EXPECT_EQ(desk.lines(), std::vector<std::string>{box});
        EXPECT_EQ(w.focused(), &w.dw_show);
        EXPECT_EQ(w.dw_show.GetColumnName(), "kprq");
        EXPECT_TRUE(w.dw_show.edit_selected());
        EXPECT_EQ(w.dw_show.GetText(), "20261399");
    }
    EXPECT_EQ(printed, 0);

    // Typed over, the field lets the focus go.
    type(w.dw_show, "20261231");
    w.key(rt::ui::Key::Tab);
    EXPECT_EQ(w.dw_show.GetItem(1, "kprq"), Value(*DateTime::parse("2026-12-31")));
    EXPECT_EQ(w.focused(), &w.cb_print);

    // The window's itemerror answering 1 says it itself; 0 leaves it to the runtime.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        w.dw_show.itemerror = [&](long, const std::string&, const std::string&) { return answer; };
        ASSERT_EQ(w.set_focus(&w.dw_show), 1);
        ASSERT_EQ(w.dw_show.SetColumn("kprq"), 1);
        desk.clear_lines();
        w.dw_show.SetText("20261399");
        EXPECT_EQ(w.dw_show.AcceptText(), -1);
        EXPECT_EQ(desk.lines().size(), answer == 1 ? 0u : 1u);
        EXPECT_TRUE(w.dw_show.edit_selected());
        type(w.dw_show, "20261231");
        ASSERT_EQ(w.dw_show.AcceptText(), 1);
    }

    // A text on its way (the window accepts it at every key) is not refused aloud: "-" of "-5".
    w.dw_show.itemerror = nullptr;
    ASSERT_EQ(w.dw_show.SetColumn("jshj"), 1);
    w.dw_show.editchanged = [&](long, const std::string&, const std::string&) { w.dw_show.AcceptText(); };
    desk.clear_lines();
    type(w.dw_show, "-5");
    EXPECT_TRUE(desk.lines().empty());
    EXPECT_EQ(w.dw_show.GetText(), "-5");
    EXPECT_EQ(w.dw_show.GetItem(1, "jshj"), Value(Decimal(-500, 2)));
    rt::ui::install_desktop(previous);
}

// Entering the field by the window's focus, Tab and Shift-Tab from another control, or a
// click: its text is selected, so the first key replaces it.
TEST_F(DwTest, FieldEnteredThroughTheWindowIsSelected) {
    EntryWindow w;
    auto& dw = w.dw_show;
    dw.InsertRow(0);
    dw.SetItem(1, "ghdw", "李四");
    dw.SetItem(1, "jshj", Decimal(0, 2));
    dw.SetItem(1, "kprq", *DateTime::parse("2024-03-05"));
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* column;
        const char* text;
    } cases[] = {
        {"the focus comes back", [&] { w.set_focus(&w.cb_print); w.set_focus(&dw); }, "ghdw", "xy"},
        {"SetColumn, then the focus",
         [&] { w.set_focus(&w.cb_print); dw.SetColumn("jshj"); w.set_focus(&dw); }, "jshj", "0.00"},
        {"Tab from the button", [&] { w.set_focus(&w.cb_print); w.key(ui::Key::Tab); }, "ghdw", "xy"},
        {"Shift-Tab from the button", [&] { w.set_focus(&w.cb_print); w.key(ui::Key::Tab, {true}); },
         "kprq", "20240305"},
        {"a click on another field",
         [&] {
             int x, y;
             ASSERT_TRUE(dw.object_point("jshj", 1, x, y));
             dw.mouse_down(x, y);
         },
         "jshj", "0.00"},
        {"a click from another control on the same field",
         [&] {
             w.set_focus(&w.cb_print);
             int x, y;
             ASSERT_TRUE(dw.object_point("ghdw", 1, x, y));
             dw.mouse_down(x, y);
         },
         "ghdw", "xy"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(w.set_focus(&dw), 1);
        ASSERT_EQ(dw.SetColumn("ghdw"), 1);
        w.type("xy");
        ASSERT_FALSE(dw.edit_selected());
        c.act();
        EXPECT_EQ(w.focused(), &dw) << c.what;
        EXPECT_EQ(dw.GetColumnName(), c.column) << c.what;
        EXPECT_EQ(dw.GetText(), c.text) << c.what;
        EXPECT_TRUE(dw.edit_selected()) << c.what;
        w.type("2");
        EXPECT_EQ(dw.GetText(), "2") << c.what;
        dw.SetText(dw.edit_text_of(1, dw.GetColumn()));  // leave the item as it was
        ASSERT_EQ(dw.AcceptText(), 1);
    }
}

TEST_F(DwTest, UpdateAcceptsThePendingEditFirst) {
    DataWindow buyers("dw_ghdw");
    buyers.SetDataObject("t_buyers");
    buyers.SetTransObject(db);
    buyers.InsertRow(0);
    buyers.SetItem(1, "sfzhm", "1");
    buyers.SetColumn("ghdw");
    buyers.SetText("pending");
    ASSERT_EQ(buyers.Update(), 1);
    EXPECT_EQ(scalar("SELECT ghdw FROM QTCYXXGHDW WHERE sfzhm = '1'"), Value("pending"));
}

// The caret of the edit control. Keys: < Left, > Right, ^ Home, $ End, ~ Backspace, ! Delete;
// every other character is typed. Each case enters the field afresh (its text selected).
TEST(EditCaret, KeySequencesGiveTextCaretAndEvents) {
    static const bool registered = [] {
        dw::Definition d;
        d.name = "t_caret";
        d.style = dw::Style::FreeForm;
        d.table = "T_CARET";
        auto col = [](std::string name, dw::ColumnType type, dw::EditStyle edit, int tab, int y) {
            dw::Column c;
            c.name = std::move(name);
            c.type = type;
            c.edit = std::move(edit);
            c.tab_order = tab;
            c.geom = {100, y, 900, 64};
            return c;
        };
        d.columns = {col("name", dw::ColumnType::chars(80), dw::edit(68), 10, 0),
                     col("short", dw::ColumnType::chars(4), dw::edit(4), 20, 100),
                     col("code", dw::ColumnType::chars(10), dw::mask("##-XX"), 30, 200),
                     col("amount", dw::ColumnType::decimal(2), dw::mask("#,###,###,##0.00"), 40, 300)};
        d.bands = {0, 400, 0, 0};
        EXPECT_EQ(dw::registry().add(std::move(d)), "");
        return true;
    }();
    ASSERT_TRUE(registered);
    struct Case {
        const char* column;
        const char* item;  // nullptr: the item stays null
        const char* keys;
        const char* text;
        std::size_t caret;
        int editchanged;
        bool selected;
    } cases[] = {
        {"name", "李四", "", "李四", 2, 0, true},
        {"name", "李四", "<", "李四", 0, 0, false},  // Left on the selection: to its start
        {"name", "李四", ">", "李四", 2, 0, false},  // Right: to its end
        {"name", "李四", "^", "李四", 0, 0, false},
        {"name", "李四", "$", "李四", 2, 0, false},
        {"name", "李四", "^王", "王李四", 1, 1, false},
        {"name", "李四", "<>五", "李五四", 2, 1, false},
        {"name", "李四", "$<~", "四", 0, 1, false},
        {"name", "李四", "$<!", "李", 1, 1, false},
        {"name", "李四", "^~", "李四", 0, 0, false},  // nothing before the caret
        {"name", "李四", "$!", "李四", 2, 0, false},  // nothing after it
        {"name", "李四", "^!!!", "", 0, 2, false},
        {"name", "李四", "~", "", 0, 1, false},  // the selected text is cleared
        {"name", "李四", "!", "", 0, 1, false},
        {"name", "李四", "王五", "王五", 2, 2, false},  // replaced, then appended
        {"name", "李四", "王五~", "王", 1, 3, false},
        {"name", "李四", "王五<<<", "王五", 0, 2, false},
        {"name", "李四", "王五>", "王五", 2, 2, false},
        {"name", "李四", "<a^b$c", "ba李四c", 5, 3, false},
        {"name", "李四", "<>~王", "王四", 1, 2, false},
        {"name", nullptr, "<~!>", "", 0, 0, false},
        // A byte limit of 4: a character that would pass it is refused wherever it goes.
        {"short", "AB", "<李", "李AB", 1, 1, false},
        {"short", "AB", "<李四", "李AB", 1, 1, false},
        {"short", "AB", ">~<四", "四A", 1, 2, false},
        // "##-XX": the caret moves over the typed characters; an insert or erase inside must
        // leave every character on a position that takes it.
        {"code", "12ab", "x", "12ab", 4, 0, true},     // refused by the first position
        {"code", "12ab", "7", "7", 1, 1, false},
        {"code", "12ab", "^3", "12ab", 0, 0, false},   // the last character would fall off
        {"code", "12ab", "$~", "12a", 3, 1, false},
        {"code", "12ab", "$~<<9", "192a", 2, 2, false},
        {"code", "12ab", "^!", "12ab", 0, 0, false},   // 'a' would move to a digit position
        {"code", "12ab", "$<<<!", "12ab", 1, 0, false},
        {"code", "12ab", "$<!", "12a", 3, 1, false},
        {"code", "12ab", "$<~中", "12中b", 3, 2, false},
        {"code", "12ab", "$<<<x", "12ab", 1, 0, false}, // a letter on a digit position
        // A number mask takes its characters anywhere.
        {"amount", nullptr, "12^3!", "32", 1, 4, false},
        {"amount", nullptr, "5<a", "5", 0, 1, false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.column) + " " + (c.item ? c.item : "null") + " '" + c.keys + "'";
        DataWindow w("dw_caret");
        ASSERT_EQ(w.SetDataObject("t_caret"), 1) << what;
        ASSERT_EQ(w.InsertRow(0), 1) << what;
        if (c.item) {
            ASSERT_EQ(w.SetItem(1, c.column, std::string(c.item)), 1) << what;
        }
        ASSERT_EQ(w.SetColumn(c.column), 1) << what;
        int events = 0;
        std::string last_seen = w.GetText();
        w.editchanged = [&](long, const std::string&, const std::string& data) {
            ++events;
            EXPECT_NE(data, last_seen) << what << ": editchanged without a change";
            last_seen = data;
        };
        for (const std::string& ch : utf8_chars(c.keys)) {
            if (ch == "<") w.key(ui::Key::Left, {});
            else if (ch == ">") w.key(ui::Key::Right, {});
            else if (ch == "^") w.key(ui::Key::Home, {});
            else if (ch == "$") w.key(ui::Key::End, {});
            else if (ch == "~") w.key(ui::Key::Backspace, {});
            else if (ch == "!") w.key(ui::Key::Delete, {});
            else w.type_char(ch);
        }
        EXPECT_EQ(w.GetText(), c.text) << what;
        EXPECT_EQ(w.edit_caret(), c.caret) << what;
        EXPECT_EQ(events, c.editchanged) << what;
        EXPECT_EQ(w.edit_selected(), c.selected) << what;
    }
}

// A front end's click inside the field puts the caret there and drops the selection.
TEST_F(EntryTest, SetEditCaret) {
    dw.InsertRow(0);
    dw.SetItem(1, "ghdw", "购货单位");
    ASSERT_EQ(dw.SetColumn("ghdw"), 1);
    EXPECT_EQ(dw.edit_caret(), 4u);
    EXPECT_EQ(dw.set_edit_caret(5), -1);  // beyond the text
    EXPECT_TRUE(dw.edit_selected());
    ASSERT_EQ(dw.set_edit_caret(2), 1);
    EXPECT_FALSE(dw.edit_selected());
    type(dw, "名");
    EXPECT_EQ(dw.GetText(), "购货名单位");
    EXPECT_EQ(dw.edit_caret(), 3u);
    // SetText and entering the field again put the caret at the end.
    dw.SetText("张");
    EXPECT_EQ(dw.edit_caret(), 1u);
    ASSERT_EQ(dw.AcceptText(), 1);
    ASSERT_EQ(dw.SetColumn("jshj"), 1);
    ASSERT_EQ(dw.SetColumn("ghdw"), 1);
    dw.key(ui::Key::Home, {});
    EXPECT_EQ(dw.edit_caret(), 0u);
    dw.SetItem(1, "ghdw", "李四");
    EXPECT_EQ(dw.edit_caret(), 2u);
}

}  // namespace
}  // namespace dwtest
