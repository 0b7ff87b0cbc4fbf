// The desktop front end of vorel: the Qt desktop installed for the runtime, the host's printer
// dialog and tooltips connected to it, then the host's windows: the first user when there is
// none, the login, and the main window with the menu until it closes.
#include "app/desktop_seam.h"

#ifdef VOREL_HAVE_DESKTOP
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "app/host_windows.h"
#include "desktop/print_painter.h"
#include "desktop/qt_desktop.h"
#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/dw/datawindow.h"
#include "runtime/script/driver.h"
#include "runtime/ui/window.h"

namespace app {

namespace {

// Operator scripts write every print as a PDF beside its listing, painted as on paper.
const bool g_script_pdf = (rt::script::set_pdf_writer([](const rt::print::Document& doc,
                                                         const std::filesystem::path& file) {
                               return desktop::print_to_pdf(doc, file);
                           }),
                           true);

// The tag texts are the tips (a data window: the tag of the object under the mouse), shown
// while the host's tooltip setting is "1".
std::optional<std::string> tag_tip(rt::ui::Control& c, int x, int y) {
    if (host::g().gs_tooltip.value_or("") != "1") return std::nullopt;
    if (auto* dw = dynamic_cast<rt::DataWindow*>(&c)) {
        const rt::DwObject obj = dw->object_at(x, y);
        if (!obj.tag.empty()) return obj.tag;
    }
    if (c.tag().empty()) return std::nullopt;
    return c.tag();
}

// Opens a modal host window and returns what `result` reads from it after it has closed (the
// scope keeps the closed window alive until then).
template <class W>
bool run_modal_window(bool (W::*result)() const) {
    rt::ui::EventScope keep;
    auto owned = std::make_unique<W>();
    W* w = owned.get();
    rt::ui::open_window(std::move(owned));
    return (w->*result)();
}

int run_session() {
    std::string error;
    const bool first = host::needs_first_user(&error);
    if (!error.empty()) {
        rt::ui::MessageBox("出错信息", "不能读取用户信息：" + error, rt::ui::Icon::Stop);
        return 1;
    }
    if (first && !run_modal_window(&w_host_first_user::created)) return 0;
    if (!run_modal_window(&w_host_login::logged_in)) return 0;

    auto* main = static_cast<w_host_main*>(rt::ui::Open("w_host_main"));
    if (!main) return 0;
    // exit(), not quit(): Qt's quit asks every top-level widget to close and gives up when one
    // declines, and the window widgets leave closing to their windows, so the program would go
    // on running with no window. A main window closed before the loop runs needs no loop.
    bool closed = false;
    main->on_closed = [&closed] {
        closed = true;
        QCoreApplication::exit(0);
    };
    if (closed) return 0;
    QCoreApplication::exec();
    return 0;
}

}  // namespace

int run_desktop(const Options& options, int argc, char** argv) {
    (void)options;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorel"));
    return run_desktop_session();
}

void show_start_refusal(const std::string& text, int argc, char** argv) {
    std::optional<QApplication> made;
    if (!QCoreApplication::instance()) {
        // Qt ends the program when it finds no display: the line on standard error is then all.
        const bool display = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
                             !qEnvironmentVariableIsEmpty("DISPLAY") ||
                             !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        if (!display) return;
        made.emplace(argc, argv);
        QApplication::setApplicationName(QStringLiteral("vorel"));
    }
    desktop::QtDesktop desk;
    rt::ui::Desktop* previous = rt::ui::install_desktop(&desk);
    rt::ui::MessageBox("出错信息", text, rt::ui::Icon::Stop);
    rt::ui::install_desktop(previous);
}

int run_desktop_session() {
    (void)g_script_pdf;
    QApplication::setQuitOnLastWindowClosed(false);
    desktop::QtDesktop desk;
    rt::ui::Desktop* previous = rt::ui::install_desktop(&desk);
    host::set_printer_setup_handler([](rt::DataWindow& dw, bool) {
        return rt::ui::desktop().printer_dialog(dw.name()) ? 1 : 0;
    });
    desk.set_tooltip_provider(tag_tip);
    desk.set_activated_hook([](rt::ui::Window& w) {
        if (auto* main = dynamic_cast<w_host_main*>(&w)) main->refresh_status();
    });
    register_host_windows();

    const int status = run_session();

    rt::ui::collect_closed();
    rt::ui::shutdown_windows();
    host::set_printer_setup_handler(nullptr);
    rt::ui::install_desktop(previous);
    return status;
}

}  // namespace app
#endif
