// The host's shared functions that the windows call: code checks, the capital-figure wording of
// amounts, text fitting for print boxes, padding, the operation log, whole-file writes and the
// printer dialog.
//
// Nullable text arguments are std::optional<std::string>: null is std::nullopt (a data-window
// value converts with host::opt_text). Byte counts are GBK bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/text/decimal.h"
#include "runtime/text/value.h"

namespace rt {
class DataWindow;
}

namespace host {

using OptText = std::optional<std::string>;

// A value as a nullable text: null stays null, anything else its plain text.
OptText opt_text(const rt::Value& v);

// --- Code checks. Each is false for null; callers add the length tests. ---

// Digits 0-9 only; "" is true.
bool f_isfphm(const OptText& text);
// Digits and ASCII letters (either case) only; "" is true.
bool f_isnsrsbh(const OptText& text);
// An organisation code: 9 digits or ASCII letters, or 10 characters with '-' as the ninth and
// digits or letters elsewhere.
bool f_iszzjgdm(const OptText& text);
// Digits 0-9 only; "" is true.
bool f_isswjgdm(const OptText& text);

// --- Cleaning while typing: the characters the matching check accepts, upper case, cut to n
// bytes (n <= 0 gives ""). ---

std::string f_get_nsrsbh(std::string_view text, long n);
std::string f_get_swjgdm(std::string_view text, int n);

// --- Amounts in Chinese capital figures, as printed on invoices. ---
// The amount is first rounded to cents (half away from zero), then worded from that exact
// integer: 117 -> "壹佰壹拾柒圆整", 1001.01 -> "壹仟零壹圆零壹分", 0.05 -> "伍分",
// -117 -> "负壹佰壹拾柒圆整", 0 -> "零圆整". Amounts of 10^12 or more in magnitude (and NaN,
// infinity) cannot be worded and give "".
std::string f_numtocap(double amount);
std::string f_numtocap(const rt::Decimal& amount);

// --- Text layout. ---

// The text for a two-line print box: a line break ("\n") after the longest start of at most n
// bytes that does not split a character; a text of at most n bytes comes back unchanged.
std::string f_get_string(std::string_view text, int n);
// The text padded with blanks to n bytes; a longer text unchanged.
std::string f_fill_space(std::string_view text, int n);
// The unsigned decimal digits of the value: 0 -> "0", 4294967295 -> "4294967295".
std::string f_itoz(std::uint64_t value);

// --- Operation log. ---
// One record in the host's log table, stamped with the current time (the fixable clock).
// Returns whether the record was stored. Any argument may be null.
bool f_write_log(const OptText& user_id, const OptText& user_type, const OptText& code,
                 const OptText& operation, const OptText& table, const OptText& text);

// --- Whole-file writes. ---
// Both write to a temporary file in the target's folder, flush it to disk and rename it over the
// target, so a reader never sees half a file and a failure leaves the old file as it was. The
// file is readable by its owner only (0600), whatever the umask and the mode of the old file.
// They return false (with a reason in `error`) when any step fails; no temporary file stays.
bool f_writefile(const std::string& file_name, std::string_view bytes, std::string* error = nullptr);
// The text (UTF-8 in memory) is written in GBK, the system's file encoding; a character GBK cannot
// encode fails the write.
bool f_writefilestring(const std::string& file_name, std::string_view text,
                       std::string* error = nullptr);

// --- Printer dialog. ---
// Answered by the desktop, which installs its handler at start-up. Returns the handler's result
// (0 = the operator cancelled); 1 while no handler is installed.
using PrinterSetupHandler = std::function<int(rt::DataWindow& dw, bool flag)>;
void set_printer_setup_handler(PrinterSetupHandler handler);
int f_printer_setup(rt::DataWindow& dw, bool flag);

}  // namespace host
