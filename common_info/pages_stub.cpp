// Stand-ins for the page hooks of pages 2 to 7 until their own files land; each owner deletes
// its section here when it adds its file:
//  - lookups helper (page_lookups.cpp): register_lookup_definitions, setup_lookup_pages,
//    wf_checkdata_ghdw, wf_checkdata_cpxh, wf_checkdata_cllx, wf_checkdata_cd.
//  - ranges and users helper (page_ranges.cpp): register_range_definitions, setup_range_page,
//    wf_checkdata_other; (page_users.cpp): register_users_definitions, setup_users_page,
//    wf_checkdata_administrator.
// The definitions here are plain grids over every column of their table, so the pages bind and
// load; the checks report no failure.
#include <string>
#include <string_view>

#include "common_info/w_vorel_cyxxgl.h"
#include "runtime/dw/definition.h"
#include "schema/schema.h"

namespace common_info {

namespace {

// A grid over every column of the table, saved by its key.
void register_plain_grid(std::string_view name, std::string_view table_name) {
    namespace dw = rt::dw;
    const schema::Table* table = schema::find_table(table_name);
    if (!table) return;
    dw::Definition d;
    d.name = std::string(name);
    d.style = dw::Style::Grid;
    d.table = std::string(table->name);
    d.bands = {.header = 88, .detail = 76};
    d.update.table = d.table;
    int x = 9, tab_order = 10;
    for (const auto& c : table->columns) {
        dw::Column col{.name = std::string(c.name), .tab_order = tab_order};
        tab_order += 10;
        switch (c.type) {
        case schema::Type::Char: col.type = dw::ColumnType::chars(c.width); break;
        case schema::Type::Decimal: col.type = dw::ColumnType::decimal(c.scale); break;
        case schema::Type::DateTime: col.type = dw::ColumnType::datetime(); break;
        case schema::Type::Integer: col.type = dw::ColumnType::number(); break;
        case schema::Type::Text: col.type = dw::ColumnType::chars(0); break;
        }
        col.geom = {x, 4, 500, 64};
        x += 509;
        if (c.key) d.update.keys.emplace_back(c.name);
        d.update.updatable.emplace_back(c.name);
        d.columns.push_back(std::move(col));
    }
    dw::registry().add(std::move(d));
}

}  // namespace

// ---- ranges and users helper: page_ranges.cpp replaces this section ----
void register_range_definitions() { register_plain_grid("d_vorel_fphm", "QTYHXXFPHM"); }
void setup_range_page(w_vorel_cyxxgl&) {}
bool w_vorel_cyxxgl::wf_checkdata_other() { return false; }

// ---- ranges and users helper: page_users.cpp replaces this section ----
void register_users_definitions() { register_plain_grid("d_vorel_qtczyxx", "QTYHXX"); }
void setup_users_page(w_vorel_cyxxgl&) {}
bool w_vorel_cyxxgl::wf_checkdata_administrator() { return false; }

}  // namespace common_info
