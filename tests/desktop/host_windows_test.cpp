// The host program's own windows (first user, login, main menu), driven as an operator would
// through the headless desktop on a fresh in-memory database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host_windows.h"
#include "app/menu.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/headless_desktop.h"

using namespace app;
using rt::ui::Answer;
using rt::ui::EventScope;

namespace {

class HostWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::reset_globals();
        std::string error;
        ASSERT_TRUE(host::open_database(":memory:", &error)) << error;
        register_host_windows();
        rt::ui::install_desktop(&desk);
    }
    void TearDown() override {
        rt::ui::shutdown_windows();
        rt::ui::install_desktop(nullptr);
        host::reset_globals();
    }
    template <class W>
    W& open(const char* class_name) {
        auto* w = dynamic_cast<W*>(rt::ui::Open(class_name));
        EXPECT_NE(w, nullptr) << class_name;
        return *w;
    }
    // The message boxes shown since the last call, as the transcript writes them.
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const std::string& l : desk.lines())
            if (l.rfind("box ", 0) == 0) out.push_back(l);
        desk.clear_lines();
        return out;
    }
    rt::ui::HeadlessDesktop desk;
};

}  // namespace

TEST_F(HostWindowsTest, TheFirstUserIsMadeOnlyFromACompleteForm) {
    auto& w = open<w_host_first_user>("w_host_first_user");
    EXPECT_TRUE(w.sle_id.has_focus());
    EXPECT_TRUE(w.sle_password.password());
    EXPECT_TRUE(w.sle_again.password());
    struct Case {
        const char* id;
        const char* name;
        const char* password;
        const char* again;
        const char* message;
        const rt::ui::Control* focus;
    } cases[] = {
        {"  ", "王开票", "pw", "pw", "用户代码不能为空！", &w.sle_id},
        {"kp01", "", "pw", "pw", "用户名称不能为空！", &w.sle_name},
        {"kp01", "王开票", "", "", "口令不能为空！", &w.sle_password},
        {"kp01", "王开票", "pw1", "pw2", "两次输入的口令不一致，请重新输入！", &w.sle_password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boxes();
        {
            EventScope scope;
            w.sle_id.set_text(c.id);
            w.sle_name.set_text(c.name);
            w.sle_password.set_text(c.password);
            w.sle_again.set_text(c.again);
        }
        w.cb_ok.click();
        EXPECT_EQ(boxes(), std::vector<std::string>{"box 错误信息 | " + std::string(c.message) + " | stop | OK | OK (default)"});
        EXPECT_TRUE(c.focus->has_focus());
        EXPECT_TRUE(w.is_open());
        EXPECT_TRUE(host::needs_first_user());
    }
    // The mismatch emptied both password fields.
    EXPECT_EQ(w.sle_password.text(), "");
    EXPECT_EQ(w.sle_again.text(), "");

    {
        EventScope scope;
        w.sle_id.set_text(" kp01 ");
        w.sle_name.set_text("王开票");
        w.sle_password.set_text("秘密pw");
        w.sle_again.set_text("秘密pw");
    }
    rt::ui::send_key(w.sle_again, rt::ui::Key::Enter);  // Enter in the last field is OK
    EXPECT_EQ(boxes(), std::vector<std::string>{"box 提示信息 | 开票员“王开票”已建立，请登录。 | information | OK | OK (default)"});
    EXPECT_TRUE(rt::ui::open_windows().empty());
    EXPECT_FALSE(host::needs_first_user());
    std::string error;
    EXPECT_TRUE(host::login("kp01", "秘密pw", &error)) << error;
}

// A store that fails is told with the database's reason; the dialog stays open with the id
// and name kept and the passwords emptied, and the retry makes the user.
TEST_F(HostWindowsTest, AFailedStoreOfTheFirstUserIsToldAndCanBeRetried) {
    auto& w = open<w_host_first_user>("w_host_first_user");
    auto fill = [&] {
        EventScope scope;
        w.sle_id.set_text("kp01");
        w.sle_name.set_text("王开票");
        w.sle_password.set_text("pw");
        w.sle_again.set_text("pw");
    };
    fill();
    host::sqlca().faults().fail_statement(2, "disk I/O error");  // the INSERT after the check's read
    w.cb_ok.click();
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "box 出错信息 | 不能建立用户：不能保存用户：数据库文件读写出错（磁盘或文件系统故障），数据没有写入。 | stop | OK | OK (default)"});
    EXPECT_TRUE(w.is_open());
    EXPECT_TRUE(host::needs_first_user());
    EXPECT_EQ(w.sle_id.text(), "kp01");
    EXPECT_EQ(w.sle_name.text(), "王开票");
    EXPECT_EQ(w.sle_password.text(), "");
    EXPECT_EQ(w.sle_again.text(), "");

    host::sqlca().faults().clear();
    fill();
    w.cb_ok.click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"box 提示信息 | 开票员“王开票”已建立，请登录。 | information | OK | OK (default)"});
    EXPECT_FALSE(host::needs_first_user());
}

TEST_F(HostWindowsTest, AWrongPasswordIsToldPlainlyAndTheRightOneLogsIn) {
    ASSERT_TRUE(host::create_first_user("kp01", "王开票", "secret"));
    auto& w = open<w_host_login>("w_host_login");
    EXPECT_TRUE(w.sle_password.password());
    w.type("kp01");
    rt::ui::send_key(w.sle_id, rt::ui::Key::Enter);  // Enter moves on to the password
    EXPECT_TRUE(w.sle_password.has_focus());
    w.type("secreT");
    EXPECT_EQ(w.sle_password.display_text(), "******");
    rt::ui::send_key(w.sle_password, rt::ui::Key::Enter);
    EXPECT_EQ(boxes(), std::vector<std::string>{"box 错误信息 | 用户代码或口令不正确，请重新输入！ | stop | OK | OK (default)"});
    EXPECT_TRUE(w.is_open());
    EXPECT_FALSE(w.logged_in());
    EXPECT_EQ(w.sle_password.text(), "");  // the typed password is not kept
    EXPECT_TRUE(w.sle_password.has_focus());
    EXPECT_FALSE(host::g().gs_yh_id.has_value());

    // An unknown user gets the same answer.
    {
        EventScope scope;
        w.sle_id.set_text("nobody");
        w.sle_password.set_text("secret");
    }
    w.cb_ok.click();
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_FALSE(host::g().gs_yh_id.has_value());

    {
        EventScope scope;
        w.sle_id.set_text("kp01");
        w.sle_password.set_text("secret");
    }
    EventScope keep;  // the closed window stays readable until this scope ends
    w.cb_ok.click();
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(w.logged_in());
    EXPECT_FALSE(w.is_open());
    EXPECT_EQ(host::g().gs_yh_mc.value_or(""), "王开票");
}

TEST_F(HostWindowsTest, TheMainMenuOpensRegisteredWindowsAndShowsTheWorkingContext) {
    // One entry window stands registered; every other entry is disabled.
    class w_stub : public rt::ui::Window {
    public:
        w_stub() : Window("w_vorel_kprcx") {}
    };
    rt::ui::windows().add("w_vorel_kprcx", [] { return std::make_unique<w_stub>(); });
    auto& g = host::g();
    g.gs_yh_mc = "王开票";
    g.gs_xhdw_mc = "长春汽车贸易有限公司";
    g.gs_jddm = "122010800111";
    g.gs_jdhm = "00000003";
    g.gs_fpzzhm = "00000010";
    g.gi_kyzs = 8;

    auto& w = open<w_host_main>("w_host_main");
    ASSERT_EQ(w.entries.size(), menu_entries().size());
    for (std::size_t i = 0; i < w.entries.size(); ++i) {
        SCOPED_TRACE(menu_entries()[i].window_class);
        EXPECT_EQ(w.entries[i]->text(), menu_entries()[i].label);
        EXPECT_EQ(w.entries[i]->enabled(), rt::ui::windows().contains(menu_entries()[i].window_class));
    }
    EXPECT_EQ(w.st_status.text(),
              "开票员：王开票    销货单位：长春汽车贸易有限公司    当前发票段：122010800111  00000003–00000010，剩余 8 张");

    rt::ui::Button* kprcx = nullptr;
    for (auto& b : w.entries)
        if (b->name() == "cb_w_vorel_kprcx") kprcx = b.get();
    ASSERT_NE(kprcx, nullptr);
    EXPECT_TRUE(kprcx->enabled());
    // The window opened changed the range meanwhile: the status follows.
    g.gs_jdhm = "00000004";
    g.gi_kyzs = 7;
    kprcx->click();
    EXPECT_EQ(rt::ui::active_window()->class_name(), "w_vorel_kprcx");
    EXPECT_NE(w.st_status.text().find("00000004–00000010，剩余 7 张"), std::string::npos);
    // Used up: no range is in use, whatever numbers the row still holds.
    g.gs_jdhm = "00000000";
    g.gi_kyzs = 0;
    w.refresh_status();
    EXPECT_EQ(w.st_status.text(),
              "开票员：王开票    销货单位：长春汽车贸易有限公司    当前发票段：无（发票段 122010800111 已用完）");

    // Leaving asks first; No keeps everything open, Yes closes the other windows too.
    bool ended = false;
    w.on_closed = [&] { ended = true; };
    desk.queue_answer(Answer::No);
    w.control_menu_close();
    EXPECT_EQ(rt::ui::open_windows().size(), 2u);
    desk.queue_answer(Answer::Yes);
    w.control_menu_close();
    EXPECT_TRUE(rt::ui::open_windows().empty());
    EXPECT_TRUE(ended);
}
