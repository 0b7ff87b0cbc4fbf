// Builders of the invoice entry forms' columns and labels, shared by the issuing forms
// (fpkj_defs.cpp) and the negative-invoice form (fptp_defs.cpp); the voiding record forms
// (voiding_defs.cpp) take their labels from here too. Each form keeps its own rows and column
// list.
#pragma once

#include <string>
#include <vector>

#include "runtime/dw/definition.h"

namespace issuing::entry_columns {

// An entry field: lowered border, the given edit style, tab order, box, tag and format.
rt::dw::Column field(std::string name, rt::dw::ColumnType type, rt::dw::EditStyle edit, int tab,
                     rt::dw::Geometry geom, std::string tag = "", std::string format = "");

// A label of the detail band in the forms' green.
rt::dw::TextObject label(std::string name, std::string text, rt::dw::Geometry geom,
                         bool visible = true);

// A drop-down bound to `dddw` whose field shows and stores the key; typing allowed, at most
// `limit` bytes. The list lines show the bound definition's lines.
rt::dw::EditStyle list_of(std::string dddw, std::string key, int width_pct, int limit);

// The four rates, each shown as stored.
std::vector<rt::dw::CodeEntry> rate_codes();

}  // namespace issuing::entry_columns
