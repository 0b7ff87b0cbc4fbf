// A runtime window drawn by the Qt desktop: what the operator types, tabs and clicks in Qt
// arrives in the model as the same calls the headless desktop makes, and what the model changes
// shows in the widgets.
#include <QImage>
#include <QLabel>
#include <QApplication>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QScreen>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QInputMethodEvent>

#include "desktop/style.h"
#include "runtime/db/transaction.h"
#include "desktop/units.h"
#include "tests/desktop/fixture.h"

using namespace qttest;
using rt::Value;
using rt::ui::EventScope;

namespace {

QLineEdit* line_edit(QWidget* w) { return qobject_cast<QLineEdit*>(w); }

// The grid's painted picture (its viewport) and the pixel in the middle-left of a cell.
QColor cell_pixel(QWidget* grid, int units_x, int units_y) {
    auto* area = qobject_cast<QAbstractScrollArea*>(grid);
    const QImage image = area->viewport()->grab().toImage();
    const auto& s = desktop::screen_scale();
    return image.pixelColor(s.px_x(units_x), s.px_y(units_y));
}

QPoint viewport_point(int units_x, int units_y) {
    const auto& s = desktop::screen_scale();
    return QPoint(s.px_x(units_x), s.px_y(units_y));
}

}  // namespace

TEST_F(QtTest, DrawsEveryControlAtItsLayoutPlaceInTheMappedFonts) {
    auto& w = open_test_window();
    QWidget* top = desk->widget_of(w);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(top->windowTitle(), QString::fromUtf8("测试窗口"));
    const auto& s = desktop::screen_scale();
    EXPECT_EQ(top->size(), QSize(s.px_x(4000), s.px_y(2400)));
    const rt::ui::Control* controls[] = {&w.cb_ok, &w.sle_name, &w.em_date, &w.ddlb_kind, &w.dw_form, &w.dw_grid};
    for (const rt::ui::Control* c : controls) {
        SCOPED_TRACE(c->name());
        ASSERT_NE(widget(*c), nullptr);
        EXPECT_TRUE(widget(*c)->isVisible());
        EXPECT_EQ(widget(*c)->geometry(), s.rect(c->x(), c->y(), c->width(), c->height()));
    }
    // 4571 units are 1024 pixels, 4 vertical units one pixel (at 96 dpi).
    EXPECT_EQ(s.rect(4571, 400, 4571, 84), QRect(s.px_x(4571), s.px_y(400), s.px_x(4571), s.px_y(84)));
    if (s.factor() == 1.0) {
        EXPECT_EQ(s.rect(4571, 400, 4571, 84), QRect(1024, 100, 1024, 21));
    }

    EXPECT_EQ(qobject_cast<QPushButton*>(widget(w.cb_ok))->text(), QString::fromUtf8("确定[&O]"));
    auto* combo = qobject_cast<QComboBox*>(widget(w.ddlb_kind));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QString::fromUtf8("乙类"));
    // The edit mask shows its literals around what was typed.
    EXPECT_EQ(line_edit(widget(w.em_date))->text(), QString::fromUtf8("    -  -  "));

    // The faces resolve to installed fonts: 宋体 to the Song-style CJK font, Courier New and
    // Arial to their metric twins.
    struct Case {
        const char* face;
        const char* family;
    } cases[] = {{"宋体", "AR PL UMing CN"}, {"Courier New", "Liberation Mono"}, {"Arial", "Liberation Sans"}};
    for (const Case& c : cases) {
        rt::ui::Font f;
        f.face = c.face;
        EXPECT_EQ(QFontInfo(desktop::screen_font(f)).family(), QString::fromUtf8(c.family)) << c.face;
    }
    EXPECT_EQ(QFontInfo(widget(w.cb_ok)->font()).family(), QString::fromUtf8("AR PL UMing CN"));

    // The grid paints its rows from the control: row 2's amount is negative, so its colour
    // expression paints that cell red; row 1's stays white.
    const int header = 72, detail = 72;
    EXPECT_EQ(cell_pixel(widget(w.dw_grid), 830, header + detail + 20), QColor(255, 0, 0));
    EXPECT_EQ(cell_pixel(widget(w.dw_grid), 830, header + 20), QColor(Qt::white));
    // A selected row is painted in the selection colour.
    {
        EventScope scope;
        w.dw_grid.SelectRow(3, true);
    }
    EXPECT_EQ(cell_pixel(widget(w.dw_grid), 830, header + 2 * detail + 20),
              QApplication::palette().color(QPalette::Highlight));
}

TEST_F(QtTest, ModelChangesShowInTheWidgets) {
    auto& w = open_test_window();
    EventScope scope;
    w.cb_ok.set_enabled(false);
    EXPECT_FALSE(widget(w.cb_ok)->isEnabled());
    w.cb_ok.set_text("打印[&P]");
    EXPECT_EQ(qobject_cast<QPushButton*>(widget(w.cb_ok))->text(), QString::fromUtf8("打印[&P]"));
    w.cb_ok.Move(100, 2000);
    EXPECT_EQ(widget(w.cb_ok)->geometry(), desktop::screen_scale().rect(100, 2000, 283, 84));
    w.em_date.set_visible(false);
    EXPECT_FALSE(widget(w.em_date)->isVisible());
    w.sle_name.set_text("李四");
    EXPECT_EQ(line_edit(widget(w.sle_name))->text(), QString::fromUtf8("李四"));
    w.sle_name.set_password(true);
    EXPECT_EQ(line_edit(widget(w.sle_name))->text(), QString::fromUtf8("**"));
    w.set_title("新标题");
    EXPECT_EQ(desk->widget_of(w)->windowTitle(), QString::fromUtf8("新标题"));
    // Redrawing switched off holds the changes back; switching it on shows them all at once.
    w.ddlb_kind.SetRedraw(false);
    w.ddlb_kind.AddItem("丙类");
    EXPECT_EQ(qobject_cast<QComboBox*>(widget(w.ddlb_kind))->count(), 2);
    w.ddlb_kind.SetRedraw(true);
    EXPECT_EQ(qobject_cast<QComboBox*>(widget(w.ddlb_kind))->count(), 3);
}

TEST_F(QtTest, EveryKeystrokeRaisesOneEditchanged) {
    auto& w = open_test_window();
    QLineEdit* name = line_edit(keys(w.sle_name));
    ASSERT_NE(name, nullptr);
    type(name, QString::fromUtf8("ab中"));
    EXPECT_EQ(w.sle_name.text(), "ab中");
    EXPECT_EQ(count(w.log, "sle editchanged"), 3);
    // The caret the operator put between the letters is where the model inserts.
    name->setCursorPosition(1);
    type(name, "X");
    EXPECT_EQ(w.sle_name.text(), "aXb中");
    EXPECT_EQ(name->text(), QString::fromUtf8("aXb中"));
    // An input method's composition is only shown; what it commits is typed, once per character.
    name->setCursorPosition(name->text().size());
    const QImage plain = name->grab().toImage();
    {
        QInputMethodEvent composing(QStringLiteral("zhongguo"), {});
        QApplication::sendEvent(name, &composing);
    }
    EXPECT_EQ(w.sle_name.text(), "aXb中");
    EXPECT_EQ(name->text(), QString::fromUtf8("aXb中"));
    EXPECT_EQ(count(w.log, "sle editchanged"), 4);
    EXPECT_NE(name->grab().toImage(), plain);  // the composition is drawn
    {
        QInputMethodEvent committed;
        committed.setCommitString(QString::fromUtf8("国"));
        QApplication::sendEvent(name, &committed);
    }
    EXPECT_EQ(w.sle_name.text(), "aXb中国");
    EXPECT_EQ(count(w.log, "sle editchanged"), 5);
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(w.sle_name.text(), "aXb中");
    name->setCursorPosition(2);

    // Typing goes on at the caret. The limit counts GBK bytes: 5 so far, 10 allowed; the 11th
    // byte is refused without an event.
    type(name, "12");
    EXPECT_EQ(w.sle_name.text(), "aX12b中");
    QTest::keyClick(name, Qt::Key_End);
    type(name, "3456");
    EXPECT_EQ(w.sle_name.text(), "aX12b中345");
    EXPECT_EQ(count(w.log, "sle editchanged"), 11);

    // The edit mask takes digits into its positions and shows them among its literals.
    {
        EventScope scope;
        w.em_date.SetFocus();
    }
    QLineEdit* mask = line_edit(keys(w.em_date));
    type(mask, "2024a0305");
    EXPECT_EQ(w.em_date.text(), "2024-03-05");
    EXPECT_EQ(mask->text(), QString::fromUtf8("2024-03-05"));
    QTest::keyClick(mask, Qt::Key_Backspace);
    EXPECT_EQ(mask->text(), QString::fromUtf8("2024-03-0 "));

    // A data-window field: each key goes to the edit control; the item waits for the field to
    // be left.
    {
        EventScope scope;
        w.dw_form.SetColumn("ghdw");
        w.dw_form.SetFocus();
    }
    QLineEdit* field = line_edit(keys(w.dw_form));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    type(field, QString::fromUtf8("购货单"));
    EXPECT_EQ(count(w.log, "form editchanged"), 3);
    EXPECT_EQ(w.log.back(), "form editchanged 1 ghdw 购货单");
    EXPECT_TRUE(w.dw_form.GetItem(1, "ghdw").is_null());
    field->setCursorPosition(2);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(w.dw_form.GetText(), "购单");
    EXPECT_EQ(count(w.log, "form editchanged"), 4);
    // The editor shows the caret where the control has it; caret keys move both, no event.
    EXPECT_EQ(w.dw_form.edit_caret(), 1);
    EXPECT_EQ(field->cursorPosition(), 1);
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(w.dw_form.edit_caret(), 0);
    EXPECT_EQ(field->cursorPosition(), 0);
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_EQ(w.dw_form.edit_caret(), 2);
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(count(w.log, "form editchanged"), 4);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(w.dw_form.GetItem(1, "ghdw").to_text(), "购单");
    EXPECT_EQ(count(w.log, "form itemchanged"), 1);
    EXPECT_EQ(w.dw_form.GetColumnName(), "kprq");

    // A list that takes typing: the keys go into its edit field, one event each.
    {
        EventScope scope;
        w.dw_form.SetColumn("cpxh");
    }
    auto* typing_list = qobject_cast<QComboBox*>(keys(w.dw_form));
    ASSERT_NE(typing_list, nullptr);
    QLineEdit* typed = typing_list->lineEdit();
    ASSERT_NE(typed, nullptr);
    const long before = count(w.log, "form editchanged");
    type(typing_list, QString::fromUtf8("轿车"));  // the keyboard goes to the list, which has the focus
    EXPECT_EQ(w.dw_form.GetText(), "轿车");
    EXPECT_EQ(typed->text(), QString::fromUtf8("轿车"));
    EXPECT_EQ(count(w.log, "form editchanged"), before + 2);
    {
        EventScope scope;
        w.dw_form.SetColumn("kprq");
    }
    EXPECT_EQ(w.dw_form.GetItem(1, "cpxh").to_text(), "轿车");

    // The date mask of the next field takes digits into its positions only.
    QLineEdit* date = line_edit(keys(w.dw_form));
    ASSERT_NE(date, nullptr);
    type(date, "2024x0305");
    EXPECT_EQ(w.dw_form.GetText(), "20240305");
    EXPECT_EQ(date->text(), QString::fromUtf8("2024-03-05"));
}

TEST_F(QtTest, TabMovesAsTheModelSays) {
    auto& w = open_test_window();
    auto focus_is = [&](const rt::ui::Control& c) {
        EXPECT_TRUE(c.has_focus()) << c.name();
        EXPECT_EQ(QApplication::focusWidget(), keys(c)) << c.name();
    };
    focus_is(w.sle_name);
    QTest::keyClick(keys(w.sle_name), Qt::Key_Tab);
    focus_is(w.em_date);
    QTest::keyClick(keys(w.em_date), Qt::Key_Tab);
    focus_is(w.ddlb_kind);
    QTest::keyClick(keys(w.ddlb_kind), Qt::Key_Backtab);
    focus_is(w.em_date);
    QTest::keyClick(keys(w.em_date), Qt::Key_Tab);
    QTest::keyClick(keys(w.ddlb_kind), Qt::Key_Tab);
    // Into the free form at its first field, then along its columns, then out of it.
    focus_is(w.dw_form);
    EXPECT_EQ(w.dw_form.GetColumnName(), "ghdw");
    for (const char* column : {"kprq", "cllx", "cpxh", "buyer", "flag"}) {
        QTest::keyClick(keys(w.dw_form), Qt::Key_Tab);
        EXPECT_EQ(w.dw_form.GetColumnName(), column);
        focus_is(w.dw_form);
    }
    // The list column has a list as its editor; the check box none (the form itself has the keys).
    EXPECT_EQ(qobject_cast<QComboBox*>(keys(w.dw_form)), nullptr);
    QTest::keyClick(keys(w.dw_form), Qt::Key_Space);
    EXPECT_EQ(w.dw_form.GetItem(1, "flag").to_text(), "1");
    QTest::keyClick(keys(w.dw_form), Qt::Key_Tab);
    focus_is(w.dw_grid);

    // A refused value keeps the cursor in its field.
    {
        EventScope scope;
        w.dw_form.SetColumn("ghdw");
        w.dw_form.SetFocus();
    }
    type(keys(w.dw_form), QString::fromUtf8("拒绝"));
    QTest::keyClick(keys(w.dw_form), Qt::Key_Tab);
    EXPECT_EQ(w.dw_form.GetColumnName(), "ghdw");
    focus_is(w.dw_form);
}

TEST_F(QtTest, AClickOnAButtonAcceptsThePendingEditFirst) {
    auto& w = open_test_window();
    {
        EventScope scope;
        w.dw_form.SetColumn("ghdw");
        w.dw_form.SetFocus();
    }
    type(keys(w.dw_form), QString::fromUtf8("张三"));
    w.log.clear();
    QTest::mouseClick(widget(w.cb_ok), Qt::LeftButton);
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[0], "form itemchanged 1 ghdw 张三");
    EXPECT_EQ(w.log[1], "clicked");
    EXPECT_EQ(w.dw_form.GetItem(1, "ghdw").to_text(), "张三");
    EXPECT_TRUE(w.cb_ok.has_focus());

    // A value the field refuses loses the click, and the cursor stays in the field.
    {
        EventScope scope;
        w.dw_form.SetFocus();
    }
    QTest::keyClick(keys(w.dw_form), Qt::Key_Backspace);
    QTest::keyClick(keys(w.dw_form), Qt::Key_Backspace);
    type(keys(w.dw_form), QString::fromUtf8("拒绝"));
    w.log.clear();
    QTest::mouseClick(widget(w.cb_ok), Qt::LeftButton);
    EXPECT_EQ(w.log, std::vector<std::string>{"form itemchanged 1 ghdw 拒绝"});
    EXPECT_TRUE(w.dw_form.has_focus());
}

TEST_F(QtTest, TheMessageBoxAnswerReachesTheHandler) {
    auto& w = open_test_window();
    struct Case {
        const char* press;  // a button's text, or "Escape"
        int expected;
    } cases[] = {{"是(&Y)", 1}, {"否(&N)", 2}, {"Escape", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        int answer = 0;
        w.on_ok = [&] {
            answer = rt::ui::MessageBox("提示信息", "是否退出？", rt::ui::Icon::Question,
                                        rt::ui::Buttons::YesNo, 2);
        };
        const QString press = QString::fromUtf8(c.press);
        answer_next_box(press == "Escape" ? QString() : press, [&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), QString::fromUtf8("提示信息"));
            EXPECT_EQ(box.text(), QString::fromUtf8("是否退出？"));
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            ASSERT_NE(box.defaultButton(), nullptr);
            EXPECT_EQ(box.defaultButton()->text(), QString::fromUtf8("否(&N)"));
            if (press == "Escape") QTest::keyClick(&box, Qt::Key_Escape);
        });
        QTest::mouseClick(widget(w.cb_ok), Qt::LeftButton);
        EXPECT_EQ(answer, c.expected);
    }
}

TEST_F(QtTest, AModalWindowBlocksItsOpenerUntilItCloses) {
    auto& w = open_test_window();
    bool checked = false;
    later([&] {
        checked = true;
        EXPECT_EQ(w.log, std::vector<std::string>{"before modal"});
        rt::ui::Window* modal = rt::ui::active_window();
        ASSERT_NE(modal, nullptr);
        ASSERT_EQ(modal->class_name(), "w_test_modal");
        EXPECT_EQ(QApplication::activeModalWidget(), desk->widget_of(*modal));
        EXPECT_EQ(desk->widget_of(*modal)->windowTitle(), QString::fromUtf8("模态窗口"));
        QTest::mouseClick(widget(static_cast<w_test_modal*>(modal)->cb_close), Qt::LeftButton);
    });
    QTest::mouseClick(widget(w.cb_modal), Qt::LeftButton);
    EXPECT_TRUE(checked);
    EXPECT_EQ(w.log, (std::vector<std::string>{"before modal", "after modal"}));
    EXPECT_EQ(rt::ui::open_windows().size(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtTest, TheTitleBarCloseAsksTheWindow) {
    auto& w = open_test_window();
    QWidget* top = desk->widget_of(w);
    w.keep_open = 1;
    top->close();
    EXPECT_TRUE(w.is_open());
    EXPECT_TRUE(top->isVisible());
    w.keep_open = 0;
    top->close();
    EXPECT_TRUE(rt::ui::open_windows().empty());
}

TEST_F(QtTest, RadioButtonsCheckBoxesAndTabsChangeThroughTheModel) {
    auto& w = open_test_window();
    auto* a = qobject_cast<QAbstractButton*>(widget(w.rb_a));
    auto* b = qobject_cast<QAbstractButton*>(widget(w.rb_b));
    auto* flag = qobject_cast<QAbstractButton*>(widget(w.cbx_flag));
    ASSERT_TRUE(a && b && flag);
    EXPECT_TRUE(a->isChecked());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(w.rb_b.checked());
    EXPECT_FALSE(w.rb_a.checked());  // the group is the model's
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    QTest::mouseClick(flag, Qt::LeftButton);
    EXPECT_TRUE(w.cbx_flag.checked());
    QTest::keyClick(flag, Qt::Key_Space);
    EXPECT_FALSE(w.cbx_flag.checked());
    EXPECT_FALSE(flag->isChecked());
    EXPECT_EQ(w.log, (std::vector<std::string>{"rb_b clicked", "cbx_flag clicked", "cbx_flag clicked"}));

    // A tab press asks the tab control, which may keep its page.
    auto* bar = widget(w.tab_1)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->tabText(1), QString::fromUtf8("第二页"));
    EXPECT_TRUE(widget(w.sle_page)->isVisible());
    w.log.clear();
    w.veto_pages = 1;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(w.tab_1.selected(), 1);
    EXPECT_EQ(bar->currentIndex(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(w.tab_1.selected(), 2);
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_FALSE(widget(w.sle_page)->isVisible());
    EXPECT_TRUE(widget(w.tabpage_b)->isVisible());
    EXPECT_EQ(w.log, (std::vector<std::string>{"selectionchanging 1 2", "selectionchanging 1 2"}));
}

TEST_F(QtTest, DropDownsChooseThroughTheModel) {
    auto& w = open_test_window();
    {
        EventScope scope;
        w.ddlb_kind.SetFocus();
    }
    auto* combo = qobject_cast<QComboBox*>(keys(w.ddlb_kind));
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(w.ddlb_kind.selected(), 1);
    EXPECT_EQ(combo->currentIndex(), 0);
    type(combo, QString::fromUtf8("乙"));
    EXPECT_EQ(w.ddlb_kind.selected(), 2);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("乙类"));
    EXPECT_EQ(w.log, (std::vector<std::string>{"ddlb selectionchanged 1", "ddlb selectionchanged 2"}));

    // A data-window column with a code table: the list shows the names, the row gets the code.
    {
        EventScope scope;
        w.dw_form.SetColumn("cllx");
        w.dw_form.SetFocus();
    }
    auto* list = qobject_cast<QComboBox*>(keys(w.dw_form));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), QString::fromUtf8("货车"));
    emit list->activated(1);  // the operator's choice in the open list
    EXPECT_EQ(w.dw_form.GetItem(1, "cllx").to_text(), "2");
    EXPECT_EQ(w.log.back(), "form itemchanged 1 cllx 2");
    EXPECT_EQ(w.dw_form.display_text(1, "cllx"), "货车");

    // A column bound to another definition: the list shows its rows, the row gets the code.
    rt::Transaction db;
    ASSERT_TRUE(db.connect(":memory:"));
    ASSERT_EQ(db.execute("create table QTLOOKUP (code text, name text)"), 0);
    ASSERT_EQ(db.execute("insert into QTLOOKUP values ('A01', '张三'), ('B02', '李四')"), 0);
    {
        EventScope scope;
        w.dw_form.SetTransObject(db);  // fills the bound lists of the rows there are
        w.dw_form.SetColumn("buyer");
    }
    auto* bound = qobject_cast<QComboBox*>(keys(w.dw_form));
    ASSERT_NE(bound, nullptr);
    ASSERT_EQ(bound->count(), 2);
    EXPECT_EQ(bound->itemText(1), QString::fromUtf8("B02  李四"));
    EXPECT_GE(bound->view()->minimumWidth(), bound->width() * 3 / 2 - 1);  // 150 % of the field
    emit bound->activated(1);
    EXPECT_EQ(w.dw_form.GetItem(1, "buyer").to_text(), "B02");
    EXPECT_EQ(w.dw_form.display_text(1, "buyer"), "李四");
    rt::ui::shutdown_windows();  // before the connection the window is bound to goes
}

TEST_F(QtTest, GridClicksReachTheModel) {
    auto& w = open_test_window();
    QWidget* viewport = qobject_cast<QAbstractScrollArea*>(widget(w.dw_grid))->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport_point(1000, 30));
    EXPECT_EQ(w.log.back(), "grid clicked 0 amount_t");
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport_point(400, 72 + 72 + 30));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, viewport_point(400, 72 + 72 + 30));
    EXPECT_EQ(w.log.back(), "grid doubleclicked 2 code");
    EXPECT_EQ(w.dw_grid.GetRow(), 2);
    EXPECT_TRUE(w.dw_grid.has_focus());
}

TEST_F(QtTest, TheGridFollowsTheCursorAndTheScrollBarsMoveTheControl) {
    auto& w = open_test_window();
    {
        EventScope scope;
        for (int i = 0; i < 20; ++i) w.dw_grid.SetItem(w.dw_grid.InsertRow(0), "code", Value("X" + std::to_string(i)));
        w.dw_grid.SetFocus();
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(widget(w.dw_grid));
    ASSERT_NE(area, nullptr);
    for (int i = 0; i < 15; ++i) QTest::keyClick(keys(w.dw_grid), Qt::Key_Down);
    EXPECT_EQ(w.dw_grid.GetRow(), 16);
    // Row 16 ends 72 + 16 * 72 units down; the control shows 600 units of it.
    EXPECT_GE(w.dw_grid.vertical_scroll(), 72 + 16 * 72 - 600);
    EXPECT_EQ(area->verticalScrollBar()->value(), w.dw_grid.vertical_scroll());
    // Scrolling by hand moves the control and leaves the cursor where it is.
    area->verticalScrollBar()->setValue(0);
    EXPECT_EQ(w.dw_grid.vertical_scroll(), 0);
    EXPECT_EQ(w.dw_grid.GetRow(), 16);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    // A click lands on the row drawn there: the first row shown is row 1 again.
    QWidget* viewport = area->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport_point(400, 72 + 30));
    EXPECT_EQ(w.dw_grid.GetRow(), 1);
}

TEST_F(QtTest, TipsComeFromTheProviderForTheControlUnderTheMouse) {
    auto& w = open_test_window();
    std::string asked;
    desk->set_tooltip_provider([&](rt::ui::Control& c, int x, int y) -> std::optional<std::string> {
        asked = c.name() + " " + std::to_string(x / 100) + " " + std::to_string(y / 100);
        return c.tag().empty() ? std::nullopt : std::optional<std::string>(c.tag());
    });
    {
        EventScope scope;
        w.cb_ok.set_tag("确定输入！");
    }
    QWidget* button = widget(w.cb_ok);
    const QPoint inside(desktop::screen_scale().px_x(250), desktop::screen_scale().px_y(40));
    QHelpEvent help(QEvent::ToolTip, inside, button->mapToGlobal(inside));
    QApplication::sendEvent(button, &help);
    EXPECT_EQ(asked, "cb_ok 2 0");
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8("确定输入！"));
}

TEST_F(QtTest, AWindowIsPaintedAsSoonAsItIsShown) {
    // A please-wait window is shown before a long operation that gives the event loop no
    // chance: it must have been painted by the time Open returns.
    class w_wait : public rt::ui::Window {
    public:
        w_wait() : Window("w_wait"), st_wait(*this, "st_wait") {
            set_geometry(100, 100, 1800, 400);
            st_wait.set_geometry(100, 120, 1600, 120);
            st_wait.set_text("正在处理数据，请稍候……");
        }
        rt::ui::StaticText st_wait;
    };
    struct PaintLog : QObject {
        std::vector<QObject*> painted;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted.push_back(o);
            return false;
        }
    } log;
    qApp->installEventFilter(&log);
    auto owned = std::make_unique<w_wait>();
    rt::ui::StaticText& text = owned->st_wait;
    rt::ui::Window* w = rt::ui::open_window(std::move(owned));
    qApp->removeEventFilter(&log);
    ASSERT_NE(w, nullptr);
    QWidget* label = widget(text);
    ASSERT_NE(label, nullptr);
    EXPECT_NE(std::find(log.painted.begin(), log.painted.end(), label), log.painted.end());
}

TEST_F(QtTest, ThePrinterDialogAnswersOkOrCancel) {
    for (bool accept : {false, true}) {
        on_next_modal([accept](QWidget& modal) {
            auto* dialog = qobject_cast<QPrintDialog*>(&modal);
            EXPECT_NE(dialog, nullptr);
            if (dialog && accept) dialog->accept();
            else modal.close();
        });
        EXPECT_EQ(desk->printer_dialog("dw_print"), accept);
    }
}

TEST_F(QtTest, AMessageBoxShowsTheUnderscoresOfItsText) {
    open_test_window();
    int dark = -1;
    answer_next_box(QString::fromUtf8("确定"), [&](QMessageBox& box) {
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (label->text() != QLatin1String("____")) continue;
            // The underscores lie below the font's reported descent: drawn, not cut off.
            const QImage image = label->grab().toImage();
            dark = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 200) ++dark;
        }
    });
    rt::ui::MessageBox("提示", "____", rt::ui::Icon::Information, rt::ui::Buttons::OK, 1);
    EXPECT_GT(dark, 10);
}

namespace {

// Pixels of the highlight colour (the focus mark) in a rectangle of a widget's picture.
int marked_pixels(QWidget* w, QRect where = {}) {
    const QImage image = w->grab().toImage();
    const QColor mark = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    if (where.isNull()) where = image.rect();
    int n = 0;
    for (int y = std::max(0, where.top()); y <= std::min(image.height() - 1, where.bottom()); ++y)
        for (int x = std::max(0, where.left()); x <= std::min(image.width() - 1, where.right()); ++x)
            if (image.pixelColor(x, y) == mark) ++n;
    return n;
}

// The cell of a data-window field in its viewport's pixels, with a margin for the mark.
QRect cell_px(int x, int y, int width, int height) {
    return desktop::screen_scale().rect(x, y, width, height).adjusted(-3, -3, 3, 3);
}

}  // namespace

// Select all, cut, copy and paste in a form field and a grid cell behave as in any line edit:
// Ctrl+A then Shift+letter replaces the text, Ctrl+A then Ctrl+X cuts it.
TEST_F(QtTest, SelectAllCutCopyAndPasteInDataWindowFields) {
    auto& w = open_test_window();
    {
        EventScope scope;
        w.dw_form.SetColumn("ghdw");
        w.dw_form.SetFocus();
    }
    QLineEdit* field = line_edit(keys(w.dw_form));
    ASSERT_NE(field, nullptr);
    type(field, "abc");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("abc"));
    QTest::keyClick(field, 'Z', Qt::ShiftModifier);
    EXPECT_EQ(w.dw_form.GetText(), "Z");
    type(field, "xy");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Zxy"));
    EXPECT_EQ(w.dw_form.GetText(), "Zxy");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w.dw_form.GetText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Zxy"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.dw_form.GetText(), "ZxyZxy");
    EXPECT_EQ(field->text(), QStringLiteral("ZxyZxy"));

    // A grid cell.
    {
        EventScope scope;
        w.dw_grid.SetRow(1);
        w.dw_grid.SetColumn("code");
        w.dw_grid.SetFocus();
    }
    QLineEdit* cell = line_edit(keys(w.dw_grid));
    ASSERT_NE(cell, nullptr);
    type(cell, "12");
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(cell, 'Q', Qt::ShiftModifier);
    EXPECT_EQ(w.dw_grid.GetText(), "Q");
    EXPECT_EQ(cell->text(), QStringLiteral("Q"));

    // A list that takes typing, and a single-line edit.
    {
        EventScope scope;
        w.dw_form.SetColumn("cpxh");
        w.dw_form.SetFocus();
    }
    auto* list = qobject_cast<QComboBox*>(keys(w.dw_form));
    ASSERT_TRUE(list && list->lineEdit());
    type(list, "abc");
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->lineEdit()->selectedText(), QStringLiteral("abc"));
    QTest::keyClick(list, 'K', Qt::ShiftModifier);
    EXPECT_EQ(w.dw_form.GetText(), "K");
    EXPECT_EQ(list->lineEdit()->text(), QStringLiteral("K"));
    {
        EventScope scope;
        w.sle_name.SetFocus();
    }
    QLineEdit* name = line_edit(keys(w.sle_name));
    ASSERT_NE(name, nullptr);
    type(name, "abc");
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, 'Z', Qt::ShiftModifier);
    EXPECT_EQ(w.sle_name.text(), "Z");
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w.sle_name.text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Z"));
}

// Every control with the focus shows a steady mark, and nothing else looks focused.
TEST_F(QtTest, OnlyTheFocusedControlShowsAMark) {
    auto& w = open_test_window();
    QWidget* form = widget(w.dw_form);
    QWidget* form_view = qobject_cast<QAbstractScrollArea*>(form)->viewport();
    {
        EventScope scope;
        w.dw_form.SetColumn("ghdw");
        w.dw_form.SetFocus();
    }
    QCoreApplication::processEvents();
    // Around the field being edited (its editor is frameless, its caret blinks).
    EXPECT_GT(marked_pixels(form_view, cell_px(400, 20, 1200, 76)), 20);
    // Around a check box, which has no editor.
    {
        EventScope scope;
        w.dw_form.SetColumn("flag");
    }
    QCoreApplication::processEvents();
    EXPECT_GT(marked_pixels(form_view, cell_px(400, 320, 400, 76)), 20);
    EXPECT_EQ(marked_pixels(form_view, cell_px(400, 20, 1200, 76)), 0);

    // A grid without rows: on its frame, leaving what is drawn inside it uncovered.
    QWidget* grid_view = qobject_cast<QAbstractScrollArea*>(widget(w.dw_grid))->viewport();
    {
        EventScope scope;
        w.dw_grid.Reset();
        w.dw_grid.SetFocus();
    }
    QCoreApplication::processEvents();
    EXPECT_GT(marked_pixels(widget(w.dw_grid)), 100);
    EXPECT_EQ(marked_pixels(grid_view), 0);
    EXPECT_EQ(marked_pixels(form_view), 0);

    // A date mask selected on entry shows its selection only while it has the focus.
    QLineEdit* mask = line_edit(widget(w.em_date));
    {
        EventScope scope;
        w.em_date.SetFocus();
    }
    type(mask, "20240305");
    QTest::keyClick(mask, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(mask->hasSelectedText());
    EXPECT_EQ(marked_pixels(widget(w.dw_grid)), 0);
    {
        EventScope scope;
        w.sle_name.SetFocus();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(mask->hasSelectedText());
    EXPECT_EQ(w.em_date.text(), "2024-03-05");
}

// A disabled button is drawn as disabled, whatever text colour its control has.
TEST_F(QtTest, ADisabledButtonLooksDisabled) {
    auto& w = open_test_window();
    auto* button = qobject_cast<QPushButton*>(widget(w.cb_ok));
    ASSERT_NE(button, nullptr);
    QCoreApplication::processEvents();
    const QImage enabled = button->grab().toImage();
    {
        EventScope scope;
        w.cb_ok.set_enabled(false);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_NE(button->palette().color(QPalette::Disabled, QPalette::ButtonText),
              button->palette().color(QPalette::Active, QPalette::ButtonText));
    EXPECT_NE(button->grab().toImage(), enabled);
}

// A click on an empty part of the window, or of a tab page, leaves the focus and its mark where
// they were: the next key goes to the marked field and Tab goes on from there.
TEST_F(QtTest, AClickOnTheBackgroundKeepsTheFocus) {
    auto& w = open_test_window();
    QWidget* window = desk->widget_of(w);
    QWidget* page = widget(w.tabpage_a);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(page, nullptr);
    const auto& s = desktop::screen_scale();
    struct Background {
        QWidget* widget;
        QPoint at;
    };
    for (const Background& b : {Background{window, QPoint(s.px_x(3000), s.px_y(2000))},
                                Background{page, QPoint(s.px_x(1000), s.px_y(500))}}) {
        {
            EventScope scope;
            w.sle_name.set_text("");
            w.sle_name.SetFocus();
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(b.widget->childAt(b.at), nullptr) << "the point is not on the background";
        QTest::mouseClick(b.widget, Qt::LeftButton, Qt::NoModifier, b.at);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), keys(w.sle_name));
        EXPECT_TRUE(window->testAttribute(Qt::WA_KeyboardFocusChange)) << "the focus mark is gone";
        type(QApplication::focusWidget(), "7");
        EXPECT_EQ(w.sle_name.text(), "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(w.em_date.has_focus());
    }

    // In a data window's field as well.
    {
        EventScope scope;
        w.dw_form.SetColumn("ghdw");
        w.dw_form.SetFocus();
    }
    QCoreApplication::processEvents();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(s.px_x(3000), s.px_y(2000)));
    EXPECT_EQ(QApplication::focusWidget(), keys(w.dw_form));
    type(QApplication::focusWidget(), "8");
    EXPECT_EQ(w.dw_form.GetText(), "8");
}

// A window opened where it would cover another window's title bar moves beside it where the
// screen has room, else down and right of it; the title bars of all the windows stay in view.
TEST_F(QtTest, AWindowOpenedOverAnotherKeepsTheOthersTitleBarInView) {
    class w_twin : public rt::ui::Window {
    public:
        explicit w_twin(int width) : Window("w_twin") {
            set_title("窗口");
            set_geometry(0, 0, width, 1000);
        }
    };
    QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const auto& s = desktop::screen_scale();
    // Narrow enough for two side by side, then so wide that the third cannot stand beside them.
    const int narrow = s.units_x(avail.width() / 2 - 10);
    const int wide = s.units_x(avail.width() - 40);
    std::vector<QRect> frames;
    for (const int width : {narrow, narrow, wide}) {
        auto* w = rt::ui::open_window(std::make_unique<w_twin>(width));
        ASSERT_NE(w, nullptr);
        QCoreApplication::processEvents();
        const QRect frame = desk->widget_of(*w)->frameGeometry();
        for (const QRect& other : frames)
            EXPECT_FALSE(frame.intersects(QRect(other.topLeft(), QSize(other.width(), 32))))
                << "covers the title bar of the window at " << other.x() << "," << other.y();
        EXPECT_TRUE(avail.contains(frame.topLeft()));
        frames.push_back(frame);
    }
    EXPECT_EQ(frames[1].top(), frames[0].top()) << "the second stands beside the first";
    EXPECT_GT(frames[2].top(), frames[0].top()) << "the third stands below the title bars";
}

// A note wrapped in a narrow box breaks between words: a quoted word stays whole, no line starts
// with a closing mark, and the lines are spaced a fifth apart inside the box.
TEST_F(QtTest, NotesBreakBetweenWordsAndKeepTheirLinesApart) {
    const QFont font = desktop::screen_font(rt::ui::Font{"宋体", 9, 400, false, false});
    const QString note = QString::fromUtf8("修改购货单位（人）信息后请点击“保存”按钮让信息入库");
    const QString closing = QString::fromUtf8("，。）”");
    for (const int width : {50, 62, 72, 90, 130}) {
        SCOPED_TRACE(width);
        const QStringList lines = desktop::word_lines(note, font, width);
        EXPECT_EQ(lines.join(QString()), note);
        EXPECT_GE(lines.size(), 2);
        for (const QString& line : lines) {
            EXPECT_EQ(line.count(QChar(0x201C)), line.count(QChar(0x201D))) << line.toStdString();
            EXPECT_FALSE(closing.contains(line.front())) << line.toStdString();
        }
    }
    const QSize box(72, 62);
    const desktop::SpacedLines spaced = desktop::spaced_lines(font, note, box);
    ASSERT_FALSE(spaced.lines.isEmpty());
    const QFontMetrics fm(spaced.font);
    EXPECT_LE(spaced.lines.size() * fm.lineSpacing() * 6 / 5, box.height());
    for (const QString& line : spaced.lines) EXPECT_LE(fm.horizontalAdvance(line), box.width());
}
