// The complete check of a prepared invoice row before it is stored and printed: one rule per
// column, in a fixed order; the first that fails shows its message and ends the check. The
// issuing window checks an issued invoice by 24 rules; the negative-invoice window a reversal by
// the same rules with the signs of the amounts and the flag turned ("2", or still none) and two
// more for the original's code and number (26).
#pragma once

#include <functional>

namespace rt {
class DataWindow;
}

namespace issuing {

enum class InvoiceKind { issued, reversal };

// Checks the current row of the entry form `entry` (either entry definition). Accepts the
// pending edit first (a refused one ends the check: false, the field says why). A failing rule shows "错误信息" with its text and icon, then either puts
// the cursor into its field (scroll to the row, make the column current, focus the form) or
// calls `lock` for the six rules about values the window prepared itself; returns false.
// A passing text rule writes its trimmed or upper-cased value back before the next rule runs,
// so after a failure the columns of the earlier rules already hold their cleaned values.
// True when all passed.
bool check_invoice_row(rt::DataWindow& entry, const std::function<void()>& lock,
                       InvoiceKind kind = InvoiceKind::issued);

}  // namespace issuing
