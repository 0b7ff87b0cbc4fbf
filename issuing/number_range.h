// The number range in use and the consumption of its forms, shared by the three windows that
// use up a paper form: the issuing window, the negative-invoice window and the blank-form void.
//
// The range lives twice: as the host globals (gs_jddm, gs_qsfphm, gs_fpzzhm, gs_jdhm, gi_kyzs,
// gs_xzbz) and as its QTYHXXFPHM row. A window consumes the current number gs_jdhm by storing
// its own row and the advanced range row in one transaction; only after the COMMIT do the
// globals take the advanced values, so the database and the globals never disagree about which
// numbers are used:
//
//     if (issuing::store_and_advance(sqlca, [&] { return dw.Update(true, false) == 1; }))
//         dw.ResetUpdate();
//     else
//         ... "数据保存到数据库过程中失败！" ...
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

// 0 when the next number is the used-up marker, otherwise last - next + 1.
std::int32_t forms_left(const Range& range);
// The same into gi_kyzs.
void recompute_forms_left();
// Exactly 0 forms left in gi_kyzs (null, or a negative count from inconsistent globals, is not).
bool no_form_left();

// ---- range_message -------------------------------------------------------------------------------

// "当前发票代码为：<code>\r\n\r\n发票起始号码为：<next>\r\n\r\n发票终止号码为：<last>\r\n\r\n
//  目前还剩下 <left> 张发票可用！" (the number shown as the start is the next one to be used).
std::string range_message_text(const Range& range);
// Shows it ("提示", question icon, OK and Cancel, OK the default); true when OK was chosen.
bool range_message();
// The opening of a window that consumes forms: gi_kyzs recomputed, then the range message; true
// when OK was chosen. On Cancel gb_exit is cleared (closing after a cancelled opening asks
// nothing), `window` is closed and false comes back.
bool confirm_range_at_open(rt::ui::Window& window);

// ---- number_advance ------------------------------------------------------------------------------

// The range after one more form is consumed.
struct Advance {
    std::string jdhm;                  // next number, or used_up_marker past the end / 99999999
    std::optional<std::int32_t> kyzs;  // one form fewer (null stays null)
    std::string xzbz;                  // "1", or "0" once used up
};
Advance compute_advance(const Range& current);

// Writes the advanced values into the range row of `current` by its key (six bound values:
// jdhm, kyzs, xzbz, then jddm, fpqshm, fpzzhm). Does not commit. 0 when exactly that row was
// written; 100 when no row has that key; -1 on a database error.
int write_advance(rt::Transaction& sqlca, const Range& current, const Advance& next);

// The advanced values into the globals gs_jdhm, gi_kyzs, gs_xzbz.
void apply_advance(const Advance& next);

// The store of a consuming window: with auto-commit off, runs `save` (true when it stored the
// window's row), writes the advanced range row and commits. On success the globals take the
// advanced values and true comes back. Any failure rolls back and leaves the globals as they
// were. Auto-commit is on again afterwards either way.
bool store_and_advance(rt::Transaction& sqlca, const std::function<bool()>& save);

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
