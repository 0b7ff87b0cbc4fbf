/*
 * Builds the host's windows in code and ties their buttons to the session and the menu. The
 * first-user and login windows keep their outcome in a flag set just before Close(), which the
 * opener reads once the window has closed; leaving by the exit button keeps it false. The main
 * window makes its boxes and buttons from the menu model and rebuilds its status line from the
 * globals. Opening a window by name needs register_host_windows() to have run first.
 */
#include "app/host_windows.h"

#include <memory>

#include "app/menu.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/text/strings.h"

namespace app {

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

void label(rt::ui::StaticText& t, std::string text, int x, int y, int w, int h = 84) {
    t.set_text(std::move(text));
    t.set_geometry(x, y, w, h);
}

// Gaining the focus selects the content, so after a refusal the user can type over the old entry
// at once.
void field(rt::ui::SingleLineEdit& e, int x, int y, int w, int tab_order, std::size_t limit,
           bool password = false) {
    e.set_geometry(x, y, w, 84);
    e.set_tab_order(tab_order);
    e.set_limit(limit);
    e.set_password(password);
    e.set_select_all_on_focus(true);
    e.set_background_color(rt::ui::colors::white);
}

// The fixed 340 by 96 is repeated for the exit button of the main window, which is placed by its
// right edge; change both together.
void button(rt::ui::Button& b, std::string text, int x, int y, int tab_order) {
    b.set_text(std::move(text));
    b.set_geometry(x, y, 340, 96);
    b.set_tab_order(tab_order);
}

// Reads null as empty, so status_text needs one test for a global that was never set and one that
// is blank.
std::string text_of(const host::Text& t) { return t.value_or(""); }

}  // namespace

// The flag makes later calls do nothing, so each desktop session in one process can call this
// without adding the classes again.
void register_host_windows() {
    static bool done = false;
    if (done) return;
    done = true;
    rt::ui::windows().add("w_host_first_user", [] { return std::make_unique<w_host_first_user>(); });
    rt::ui::windows().add("w_host_login", [] { return std::make_unique<w_host_login>(); });
    rt::ui::windows().add("w_host_main", [] { return std::make_unique<w_host_main>(); });
    rt::ui::windows().add("w_public_show", [] { return std::make_unique<w_public_show>(); });
}

// ---- First user ---------------------------------------------------------------------------------

w_host_first_user::w_host_first_user()
    : Window("w_host_first_user"),
      st_intro(*this, "st_intro"),
      st_id(*this, "st_id"),
      st_name(*this, "st_name"),
      st_password(*this, "st_password"),
      st_again(*this, "st_again"),
      sle_id(*this, "sle_id"),
      sle_name(*this, "sle_name"),
      sle_password(*this, "sle_password"),
      sle_again(*this, "sle_again"),
      cb_ok(*this, "cb_ok"),
      cb_exit(*this, "cb_exit") {
    set_title("首次使用——建立开票员");
    set_geometry(0, 0, 2200, 1100);
    set_modal(true);
    label(st_intro, "数据库中还没有用户，请建立第一个开票员。", 120, 60, 1960);
    label(st_id, "用户代码：", 120, 200, 500);
    label(st_name, "用户名称：", 120, 320, 500);
    label(st_password, "口　　令：", 120, 440, 500);
    label(st_again, "确认口令：", 120, 560, 500);
    // The limits of 20 for the id and 64 for the password are those of the login window. If they
    // were larger here, a user could be created whose id or password does not fit the login
    // fields.
    field(sle_id, 640, 190, 1200, 10, 20);
    field(sle_name, 640, 310, 1200, 20, 40);
    field(sle_password, 640, 430, 1200, 30, 64, true);
    field(sle_again, 640, 550, 1200, 40, 64, true);
    button(cb_ok, "确定[&O]", 640, 760, 50);
    button(cb_exit, "退出[&X]", 1500, 760, 60);
    cb_ok.clicked = [this] { wf_create(); };
    cb_exit.clicked = [this] { Close(); };
    // Enter in the last field goes through the OK button, so key and mouse share one path into
    // wf_create().
    sle_again.ue_enterkey = [this] {
        cb_ok.click();
        return 1;
    };
}

void w_host_first_user::open() {
    rt::ui::place_window(*this);
    sle_id.SetFocus();
}

// Checks the fields from top to bottom and stops at the first fault, with the window left open. Id
// and name are trimmed, so blanks alone count as empty; the password is used exactly as typed,
// spaces included.
void w_host_first_user::wf_create() {
    const std::string id = rt::trim(sle_id.text());
    const std::string name = rt::trim(sle_name.text());
    // The focus is set after the box has been answered, so the user ends up in the field that
    // needs correcting.
    auto refuse = [](const char* text, rt::ui::SingleLineEdit& where) {
        rt::ui::MessageBox("错误信息", text, Icon::Stop, Buttons::OK, 1);
        where.SetFocus();
    };
    if (id.empty()) return refuse("用户代码不能为空！", sle_id);
    if (name.empty()) return refuse("用户名称不能为空！", sle_name);
    if (sle_password.text().empty()) return refuse("口令不能为空！", sle_password);
    // Both entries are masked, so the user cannot see which one was mistyped; both are emptied and
    // typed again.
    if (sle_password.text() != sle_again.text()) {
        sle_password.set_text("");
        sle_again.set_text("");
        return refuse("两次输入的口令不一致，请重新输入！", sle_password);
    }
    std::string error;
    const bool ok = host::create_first_user(id, name, sle_password.text(), &error);
    // Cleared on success and on failure alike, because the controls live on after Close() until
    // the opener has read created(). The id and name stay for another try.
    sle_password.set_text("");
    sle_again.set_text("");
    if (!ok) {
        rt::ui::MessageBox("出错信息", "不能建立用户：" + error, Icon::Stop, Buttons::OK, 1);
        sle_id.SetFocus();
        return;
    }
    // Must be set before Close(): the opener reads created() afterwards and ends the session if it
    // is false.
    m_created = true;
    rt::ui::MessageBox("提示信息", "开票员“" + name + "”已建立，请登录。", Icon::Information, Buttons::OK, 1);
    Close();
}

// ---- Login ----------------------------------------------------------------------------------------

w_host_login::w_host_login()
    : Window("w_host_login"),
      st_title(*this, "st_title"),
      st_id(*this, "st_id"),
      st_password(*this, "st_password"),
      sle_id(*this, "sle_id"),
      sle_password(*this, "sle_password"),
      cb_ok(*this, "cb_ok"),
      cb_exit(*this, "cb_exit") {
    set_title("用户登录");
    set_geometry(0, 0, 2000, 900);
    set_modal(true);
    label(st_title, "机动车销售统一发票开具系统", 120, 60, 1760, 100);
    st_title.set_alignment(rt::ui::Align::Center);
    st_title.set_font(rt::ui::Font{"宋体", 14, 700});
    label(st_id, "用户代码：", 200, 250, 460);
    label(st_password, "口　　令：", 200, 380, 460);
    field(sle_id, 680, 240, 1000, 10, 20);
    field(sle_password, 680, 370, 1000, 20, 64, true);
    button(cb_ok, "登录[&L]", 560, 580, 30);
    button(cb_exit, "退出[&X]", 1100, 580, 40);
    cb_ok.clicked = [this] { wf_login(); };
    cb_exit.clicked = [this] { Close(); };
    sle_id.ue_enterkey = [this] {
        sle_password.SetFocus();
        return 1;
    };
    // Enter moves from the id to the password and from there presses the login button.
    sle_password.ue_enterkey = [this] {
        cb_ok.click();
        return 1;
    };
}

void w_host_login::open() {
    rt::ui::place_window(*this);
    sle_id.SetFocus();
}

void w_host_login::wf_login() {
    // Trimmed as in wf_create(), so an id typed with a stray blank still matches the one stored
    // there.
    const std::string id = rt::trim(sle_id.text());
    if (id.empty()) {
        rt::ui::MessageBox("错误信息", "请输入用户代码！", Icon::Stop, Buttons::OK, 1);
        sle_id.SetFocus();
        return;
    }
    std::string error;
    const bool ok = host::login(id, sle_password.text(), &error);
    sle_password.set_text("");  // the typed password is not kept
    if (!ok) {
        // Matched against the exact wording that host::login puts in error. If that text changes,
        // a wrong password is reported through the other branch, as user data that could not be
        // read.
        if (error == "wrong user id or password")
            rt::ui::MessageBox("错误信息", "用户代码或口令不正确，请重新输入！", Icon::Stop, Buttons::OK, 1);
        else
            rt::ui::MessageBox("出错信息", "不能读取用户信息：" + error, Icon::Stop, Buttons::OK, 1);
        // The id is kept and the password field is already empty, so only the password has to be
        // typed again.
        sle_password.SetFocus();
        return;
    }
    m_logged_in = true;
    Close();
}

// ---- Main window ------------------------------------------------------------------------------------

w_host_main::w_host_main()
    : Window("w_host_main"), st_status(*this, "st_status"), cb_exit(*this, "cb_exit") {
    set_title("机动车销售统一发票开具系统");
    const auto group_names = menu_groups();
    const int group_w = 1100, gap = 60, left = 80, top = 60, button_h = 96, step = 124;
    // The group with the most entries sets the height of all boxes, so they end on one line. With
    // menu groups of 4, 5 and 3 entries, most is 5 and group_h is 110 + 5 * 124 = 730.
    std::size_t most = 0;
    for (const std::string& g : group_names) {
        std::size_t n = 0;
        for (const MenuEntry& e : menu_entries()) n += e.group == g;
        most = std::max(most, n);
    }
    const int group_h = 110 + int(most) * step;
    int tab_order = 10;
    for (std::size_t gi = 0; gi < group_names.size(); ++gi) {
        // One box per group from left to right, at x 80, 1240 and 2400 for three groups.
        const int gx = left + int(gi) * (group_w + gap);
        auto box = std::make_unique<rt::ui::GroupBox>(*this, "gb_" + std::to_string(gi + 1));
        box->set_text(group_names[gi]);
        box->set_geometry(gx, top, group_w, group_h);
        int row = 0;
        for (const MenuEntry& e : menu_entries()) {
            if (e.group != group_names[gi]) continue;
            auto b = std::make_unique<rt::ui::Button>(*this, "cb_" + e.window_class);
            b->set_text(e.label);
            // row++ hands over the row before counting on, so the first button sits at top + 90 =
            // 150 and the next at 274.
            b->set_geometry(gx + 100, top + 90 + row++ * step, group_w - 200, button_h);
            b->set_tab_order(tab_order);
            // The count runs on across the groups, and the exit button takes the number after the
            // last entry: 130 with twelve entries.
            tab_order += 10;
            // Decided once, while the window is built; refresh_status() does not look at it again,
            // so window classes must be registered before this window is created.
            b->set_enabled(menu_entry_enabled(e));
            // The entry is captured by value, so each button keeps its own. The status line is
            // refreshed after opening because the entry's window may have changed the number
            // range.
            b->clicked = [this, e] {
                open_menu_entry(e);
                refresh_status();
            };
            entries.push_back(std::move(b));
        }
        groups.push_back(std::move(box));
    }
    // Three groups give 160 + 3300 + 120 = 3580. The exit button then starts at x 3160, its right
    // edge level with the last box.
    const int width = left * 2 + int(group_names.size()) * group_w + int(group_names.size() - 1) * gap;
    cb_exit.set_text("退出[&X]");
    cb_exit.set_geometry(width - left - 340, top + group_h + 60, 340, button_h);
    cb_exit.set_tab_order(tab_order);
    cb_exit.clicked = [this] { Close(); };
    st_status.set_geometry(left, top + group_h + 220, width - 2 * left, 84);
    st_status.set_border(true);
    set_geometry(0, 0, width, top + group_h + 420);
}

void w_host_main::open() {
    rt::ui::place_window(*this);
    // The globals are read when the window opens, after the login, and not in the constructor.
    refresh_status();
}

std::string w_host_main::status_text() {
    const host::Globals& g = host::g();
    std::string s = "开票员：" + text_of(g.gs_yh_mc);
    s += "    销货单位：" + (text_of(g.gs_xhdw_mc).empty() ? std::string("（未设置）") : text_of(g.gs_xhdw_mc));
    // Without a range code nothing else about the range is shown. With one, a null count of
    // remaining forms reads as 0 and so falls into the used-up case.
    if (text_of(g.gs_jddm).empty()) {
        s += "    当前发票段：（未设置）";
    } else if (text_of(g.gs_jdhm) == "00000000" || g.gi_kyzs.value_or(0) <= 0) {
        // A range whose forms are all issued is no range in use: its numbers would read as one.
        s += "    当前发票段：无（发票段 " + text_of(g.gs_jddm) + " 已用完）";
    } else {
        s += "    当前发票段：" + text_of(g.gs_jddm) + "  " + text_of(g.gs_jdhm) + "–" +
             text_of(g.gs_fpzzhm) + "，剩余 " + std::to_string(g.gi_kyzs.value_or(0)) + " 张";
    }
    return s;
}

void w_host_main::refresh_status() { st_status.set_text(status_text()); }

// Returning 1 keeps the window open, 0 lets it close. Answer 1 of the box is Yes; any other answer
// stays. is_open() is asked for each window in turn, since closing one may have closed another.
// Windows already closed stay closed when a later one refuses.
int w_host_main::closequery() {
    if (rt::ui::MessageBox("提示信息", "是否退出系统？", Icon::Question, Buttons::YesNo, 2) != 1) return 1;
    // The other windows close first; one that keeps itself open keeps the program open.
    for (rt::ui::Window* w : rt::ui::open_windows())
        if (w != this && w->is_open() && w->Close() != 1) return 1;
    return 0;
}

// The callback is optional: without one the window just closes, and with one the desktop leaves
// its event loop.
void w_host_main::close() {
    if (on_closed) on_closed();
}

// ---- Please wait ----------------------------------------------------------------------------------------

w_public_show::w_public_show() : Window("w_public_show"), st_wait(*this, "st_wait") {
    set_title("请稍候");
    set_geometry(0, 0, 1800, 400);
    // Without the control menu the user is not offered a way to dismiss the notice there; the code
    // that opened it closes it.
    set_control_menu(false);
    label(st_wait, "正在处理数据，请稍候……", 100, 120, 1600, 120);
    st_wait.set_alignment(rt::ui::Align::Center);
}

void w_public_show::open() {
    // In the middle of the screen, above whatever window started the long operation.
    if (auto screen = rt::ui::desktop().screen_size()) {
        // The screen is measured in pixels but Move() and width() work in units, so both sizes are
        // converted before centring.
        const int w = rt::ui::PixelsToUnits(screen->width, rt::ui::Axis::Horizontal);
        const int h = rt::ui::PixelsToUnits(screen->height, rt::ui::Axis::Vertical);
        // On a screen 4000 units wide the left edge is (4000 - 1800) / 2 = 1100. On one narrower
        // than the window the difference is negative, and 0 keeps the top left corner visible.
        Move(std::max(0, (w - width()) / 2), std::max(0, (h - height()) / 2));
    }
}

}  // namespace app
