// The view of a data-window control. It paints the control's bands from the control itself (no
// copy of the rows): the header, the detail band once per row, the summary and the footer, each
// object at its layout-unit place with its text, colours (expressions evaluated per row), border
// and font; a grid adds its cell lines and heading look, selected rows are highlighted. Scroll
// bars move the control's own scroll positions.
//
// The field being edited (the control's current row and column, while the control has the focus)
// gets an editor over its box: a line edit, or a list for drop-down columns. Every key goes to
// the control's edit control, so editchanged runs per key; Tab, Enter and the arrows go to the
// control's key handling; a click goes to the control's mouse handling, which makes the row and
// column current (accepting the field left) or toggles a check box.
#pragma once

#include <memory>
#include <vector>

#include "desktop/views.h"

namespace rt {
class DataWindow;
}

class QWidget;

namespace desktop {

class WindowWidget;

// The texts a data-window view draws whole (labels, headings, amounts, numbers, dates), in its
// viewport's coordinates: every row, also those scrolled out of sight.
std::vector<TextBox> dw_text_boxes(const QWidget& widget);

std::unique_ptr<ControlView> make_dw_view(WindowWidget& window, rt::DataWindow& dw, QWidget* parent);

}  // namespace desktop
