// The entry forms' column builders: see entry_columns.h.
#include "issuing/entry_columns.h"

#include <utility>

namespace issuing::entry_columns {

using namespace rt::dw;

namespace {

constexpr Color kLabelGreen = 32768;

}  // namespace

Column field(std::string name, ColumnType type, EditStyle edit, int tab, Geometry geom,
             std::string tag, std::string format) {
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.edit = std::move(edit);
    c.tab_order = tab;
    c.geom = geom;
    c.tag = std::move(tag);
    c.format = std::move(format);
    // The border is set for each field here, so hidden() and bare() in fpkj_defs.cpp have to clear
    // it after their call.
    c.border = border::lowered;
    return c;
}

TextObject label(std::string name, std::string text, Geometry geom, bool visible) {
    TextObject t;
    t.name = std::move(name);
    t.text = std::move(text);
    t.geom = geom;
    t.color = kLabelGreen;
    t.band = Band::Detail;
    t.visible = visible;
    return t;
}

EditStyle list_of(std::string dddw, std::string key, int width_pct, int limit) {
    // The key is passed as both display and data column, so the text in the field is the value the
    // row stores.
    return dropdown_dw(std::move(dddw), key, key, width_pct, true, limit);
}

std::vector<CodeEntry> rate_codes() {
    std::vector<CodeEntry> codes;
    // Shown and stored text are the same; five decimals, as in "0.17000", just fit the seven-byte
    // typing limit in fpkj_defs.cpp.
    for (const char* r : {"0.04000", "0.06000", "0.13000", "0.17000"}) codes.push_back({r, r});
    return codes;
}

}  // namespace issuing::entry_columns
