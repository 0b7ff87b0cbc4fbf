/*
 * Sets up what the Qt desktop tests run on: a process-wide QApplication, DataWindow definitions,
 * two sample windows, and helpers that drive modal dialogs and keystrokes. For each test, SetUp
 * makes sure the definitions are registered and installs a new desktop, and TearDown undoes the
 * desktop part. A test then opens the main window, acts on its controls, and reads the handlers'
 * traces from the window's log. The modal helpers have to be armed before the call that opens a
 * dialog, because they work from timers that fire in the dialog's own event loop.
 */
#include "tests/desktop/fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <memory>

#include "runtime/dw/definition.h"

namespace qttest {

namespace dw = rt::dw;
using rt::Value;

namespace {

// One QApplication for the whole test program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication picks its platform plugin while it is constructed, so the variable has to
        // be set first. A value already in the environment wins, which lets someone run the tests
        // on a real display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for its whole life, so these are static
        // rather than locals of SetUp.
        static int argc = 1;
        static char name[] = "desktop_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    // The application is destroyed here, while main is still running, instead of during static
    // destruction.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

dw::Column column(std::string name, dw::ColumnType type, dw::Geometry g, int tab_order) {
    dw::Column c;
    c.name = std::move(name);
    c.type = type;
    c.geom = g;
    c.tab_order = tab_order;
    return c;
}

dw::TextObject label(std::string name, std::string text, dw::Geometry g, dw::Band band) {
    dw::TextObject t;
    t.name = std::move(name);
    t.text = std::move(text);
    t.geom = g;
    t.band = band;
    return t;
}

}  // namespace

void register_definitions() {
    // SetUp calls this before each test, but the registry outlives the tests, so the definitions
    // are added on the first call only.
    static bool done = false;
    if (done) return;
    done = true;

    dw::Definition form;
    form.name = "d_test_qt_form";
    form.style = dw::Style::FreeForm;
    auto ghdw = column("ghdw", dw::ColumnType::chars(20), {400, 20, 1200, 76}, 10);
    ghdw.edit = dw::edit(20);
    ghdw.border = dw::border::lowered;
    form.columns.push_back(ghdw);
    auto kprq = column("kprq", dw::ColumnType::datetime(), {400, 120, 600, 76}, 20);
    kprq.edit = dw::mask("yyyy-mm-dd");
    kprq.format = "yyyy-mm-dd";
    form.columns.push_back(kprq);
    auto cllx = column("cllx", dw::ColumnType::chars(10), {400, 220, 600, 76}, 30);
    cllx.edit = dw::dropdown_list({{"轿车", "1"}, {"货车", "2"}});
    form.columns.push_back(cllx);
    auto cpxh = column("cpxh", dw::ColumnType::chars(20), {1100, 220, 700, 76}, 35);
    cpxh.edit = dw::dropdown_list({{"轿车", "轿车"}, {"客车", "客车"}}, true, 20);  // typing allowed
    form.columns.push_back(cpxh);
    auto buyer = column("buyer", dw::ColumnType::chars(10), {1100, 120, 700, 76}, 38);
    // The string must match the name of the lookup definition registered below, and "code" and
    // "name" are columns of that definition.
    buyer.edit = dw::dropdown_dw("d_test_qt_lookup", "code", "name", 150, false);
    form.columns.push_back(buyer);
    auto flag = column("flag", dw::ColumnType::chars(1), {400, 320, 400, 76}, 40);
    flag.edit = dw::checkbox("1", "0");
    form.columns.push_back(flag);
    form.texts.push_back(label("ghdw_t", "购货单位", {20, 20, 360, 76}, dw::Band::Detail));
    form.texts.push_back(label("kprq_t", "开票日期", {20, 120, 360, 76}, dw::Band::Detail));
    form.bands.detail = 420;
    dw::registry().add(form);

    // The list bound to the buyer column: a small table of codes and names.
    dw::Definition lookup;
    lookup.name = "d_test_qt_lookup";
    lookup.style = dw::Style::Grid;
    lookup.table = "QTLOOKUP";
    lookup.columns.push_back(column("code", dw::ColumnType::chars(10), {4, 4, 300, 64}, 10));
    lookup.columns.push_back(column("name", dw::ColumnType::chars(40), {310, 4, 800, 64}, 20));
    lookup.bands.detail = 72;
    dw::registry().add(lookup);

    dw::Definition grid;
    grid.name = "d_test_qt_grid";
    grid.style = dw::Style::Grid;
    grid.columns.push_back(column("code", dw::ColumnType::chars(10), {200, 4, 600, 64}, 10));
    auto amount = column("amount", dw::ColumnType::decimal(2), {804, 4, 700, 64}, 0);
    amount.format = "#,##0.00";
    amount.align = dw::Align::Right;
    // Evaluated for a row: of the amounts that open() fills in, -3.00 gives red, while 12.50 and
    // 1000.00 give white.
    amount.background_if = [](const dw::RowRef& r) {
        return r.number("amount") < 0 ? dw::rgb(255, 0, 0) : dw::kWhite;
    };
    grid.columns.push_back(amount);
    dw::ComputedField line_no;
    line_no.name = "line_no";
    line_no.expr = dw::getrow();
    // The cells sit side by side with a gap of 4: this one ends at 4 + 192 = 196 and code starts
    // at 200, code ends at 800 and amount starts at 804. The header labels repeat the x and width
    // of their columns, so change them together.
    line_no.geom = {4, 4, 192, 64};
    grid.computes.push_back(line_no);
    grid.texts.push_back(label("code_t", "代码", {200, 4, 600, 64}, dw::Band::Header));
    grid.texts.push_back(label("amount_t", "金额", {804, 4, 700, 64}, dw::Band::Header));
    grid.bands.header = 72;
    grid.bands.detail = 72;
    dw::registry().add(grid);
}

// ---- The windows --------------------------------------------------------------------------------

w_test_qt::w_test_qt()
    : Window("w_test_qt"),
      cb_ok(*this, "cb_ok"),
      sle_name(*this, "sle_name"),
      em_date(*this, "em_date"),
      ddlb_kind(*this, "ddlb_kind"),
      dw_form(*this, "dw_form"),
      dw_grid(*this, "dw_grid"),
      cb_modal(*this, "cb_modal"),
      rb_a(*this, "rb_a"),
      rb_b(*this, "rb_b"),
      cbx_flag(*this, "cbx_flag"),
      tab_1(*this, "tab_1"),
      tabpage_a(tab_1, "tabpage_a"),
      tabpage_b(tab_1, "tabpage_b"),
      sle_page(tabpage_a, "sle_page") {
    set_title("测试窗口");
    set_geometry(0, 0, 4000, 2400);
    cb_ok.set_geometry(2962, 1180, 283, 84);
    cb_ok.set_text("确定[&O]");
    cb_ok.set_tab_order(60);
    sle_name.set_geometry(100, 100, 1000, 84);
    sle_name.set_tab_order(10);
    sle_name.set_limit(10);
    em_date.set_geometry(100, 220, 800, 84);
    em_date.set_mask("yyyy-mm-dd");
    em_date.set_tab_order(20);
    ddlb_kind.set_geometry(100, 340, 800, 84);
    ddlb_kind.AddItem("甲类");
    ddlb_kind.AddItem("乙类");
    ddlb_kind.set_tab_order(30);
    dw_form.set_geometry(100, 460, 2000, 500);
    dw_form.set_tab_order(40);
    dw_grid.set_geometry(100, 1000, 2000, 600);
    dw_grid.set_tab_order(50);
    cb_modal.set_geometry(2962, 1316, 283, 84);
    cb_modal.set_text("模态");

    rb_a.set_geometry(2300, 1000, 500, 84);
    rb_a.set_text("甲");
    rb_a.set_checked(true);
    rb_b.set_geometry(2300, 1100, 500, 84);
    rb_b.set_text("乙");
    cbx_flag.set_geometry(2300, 1450, 500, 84);
    cbx_flag.set_text("标志");
    tab_1.set_geometry(2300, 100, 1500, 800);
    // Both pages fill the same area of the 1500 by 800 tab: 18 + 1464 leaves 18 on the right, and
    // 112 + 670 leaves 18 at the bottom.
    for (rt::ui::TabPage* p : {&tabpage_a, &tabpage_b}) p->set_geometry(18, 112, 1464, 670);
    tabpage_a.set_text("第一页");
    tabpage_b.set_text("第二页");
    sle_page.set_geometry(100, 100, 800, 84);
    // The attempt is logged before the answer is chosen, so refused changes show up too. With
    // veto_pages at 1, the first change gets 1 and the next gets 0. The counter keeps falling
    // below zero, so a test should assign it afresh rather than add to it.
    tab_1.selectionchanging = [this](int from, int to) {
        log.push_back("selectionchanging " + std::to_string(from) + " " + std::to_string(to));
        return veto_pages-- > 0 ? 1 : 0;
    };
    rb_b.clicked = [this] { log.push_back("rb_b clicked"); };
    cbx_flag.clicked = [this] { log.push_back("cbx_flag clicked"); };

    cb_ok.clicked = [this] {
        log.push_back("clicked");
        // Calling an empty std::function throws, hence the test; by default the click is just
        // logged.
        if (on_ok) on_ok();
    };
    sle_name.editchanged = [this] { log.push_back("sle editchanged " + sle_name.text()); };
    ddlb_kind.selectionchanged = [this](int i) { log.push_back("ddlb selectionchanged " + std::to_string(i)); };
    dw_form.editchanged = [this](long row, const std::string& col, const std::string& data) {
        log.push_back("form editchanged " + std::to_string(row) + " " + col + " " + data);
    };
    dw_form.itemchanged = [this](long row, const std::string& col, const std::string& data) {
        log.push_back("form itemchanged " + std::to_string(row) + " " + col + " " + data);
        // The typed data picks the answer: exactly this text returns 1, anything else 0. The log
        // entry is written either way.
        return data == "拒绝" ? 1 : 0;
    };
    dw_grid.clicked = [this](int, int, long row, const std::string& object) {
        log.push_back("grid clicked " + std::to_string(row) + " " + object);
        return 0;
    };
    dw_grid.doubleclicked = [this](int, int, long row, const std::string& object) {
        log.push_back("grid doubleclicked " + std::to_string(row) + " " + object);
    };
    cb_modal.clicked = [this] {
        // The two entries bracket the open_window call, so the log shows whether other events came
        // before or after it returned.
        log.push_back("before modal");
        rt::ui::open_window(std::make_unique<w_test_modal>());
        log.push_back("after modal");
    };
}

// Each DataWindow gets its definition before any rows, since the rows take their columns from it.
// The grid ends up with three rows and the form with one.
void w_test_qt::open() {
    dw_form.SetDataObject("d_test_qt_form");
    dw_form.InsertRow(0);
    dw_grid.SetDataObject("d_test_qt_grid");
    const char* codes[] = {"A01", "B02", "C03"};
    const char* amounts[] = {"12.50", "-3.00", "1000.00"};
    for (int i = 0; i < 3; ++i) {
        long r = dw_grid.InsertRow(0);
        dw_grid.SetItem(r, "code", Value(std::string(codes[i])));
        // The parse result is dereferenced unchecked, so the literals above must be valid
        // decimals.
        dw_grid.SetItem(r, "amount", Value(*rt::Decimal::parse(amounts[i])));
    }
    sle_name.SetFocus();
}

w_test_modal::w_test_modal() : Window("w_test_modal"), cb_close(*this, "cb_close") {
    set_title("模态窗口");
    set_geometry(400, 400, 1600, 800);
    set_modal(true);
    cb_close.set_geometry(600, 400, 400, 100);
    cb_close.set_text("关闭");
    cb_close.set_tab_order(10);
    cb_close.clicked = [this] { Close(); };
}

// ---- Fixture ------------------------------------------------------------------------------------

void QtTest::SetUp() {
    register_definitions();
    desk = std::make_unique<desktop::QtDesktop>();
    // Only a raw pointer is handed over; the fixture keeps ownership through desk.
    rt::ui::install_desktop(desk.get());
}

void QtTest::TearDown() {
    // The order matters: windows go while their desktop is still installed, then the runtime lets
    // go of the pointer, and only then is the desktop destroyed.
    rt::ui::shutdown_windows();
    rt::ui::install_desktop(nullptr);
    desk.reset();
    // Objects given to deleteLater normally wait for an event loop, and none runs between tests.
    // Flushing them here keeps leftovers out of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

w_test_qt& QtTest::open_test_window() {
    // The window itself is handed to the runtime; the caller gets a reference and must not delete
    // it.
    auto* w = rt::ui::open_window(std::make_unique<w_test_qt>());
    EXPECT_NE(w, nullptr);
    return *static_cast<w_test_qt*>(w);
}

// Matches at the start of an entry only: "clicked" counts the cb_ok entry but not "rb_b clicked".
// An empty prefix counts every entry.
long QtTest::count(const std::vector<std::string>& log, const std::string& prefix) {
    long n = 0;
    for (const auto& line : log)
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

void on_next_modal(std::function<void(QWidget&)> act) {
    auto* timer = new QTimer(qApp);
    // The lambda holds its captures by value as constants, so the count lives behind a shared
    // pointer that it can still change.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // At 10 ms a tick, 300 empty polls are about three seconds; the next one gives up.
            if (++*tries > 300) {
                // Nothing to answer: end any loop waiting for it rather than hang the test.
                timer->deleteLater();
                ADD_FAILURE() << "no modal widget appeared";
                QCoreApplication::exit(1);
            }
            return;
        }
        // Stopped before act runs, because act may start an event loop of its own in which the
        // timer would fire again. Deletion is deferred since this code runs from the timer's own
        // signal.
        timer->stop();
        timer->deleteLater();
        act(*modal);
    });
    timer->start(10);
}

void answer_next_box(const QString& button_text, std::function<void(QMessageBox&)> inspect) {
    on_next_modal([=](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        if (!box) {
            ADD_FAILURE() << "the modal widget is not a message box";
            // Closing the unexpected widget ends its loop, so the test goes on and reports the
            // failure.
            modal.close();
            return;
        }
        if (inspect) inspect(*box);
        if (button_text.isEmpty()) return;  // inspect answered it
        // The comparison is with the button's full text, including any & that marks a shortcut.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button_text) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << button_text.toStdString() << " in the box";
        // Without this the box would stay open and its loop would hold up the test.
        box->reject();
    });
}

void type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // ASCII letters and digits get their real key code, the upper-case one: 'a' and 'A' both
        // send Qt::Key_A and differ only in the text. Others, such as '-' or a Chinese character,
        // go out as key 0 with just the text.
        const Qt::Key key = ch.isLetterOrNumber() && ch.unicode() < 128 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key(0);
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(ch), Qt::NoModifier);
    }
}

// Returns at once. The check waits for an event loop to run, and being tied to qApp it is dropped
// if the application goes first.
void later(std::function<void()> check, int ms) { QTimer::singleShot(ms, qApp, std::move(check)); }

}  // namespace qttest
