// The Qt front end under test: one QApplication for the test program (offscreen platform), a Qt
// desktop installed for each test, and a test window with one control of each kind the windows
// use, whose events are written into a log.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <functional>
#include <string>
#include <vector>

#include "desktop/qt_desktop.h"
#include "runtime/dw/datawindow.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace qttest {

// The window: a button, a single-line edit, an edit mask, a drop-down list box, a free form
// (d_test_qt_form: an edit, a date mask, a code-table list, a list that takes typing and a check
// box) and a grid
// (d_test_qt_grid: code, amount in red when negative, line number computed, headings), two
// radio buttons, a check box and a tab control with two pages.
class w_test_qt : public rt::ui::Window {
public:
    w_test_qt();
    void open() override;
    int closequery() override { return keep_open; }

    rt::ui::Button cb_ok;
    rt::ui::SingleLineEdit sle_name;
    rt::ui::EditMask em_date;
    rt::ui::DropDownListBox ddlb_kind;
    rt::DataWindow dw_form;
    rt::DataWindow dw_grid;
    rt::ui::Button cb_modal;
    rt::ui::RadioButton rb_a, rb_b;
    rt::ui::CheckBox cbx_flag;
    rt::ui::Tab tab_1;
    rt::ui::TabPage tabpage_a, tabpage_b;
    rt::ui::SingleLineEdit sle_page;  // on tabpage_a
    int veto_pages = 0;               // how many page changes selectionchanging refuses

    int keep_open = 0;  // what closequery answers
    std::vector<std::string> log;
    // What cb_ok does when clicked (default: logs "clicked").
    std::function<void()> on_ok;
};

// A modal window closed by its button.
class w_test_modal : public rt::ui::Window {
public:
    w_test_modal();
    rt::ui::Button cb_close;
};

void register_definitions();

class QtTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    w_test_qt& open_test_window();
    // The widget of a control, and the one holding its keyboard.
    QWidget* widget(const rt::ui::Control& c) const { return desk->widget_of(c); }
    QWidget* keys(const rt::ui::Control& c) const { return desk->focus_widget_of(c); }
    static long count(const std::vector<std::string>& log, const std::string& prefix);

    std::unique_ptr<desktop::QtDesktop> desk;
};

// Waits for the next modal widget (a box, a dialog, a modal window) and acts on it. After a few
// seconds without one the test fails and every running event loop is ended.
void on_next_modal(std::function<void(QWidget&)> act);

// Waits for the next modal message box, lets `inspect` look at it and clicks the button with
// that text (an empty text: `inspect` answers it).
void answer_next_box(const QString& button_text, std::function<void(QMessageBox&)> inspect = {});

// Types the text into the widget, one key event per character, as a keyboard (or an input
// method) delivers it.
void type(QWidget* widget, const QString& text);

// Runs `check` once the event loop is running again (inside a modal loop, for instance).
void later(std::function<void()> check, int ms = 30);

}  // namespace qttest
