// The Qt desktop: the runtime's Desktop interface on Qt 6 Widgets. Every runtime window that
// opens gets a top-level widget that draws it generically (window_widget.h); message boxes,
// the folder and printer dialogs are Qt's; a modal window runs a nested event loop until it
// closes, so that its opener's handler waits in Open. Print jobs go to the printer chosen in the
// printer dialog, or, when a print folder is set (runs without a screen), into PDF files with
// their text listing beside them.
//
// A QApplication must exist before the desktop is made. Install it with rt::ui::install_desktop.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/window_widget.h"
#include "runtime/ui/desktop.h"

class QEventLoop;
class QPrinter;
class QWidget;

namespace desktop {

// Installs Qt's own Chinese catalogue (qtbase) into the application, once, so that the
// printer, file and folder dialogs and their questions speak Chinese; the desktop does it when it
// is made. False, with a note on standard error, when the catalogue is not installed.
bool install_qt_translations();

class QtDesktop : public rt::ui::Desktop {
public:
    QtDesktop();
    ~QtDesktop() override;
    QtDesktop(const QtDesktop&) = delete;
    QtDesktop& operator=(const QtDesktop&) = delete;

    // ---- Desktop ------------------------------------------------------------------------------
    std::optional<rt::ui::Size> screen_size() override;
    int message_box(std::string_view title, std::string_view text, rt::ui::Icon icon,
                    rt::ui::Buttons buttons, int default_button) override;
    std::optional<std::string> folder_dialog(std::string_view title,
                                             std::string_view initial) override;
    bool printer_dialog(std::string_view job) override;
    bool print(const rt::print::Document& doc, std::string_view job) override;
    void window_opened(rt::ui::Window& w) override;
    void window_closed(rt::ui::Window& w) override;
    void window_shown(rt::ui::Window& w, bool visible) override;
    void run_modal(rt::ui::Window& w) override;

    // ---- Printing -----------------------------------------------------------------------------
    // With a folder, every job is written there as NNN-JOB.pdf and NNN-JOB.txt (the listing of
    // the drawn texts) instead of going to the printer. Nullopt: the printer.
    void set_print_folder(std::optional<std::filesystem::path> folder);
    // The PDF files written into the print folder, in order.
    const std::vector<std::filesystem::path>& printed_files() const { return m_printed; }
    // The printer the jobs go to (the one chosen in the last printer dialog).
    QPrinter& printer() { return *m_printer; }

    // ---- Hooks --------------------------------------------------------------------------------
    // The tip shown for the control under the mouse; none without a provider.
    void set_tooltip_provider(decltype(ViewHooks::tooltip) provider) { m_hooks.tooltip = std::move(provider); }
    // Called when the operator activates a window.
    void set_activated_hook(decltype(ViewHooks::activated) hook) { m_hooks.activated = std::move(hook); }

    // ---- The widgets (tests, drivers) -----------------------------------------------------------
    WindowWidget* widget_of(const rt::ui::Window& w) const;
    // The control's widget, and the one that has the keyboard while the control has the focus.
    QWidget* widget_of(const rt::ui::Control& c) const;
    QWidget* focus_widget_of(const rt::ui::Control& c) const;

private:
    QWidget* dialog_parent() const;
    void maybe_screenshot(const rt::ui::Window& w);

    ViewHooks m_hooks;
    std::map<const rt::ui::Window*, QPointer<WindowWidget>> m_widgets;
    std::vector<std::pair<const rt::ui::Window*, QEventLoop*>> m_loops;
    std::unique_ptr<QPrinter> m_printer;
    std::optional<std::filesystem::path> m_print_folder;
    std::vector<std::filesystem::path> m_printed;
    int m_jobs = 0;
    int m_screenshots = 0;
};

}  // namespace desktop
