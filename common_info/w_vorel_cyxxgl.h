// w_vorel_cyxxgl, the common-information manager ("常用信息管理"): a modal window whose tab
// control tab_code keeps seven lists, one per page: sellers, buyers, brand models, vehicle
// types, origins, number ranges and users. The frame places the window, chooses the seller
// page's mode from gi_kpdwlx, binds the seven grids to the host's connection, registers the
// tooltips, asks before a page with unsaved changes is left and loads each page afresh every
// time it becomes current. The shared list behaviour is editable_list_tab; each page's own
// rules come in through the hooks below.
//
// Who fills what:
//  - page_seller.cpp: the seller page in both modes, wf_vorel_check_xhdw, the own-seller save
//    and the reload of the seller values (register_seller_definitions).
//  - page_lookups.cpp: pages 2 to 5 (setup_lookup_pages, register_lookup_definitions,
//    wf_checkdata_ghdw / cpxh / cllx / cd).
//  - page_ranges.cpp: page 6 (setup_range_page, register_range_definitions,
//    wf_checkdata_other).
//  - page_users.cpp: page 7 (setup_users_page, register_users_definitions,
//    wf_checkdata_administrator).
//
// Everything a page's script reaches is public, as the pages reach the window's fields through
// the window: w.tab_code.tabpage_ghdw.dw, w.b_save, w.ll_userid, w.iuo_tooltip.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common_info/editable_list_tab.h"
#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace common_info {

inline constexpr std::string_view manager_class = "w_vorel_cyxxgl";
inline constexpr std::string_view manager_title = "常用信息管理";

// Page indexes of tab_code.
enum page_index : int {
    page_xhdw = 1, page_ghdw, page_cpxh, page_cllx, page_cd, page_fpqsh, page_administrator
};

// One list page: four buttons, the grid, the count box, the shared behaviour, and room for the
// page's further controls. Control names follow the page's table word: for "ghdw" the page
// holds cb_ghdw_save, cb_ghdw_del, cb_ghdw_add, cb_ghdw_selectall, dw_ghdw and gb_ghdw (pages
// 6 and 7 name their select-all button cb_other_choice / cb_administrator_choice).
// The buttons and grid carry their captions, tag texts, tab orders and a standard layout (grid
// inside the group box on the left, buttons in a column on the right); a page's setup may move
// them.
class list_page : public rt::ui::TabPage {
public:
    list_page(rt::ui::Tab& tab, std::string page_name, std::string word,
              std::string select_all_name, bool& b_save, host::uo_tooltip& tooltip);

    const std::string& word() const { return m_word; }

    rt::ui::Button cb_save;
    rt::ui::Button cb_del;
    rt::ui::Button cb_add;
    rt::ui::Button cb_selectall;
    rt::DataWindow dw;
    rt::ui::GroupBox gb;
    editable_list_tab list;
    // Further controls a page's setup makes (static texts and the like), owned by the page.
    std::vector<std::unique_ptr<rt::ui::Control>> extras;

private:
    std::string m_word;
};

// Page 1: the seller list (seller_list_mode) or the one seller record (own_seller_mode).
class seller_page : public list_page {
public:
    seller_page(rt::ui::Tab& tab, bool& b_save, host::uo_tooltip& tooltip);

    rt::ui::StaticText st_8;
    rt::ui::Button cb_zkxhdw_save;
    rt::ui::StaticText st_7;
};

class tab_control : public rt::ui::Tab {
public:
    tab_control(rt::ui::Container& parent, bool& b_save, host::uo_tooltip& tooltip);

    seller_page tabpage_xhdw;
    list_page tabpage_ghdw;
    list_page tabpage_cpxh;
    list_page tabpage_cllx;
    list_page tabpage_cd;
    list_page tabpage_fpqsh;
    list_page tabpage_administrator;

    // The page of an index 1..7 (nullptr out of range).
    list_page* page(int index);
};

class w_vorel_cyxxgl : public rt::ui::Window {
public:
    w_vorel_cyxxgl();
    ~w_vorel_cyxxgl() override;

    // ---- Values shared by the pages (declared before the controls: the pages refer to them) ----
    host::uo_tooltip iuo_tooltip;
    bool b_save = false;  // true while the current page holds no unsaved change
    long ll_userid = 0;   // row of the logged-in user in dw_administrator, 0 when none

    // ---- Controls, in creation order ----
    rt::ui::Button cb_exit;
    tab_control tab_code;

    // ---- Events ----
    void open() override;
    int closequery() override;
    // tab_code.selectionchanging: the question before a changed page is left; 1 keeps it.
    int selectionchanging(int oldindex, int newindex);
    // tab_code.selectionchanged: the page entry of newindex.
    void selectionchanged(int oldindex, int newindex);

    // ---- Window functions: true when a rule failed (its message shown, the cursor placed) ----
    bool wf_checkdata_other();          // page_ranges.cpp
    bool wf_checkdata_administrator();  // page_users.cpp
    bool wf_checkdata_cpxh();           // page_lookups.cpp
    bool wf_checkdata_ghdw();           // page_lookups.cpp
    bool wf_checkdata_cllx();           // page_lookups.cpp
    bool wf_checkdata_cd();             // page_lookups.cpp
    bool wf_vorel_check_xhdw();         // page_seller.cpp

    // ---- Pieces the pages reuse ----
    // ll_userid by the rule of the users page's entry: the first row whose trimmed yh_id equals
    // gs_yh_id, 0 when none. The users page calls it again after its add, delete and save.
    void find_userid();
    // True in own_seller_mode as the window's open chose it (gi_kpdwlx 0).
    bool own_seller_layout() const { return m_own_seller_layout; }

    // cb_zkxhdw_save.clicked: the own-seller save (page_seller.cpp).
    void own_seller_save();

private:
    void enter_seller_page();
    void enter_never_empty(list_page& p, std::string_view key_column,
                           std::string_view blank_column);
    void register_tooltips();

    bool m_own_seller_layout = false;
};

// ---- Filled by the page files ----------------------------------------------------------------

// Registered from tarnwick_register(): the definitions each page shows.
void register_seller_definitions();   // d_vorel_cyxxxhdw, d_vorel_qtxhdw (page_seller.cpp)
void register_lookup_definitions();   // d_vorel_qtxxghdw, d_vorel_qtcpxh, d_vorel_qtcllx, d_vorel_qtcd
void register_range_definitions();    // d_vorel_fphm
void register_users_definitions();    // d_vorel_qtczyxx

// Called at the end of the window's constructor, after the frame made every page's controls,
// set the definitions as designed and filled each page's list_tab_config with what the pages
// share (first column, box texts, Enter option, defaults of a new row, dberror suppression,
// the users' add count text). A page's setup adds its own hooks (check rules beyond the check
// function, delete guards, edit rules, the post-save reload) and its further controls.
void setup_seller_page(w_vorel_cyxxgl& w);   // page_seller.cpp
void setup_lookup_pages(w_vorel_cyxxgl& w);  // pages 2-5
void setup_range_page(w_vorel_cyxxgl& w);    // page 6
void setup_users_page(w_vorel_cyxxgl& w);    // page 7

}  // namespace common_info
