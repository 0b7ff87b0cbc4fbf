/*
 * Holds the process's one set of global values and its one database connection, and lets
 * text-driven callers read and set the values by name. A table pairs each name with a pointer to
 * its member of Globals, and set_global and get_global look the name up there without regard to
 * case. The type of the member found, not the prefix of its name, then selects how the text is
 * parsed or formatted. The list of names is derived from the same table, so lookup and listing
 * cannot drift apart.
 */
#include "host/globals.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <variant>

#include "runtime/db/transaction.h"

namespace host {

namespace {

// Built on first use, so code that runs during static initialisation elsewhere can already call
// g().
Globals& globals_storage() {
    static Globals globals;
    return globals;
}

// One entry per global: its name and the member it names.
using Member = std::variant<Text Globals::*, Int Globals::*, Real Globals::*, Bool Globals::*>;

struct Entry {
    std::string_view name;
    Member member;
};

// The name text and the member pointer come from one token, so they cannot be spelled differently.
#define HOST_GLOBAL(n) Entry{#n, &Globals::n}
// A field of Globals that has no entry here cannot be reached by name. The order here is also the
// order that global_names returns.
const std::array entries = {
    HOST_GLOBAL(gs_jddm),      HOST_GLOBAL(gs_jdhm),       HOST_GLOBAL(gs_qsfphm),
    HOST_GLOBAL(gs_fpzzhm),    HOST_GLOBAL(gi_kyzs),       HOST_GLOBAL(gs_xzbz),
    HOST_GLOBAL(gs_xhdw_dm),   HOST_GLOBAL(gs_xhdw_mc),    HOST_GLOBAL(gs_dh),
    HOST_GLOBAL(gs_zh),        HOST_GLOBAL(gs_dz),         HOST_GLOBAL(gs_khyh),
    HOST_GLOBAL(gs_zgswjg_dm), HOST_GLOBAL(gs_zgswjg_mc),  HOST_GLOBAL(gd_zzssl),
    HOST_GLOBAL(gs_yh_id),     HOST_GLOBAL(gs_yh_mc),      HOST_GLOBAL(gs_yh_kl),
    HOST_GLOBAL(gs_yh_lx),     HOST_GLOBAL(gs_isenter),    HOST_GLOBAL(gl_fpsyzs),
    HOST_GLOBAL(gl_kpzzsjts),  HOST_GLOBAL(gi_kpdwlx),     HOST_GLOBAL(gb_exit),
    HOST_GLOBAL(gs_tooltip),   HOST_GLOBAL(gi_enteristab), HOST_GLOBAL(gs_sysdir),
    HOST_GLOBAL(gs_windowname), HOST_GLOBAL(gb_response),
};
#undef HOST_GLOBAL

// Has to stay below entries, which its initialiser reads. The views point at string literals and
// so stay valid for the whole run.
const std::array<std::string_view, entries.size()> names = [] {
    std::array<std::string_view, entries.size()> out{};
    for (std::size_t i = 0; i < entries.size(); ++i) out[i] = entries[i].name;
    return out;
}();

// Folds A to Z only; other bytes have to match exactly, whatever the locale.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

const Entry* find(std::string_view name) {
    for (const Entry& e : entries)
        if (same_name(e.name, name)) return &e;
    return nullptr;
}

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Parsing goes through 64 bits so that a number just outside the 32-bit range is still read and
// then refused: "2147483648" parses and fails the range test.
std::optional<std::int32_t> parse_int32(std::string_view s) {
    std::int64_t v = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
    if (first != last && *first == '+') ++first;
    auto [p, ec] = std::from_chars(first, last, v);
    // The whole text must be used up: "12a" stops at the letter and is refused, as are "" and a
    // lone "+".
    if (ec != std::errc() || p != last || first == last) return std::nullopt;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// std::from_chars ignores the locale, so the decimal sign is a point everywhere; leading blanks or
// trailing text make the result null.
std::optional<double> parse_double(std::string_view s) {
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<bool> parse_bool(std::string_view s) {
    if (same_name(s, "true") || s == "1") return true;
    if (same_name(s, "false") || s == "0") return false;
    return std::nullopt;
}

// Without a precision, std::to_chars writes the shortest text that reads back as the same double,
// so 0.17 gives "0.17".
std::string double_text(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "?";
    return std::string(buf, p);
}

}  // namespace

Globals& g() { return globals_storage(); }

// Assigns over the existing object, so references obtained earlier from g() stay valid and see the
// nulls.
void reset_globals() { globals_storage() = Globals{}; }

rt::Transaction& sqlca() {
    static rt::Transaction transaction;
    return transaction;
}

bool set_global(std::string_view name, std::string_view text, std::string* error) {
    const Entry* e = find(name);
    if (!e) {
        set_error(error, "unknown global '" + std::string(name) + "'");
        return false;
    }
    Globals& gl = g();
    // Tested before the type is looked at, so null works alike for each kind of global; a text
    // global therefore cannot hold the literal "<null>".
    const bool null = text == null_text;
    return std::visit(
        [&](auto member) -> bool {
            auto& slot = gl.*member;
            using Slot = std::remove_reference_t<decltype(slot)>;
            if (null) {
                slot = std::nullopt;
                return true;
            }
            if constexpr (std::is_same_v<Slot, Text>) {
                slot = std::string(text);
                return true;
            } else {
                const char* expected = "";
                std::optional<typename Slot::value_type> parsed;
                if constexpr (std::is_same_v<Slot, Int>) {
                    parsed = parse_int32(text);
                    expected = "a 32-bit integer";
                } else if constexpr (std::is_same_v<Slot, Real>) {
                    parsed = parse_double(text);
                    expected = "a number";
                } else {
                    parsed = parse_bool(text);
                    expected = "true or false";
                }
                // The slot has not been touched yet, so a refused text leaves the old value in
                // place.
                if (!parsed) {
                    set_error(error, std::string(e->name) + " takes " + expected + ", not '" +
                                         std::string(text) + "'");
                    return false;
                }
                slot = *parsed;
                return true;
            }
        },
        e->member);
}

std::optional<std::string> get_global(std::string_view name) {
    const Entry* e = find(name);
    if (!e) return std::nullopt;
    const Globals& gl = g();
    // std::visit needs one return type for the four kinds of member, hence the explicit
    // std::string.
    return std::visit(
        [&](auto member) -> std::string {
            const auto& slot = gl.*member;
            using Slot = std::remove_cvref_t<decltype(slot)>;
            if (!slot) return std::string(null_text);
            if constexpr (std::is_same_v<Slot, Text>) return *slot;
            else if constexpr (std::is_same_v<Slot, Int>) return std::to_string(*slot);
            else if constexpr (std::is_same_v<Slot, Real>) return double_text(*slot);
            else return *slot ? "true" : "false";
        },
        e->member);
}

// Uses the same case-blind compare as the lookup, so a name that set_global accepts in capitals is
// recognised here too.
bool secret_global(std::string_view name) { return same_name(name, "gs_yh_kl"); }

std::span<const std::string_view> global_names() { return names; }

}  // namespace host
