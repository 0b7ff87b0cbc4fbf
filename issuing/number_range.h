// The number range in use and the consumption of its forms, shared by the three windows that
// use up a paper form: the issuing window, the negative-invoice window and the blank-form void.
//
// The range lives three times: as the host globals (gs_jddm, gs_qsfphm, gs_fpzzhm, gs_jdhm,
// gi_kyzs, gs_xzbz), as its QTYHXXFPHM row, and as that row when this workstation last read or
// wrote it (host::range_as_read()). A window consumes the current number gs_jdhm by storing its
// own row and the advanced range row in one transaction; only after the COMMIT do the globals
// take the advanced values, so the database and the globals never disagree about which numbers
// are used. The three consuming windows store through one call:
//
//     if (issuing::store_entry_row(dw, "t_jddm", "t_jdhm", lock))
//         ...print;   // otherwise the reason was shown and the range re-read
//
// Several workstations may consume forms of one range in one database file, and switch the
// range in use. The range UPDATE therefore changes the row only while it is still as read (key,
// next number, count, in use), and a store that failed re-reads the range in use, so that the
// next attempt goes to the number and the range the database offers now.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace rt {
class DataWindow;
class Transaction;
}
namespace rt::ui {
class Control;
class Window;
}

namespace issuing {

// The next number of a range whose forms are all used.
inline constexpr std::string_view used_up_marker = "00000000";
// The window where the operator makes another range current.
inline constexpr std::string_view range_manager_window = "w_vorel_cyxxgl";

// ---- current_range -------------------------------------------------------------------------------

// The range in use as the globals hold it; null texts read as "".
struct Range {
    std::string jddm;    // invoice code (key)
    std::string qsfphm;  // first number (key)
    std::string fpzzhm;  // last number (key)
    std::string jdhm;    // next number, or used_up_marker
    std::optional<std::int32_t> kyzs;  // forms left
    std::string xzbz;    // in-use flag
};
Range current_range();

// A number text as the windows convert it: blanks around, an optional sign and decimal digits;
// anything else, or a value beyond 32 bits, is 0.
std::int32_t number_value(std::string_view text);
// Eight digits with leading zeros: 5 -> "00000005".
std::string number_text(std::int32_t value);

// ---- Forms left ----------------------------------------------------------------------------------

// 0 when there is no range (no next number) or the next number is the used-up marker,
// otherwise last - next + 1.
std::int32_t forms_left(const Range& range);
// The same into gi_kyzs.
void recompute_forms_left();
// A range with no form to consume: no range at all (no code or no next number), a next number
// that is not a number, forms left 0 or less, or a next number outside first..last (the
// used-up marker among them). A null count leaves the decision to the numbers.
bool used_up(const Range& range);
// used_up() of the range the globals hold.
bool no_form_left();

// ---- range_message -------------------------------------------------------------------------------

// "当前发票代码为：<code>\r\n\r\n发票起始号码为：<next>\r\n\r\n发票终止号码为：<last>\r\n\r\n
//  目前还剩下 <left> 张发票可用！" (the number shown as the start is the next one to be used).
std::string range_message_text(const Range& range);
// Shows it ("提示", question icon, OK and Cancel, OK the default); true when OK was chosen.
bool range_message();
// The same text with only an OK button, for a range that is shown and not offered.
void range_notice();
// The opening of a window that consumes forms: the range in use read from the database into
// the globals (forms left recomputed), then the range message; true when OK was chosen. On
// Cancel gb_exit is cleared (closing after a cancelled opening asks nothing), `window` is
// closed and false comes back. A read that fails shows the database's text ("发票号码出错！"),
// runs `lock` and gives false.
bool confirm_range_at_open(rt::ui::Window& window, const std::function<void()>& lock);

// ---- number_advance ------------------------------------------------------------------------------

// How the flag of a range follows its last form.
enum class AdvanceRule {
    // Issuing and negative invoices: the flag is "1" again, and passing the range's end or
    // 99999999 makes it "0".
    invoice,
    // Blank-form void: the flag is kept, and only passing the range's own end makes it "0"; a
    // range ending at 99999999 keeps "1" with the used-up marker.
    blank_void,
};

// The range after one more form is consumed.
struct Advance {
    std::string jdhm;                  // next number, or used_up_marker past the end / 99999999
    std::optional<std::int32_t> kyzs;  // one form fewer (null stays null)
    std::string xzbz;                  // see AdvanceRule
};
Advance compute_advance(const Range& current, AdvanceRule rule = AdvanceRule::invoice);

// The store of a consuming window whose row holds code `jddm` and number `jdhm`: with
// auto-commit off, runs `save` (true when it stored the window's row), writes the advanced
// range row and commits. On success the globals take the advanced values and true comes back.
// Nothing is saved when the row is not on the current form of the globals, the globals are not
// the range as read, or that range has no form left. Any failure rolls back and leaves the
// globals as they were; `reason` then says why (the database's text, or that the range changed
// or is used up) and `db_code` the database's code of the failed step (sql_db_code(); 0 where
// no statement failed). Auto-commit is on again afterwards either way.
bool store_and_advance(rt::Transaction& sqlca, std::string_view jddm, std::string_view jdhm,
                       const std::function<bool()>& save, AdvanceRule rule = AdvanceRule::invoice,
                       std::string* reason = nullptr, int* db_code = nullptr);

// After a failed store of a row on code `jddm`, number `jdhm`: reads the range in use from the
// database. When it is not that form any more, or the row is no longer as read (another
// workstation took the number, moved, recounted or switched the range, or none is in use now),
// the globals take it (forms left recomputed) and true comes back. Otherwise, or when it cannot
// be read, the globals stay as they were and false comes back.
bool reread_range(std::string_view jddm, std::string_view jdhm);

// The one store of the three consuming windows: the entry row of `dw` on its code and number,
// saved by dw.Update() together with the advanced range (store_and_advance). True when stored
// (the row's statuses then reset). On failure: "数据保存到数据库过程中失败！" with the reason
// (what the data window reported of a refused save, or else store_and_advance's; a stored
// invoice on the row's number named instead, and, when the range still offers that number,
// that it must be moved on in 常用信息管理); then, when reread_range() found another form, the
// range message with the new figures (OK only) and either the entry row moved to the new code
// and number (what was typed stays; the text objects named show them) or, with no form left,
// used_up_stop(lock); false comes back. The window's dberror handler is its own again on every
// way out. `also`, when given, runs in the same transaction after the row was saved (a record
// that must be stored together with it); false from it fails the store. `failure_code`, when
// given, takes the database's code of a failed store (as store_and_advance's `db_code`).
bool store_entry_row(rt::DataWindow& dw, const char* code_object, const char* number_object,
                     const std::function<void()>& lock, AdvanceRule rule = AdvanceRule::invoice,
                     const std::function<bool()>& also = {}, int* failure_code = nullptr);

// ---- locked_state and the used-up range ---------------------------------------------------------

// Disables the given controls and gives the exit button the focus: only leaving remains.
void locked_state(std::initializer_list<rt::ui::Control*> disable, rt::ui::Control& exit_button);

// Opens the range manager by class name. While that window is not part of the program the open
// is only recorded (the headless desktop's "open" line) and nothing else happens.
void open_range_manager();

// The stop of a consuming window on a used-up range: "发票已用完！" ("提示信息", question icon,
// OK), then `lock` (the window's locked state); with `close`, that window is asked to close (its
// exit question may keep the locked window open); last the range manager is opened.
void used_up_stop(const std::function<void()>& lock, rt::ui::Window* close = nullptr);

// ---- The entry row on the current form --------------------------------------------------------

// Starts a fresh entry row on the current form: the pending edit accepted, the form emptied, one
// row holding the current code and number (gs_jddm, gs_jdhm), today at 00:00:00 as kprq and the
// moment of preparation as kpsj; the two text objects named show the code and the number, and
// the exit button takes the focus. Returns the row; the window fills the rest of it.
long start_entry_row(rt::DataWindow& dw, rt::ui::Control& exit_button, const char* code_object,
                         const char* number_object);

}  // namespace issuing
