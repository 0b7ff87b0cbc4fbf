// The machinery of the pre-print checks of an invoice row: a rule per column, applied in the
// order of a table; the first that fails shows its message and ends the check. The one table of
// an invoice row, issued or a reversal, is in fpkj_check.cpp.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "runtime/ui/desktop.h"

namespace rt {
class DataWindow;
}

namespace issuing::row_check {

enum class Test {
    DateSet,      // a date-time that is not null
    NotEmpty,     // not null and not ""
    MaxBytes,     // not null and at most n1 bytes
    Code,         // not null, the host check true, exactly n1 or n2 bytes
    Taxpayer,     // 15 to 20 bytes and a taxpayer number, or 9 to 10 and an organisation code
    Positive,     // a number above 0: a null fails (no amount is not a positive one)
    Negative,     // a number below 0: a null fails
    NotPositive,  // a number: null, or at most 0
    NotNegative,  // a number: null, or at least 0
    Flag,         // exactly `flag`
    NullOrFlag,   // null, or exactly `flag`
};

// How a text is read before its test: as it is, or without blanks at either end.
enum class Read { AsRead, Trimmed };
// What a passing text rule writes back into its column: nothing, the text as read, or the text
// with ASCII letters in upper case.
enum class Back { Nothing, Value, Upper };

struct Rule {
    const char* column;
    Test test;
    Read read;
    Back back;
    const char* message;
    rt::ui::Icon icon;
    bool lock;  // a value the window prepared: lock it rather than send the operator there
    int n1 = 0;
    int n2 = 0;
    bool (*host_check)(const std::optional<std::string>&) = nullptr;
    const char* flag = nullptr;  // Flag, NullOrFlag
};

// Checks the current row of `entry` by `rules`. Accepts the pending edit first; false at once
// when the field refuses it. Lengths are GBK
// bytes. A failing rule shows "错误信息" with its text and icon, then either puts the cursor
// into its field (scroll to the row, make the column current, focus the form) or, for a rule
// with `lock`, calls `lock`; returns false. A passing text rule that read a value writes it back
// as its `back` says before the next rule runs (a null that passed is left as it is). True when
// every rule passed.
bool check_row(rt::DataWindow& entry, std::span<const Rule> rules, const std::function<void()>& lock);

}  // namespace issuing::row_check
