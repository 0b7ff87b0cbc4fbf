/*
 * Builds the window on which the invoice check is tested and a row that passes it. The window's
 * constructor registers the entry and print forms and attaches them to its two data windows; SetUp
 * then installs the recording desktop and fills the row. Tests spoil single columns, run the check
 * and read the recorded message boxes through boxes(). valid_row can be called again within a test
 * to start over, and TearDown removes the shared desktop and clock settings.
 */
#include "tests/checkdata/entry_fixture.h"

#include "issuing/invoice_form.h"
#include "runtime/dw/definition.h"
#include "runtime/text/decimal.h"

namespace checktest {

namespace dw = rt::dw;

namespace {

void register_entry_form() {
    struct Col {
        const char* name;
        dw::ColumnType type;
    };
    // The decimal scales matter to the tests: zzssl has five places, the three amounts have two.
    const Col cols[] = {
        {"jddm", dw::ColumnType::chars(16)},    {"jdhm", dw::ColumnType::chars(10)},
        {"jqbh", dw::ColumnType::chars(20)},    {"kprq", dw::ColumnType::datetime()},
        {"kpsj", dw::ColumnType::datetime()},   {"skm", dw::ColumnType::chars(150)},
        {"ghdw", dw::ColumnType::chars(80)},    {"sfzhm", dw::ColumnType::chars(20)},
        {"xhdwmc", dw::ColumnType::chars(80)},  {"nsrsbh", dw::ColumnType::chars(20)},
        {"zgswjg_mc", dw::ColumnType::chars(80)}, {"zgswjg_dm", dw::ColumnType::chars(20)},
        {"dz", dw::ColumnType::chars(80)},      {"dh", dw::ColumnType::chars(40)},
        {"khyh", dw::ColumnType::chars(80)},    {"zh", dw::ColumnType::chars(40)},
        {"cpxh", dw::ColumnType::chars(80)},    {"cllx", dw::ColumnType::chars(40)},
        {"hgzs", dw::ColumnType::chars(80)},    {"jkzmsh", dw::ColumnType::chars(40)},
        {"cd", dw::ColumnType::chars(80)},      {"sjdh", dw::ColumnType::chars(40)},
        {"fdjhm", dw::ColumnType::chars(80)},   {"cjhm", dw::ColumnType::chars(40)},
        {"cjfy", dw::ColumnType::decimal(2)},   {"zzssl", dw::ColumnType::decimal(5)},
        {"zzsse", dw::ColumnType::decimal(2)},  {"jshj", dw::ColumnType::decimal(2)},
        {"bz", dw::ColumnType::chars(200)},     {"shdw", dw::ColumnType::chars(80)},
        {"kpr", dw::ColumnType::chars(40)},     {"fpbz", dw::ColumnType::chars(1)},
        {"dw", dw::ColumnType::chars(100)},     {"xcrs", dw::ColumnType::chars(100)},
    };
    dw::Definition d;
    d.name = entry_form;
    d.style = dw::Style::FreeForm;
    int tab = 10;
    for (const Col& c : cols) {
        dw::Column col;
        col.name = c.name;
        col.type = c.type;
        // `tab` drives both the tab order and the position: 10 gives y = 4, 20 gives 84, 30 gives
        // 164.
        col.tab_order = tab;
        // One field a line: a field the operator can see, so that the cursor can go there.
        col.geom = {20, 4 + (tab / 10 - 1) * 80, 1000, 76};
        tab += 10;
        d.columns.push_back(col);
    }
    // Tall enough for all fields: 34 columns give 2724, and the last field ends at 2720.
    d.bands.detail = 4 + int(std::size(cols)) * 80;
    // add returns an empty text on success, otherwise the reason, which the assertion prints.
    ASSERT_EQ(dw::registry().add(d), "");
}

}  // namespace

// Both forms are registered before SetDataObject names them.
EntryWindow::EntryWindow() : rt::ui::Window("w_test_entry") {
    register_entry_form();
    issuing::register_invoice_form();
    dw_show.SetDataObject(entry_form);
    dw_print.SetDataObject(issuing::invoice_form_name);
    dw_show.set_tab_order(10);
    cb_exit.set_tab_order(20);
}

void EntryTest::SetUp() {
    rt::ui::install_desktop(&desk);
    // Stops here with a clear message if the print form's name was not resolved, before a test
    // fails for a less obvious reason.
    ASSERT_NE(w.dw_print.definition(), nullptr) << "d_vorel_invoice is not registered";
    valid_row();
}

// Reset first, so that a repeated call leaves one row, not two. The amounts agree with each other:
// 100.00 at a rate of 0.17000 gives 17.00 tax and 117.00 in total.
void EntryTest::valid_row() {
    w.dw_show.Reset();
    ASSERT_EQ(w.dw_show.InsertRow(0), 1);
    // A sale that passes every rule.
    set("jddm", "144001100001");
    set("jdhm", "00000005");
    set("jqbh", "");
    set("kprq", *rt::DateTime::make(2024, 3, 5));
    set("kpsj", *rt::DateTime::make(2024, 3, 5, 9, 30));
    set("ghdw", "北京远航物流有限公司");
    set("sfzhm", "110101199001011234");
    set("cllx", "轿车");
    set("cpxh", "星河SV7180");
    set("cd", "上海");
    set("hgzs", "WAC0123456789");
    set("jkzmsh", "");
    set("sjdh", "");
    set("fdjhm", "AB123456");
    set("cjhm", "LSVAB4180E2012345");
    set("jshj", rt::Decimal(11700, 2));
    set("xhdwmc", "青山汽车贸易有限公司");
    set("nsrsbh", "110108700000123");
    set("dz", "北京市海淀区长青路8号");
    set("dh", "010-62345678");
    set("khyh", "工商银行长青路支行");
    set("zh", "0200001234567890123");
    set("zgswjg_mc", "海淀区税务局");
    set("zgswjg_dm", "1110108");
    set("zzssl", rt::Decimal(17000, 5));
    set("zzsse", rt::Decimal(1700, 2));
    set("cjfy", rt::Decimal(10000, 2));
    set("dw", "1.5");
    set("xcrs", "5");
    set("kpr", "张三");
    set("fpbz", "0");
    set("bz", "备注不上票");
    // A known start for cursor and focus: the tests recognise a cursor failure by both having left
    // these places.
    w.dw_show.SetColumn("bz");
    w.set_focus(&w.cb_exit);
}

void EntryTest::TearDown() {
    // The windows are closed while the desktop is still installed; after that the pointer to this
    // fixture's `desk` is withdrawn, since the object ends with the test. The last call releases a
    // clock that a test may have fixed.
    rt::ui::shutdown_windows();
    rt::ui::install_desktop(nullptr);
    rt::DateTime::fix_clock(std::nullopt);
}

// Returns only the message boxes, but clears the other recorded lines as well, so a second call
// reports just what happened since.
std::vector<std::string> EntryTest::boxes() {
    std::vector<std::string> out;
    for (const auto& line : desk.lines())
        if (line.rfind("box ", 0) == 0) out.push_back(line);
    desk.clear_lines();
    return out;
}

}  // namespace checktest
