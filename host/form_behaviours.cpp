// The shared form behaviours: see form_behaviours.h.
#include "host/form_behaviours.h"

#include "host/failure.h"
#include "host/globals.h"
#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/strings.h"
#include "runtime/ui/window.h"

namespace host {

namespace {

// A null gs_tooltip counts as off, because it is read as an empty text and that differs from "1".
bool tooltips_on() { return g().gs_tooltip.value_or("") == "1"; }

// The runtime passes its own code to the wording function below, so a change of either constant
// stops the build instead of giving wrong reasons.
static_assert(rt::DataWindow::row_changed_code == row_changed_failure);

// The data windows' own database box gives the reason in the clerk's words, wherever the forms
// are loaded.
[[maybe_unused]] const bool failure_wording_installed = [] {
    // Runs during static initialisation. The bool exists just to give the lambda a place to run.
    rt::set_db_failure_wording([](int code, const std::string& text) { return failure_reason(code, text); });
    return true;
}();

}  // namespace

void column_tooltip(uo_tooltip& tooltip, const rt::DataWindow& dw, int tool_id,
                    std::string& colname, const rt::DwObject& object) {
    if (!tooltips_on()) return;
    if (object.type != "column") return;
    // Moves inside one column end here, so the caller has to keep colname from one call to the
    // next.
    if (object.name == colname) return;
    // Stored before the Tag is measured, so a column with a short Tag is remembered as well.
    colname = object.name;
    if (rt::gbk_width(object.tag) <= 6) return;
    using rt::ui::Axis;
    const int x = rt::ui::UnitsToPixels(object.x, Axis::Horizontal);
    const int width = rt::ui::UnitsToPixels(object.width, Axis::Horizontal);
    const int y = rt::ui::UnitsToPixels(object.y, Axis::Vertical);
    const int height = rt::ui::UnitsToPixels(object.height, Axis::Vertical);
    // The rectangle is given by its edges: x 10 and width 50 make a right edge of 60.
    tooltip.of_updatetiprect(dw, tool_id, x, y, x + width, y + height);
    tooltip.of_settiptext(dw, tool_id, object.tag);
}

void tooltip_relay(uo_tooltip& tooltip, const rt::ui::Control& control) {
    if (tooltips_on()) tooltip.of_relaymsg(control);
}

int enter_as_tab_isenter(rt::DataWindow& dw) {
    const Text& on = g().gs_isenter;
    if (!on || *on == "1") rt::ui::send_key(dw, rt::ui::Key::Tab);
    return 1;
}

}  // namespace host
