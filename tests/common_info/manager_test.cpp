// The manager window: placement, the seller page's mode, binding, tooltips, the host's
// bookkeeping values and closing.
#include "tests/common_info/fixture.h"

#include <algorithm>
#include <optional>

#include "host/globals.h"

namespace citest {
namespace {

using common_info::page_xhdw;

// The expected values fit x = (W - 3520) / 2 - 10 and y = (H - 1796) / 10 - 30, each truncated
// once at the end. For 4571 x 3072 that is 515.5 and 97.6, giving 515 and 97. For 2999 x 2000 it
// is -270.5 and -9.6, giving -270 and -9, where rounding down would give -271 and -10.
TEST_F(ManagerTest, PlacesItselfNearTheTopCentreTruncatingTowardZero) {
    struct Case {
        int px_w, px_h;  // pixels that convert to the units of the example
        int x, y;
    };
    // 4571 x 3072 units; 3530 x 2100 (the -5.5 of 3529 also truncates to -5); 2999 x 2000.
    for (const Case c : {Case{1024, 768, 515, 97}, Case{791, 525, -5, 0}, Case{672, 500, -270, -9}}) {
        // The window reads the screen while it opens, so the size has to be set first, and each
        // case needs a newly opened window.
        desk.set_screen(rt::ui::Size{c.px_w, c.px_h});
        auto& w = open();
        EXPECT_EQ(w.x(), c.x) << c.px_w << "x" << c.px_h;
        EXPECT_EQ(w.y(), c.y) << c.px_w << "x" << c.px_h;
        EXPECT_EQ(w.width(), 3520);
        EXPECT_EQ(w.height(), 1796);
        rt::ui::shutdown_windows();
    }
}

TEST_F(ManagerTest, OpenTellsTheHostAndMarksNothingUnsaved) {
    auto& w = open();
    EXPECT_TRUE(w.is_open());
    EXPECT_TRUE(w.modal());
    EXPECT_EQ(w.title(), "常用信息管理");
    // These two values hold only while the window is open: closing turns them into false and an
    // empty name.
    EXPECT_EQ(host::g().gb_response, std::optional<bool>(true));
    EXPECT_EQ(host::g().gs_windowname, std::optional<std::string>("常用信息管理"));
    EXPECT_TRUE(w.b_save);
    EXPECT_EQ(w.tab_code.selected(), page_xhdw);
    // Pages are numbered from 1, and each grid must be bound to the one shared transaction before
    // it can load or save.
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(w.tab_code.page(i)->dw.transaction(), &host::sqlca()) << "page " << i;
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ManagerTest, UnreadableScreenStopsTheOpenAfterItsMessage) {
    // A screen without a size ends the open early. The window object still exists, so open()
    // returns it, but the steps that bind the grids, add the tooltips and set the host's values
    // have not run.
    desk.set_screen(std::nullopt);
    auto& w = open();
    EXPECT_EQ(boxes(), std::vector<std::string>{"出错信息 | 不能得到环境参数！ | stop | OK | OK (default)"});
    EXPECT_EQ(w.tab_code.tabpage_xhdw.dw.transaction(), nullptr);
    EXPECT_TRUE(w.iuo_tooltip.tools().empty());
    EXPECT_FALSE(host::g().gb_response.has_value());
    // Closing still clears the host's values.
    host::g().gb_response = true;
    // The stopped open left gb_response unset, so it was set to true by hand. The false found
    // afterwards can therefore come only from the close.
    EXPECT_EQ(w.Close(), 1);
    EXPECT_EQ(host::g().gb_response, std::optional<bool>(false));
    EXPECT_EQ(host::g().gs_windowname, std::optional<std::string>(""));
}

// gi_kpdwlx at open chooses the layout (0 only: the own-seller form); at page entry 1 alone
// runs the list entry, every other value the own-seller entry (a blank record in an empty table).
TEST_F(ManagerTest, SellerPageModeAtOpenAndAtEntry) {
    // Layout and entry are separate decisions on the same value. Kind 2 shows both at once: it has
    // the list layout with its four buttons, yet the own-seller entry puts one blank record into
    // the empty table.
    struct Case {
        std::optional<int> kind;
        const char* definition;
        bool own_save_visible;
        long rows_after_entry;
    };
    const Case cases[] = {
        {0, "d_vorel_qtxhdw", true, 1},
        {1, "d_vorel_cyxxxhdw", false, 0},
        {2, "d_vorel_cyxxxhdw", false, 1},
        {std::nullopt, "d_vorel_cyxxxhdw", false, 1},
    };
    for (const auto& c : cases) {
        host::g().gi_kpdwlx = c.kind;
        auto& w = open();
        auto& p = w.tab_code.tabpage_xhdw;
        const std::string label = c.kind ? std::to_string(*c.kind) : "null";
        EXPECT_EQ(p.dw.DataObject(), c.definition) << label;
        EXPECT_EQ(p.cb_zkxhdw_save.visible(), c.own_save_visible) << label;
        for (rt::ui::Button* b : {&p.cb_save, &p.cb_del, &p.cb_add, &p.cb_selectall})
            EXPECT_EQ(b->visible(), !c.own_save_visible) << label << " " << b->name();
        EXPECT_EQ(p.dw.RowCount(), c.rows_after_entry) << label;
        // The blank record is not counted, so the caption reads 0 even in the cases where the grid
        // holds one row.
        EXPECT_EQ(p.gb.text(), "数量：0") << label;
        // Focus goes to the grid when it has a row to edit, otherwise to the add button.
        EXPECT_EQ(focused_name(w), c.rows_after_entry ? "dw_xhdw" : "cb_xhdw_add") << label;
        rt::ui::shutdown_windows();
    }
}

TEST_F(ManagerTest, FirstPageIsEnteredOnceWhenShown) {
    add_seller("110101199001011234");
    // The window is built by hand here because open() would show it before the handler could be
    // wrapped.
    auto window = std::make_unique<w_vorel_cyxxgl>();
    auto* w = window.get();
    int entries = 0;
    auto entry = w->tab_code.selectionchanged;
    // The wrapper counts the call and passes it on to the saved handler. Without that call the
    // page would not load its row and the later checks would fail.
    w->tab_code.selectionchanged = [&](int o, int n) {
        ++entries;
        EXPECT_EQ(n, page_xhdw);
        entry(o, n);
    };
    // Ownership moves to the runtime; w stays usable as long as the window is open.
    ASSERT_EQ(rt::ui::open_window(std::move(window)), w);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(w->tab_code.tabpage_xhdw.dw.RowCount(), 1);
    EXPECT_EQ(w->tab_code.tabpage_xhdw.gb.text(), "数量：1");
    EXPECT_TRUE(boxes().empty());  // never the question
}

TEST_F(ManagerTest, ClosingAsksOnlyWhenTheHostSaysSo) {
    struct Case {
        std::optional<bool> gb_exit;
        std::optional<rt::ui::Answer> answer;
        bool stays_open;
        std::size_t questions;
    };
    // Only true leads to the question; false and null both close at once. Answering No is the one
    // case that keeps the window.
    const Case cases[] = {
        {true, rt::ui::Answer::No, true, 1},
        {true, rt::ui::Answer::Yes, false, 1},
        {false, std::nullopt, false, 0},
        {std::nullopt, std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        host::g().gb_exit = c.gb_exit;
        // The database outlives each pass of the loop, so the seller is inserted on the first pass
        // only.
        if (count("QTCYXXXHDW") == 0) add_seller("110101199001011234");
        auto& w = open();
        // An unsaved edit does not add a question of its own.
        type_into(w.tab_code.tabpage_xhdw.dw, 1, "nsrsbh", "1");
        clear();
        // An answer is queued only where a question is due, so none is left over for a later case.
        if (c.answer) desk.queue_answer(*c.answer);
        w.cb_exit.click();
        EXPECT_EQ(boxes().size(), c.questions);
        if (c.questions) {
            EXPECT_TRUE(boxes()[0].starts_with("提示信息 | 是否退出？ | question | YesNo")) << boxes()[0];
        }
        // A closed window is already freed: ask the open list, not the window.
        const auto still_open = rt::ui::open_windows();
        EXPECT_EQ(std::find(still_open.begin(), still_open.end(), &w) != still_open.end(), c.stays_open);
        if (c.stays_open) {
            // A refused close must leave the host's values as the open set them.
            EXPECT_EQ(host::g().gb_response, std::optional<bool>(true));
            EXPECT_EQ(host::g().gs_windowname, std::optional<std::string>("常用信息管理"));
        } else {
            EXPECT_EQ(host::g().gb_response, std::optional<bool>(false));
            EXPECT_EQ(host::g().gs_windowname, std::optional<std::string>(""));
        }
        rt::ui::shutdown_windows();
    }
}

TEST_F(ManagerTest, TooltipsOfPagesExitAndFivePagesControls) {
    auto& w = open();
    std::vector<std::string> names;
    for (const auto& t : w.iuo_tooltip.tools()) names.push_back(t.control.name + "=" + t.text);
    // Seven pages, the exit button, and five controls on each of five pages make 33. A page with
    // an empty text still takes an entry.
    ASSERT_EQ(names.size(), 7u + 1u + 25u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 9),
              (std::vector<std::string>{
                  "tabpage_xhdw=", "tabpage_administrator=开票员信息管理", "tabpage_ghdw=",
                  "tabpage_cpxh=", "tabpage_cllx=", "tabpage_cd=", "tabpage_fpqsh=",
                  "cb_exit=退出常用信息管理！", "dw_ghdw=查看购货单位（人） 信息！"}));
    // The controls start with the buyers page and end with the administrator page, so their order
    // differs from that of the tabs.
    EXPECT_EQ(names.back(), "cb_administrator_save=保存增加、删除和修改开票员信息！");
    for (const auto& n : names) {
        EXPECT_FALSE(n.starts_with("dw_xhdw") || n.starts_with("cb_xhdw") || n.starts_with("dw_other") ||
                     n.starts_with("cb_other"))
            << n;
    }

    // cb_exit relays only when gs_tooltip is "1".
    for (const std::optional<std::string>& tip : {std::optional<std::string>("0"),
                                                  std::optional<std::string>()}) {
        // A null option counts as off, the same as "0".
        host::g().gs_tooltip = tip;
        w.cb_exit.mouse_move(5, 5);
        EXPECT_EQ(w.iuo_tooltip.current(), nullptr);
    }
    host::g().gs_tooltip = "1";
    w.cb_exit.mouse_move(5, 5);
    ASSERT_NE(w.iuo_tooltip.current(), nullptr);
    EXPECT_EQ(w.iuo_tooltip.current()->text, "退出常用信息管理！");
}

}  // namespace
}  // namespace citest
