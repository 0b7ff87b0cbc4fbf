// The transaction object: SQLCode, the unit of work, fault hooks and the statement cache, the
// same over either engine (engine.h).
#include "runtime/db/transaction.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "runtime/db/engine.h"
#include "runtime/db/target.h"

namespace rt {

namespace engine {

// Only ASCII letters are folded, whatever the locale; other bytes must match exactly. It serves
// declared type names here and the names of SQL functions in define_function().
bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The product is formed in 128 bits, so the range check sees the true result rather than a wrapped
// one. Value 5 at scale 2 gives mantissa 500, that is 5.00. A scale above the maximum, or a
// mantissa beyond 64 bits, gives an empty Value; a scale of zero or less gives a plain whole
// number.
Value integer_at_scale(std::int64_t value, int scale) {
    if (scale <= 0) return Value(Decimal(value, 0));
    if (scale > Decimal::max_scale) return {};
    __int128 m = __int128(value) * pow10_table[scale];
    if (m > std::numeric_limits<std::int64_t>::max() || m < std::numeric_limits<std::int64_t>::min())
        return {};
    return Value(Decimal(std::int64_t(m), scale));
}

// A negative scale means that none was declared, and the value passes through as it is. Raising
// the scale is exact: 1.5 (mantissa 15, scale 1) at scale 3 becomes 15 * 100 = 1500. It can
// overflow, which gives an empty Value; lowering the scale is left to Decimal::rescaled().
Value decimal_at_scale(Decimal d, int scale) {
    if (scale < 0 || scale == d.scale()) return Value(d);
    if (scale > Decimal::max_scale) return {};
    if (scale > d.scale()) {
        __int128 m = __int128(d.mantissa()) * pow10_table[scale - d.scale()];
        if (m > std::numeric_limits<std::int64_t>::max() || m < std::numeric_limits<std::int64_t>::min())
            return {};
        return Value(Decimal(std::int64_t(m), scale));
    }
    return Value(d.rescaled(scale));
}

std::string integer_text(std::int64_t v) {
    // The longest 64-bit value, with its sign, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The whole text must be the number: "12a", " 12", "+12" and an empty text are refused. Use out
// only after true, since "12a" has already stored 12 in it.
bool parse_integer(std::string_view s, std::int64_t& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool parse_double(std::string_view s, double& out) {
    if (s.empty()) return false;
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
    // Comparing the end pointer with the full size also refuses trailing text and an embedded zero
    // byte.
    std::string z(s);
    char* end = nullptr;
    out = std::strtod(z.c_str(), &end);
    return end == z.c_str() + z.size();
}

}  // namespace engine

namespace {

using engine::decimal_at_scale;
using engine::ieq;
using engine::pow10_double;
using engine::pow10_table;

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ieq(s.substr(0, prefix.size()), prefix);
}

bool contains_ci(std::string_view s, std::string_view part) {
    if (part.size() > s.size()) return false;
    for (std::size_t i = 0; i + part.size() <= s.size(); ++i)
        if (ieq(s.substr(i, part.size()), part)) return true;
    return false;
}

}  // namespace

// The order of the tests decides: the date and decimal prefixes come first, then INT anywhere in
// the name, then the text and floating-point words. So "POINT" counts as Integer, and a name with
// both CHAR and INT does too. DATE must match in full, while "DATETIME" and "TIMESTAMP" may be
// followed by more text.
DeclaredKind declared_kind(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    if (t.empty()) return {};
    if (starts_with_ci(t, "DATETIME") || starts_with_ci(t, "TIMESTAMP") || ieq(t, "DATE"))
        return {ColumnKind::DateTime, -1};
    if (starts_with_ci(t, "DECIMAL") || starts_with_ci(t, "NUMERIC")) {
        // Scale -1 says that no scale was declared, which later conversions take as "keep what the
        // value has". "DECIMAL" stays at -1, "DECIMAL(10)" gives 0 and "DECIMAL(10, 2)" gives 2; a
        // scale that is unreadable or out of range counts as 0.
        int scale = -1;
        auto open = t.find('(');
        if (open != std::string_view::npos) {
            auto comma = t.find(',', open);
            scale = 0;
            if (comma != std::string_view::npos) {
                std::size_t i = comma + 1;
                while (i < t.size() && t[i] == ' ') ++i;
                int s = 0;
                auto r = std::from_chars(t.data() + i, t.data() + t.size(), s);
                if (r.ec == std::errc() && s >= 0 && s <= Decimal::max_scale) scale = s;
            }
        }
        return {ColumnKind::Decimal, scale};
    }
    if (contains_ci(t, "INT")) return {ColumnKind::Integer, -1};
    if (contains_ci(t, "CHAR") || contains_ci(t, "CLOB") || contains_ci(t, "TEXT"))
        return {ColumnKind::Text, -1};
    if (contains_ci(t, "REAL") || contains_ci(t, "FLOA") || contains_ci(t, "DOUB"))
        return {ColumnKind::Double, -1};
    return {};
}

Value real_to_decimal(double d, int scale) {
    if (!std::isfinite(d)) return {};
    if (scale > Decimal::max_scale) return {};
    // Fast path: the value has at most `scale` places and 15 digits (what a bound Decimal
    // becomes). Then n / 10^scale is the one 15-digit decimal whose nearest double is d.
    if (scale >= 0) {
        // The division below is the test that nothing was lost. 12.34 at scale 2 gives n = 1234,
        // and 1234 / 100 is the same double again, so the result is exact. 0.1 + 0.2 gives n = 30,
        // but 30 / 100 is not that double, so it takes the digit path.
        double x = d * pow10_double[scale];
        if (std::fabs(x) < 1e15) {
            double n = std::nearbyint(x);
            if (n / pow10_double[scale] == d) return Value(Decimal(std::int64_t(n), scale));
        }
    }
    // The 15 significant digits of d, then rounded half away from zero to the scale.
    char buf[40];
    // One digit before the point and 14 after it make 15 significant digits, few enough to hide
    // binary noise: 0.1 + 0.2 prints as 3.00000000000000e-01.
    std::snprintf(buf, sizeof buf, "%.14e", d);
    bool negative = buf[0] == '-';
    std::int64_t m = 0;
    const char* p = buf + (negative ? 1 : 0);
    // Whatever is not a digit is skipped, so the mantissa collects correctly with any decimal
    // separator the locale prints. With 15 digits it stays below 10^15.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') m = m * 10 + (*p - '0');
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    // The collected digits have 14 places after the point, shifted by the exponent. For
    // 3.00000000000000e-01 that is scale 15, and the loop below strips the zeros to mantissa 3,
    // scale 1.
    int s = 14 - exponent;
    if (m == 0) s = 0;
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    // A negative scale is a large number whose last digits lie left of the point; they are filled
    // with zeros. 1e18 arrives as 10^14 with s = -4 and is multiplied by 10^4. More than 18 extra
    // places cannot fit 64 bits, because m is not zero here.
    if (s < 0) {
        if (-s > 18) return {};
        __int128 big = __int128(m) * pow10_table[-s];
        if (big > std::numeric_limits<std::int64_t>::max()) return {};
        m = std::int64_t(big);
        s = 0;
    }
    if (s > Decimal::max_scale) {
        // Digits are dropped straight down to the wanted scale. Going through the maximum scale
        // first would round twice and could push a value just under a half upwards.
        int target = scale >= 0 ? scale : Decimal::max_scale;
        int k = s - target;
        // The mantissa is below 10^15, so dividing by 10^19 or more leaves less than half a unit,
        // which rounds to zero. The check also keeps the index within the powers used here.
        if (k > 18) {
            m = 0;
        } else {
            std::int64_t q = m / pow10_table[k], r = m % pow10_table[k];
            // The sign was set aside earlier, so rounding a half up on the magnitude is rounding
            // away from zero. The remainder is below 10^15, so doubling it cannot overflow.
            if (2 * r >= pow10_table[k]) ++q;
            m = q;
        }
        s = target;
    }
    return decimal_at_scale(Decimal(negative ? -m : m, s), scale);
}

// ---------------------------------------------------------------------------------------------
// Fault hooks

void FaultHooks::fail_statement(int n, std::string error_text) {
    // Counts runs of statements, not rows: 1 fails the next statement to start, 3 lets two start
    // first. Zero or less disarms the hook.
    m_statement_countdown = n > 0 ? n : 0;
    m_statement_text = std::move(error_text);
    m_statement_code = 1;  // SQLITE_ERROR
    m_statement_rolls_back = false;
}

void FaultHooks::fail_statement_rolling_back(int n, std::string error_text, int db_code) {
    // This call resets the code and the rollback flag to those of a plain failure, so both must be
    // set after it.
    fail_statement(n, std::move(error_text));
    m_statement_code = db_code;
    m_statement_rolls_back = true;
}

void FaultHooks::fail_next_commit(std::string error_text) {
    m_commit_armed = true;
    m_commit_text = std::move(error_text);
    // Code 0 is the mark by which commit() tells a plain failed commit, which it rolls back, from
    // an unconfirmed one, which carries a database code.
    m_commit_code = 0;
}

void FaultHooks::fail_next_commit_unconfirmed(std::string error_text, int db_code) {
    m_commit_armed = true;
    m_commit_text = std::move(error_text);
    m_commit_code = db_code;
}

// Texts and codes may stay behind: they are read only while a hook is armed, and arming overwrites
// them.
void FaultHooks::clear() {
    m_statement_countdown = 0;
    m_commit_armed = false;
}

// Called once per run from before_run(). Armed with 3, the first two calls return false and the
// third hands out the fault. The countdown then rests at zero, so a fault fires once and its text
// can be moved out.
bool FaultHooks::take_statement_fault(std::string& text, int& db_code, bool& rolls_back) {
    if (m_statement_countdown == 0) return false;
    if (--m_statement_countdown > 0) return false;
    text = std::move(m_statement_text);
    db_code = m_statement_code;
    rolls_back = m_statement_rolls_back;
    return true;
}

bool FaultHooks::take_commit_fault(std::string& text, int& db_code) {
    if (!m_commit_armed) return false;
    m_commit_armed = false;
    text = std::move(m_commit_text);
    db_code = m_commit_code;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Unconfirmed commits

namespace {

// One slot for the whole process, shared by all Transaction objects. Being a local static, it is
// constructed at first use and so is ready even for code that runs during static initialisation.
UnconfirmedCommitHandler& unconfirmed_handler_slot() {
    static UnconfirmedCommitHandler h;
    return h;
}

// An I/O error while the engine wrote or synced a commit: the commit record may be in the -wal
// or not; so has a server connection lost while it committed. (A full disk stops the engine
// before the commit record is complete: a plain failure.)
bool outcome_unknown(int code) {
    // SQLite's extended codes keep the primary code in the low byte, so the mask catches every
    // kind of I/O error, such as a failed sync. The connection-lost code is compared whole.
    return (code & 0xff) == SQLITE_IOERR || code == sql_connection_lost_code;
}

}  // namespace

// The previous handler is returned so that a caller can put it back later. An empty handler
// switches the notification off.
UnconfirmedCommitHandler set_unconfirmed_commit_handler(UnconfirmedCommitHandler handler) {
    UnconfirmedCommitHandler previous = std::move(unconfirmed_handler_slot());
    unconfirmed_handler_slot() = std::move(handler);
    return previous;
}

UnconfirmedCommitHandler unconfirmed_commit_handler() { return unconfirmed_handler_slot(); }

namespace {

ReplacedDatabaseHandler& replaced_handler_slot() {
    static ReplacedDatabaseHandler h;
    return h;
}

}  // namespace

ReplacedDatabaseHandler set_replaced_database_handler(ReplacedDatabaseHandler handler) {
    ReplacedDatabaseHandler previous = std::move(replaced_handler_slot());
    replaced_handler_slot() = std::move(handler);
    return previous;
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Transaction* owner, std::unique_ptr<engine::Prepared> prep, std::uint64_t generation)
    : m_owner(owner), m_prep(std::move(prep)), m_generation(generation) {}

Statement::Statement(Statement&& other) noexcept
    : m_owner(other.m_owner), m_prep(std::move(other.m_prep)), m_generation(other.m_generation) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far goes back to its own transaction's cache before the new one is
        // taken over. Without the self-assignment check, this would give away the very statement
        // to be kept.
        release();
        m_owner = other.m_owner;
        m_prep = std::move(other.m_prep);
        m_generation = other.m_generation;
    }
    return *this;
}

Statement::~Statement() { release(); }

// A statement returns to the cache only if its connection is still the one it was prepared on; the
// generation shows that, since connect() and disconnect() both advance it. The owner is read here,
// so a Transaction must outlive its Statements that still hold a prepared statement.
void Statement::release() {
    if (!m_prep) return;
    if (m_owner && m_owner->m_conn && m_owner->m_generation == m_generation)
        m_owner->give_back(std::move(m_prep));
    m_prep.reset();  // after a disconnect: finalized here
}

const std::string& Statement::sql() const {
    static const std::string none;
    return m_prep ? m_prep->sql : none;
}

int Statement::parameter_count() const { return m_prep ? m_prep->parameter_count() : 0; }

// A failed bind is not reported here: the message is kept and the next run's first step() fails
// with it. The first failure is kept over later ones, and binding the same index again clears it.
// Indexes count from 0, the messages from 1.
void Statement::bind(int index, const Value& value) {
    if (!m_prep) return;
    if (m_prep->bind_error_index == index) {
        m_prep->bind_error.clear();
        m_prep->bind_error_index = -1;
    }
    std::string error;
    if (!m_prep->bind(index, value, true, error) && m_prep->bind_error.empty()) {
        m_prep->bind_error = "parameter " + std::to_string(index + 1) + ": " + error;
        m_prep->bind_error_index = index;
    }
}

// Like bind(), but with false for the engine's flag. The callers here pass values that outlive the
// run, and the bindings are cleared before the statement enters the cache; keep to that when
// adding a caller.
void Statement::bind_borrowed(int index, const Value& value) {
    if (!m_prep) return;
    if (m_prep->bind_error_index == index) {
        m_prep->bind_error.clear();
        m_prep->bind_error_index = -1;
    }
    std::string error;
    if (!m_prep->bind(index, value, false, error) && m_prep->bind_error.empty()) {
        m_prep->bind_error = "parameter " + std::to_string(index + 1) + ": " + error;
        m_prep->bind_error_index = index;
    }
}

void Statement::bind_all(std::span<const Value> values) {
    // Clearing first keeps a parameter beyond the given values from carrying over a value of an
    // earlier run. Surplus values are ignored here, whereas execute() refuses a count that
    // differs.
    clear_bindings();
    int n = parameter_count();
    for (int i = 0; i < n && std::size_t(i) < values.size(); ++i) bind(i, values[std::size_t(i)]);
}

void Statement::clear_bindings() {
    if (!m_prep) return;
    m_prep->clear_bindings();
    m_prep->bind_error.clear();
    m_prep->bind_error_index = -1;
}

// The error is stored in the owning transaction, where SQLCode is read. Returning sql_error lets
// step() report and leave in one statement.
int Statement::fail(const std::string& text, int db_code) {
    if (m_owner) m_owner->set_error(text, db_code);
    return sql_error;
}

// Moves to the next row: sql_ok with a row, sql_no_row at the end, sql_error on failure. The
// checks run from the most final state to the least: no statement, another connection, an
// unconfirmed commit, a lost transaction. A row leaves SQLCode and the row count alone; they are
// set when the run ends or fails.
int Statement::step() {
    if (!m_prep) return fail("statement not prepared", SQLITE_MISUSE);
    Transaction& t = *m_owner;
    if (!t.m_conn || t.m_generation != m_generation) return fail("not connected", SQLITE_MISUSE);
    engine::Prepared& p = *m_prep;
    if (t.m_unconfirmed) {
        if (!p.fresh) reset();
        return fail(t.m_unconfirmed_text, t.m_unconfirmed_code);
    }
    if (t.m_lost) {
        // Also a statement part-way through its rows: its transaction is gone.
        if (!p.fresh) reset();
        return fail(t.m_lost_text, t.m_lost_code);
    }
    bool began = false;
    // Only the first step of a run checks the bindings, consumes a fault and may open the unit of
    // work. The flag is cleared after before_run() agrees, so a refused run starts from the
    // beginning when it is tried again.
    if (p.fresh) {
        if (!p.bind_error.empty()) return fail(p.bind_error, SQLITE_MISMATCH);
        if (!t.before_run(p, began)) return sql_error;
        p.fresh = false;
        p.rows = 0;
    }
    // Whether a transaction is open right before this step: a failing step that leaves none
    // open took it with it. (A cursor of a committed unit steps outside any transaction.)
    // On the server the implicit BEGIN is a command of its own: a first write that fails and
    // takes it along (a lock it waited for in vain) lost nothing, as a busy BEGIN on the file.
    const bool open = t.m_conn->in_transaction();
    const bool open_before = open && !(began && t.m_engine == Engine::PostgreSQL);
    int rc = p.step();
    if (rc == engine::row) {
        ++p.rows;
        return sql_ok;
    }
    p.fresh = true;
    if (rc == engine::done) {
        // A writing statement reports the rows it changed, a reading one the rows it delivered:
        // after three rows have been fetched, the count is 3.
        t.set_ok(p.writes() ? p.changes() : p.rows);
        return sql_no_row;
    }
    // The failure is read from the connection before the statement is reset. With no transaction
    // open, a storing statement commits by itself, so its I/O error or lost connection leaves the
    // outcome unknown, as a failed COMMIT does.
    t.set_error_from_db(open_before, !open && p.stores());
    p.reset();
    return sql_error;
}

// Any rows are stepped over and dropped. Reaching the end counts as success even if nothing was
// changed; the transaction's row count tells the difference.
int Statement::run() {
    int rc;
    while ((rc = step()) == sql_ok) {
    }
    return rc == sql_no_row ? sql_ok : sql_error;
}

void Statement::reset() {
    if (!m_prep) return;
    m_prep->reset();
    m_prep->fresh = true;
}

int Statement::column_count() const { return m_prep ? m_prep->column_count() : 0; }

std::string_view Statement::column_name(int index) const {
    return m_prep ? m_prep->column_name(index) : std::string_view();
}

ColumnKind Statement::column_kind(int index) const {
    return m_prep ? m_prep->column_kind(index).kind : ColumnKind::Any;
}

int Statement::column_scale(int index) const { return m_prep ? m_prep->column_kind(index).scale : -1; }

// The value accessors from here on do not check for a missing statement, unlike the column
// descriptions above. Call them only after step() has returned sql_ok.
bool Statement::is_null(int index) const { return m_prep->is_null(index); }

std::string_view Statement::text(int index) const { return m_prep->text(index); }

std::int64_t Statement::integer(int index) const { return m_prep->integer(index); }

double Statement::real(int index) const { return m_prep->real(index); }

Value Statement::raw_value(int index) const { return m_prep->raw_value(index); }

// The kind and scale come from the column's declared type; the overload below takes them from the
// caller.
Value Statement::column_value(int index) const {
    const DeclaredKind k = m_prep->column_kind(index);
    return m_prep->column_value(index, k.kind, k.scale);
}

Value Statement::column_value(int index, ColumnKind kind, int scale) const {
    return m_prep->column_value(index, kind, scale);
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction() = default;

// A unit of work still open is rolled back, not committed.
Transaction::~Transaction() { disconnect(); }

sqlite3* Transaction::native_handle() const { return m_conn ? m_conn->native_sqlite() : nullptr; }

pg_conn* Transaction::native_pg() const { return m_conn ? m_conn->native_pg() : nullptr; }

void Transaction::set_busy_timeout_ms(int ms) {
    m_busy_timeout_ms = ms;
    if (m_conn) m_conn->set_busy_timeout(ms);
}

void Transaction::set_ok(std::int64_t nrows) {
    m_sql_code = sql_ok;
    m_sql_err_text.clear();
    m_sql_nrows = nrows;
    m_sql_db_code = 0;
    m_sql_system_errno = 0;
}

void Transaction::set_error(std::string text, int db_code) {
    m_sql_code = sql_error;
    m_sql_err_text = std::move(text);
    m_sql_nrows = 0;
    m_sql_db_code = db_code;
    m_sql_system_errno = 0;
}

// The connection's state after the failure picks one of three results: an unconfirmed commit, a
// unit that was rolled back under the program, or an error that leaves an open unit usable.
// own_commit goes first, as an unknown outcome must not be reported as a rollback.
void Transaction::set_error_from_db(bool open_before, bool own_commit) {
    const engine::Failure f = m_conn->failure();
    const bool rolled_back = open_before && !m_conn->in_transaction();
    if (own_commit && outcome_unknown(f.code)) {
        unconfirmed(f.text, f.code);
    } else if (rolled_back) {
        lose(f.text + " (the transaction was rolled back)", f.code);
    } else {
        set_error(f.text, f.code);
    }
    // Set last, because each branch above ends in set_error(), which zeroes it.
    m_sql_system_errno = f.system_errno;
}

// The unit stays lost until commit() or rollback() ends it. Suppose A is inserted, B fails and
// takes the transaction with it: without this flag, C would begin a new transaction and be
// committed without A.
void Transaction::lose(std::string text, int db_code) {
    m_lost = true;
    m_lost_text = text;
    m_lost_code = db_code;
    set_error(std::move(text), db_code);
}

// The gate before a run: injected faults, then the connection's readiness, then, for a write
// outside a transaction, the right to write and the implicit BEGIN. On false the error is already
// set. began tells step() that the BEGIN belongs to this very statement.
bool Transaction::before_run(const engine::Prepared& prep, bool& began) {
    std::string text;
    int code = SQLITE_ERROR;
    bool rolls_back = false;
    if (m_faults.take_statement_fault(text, code, rolls_back)) {
        if (!rolls_back) {
            set_error(std::move(text), code);
            return false;
        }
        // As SQLite after disk full or an I/O error: the statement and its whole transaction
        // (also the one this statement would have begun) are gone.
        const bool unit = in_transaction() || (!m_autocommit && prep.writes());
        if (m_conn->in_transaction()) m_conn->rollback();
        if (unit)
            lose(text + " (the transaction was rolled back)", code);
        else
            set_error(std::move(text), code);
        return false;
    }
    const bool open = m_conn->in_transaction();
    if (!open && !m_conn->ready()) {
        set_error_from_db(false, false);
        return false;
    }
    if (prep.writes() && !open) {
        // The unit of work starts writing here: the connection must still be the database's.
        if (!m_conn->may_write()) {
            set_error_from_db(false, false);
            // A copy is called, so a handler may install another one without destroying itself
            // while it runs.
            ReplacedDatabaseHandler handler = replaced_handler_slot();
            if (handler && m_sql_db_code == sql_database_replaced_code)
                handler(ReplacedDatabase{m_path, m_sql_err_text});
            return false;
        }
        // With autocommit on, no transaction is begun and the statement commits by itself. Reading
        // statements do not open a unit in either mode.
        if (!m_autocommit) {
            if (m_conn->begin() != SQLITE_OK) {
                set_error_from_db(false, false);
                return false;
            }
            began = true;
        }
    }
    return true;
}

bool Transaction::register_functions() {
    if (m_conn->engine() != Engine::SQLite) return true;  // SQL functions are the file's
    for (auto& f : m_functions)
        if (!m_conn->define_function(*f)) return false;
    return true;
}

// The full target goes to the engine alone; messages and m_path use the form without a password.
// Functions defined earlier are registered again, and if one fails the connection is closed, so
// true means fully usable.
bool Transaction::connect(const std::string& path) {
    if (m_conn) disconnect();
    m_unconfirmed = false;
    const bool server = is_server_target(path);
    const std::string shown = server ? redacted_target(path) : path;
    engine::Failure failure;
    m_conn = server ? engine::open_pg(path, m_busy_timeout_ms, &failure)
                    : engine::open_sqlite(path, m_busy_timeout_ms, &failure);
    if (!m_conn) {
        set_error("cannot open the database " + shown + ": " + failure.text, failure.code);
        m_sql_system_errno = failure.system_errno;
        return false;
    }
    m_engine = m_conn->engine();
    m_path = shown;
    ++m_generation;
    if (!register_functions()) {
        // Copied before disconnect() destroys the connection that holds it.
        const engine::Failure f = m_conn->failure();
        disconnect();
        set_error("cannot open the database " + shown + ": " + f.text, f.code);
        return false;
    }
    set_ok(0);
    return true;
}

void Transaction::disconnect() {
    if (!m_conn) return;
    m_conn->closing();
    // The idle statements are destroyed while their connection still exists; closing the
    // connection comes after the rollback.
    m_cache.clear();
    m_cached = 0;
    // After an unconfirmed commit nothing is written: no rollback, and the close leaves the
    // -wal as it is (no checkpoint) for the next start to recover.
    if (!m_unconfirmed && m_conn->in_transaction()) m_conn->rollback();
    m_conn.reset();
    m_lost = false;
    m_unconfirmed = false;
    // Statements still held by callers now carry an old generation: step() refuses them and
    // release() destroys them instead of caching them.
    ++m_generation;
}

// A lost unit counts as open although the engine has none, so that callers still end it with
// commit() or rollback().
bool Transaction::in_transaction() const { return m_conn && (m_lost || m_conn->in_transaction()); }

Statement Transaction::prepare(std::string_view sql) {
    if (!m_conn) {
        set_error("not connected", SQLITE_MISUSE);
        return {};
    }
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !it->second.empty()) {
        // The statement leaves the cache while in use, so two Statements with the same text never
        // share a cursor or bindings; the second one is prepared anew.
        std::unique_ptr<engine::Prepared> p = std::move(it->second.back());
        it->second.pop_back();
        --m_cached;
        return Statement(this, std::move(p), m_generation);
    }
    const bool open_before = m_conn->in_transaction();
    std::unique_ptr<engine::Prepared> p = m_conn->prepare(sql);
    if (!p) {
        const engine::Failure f = m_conn->failure();
        // A server connection lost while preparing takes the open unit with it.
        if (open_before && !m_conn->in_transaction())
            lose(f.text + " (the transaction was rolled back)", f.code);
        else
            set_error(f.text, f.code);
        return {};
    }
    return Statement(this, std::move(p), m_generation);
}

// Brings the statement back to the state of a newly prepared one, so the next user inherits no
// cursor, bindings or pending bind error. The reset goes first, since SQLite refuses to change
// bindings while a statement is running.
void Transaction::give_back(std::unique_ptr<engine::Prepared> prep) {
    prep->reset();
    prep->clear_bindings();
    prep->fresh = true;
    prep->bind_error.clear();
    prep->bind_error_index = -1;
    // The windows' statements are a fixed set; ad-hoc texts (operator scripts) are bounded here.
    if (m_cached >= 256) {
        // m_cached counts idle statements only, so those in use are unaffected. The whole cache is
        // dropped rather than its oldest entries, which costs some preparing afterwards but needs
        // no record of use.
        m_cache.clear();
        m_cached = 0;
    }
    auto it = m_cache.find(std::string_view(prep->sql));
    if (it == m_cache.end())
        it = m_cache.emplace(prep->sql, std::vector<std::unique_ptr<engine::Prepared>>{}).first;
    it->second.push_back(std::move(prep));
    ++m_cached;
}
int Transaction::execute(std::string_view sql, std::span<const Value> binds) {
    Statement st = prepare(sql);
    if (!st) return sql_error;
    int n = st.parameter_count();
    // A differing count is refused before anything runs, so no parameter is silently left NULL and
    // no transaction is begun for it.
    if (std::size_t(n) != binds.size()) {
        set_error("statement has " + std::to_string(n) + " parameters, " + std::to_string(binds.size()) +
                      " values given",
                  SQLITE_RANGE);
        return sql_error;
    }
    for (int i = 0; i < n; ++i) st.bind_borrowed(i, binds[std::size_t(i)]);
    return st.run();
}

int Transaction::execute(std::string_view sql, std::initializer_list<Value> binds) {
    return execute(sql, std::span<const Value>(binds.begin(), binds.size()));
}

int Transaction::select_into(std::string_view sql, std::span<const Value> binds,
                             std::span<Value* const> targets) {
    Statement st = prepare(sql);
    if (!st) return sql_error;
    int n = st.parameter_count();
    if (std::size_t(n) != binds.size()) {
        set_error("statement has " + std::to_string(n) + " parameters, " + std::to_string(binds.size()) +
                      " values given",
                  SQLITE_RANGE);
        return sql_error;
    }
    int columns = st.column_count();
    if (std::size_t(columns) != targets.size()) {
        set_error("SELECT INTO: " + std::to_string(columns) + " columns, " + std::to_string(targets.size()) +
                      " targets",
                  SQLITE_RANGE);
        return sql_error;
    }
    for (int i = 0; i < n; ++i) st.bind_borrowed(i, binds[std::size_t(i)]);
    int rc = st.step();
    if (rc == sql_error) return sql_error;
    if (rc == sql_no_row) {
        // The finished step has just reported success with no rows; only the code is turned into
        // "no row" here. The targets keep their values.
        m_sql_code = sql_no_row;
        m_sql_nrows = 0;
        return sql_no_row;
    }
    // The row is held aside until a second step has shown that it is the only one. With two
    // matching rows, or an error on the way, no target is changed.
    std::vector<Value> row;
    row.reserve(std::size_t(columns));
    for (int i = 0; i < columns; ++i) row.push_back(st.column_value(i));
    rc = st.step();
    if (rc == sql_error) return sql_error;
    if (rc == sql_ok) {
        // The cursor still stands on the second row, so it is closed before the error is reported.
        st.reset();
        set_error("SELECT INTO: more than one row matches", SQLITE_ERROR);
        return sql_error;
    }
    for (int i = 0; i < columns; ++i)
        if (targets[std::size_t(i)]) *targets[std::size_t(i)] = std::move(row[std::size_t(i)]);
    set_ok(1);
    return sql_ok;
}

int Transaction::select_into(std::string_view sql, std::initializer_list<Value> binds,
                             std::initializer_list<Value*> targets) {
    return select_into(sql, std::span<const Value>(binds.begin(), binds.size()),
                       std::span<Value* const>(targets.begin(), targets.size()));
}

int Transaction::set_autocommit(bool on) {
    if (on == m_autocommit) return sql_ok;
    // Switched before the commit, so the new mode stands even if that commit fails. Its result is
    // what the caller gets; for a lost unit that is the stored error.
    m_autocommit = on;
    if (on && in_transaction()) return commit();
    return sql_ok;
}

int Transaction::commit() {
    if (!m_conn) {
        set_error("not connected", SQLITE_MISUSE);
        return sql_error;
    }
    if (m_lost) {
        // The unit ends here, failed, as with any failed COMMIT.
        m_lost = false;
        set_error(m_lost_text, m_lost_code);
        return sql_error;
    }
    if (m_unconfirmed) {
        set_error(m_unconfirmed_text, m_unconfirmed_code);
        return sql_error;
    }
    std::string text;
    int fault_code = 0;
    // The fault is taken before checking for an open transaction, so a commit with nothing to do
    // uses it up as well.
    if (m_faults.take_commit_fault(text, fault_code)) {
        if (fault_code == 0) {
            if (m_conn->in_transaction()) m_conn->rollback();
            set_error(std::move(text), SQLITE_ERROR);
            return sql_error;
        }
        // As a sync that failed after the commit record reached the -wal: stored, not confirmed.
        if (m_conn->in_transaction()) m_conn->commit();
        unconfirmed(std::move(text), fault_code);
        return sql_error;
    }
    if (!in_transaction()) {
        set_ok(0);
        return sql_ok;
    }
    if (!m_conn->alive()) {
        // Gone before the COMMIT left: the server has rolled the transaction back.
        const engine::Failure f = m_conn->failure();
        set_error(f.text + " (the transaction was rolled back)", f.code);
        return sql_error;
    }
    if (m_conn->commit() != SQLITE_OK) {
        // Copied before the rollback below, which may replace the connection's failure. An unknown
        // outcome leaves without a rollback; after any other failure the unit ends here, even
        // where SQLite would keep a busy COMMIT open for another try.
        const engine::Failure f = m_conn->failure();
        std::string msg = f.text;
        const int code = f.code;
        if (outcome_unknown(code)) {
            unconfirmed(std::move(msg), code);
            return sql_error;
        }
        if (m_conn->in_transaction()) m_conn->rollback();
        set_error(msg + " (the transaction was rolled back)", code);
        return sql_error;
    }
    set_ok(0);
    return sql_ok;
}

// From here on, step(), commit() and rollback() fail with the stored text until disconnect() or a
// new connect(). The state is complete before the handler is called, so the handler sees it too;
// it receives the bare reason without the added note.
void Transaction::unconfirmed(std::string reason, int db_code) {
    m_unconfirmed = true;
    m_lost = false;
    m_unconfirmed_code = db_code;
    m_unconfirmed_text = reason + " (" + unconfirmed_commit_note + ")";
    // The close of this connection must not fold the -wal into the database either.
    m_conn->keep_log_on_close();
    set_error(m_unconfirmed_text, db_code);
    UnconfirmedCommitHandler handler = unconfirmed_commit_handler();
    if (handler) handler(UnconfirmedCommit{m_path, std::move(reason), db_code});
    // The handler normally ends the program; if it returns, the state above stands.
    set_error(m_unconfirmed_text, db_code);
}

int Transaction::rollback() {
    if (!m_conn) {
        set_error("not connected", SQLITE_MISUSE);
        return sql_error;
    }
    if (m_unconfirmed) {
        set_error(m_unconfirmed_text, m_unconfirmed_code);
        return sql_error;
    }
    // For a lost unit, clearing the flag is all there is to do: the engine has already rolled
    // back, and the call succeeds.
    m_lost = false;
    if (!in_transaction()) {
        set_ok(0);
        return sql_ok;
    }
    if (m_conn->rollback() != SQLITE_OK) {
        const engine::Failure f = m_conn->failure();
        set_error(f.text, f.code);
        return sql_error;
    }
    set_ok(0);
    return sql_ok;
}

// A function is identified by its name, ignoring ASCII case, and its argument count; defining it
// again replaces the callable in the existing entry. Without a connection it is only stored, and
// connect() registers it.
bool Transaction::define_function(const std::string& name, int arg_count, SqlFunction fn) {
    engine::FunctionEntry* entry = nullptr;
    for (auto& f : m_functions)
        if (ieq(f->name, name) && f->arg_count == arg_count) entry = f.get();
    if (entry) {
        entry->fn = std::move(fn);
    } else {
        // Each entry is allocated on its own, so its address stays the same when the vector grows;
        // the engine is given a reference to it.
        m_functions.push_back(std::make_unique<engine::FunctionEntry>(engine::FunctionEntry{name, arg_count, std::move(fn)}));
        entry = m_functions.back().get();
    }
    if (!m_conn) return true;
    // The function stays stored despite the error, and a later connection to a SQLite file will
    // register it.
    if (m_conn->engine() != Engine::SQLite) {
        set_error("SQL functions of the program are not available on a database server", SQLITE_ERROR);
        return false;
    }
    if (!m_conn->define_function(*entry)) {
        const engine::Failure f = m_conn->failure();
        set_error(f.text, f.code);
        return false;
    }
    return true;
}

}  // namespace rt
