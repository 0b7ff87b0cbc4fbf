/*
 * Gives scripts something to act on and a visible trace of each action: the form's handlers write
 * what happened into static texts or show a message box. The constructors set up controls and
 * handlers, and open() fills in what is known only when the window appears. Registration has to
 * come before the first window is opened, because the form finds its data definition by name and
 * opens the modal window by name. The text of the form's name field travels to the modal window as
 * its opening parameter.
 */
#include "tests/scenarios/test_windows.h"

#include <cstdio>
#include <cstdlib>

#include "host/globals.h"
#include "runtime/dw/datawindow.h"
#include "runtime/print/print.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace {

using namespace rt::ui;

// Items of the test form: code, name, amount and kind (a code table), laid out as a small grid.
rt::dw::Definition items_definition() {
    using namespace rt::dw;
    Definition d;
    d.name = "d_test_items";
    // External means that the rows are supplied by code, as TestForm::open does, and not by a
    // query.
    d.style = Style::External;
    auto column = [](std::string name, ColumnType type, EditStyle edit, int tab, int x, int width) {
        Column c;
        c.name = std::move(name);
        c.type = type;
        c.edit = std::move(edit);
        c.tab_order = tab;
        c.geom = {x, 4, width, 64};
        return c;
    };
    d.columns = {
        column("code", ColumnType::chars(4), edit(4), 10, 10, 200),
        column("name", ColumnType::chars(10), edit(10), 20, 220, 400),
        column("amount", ColumnType::decimal(2), edit(), 30, 630, 300),
        column("kind", ColumnType::chars(1), dropdown_list({{"甲类", "1"}, {"乙类", "2"}}), 40, 940, 200),
    };
    // Index 2 is the amount column, so this line depends on the order of the list above.
    d.columns[2].format = "#,##0.00";
    auto heading = [](std::string name, std::string text, int x, int width) {
        TextObject t;
        t.name = std::move(name);
        t.text = std::move(text);
        t.geom = {x, 4, width, 56};
        t.band = Band::Header;
        return t;
    };
    d.texts = {heading("code_t", "代码", 10, 200), heading("name_t", "名称", 220, 400),
               heading("amount_t", "金额", 630, 300), heading("kind_t", "类别", 940, 200)};
    // A heading ends at 4 + 56 = 60 and a column at 4 + 64 = 68, which fit into the heights 64 and
    // 72.
    d.bands = {64, 72, 0, 0};
    return d;
}

// The controls are public members, and their handlers capture this, so they work on the one window
// they belong to.
class TestForm : public Window {
public:
    TestForm() : Window("w_test_form") {
        set_title("测试窗口");
        set_geometry(0, 0, 2400, 1400);
        sle_name.set_geometry(100, 100, 600, 80);
        sle_name.set_limit(10);
        sle_name.set_tab_order(10);
        sle_name.set_tag("姓名");
        sle_pw.set_geometry(100, 200, 600, 80);
        sle_pw.set_password(true);
        sle_pw.set_tab_order(20);
        dw_items.set_geometry(100, 300, 1800, 600);
        dw_items.set_tab_order(30);
        cb_ok.set_geometry(100, 1000, 300, 100);
        cb_ok.set_text("确定");
        cb_ok.set_tab_order(40);
        cb_modal.set_text("模态");
        cb_modal.set_tab_order(50);
        cb_print.set_text("打印");
        cb_print.set_tab_order(60);
        cb_folder.set_text("文件夹");
        cb_folder.set_tab_order(70);
        cb_off.set_text("停用");
        cb_off.set_enabled(false);
        st_result.set_text("");
        tab_main.set_geometry(100, 1150, 1200, 400);
        tab_main.set_tab_order(80);
        ck_lock.set_text("锁定");
        // Tab orders start again at 10 on each page, since they count among the controls of one
        // parent.
        ck_lock.set_tab_order(10);
        gb_kind.set_geometry(0, 0, 500, 300);
        rb_one.set_geometry(10, 10, 200, 60);
        rb_one.set_checked(true);
        rb_one.set_tab_order(10);
        rb_two.set_geometry(10, 100, 200, 60);
        rb_two.set_tab_order(20);
        // At x 600 this button lies outside gb_kind, which is 500 wide, while the other two lie
        // inside it. All three belong to the same page, so the box alone separates them, and
        // rb_one and rb_other can both start checked.
        rb_other.set_geometry(600, 10, 200, 60);
        rb_other.set_checked(true);
        rb_other.set_tab_order(30);
        ddlb_kind.set_geometry(1400, 1150, 400, 80);
        ddlb_kind.AddItem("甲类");
        ddlb_kind.AddItem("乙类");
        ddlb_kind.set_tab_order(90);
        ddlb_kind.selectionchanged = [this](int index) {
            st_last.set_text("picked " + std::to_string(index) + " " + ddlb_kind.text());
        };
        // A locked first page cannot be left.
        tab_main.selectionchanging = [this](int, int) {
            // Returning 0 lets the page change go on and 1 stops it. The check box is on the first
            // page, so the user can still reach it to clear the lock.
            if (!ck_lock.checked()) return 0;
            MessageBox("提示", "请先取消锁定", Icon::Exclamation);
            return 1;
        };
        tab_main.selectionchanged = [this](int from, int to) {
            st_last.set_text("page " + std::to_string(from) + " to " + std::to_string(to));
        };

        sle_name.getfocus = [this] { sle_name.select_all(); };
        sle_name.ue_enterkey = [this] {
            sle_pw.SetFocus();
            return 1;
        };
        cb_ok.clicked = [this] {
            // The default is button 2, No, so confirming without choosing leaves the result at
            // 未保存. Only an answer of 1, Yes, counts as saved.
            const int answer = MessageBox("提示信息", "确认保存：" + sle_name.text() + "？", Icon::Question,
                                          Buttons::YesNo, 2);
            st_result.set_text(answer == 1 ? "已保存" : "未保存");
        };
        cb_modal.clicked = [this] {
            // The box after this call says that the modal window is closed, so the order relies on
            // Open returning only once that has happened.
            Open("w_test_modal", sle_name.text());
            MessageBox("提示", "模态窗口已关闭", Icon::Information);
        };
        cb_print.clicked = [this] {
            // Cancelling the printer dialog ends quietly. The error box is kept for a print that
            // was started and did not return 1.
            if (!desktop().printer_dialog(dw_items.name())) return;
            if (rt::print::Print(dw_items) != 1) MessageBox("出错信息", "打印失败！", Icon::Stop);
        };
        cb_folder.clicked = [this] {
            const auto folder = desktop().folder_dialog("请选择文件夹", "");
            st_result.set_text(folder ? *folder : "（取消）");
        };
        dw_items.itemchanged = [](long, const std::string& column, const std::string& data) {
            // The empty test must come before front(), which is undefined on an empty string. "-5"
            // in the amount column returns 1 and is refused; an emptied amount returns 0.
            if (column == "amount" && !data.empty() && data.front() == '-') {
                MessageBox("错误信息", "金额不能为负数！", Icon::Stop);
                return 1;
            }
            return 0;
        };
        // What the mouse did last, for `state st_last`.
        dw_items.clicked = [this](int, int, long row, const std::string& object) {
            st_last.set_text("clicked " + object + " row " + std::to_string(row));
            return 0;
        };
        // Writes to the same text as the click handlers, so a later move replaces the trace of a
        // click.
        dw_items.ue_dwnmousemove = [this](int, int, long row, const rt::DwObject& object) {
            st_last.set_text("over " + object.name + " row " + std::to_string(row));
        };
        cb_ok.ue_mousemove = [this](Control& c) { st_last.set_text("over " + c.name()); };
        dw_items.doubleclicked = [this](int, int, long row, const std::string&) {
            // A double click outside the rows has no row number above 0 and shows nothing. Row 2
            // has a null name, so its message ends after the colon.
            if (row > 0) MessageBox("提示", "第 " + std::to_string(row) + " 行：" +
                                                  dw_items.GetItemString(row, "name").value_or(""));
        };
    }

    void open() override {
        // What the window read of its environment when it opened.
        const auto screen = desktop().screen_size();
        st_screen.set_text(screen ? std::to_string(screen->width) + "x" + std::to_string(screen->height)
                                  : "不能得到环境参数！");
        st_today.set_text(rt::DateTime::now().db_text());
        // The definition has to be set before rows are appended, because it supplies the columns
        // that the values go into.
        dw_items.SetDataObject("d_test_items");
        // NotModified makes the rows count as already stored, so the form opens without pending
        // changes. Decimal(1250, 2) is 12.50, and the second row has a null name and amount.
        dw_items.append_row({"A001", "螺丝", rt::Decimal(1250, 2), "1"}, rt::ItemStatus::NotModified);
        dw_items.append_row({"A002", rt::Value(), rt::Value(), "2"}, rt::ItemStatus::NotModified);
    }

    int closequery() override { return exit_question(host::g().gb_exit); }

    // Members are built in the order declared, before the constructor body runs. The tab must
    // therefore stand before its pages, and each page before the controls placed on it.
    SingleLineEdit sle_name{*this, "sle_name"};
    SingleLineEdit sle_pw{*this, "sle_pw"};
    rt::DataWindow dw_items{*this, "dw_items"};
    Button cb_ok{*this, "cb_ok"};
    Button cb_modal{*this, "cb_modal"};
    Button cb_print{*this, "cb_print"};
    Button cb_folder{*this, "cb_folder"};
    Button cb_off{*this, "cb_off"};
    StaticText st_result{*this, "st_result"};
    StaticText st_last{*this, "st_last"};
    StaticText st_screen{*this, "st_screen"};
    StaticText st_today{*this, "st_today"};
    DropDownListBox ddlb_kind{*this, "ddlb_kind"};
    Tab tab_main{*this, "tab_main"};
    TabPage tabpage_a{tab_main, "tabpage_a"};
    TabPage tabpage_b{tab_main, "tabpage_b"};
    CheckBox ck_lock{tabpage_a, "ck_lock"};
    GroupBox gb_kind{tabpage_b, "gb_kind"};
    RadioButton rb_one{tabpage_b, "rb_one"};
    RadioButton rb_two{tabpage_b, "rb_two"};
    RadioButton rb_other{tabpage_b, "rb_other"};
};

// A modal window that shows the parameter it was opened with and closes on its button.
class TestModal : public Window {
public:
    TestModal() : Window("w_test_modal") {
        set_title("模态测试");
        set_modal(true);
        sle_note.set_tab_order(10);
        cb_done.set_text("关闭");
        cb_done.set_tab_order(20);
        cb_done.clicked = [this] { Close(); };
    }
    // The parameter is taken over as the window opens. A null one shows as <null>, which keeps it
    // apart from an empty name.
    void open() override { st_parm.set_text(message().StringParm.value_or("<null>")); }

    StaticText st_parm{*this, "st_parm"};
    SingleLineEdit sle_note{*this, "sle_note"};
    Button cb_done{*this, "cb_done"};
};

}  // namespace

void test_windows_register() {
    // The flag survives between calls, so a second call returns without adding the same names
    // again.
    static bool done = false;
    if (done) return;
    done = true;
    // An empty text means that the definition was accepted. Otherwise the program ends with the
    // reason, since the form could not show its rows.
    const std::string fault = rt::dw::registry().add(items_definition());
    if (!fault.empty()) {
        std::fprintf(stderr, "d_test_items: %s\n", fault.c_str());
        std::abort();
    }
    // What is registered is a function that builds the window, so each opening gets a new object
    // with fresh controls.
    windows().add("w_test_form", [] { return std::make_unique<TestForm>(); });
    windows().add("w_test_modal", [] { return std::make_unique<TestModal>(); });
}
