// The desktop session as the program runs it (run_desktop_session): login, main window, then
// the main window closed by its 退出 button or by the title bar. The session must end, so that
// the program ends; a watchdog ends the event loop if it does not.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "app/desktop_seam.h"
#include "app/host_windows.h"
#include "app/vorel_main.h"
#include "desktop/qt_desktop.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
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

namespace {

// vorel started as from the desktop menu (no --script) on the given options; the box it shows
// is read and closed. Returns the exit status.
int start_refused(const std::vector<std::string>& options, QString* title, QString* text, std::string* err) {
    std::vector<std::string> args{"vorel"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    qttest::answer_next_box(QString::fromUtf8("确定"), [=](QMessageBox& box) {
        *title = box.windowTitle();
        *text = box.text();
    });
    ::testing::internal::CaptureStderr();
    const int status = app::vorel_main(int(args.size()), argv.data());
    *err = ::testing::internal::GetCapturedStderr();
    host::sqlca().disconnect();
    host::reset_globals();
    return status;
}

class RefusedStart : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vorel-refused-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "good.ini") << "gb_exit = true\n";
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms(0700), ec);
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

}  // namespace

// A database the program cannot use: the box, titled 出错信息, names the file and gives the
// reason in Chinese; the English line stays on standard error; the status is 1.
TEST_F(RefusedStart, ADatabaseThatCannotBeUsedIsShownInABox) {
    const fs::path real = dir / "real.db";
    {
        rt::Transaction db;
        ASSERT_TRUE(db.connect(real.string())) << db.sql_err_text();
        ASSERT_EQ(db.execute("CREATE TABLE t (k TEXT)"), 0);
    }
    struct Case {
        const char* what;
        std::function<fs::path()> make;
        const char* reason;  // in the box
        const char* line;    // on standard error
    } cases[] = {
        {"hard link",
         [&] {
             fs::create_hard_link(real, dir / "link.db");
             return dir / "link.db";
         },
         "文件有 2 个名字（硬链接）", "the file has 2 names (hard links)"},
        {"a folder", [&] { return dir; }, "它不是一个普通文件", "it is not a regular file"},
        {"path too long",
         [&] {
             fs::path deep = dir;
             while (deep.native().size() <= rt::longest_database_path()) deep /= std::string(200, 'a');
             return deep / "vorel.db";
         },
         "超过数据库所能接受的", "longer than the database engine accepts"},
        {"missing tables", [&] { return real; }, "数据库里没有本系统所需的全部表：缺少表 ", "table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path db = c.make();
        QString title, text;
        std::string err;
        EXPECT_EQ(start_refused({"--db", db.string(), "--settings", (dir / "good.ini").string()}, &title, &text, &err), 1);
        EXPECT_EQ(title, QString::fromUtf8("出错信息"));
        const std::string shown = text.toStdString();
        EXPECT_NE(shown.find("不能使用数据库文件"), std::string::npos) << shown;
        EXPECT_NE(shown.find(db.string()), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        EXPECT_EQ(shown.find("the "), std::string::npos) << shown;
        EXPECT_NE(err.find("vorel: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        fs::remove(dir / "link.db");
    }
    // The long path made no folder on its way.
    EXPECT_FALSE(fs::exists(dir / std::string(200, 'a')));
}

// A settings file named on the command line that cannot be read stops the start before the
// database is made: nothing is left behind but the box and the line.
TEST_F(RefusedStart, ASettingsFileThatCannotBeReadLeavesNoDatabase) {
    fs::create_directories(dir / "settings-folder");
    struct Case {
        const char* what;
        fs::path settings;
        const char* reason;
    } cases[] = {
        {"missing", dir / "missing.ini", "不能读取设置文件：文件或文件夹不存在"},
        {"a folder", dir / "settings-folder", "设置文件是一个文件夹，不是普通文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir / "data";
        QString title, text;
        std::string err;
        EXPECT_EQ(start_refused({"--db", (data / "vorel.db").string(), "--settings", c.settings.string()}, &title,
                                &text, &err),
                  1);
        EXPECT_EQ(title, QString::fromUtf8("出错信息"));
        const std::string shown = text.toStdString();
        EXPECT_NE(shown.find("不能使用设置文件：\n" + c.settings.string()), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        EXPECT_NE(err.find("vorel: " + c.settings.string() + ": "), std::string::npos) << err;
        EXPECT_EQ(err.find("created the database"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(data)) << "the database's folder was made";
    }
}
