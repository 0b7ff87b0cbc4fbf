// Every window the program registers, opened on the Qt desktop over a database that holds what
// the windows need (a seller, a current range, buyers, invoices of each kind): each label, static
// text, button, check box, group box title, field value and data-window text or value must fit
// the rectangle Qt draws it into in the font it is drawn in, and no text of a data window over
// another, so that no text or value shows cut. With VOREL_TEST_SCREENSHOTS=DIR each
// window is also saved there as CLASS.png.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QAbstractScrollArea>
#include <QImage>
#include <QScreen>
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
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "app/host_windows.h"
#include "common_info/tarnwick.h"
#include "desktop/dw_view.h"
#include "desktop/qt_desktop.h"
#include "desktop/style.h"
#include "desktop/views.h"
#include "tests/desktop/fixture.h"
#include "runtime/text/format.h"
#include "runtime/ui/headless_desktop.h"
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
    "zgswjg_dm, cjfy, zzssl, zzsse, jshj, kpr, fpbz, cpxh, cjhm) values ('111001000001', '00000001', '', "
    "'2026-12-27 00:00:00.000000', '2026-12-27 09:00:00.000000', '李四', '110101198001011234', "
    "'北京星河汽车销售有限公司', '110108123456789', '北京市海淀区国家税务局', '111010800', 100000, 0.17, "
    "17000, 117000, '张三', '0', '星河牌XH7150', 'LSVAB4180E2012345')",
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
    // December's list of the seller above under its tax office.
    {"w_vorel_list_print", "2026-12-012027-01-01110108123456789     15111010800 9 "},
};

// A text as Qt lays it out in a widget: the rectangle it is drawn into (measured by the widget
// and its style, never by the program's own fitting) and the font the widget draws it in.
struct Drawn {
    QString text;
    QRect area;
    int flags = 0;
    QFont font;
    bool rich = false;  // a label's rich text, laid out as a text document
};

// Where a text's ink lies in its area.
QRect ink_of(const Drawn& t) {
    const QFontMetrics fm(t.font);
    if (t.rich) {
        QTextDocument doc;
        doc.setDefaultFont(t.font);
        doc.setDocumentMargin(0);
        doc.setHtml(t.text);
        doc.setTextWidth(t.area.width());
        return QRect(t.area.topLeft(), QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height()))));
    }
    QRect ink = fm.boundingRect(t.area, t.flags, t.text);
    if (!(t.flags & Qt::TextWordWrap) && !t.text.contains(QLatin1Char('\n'))) {
        // One line: its advance, placed as the alignment puts it.
        const int width = fm.horizontalAdvance(QString(t.text).remove(QLatin1Char('&')));
        ink.setWidth(std::max(ink.width(), width));
        if (t.flags & Qt::AlignRight) ink.moveRight(t.area.right());
    }
    return ink;
}

std::string describe(const Drawn& t, const QRect& ink) {
    return t.text.toStdString() + ": needs " + std::to_string(ink.width()) + "x" +
           std::to_string(ink.height()) + " px at " + std::to_string(ink.x()) + "," +
           std::to_string(ink.y()) + ", has " + std::to_string(t.area.width()) + "x" +
           std::to_string(t.area.height()) + " at " + std::to_string(t.area.x()) + "," +
           std::to_string(t.area.y()) + ", font " + t.font.family().toStdString() + " " +
           std::to_string(t.font.pointSizeF()) + " pt stretch " + std::to_string(t.font.stretch());
}

// The label, title or value a standard widget shows, where Qt draws it.
std::optional<Drawn> drawn_text(QWidget& w) {
    Drawn d;
    if (auto* l = qobject_cast<QLabel*>(&w)) {
        d = {l->text(), l->contentsRect(),
             int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0), l->font()};
        d.rich = l->textFormat() == Qt::RichText;
    } else if (auto* b = qobject_cast<QAbstractButton*>(&w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        QStyle::SubElement e = QStyle::SE_PushButtonContents;
        int align = Qt::AlignCenter;
        if (qobject_cast<QCheckBox*>(b)) e = QStyle::SE_CheckBoxContents, align = Qt::AlignLeft | Qt::AlignVCenter;
        if (qobject_cast<QRadioButton*>(b)) e = QStyle::SE_RadioButtonContents, align = Qt::AlignLeft | Qt::AlignVCenter;
        d = {b->text(), b->style()->subElementRect(e, &opt, b), align | Qt::TextShowMnemonic, b->font()};
    } else if (auto* g = qobject_cast<QGroupBox*>(&w)) {
        // The title is drawn on the frame, between its corners.
        const QFontMetrics fm(g->font());
        d = {g->title(), QRect(fm.averageCharWidth(), 0, g->width() - 2 * fm.averageCharWidth(), fm.height() + 1),
             int(Qt::AlignLeft | Qt::AlignTop), g->font()};
    } else if (auto* e = qobject_cast<QLineEdit*>(&w)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QMargins m = e->textMargins();
        // The line edit keeps one pixel free at either side of its text.
        const QRect area = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e)
                               .marginsRemoved(m).adjusted(1, 0, -1, 0);
        d = {e->displayText(), area, int(Qt::AlignLeft | Qt::AlignVCenter), e->font()};
    } else if (auto* c = qobject_cast<QComboBox*>(&w); c && !c->isEditable()) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        d = {c->currentText(), c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c),
             int(Qt::AlignLeft | Qt::AlignVCenter), c->font()};
    } else {
        return std::nullopt;
    }
    if (d.text.isEmpty()) return std::nullopt;
    return d;
}

// Every text of a window's widgets that does not show whole or lies over another text: each must
// fit the rectangle Qt draws it into, and a data window's texts and values must fit their boxes
// and, on a form (free form or external), the viewport's width where a box starts in sight: a
// form is read across without scrolling (grids and reports scroll to their further columns, long
// forms to their lower lines).
std::vector<std::string> cut_texts(QWidget& window, const std::set<const QWidget*>& forms) {
    std::vector<std::string> cut;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) continue;
        std::vector<Drawn> texts;
        for (const TextBox& t : desktop::dw_text_boxes(*w)) texts.push_back({t.text, t.box, t.flags, t.font});
        const bool dw = !texts.empty();
        if (auto t = drawn_text(*w)) texts.push_back(*t);
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        const QRect sight = area ? area->viewport()->rect() : w->rect();
        std::vector<QRect> inked;
        for (const Drawn& t : texts) {
            const QRect ink = ink_of(t);
            if (!t.area.contains(ink)) cut.push_back(describe(t, ink));
            else if (dw && forms.count(w) && sight.contains(t.area.topLeft()) && ink.right() > sight.right())
                cut.push_back(describe(t, ink) + " (beyond the form's right edge)");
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
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->text();
                QAbstractButton* b = box->defaultButton();
                if (!b && !box->buttons().isEmpty()) b = box->buttons().front();
                if (b) b->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        });
        m_timer.start(15);
    }
    QStringList seen;  // the texts of the boxes answered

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
                std::set<const QWidget*> forms;
                for (rt::ui::Control* c : w->all_controls())
                    if (auto* d = dynamic_cast<rt::DataWindow*>(c); d && d->definition() &&
                        (d->definition()->style == rt::dw::Style::FreeForm ||
                         d->definition()->style == rt::dw::Style::External))
                        forms.insert(desk->widget_of(*d));
                *cut = cut_texts(*widget, forms);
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

// Every number field of every window, headless: the longest digits typed, pasted and set end
// nothing, and what is stored stays inside the field's mask (or its column or range), also
// after rounding to its places, while a control character reaches no field at all.
TEST_F(EveryWindowTest, NoNumberFieldOfAnyWindowTakesMoreDigitsThanItHolds) {
    rt::ui::HeadlessDesktop headless;
    rt::ui::install_desktop(&headless);
    const std::string digits(30, '9');
    std::set<std::string> fields;
    for (const std::string& name : rt::ui::windows().names()) {
        if (name.rfind("w_test", 0) == 0) continue;
        SCOPED_TRACE(name);
        const auto parm = kParms.find(name);
        {
            rt::ui::EventScope scope;
            rt::ui::Open(name, parm == kParms.end() ? std::nullopt : std::optional<std::string>(parm->second));
        }
        for (rt::ui::Window* w : rt::ui::open_windows())
            for (rt::ui::Control* c : w->all_controls()) {
                // The windows' own entries and masks: the longest digits and Tab end nothing.
                if (auto* entry = dynamic_cast<rt::ui::TextEntry*>(c); entry && entry->visible() && entry->enabled()) {
                    SCOPED_TRACE(entry->name());
                    for (const std::string& typed : {digits, std::string(8, '0')}) {
                        EXPECT_NO_THROW({
                            rt::ui::EventScope scope;
                            if (entry->SetFocus() == 1) {
                                for (char ch : typed) entry->type_char(std::string(1, ch));
                                w->key(rt::ui::Key::Tab);
                            }
                        }) << typed;
                    }
                }
                auto* dw = dynamic_cast<rt::DataWindow*>(c);
                if (!dw || !dw->definition() || dw->RowCount() < 1) continue;
                for (int col = 1; col <= int(dw->definition()->columns.size()); ++col) {
                    const auto& def = dw->definition()->columns[std::size_t(col - 1)];
                    if (!dw->column_editable(col, 1)) continue;
                    SCOPED_TRACE(dw->name() + "." + def.name);
                    rt::ui::EventScope scope;
                    if (dw->SetRow(1) != 1 || dw->SetColumn(col) != 1) continue;
                    const std::string before = dw->GetText();
                    EXPECT_NO_THROW(dw->type_char("\t"));
                    EXPECT_EQ(dw->paste("1\n2"), -1);
                    EXPECT_EQ(dw->GetText(), before);
                    if (def.type.kind == rt::dw::ColKind::DateTime) {
                        for (const std::string& typed : {digits, std::string(8, '0')}) {
                            EXPECT_NO_THROW({
                                dw->set_edit_selected(true);
                                for (char ch : typed) dw->type_char(std::string(1, ch));
                                dw->AcceptText();
                                dw->paste(typed);
                                dw->AcceptText();
                            }) << typed;
                        }
                    }
                    if (def.type.kind == rt::dw::ColKind::Char || def.type.kind == rt::dw::ColKind::DateTime) continue;
                    fields.insert(name + " " + dw->name() + "." + def.name);
                    const rt::EditMask mask = rt::dw::edit_mask(def.edit);
                    const int most = mask.is_number() ? mask.number_digits() : 15 - def.type.scale;
                    const int places = mask.is_number() ? mask.number_places() : def.type.scale;
                    // The largest value with one half more at the first place beyond the field's:
                    // rounded, it would be one digit longer.
                    const std::string at_limit = std::string(std::size_t(most), '9') + "." +
                                                 std::string(std::size_t(places), '9') + "5";
                    const auto bound = def.edit.ranged ? rt::Decimal::from_int(def.edit.most + 1)
                                                       : *rt::Decimal::parse("1" + std::string(std::size_t(most), '0'));
                    for (const std::string& text : {digits, at_limit})
                        for (int way = 0; way < 3; ++way) {
                            EXPECT_NO_THROW({
                                dw->set_edit_selected(true);
                                if (way == 0) for (char ch : text) dw->type_char(std::string(1, ch));
                                if (way == 1) dw->paste(text);
                                if (way == 2) dw->SetText(text);
                                dw->AcceptText();
                            }) << way;
                            const auto v = dw->GetItemDecimal(1, col);
                            if (v) {
                                EXPECT_LT(v->abs(), bound) << text << " " << way << " " << v->str();
                            }
                        }
                }
            }
        rt::ui::shutdown_windows();
    }
    // The totals of the issuing and the negative-invoice forms at least.
    EXPECT_TRUE(fields.contains("w_vorel_fpkj dw_show.jshj")) << ::testing::PrintToString(fields);
    EXPECT_TRUE(fields.contains("w_vorel_fptp dw_show.jshj")) << ::testing::PrintToString(fields);
    rt::ui::install_desktop(desk.get());
}

// Every field an operator can type into, in every window, is named in the refusal message as
// the form labels it: never by the data window's or the column's internal name.
TEST_F(EveryWindowTest, EveryFieldIsNamedAsTheFormLabelsIt) {
    rt::ui::HeadlessDesktop headless;
    rt::ui::install_desktop(&headless);
    std::set<std::string> unnamed, labels;
    for (const std::string& name : rt::ui::windows().names()) {
        if (name.rfind("w_test", 0) == 0) continue;
        const auto parm = kParms.find(name);
        {
            rt::ui::EventScope scope;
            rt::ui::Open(name, parm == kParms.end() ? std::nullopt : std::optional<std::string>(parm->second));
        }
        for (rt::ui::Window* w : rt::ui::open_windows())
            for (rt::ui::Control* c : w->all_controls()) {
                auto* dw = dynamic_cast<rt::DataWindow*>(c);
                if (!dw || !dw->definition()) continue;
                const auto& def = *dw->definition();
                for (int i = 1; i <= int(def.columns.size()); ++i) {
                    const auto& col = def.columns[std::size_t(i - 1)];
                    if (col.tab_order <= 0 || col.edit.display_only || !col.visible || !dw->column_placed(i)) continue;
                    const std::string label = rt::dw::field_label(def, col.name);
                    const std::string where = name + " " + def.name + "." + col.name;
                    if (label.empty()) unnamed.insert(where);
                    else labels.insert(where + " " + label);
                }
            }
        rt::ui::shutdown_windows();
    }
    EXPECT_TRUE(unnamed.empty()) << ::testing::PrintToString(unnamed);
    // A label beside a free-form field, spread out in its box; a grid's heading; a query field.
    for (const char* known : {"w_vorel_fpkj d_vorel_fpkj.cd 产地", "w_vorel_cyxxgl d_vorel_qtczyxx.fpsyzs 发票剩余张数",
                              "w_vorel_zhcx d_vorel_zhcxtj.kprq 开票起始日期"})
        EXPECT_TRUE(labels.contains(known)) << known << " " << ::testing::PrintToString(labels);
    rt::ui::install_desktop(desk.get());
}

TEST_F(EveryWindowTest, APasteIsJudgedWholeWithOneMessage) {
    Answerer answers;
    rt::ui::Window* w = rt::ui::Open("w_vorel_fpkj");
    ASSERT_NE(w, nullptr);
    auto& form = static_cast<rt::DataWindow&>(control_named(*w, "dw_show"));
    desk->widget_of(*w)->activateWindow();
    QCoreApplication::processEvents();
    struct Case {
        const char* column;
        QString pasted;
        QString message;
    } cases[] = {
        {"jshj", QStringLiteral("99999999999999999"), QString::fromUtf8("数值的整数部分最多10位，不能超过9,999,999,999.99！")},
        {"jshj", QStringLiteral("123,45"), QString::fromUtf8("“7123,45”中的逗号只能用作千位分隔符（如1,234.50），小数点请输入“.”！")},
        {"ghdw", QString::fromUtf8("李\t四\n"), QString::fromUtf8("控制字符“TAB（制表符）”不能输入！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        {
            rt::ui::EventScope scope;
            form.SetColumn(c.column);
            form.SetFocus();
            form.SetText("7");
        }
        QCoreApplication::processEvents();
        answers.seen.clear();
        QApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(desk->focus_widget_of(form), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(answers.seen, QStringList{c.message});
        EXPECT_EQ(form.GetText(), "7");
    }
    // A paste that fits goes in at the caret.
    QApplication::clipboard()->setText(QStringLiteral("00.5"));
    {
        rt::ui::EventScope scope;
        form.SetColumn("jshj");
        form.SetFocus();
        form.SetText("1");
    }
    QCoreApplication::processEvents();
    QTest::keyClick(desk->focus_widget_of(form), Qt::Key_End);
    QTest::keyClick(desk->focus_widget_of(form), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.GetText(), "100.5");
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

TEST_F(EveryWindowTest, AFormThatFitsItsViewShowsNoScrollBarsOverItsLastLine) {
    // The combined query's criteria: four lines a little narrower and lower than the view.
    Answerer answers;
    rt::ui::Window* w = rt::ui::Open("w_vorel_zhcx");
    ASSERT_NE(w, nullptr);
    auto* area = qobject_cast<QAbstractScrollArea*>(desk->widget_of(control_named(*w, "dw_query")));
    ASSERT_NE(area, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(area->viewport()->height(), area->maximumViewportSize().height());
}

TEST_F(EveryWindowTest, ThePrintListWindowOpensCentredOnTheScreen) {
    Answerer answers;
    rt::ui::Window* w = rt::ui::Open("w_vorel_list_print", kParms.at("w_vorel_list_print"));
    ASSERT_NE(w, nullptr);
    QWidget* window = desk->widget_of(*w);
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    const QRect screen = window->screen()->geometry();
    const QRect at = window->geometry();
    // Centred along each side it fits; at the screen's edge along one it does not.
    for (const auto& [start, length, room, name] :
         {std::tuple{at.x(), at.width(), screen.width(), "across"}, std::tuple{at.y(), at.height(), screen.height(), "down"}}) {
        const int want = std::max(0, (room - length) / 2);
        EXPECT_LE(std::abs(start - want), 3) << name << ": at " << start << ", " << length << " px on " << room;
    }
}

TEST_F(EveryWindowTest, TheLinesOfAWrappedNoteStandApart) {
    // The seller page's note: four lines, each with blank pixel rows above and below its ink.
    Answerer answers;
    int runs = -1;
    QTimer::singleShot(50, [&] {
        for (rt::ui::Window* w : rt::ui::open_windows()) {
            if (w->class_name() != "w_vorel_cyxxgl") continue;
            rt::ui::Control* note = nullptr;
            for (rt::ui::Control* c : w->all_controls())
                if (c->name() == "st_7") note = c;
            QWidget* label = note ? desk->widget_of(*note) : nullptr;
            if (label) {
                const QImage img = label->grab().toImage();
                const QColor bg = img.pixelColor(0, 0);
                runs = 0;
                bool inked_before = false;
                for (int y = 0; y < img.height(); ++y) {
                    bool inked = false;
                    for (int x = 0; x < img.width() && !inked; ++x) {
                        const QColor c = img.pixelColor(x, y);
                        inked = std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                                    std::abs(c.blue() - bg.blue()) > 120;
                    }
                    if (inked && !inked_before) ++runs;
                    inked_before = inked;
                }
            }
            rt::ui::EventScope scope;
            w->Close();
        }
    });
    rt::ui::Open("w_vorel_cyxxgl");
    EXPECT_EQ(runs, 4);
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
