// The host program's own windows, as plain runtime windows (the same objects the desktop draws
// and a script could drive):
//   w_host_first_user  the first user, when the database has none: id, name, password twice
//   w_host_login       user id and password (masked); a wrong pair is told plainly
//   w_host_main        the host menu of the entry windows, opened by class name (an entry whose
//                      window is not registered is disabled), and a status line with the user,
//                      the seller and the current number range
//   w_public_show      the please-wait window shown while a long operation runs
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace app {

// Registers the four classes above (once).
void register_host_windows();

class w_host_first_user : public rt::ui::Window {
public:
    w_host_first_user();
    void open() override;
    bool created() const { return m_created; }

    rt::ui::StaticText st_intro, st_id, st_name, st_password, st_again;
    rt::ui::SingleLineEdit sle_id, sle_name, sle_password, sle_again;
    rt::ui::Button cb_ok, cb_exit;

private:
    void wf_create();
    bool m_created = false;
};

class w_host_login : public rt::ui::Window {
public:
    w_host_login();
    void open() override;
    bool logged_in() const { return m_logged_in; }

    rt::ui::StaticText st_title, st_id, st_password;
    rt::ui::SingleLineEdit sle_id, sle_password;
    rt::ui::Button cb_ok, cb_exit;

private:
    void wf_login();
    bool m_logged_in = false;
};

class w_host_main : public rt::ui::Window {
public:
    w_host_main();
    void open() override;
    int closequery() override;
    void close() override;

    // The status line from the globals now: user, seller, current range.
    void refresh_status();
    static std::string status_text();

    // Called once the window has closed (the desktop ends the program).
    std::function<void()> on_closed;

    std::vector<std::unique_ptr<rt::ui::GroupBox>> groups;
    std::vector<std::unique_ptr<rt::ui::Button>> entries;  // in menu order
    rt::ui::StaticText st_status;
    rt::ui::Button cb_exit;
};

class w_public_show : public rt::ui::Window {
public:
    w_public_show();
    void open() override;

    rt::ui::StaticText st_wait;
};

}  // namespace app
