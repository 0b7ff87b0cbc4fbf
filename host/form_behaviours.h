// Behaviours of entry and query forms that every window library shares: the tip of the column
// under the mouse, the relay of mouse moves to the tooltip object, and Enter as Tab by the
// user's option gs_isenter. They depend only on the runtime and the host globals, so that window
// libraries that cannot link each other use one piece.
#pragma once

#include <string>

namespace rt {
class DataWindow;
struct DwObject;
}  // namespace rt
namespace rt::ui {
class Control;
}

namespace host {

class uo_tooltip;

// The tip of the column under the mouse (gs_tooltip "1" only): on entering a column other than
// `colname` (which then names it), a Tag of more than 6 bytes becomes the text of tool `tool_id`
// and the column's box, in pixels, its rectangle. Labels and empty space change nothing; a
// shorter Tag leaves the previous tip.
void column_tooltip(uo_tooltip& tooltip, const rt::DataWindow& dw, int tool_id,
                    std::string& colname, const rt::DwObject& object);

// A mouse move over a control goes to the tooltip object when gs_tooltip is "1".
void tooltip_relay(uo_tooltip& tooltip, const rt::ui::Control& control);

// Enter acts as Tab when gs_isenter is "1" or null and does nothing otherwise; always 1, so the
// runtime does nothing more with the key. (The invoice entry forms follow gi_enteristab
// instead: issuing::enter_as_tab.)
int enter_as_tab_isenter(rt::DataWindow& dw);

}  // namespace host
