// The host's working without a screen: the database connection, the first user, the login, the
// working context loaded into the globals, and the host settings file. The host program and the
// operator script drive these; the windows reuse the loads after they save users, sellers or
// ranges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/value.h"

namespace host {

// --- Places ---

// $XDG_DATA_HOME/vorel/vorel.db, else ~/.local/share/vorel/vorel.db.
std::filesystem::path default_database_path();
// $XDG_CONFIG_HOME/vorel/vorel.ini, else ~/.config/vorel/vorel.ini.
std::filesystem::path default_settings_path();
// $HOME, else the home folder of the user's account entry.
std::filesystem::path home_folder();

// --- Database ---

// Connects host::sqlca() to `path` (empty: the default path; ":memory:" for a private in-memory
// database; a PostgreSQL connection, URI or key=value, for a database server), creating the
// missing folders of a file, and creates or checks the tables. A connection open before is
// closed first. Also makes the stand-in verifier of login (once per process). Messages name a
// server without its password.
bool open_database(const std::string& path, std::string* error = nullptr);

// --- Users ---

// True when the users table holds no row (the host then asks for the first user). False with
// `error` set when the table cannot be read.
bool needs_first_user(std::string* error = nullptr);

// Creates the first user, of type "1" (issuer), with an Argon2id verifier of the password.
// Refused when any user exists. Id and name are trimmed of blanks and must then be non-empty,
// encodable in GBK and fit their columns (20 and 40 bytes); the password must not be empty.
bool create_first_user(std::string_view id, std::string_view name, std::string_view password,
                       std::string* error = nullptr);

// Finds the user's row by id (trimmed of blanks) and verifies the password against the stored
// verifier; a row without a well-formed verifier cannot log in. On success loads the working
// context (load_user, load_seller, load_current_range) and returns true. On failure the globals
// are unchanged; `error` says "wrong user id or password" without telling which, or names the
// database failure.
bool login(std::string_view id, std::string_view password, std::string* error = nullptr);

// Whether the verifier that an unknown user id is checked against (at the cost of a real one)
// exists; the first open_database makes it, so that no login pays for it.
bool decoy_verifier_ready();

// --- Working context, reusable by the windows' reloads ---

enum class Load {
    Loaded,   // the values were read into the globals
    Missing,  // no matching row (seller: not exactly one row); the globals keep their values
    Failed,   // a database error, in `error`
};

// The user's row into gs_yh_id, gs_yh_mc, gs_yh_kl (the verifier), gs_yh_lx, gs_isenter,
// gl_fpsyzs and gl_kpzzsjts (from bssyts).
Load load_user(std::string_view id, std::string* error = nullptr);

// When the sellers table holds exactly one row: its nine columns into gs_xhdw_dm, gs_xhdw_mc,
// gs_dh, gs_zh, gs_dz, gs_khyh, gs_zgswjg_dm, gs_zgswjg_mc, gd_zzssl.
Load load_seller(std::string* error = nullptr);

// Where load_current_range takes the forms left from.
enum class FormsLeft {
    recomputed,  // from the numbers (recompute_forms_left): the login and the consuming windows
    stored,      // the row's kyzs as stored: the reload after a save of the range page
};

// The range in use (xzbz "1"): first gs_xzbz = "1", gs_jddm, gs_qsfphm, gs_fpzzhm, gs_jdhm = ""
// and gi_kyzs = 0; then the row's jddm, fpqshm, fpzzhm, jdhm into them, and gi_kyzs as `forms`
// says. With no range in use (or several) the values stay empty and 0. range_as_read() follows
// the same read.
Load load_current_range(std::string* error = nullptr, FormsLeft forms = FormsLeft::recomputed);

// The range row in use as the last load_current_range found it in the database, its kyzs as
// stored (not recomputed), or as this workstation's last store wrote it. A store of a consuming
// window compares the row with it, so that it never advances a row that another workstation
// changed since. `found` is false while no range in use was read; null texts read as "".
// `stored` holds the compared columns as the database holds them, in their stored type and
// form (a count another program wrote as a REAL stays that REAL): what the compare binds back.
struct RangeAsRead {
    bool found = false;
    std::string jddm, fpqshm, fpzzhm, jdhm;
    std::optional<std::int64_t> kyzs;  // as stored (a whole number of the DECIMAL(15,0) column)
    std::string xzbz;
    struct Stored {
        rt::Value jddm, fpqshm, fpzzhm, jdhm, kyzs, xzbz;
        bool operator==(const Stored&) const = default;
    } stored;
    bool operator==(const RangeAsRead&) const = default;
};
RangeAsRead& range_as_read();

// Forms left of the current range: 0 when gs_jdhm is "00000000", otherwise
// integer(gs_fpzzhm) - integer(gs_jdhm) + 1 in 32-bit arithmetic (a text that is not a number
// counts 0).
void recompute_forms_left();

// --- Settings ---
// A small INI file of `key = value` lines; blank lines and lines starting with '#' or ';' are
// ignored, an optional [host] section header is accepted, a value may be written in double
// quotes. Keys: gi_kpdwlx (integer, default 0), gs_tooltip (text, default "1"), gi_enteristab
// (integer, default 1), gb_exit (true/false/1/0/yes/no, default true), gs_sysdir (folder,
// default the home folder; a leading "~/" means the home folder), database (the database when
// the command line names none: a file path or a PostgreSQL connection; default none).

// Sets the five settings globals to their defaults.
void apply_default_settings();

// Applies the defaults, then the file's values. A missing file is no problem unless
// `must_exist`. Only a regular file of at most 1 MiB is read (a folder, FIFO, device or larger
// file is refused unread, with a message saying which); a leading UTF-8 byte-order mark is
// skipped. Every unknown key, bad value or malformed line is reported in `problems` as
// "FILE:LINE: ..." and leaves that setting as it was; returns false when anything was
// reported. `unusable` is set when the file as a whole could not be read or was refused.
bool load_settings(const std::filesystem::path& path, std::vector<std::string>* problems = nullptr,
                   bool must_exist = false, bool* unusable = nullptr);

// The `database` setting of the last load_settings; empty when the file set none.
const std::string& settings_database();

}  // namespace host
