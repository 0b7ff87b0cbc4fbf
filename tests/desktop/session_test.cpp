// The desktop session as the program runs it (run_desktop_session): login, main window, then
// the main window closed by its 退出 button or by the title bar. The session must end, so that
// the program ends; a watchdog ends the event loop if it does not.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/desktop_seam.h"
#include "app/host_windows.h"
#include "desktop/qt_desktop.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/ui/window.h"
#include "tests/desktop/fixture.h"

namespace {

namespace fs = std::filesystem;

template <class W>
W* open_window_of_class() {
    for (rt::ui::Window* w : rt::ui::open_windows())
        if (auto* found = dynamic_cast<W*>(w)) return found;
    return nullptr;
}

QAbstractButton* button_widget(const rt::ui::Control& c) {
    auto* desk = dynamic_cast<desktop::QtDesktop*>(&rt::ui::desktop());
    return desk ? qobject_cast<QAbstractButton*>(desk->widget_of(c)) : nullptr;
}

class SessionTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        host::reset_globals();
        dir = fs::temp_directory_path() / ("vorel-session-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(host::open_database((dir / "vorel.db").string(), &error)) << error;
        ASSERT_TRUE(host::create_first_user("kp01", "王开票", "pw", &error)) << error;
    }
    void TearDown() override {
        host::reset_globals();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// Logs in through the login window's widgets once it is shown.
void log_in_when_asked() {
    qttest::on_next_modal([](QWidget&) {
        auto* login = open_window_of_class<app::w_host_login>();
        ASSERT_NE(login, nullptr);
        auto* desk = dynamic_cast<desktop::QtDesktop*>(&rt::ui::desktop());
        qttest::type(desk->focus_widget_of(login->sle_id), QStringLiteral("kp01"));
        qttest::type(desk->focus_widget_of(login->sle_password), QStringLiteral("pw"));
        button_widget(login->cb_ok)->click();
    });
}

}  // namespace

TEST_P(SessionTest, TheSessionEndsWhenTheMainWindowCloses) {
    const std::string path = GetParam();
    log_in_when_asked();
    bool main_seen = false;
    // Once the main window is up and the session waits in its event loop (the window is shown,
    // and painted, while it opens: timers run then too): close it by the chosen path, answer 是.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* main = open_window_of_class<app::w_host_main>();
        if (!main || !main->on_closed || QApplication::activeModalWidget()) return;
        closer.stop();
        main_seen = true;
        qttest::answer_next_box(QString::fromUtf8("是(&Y)"));
        auto* desk = dynamic_cast<desktop::QtDesktop*>(&rt::ui::desktop());
        if (path == "button")
            button_widget(main->cb_exit)->click();
        else
            desk->widget_of(*main)->close();  // the title bar's close
    });
    closer.start();
    bool watchdog_fired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdog_fired = true;
        QCoreApplication::exit(99);
    });
    watchdog.start(5000);

    const int status = app::run_desktop_session();

    watchdog.stop();
    EXPECT_TRUE(main_seen);
    EXPECT_FALSE(watchdog_fired) << "the main window closed by the " << path
                                 << " but the event loop went on running";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(rt::ui::open_windows().empty());
}

INSTANTIATE_TEST_SUITE_P(ClosePaths, SessionTest, ::testing::Values("button", "title bar"),
                         [](const auto& info) {
                             return std::string(info.param) == "button" ? std::string("ExitButton")
                                                                        : std::string("TitleBar");
                         });
