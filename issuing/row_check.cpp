// The pre-print check machinery: see row_check.h.
#include "issuing/row_check.h"

#include <cstddef>

#include "host/functions.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/strings.h"

namespace issuing::row_check {

namespace {

using OptText = std::optional<std::string>;

bool within(std::size_t n, int low, int high) {
    return n >= static_cast<std::size_t>(low) && n <= static_cast<std::size_t>(high);
}

bool is_number_rule(const Rule& rule) {
    return rule.test == Test::Positive || rule.test == Test::Negative ||
           rule.test == Test::NotPositive || rule.test == Test::NotNegative;
}

bool is_text_rule(const Rule& rule) { return rule.test != Test::DateSet && !is_number_rule(rule); }

bool passes(const Rule& rule, const rt::DataWindow& entry, long row, const OptText& text) {
    if (is_number_rule(rule)) {
        // Compared as read from the row. A null is no amount: it fails the rules that want one
        // above or below 0, and passes those that only forbid one side of 0.
        const std::optional<double> v = entry.GetItemNumber(row, rule.column);
        if (!v) return rule.test == Test::NotPositive || rule.test == Test::NotNegative;
        switch (rule.test) {
        case Test::Positive: return *v > 0;
        case Test::Negative: return *v < 0;
        case Test::NotPositive: return *v <= 0;
        default: return *v >= 0;
        }
    }
    // Lengths are GBK bytes: a Chinese character counts 2.
    const std::size_t len = text ? rt::gbk_width(*text) : 0;
    switch (rule.test) {
    case Test::DateSet:
        return entry.GetItemDateTime(row, rule.column).has_value();
    case Test::NotEmpty:
        return text && len > 0;
    case Test::MaxBytes:
        return text && len <= static_cast<std::size_t>(rule.n1);
    case Test::Code:
        return text && rule.host_check(text) &&
               (len == static_cast<std::size_t>(rule.n1) || len == static_cast<std::size_t>(rule.n2));
    case Test::Taxpayer:
        return text && ((within(len, 15, 20) && host::f_isnsrsbh(text)) ||
                        (within(len, 9, 10) && host::f_iszzjgdm(text)));
    case Test::Flag:
        return text && *text == rule.flag;
    case Test::NullOrFlag:
        return !text || *text == rule.flag;
    default:
        return false;
    }
}

}  // namespace

bool check_row(rt::DataWindow& entry, std::span<const Rule> rules, const std::function<void()>& lock) {
    // A pending text the field refused (its message shown there) is not checked from the value
    // an earlier text left in the row: nothing is printed until the field holds what it shows.
    if (entry.AcceptText() == -1) return false;
    const long row = entry.GetRow();

    for (const Rule& rule : rules) {
        OptText text;
        if (is_text_rule(rule)) {
            text = entry.GetItemString(row, rule.column);
            if (text && rule.read == Read::Trimmed) text = rt::trim(*text);
        }

        if (!passes(rule, entry, row, text)) {
            rt::ui::MessageBox("错误信息", rule.message, rule.icon, rt::ui::Buttons::OK);
            if (rule.lock) {
                if (lock) lock();
            } else {
                entry.ScrollToRow(row);
                entry.SetColumn(rule.column);
                entry.SetFocus();
            }
            return false;
        }

        // Taxpayer numbers, identity numbers and tax-office codes are kept in upper case
        // wherever the system normalises them, so that values from every window compare equal.
        if (!text) continue;
        if (rule.back == Back::Value)
            entry.SetItem(row, rule.column, rt::Value(*text));
        else if (rule.back == Back::Upper)
            entry.SetItem(row, rule.column, rt::Value(rt::upper_ascii(*text)));
    }
    return true;
}

}  // namespace issuing::row_check
