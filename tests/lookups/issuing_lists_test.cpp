// What the lookup pages save is what a newly opened issuing window offers in its drop-downs.
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "issuing/w_vorel_fpkj.h"
#include "runtime/ui/window.h"
#include "tests/lookups/fixture.h"

namespace lookuptest {
namespace {

class IssuingLists : public LookupTest {};

// Returns the stored values, not the displayed lines; for buyers that is the identifier without
// the name.
std::vector<std::string> offered(w_vorel_fpkj& w, const char* column) {
    std::vector<std::string> out;
    for (const auto& e : w.dw_show.dropdown_entries(column)) out.push_back(e.stored);
    return out;
}

TEST_F(IssuingLists, SavedValuesAreOfferedByANewIssuingWindow) {
    bellhaven_register();
    // This type is in the table before the manager opens, so the type page starts with one row and
    // the typed 轿车 becomes the second.
    exec("INSERT INTO QTCYXXCLLX VALUES ('客车')");
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
         "VALUES ('122010800111', '00000001', '00000010', '00000001', 10, 10, '1')");
    std::string error;
    ASSERT_EQ(host::load_current_range(&error), host::Load::Loaded) << error;

    struct Entry {
        int page;
        std::vector<std::pair<const char*, const char*>> cells;  // column, typed text
    };
    const std::vector<Entry> entries = {
        {common_info::page_ghdw, {{"sfzhm", " 220101199001011234"}, {"ghdw", "张三 "}}},
        {common_info::page_cpxh, {{"cpxh", "一汽大众 FV7160"}}},
        {common_info::page_cllx, {{"cllx", "轿车"}}},
        {common_info::page_cd, {{"cd", "  长春"}}},
    };
    // Only the first page goes through open_page, since that opens a manager. The other pages are
    // selected in the same window, as an operator would do.
    list_page& first = open_page(entries.front().page);
    for (const auto& e : entries) {
        list_page& p = e.page == entries.front().page ? first : *window().tab_code.page(e.page);
        if (&p != &first) window().tab_code.press(e.page);
        ASSERT_EQ(window().tab_code.selected(), e.page);
        click(p.cb_add);
        // The added row is the last one, so RowCount gives its number: 2 on the type page, 1 on
        // the others.
        for (const auto& [column, text] : e.cells) type_into(p.dw, p.dw.RowCount(), column, text);
        click(p.cb_save);
        // The save button going disabled shows that the save went through.
        EXPECT_FALSE(p.cb_save.enabled());
    }
    ASSERT_EQ(window().Close(), 1);
    rt::ui::collect_closed();

    // The answer must be queued before the window opens, because the question comes up during the
    // opening.
    desk.queue_answer(rt::ui::Answer::OK);  // the range in use
    auto* fpkj = dynamic_cast<w_vorel_fpkj*>(rt::ui::Open("w_vorel_fpkj"));
    ASSERT_NE(fpkj, nullptr);
    EXPECT_EQ(offered(*fpkj, "sfzhm"), std::vector<std::string>{"220101199001011234"});
    EXPECT_EQ(offered(*fpkj, "cpxh"), std::vector<std::string>{"一汽大众 FV7160"});
    // The order is checked too: the row inserted at the start, then the one saved from the page.
    EXPECT_EQ(offered(*fpkj, "cllx"), (std::vector<std::string>{"客车", "轿车"}));
    EXPECT_EQ(offered(*fpkj, "cd"), std::vector<std::string>{"长春"});
    // The buyer line shows the identifier padded to 21 characters, then the name.
    const auto lines = fpkj->dw_show.dropdown_entries("sfzhm");
    ASSERT_EQ(lines.size(), 1u);
    // The identifier has 18 characters, so three blanks fill it up to 21. The blanks typed before
    // the identifier and after the name are gone.
    EXPECT_EQ(lines[0].display, "220101199001011234   张三");
}

}  // namespace
}  // namespace lookuptest
