// The complete check of a prepared invoice row before it is stored and printed: 24 rules, one
// per column, in a fixed order; the first that fails shows its message and ends the check.
#pragma once

#include <functional>

namespace rt {
class DataWindow;
}

namespace issuing {

// Checks the current row of the entry form `entry` (either entry definition). Accepts the
// pending edit first (a refused one ends the check: false, the field says why). A failing rule shows "错误信息" with its text and icon, then either puts
// the cursor into its field (scroll to the row, make the column current, focus the form) or
// calls `lock` for the six rules about values the window prepared itself; returns false.
// A passing text rule writes its trimmed or upper-cased value back before the next rule runs,
// so after a failure the columns of the earlier rules already hold their cleaned values.
// True when all 24 passed.
bool check_invoice_row(rt::DataWindow& entry, const std::function<void()>& lock);

}  // namespace issuing
