// Opening, placement, closing and modal windows through the headless desktop.
#include <optional>
#include <string>
#include <vector>

#include "runtime/ui/controls.h"
#include "tests/ui/fixture.h"

using namespace rt::ui;
using uitest::UiTest;

namespace {

// Global, so that the close event can still be read after the window that logged it has been
// destroyed. Tests clear it before the step they look at.
std::vector<std::string> g_events;

// The manager-sized window: places itself in open, asks before closing when asked to.
class w_sized : public Window {
public:
    // The handlers are set here but run later: constructor when the window opens, before its open
    // event; clicked goes through Close and so through closequery.
    explicit w_sized(int width = 3520, int height = 1796) : Window("w_sized") {
        set_geometry(100, 100, width, height);
        cb_exit.clicked = [this] { Close(); };
        cb_exit.constructor = [] { g_events.push_back("constructor cb_exit"); };
    }
    void open() override {
        // The parameter is optional; a missing one is logged under a marker of its own, so that it
        // can be told from an empty text.
        g_events.push_back("open " + message().StringParm.value_or("<null>"));
        placed = place_window_or_report(*this);
    }
    // Asks only when gb_exit is true; false and null both let the window close without a question.
    int closequery() override { return exit_question(gb_exit); }
    void close() override { g_events.push_back("close event"); }

    Button cb_exit{*this, "cb_exit"};
    std::optional<bool> gb_exit;
    bool placed = false;
};

}  // namespace

TEST_F(UiTest, PlacementFollowsScreenSize) {
    struct Case { int px_w, px_h, win_w, win_h, x, y; };
    // 1024 x 768 px = 4571 x 3072 units; 791 x 525 px = 3530 x 2100; 672 x 500 px = 2999 x 2000;
    // 1053 x 550 px = 4700 x 2200.
    const Case cases[] = {
        {1024, 768, 3520, 1796, 515, 97},
        {791, 525, 3520, 1796, -5, 0},     // -5.5 and 0.4 truncated toward zero
        {672, 500, 3520, 1796, -270, -9},  // -270.5 and -9.6
        {1053, 550, 3301, 1740, 689, 16},
    };
    for (const Case& c : cases) {
        desk.set_screen(Size{c.px_w, c.px_h});
        auto* w = static_cast<w_sized*>(open_window(std::make_unique<w_sized>(c.win_w, c.win_h)));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->placed);
        EXPECT_EQ(w->x(), c.x) << c.px_w << "x" << c.px_h;
        EXPECT_EQ(w->y(), c.y) << c.px_w << "x" << c.px_h;
        shutdown_windows();
    }
}

TEST_F(UiTest, UnitConversionTruncates) {
    EXPECT_EQ(PixelsToUnits(1024, Axis::Horizontal), 4571);
    EXPECT_EQ(PixelsToUnits(791, Axis::Horizontal), 3530);  // 3530.9: rounding would give -4 above
    EXPECT_EQ(PixelsToUnits(672, Axis::Horizontal), 2999);
    EXPECT_EQ(PixelsToUnits(525, Axis::Vertical), 2100);
    EXPECT_EQ(UnitsToPixels(4571, Axis::Horizontal), 1024);
    EXPECT_EQ(UnitsToPixels(3529, Axis::Horizontal), 790);
    // Four units to a pixel vertically: 2103 / 4 = 525.75, cut to 525.
    EXPECT_EQ(UnitsToPixels(2103, Axis::Vertical), 525);
}

// The failure shows a box and returns false, but does not stop the opening; 100, 100 is the place
// the constructor gave.
TEST_F(UiTest, ScreenFailureReportsAndLeavesWindowWhereItWas) {
    desk.set_screen(std::nullopt);
    auto* w = static_cast<w_sized*>(open_window(std::make_unique<w_sized>()));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->placed);
    EXPECT_EQ(w->x(), 100);
    EXPECT_EQ(w->y(), 100);
    EXPECT_EQ(desk.lines().back(), "box 出错信息 | 不能得到环境参数！ | stop | OK | OK (default)");
}

TEST_F(UiTest, OpenByClassNameWithParameter) {
    // Open finds a window class by its name through this registry; the entry is a factory that
    // builds the object on opening.
    windows().add("w_sized", [] { return std::make_unique<w_sized>(); });
    g_events.clear();
    Window* w = Open("w_sized", "310000000001 00000005");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->class_name(), "w_sized");
    EXPECT_TRUE(w->is_open());
    EXPECT_EQ(active_window(), w);
    // Constructors of controls before the window's open, which sees the parameter.
    EXPECT_EQ(g_events, (std::vector<std::string>{"constructor cb_exit", "open 310000000001 00000005"}));
    EXPECT_EQ(desk.lines().front(), "open w_sized");

    g_events.clear();
    // A second window of the same class opens beside the first, hence two open windows at the end;
    // the unknown name adds none.
    ASSERT_NE(Open("w_sized"), nullptr);
    EXPECT_EQ(g_events.back(), "open <null>");  // no parameter: null, not the previous one

    EXPECT_EQ(Open("w_no_such_window"), nullptr);
    EXPECT_EQ(open_windows().size(), 2u);
}

// The question has No as its default button, so a case without a queued answer stays open. Unless
// gb_exit is true, no box appears at all.
TEST_F(UiTest, CloseQueryWithExitFlag) {
    struct Case {
        std::optional<bool> gb_exit;
        std::optional<Answer> answer;
        bool stays_open;
        const char* box;  // nullptr: no question
    };
    const Case cases[] = {
        {true, Answer::No, true, "box 提示信息 | 是否退出？ | question | YesNo | No"},
        {true, Answer::Yes, false, "box 提示信息 | 是否退出？ | question | YesNo | Yes"},
        {true, std::nullopt, true, "box 提示信息 | 是否退出？ | question | YesNo | No (default)"},
        {false, std::nullopt, false, nullptr},
        {std::nullopt, std::nullopt, false, nullptr},
    };
    for (const Case& c : cases) {
        auto* w = static_cast<w_sized*>(open_window(std::make_unique<w_sized>()));
        ASSERT_NE(w, nullptr);
        w->gb_exit = c.gb_exit;
        if (c.answer) desk.queue_answer(*c.answer);
        // After the opening, so that its line and events are not among those expected below.
        desk.clear_lines();
        g_events.clear();
        w->cb_exit.click();  // the button closes through closequery
        // A closed window is destroyed once the click is over: ask the runtime, not w.
        EXPECT_EQ(open_windows().size(), c.stays_open ? 1u : 0u);
        std::vector<std::string> expected;
        if (c.box) expected.push_back(c.box);
        if (!c.stays_open) expected.push_back("close w_sized");
        EXPECT_EQ(desk.lines(), expected);
        EXPECT_EQ(g_events.empty(), c.stays_open);  // the close event only when it closed
        // Removes a window that stayed open, which would spoil the count of open windows in the
        // next case.
        shutdown_windows();
    }
}

// Both ways return -1 and leave the window open when the answer is No; after a Yes,
// control_menu_close gives 1.
TEST_F(UiTest, ControlMenuAndCodeCloseAlsoAsk) {
    auto* w = static_cast<w_sized*>(open_window(std::make_unique<w_sized>()));
    w->gb_exit = true;
    desk.queue_answer(Answer::No);
    EXPECT_EQ(w->control_menu_close(), -1);
    EXPECT_TRUE(w->is_open());
    desk.queue_answer(Answer::No);
    EXPECT_EQ(w->Close(), -1);
    EXPECT_TRUE(w->is_open());
    // No is also the default of this box, so only the emptied queue proves that both calls really
    // asked.
    EXPECT_EQ(desk.pending_answers(), 0u);
    desk.queue_answer(Answer::Yes);
    EXPECT_EQ(w->control_menu_close(), 1);
    EXPECT_TRUE(open_windows().empty());
}

namespace {

// Counts the living w_other and w_self_closing objects, up in the constructors and down in the
// destructors, to show when a closed window is really destroyed.
int g_alive = 0;

class w_other : public Window {
public:
    w_other() : Window("w_other") { ++g_alive; }
    ~w_other() override { --g_alive; }
};

// Closes itself in a handler, keeps using its members, then opens another window.
class w_self_closing : public Window {
public:
    w_self_closing() : Window("w_self_closing") {
        ++g_alive;
        cb_next.clicked = [this] {
            // From here the window counts as closed, but its object stays until the click is over;
            // otherwise the lines below would touch destroyed members.
            Close();
            closed_in_handler = !is_open();
            alive_after_close = g_alive;
            cb_next.set_text("still here");  // the object is still alive
            other = Open("w_other");
            st_info.set_text(other ? "opened" : "not opened");
        };
    }
    ~w_self_closing() override { --g_alive; }

    Button cb_next{*this, "cb_next"};
    StaticText st_info{*this, "st_info"};
    Window* other = nullptr;
    bool closed_in_handler = false;
    int alive_after_close = 0;
};

}  // namespace

TEST_F(UiTest, WindowClosingItselfInHandlerThenOpeningAnother) {
    windows().add("w_other", [] { return std::make_unique<w_other>(); });
    g_alive = 0;
    auto* w = static_cast<w_self_closing*>(open_window(std::make_unique<w_self_closing>()));
    ASSERT_NE(w, nullptr);
    bool closed_in_handler = false;
    int alive_in_handler = 0;
    Window* other = nullptr;
    // Wraps the window's own handler, copied into inner before the assignment replaces it. The
    // results go out to locals while the handler runs, since w must not be read once the click has
    // destroyed the window.
    w->cb_next.clicked = [w, inner = w->cb_next.clicked, &closed_in_handler, &alive_in_handler, &other] {
        inner();
        closed_in_handler = w->closed_in_handler;
        alive_in_handler = w->alive_after_close;
        other = w->other;
    };
    desk.clear_lines();
    EXPECT_TRUE(w->cb_next.click());
    EXPECT_TRUE(closed_in_handler);
    EXPECT_EQ(alive_in_handler, 1);  // not destroyed while its handler ran
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(g_alive, 1);  // destroyed once the click was over; the other one lives
    EXPECT_EQ(open_windows(), std::vector<Window*>{other});
    EXPECT_EQ(active_window(), other);
    EXPECT_EQ(desk.lines(), (std::vector<std::string>{"close w_self_closing", "open w_other"}));
}

TEST_F(UiTest, WindowClosingInOpenReturnsNull) {
    struct w_cancel : Window {
        w_cancel() : Window("w_cancel") {}
        void open() override {
            // OK is button 1, so Cancel closes the window inside its own open event; the caller
            // then gets null instead of a pointer to a closed window.
            if (MessageBox("提示", "继续？", Icon::Question, Buttons::OKCancel, 1) != 1) Close();
        }
    };
    desk.queue_answer(Answer::Cancel);
    EXPECT_EQ(open_window(std::make_unique<w_cancel>()), nullptr);
    EXPECT_TRUE(open_windows().empty());
    EXPECT_EQ(desk.lines(), (std::vector<std::string>{"open w_cancel",
                                                      "box 提示 | 继续？ | question | OKCancel | Cancel",
                                                      "close w_cancel"}));
}

namespace {

class w_modal : public Window {
public:
    w_modal() : Window("w_modal") {
        // Makes Open wait: it comes back to its caller after the modal driver has run, if there is
        // one.
        set_modal(true);
        cb_exit.clicked = [this] { Close(); };
    }
    Button cb_exit{*this, "cb_exit"};
};

class w_opener : public Window {
public:
    w_opener() : Window("w_opener") {
        cb_manage.clicked = [this] {
            result = Open("w_modal");
            after_modal = true;
        };
    }
    Button cb_manage{*this, "cb_manage"};
    // Starts as a pointer that is not null and is never followed, so that a null afterwards proves
    // Open returned it.
    Window* result = reinterpret_cast<Window*>(1);
    bool after_modal = false;
};

}  // namespace

TEST_F(UiTest, ModalOpenReturnsAfterTheWindowClosed) {
    windows().add("w_modal", [] { return std::make_unique<w_modal>(); });
    auto* opener = static_cast<w_opener*>(open_window(std::make_unique<w_opener>()));
    bool opener_waited = false;
    // Plays the operator while the modal window is open. Open waits for it, so after_modal must
    // still be false here.
    desk.modal_driver = [&](Window& modal) {
        // The handler that opened it has not gone on yet.
        opener_waited = !opener->after_modal;
        EXPECT_EQ(active_window(), &modal);
        static_cast<Button*>(modal.find("cb_exit"))->click();
    };
    opener->cb_manage.click();
    EXPECT_TRUE(opener_waited);
    EXPECT_TRUE(opener->after_modal);
    EXPECT_EQ(opener->result, nullptr);  // closed by then
    EXPECT_EQ(active_window(), opener);
    EXPECT_EQ(desk.lines(), (std::vector<std::string>{"open w_opener", "open w_modal", "close w_modal"}));

    // Nothing drives it: the open returns with the window still open.
    desk.modal_driver = nullptr;
    opener->cb_manage.click();
    ASSERT_NE(opener->result, nullptr);
    EXPECT_TRUE(opener->result->is_open());
}

namespace {

// Opens the modal window from its own open event, after locking its button, as a window does
// that finds nothing to work on and sends the operator to the manager.
class w_locked_opener : public Window {
public:
    w_locked_opener() : Window("w_locked_opener") { cb_exit.set_tab_order(10); }
    // The Open of w_modal runs nested in this open event, so the button is locked before the modal
    // window appears, and after_modal is set once it has closed.
    void open() override {
        cb_work.set_enabled(false);
        cb_exit.SetFocus();
        Open("w_modal");
        after_modal = true;
    }
    Button cb_work{*this, "cb_work"};
    Button cb_exit{*this, "cb_exit"};
    bool after_modal = false;
};

}  // namespace

TEST_F(UiTest, AWindowOpenedFromAnotherOnesOpenEventAppearsBesideIt) {
    windows().add("w_modal", [] { return std::make_unique<w_modal>(); });
    windows().add("w_locked_opener", [] { return std::make_unique<w_locked_opener>(); });
    Window* opener = nullptr;
    bool opener_shown = false, opener_locked = false;
    desk.modal_driver = [&](Window& modal) {
        // Open has not returned the opener yet, so it is looked up by its class name among the
        // open windows.
        for (Window* w : open_windows())
            if (w->class_name() == "w_locked_opener") opener = w;
        ASSERT_NE(opener, nullptr);
        // The opener must already be visible although its open event is still running.
        opener_shown = opener->visible();
        opener_locked = !static_cast<Button*>(opener->find("cb_work"))->enabled();
        EXPECT_TRUE(modal.visible());
        static_cast<Button*>(modal.find("cb_exit"))->click();
    };
    Window* w = Open("w_locked_opener");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(opener_shown);
    EXPECT_TRUE(opener_locked);
    EXPECT_TRUE(static_cast<w_locked_opener*>(w)->after_modal);
    EXPECT_TRUE(w->visible());
    // The focus set in the open event is still there after the modal window came and went.
    EXPECT_EQ(w->focused(), w->find("cb_exit"));
}
