/*
 * Takes the host from its settings file to a logged-in working context: it finds the default
 * places, reads the settings, opens the database, creates the first user and checks logins. The
 * results go into the shared globals of g() and the connection of sqlca(), so a database has to be
 * open before the user, login and load functions can succeed. login checks the password and then
 * runs load_user, load_seller and load_current_range, putting the globals back when one of them
 * fails. The loaders tell a missing row from a failed read, because a login goes on without a
 * seller or a current range but not without its user.
 */
#include "host/session.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "host/failure.h"
#include "host/functions.h"
#include "host/globals.h"
#include "host/password.h"
#include "runtime/db/db_files.h"
#include "runtime/db/target.h"
#include "runtime/db/transaction.h"
#include "runtime/io/atomic_file.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "schema/schema.h"

namespace host {

namespace fs = std::filesystem;

namespace {

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// What could not be done, and why in the clerk's words.
std::string db_error(std::string_view what) {
    // Takes the reason from the connection's present state, so callers build this text before they
    // run another statement or a rollback.
    return std::string(what) + "：" + failure_reason(sqlca());
}

// An unset or empty variable is treated like a relative one, and the fallback below the home
// folder is used.
fs::path env_folder(const char* variable, const fs::path& fallback_below_home) {
    const char* v = std::getenv(variable);
    // Relative values are to be ignored by the base-directory convention.
    if (v && *v && fs::path(v).is_absolute()) return fs::path(v);
    return home_folder() / fallback_below_home;
}

// Null and a number outside 32 bits both come back as null, so an oversized column value is not
// cut to a wrong number.
std::optional<std::int32_t> value_int32(const rt::Value& v) {
    if (v.is_null()) return std::nullopt;
    const std::int64_t i = v.to_integer();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(i);
}

std::optional<double> value_double(const rt::Value& v) {
    if (v.is_null()) return std::nullopt;
    return v.to_double();
}

// A plain text-to-integer conversion as the windows use for numbers held as text: the leading
// digits (after blanks and an optional sign); 0 when there are none or the value overflows.
std::int32_t text_int32(const OptText& text) {
    if (!text) return 0;
    std::string_view s = rt::trim_view(*text);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::int64_t v = 0;
    // Stops at the first character that is not a digit: "00000123" gives 123 and "12a4" gives 12.
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        // Tested after each digit, so v enters a step with at most 2147483647 and cannot overflow
        // 64 bits. The test ignores the sign, so -2147483648 gives 0 too.
        if (v > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

// The verifier that an unknown user id is checked against, so that a wrong id costs as much time
// as a wrong password. Made when the database opens: made at the first login instead, the first
// unknown id would cost two hashes.
std::atomic<bool> decoy_made{false};

// The static is initialised once per process, so later calls return the same text without hashing
// again.
const std::string& decoy_verifier() {
    static const std::string decoy = [] {
        std::string v = make_verifier("decoy").value_or(std::string());
        // Set inside the initialiser, so decoy_verifier_ready can report on the verifier without
        // causing it to be made.
        decoy_made = true;
        return v;
    }();
    return decoy;
}

}  // namespace

bool decoy_verifier_ready() { return decoy_made; }

// --- Places ---

fs::path home_folder() {
    // HOME wins over the system's user database, and the root folder is the last resort.
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    // getpwuid returns storage that later calls may overwrite, so the folder is copied into a path
    // at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/");
}

// Just works out the path; the folder is created by open_database when it is needed.
fs::path default_database_path() {
    return env_folder("XDG_DATA_HOME", ".local/share") / "vorel" / "vorel.db";
}

fs::path default_settings_path() {
    return env_folder("XDG_CONFIG_HOME", ".config") / "vorel" / "vorel.ini";
}

// --- Database ---

bool open_database(const std::string& path, std::string* error) {
    rt::Transaction& db = sqlca();
    // The old connection is given up before the new target is tried, so a failed open leaves the
    // host with no connection rather than the previous one.
    if (db.connected()) db.disconnect();
    // The remembered range row belongs to the database being left, so it must not be compared with
    // rows of the next one.
    range_as_read() = RangeAsRead();
    std::string target = path.empty() ? default_database_path().string() : path;
    const bool server = rt::is_server_target(target);
    // An in-memory database and a server have no local folder to prepare.
    if (target != ":memory:" && !server) {
        // The folder the database lives in: the owner's alone, as the database file is.
        std::string why;
        const fs::path folder = fs::path(target).parent_path();
        // A bare file name has an empty parent path; it lies in the current folder and nothing is
        // created.
        if (!folder.empty() && !rt::io::make_private_folders(folder.string(), &why)) {
            set_error(error, "cannot create the folder " + why);
            return false;
        }
    }
    if (!db.connect(target)) {
        set_error(error, db.sql_err_text());  // "cannot open the database PATH: REASON"
        return false;
    }
    std::string why;
    if (!schema::create_or_check(db, &why)) {
        // A full disk can make the schema step fail, and then that reason is shown in place of the
        // schema's own message.
        const std::string full = rt::full_disk_reason(db.sql_db_code(), db.sql_system_errno());
        // A server target may carry a password, so the message shows its redacted form.
        const std::string shown = rt::redacted_target(target);
        set_error(error, full.empty() ? "the database " + shown + " is not usable: " + why
                                      : "cannot open the database " + shown + ": " + full);
        // Comes after the message, which reads the error codes from this connection.
        db.disconnect();
        return false;
    }
    decoy_verifier();
    return true;
}

// --- Users ---

bool needs_first_user(std::string* error) {
    // False means either that users exist or that the count failed; the error text alone tells the
    // two apart.
    rt::Value count;
    if (sqlca().select_into("SELECT COUNT(*) FROM QTYHXX", {}, {&count}) != rt::sql_ok) {
        set_error(error, db_error("不能读取用户"));
        return false;
    }
    return count.to_integer() == 0;
}

bool create_first_user(std::string_view id, std::string_view name, std::string_view password,
                       std::string* error) {
    const std::string user_id = rt::trim(id);
    const std::string user_name = rt::trim(name);
    // Tests in order for empty, not encodable and too long. The length is dereferenced, so the
    // encoding test has to come before it. Widths count GBK bytes, in which a Chinese character
    // takes two: a width of 20 holds ten of them.
    auto fits = [&](const std::string& text, std::size_t width, const char* what) {
        if (text.empty()) {
            set_error(error, std::string("用户") + what + "为空");
            return false;
        }
        std::string bad;
        if (!rt::gbk_encodable(text, &bad)) {
            set_error(error, std::string("用户") + what + "中的字符“" + bad + "”不在GBK字符集中");
            return false;
        }
        if (*rt::gbk_len(text) > width) {
            set_error(error, std::string("用户") + what + "超过 " + std::to_string(width) + " 个字节");
            return false;
        }
        return true;
    };
    if (!fits(user_id, 20, "代码") || !fits(user_name, 40, "名称")) return false;
    if (password.empty()) {
        set_error(error, "口令为空");
        return false;
    }
    std::string dbwhy;
    // Asked before the verifier is made, so the costly hash is not spent when users already exist.
    // An empty dbwhy means that the count worked and was not 0.
    if (!needs_first_user(&dbwhy)) {
        set_error(error, dbwhy.empty() ? "已经有用户了" : dbwhy);
        return false;
    }
    std::optional<std::string> verifier = make_verifier(password);
    if (!verifier) {
        set_error(error, "不能生成口令的校验值");
        return false;
    }

    rt::Transaction& db = sqlca();
    // One statement: the row goes in only while the table is still empty.
    const int rc = db.execute(
        "INSERT INTO QTYHXX (yh_id, yh_mc, yh_kl, yh_lx) "
        "SELECT ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM QTYHXX)",
        {rt::Value(user_id), rt::Value(user_name), rt::Value(*verifier), rt::Value("1")});
    // Read straight after the INSERT, before a commit or rollback can change what the connection
    // reports.
    const std::int64_t inserted = db.sql_nrows();
    if (rc != rt::sql_ok) {
        // The reason is collected before the rollback, which could replace the connection's error
        // state.
        const std::string why = db_error("不能保存用户");
        if (!db.autocommit()) db.rollback();
        set_error(error, why);
        return false;
    }
    // Also runs when no row was inserted, so the transaction opened by the statement does not stay
    // open.
    if (!db.autocommit() && db.commit() != rt::sql_ok) {
        set_error(error, db_error("不能提交用户"));
        return false;
    }
    // No row means that another session added a user between the check above and this INSERT.
    if (inserted != 1) {
        set_error(error, "已经有用户了");
        return false;
    }
    return true;
}

// An unknown id takes the same path as a wrong password, up to the same message. The id is trimmed
// as in create_first_user, while the password is used exactly as given.
bool login(std::string_view id, std::string_view password, std::string* error) {
    const std::string user_id = rt::trim(id);
    rt::Value verifier;
    const int rc = sqlca().select_into("SELECT yh_kl FROM QTYHXX WHERE yh_id = ?",
                                       {rt::Value(user_id)}, {&verifier});
    // A missing row is not an error at this point; it goes on to the check against the decoy.
    if (rc == rt::sql_error) {
        set_error(error, db_error("不能读取用户"));
        return false;
    }
    // A null or non-text column gives an empty text, and the user is then treated as unknown.
    const std::string stored = rc == rt::sql_ok && verifier.is_text() ? verifier.text() : "";
    const bool known = rc == rt::sql_ok && !stored.empty();
    // verify_password has to stand before "&& known": the other way round, an unknown id would
    // skip the hash and answer sooner.
    const bool ok = verify_password(password, known ? stored : decoy_verifier()) && known;
    if (!ok) {
        set_error(error, "wrong user id or password");
        return false;
    }

    // Load into a copy first, so that a failing load leaves the globals as they were.
    const Globals before = g();
    std::string why;
    // The user must be Loaded, while the seller and the range may be Missing. The calls run left
    // to right and stop at the first failure, so why holds the reason of the one that failed. It
    // stays empty when the user's row vanished after the password check.
    if (load_user(user_id, &why) != Load::Loaded || load_seller(&why) == Load::Failed ||
        load_current_range(&why) == Load::Failed) {
        g() = before;
        set_error(error, why.empty() ? "该用户已被删除" : why);
        return false;
    }
    return true;
}

// --- Working context ---

Load load_user(std::string_view id, std::string* error) {
    // The row is read into local values first, so a missing row or a failed read leaves the user
    // globals unchanged.
    rt::Value yh_id, yh_mc, yh_kl, yh_lx, isenter, fpsyzs, bssyts;
    const int rc = sqlca().select_into(
        "SELECT yh_id, yh_mc, yh_kl, yh_lx, isenter, fpsyzs, bssyts FROM QTYHXX WHERE yh_id = ?",
        {rt::Value(id)}, {&yh_id, &yh_mc, &yh_kl, &yh_lx, &isenter, &fpsyzs, &bssyts});
    if (rc == rt::sql_no_row) return Load::Missing;
    if (rc != rt::sql_ok) {
        set_error(error, db_error("不能读取用户"));
        return Load::Failed;
    }
    Globals& gl = g();
    gl.gs_yh_id = opt_text(yh_id);
    gl.gs_yh_mc = opt_text(yh_mc);
    gl.gs_yh_kl = opt_text(yh_kl);
    gl.gs_yh_lx = opt_text(yh_lx);
    gl.gs_isenter = opt_text(isenter);
    gl.gl_fpsyzs = value_int32(fpsyzs);
    gl.gl_kpzzsjts = value_int32(bssyts);
    return Load::Loaded;
}

Load load_seller(std::string* error) {
    rt::Transaction& db = sqlca();
    rt::Value count;
    if (db.select_into("SELECT COUNT(*) FROM QTCYXXXHDW", {}, {&count}) != rt::sql_ok) {
        set_error(error, db_error("不能统计销货单位"));
        return Load::Failed;
    }
    // With no seller, or with several, there is no single one to load; the seller globals keep
    // their values and the caller gets Missing.
    if (count.to_integer() != 1) return Load::Missing;
    rt::Value nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl;
    const int rc = db.select_into(
        "SELECT nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl FROM QTCYXXXHDW", {},
        {&nsrsbh, &xhdwmc, &dh, &zh, &dz, &khyh, &zgswjgdm, &zgswjgmc, &zzssl});
    if (rc == rt::sql_no_row) return Load::Missing;  // deleted in between
    if (rc != rt::sql_ok) {
        set_error(error, db_error("不能读取销货单位"));
        return Load::Failed;
    }
    Globals& gl = g();
    gl.gs_xhdw_dm = opt_text(nsrsbh);
    gl.gs_xhdw_mc = opt_text(xhdwmc);
    gl.gs_dh = opt_text(dh);
    gl.gs_zh = opt_text(zh);
    gl.gs_dz = opt_text(dz);
    gl.gs_khyh = opt_text(khyh);
    gl.gs_zgswjg_dm = opt_text(zgswjgdm);
    gl.gs_zgswjg_mc = opt_text(zgswjgmc);
    gl.gd_zzssl = value_double(zzssl);
    return Load::Loaded;
}

// One shared copy of the range row as last read. open_database and load_current_range empty it
// before they do anything that can fail.
RangeAsRead& range_as_read() {
    static RangeAsRead read;
    return read;
}

Load load_current_range(std::string* error, FormsLeft forms) {
    Globals& gl = g();
    // Unlike the other loaders, this one clears its values first, so after Missing or Failed no
    // number of an earlier range remains in the globals.
    range_as_read() = RangeAsRead();
    gl.gs_xzbz = "1";
    // These become empty texts, not null, so a window that tests for null sees a value here.
    gl.gs_jddm = gl.gs_qsfphm = gl.gs_fpzzhm = gl.gs_jdhm = std::string();
    gl.gi_kyzs = 0;
    rt::Transaction& db = sqlca();
    rt::Value count;
    if (db.select_into("SELECT COUNT(*) FROM QTYHXXFPHM WHERE xzbz = ?", {rt::Value("1")},
                       {&count}) != rt::sql_ok) {
        set_error(error, db_error("不能统计正在使用的发票号码段"));
        return Load::Failed;
    }
    // Several rows in use is a broken table: treated as none, the values stay empty and 0.
    if (count.to_integer() != 1) return Load::Missing;
    // Each column read twice: as its type reads it, and as stored for the compares.
    rt::Statement st =
        db.prepare("SELECT jddm, fpqshm, fpzzhm, jdhm, kyzs, xzbz FROM QTYHXXFPHM WHERE xzbz = ?");
    // Starts as an error, so a statement that could not be prepared takes the same path as a
    // failed step.
    int rc = rt::sql_error;
    if (st) {
        st.bind(0, rt::Value("1"));
        rc = st.step();
    }
    if (rc == rt::sql_no_row) return Load::Missing;  // changed in between
    if (rc != rt::sql_ok) {
        set_error(error, db_error("不能读取正在使用的发票号码段"));
        return Load::Failed;
    }
    // The columns are copied out while the row is current, before the reset below gives the
    // statement up.
    const rt::Value jddm = st.column_value(0), fpqshm = st.column_value(1),
                    fpzzhm = st.column_value(2), jdhm = st.column_value(3), kyzs = st.column_value(4);
    const RangeAsRead::Stored stored{st.raw_value(0), st.raw_value(1), st.raw_value(2),
                                     st.raw_value(3), st.raw_value(4), st.raw_value(5)};
    st.reset();
    gl.gs_jddm = opt_text(jddm);
    gl.gs_qsfphm = opt_text(fpqshm);
    gl.gs_fpzzhm = opt_text(fpzzhm);
    gl.gs_jdhm = opt_text(jdhm);
    // The values are matched by position, so their order has to follow the members of RangeAsRead.
    // A null kyzs stays null, and the flag is "1" because the query asked for exactly that.
    range_as_read() = {true,
                       jddm.to_text(),
                       fpqshm.to_text(),
                       fpzzhm.to_text(),
                       jdhm.to_text(),
                       kyzs.is_null() ? std::nullopt : std::optional<std::int64_t>(kyzs.to_integer()),
                       "1",
                       stored};
    // The caller chooses between the count kept in the row and one worked out from the numbers
    // just loaded, so the globals must be filled before this step.
    if (forms == FormsLeft::stored)
        gl.gi_kyzs = value_int32(kyzs);
    else
        recompute_forms_left();
    return Load::Loaded;
}

// Works from gs_jdhm and gs_fpzzhm in the globals, so both have to be current before the call.
void recompute_forms_left() {
    Globals& gl = g();
    // This value marks a used-up range. Taken as the number 0, it would turn a last number of
    // 00000100 into 101 forms left.
    if (gl.gs_jdhm == "00000000") {
        gl.gi_kyzs = 0;
        return;
    }
    // Both ends count, hence the 1: next number 00000098 and last number 00000100 leave 3 forms.
    // The 64-bit arithmetic keeps the subtraction from overflowing.
    const std::int64_t left =
        std::int64_t(text_int32(gl.gs_fpzzhm)) - std::int64_t(text_int32(gl.gs_jdhm)) + 1;
    gl.gi_kyzs = static_cast<std::int32_t>(left);
}

// --- Settings ---

namespace {
std::string& database_setting() {
    static std::string value;
    return value;
}
}  // namespace

// Empty when the settings name no database; passed to open_database, an empty path selects the
// default one.
const std::string& settings_database() { return database_setting(); }

// Sets just the globals that the settings file can change, so the user, seller and range values
// stay as they are.
void apply_default_settings() {
    Globals& gl = g();
    gl.gi_kpdwlx = 0;
    gl.gs_tooltip = "1";
    gl.gi_enteristab = 1;
    gl.gb_exit = true;
    gl.gs_sysdir = home_folder().string();
}

namespace {

// Stricter than text_int32: the whole text has to be a number, so "12a" is reported as a bad value
// instead of being read as 12.
std::optional<std::int32_t> settings_int(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !rt::all_ascii_digits(s)) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        // One more than the largest value is let through here so that -2147483648 can be read;
        // without the minus sign it is refused below. Stopping this early also keeps v far from
        // the 64-bit limit.
        if (v > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<bool> settings_bool(std::string_view s) {
    const std::string l = rt::lower_ascii(s);
    if (l == "true" || l == "1" || l == "yes") return true;
    if (l == "false" || l == "0" || l == "no") return false;
    return std::nullopt;
}

constexpr std::size_t settings_limit = 1024 * 1024;

// The whole settings file, or why it cannot be used: only a regular file of at most 1 MiB is
// read. The descriptor is opened without blocking (a FIFO with no writer would hang the start)
// and checked itself, so what is checked is what is read.
std::optional<std::string> read_settings_file(const fs::path& path, std::string& why) {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot read the settings file: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Closes the descriptor on each of the returns below, after the error text has been taken from
    // errno.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::string("cannot read the settings file: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        const char* kind = S_ISDIR(st.st_mode)                            ? "a folder"
                           : S_ISFIFO(st.st_mode)                         ? "a FIFO"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                           : S_ISSOCK(st.st_mode)                         ? "a socket"
                                                                          : "not a regular file";
        why = std::string("the settings file is ") + kind + ", not a regular file";
        return std::nullopt;
    }
    const std::string too_large = "the settings file is larger than 1 MiB";
    if (std::uintmax_t(st.st_size) > settings_limit) {
        why = too_large;
        return std::nullopt;
    }
    std::string text;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("cannot read the settings file: ") + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, std::size_t(n));
        if (text.size() > settings_limit) {  // grown since the check
            why = too_large;
            return std::nullopt;
        }
    }
    // Left in place, the mark would become part of the first line, and a leading "[host]" would
    // not be recognised as a section.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // a UTF-8 byte-order mark
    return text;
}

}  // namespace

// Returns true when there was nothing to report. A bad line is reported and skipped while the
// other lines still take effect, so a false result can go with partly applied settings; unusable
// is set just when the file as a whole could not be read.
bool load_settings(const fs::path& path, std::vector<std::string>* problems, bool must_exist,
                   bool* unusable) {
    apply_default_settings();
    // A database named by an earlier load must not survive into this one.
    database_setting().clear();
    if (unusable) *unusable = false;
    bool clean = true;
    auto report = [&](std::size_t line, const std::string& what) {
        clean = false;
        if (problems)
            problems->push_back(path.string() + (line ? ":" + std::to_string(line) : "") + ": " + what);
    };

    std::error_code ec;
    // When the existence test itself fails, ec is set and the read below goes ahead to give the
    // reason. A missing file that must exist takes that way too.
    if (!must_exist && !fs::exists(path, ec) && !ec) return clean;  // no file: the defaults
    std::string why;
    const std::optional<std::string> text = read_settings_file(path, why);
    if (!text) {
        report(0, why);
        if (unusable) *unusable = true;
        return clean;
    }

    Globals& gl = g();
    std::istringstream in(*text);
    std::string raw;
    std::size_t number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // Files with CRLF line ends leave a carriage return here, since getline removes just the
        // line feed.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string line = rt::trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // A header keeps no state: keys below an unknown section are read like those under [host].
        if (line.front() == '[') {
            if (rt::lower_ascii(line) != "[host]")
                report(number, "unknown section " + line + " (only [host] is used)");
            continue;
        }
        // The first equals sign splits the line, so a value such as a connection string may
        // contain more of them.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            report(number, "not a 'key = value' line: " + line);
            continue;
        }
        const std::string key = rt::lower_ascii(rt::trim(std::string_view(line).substr(0, eq)));
        std::string value = rt::trim(std::string_view(line).substr(eq + 1));
        // One pair of quotes is removed after trimming, so blanks inside the quotes are kept. The
        // size test stops a single quote character from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);

        auto bad = [&](const char* expected) {
            report(number, "bad value for " + key + ": '" + value + "' (" + expected + " expected)");
        };
        if (key == "gi_kpdwlx" || key == "gi_enteristab") {
            const std::optional<std::int32_t> v = settings_int(value);
            if (!v) bad("an integer");
            else (key == "gi_kpdwlx" ? gl.gi_kpdwlx : gl.gi_enteristab) = *v;
        } else if (key == "gs_tooltip") {
            // Any text is accepted, and values other than "1" leave the tooltips off.
            gl.gs_tooltip = value;
        } else if (key == "gb_exit") {
            const std::optional<bool> v = settings_bool(value);
            if (!v) bad("true or false");
            else gl.gb_exit = *v;
        } else if (key == "gs_sysdir") {
            // The tilde is expanded here because no shell does it. The slash is dropped with it:
            // joined to a path, a part that begins with a slash would replace the home folder.
            if (value.empty()) bad("a folder");
            else if (value == "~") gl.gs_sysdir = home_folder().string();
            else if (value.rfind("~/", 0) == 0) gl.gs_sysdir = (home_folder() / value.substr(2)).string();
            else gl.gs_sysdir = value;
        } else if (key == "database") {
            // An empty value is reported and not stored, so the default database stays in effect.
            if (value.empty()) bad("a file path or a PostgreSQL connection");
            else database_setting() = value;
        } else {
            report(number, "unknown key '" + key +
                               "' (known: gi_kpdwlx, gs_tooltip, gi_enteristab, gb_exit, gs_sysdir, database)");
        }
    }
    return clean;
}

}  // namespace host
