// The common-information manager's frame: its controls, the open, the closing, and the page
// switching with the entry of every page.
#include "common_info/w_vorel_cyxxgl.h"

#include <array>
#include <string>

#include "host/globals.h"
#include "runtime/db/transaction.h"
#include "runtime/text/strings.h"

namespace common_info {

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

// What the frame knows of each page: its names, tab label, tag texts and the cells of the
// list behaviour that differ from page to page.
struct page_info {
    const char* page;
    // The key info_of matches. It is also the middle part of the page's control names, so the page
    // tabpage_fpqsh, whose word is "other", holds dw_other and cb_other_save.
    const char* word;
    const char* select_all;
    const char* label;
    const char* page_tag;
    const char* definition;
    const char* group_text;
    // Tag texts of the grid, select-all, add, delete and save.
    const char* dw_tag;
    const char* select_all_tag;
    const char* add_tag;
    const char* del_tag;
    const char* save_tag;
};

// The rows stand in the order of page_index, but nothing here reads them by position: a page finds
// its row through its word, so the word passed in the tab_control constructor and the one in this
// table must agree.
constexpr std::array<page_info, 7> pages_info{{
    {"tabpage_xhdw", "xhdw", "cb_xhdw_selectall", "销货单位信息", "", "d_vorel_cyxxxhdw",
     "数量：", "查看销货单位信息！", "", "", "", ""},
    {"tabpage_ghdw", "ghdw", "cb_ghdw_selectall", "购货单位（人）信息", "", "d_vorel_qtxxghdw",
     "数量： ", "查看购货单位（人） 信息！", "选中所有购货单位（人）信息！",
     "增加购货单位（人） 信息！", "删除购货单位（人） 信息！",
     "保存增加、删除和修改购货单位（人）信息！"},
    {"tabpage_cpxh", "cpxh", "cb_cpxh_selectall", "厂牌型号信息", "", "d_vorel_qtcpxh",
     "数量： ", "查看厂牌型号信息！", "选中所有的厂牌型号信息！", "增加厂牌型号信息！",
     "删除厂牌型号信息！", "保存增加、删除和修改的厂牌型号信息！"},
    {"tabpage_cllx", "cllx", "cb_cllx_selectall", "车辆类型信息", "", "d_vorel_qtcllx",
     "数量： ", "查看车辆类型！", "选中所有车辆类型信息！", "增加车辆类型信息！",
     "删除车辆类型信息！", "保存增加、删除和修改的车辆类型信息！"},
    {"tabpage_cd", "cd", "cb_cd_selectall", "产地信息", "", "d_vorel_qtcd", "数量： ",
     "查看产地信息！", "选中所有产地信息！", "增加产地信息！", "删除产地信息！",
     "保存增加、删除和修改的产地信息！"},
    {"tabpage_fpqsh", "other", "cb_other_choice", "发票段设置", "", "d_vorel_fphm", "数量： ",
     "发票段信息！", "选中所有发票段信息！", "增加发票段信息！", "删除发票段信息！",
     "保存增加、删除和修改发票段信息！"},
    {"tabpage_administrator", "administrator", "cb_administrator_choice", "操作员信息",
     "开票员信息管理", "d_vorel_qtczyxx", "数量： ", "开票员信息管理！", "选中所有开票员信息！",
     "增加开票员信息！", "删除开票员信息！", "保存增加、删除和修改开票员信息！"},
}};

const page_info& info_of(std::string_view word) {
    for (const auto& p : pages_info)
        if (word == p.word) return p;
    // An unknown word falls back to the seller row instead of failing, so a page with a mistyped
    // word would show the seller's label and bind the seller's definition.
    return pages_info[0];
}

// The cells of the list behaviour by page (first column, box texts, Enter, new rows).
void configure(list_page& p, int index) {
    auto& c = p.list.config;
    switch (index) {
    case page_xhdw:
        c.first_column = "nsrsbh";
        c.success_text = "数据保存成功！";
        c.enter = EnterOption::IsEnter;
        c.reset_hscroll_on_add = true;
        // The host values are read when a row is added, not when the page is configured, so a tax
        // office loaded or changed later still reaches the new row. A value that is not set is
        // written as null.
        c.new_row_defaults = [&p](long row) {
            const auto& g = host::g();
            p.dw.SetItem(row, "zgswjgdm", g.gs_zgswjg_dm ? rt::Value(*g.gs_zgswjg_dm) : rt::Value());
            p.dw.SetItem(row, "zgswjgmc", g.gs_zgswjg_mc ? rt::Value(*g.gs_zgswjg_mc) : rt::Value());
        };
        break;
    case page_ghdw:
        c.first_column = "sfzhm";
        c.success_text = "购货单位（人）信息保存成功！";
        c.enter_add_column = 2;
        c.reset_hscroll_on_add = true;
        break;
    case page_cpxh:
        c.first_column = "cpxh";
        c.success_text = "厂牌型号信息保存成功！";
        break;
    case page_cllx:
        c.first_column = "cllx";
        c.success_text = "车辆类型信息保存成功！";
        break;
    case page_cd:
        c.first_column = "cd";
        c.success_text = "产地信息保存成功！";
        break;
    case page_fpqsh:
        c.first_column = "jddm";
        c.success_text = "发票段信息保存成功！";
        c.failure_text = "发票段信息保存失败！";
        c.enter_add_column = 2;
        c.suppress_dberror = true;
        c.new_row_defaults = [&p](long row) { p.dw.SetItem(row, "xzbz", "0"); };
        break;
    case page_administrator:
        c.first_column = "yh_id";
        c.success_text = "操作员信息保存成功！";
        c.enter_add_column = 2;
        c.suppress_dberror = true;
        c.add_count_prefix = "用户数量：";
        // A user added by the button starts as type "1", the one entry of the type list. The blank
        // row that enter_never_empty puts into an empty table gets "0" instead.
        c.new_row_defaults = [&p](long row) { p.dw.SetItem(row, "yh_lx", "1"); };
        break;
    default:
        break;
    }
}

rt::ui::Font song9() { return rt::ui::Font{}; }

}  // namespace

// ---- Pages ------------------------------------------------------------------------------------

list_page::list_page(rt::ui::Tab& tab, std::string page_name, std::string word,
                     std::string select_all_name, bool& b_save, host::uo_tooltip& tooltip)
    : rt::ui::TabPage(tab, std::move(page_name)),
      cb_save(*this, "cb_" + word + "_save"),
      cb_del(*this, "cb_" + word + "_del"),
      cb_add(*this, "cb_" + word + "_add"),
      cb_selectall(*this, std::move(select_all_name)),
      dw(*this, "dw_" + word),
      gb(*this, "gb_" + word),
      list(dw, cb_save, cb_del, cb_add, cb_selectall, gb, b_save, tooltip),
      m_word(std::move(word)) {
    // Look up with m_word, not the parameter: word has been moved from by now. The move is
    // harmless to the control names because m_word is declared after the controls and is therefore
    // initialised after they have taken their names from word.
    const page_info& info = info_of(m_word);
    set_text(info.label);
    set_tag(info.page_tag);
    set_geometry(18, 112, 3424, 1488);
    set_font(song9());

    struct button_spec {
        rt::ui::Button& b;
        const char* text;
        const char* tag;
        int y;
        int tab_order;
    };
    // One column of equal buttons, 108 units apart: each is 84 high, which leaves a gap of 24.
    // Select-all and add share tab order 60 here; a page's setup may renumber them, as the users
    // page does.
    const button_spec buttons[] = {
        {cb_selectall, "全选[&A]", info.select_all_tag, 924, 60},
        {cb_add, "增加[&I]", info.add_tag, 1032, 60},
        {cb_del, "删除[&D]", info.del_tag, 1140, 70},
        {cb_save, "保存[&S]", info.save_tag, 1248, 80},
    };
    for (const auto& s : buttons) {
        s.b.set_text(s.text);
        s.b.set_tag(s.tag);
        s.b.set_geometry(3058, s.y, 251, 84);
        s.b.set_tab_order(s.tab_order);
        s.b.set_font(song9());
    }
    dw.set_tag(info.dw_tag);
    dw.set_geometry(128, 108, 2757, 1236);
    dw.set_tab_order(50);
    // The definition is bound by name, so it has to be registered before the page is built. The
    // seller page may swap its own for another in open.
    dw.SetDataObject(info.definition);
    gb.set_text(info.group_text);
    // The box encloses the grid: the grid ends at 128 + 2757 = 2885 across and 108 + 1236 = 1344
    // down, the box at 2957 and 1432. Change the two geometries together.
    gb.set_geometry(50, 16, 2907, 1416);
    gb.set_text_color(rt::ui::rgb(128, 0, 0));
    gb.set_font(song9());
}

seller_page::seller_page(rt::ui::Tab& tab, bool& b_save, host::uo_tooltip& tooltip)
    : list_page(tab, "tabpage_xhdw", "xhdw", "cb_xhdw_selectall", b_save, tooltip),
      st_8(*this, "st_8"),
      cb_zkxhdw_save(*this, "cb_zkxhdw_save"),
      st_7(*this, "st_7") {
    st_8.set_text("提示：如销货单位是事业单位，纳税人识别号应该为9位或10位的组织机构代码");
    st_8.set_geometry(128, 1360, 1906, 48);
    st_8.set_text_color(rt::ui::rgb(128, 0, 0));
    cb_zkxhdw_save.set_text("保存[&S]");
    // Stands below the ordinary save button, which ends at 1248 + 84 = 1332.
    cb_zkxhdw_save.set_geometry(3058, 1364, 251, 84);
    cb_zkxhdw_save.set_tab_order(90);
    // Hidden until open finds gi_kpdwlx 0; it then takes the place of the four list buttons.
    cb_zkxhdw_save.set_visible(false);
    st_7.set_text("修改销货单位信息后请点击“保存”按钮让信息入库");
    // Tall enough for its four lines at full size: squeezed into fewer pixels they touch and
    // the quotation marks run into their neighbours.
    st_7.set_geometry(3008, 232, 366, 300);
    st_7.set_text_color(rt::ui::rgb(128, 0, 0));
}

tab_control::tab_control(rt::ui::Container& parent, bool& b_save, host::uo_tooltip& tooltip)
    : rt::ui::Tab(parent, "tab_code"),
      tabpage_xhdw(*this, b_save, tooltip),
      tabpage_ghdw(*this, "tabpage_ghdw", "ghdw", "cb_ghdw_selectall", b_save, tooltip),
      tabpage_cpxh(*this, "tabpage_cpxh", "cpxh", "cb_cpxh_selectall", b_save, tooltip),
      tabpage_cllx(*this, "tabpage_cllx", "cllx", "cb_cllx_selectall", b_save, tooltip),
      tabpage_cd(*this, "tabpage_cd", "cd", "cb_cd_selectall", b_save, tooltip),
      tabpage_fpqsh(*this, "tabpage_fpqsh", "other", "cb_other_choice", b_save, tooltip),
      tabpage_administrator(*this, "tabpage_administrator", "administrator",
                            "cb_administrator_choice", b_save, tooltip) {
    set_geometry(0, 0, 3461, 1616);
    set_tab_order(10);
    set_focus_on_press(true);
    set_font(song9());
}

// Indexes count from 1, as page_index does. The loops in this file run from page_xhdw to
// page_administrator and use the result without a null test, so a new page index needs its case
// here as well.
list_page* tab_control::page(int index) {
    switch (index) {
    case page_xhdw: return &tabpage_xhdw;
    case page_ghdw: return &tabpage_ghdw;
    case page_cpxh: return &tabpage_cpxh;
    case page_cllx: return &tabpage_cllx;
    case page_cd: return &tabpage_cd;
    case page_fpqsh: return &tabpage_fpqsh;
    case page_administrator: return &tabpage_administrator;
    default: return nullptr;
    }
}

// ---- The window -------------------------------------------------------------------------------

w_vorel_cyxxgl::w_vorel_cyxxgl()
    : rt::ui::Window(std::string(manager_class)),
      cb_exit(*this, "cb_exit"),
      tab_code(*this, b_save, iuo_tooltip) {
    set_title(std::string(manager_title));
    set_modal(true);
    set_resizable(false);
    set_control_menu(true);
    set_background_color(rt::ui::colors::button_face);
    // Created centred on the screen; the open event moves it to its place.
    int x = 0, y = 0;
    if (auto screen = rt::ui::desktop().screen_size()) {
        // Half of what the window leaves free, in the window's own units: a screen 4680 units wide
        // gives (4680 - 3520) / 2 = 580. Without a screen size both coordinates stay 0.
        x = (rt::ui::PixelsToUnits(screen->width, rt::ui::Axis::Horizontal) - 3520) / 2;
        y = (rt::ui::PixelsToUnits(screen->height, rt::ui::Axis::Vertical) - 1796) / 2;
    }
    set_geometry(x, y, 3520, 1796);

    cb_exit.set_text("退出[&X]");
    cb_exit.set_tag("退出常用信息管理！");
    // Shares the strip of the tab labels: its right edge, 3246 + 215 = 3461, is that of the tab
    // control, and it ends at 96, above the pages, which begin at 112.
    cb_exit.set_geometry(3246, 12, 215, 84);
    cb_exit.set_tab_order(30);
    cb_exit.set_font(song9());
    cb_exit.clicked = [this] { Close(); };
    relay_mouse_moves(cb_exit, iuo_tooltip);

    tab_code.selectionchanging = [this](int o, int n) { return selectionchanging(o, n); };
    // Must be set before the page setups run: setup_users_page copies this handler and installs
    // one that calls it first and then empties the password entries.
    tab_code.selectionchanged = [this](int o, int n) { selectionchanged(o, n); };

    for (int i = page_xhdw; i <= page_administrator; ++i) {
        configure(*tab_code.page(i), i);
        // A save that found a row changed elsewhere loads the page as its entry does (with the
        // steps a page adds to the entry).
        tab_code.page(i)->list.config.reload = [this, i] {
            // Goes through the handler and not straight to the member function, and reads it only
            // when a reload happens. That way the wrapper installed later by setup_users_page runs
            // too.
            if (tab_code.selectionchanged) tab_code.selectionchanged(i, i);
        };
    }
    auto& pa = tab_code.tabpage_administrator;
    relay_mouse_moves(pa, iuo_tooltip);
    // These hooks return true when a rule failed, after the message was shown and the cursor
    // placed. The seller page gets none in this block.
    tab_code.tabpage_ghdw.list.config.check = [this] { return wf_checkdata_ghdw(); };
    tab_code.tabpage_cpxh.list.config.check = [this] { return wf_checkdata_cpxh(); };
    tab_code.tabpage_cllx.list.config.check = [this] { return wf_checkdata_cllx(); };
    tab_code.tabpage_cd.list.config.check = [this] { return wf_checkdata_cd(); };
    tab_code.tabpage_fpqsh.list.config.check = [this] { return wf_checkdata_other(); };
    tab_code.tabpage_administrator.list.config.check = [this] {
        return wf_checkdata_administrator();
    };

    // The setups come last because they build on what stands above: they override tab orders given
    // by the list_page constructor, add hooks to the configuration and wrap the page-change
    // handler.
    setup_seller_page(*this);
    setup_lookup_pages(*this);
    setup_range_page(*this);
    setup_users_page(*this);
}

w_vorel_cyxxgl::~w_vorel_cyxxgl() = default;

void w_vorel_cyxxgl::open() {
    SetRedraw(false);
    // When the window cannot be placed, nothing below happens: the grids get no connection, no
    // tooltips are registered and the host's globals keep their values.
    if (!rt::ui::place_window_or_report(*this)) return;

    auto& g = host::g();
    auto& seller = tab_code.tabpage_xhdw;
    // An unset gi_kpdwlx counts as not 0, so the seller page then keeps the list definition and
    // its four buttons.
    m_own_seller_layout = g.gi_kpdwlx && *g.gi_kpdwlx == 0;
    if (m_own_seller_layout) {
        // The definition is exchanged before the loop below binds the connection, so the
        // connection goes to the definition the grid will keep.
        seller.dw.SetDataObject("d_vorel_qtxhdw");
        seller.cb_zkxhdw_save.Show();
        seller.cb_selectall.Hide();
        seller.cb_del.Hide();
        seller.cb_add.Hide();
        seller.cb_save.Hide();
    }

    for (int i = page_xhdw; i <= page_administrator; ++i)
        tab_code.page(i)->dw.SetTransObject(host::sqlca());

    register_tooltips();

    // These two globals tell the host that this window is up; closequery resets both once the
    // closing is accepted.
    g.gb_response = true;
    g.gs_windowname = std::string(manager_title);
    // The flag starts out false, which selectionchanging would take for unsaved changes and ask
    // about at the first page change.
    b_save = true;
}

void w_vorel_cyxxgl::register_tooltips() {
    static constexpr int page_order[] = {page_xhdw,  page_administrator, page_ghdw, page_cpxh,
                                         page_cllx,  page_cd,            page_fpqsh};
    // The tooltip text is the tag each page received in its constructor, so tags have to be set
    // before open runs.
    for (int i : page_order) {
        auto* p = tab_code.page(i);
        iuo_tooltip.of_addtool(*p, p->tag(), 0);
    }
    iuo_tooltip.of_addtool(cb_exit, cb_exit.tag(), 0);
    // Pages 1 and 6 are left out here: for them only the page itself was registered above, not its
    // grid and buttons.
    for (int i : {page_ghdw, page_cpxh, page_cllx, page_cd, page_administrator}) {
        auto* p = tab_code.page(i);
        for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
                 &p->dw, &p->cb_selectall, &p->cb_add, &p->cb_del, &p->cb_save})
            iuo_tooltip.of_addtool(*c, c->tag(), 0);
    }
}

int w_vorel_cyxxgl::closequery() {
    // A 1 keeps the window open, and the globals are left alone because the window is still the
    // current one.
    if (rt::ui::exit_question(host::g().gb_exit) == 1) return 1;
    auto& g = host::g();
    g.gb_response = false;
    g.gs_windowname = std::string();
    return 0;
}

// ---- Page switching ---------------------------------------------------------------------------

int w_vorel_cyxxgl::selectionchanging(int, int) {
    // With nothing unsaved the change goes through without a question. Otherwise only a yes lets
    // it through; any other answer returns 1 and the page stays. A yes saves nothing: the edits
    // are dropped when the page is next entered and loaded afresh.
    if (b_save) return 0;
    const int answer = rt::ui::MessageBox("提示信息", "数据已经改动，是否关闭？", Icon::Question,
                                          Buttons::YesNo, 2);
    return answer == rt::ui::answer::yes ? 0 : 1;
}

void w_vorel_cyxxgl::selectionchanged(int, int newindex) {
    // The flag is shared by all the pages and speaks for the current one. The page being entered
    // is about to be loaded afresh, so it starts with nothing unsaved.
    b_save = true;
    switch (newindex) {
    case page_xhdw:
        enter_seller_page();
        break;
    case page_ghdw:
    case page_cpxh:
        tab_code.page(newindex)->list.enter_list(false);
        break;
    case page_cllx:
    case page_cd:
        tab_code.page(newindex)->list.enter_list(true);
        break;
    case page_fpqsh:
        enter_never_empty(tab_code.tabpage_fpqsh, "jddm", "xzbz");
        tab_code.tabpage_fpqsh.dw.SetRedraw(true);
        break;
    case page_administrator:
        enter_never_empty(tab_code.tabpage_administrator, "yh_id", "yh_lx");
        // Only after the retrieve: ll_userid is a row number, and the load may have put the
        // logged-in user on another row.
        find_userid();
        break;
    default:
        break;
    }
}

void w_vorel_cyxxgl::enter_seller_page() {
    const auto& kind = host::g().gi_kpdwlx;
    auto& p = tab_code.tabpage_xhdw;
    // Only kind 1 uses the shared list entry. Any other value, an unset one included, takes the
    // single-record path below.
    if (kind && *kind == 1) {
        p.list.enter_list(false);
        return;
    }
    p.cb_zkxhdw_save.set_enabled(true);
    const long n = p.dw.Retrieve();
    // An empty table still needs a record to type into, so a blank row is inserted. The count set
    // below remains the retrieved 0, although one row is on screen. A failed retrieve, with a
    // negative result, inserts nothing.
    if (n == 0) {
        p.dw.Reset();
        p.dw.InsertRow(0);
    }
    p.list.set_count(n);
    p.dw.SetFocus();
    p.dw.SetRedraw(true);
}

// Pages 6 and 7: never left empty; a blank starting row gets "0" in blank_column (the range
// not in use, the user not an issuer).
void w_vorel_cyxxgl::enter_never_empty(list_page& p, std::string_view key_column,
                                       std::string_view blank_column) {
    // Undoes what the last visit left behind: the select-all button may carry its other caption,
    // and buttons may be disabled. Save starts disabled because a freshly loaded page has nothing
    // to write.
    p.cb_selectall.set_text(std::string(caption_select_all));
    p.cb_selectall.set_enabled(true);
    p.cb_del.set_enabled(true);
    p.cb_save.set_enabled(false);
    const long n = p.dw.Retrieve();
    // Zero rows and a failed retrieve are treated alike: both fall through to the blank starting
    // row with a count of 0.
    if (n > 0) {
        p.list.set_count(n);
        p.dw.ScrollToRow(1);
        p.dw.SetColumn(key_column);
        p.dw.SetFocus();
        return;
    }
    p.list.set_count(0);
    const long r = p.dw.InsertRow(0);
    // Exactly one of this line and the last one runs. The users page gets its "0" before the
    // cursor is placed, the other page only after the grid has the focus.
    if (&p == &tab_code.tabpage_administrator) p.dw.SetItem(r, blank_column, "0");
    p.dw.ScrollToRow(r);
    p.dw.SetColumn(key_column);
    p.dw.SetFocus();
    if (&p != &tab_code.tabpage_administrator) p.dw.SetItem(r, blank_column, "0");
}

void w_vorel_cyxxgl::find_userid() {
    // Cleared first, so that both an unset gs_yh_id and an id found in no row end with 0. The
    // delete guard and the edit rule of the users page read 0 as no row to protect.
    ll_userid = 0;
    const auto& id = host::g().gs_yh_id;
    if (!id) return;
    auto& dw = tab_code.tabpage_administrator.dw;
    const long count = dw.RowCount();
    for (long i = 1; i <= count; ++i) {
        auto v = dw.GetItemString(i, "yh_id");
        // Only the row's text is trimmed: a stored "admin  " matches a gs_yh_id of "admin". The
        // first match wins. The result goes stale as soon as rows move: when row 1 is deleted, a
        // user on row 3 is on row 2, hence the repeat calls after add, delete and save.
        if (v && rt::trim(*v) == *id) {
            ll_userid = i;
            return;
        }
    }
}

}  // namespace common_info
