// The host's global values: the working context that every window reads (current number range,
// seller, logged-in user) and the host options. Each value may be null, as the windows test null.
//
// All values live in one struct reachable as host::g(). The operator script and other text-driven
// callers reach them by name through set_global/get_global, typed by the name's prefix:
// gs_ text, gi_/gl_ 32-bit integer, gd_ double, gb_ boolean.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rt {
class Transaction;
}

namespace host {

using Text = std::optional<std::string>;
using Int = std::optional<std::int32_t>;
using Real = std::optional<double>;
using Bool = std::optional<bool>;

struct Globals {
    // Current number range (the range row whose xzbz is "1").
    Text gs_jddm;    // invoice code, 12 digits
    Text gs_jdhm;    // next number, 8 digits, or "00000000" when used up
    Text gs_qsfphm;  // first number of the range
    Text gs_fpzzhm;  // last number of the range
    Int gi_kyzs;     // forms left
    Text gs_xzbz;    // in-use flag: "1", or "0" once used up

    // Seller (the single seller row in own-seller mode).
    Text gs_xhdw_dm;  // taxpayer identification number
    Text gs_xhdw_mc;  // name
    Text gs_dh;
    Text gs_zh;
    Text gs_dz;
    Text gs_khyh;
    Text gs_zgswjg_dm;
    Text gs_zgswjg_mc;
    Real gd_zzssl;  // the seller's VAT rate as a fraction

    // Logged-in user.
    Text gs_yh_id;
    Text gs_yh_mc;
    Text gs_yh_kl;     // the stored password verifier, never a password
    Text gs_yh_lx;     // "1" issuer
    Text gs_isenter;   // "1": Enter moves to the next field for this user
    Int gl_fpsyzs;     // remaining-forms setting
    Int gl_kpzzsjts;   // days before tax reporting (from bssyts)

    // Host options and window hand-over values.
    Int gi_kpdwlx;      // 1 = seller-list mode, anything else own-seller mode
    Bool gb_exit;       // ask before a window closes
    Text gs_tooltip;    // "1" = tooltips on
    Int gi_enteristab;  // 1 = Enter acts as Tab
    Text gs_sysdir;     // default folder for exported and backup files
    Text gs_windowname;
    Bool gb_response;
};

// The one set of globals of this process.
Globals& g();

// Back to all null (tests, a new login session).
void reset_globals();

// The host's one connection, the windows' `sqlca`.
rt::Transaction& sqlca();

// Access by name, for the operator script. Names match without regard to case.
// set_global: value "<null>" sets null; otherwise the text is parsed by the name's type
// (integers in 32-bit range, doubles in plain or exponent notation, booleans true/false/1/0).
// Returns false with a reason for an unknown name or a value of the wrong form.
bool set_global(std::string_view name, std::string_view text, std::string* error = nullptr);
// The value as text ("<null>" for null, booleans "true"/"false", doubles in their shortest exact
// form); nullopt for an unknown name.
std::optional<std::string> get_global(std::string_view name);
// Whether a transcript shows the global as *** when it is set (the password verifier).
bool secret_global(std::string_view name);
// Every global name, in declaration order.
std::span<const std::string_view> global_names();

// The script's spelling of null.
inline constexpr std::string_view null_text = "<null>";

}  // namespace host
