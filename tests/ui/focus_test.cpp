// Focus, tab order, keys, radio groups and tab pages.
#include <string>
#include <vector>

#include "runtime/ui/controls.h"
#include "tests/ui/fixture.h"

using namespace rt::ui;
using uitest::UiTest;

namespace {

// A control with inner fields, as a data window has columns: Tab walks its fields first and
// passes the key on after the last one. AcceptText can be made to refuse.
class Fields : public Control {
public:
    Fields(Container& parent, std::string name, int fields)
        : Control(parent, Kind::Other, std::move(name)), m_fields(fields) {}
    bool key(Key k, Mods mods) override {
        if (k == Key::Tab) {
            int next = m_field + (mods.shift ? -1 : 1);
            if (next < 1 || next > m_fields) return false;
            m_field = next;
            return true;
        }
        return Control::key(k, mods);
    }
    void tab_entered(bool backwards) override { m_field = backwards ? m_fields : 1; }
    int AcceptText() override {
        ++accepted;
        return refuse ? -1 : 1;
    }
    int field() const { return m_field; }
    bool refuse = false;
    int accepted = 0;

private:
    int m_fields;
    int m_field = 1;
};

std::vector<std::string> g_log;

void log_focus(Control& c) {
    c.getfocus = [&c] { g_log.push_back("getfocus " + c.name()); };
    c.losefocus = [&c] { g_log.push_back("losefocus " + c.name()); };
}

class w_tabs : public Window {
public:
    w_tabs() : Window("w_tabs") {
        sle_a.set_tab_order(20);
        sle_b.set_tab_order(10);
        st_label.set_tab_order(15);  // static texts never take the focus
        sle_zero.set_tab_order(0);
        cb_disabled.set_tab_order(30);
        cb_disabled.set_enabled(false);
        cb_hidden.set_tab_order(35);
        cb_hidden.set_visible(false);
        tab_1.set_tab_order(40);
        sle_p1.set_tab_order(20);
        dw_p1.set_tab_order(10);
        sle_q1.set_tab_order(10);
        cb_exit.set_tab_order(50);
        for (Control* c : all_controls()) log_focus(*c);
    }

    SingleLineEdit sle_a{*this, "sle_a"};
    SingleLineEdit sle_b{*this, "sle_b"};
    StaticText st_label{*this, "st_label"};
    SingleLineEdit sle_zero{*this, "sle_zero"};
    Button cb_disabled{*this, "cb_disabled"};
    Button cb_hidden{*this, "cb_hidden"};
    Tab tab_1{*this, "tab_1"};
    TabPage tabpage_1{tab_1, "tabpage_1"};
    SingleLineEdit sle_p1{tabpage_1, "sle_p1"};
    Fields dw_p1{tabpage_1, "dw_p1", 3};
    TabPage tabpage_2{tab_1, "tabpage_2"};
    SingleLineEdit sle_q1{tabpage_2, "sle_q1"};
    Button cb_exit{*this, "cb_exit"};
};

std::vector<std::string> names(const std::vector<Control*>& cs) {
    std::vector<std::string> out;
    for (Control* c : cs) out.push_back(c->name());
    return out;
}

}  // namespace

TEST_F(UiTest, TabSequenceFollowsTabOrderAndSelectedPage) {
    auto* w = static_cast<w_tabs*>(open_window(std::make_unique<w_tabs>()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(names(w->tab_sequence()),
              (std::vector<std::string>{"sle_b", "sle_a", "tab_1", "dw_p1", "sle_p1", "cb_exit"}));
    EXPECT_EQ(w->find("sle_q1"), &w->sle_q1);  // names reach into every page
    w->tab_1.SelectTab(2);
    EXPECT_EQ(names(w->tab_sequence()),
              (std::vector<std::string>{"sle_b", "sle_a", "tab_1", "sle_q1", "cb_exit"}));
}

TEST_F(UiTest, TabKeyMovesFocusThroughInnerFieldsAndWraps) {
    g_log.clear();
    auto* w = static_cast<w_tabs*>(open_window(std::make_unique<w_tabs>()));
    // Nobody took the focus in open: the first control of the tab order has it.
    EXPECT_EQ(w->focused(), &w->sle_b);
    EXPECT_EQ(g_log, std::vector<std::string>{"getfocus sle_b"});

    std::vector<std::string> visited;
    auto where = [&] {
        std::string s = w->focused()->name();
        if (w->focused() == &w->dw_p1) s += "." + std::to_string(w->dw_p1.field());
        return s;
    };
    for (int i = 0; i < 8; ++i) {
        w->key(Key::Tab);
        visited.push_back(where());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"sle_a", "tab_1", "dw_p1.1", "dw_p1.2", "dw_p1.3",
                                                 "sle_p1", "cb_exit", "sle_b"}));
    visited.clear();
    for (int i = 0; i < 4; ++i) {
        w->key(Key::Tab, Mods{.shift = true});
        visited.push_back(where());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"cb_exit", "sle_p1", "dw_p1.3", "dw_p1.2"}));

    // "Send the Tab key" to a control is the same move.
    w->sle_a.SetFocus();
    send_key(w->sle_a, Key::Tab);
    EXPECT_EQ(w->focused(), &w->tab_1);
}

TEST_F(UiTest, SetFocusRaisesEventsAndRefusesUnfocusable) {
    auto* w = static_cast<w_tabs*>(open_window(std::make_unique<w_tabs>()));
    g_log.clear();
    EXPECT_EQ(w->sle_zero.SetFocus(), 1);  // tab order 0: not by Tab, but by SetFocus
    EXPECT_EQ(w->sle_zero.SetFocus(), 1);  // already there: no events again
    EXPECT_EQ(w->cb_disabled.SetFocus(), -1);
    EXPECT_EQ(w->cb_hidden.SetFocus(), -1);
    EXPECT_EQ(w->st_label.SetFocus(), -1);
    EXPECT_EQ(w->sle_q1.SetFocus(), -1);  // on a page that is not selected
    EXPECT_EQ(w->focused(), &w->sle_zero);
    EXPECT_EQ(g_log, (std::vector<std::string>{"losefocus sle_b", "getfocus sle_zero"}));

    // Disabling the focused control takes the focus away.
    w->sle_zero.set_enabled(false);
    EXPECT_EQ(w->focused(), nullptr);
}

TEST_F(UiTest, ClickAcceptsPendingEditOfFocusedControlFirst) {
    auto* w = static_cast<w_tabs*>(open_window(std::make_unique<w_tabs>()));
    int clicks = 0;
    w->cb_exit.clicked = [&] { ++clicks; };
    w->dw_p1.SetFocus();

    w->dw_p1.refuse = true;
    w->cb_exit.click();
    EXPECT_EQ(w->dw_p1.accepted, 1);
    EXPECT_EQ(clicks, 0);  // the refused value keeps the focus and loses the click
    EXPECT_EQ(w->focused(), &w->dw_p1);

    w->dw_p1.refuse = false;
    g_log.clear();
    w->cb_exit.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w->focused(), &w->cb_exit);
    EXPECT_EQ(g_log, (std::vector<std::string>{"losefocus dw_p1", "getfocus cb_exit"}));

    // A disabled button takes no click.
    w->cb_exit.set_enabled(false);
    EXPECT_FALSE(w->cb_exit.click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, EnterRaisesEnterEvent) {
    auto* w = static_cast<w_tabs*>(open_window(std::make_unique<w_tabs>()));
    int enters = 0;
    // An Enter-as-Tab handler, as the windows write it.
    w->sle_b.ue_enterkey = [&] {
        ++enters;
        send_key(w->sle_b, Key::Tab);
        return 1;
    };
    w->sle_b.SetFocus();
    w->key(Key::Enter);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(w->focused(), &w->sle_a);
    w->key(Key::Enter);  // no handler on sle_a: nothing moves
    EXPECT_EQ(w->focused(), &w->sle_a);
}

namespace {

class w_radio : public Window {
public:
    w_radio() : Window("w_radio") {
        gb_1.set_geometry(0, 0, 1000, 400);
        rb_1a.set_geometry(50, 50, 300, 60);
        rb_1b.set_geometry(50, 150, 300, 60);
        gb_2.set_geometry(0, 500, 1000, 400);
        rb_2a.set_geometry(50, 550, 300, 60);
        rb_2b.set_geometry(50, 650, 300, 60);
        rb_free_a.set_geometry(1200, 50, 300, 60);
        rb_free_b.set_geometry(1200, 150, 300, 60);
        rb_1a.set_checked(true);
        rb_2a.set_checked(true);
        rb_free_a.set_checked(true);
    }
    GroupBox gb_1{*this, "gb_1"};
    RadioButton rb_1a{*this, "rb_1a"};
    RadioButton rb_1b{*this, "rb_1b"};
    GroupBox gb_2{*this, "gb_2"};
    RadioButton rb_2a{*this, "rb_2a"};
    RadioButton rb_2b{*this, "rb_2b"};
    RadioButton rb_free_a{*this, "rb_free_a"};
    RadioButton rb_free_b{*this, "rb_free_b"};
};

}  // namespace

TEST_F(UiTest, RadioButtonsOneCheckedPerGroup) {
    auto* w = static_cast<w_radio*>(open_window(std::make_unique<w_radio>()));
    int clicked = 0;
    w->rb_1b.clicked = [&] { ++clicked; };
    auto state = [w] {
        std::string s;
        for (RadioButton* r : {&w->rb_1a, &w->rb_1b, &w->rb_2a, &w->rb_2b, &w->rb_free_a, &w->rb_free_b})
            s += r->checked() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(state(), "101010");
    w->rb_1b.click();
    EXPECT_EQ(state(), "011010");
    EXPECT_EQ(clicked, 1);
    w->rb_free_b.click();  // outside any group box: the window's group
    EXPECT_EQ(state(), "011001");
    w->rb_2b.set_checked(true);
    EXPECT_EQ(state(), "010101");
    EXPECT_EQ(w->rb_1a.group().size(), 2u);
}

namespace {

class w_pages : public Window {
public:
    w_pages() : Window("w_pages") {
        tab_code.set_tab_order(10);
        dw_2.set_tab_order(10);
        tab_code.selectionchanging = [this](int o, int n) {
            log.push_back("changing " + std::to_string(o) + "->" + std::to_string(n));
            return veto ? 1 : 0;
        };
        tab_code.selectionchanged = [this](int o, int n) {
            log.push_back("changed " + std::to_string(o) + "->" + std::to_string(n));
        };
    }
    void open() override { log.push_back("open"); }

    Tab tab_code{*this, "tab_code"};
    TabPage tabpage_1{tab_code, "tabpage_1"};
    TabPage tabpage_2{tab_code, "tabpage_2"};
    Fields dw_2{tabpage_2, "dw_2", 2};
    TabPage tabpage_3{tab_code, "tabpage_3"};
    std::vector<std::string> log;
    bool veto = false;
};

}  // namespace

TEST_F(UiTest, TabPagesFirstEntryVetoAndChange) {
    auto* w = static_cast<w_pages*>(open_window(std::make_unique<w_pages>()));
    // The first page is entered once the window is shown, without the question.
    EXPECT_EQ(w->log, (std::vector<std::string>{"open", "changed 0->1"}));
    EXPECT_EQ(w->tab_code.selected(), 1);

    w->log.clear();
    w->tab_code.press(2);
    EXPECT_EQ(w->tab_code.selected(), 2);
    EXPECT_TRUE(w->tabpage_2.effectively_visible());
    EXPECT_FALSE(w->tabpage_1.effectively_visible());
    EXPECT_EQ(w->log, (std::vector<std::string>{"changing 1->2", "changed 1->2"}));
    w->log.clear();
    w->dw_2.SetFocus();

    w->veto = true;
    w->tab_code.press(3);
    EXPECT_EQ(w->tab_code.selected(), 2);  // kept, and nothing entered
    EXPECT_EQ(w->tab_code.SelectTab(3), -1);
    // The press took the focus for the tab control (the page's control accepted first).
    EXPECT_EQ(w->focused(), &w->tab_code);
    EXPECT_EQ(w->dw_2.accepted, 1);

    w->dw_2.SetFocus();
    w->dw_2.refuse = true;
    w->veto = false;
    w->tab_code.press(3);  // the edit on the page is refused: the page stays, no question
    EXPECT_EQ(w->tab_code.selected(), 2);

    w->dw_2.refuse = false;
    w->tab_code.press(3);
    EXPECT_EQ(w->tab_code.selected(), 3);
    EXPECT_EQ(w->log, (std::vector<std::string>{"changing 2->3", "changing 2->3", "changing 2->3",
                                                "changed 2->3"}));
    EXPECT_EQ(w->tab_code.SelectTab(9), -1);
}
