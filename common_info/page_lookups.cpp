// Pages 2 to 5 of the common-information manager: the lookup lists whose rows the invoice entry
// forms offer in their drop-downs (buyers, brand models, vehicle types, origins). Each page is an
// editable_list_tab over one table; this file adds the grids' definitions, the row checks that
// run before every save and every add, and the page furniture (pictures, hint texts, the
// buttons' tooltip relay).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common_info/w_vorel_cyxxgl.h"
#include "host/globals.h"
#include "runtime/dw/definition.h"
#include "runtime/text/strings.h"

namespace common_info {

namespace dw = rt::dw;
using rt::ui::Icon;

namespace {

// ---- What the four lists are --------------------------------------------------------------------

struct lookup_column {
    const char* name;
    int width;       // the table column, GBK bytes
    int limit;       // typing limit, GBK bytes
    bool key;
    const char* heading;
    int x;
    int display_width;
    const char* empty_text;  // the check's message for an empty value
};

struct lookup_list {
    const char* definition;
    const char* table;
    std::vector<lookup_column> columns;  // in column-number order
    const char* duplicate_prefix;        // + value + " 重复！"
    // Page furniture.
    const char* picture;
    const char* hint_name;
    const char* hint_text;
    int hint_height;
};

const std::vector<lookup_list>& lists() {
    static const std::vector<lookup_list> all = {
        {"d_vorel_qtxxghdw",
         "QTCYXXGHDW",
         {{"sfzhm", 20, 20, true, "身份证号码/组织机构代码", 9, 997,
           "身份证号码/组织机构代码只能是9、10(第9位为'-')、15－20位数字或字母！"},
          {"ghdw", 80, 68, false, "购货单位（人）", 1015, 1719, "购货单位（人）不能为空！"}},
         "单位代码为：",
         "Custom004!",
         "st_2",
         "修改购货单位（人）信息后请点击“保存”按钮让信息入库",
         248},
        {"d_vorel_qtcpxh",
         "QTCYXXCPXH",
         {{"cpxh", 80, 48, true, "厂牌型号", 9, 2725, "厂牌型号不能为空！"}},
         "厂牌型号为：",
         "CreateRuntime5!",
         "st_3",
         "修改厂牌型号信息后请点击“保存”按钮让信息入库",
         220},
        {"d_vorel_qtcllx",
         "QTCYXXCLLX",
         {{"cllx", 40, 40, true, "车辆类型", 9, 2725, "车辆类型不能为空！"}},
         "车辆类型为：",
         "BrowseObjects!",
         "st_4",
         "修改车辆类型信息后请点击“保存”按钮让信息入库",
         220},
        {"d_vorel_qtcd",
         "QTCYXXCD",
         {{"cd", 80, 32, true, "产地", 9, 2720, "产地不能为空！"}},
         "产地为：",
         "ArrangeTables!",
         "st_5",
         "修改产地信息后请点击“保存”按钮让信息入库",
         220},
    };
    return all;
}

enum list_index { buyers = 0, brand_models, vehicle_types, origins };

constexpr int heading_height = 76;
constexpr int line_height = 84;

dw::Definition grid_definition(const lookup_list& l) {
    dw::Definition d;
    d.name = l.definition;
    d.style = dw::Style::Grid;
    d.table = l.table;
    d.bands = {.header = heading_height, .detail = line_height};
    d.update.table = l.table;
    int tab_order = 10;
    for (const auto& c : l.columns) {
        dw::Column col{.name = c.name,
                       .type = dw::ColumnType::chars(c.width),
                       .edit = dw::edit(c.limit),
                       .format = "[general]",
                       .tab_order = tab_order,
                       .geom = {c.x, 4, c.display_width, line_height - 8}};
        tab_order += 10;
        d.columns.push_back(std::move(col));
        dw::TextObject heading{.name = std::string(c.name) + "_t",
                               .text = c.heading,
                               .geom = {c.x, 4, c.display_width, heading_height - 8},
                               .align = dw::Align::Center,
                               .band = dw::Band::Header};
        d.texts.push_back(std::move(heading));
        if (c.key) d.update.keys.emplace_back(c.name);
        d.update.updatable.emplace_back(c.name);  // the key too: a changed key replaces the row
    }
    return d;
}

list_page& page_of(w_vorel_cyxxgl& w, int index) {
    switch (index) {
    case buyers: return w.tab_code.tabpage_ghdw;
    case brand_models: return w.tab_code.tabpage_cpxh;
    case vehicle_types: return w.tab_code.tabpage_cllx;
    default: return w.tab_code.tabpage_cd;
    }
}

// ---- The row check --------------------------------------------------------------------------

// Shows a broken rule and puts the cursor on the offending cell, the grid shown from its first
// column. Always true: the caller stops.
bool rule_failed(rt::DataWindow& grid, long row, std::string_view column, std::string_view text) {
    rt::ui::MessageBox("错误信息", text, Icon::Question);
    grid.ScrollToRow(row);
    grid.SetColumn(column);
    grid.SetFocus();
    grid.set_horizontal_scroll(0);
    return true;
}

// Every value of every row, trimmed of its blanks, must be non-empty; each value that passes is
// written back trimmed before the next is tested (a cell that already holds its trimmed value is
// left alone, so an untouched row stays unchanged). Then the first pair of rows (i, j), in the
// order (1,2) (1,3) ... (2,3) ..., with equal keys is reported at the later row j. Keys compare
// byte for byte, as the table's key does. True when a rule failed.
bool check_list(rt::DataWindow& grid, const lookup_list& l) {
    grid.AcceptText();  // the text being typed is part of its row; its outcome is not examined
    const long n = grid.RowCount();
    const lookup_column* key = nullptr;
    for (const auto& c : l.columns)
        if (c.key) key = &c;

    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(n));
    for (long i = 1; i <= n; ++i) {
        for (const auto& c : l.columns) {
            const auto held = grid.GetItemString(i, c.name);
            const std::string value = held ? rt::trim(*held) : std::string();
            if (value.empty()) return rule_failed(grid, i, c.name, c.empty_text);
            if (*held != value) grid.SetItem(i, c.name, rt::Value(value));
            if (&c == key) keys.push_back(value);
        }
    }

    // The earliest pair is the one whose first row is earliest: for each key its first row and
    // the row of its second occurrence.
    struct occurrences {
        long first = 0;
        long second = 0;
    };
    std::unordered_map<std::string_view, occurrences> seen;
    long dup_first = 0, dup_second = 0;
    for (long i = 1; i <= n; ++i) {
        auto [it, inserted] = seen.try_emplace(keys[static_cast<std::size_t>(i - 1)], occurrences{i, 0});
        if (inserted || it->second.second != 0) continue;
        it->second.second = i;
        if (dup_first == 0 || it->second.first < dup_first) {
            dup_first = it->second.first;
            dup_second = i;
        }
    }
    if (dup_first != 0)
        return rule_failed(grid, dup_second, key->name,
                           std::string(l.duplicate_prefix) +
                               keys[static_cast<std::size_t>(dup_first - 1)] + " 重复！");
    return false;
}

// ---- Page furniture -------------------------------------------------------------------------

void setup_page(w_vorel_cyxxgl& w, list_page& p, const lookup_list& l) {
    p.set_picture(l.picture);

    auto hint = make_page_hint(p, l.hint_name, l.hint_text, l.hint_height);
    hint->set_background_color(rt::ui::colors::button_face);
    p.extras.push_back(std::move(hint));

    for (rt::ui::Button* b : {&p.cb_save, &p.cb_del, &p.cb_add, &p.cb_selectall})
        relay_mouse_moves(*b, w.iuo_tooltip);
}

}  // namespace

void register_lookup_definitions() {
    for (const auto& l : lists()) dw::registry().add(grid_definition(l));
}

void setup_lookup_pages(w_vorel_cyxxgl& w) {
    for (int i = buyers; i <= origins; ++i)
        setup_page(w, page_of(w, i), lists()[static_cast<std::size_t>(i)]);
}

bool w_vorel_cyxxgl::wf_checkdata_cpxh() {
    return check_list(tab_code.tabpage_cpxh.dw, lists()[brand_models]);
}

bool w_vorel_cyxxgl::wf_checkdata_ghdw() {
    return check_list(tab_code.tabpage_ghdw.dw, lists()[buyers]);
}

bool w_vorel_cyxxgl::wf_checkdata_cllx() {
    return check_list(tab_code.tabpage_cllx.dw, lists()[vehicle_types]);
}

bool w_vorel_cyxxgl::wf_checkdata_cd() {
    return check_list(tab_code.tabpage_cd.dw, lists()[origins]);
}

}  // namespace common_info
