// Sorting, expressions, Modify/Describe, selection, scrolling and the registry.
#include "tests/dw/fixture.h"

#include <functional>

#include "runtime/ui/headless_desktop.h"

namespace dwtest {
namespace {

using namespace rt;

// Exercises a DataWindow in memory: rows are appended straight into it, then sorted, selected,
// scrolled, edited and described, and the results are compared with literal answers. GridTest
// supplies four small rows whose last jdhm digit names the row, so a whole ordering reads as a
// string such as "4312". Rows are numbered from 1, and row 0 has a special meaning in the
// selection calls. Other tests load their own definition, or register one in the shared registry
// under a name no other test here uses. The print handler and the desktop are shared across tests
// too, so the print test puts them back.
class GridTest : public DwTest {
protected:
    void SetUp() override {
        DwTest::SetUp();
        // The definition must be loaded before rows go in, because append_row takes values by
        // position in column order.
        dw.SetDataObject("t_query");
        // kprq, jddm, jdhm, fpbz, jshj
        add({"2024-03-05 10:00:00", "b", "00000001", "0", Decimal(2000, 2)});
        // Rows 2 and 4 share the jddm value "a" on purpose. They are the pair that shows whether a
        // sort keeps equal keys in their earlier order.
        add({"2024-03-05 09:00:00", "a", "00000002", "1", Decimal(10000, 2)});
        add({Value(), "C", "00000003", "2", Decimal(-300, 2)});
        add({"2023-12-31 23:59:59.999999", "a", "00000004", "0", Value()});
    }
    void add(std::vector<Value> v) {
        // Only text is parsed into a DateTime. The null in row 3 is not text, so it stays null and
        // tests how an empty date sorts and displays.
        if (v[0].is_text()) v[0] = *DateTime::parse(v[0].text());
        dw.append_row(std::move(v), ItemStatus::NotModified);
    }
    std::string order() const {
        std::string s;
        // jdhm is eight characters long, so substr(7) leaves the last digit: "00000003" adds "3".
        // The optional is dereferenced unchecked, so every row needs a non-null jdhm.
        for (long r = 1; r <= dw.RowCount(); ++r) s += dw.GetItemString(r, "jdhm")->substr(7);
        return s;
    }
    DataWindow dw{"dw_show"};
};

TEST_F(GridTest, SortsByTheColumnTypeStableWithNullFirst) {
    struct Case {
        const char* criteria;
        const char* order;
    } cases[] = {
        {"jshj A", "4312"},        // by number: -3.00 < 20.00 < 100.00 (as text "100" < "20"); null first
        {"jshj D", "2134"},
        {"kprq A", "3421"},        // by date and time
        {"jddm a", "3241"},        // text by bytes: "C" < "a" < "b"; equal keys keep their order
        {"jddm D, jdhm D", "1423"},
        {"JDDM A,KPRQ D", "3241"},  // names without regard to case
        {"jddm", "3241"},           // ascending by default
    };
    for (const auto& c : cases) {
        // This first call only proves that the criteria are accepted. The next SetSort replaces
        // them, which is why they are set again after the reset sort.
        ASSERT_EQ(dw.SetSort(c.criteria), 1) << c.criteria;
        // Start from the same order each time.
        ASSERT_EQ(dw.SetSort("jdhm A"), 1);
        // Sorting by the unique jdhm restores 1234. Without it the order left by the previous case
        // would decide ties: after "jshj A" row 4 stands before row 2, and "jddm a" would then
        // give 3421 instead of 3241.
        dw.Sort();
        ASSERT_EQ(dw.SetSort(c.criteria), 1);
        ASSERT_EQ(dw.Sort(), 1);
        EXPECT_EQ(order(), c.order) << c.criteria;
    }
}

// Chinese text sorts as GBK orders it (pinyin for the common characters), ASCII before it,
// with one key and with several, and characters GBK lacks after everything GBK holds.
TEST_F(GridTest, TextSortsInGbkOrder) {
    dw.Reset();
    const char* names[] = {"张三", "李四", "王五", "赵六", "阿明", "Li Si", "😀", "阿", "li", ""};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "0000000%zu", i);
        // The date and amount are the same in every row and the names all differ, so the second
        // sort key never decides. The one-key and several-key criteria must therefore agree.
        add({"2024-03-05 10:00:00", names[i], number, "0", Decimal(100, 2)});
    }
    auto names_in_order = [&] {
        std::string s;
        for (long r = 1; r <= dw.RowCount(); ++r) s += *dw.GetItemString(r, "jddm") + "|";
        return s;
    };
    const std::string ascending = "|Li Si|li|阿|阿明|李四|王五|张三|赵六|😀|";
    for (const char* criteria : {"jddm A", "jddm A, jdhm A", "jddm A, kprq D"}) {
        ASSERT_EQ(dw.SetSort("jdhm A"), 1);
        dw.Sort();
        ASSERT_EQ(dw.SetSort(criteria), 1);
        ASSERT_EQ(dw.Sort(), 1);
        EXPECT_EQ(names_in_order(), ascending) << criteria;
    }
    // No reset sort is needed here: without equal names, the starting order cannot affect the
    // result.
    for (const char* criteria : {"jddm D", "jddm D, jdhm A"}) {
        ASSERT_EQ(dw.SetSort(criteria), 1);
        ASSERT_EQ(dw.Sort(), 1);
        EXPECT_EQ(names_in_order(), "😀|赵六|张三|王五|李四|阿明|阿|li|Li Si||") << criteria;
    }
}

// A refused SetSort also stops the earlier "jshj D" from being used: the following Sort returns -1
// and moves nothing. One bad key refuses the whole list, as in "jshj A, nosuch D".
TEST_F(GridTest, RefusedSortTextKeepsTheOrder) {
    dw.SetSort("jshj D");
    dw.Sort();
    ASSERT_EQ(order(), "2134");
    for (const char* bad : {"t A", "dw_sh D", "jshj X", "", "jshj A, nosuch D", "jshj A B"}) {
        EXPECT_EQ(dw.SetSort(bad), -1) << bad;
        EXPECT_EQ(dw.Sort(), -1) << bad;
        EXPECT_EQ(order(), "2134") << bad;
    }
}

TEST_F(GridTest, GetrowFollowsTheDisplayedOrderAndSumAllRows) {
    dw.SetSort("jshj D");
    dw.Sort();
    for (long r = 1; r <= dw.RowCount(); ++r) {
        // compute_1 is the row's position on display, not a number that travels with the row.
        // After this sort, position 1 holds jdhm 00000002.
        EXPECT_EQ(dw.GetItem(r, "compute_1"), Value(r));
        EXPECT_EQ(dw.display_text(r, "compute_1"), std::to_string(r));
    }
    // 100.00 + 20.00 - 3.00 = 117.00, held as 11700 with two decimals. The null amount adds
    // nothing and does not make the sum null.
    EXPECT_EQ(dw.GetItem(1, "total"), Value(Decimal(11700, 2)));
    dw.SetItem(1, "jshj", Decimal(0, 2));
    // The total is worked out from current values: setting the 100.00 in row 1 to zero leaves
    // 20.00 - 3.00 = 17.00.
    EXPECT_EQ(dw.GetItem(1, "total"), Value(Decimal(1700, 2)));
    EXPECT_EQ(dw.display_text(2, "jshj"), "20.00");
    // Position 4 is the row with the null amount. Its time is a microsecond before midnight, and
    // the date shown must not round up to 2024-01-01.
    EXPECT_EQ(dw.display_text(4, "kprq"), "2023-12-31");
    EXPECT_EQ(dw.display_text(3, "kprq"), "");
}

TEST(DisplayTextTest, ADateTypedThroughAMaskShowsAsTheMaskWritesIt) {
    dw::Definition d;
    d.name = "t_mask_date";
    d.style = dw::Style::FreeForm;
    for (const char* name : {"masked", "plain"}) {
        dw::Column c;
        c.name = name;
        c.type = dw::ColumnType::datetime();
        // The name is wrapped in std::string so that the characters are compared. Two plain const
        // char pointers would be compared by address.
        c.edit = std::string(name) == "masked" ? dw::mask("yyyy-mm-dd") : dw::edit();
        d.columns.push_back(c);
    }
    // An empty string from add means the definition was accepted; otherwise it returns a reason.
    // The definition is moved in, so d is not used afterwards.
    ASSERT_EQ(dw::registry().add(std::move(d)), "");
    DataWindow dw{"dw_query"};
    dw.SetDataObject("t_mask_date");
    const Value when = *DateTime::parse("2026-12-27 09:30:00");
    dw.append_row({when, when}, ItemStatus::NotModified);
    EXPECT_EQ(dw.display_text(1, "masked"), "2026-12-27");
    EXPECT_NE(dw.display_text(1, "plain").find("09:30"), std::string::npos);  // no mask: the time too
}

TEST(ScrollTest, AFormTallerThanItsControlScrollsToTheTopOfItsRow) {
    dw::Definition d;
    d.name = "t_tall_form";
    d.style = dw::Style::FreeForm;
    d.bands.detail = 2000;
    dw::Column c;
    c.name = "code";
    c.type = dw::ColumnType::chars(10);
    // The column ends at 1976, just inside the 2000-high detail band, so it lies far below the
    // first 1000 units the control can show.
    c.geom = {0, 1900, 400, 76};
    d.columns.push_back(c);
    ASSERT_EQ(dw::registry().add(std::move(d)), "");
    DataWindow dw{"dw_show"};
    dw.set_geometry(0, 0, 2000, 1000);
    dw.SetDataObject("t_tall_form");
    dw.append_row({Value("a")}, ItemStatus::NotModified);
    dw.append_row({Value("b")}, ItemStatus::NotModified);
    EXPECT_EQ(dw.ScrollToRow(1), 1);
    EXPECT_EQ(dw.vertical_scroll(), 0);
    EXPECT_EQ(dw.ScrollToRow(2), 1);
    // Row 2 covers 2000 to 4000. Aligning its bottom with the control would give 3000 and hide the
    // start of the form, so a row that cannot fit is aligned by its top.
    EXPECT_EQ(dw.vertical_scroll(), 2000);  // the second row's first line at the top
}

TEST_F(GridTest, CurrentRowStaysWithItsRowAcrossASort) {
    dw.SetRow(2);  // jdhm 00000002
    dw.SetSort("jdhm D");
    dw.Sort();
    // Descending jdhm gives 4321, which puts the row that was second in third place. The current
    // row number follows the record.
    EXPECT_EQ(dw.GetRow(), 3);
    EXPECT_EQ(dw.GetItemString(dw.GetRow(), "jdhm"), "00000002");
}

TEST_F(GridTest, SelectionIsIndependentOfTheCurrentRow) {
    dw.SelectRow(2, true);
    dw.SelectRow(4, true);
    EXPECT_EQ(dw.GetRow(), 1);
    // GetSelectedRow looks for the first selected row after the one given, so a loop starts at 0
    // and passes each result back in. It returns 0 when no more are selected.
    EXPECT_EQ(dw.GetSelectedRow(0), 2);
    EXPECT_EQ(dw.GetSelectedRow(2), 4);
    EXPECT_EQ(dw.GetSelectedRow(4), 0);
    // Row 0 addresses all rows at once, here to clear the selection and below to set it.
    dw.SelectRow(0, false);
    EXPECT_EQ(dw.GetSelectedRow(0), 0);
    dw.SelectRow(0, true);
    for (long r = 1; r <= 4; ++r) EXPECT_TRUE(dw.IsSelected(r));
    dw.DeleteRow(1);
    // The former second row moves up to position 1 and keeps its own selection mark.
    EXPECT_TRUE(dw.IsSelected(1));
    EXPECT_EQ(dw.SelectRow(9, true), -1);
}

TEST_F(GridTest, ScrollPositionsClamp) {
    dw.set_geometry(0, 0, 1000, 200);  // header 80 + 4 rows of 84 + summary 84 = 500
    dw.set_vertical_scroll(9999999);
    // The furthest scroll is the content height less the control height: 500 - 200 = 300.
    EXPECT_EQ(dw.vertical_scroll(), 300);
    // The offset counts from the first detail row, with the header left out. Rows 1 to 3 cover 0
    // to 252 and row 4 covers 252 to 336, so 300 falls in row 4.
    EXPECT_EQ(dw.first_visible_row(), 4);
    dw.set_horizontal_scroll(0);
    EXPECT_EQ(dw.horizontal_scroll(), 0);
    dw.set_horizontal_scroll(-5);
    EXPECT_EQ(dw.horizontal_scroll(), 0);
    // Modify clamps as the setter does and still reports success, so Describe returns the position
    // reached, not the one asked for. The two literals join into one string, and the blank at the
    // end of the first separates the assignments.
    EXPECT_EQ(dw.Modify("DataWindow.VerticalScrollPosition=9999999 "
                        "DataWindow.HorizontalScrollPosition=0"),
              "");
    EXPECT_EQ(dw.Describe("DataWindow.VerticalScrollPosition"), "300");
    dw.ScrollToRow(1);
    EXPECT_EQ(dw.vertical_scroll(), 0);
}

TEST_F(DwTest, TextSortComparesBeyondTheFirstBytesAndKeepsEqualRowsInOrder) {
    DataWindow dw("dw_ghdw");
    dw.SetDataObject("t_buyers");
    const std::vector<std::pair<const char*, Value>> rows = {
        {"1", "北京市海淀区甲公司"}, {"2", "北京市海淀区甲"}, {"3", Value()}, {"4", "北京"},
        {"5", "北京市海淀区乙"},     {"6", ""},              {"7", "北京市海淀区甲"}};
    for (const auto& [id, name] : rows) dw.append_row({id, name}, ItemStatus::NotModified);
    auto ids = [&] {
        std::string s;
        for (long r = 1; r <= dw.RowCount(); ++r) s += *dw.GetItemString(r, "sfzhm");
        return s;
    };
    ASSERT_EQ(dw.SetSort("ghdw A"), 1);
    ASSERT_EQ(dw.Sort(), 1);
    EXPECT_EQ(ids(), "3642715");  // GBK: 甲 (BC D7) before 乙 (D2 D2); 2 before 7 as before
    // Puts row 2 back before row 7 by id, so the descending sort starts from a known order for its
    // equal pair.
    dw.SetSort("sfzhm A");
    dw.Sort();
    ASSERT_EQ(dw.SetSort("ghdw D"), 1);
    ASSERT_EQ(dw.Sort(), 1);
    // Descending is not simply the ascending result reversed: that would give 5172463. Rows 2 and
    // 7 are equal, so they keep their order in both directions.
    EXPECT_EQ(ids(), "5127463");
}

// ---- Expressions ---------------------------------------------------------------------------------

TEST_F(DwTest, ColourAndVisibilityExpressionsFollowEdits) {
    DataWindow dw("dw_other");
    dw.SetDataObject("t_ranges");
    dw.append_row({"1", "00000001", "00000100", "00000001", Decimal(100, 0), Decimal(100, 0), "0"},
                  ItemStatus::NotModified);
    const DwObjectState* jddm = dw.object("jddm");
    const DwObjectState* xzbz = dw.object("xzbz");
    ASSERT_TRUE(jddm && xzbz);
    // A variable named dw does not hide the namespace here, because name lookup before :: ignores
    // variables.
    EXPECT_EQ(dw.object_background(*jddm, 1), dw::kWhite);
    EXPECT_TRUE(dw.object_visible(*xzbz, 1));
    EXPECT_TRUE(dw.column_editable(7, 1));

    dw.SetColumn("kyzs");
    dw.SetText("0");
    // SetText only fills the edit. The expressions read the stored value, so the 0 must be
    // accepted before the colour, visibility and editability change.
    ASSERT_EQ(dw.AcceptText(), 1);
    EXPECT_EQ(dw.object_background(*jddm, 1), kLightBlue);
    EXPECT_FALSE(dw.object_visible(*xzbz, 1));
    EXPECT_FALSE(dw.column_editable(7, 1));

    dw.SetItem(1, "kyzs", Value());  // empty counts as not used up
    EXPECT_EQ(dw.object_background(*jddm, 1), dw::kWhite);
    EXPECT_TRUE(dw.object_visible(*xzbz, 1));
}

// ---- Modify and Describe -------------------------------------------------------------------------

TEST_F(DwTest, ModifyWithTabsAndBlanksThenDescribe) {
    DataWindow dw("dw_print");
    dw.SetDataObject("t_entry");
    ASSERT_EQ(dw.Modify("GHDW.Y\t\t= 816  GHDW.Height\t= 104  "), "");
    // Describe answers in the order asked, one value per line, and ignores the case of names. X
    // and width were not assigned and keep the values of the definition.
    EXPECT_EQ(dw.Describe("ghdw.y ghdw.height GHDW.X ghdw.width"), "816\n104\n567\n1125");
    ASSERT_EQ(dw.Modify("ghdw.Y=840 ghdw.HEIGHT=64"), "");
    EXPECT_EQ(dw.Describe("ghdw.y\tghdw.height"), "840\n64");

    // Inside a quoted value, ~' stands for a literal quote, so the stored text is a 'b' c without
    // the tildes.
    EXPECT_EQ(dw.Modify("ghdw_t.Border=5 ghdw_t.text='a ~'b~' c' ghdw_t.Color=255 ghdw.visible=0"), "");
    EXPECT_EQ(dw.Describe("ghdw_t.border ghdw_t.text ghdw_t.color ghdw.visible ghdw.type ghdw_t.type"),
              "5\na 'b' c\n255\n0\ncolumn\ntext");
}

// Modify is all or nothing. In "ghdw.y=1 nosuch.y=2" the first assignment is valid by itself, yet
// y must still read 840 afterwards.
TEST_F(DwTest, ModifyRefusingAnyAssignmentChangesNothing) {
    DataWindow dw("dw_print");
    dw.SetDataObject("t_entry");
    for (const char* bad : {"ghdw.y=1 nosuch.y=2", "ghdw.y=1 ghdw.nosuch=2", "ghdw.y=abc",
                            "ghdw.y", "ghdw.visible=2", "ghdw.text='x'", "ghdw_t.text='open"}) {
        EXPECT_NE(dw.Modify(bad), "") << bad;
        EXPECT_EQ(dw.Describe("ghdw.y ghdw.visible ghdw_t.text"), "840\n1\n购货单位（人）") << bad;
    }
    // Describe marks each request it cannot answer with "!" and carries on, so three bad requests
    // give three marks. An object name without a property is one of them.
    EXPECT_EQ(dw.Describe("nosuch.y ghdw.nosuch ghdw"), "!\n!\n!");
}

TEST_F(DwTest, TextObjectTextFromDataGoesThroughTheDirectSetter) {
    DataWindow dw("dw_show");
    dw.SetDataObject("t_entry");
    std::string data = "12' t_jddm.y=5 '";  // would be commands if pasted into Modify
    ASSERT_EQ(dw.SetObjectText("t_jddm", data), 1);
    // The whole string, quotes included, comes back as the text, and y is still 100 rather than
    // the 5 named inside it.
    EXPECT_EQ(dw.Describe("t_jddm.text t_jddm.y"), data + "\n100");
    EXPECT_EQ(dw.SetObjectText("ghdw", "x"), -1);  // a column is not a text object
}

TEST(DwRegistry, SharedByNameAndChecked) {
    dw::Definition d;
    d.name = "d_vorel_reg_test";
    d.table = "QTCYXXCD";
    dw::Column c;
    c.name = "cd";
    c.type = dw::ColumnType::chars(80);
    d.columns = {c};
    d.update = {"QTCYXXCD", {"nosuch"}, {"cd"}};
    EXPECT_NE(dw::registry().add(d), "");  // a key that is no column
    EXPECT_EQ(dw::registry().find("d_vorel_reg_test"), nullptr);
    // Key names match columns without regard to case, so "CD" finds cd. That leaves the undeclared
    // argument as the only reason for the next refusal.
    d.update.keys = {"CD"};
    d.where = dw::eq(dw::col("cd"), dw::arg("as_cd"));
    EXPECT_NE(dw::registry().add(d), "");  // an argument not declared
    d.arguments = {{"as_cd", dw::ArgType::Text}};
    EXPECT_EQ(dw::registry().add(d), "");
    auto found = dw::registry().find("D_VOREL_REG_TEST");
    ASSERT_NE(found, nullptr);
    // Column indexes count from 0, unlike row numbers. Both this lookup and find ignore case.
    EXPECT_EQ(found->column_index("Cd"), 0);
    // The registry outlives the test, so the entry is taken out again.
    EXPECT_TRUE(dw::registry().remove("d_vorel_reg_test"));
}

// Printing goes through the handler the print library installs. Without one (the library
// dropped from the program) Print() says so in a box instead of failing silently.
TEST_F(DwTest, PrintWithoutAHandlerSaysSoAndWithOneAcceptsFirst) {
    rt::ui::HeadlessDesktop desk;
    // The call returns the desktop that was in place. It has to be restored before desk goes out
    // of scope, or the program would keep a pointer to a destroyed object.
    rt::ui::Desktop* previous = rt::ui::install_desktop(&desk);
    DataWindow::set_print_handler(nullptr);
    EXPECT_FALSE(DataWindow::print_handler_installed());
    DataWindow buyers("dw_ghdw");
    buyers.SetDataObject("t_buyers");
    buyers.InsertRow(0);
    buyers.SetColumn("ghdw");
    buyers.SetText("pending");
    EXPECT_EQ(buyers.Print(), -1);
    ASSERT_EQ(desk.lines().size(), 1u);
    // rfind with start position 0 can only match at the beginning, so this checks the prefix and
    // leaves the rest of the box text open.
    EXPECT_EQ(desk.lines()[0].rfind("box 出错信息 | 不能打印：本程序的打印功能没有装入", 0), 0u)
        << desk.lines()[0];

    std::string printed;
    DataWindow::set_print_handler([&](DataWindow& d) {
        printed = d.GetItemString(1, "ghdw").value_or("null");
        return 1;
    });
    EXPECT_TRUE(DataWindow::print_handler_installed());
    EXPECT_EQ(buyers.Print(), 1);
    EXPECT_EQ(printed, "pending");  // the pending edit was accepted before the print
    // Still the one line from the first attempt: a print that a handler takes shows no box.
    EXPECT_EQ(desk.lines().size(), 1u);
    // The handler captures the local string by reference, so it must be removed before this
    // function returns.
    DataWindow::set_print_handler(nullptr);
    rt::ui::install_desktop(previous);
}

// An external column is not in the table: the checks keep it out of every place that names a
// table column.
TEST(DwRegistry, ExternalColumnsStayOutOfKeysUpdatableAndWhere) {
    auto base = [] {
        dw::Definition d;
        d.name = "d_vorel_ext_test";
        d.table = "QTCYXXGHDW";
        dw::Column key{.name = "sfzhm", .type = dw::ColumnType::chars(20)};
        dw::Column entry{.name = "entry", .type = dw::ColumnType::chars(20), .external = true};
        d.columns = {key, entry};
        // The argument is declared even though the base has no WHERE, so the cases that add one
        // can fail only because of the external column. An unused argument is accepted.
        d.arguments = {{"as_x", dw::ArgType::Text}};
        d.update = {"QTCYXXGHDW", {"sfzhm"}, {"sfzhm"}};
        return d;
    };
    struct Case {
        const char* what;
        std::function<void(dw::Definition&)> change;
        const char* refused;  // a word of the reason, or nullptr when sound
    } cases[] = {
        {"sound as it is", [](dw::Definition&) {}, nullptr},
        {"external key", [](dw::Definition& d) { d.update.keys = {"ENTRY"}; }, "key column ENTRY is external"},
        {"external updatable", [](dw::Definition& d) { d.update.updatable = {"sfzhm", "entry"}; },
         "updatable column entry is external"},
        {"external in the WHERE",
         [](dw::Definition& d) {
             // The first comparison is valid and the second is not, so the check has to look at
             // every part of the condition.
             d.where = dw::all_of({dw::eq(dw::col("sfzhm"), dw::arg("as_x")),
                                   dw::eq(dw::col("entry"), dw::arg("as_x"))});
         },
         "WHERE names the external column entry"},
        {"every column external", [](dw::Definition& d) {
             d.columns[0].external = true;
             // The update settings are emptied too. Otherwise sfzhm, now external, would still be
             // listed as a key and could be refused for that instead.
             d.update = {};
         }, "every column is external"},
        {"WHERE on a read column", [](dw::Definition& d) { d.where = dw::eq(dw::col("sfzhm"), dw::arg("as_x")); },
         nullptr},
    };
    for (const auto& c : cases) {
        dw::Definition d = base();
        c.change(d);
        std::string err = dw::validate(d);
        if (!c.refused) {
            // Sound definitions are only validated, not added. The name therefore stays free, and
            // find can expect nullptr after each refused case.
            EXPECT_EQ(err, "") << c.what;
        } else {
            EXPECT_NE(err.find(c.refused), std::string::npos) << c.what << ": " << err;
            EXPECT_NE(dw::registry().add(d), "") << c.what;
            EXPECT_EQ(dw::registry().find(d.name), nullptr) << c.what;
        }
    }
}

}  // namespace
}  // namespace dwtest
