// Small event behaviours of the backup window's query form and buttons: Enter as Tab by the
// user's option, the tip of the column under the mouse, and the relay of mouse moves to the
// tooltip object.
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
}

namespace list_export {

// Enter acts as Tab when gs_isenter is "1" or null and does nothing otherwise; always 1, so the
// runtime does nothing more with the key.
int enter_as_tab(rt::DataWindow& dw);

// When gs_tooltip is "1" and the mouse enters a column other than `colname` (which then names
// it): a tag of more than 6 bytes becomes the text of tool `tool_id`, with the column's box in
// pixels as its rectangle.
void column_tooltip(host::uo_tooltip& tooltip, const rt::DataWindow& dw, int tool_id,
                    std::string& colname, const rt::DwObject& object);

// A mouse move over the control goes to the tooltip object when gs_tooltip is "1".
void tooltip_relay(host::uo_tooltip& tooltip, const rt::ui::Control& control);

}  // namespace list_export
