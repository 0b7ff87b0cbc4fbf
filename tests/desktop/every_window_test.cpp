// Every window the program registers, opened on the Qt desktop over a database that holds what
// the windows need (a seller, a current range, buyers, invoices of each kind): each label, static
// text, button, check box, group box title and data-window text must fit its box in the font it
// is drawn in, and no label of a data window over another, so that no text shows cut. With VOREL_TEST_SCREENSHOTS=DIR each
// window is also saved there as CLASS.png.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollBar>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <map>
#include <string>

#include "app/host_windows.h"
#include "common_info/tarnwick.h"
#include "desktop/dw_view.h"
#include "desktop/qt_desktop.h"
#include "desktop/style.h"
#include "desktop/views.h"
#include "tests/desktop/fixture.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "queries/quillon.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace {

using desktop::TextBox;

constexpr const char* kRows[] = {
    "insert into QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) values "
    "('110108123456789', '北京星河汽车销售有限公司', '010-88886666', '6222020200112233', "
    "'北京市海淀区中关村大街1号', '工商银行海淀支行', '111010800', '北京市海淀区国家税务局', 0.17)",
    "insert into QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) values "
    "('111001000001', '00000001', '00000050', '00000004', 50, 47, '1')",
    "insert into QTCYXXGHDW (sfzhm, ghdw) values ('110101198001011234', '李四')",
    "insert into QTCYXXCLLX (cllx) values ('小型轿车')",
    "insert into QTCYXXCPXH (cpxh) values ('星河牌XH7150')",
    "insert into QTCYXXCD (cd) values ('中国北京')",
    "insert into BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, ghdw, sfzhm, xhdwmc, nsrsbh, zgswjg_mc, "
    "zgswjg_dm, cjfy, zzssl, zzsse, jshj, kpr, fpbz) values ('111001000001', '00000001', '', "
    "'2026-12-27 00:00:00.000000', '2026-12-27 09:00:00.000000', '李四', '110101198001011234', "
    "'北京星河汽车销售有限公司', '110108123456789', '北京市海淀区国家税务局', '111010800', 100000, 0.17, "
    "17000, 117000, '张三', '0')",
    "insert into BDVORELTYFP (jddm, jdhm, kprq, kpsj, ghdw, cjfy, zzssl, zzsse, jshj, kpr, fpbz, zfrq, "
    "zfsj, zfr) values ('111001000001', '00000002', '2026-12-27 00:00:00.000000', "
    "'2026-12-27 10:00:00.000000', '王五', 854.70, 0.17, 145.30, 1000, '张三', '1', "
    "'2026-12-27 00:00:00.000000', '2026-12-27 11:00:00.000000', '张三')",
    "insert into BDVORELTYFP (jddm, jdhm, kprq, kpsj, ghdw, cjfy, zzssl, zzsse, jshj, kpr, fpbz, tpdm, "
    "tphm) values ('111001000001', '00000003', '2026-12-27 00:00:00.000000', "
    "'2026-12-27 12:00:00.000000', '李四', -100000, 0.17, -17000, -117000, '张三', '2', "
    "'111001000001', '00000001')",
};

// The parameter a window is opened with, where it takes one.
const std::map<std::string, std::string> kParms = {
    {"w_vorel_cxfpmx", "011100100000100000001"},
    {"w_public_show", "正在处理，请稍候……"},
};

std::string describe(const TextBox& t) {
    const QFontMetrics fm(t.font);
    const QRect need = fm.boundingRect(QRect(QPoint(0, 0), t.box.size()), t.flags, t.text);
    return t.text.toStdString() + ": needs " + std::to_string(need.width()) + "x" +
           std::to_string(need.height()) + " px, box " + std::to_string(t.box.width()) + "x" +
           std::to_string(t.box.height()) + ", font " + t.font.family().toStdString() + " " +
           std::to_string(t.font.pointSizeF()) + " pt stretch " + std::to_string(t.font.stretch());
}

// Every text of a window's widgets that does not fit its box or lies over another text.
std::vector<std::string> cut_texts(QWidget& window) {
    std::vector<std::string> cut;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) continue;
        std::vector<TextBox> boxes = desktop::dw_text_boxes(*w);
        if (auto t = desktop::text_box(*w)) boxes.push_back(*t);
        std::vector<QRect> inked;
        for (const TextBox& t : boxes) {
            if (!desktop::text_fits(t.font, t.text, t.box.size(), t.flags)) cut.push_back(describe(t));
            const QRect ink = QFontMetrics(t.font).boundingRect(t.box, t.flags, t.text);
            // No label is drawn over another one.
            for (const QRect& other : inked)
                if (ink.intersects(other)) cut.push_back(t.text.toStdString() + ": drawn over another text");
            inked.push_back(ink);
        }
    }
    return cut;
}

// Answers every message box with its default button and closes every other dialog, until stopped.
class Answerer : public QObject {
public:
    Answerer() {
        connect(&m_timer, &QTimer::timeout, this, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QAbstractButton* b = box->defaultButton();
                if (!b && !box->buttons().isEmpty()) b = box->buttons().front();
                if (b) b->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        });
        m_timer.start(15);
    }

private:
    QTimer m_timer;
};

class EveryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::reset_globals();
        std::string error;
        ASSERT_TRUE(host::open_database(":memory:", &error)) << error;
        for (const char* sql : kRows) ASSERT_EQ(host::sqlca().execute(sql), 0) << sql;
        ASSERT_TRUE(host::create_first_user("kp01", "张三", "secret", &error)) << error;
        ASSERT_TRUE(host::login("kp01", "secret", &error)) << error;
        host::g().gb_exit = false;
        static bool registered = false;
        if (!registered) {
            bellhaven_register();
            tarnwick_register();
            quillon_register();
            app::register_host_windows();
            registered = true;
        }
        desk = std::make_unique<desktop::QtDesktop>();
        rt::ui::install_desktop(desk.get());
    }
    void TearDown() override {
        rt::ui::shutdown_windows();
        rt::ui::install_desktop(nullptr);
        desk.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host::reset_globals();
    }

    // Opens the window, waits until it shows, checks it, closes it (also a modal one, from inside
    // its loop). False when it never showed.
    bool check(const std::string& name, std::vector<std::string>* cut) {
        bool checked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (checked || (QApplication::activeModalWidget() && !is_window(name))) return;
            for (rt::ui::Window* w : rt::ui::open_windows()) {
                if (w->class_name() != name) continue;
                QWidget* widget = desk->widget_of(*w);
                if (!widget || !widget->isVisible()) return;
                checked = true;
                QCoreApplication::processEvents();
                *cut = cut_texts(*widget);
                save_screenshot(name, *widget);
                rt::ui::EventScope scope;
                w->Close();
                return;
            }
        });
        poll.start(20);
        Answerer answers;
        const auto parm = kParms.find(name);
        rt::ui::Open(name, parm == kParms.end() ? std::nullopt : std::optional<std::string>(parm->second));
        for (int i = 0; i < 200 && !checked; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        rt::ui::shutdown_windows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return checked;
    }
    bool is_window(const std::string& name) const {
        for (rt::ui::Window* w : rt::ui::open_windows())
            if (w->class_name() == name && desk->widget_of(*w) == QApplication::activeModalWidget()) return true;
        return false;
    }
    static void save_screenshot(const std::string& name, QWidget& widget) {
        const QString dir = qEnvironmentVariable("VOREL_TEST_SCREENSHOTS");
        if (dir.isEmpty()) return;
        widget.grab().save(dir + "/" + QString::fromStdString(name) + ".png");
    }

    std::unique_ptr<desktop::QtDesktop> desk;
};

}  // namespace

TEST_F(EveryWindowTest, EveryTextOfEveryWindowFitsItsBox) {
    const std::vector<std::string> names = rt::ui::windows().names();
    ASSERT_GE(names.size(), 15u);
    for (const std::string& name : names) {
        if (name.rfind("w_test", 0) == 0) continue;  // the fixture's own windows
        SCOPED_TRACE(name);
        std::vector<std::string> cut;
        EXPECT_TRUE(check(name, &cut)) << "the window never showed";
        for (const std::string& c : cut) ADD_FAILURE() << "cut: " << c;
    }
}

namespace {

rt::ui::Control& control_named(rt::ui::Window& w, const std::string& name) {
    for (rt::ui::Control* c : w.controls())
        if (c->name() == name) return *c;
    throw std::runtime_error("no control " + name);
}

// Where Qt sends the keys now: the widget with the keyboard focus.
QWidget* keyboard() {
    QWidget* w = QApplication::focusWidget();
    EXPECT_NE(w, nullptr);
    return w;
}

}  // namespace

TEST_F(EveryWindowTest, TheOriginalInvoiceBoxesShowTypingAndTabMovesOnToTheNumber) {
    Answerer answers;
    rt::ui::Window* w = rt::ui::Open("w_vorel_fptp");
    ASSERT_NE(w, nullptr);
    auto& code = static_cast<rt::ui::DropDownListBox&>(control_named(*w, "ddlb_fpdm"));
    auto& number = static_cast<rt::ui::DropDownListBox&>(control_named(*w, "ddlb_fphm"));
    {
        rt::ui::EventScope scope;
        code.SetFocus();
    }
    QWidget* window = desk->widget_of(*w);
    window->activateWindow();
    QCoreApplication::processEvents();
    auto* code_box = qobject_cast<QComboBox*>(desk->widget_of(code));
    auto* number_box = qobject_cast<QComboBox*>(desk->widget_of(number));
    ASSERT_TRUE(code_box && number_box && code_box->lineEdit() && number_box->lineEdit());
    // One line high, whatever height the control gives its list.
    EXPECT_LE(code_box->height(), code_box->sizeHint().height());

    qttest::type(keyboard(), "111001000001");
    EXPECT_EQ(code.text(), "111001000001");
    EXPECT_EQ(code_box->lineEdit()->text(), "111001000001");
    QTest::keyClick(keyboard(), Qt::Key_Tab);
    EXPECT_TRUE(number.has_focus());
    qttest::type(keyboard(), "00000001");
    EXPECT_EQ(number.text(), "00000001");
    EXPECT_EQ(number_box->lineEdit()->text(), "00000001");
    // Ctrl+A selects what was typed; the next key replaces it.
    QTest::keyClick(keyboard(), Qt::Key_A, Qt::ControlModifier);
    qttest::type(keyboard(), "00000003");
    EXPECT_EQ(number.text(), "00000003");
}

TEST_F(EveryWindowTest, EntryFormsOpenWithTheirLeftEdgeInViewAndScrollWhenLocked) {
    Answerer answers;
    const std::pair<const char*, const char*> forms[] = {
        {"w_vorel_fpkj", "dw_show"}, {"w_vorel_fptp", "dw_show"}, {"w_vorel_fpsjzf", "dw_main"}};
    for (const auto& [name, form_name] : forms) {
        SCOPED_TRACE(name);
        rt::ui::Window* w = rt::ui::Open(name);
        ASSERT_NE(w, nullptr);
        auto& form = control_named(*w, form_name);
        auto* area = qobject_cast<QAbstractScrollArea*>(desk->widget_of(form));
        ASSERT_NE(area, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(area->verticalScrollBar()->value(), 0);
        EXPECT_EQ(static_cast<rt::DataWindow&>(form).horizontal_scroll(), 0);

        // Locked, as after a print: no input, but the scroll bars still move the form.
        form.set_enabled(false);
        QCoreApplication::processEvents();
        EXPECT_FALSE(area->viewport()->isEnabled());
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_TRUE(bar->isEnabled() && bar->isVisible() && bar->maximum() > 0);
        const QImage before = area->viewport()->grab().toImage();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_NE(area->viewport()->grab().toImage(), before) << "the form moved";
        rt::ui::shutdown_windows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EveryWindowTest, AMaskedCodeTakesSelectAllCutAndPaste) {
    Answerer answers;
    rt::ui::Window* w = rt::ui::Open("w_vorel_fpsjzf");
    ASSERT_NE(w, nullptr);
    auto& code = static_cast<rt::ui::EditMask&>(control_named(*w, "em_fpdm"));
    {
        rt::ui::EventScope scope;
        code.SetFocus();
    }
    desk->widget_of(*w)->activateWindow();
    QCoreApplication::processEvents();
    qttest::type(keyboard(), "999999999999");
    QTest::keyClick(keyboard(), Qt::Key_A, Qt::ControlModifier);
    qttest::type(keyboard(), "111001000001");
    EXPECT_EQ(code.text(), "111001000001");
    // Cut and paste, as in any edit.
    QTest::keyClick(keyboard(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keyboard(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(code.text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("111001000001"));
    QTest::keyClick(keyboard(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(code.text(), "111001000001");
}

TEST_F(EveryWindowTest, AButtonInFrontOfTheTabControlTakesTheClick) {
    Answerer answers;
    bool exit_clicked = false;
    QTimer::singleShot(50, [&] {
        for (rt::ui::Window* w : rt::ui::open_windows()) {
            if (w->class_name() != "w_vorel_cyxxgl") continue;
            auto& exit = control_named(*w, "cb_exit");
            QWidget* button = desk->widget_of(exit);
            QWidget* window = desk->widget_of(*w);
            // What lies under the middle of the button is the button (or a part of it).
            const QPoint middle = button->mapTo(window, button->rect().center());
            QWidget* under = window->childAt(middle);
            EXPECT_TRUE(under == button || button->isAncestorOf(under));
            exit_clicked = true;
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    rt::ui::Open("w_vorel_cyxxgl");  // modal: returns when the click closed it
    EXPECT_TRUE(exit_clicked);
    for (rt::ui::Window* w : rt::ui::open_windows()) EXPECT_NE(w->class_name(), "w_vorel_cyxxgl");
}

TEST_F(EveryWindowTest, TheNextInvoiceOpensItsFormAtTheTopLeft) {
    rt::ui::Window* w = nullptr;
    {
        Answerer answers;
        w = rt::ui::Open("w_vorel_fpkj");
    }
    ASSERT_NE(w, nullptr);
    auto& form = static_cast<rt::DataWindow&>(control_named(*w, "dw_show"));
    auto& next = static_cast<rt::ui::Button&>(control_named(*w, "cb_next"));
    auto* area = qobject_cast<QAbstractScrollArea*>(desk->widget_of(form));
    ASSERT_NE(area, nullptr);
    QCoreApplication::processEvents();
    // The printed form, locked, read to its end by hand.
    {
        rt::ui::EventScope scope;
        form.set_enabled(false);
        next.set_enabled(true);
        next.SetFocus();
    }
    QCoreApplication::processEvents();
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    ASSERT_GT(area->verticalScrollBar()->value(), 0);
    QTimer yes;  // to "是否开具下一张发票？"
    QObject::connect(&yes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            for (QAbstractButton* b : box->buttons())
                if (b->text().startsWith(QString::fromUtf8("是"))) b->click();
    });
    yes.start(15);
    {
        rt::ui::EventScope scope;
        next.click();
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.enabled());
    EXPECT_EQ(form.GetColumnName(), "sfzhm");
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(form.vertical_scroll(), 0);
    EXPECT_EQ(form.horizontal_scroll(), 0);
}
