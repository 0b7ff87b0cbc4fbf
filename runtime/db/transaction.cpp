// The transaction object over SQLite: statements, typed values, transactions, fault hooks.
#include "runtime/db/transaction.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "runtime/db/db_files.h"
#include "runtime/db/file_locks.h"
#include "runtime/db/target.h"
#include "runtime/text/gbk.h"

namespace rt {

namespace {

constexpr std::int64_t pow10_table[] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000,
                                        10000000000000000,
                                        100000000000000000,
                                        1000000000000000000};
constexpr double pow10_double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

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

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ieq(s.substr(0, prefix.size()), prefix);
}

bool contains_ci(std::string_view s, std::string_view part) {
    if (part.size() > s.size()) return false;
    for (std::size_t i = 0; i + part.size() <= s.size(); ++i)
        if (ieq(s.substr(i, part.size()), part)) return true;
    return false;
}

// An integral Decimal at `scale` places, or null when it does not fit 64 bits.
Value integer_at_scale(std::int64_t value, int scale) {
    if (scale <= 0) return Value(Decimal(value, 0));
    if (scale > Decimal::max_scale) return {};
    __int128 m = __int128(value) * pow10_table[scale];
    if (m > std::numeric_limits<std::int64_t>::max() || m < std::numeric_limits<std::int64_t>::min())
        return {};
    return Value(Decimal(std::int64_t(m), scale));
}

// The Decimal brought to `scale` (< 0: as it is), null when it no longer fits 64 bits.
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
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool parse_integer(std::string_view s, std::int64_t& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool parse_double(std::string_view s, double& out) {
    if (s.empty()) return false;
    std::string z(s);
    char* end = nullptr;
    out = std::strtod(z.c_str(), &end);
    return end == z.c_str() + z.size();
}

// Binds one value to a parameter (1-based). False with `error` set when it cannot be stored.
bool bind_value(sqlite3_stmt* stmt, int param, const Value& v, bool copy, std::string& error) {
    int rc = SQLITE_OK;
    switch (v.type()) {
    case Value::Type::Null:
        rc = sqlite3_bind_null(stmt, param);
        break;
    case Value::Type::Text: {
        const std::string& t = v.text();
        rc = sqlite3_bind_text64(stmt, param, t.data(), t.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                                 SQLITE_UTF8);
        break;
    }
    case Value::Type::Integer:
        rc = sqlite3_bind_int64(stmt, param, v.integer());
        break;
    case Value::Type::Double:
        rc = sqlite3_bind_double(stmt, param, v.real());
        break;
    case Value::Type::DateTime: {
        std::string t = v.datetime().db_text();
        rc = sqlite3_bind_text64(stmt, param, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case Value::Type::Decimal: {
        const Decimal& d = v.decimal();
        std::int64_t m = d.mantissa();
        int s = d.scale();
        if (s < 0 || s > Decimal::max_scale) {
            error = "decimal value with scale " + std::to_string(s) + " cannot be stored";
            return false;
        }
        if (s == 0) {
            rc = sqlite3_bind_int64(stmt, param, m);
            break;
        }
        if (m % pow10_table[s] == 0) {
            rc = sqlite3_bind_int64(stmt, param, m / pow10_table[s]);
            break;
        }
        while (m % 10 == 0) {
            m /= 10;
            --s;
        }
        std::uint64_t a = m < 0 ? std::uint64_t(0) - std::uint64_t(m) : std::uint64_t(m);
        if (a >= std::uint64_t(pow10_table[15])) {
            error = "decimal value " + d.str() +
                    " has more than 15 significant digits and cannot be stored exactly";
            return false;
        }
        rc = sqlite3_bind_double(stmt, param, double(m) / pow10_double[s]);
        break;
    }
    }
    if (rc != SQLITE_OK) {
        error = sqlite3_errstr(rc);
        return false;
    }
    return true;
}

Value value_from_sqlite(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return Value(sqlite3_value_double(v));
    case SQLITE_NULL:
        return {};
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        int n = sqlite3_value_bytes(v);
        return Value(std::string(t ? t : "", std::size_t(n)));
    }
    }
}

void result_value(sqlite3_context* ctx, const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
        sqlite3_result_null(ctx);
        break;
    case Value::Type::Text:
        sqlite3_result_text64(ctx, v.text().data(), v.text().size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case Value::Type::Integer:
        sqlite3_result_int64(ctx, v.integer());
        break;
    case Value::Type::Double:
        sqlite3_result_double(ctx, v.real());
        break;
    case Value::Type::Decimal: {
        const Decimal& d = v.decimal();
        if (d.scale() <= 0)
            sqlite3_result_int64(ctx, d.mantissa());
        else
            sqlite3_result_double(ctx, d.to_double());
        break;
    }
    case Value::Type::DateTime: {
        std::string t = v.datetime().db_text();
        sqlite3_result_text64(ctx, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
}

// vorel_fits(value, n, 'TABLE.column'): the width check of char(n) columns, by GBK bytes.
void fits_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::size_t bytes = std::size_t(sqlite3_value_bytes(argv[0]));
    std::string_view s(text ? text : "", bytes);
    sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
    auto column = [&] {
        const char* col = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        return std::string(col ? col : "?");
    };

    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    std::size_t length = bytes;
    if (!ascii) {
        auto n = gbk_len(s);
        if (!n) {
            std::string bad;
            gbk_encodable(s, &bad);
            std::string msg = "column " + column() + ": text holds a character GBK cannot encode: " + bad;
            sqlite3_result_error(ctx, msg.c_str(), int(msg.size()));
            return;
        }
        length = *n;
    }
    if (sqlite3_int64(length) > limit) {
        std::string msg = "value too long for column " + column() + " (" + std::to_string(length) +
                          " bytes, at most " + std::to_string(limit) + ")";
        sqlite3_result_error(ctx, msg.c_str(), int(msg.size()));
        return;
    }
    sqlite3_result_int(ctx, 1);
}

}  // namespace

DeclaredKind declared_kind(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    if (t.empty()) return {};
    if (starts_with_ci(t, "DATETIME") || starts_with_ci(t, "TIMESTAMP") || ieq(t, "DATE"))
        return {ColumnKind::DateTime, -1};
    if (starts_with_ci(t, "DECIMAL") || starts_with_ci(t, "NUMERIC")) {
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
        double x = d * pow10_double[scale];
        if (std::fabs(x) < 1e15) {
            double n = std::nearbyint(x);
            if (n / pow10_double[scale] == d) return Value(Decimal(std::int64_t(n), scale));
        }
    }
    // The 15 significant digits of d, then rounded half away from zero to the scale.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", d);
    bool negative = buf[0] == '-';
    std::int64_t m = 0;
    const char* p = buf + (negative ? 1 : 0);
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') m = m * 10 + (*p - '0');
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    int s = 14 - exponent;
    if (m == 0) s = 0;
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    if (s < 0) {
        if (-s > 18) return {};
        __int128 big = __int128(m) * pow10_table[-s];
        if (big > std::numeric_limits<std::int64_t>::max()) return {};
        m = std::int64_t(big);
        s = 0;
    }
    if (s > Decimal::max_scale) {
        int target = scale >= 0 ? scale : Decimal::max_scale;
        int k = s - target;
        if (k > 18) {
            m = 0;
        } else {
            std::int64_t q = m / pow10_table[k], r = m % pow10_table[k];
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
    m_statement_countdown = n > 0 ? n : 0;
    m_statement_text = std::move(error_text);
    m_statement_code = 1;  // SQLITE_ERROR
    m_statement_rolls_back = false;
}

void FaultHooks::fail_statement_rolling_back(int n, std::string error_text, int db_code) {
    fail_statement(n, std::move(error_text));
    m_statement_code = db_code;
    m_statement_rolls_back = true;
}

void FaultHooks::fail_next_commit(std::string error_text) {
    m_commit_armed = true;
    m_commit_text = std::move(error_text);
    m_commit_code = 0;
}

void FaultHooks::fail_next_commit_unconfirmed(std::string error_text, int db_code) {
    m_commit_armed = true;
    m_commit_text = std::move(error_text);
    m_commit_code = db_code;
}

void FaultHooks::clear() {
    m_statement_countdown = 0;
    m_commit_armed = false;
}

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

UnconfirmedCommitHandler& unconfirmed_handler_slot() {
    static UnconfirmedCommitHandler h;
    return h;
}

// An I/O error while the engine wrote or synced a commit: the commit record may be in the -wal
// or not. (A full disk stops the engine before the commit record is complete: a plain failure.)
bool outcome_unknown(int extended_code) { return (extended_code & 0xff) == SQLITE_IOERR; }

}  // namespace

UnconfirmedCommitHandler set_unconfirmed_commit_handler(UnconfirmedCommitHandler handler) {
    UnconfirmedCommitHandler previous = std::move(unconfirmed_handler_slot());
    unconfirmed_handler_slot() = std::move(handler);
    return previous;
}

UnconfirmedCommitHandler unconfirmed_commit_handler() { return unconfirmed_handler_slot(); }

// ---------------------------------------------------------------------------------------------
// Statement

struct Statement::Prepared {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    std::vector<DeclaredKind> columns;  // from the declared types, at prepare
    bool fresh = true;                  // the next step starts a run
    bool readonly = true;
    std::int64_t rows = 0;
    std::string bind_error;
    int bind_error_index = -1;

    ~Prepared() { sqlite3_finalize(stmt); }
};

Statement::Statement(Transaction* owner, std::unique_ptr<Prepared> prep, std::uint64_t generation)
    : m_owner(owner), m_prep(std::move(prep)), m_generation(generation) {}

Statement::Statement(Statement&& other) noexcept
    : m_owner(other.m_owner), m_prep(std::move(other.m_prep)), m_generation(other.m_generation) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        m_owner = other.m_owner;
        m_prep = std::move(other.m_prep);
        m_generation = other.m_generation;
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
    if (!m_prep) return;
    if (m_owner && m_owner->m_db && m_owner->m_generation == m_generation)
        m_owner->give_back(std::move(m_prep));
    m_prep.reset();  // after a disconnect: finalized here
}

const std::string& Statement::sql() const {
    static const std::string none;
    return m_prep ? m_prep->sql : none;
}

int Statement::parameter_count() const { return m_prep ? sqlite3_bind_parameter_count(m_prep->stmt) : 0; }

void Statement::bind(int index, const Value& value) {
    if (!m_prep) return;
    if (m_prep->bind_error_index == index) {
        m_prep->bind_error.clear();
        m_prep->bind_error_index = -1;
    }
    std::string error;
    if (!bind_value(m_prep->stmt, index + 1, value, true, error) && m_prep->bind_error.empty()) {
        m_prep->bind_error = "parameter " + std::to_string(index + 1) + ": " + error;
        m_prep->bind_error_index = index;
    }
}

void Statement::bind_borrowed(int index, const Value& value) {
    if (!m_prep) return;
    if (m_prep->bind_error_index == index) {
        m_prep->bind_error.clear();
        m_prep->bind_error_index = -1;
    }
    std::string error;
    if (!bind_value(m_prep->stmt, index + 1, value, false, error) && m_prep->bind_error.empty()) {
        m_prep->bind_error = "parameter " + std::to_string(index + 1) + ": " + error;
        m_prep->bind_error_index = index;
    }
}

void Statement::bind_all(std::span<const Value> values) {
    clear_bindings();
    int n = parameter_count();
    for (int i = 0; i < n && std::size_t(i) < values.size(); ++i) bind(i, values[std::size_t(i)]);
}

void Statement::clear_bindings() {
    if (!m_prep) return;
    sqlite3_clear_bindings(m_prep->stmt);
    m_prep->bind_error.clear();
    m_prep->bind_error_index = -1;
}

int Statement::fail(const std::string& text, int db_code) {
    if (m_owner) m_owner->set_error(text, db_code);
    return sql_error;
}

int Statement::step() {
    if (!m_prep) return fail("statement not prepared", SQLITE_MISUSE);
    Transaction& t = *m_owner;
    if (!t.m_db || t.m_generation != m_generation) return fail("not connected", SQLITE_MISUSE);
    Prepared& p = *m_prep;
    if (t.m_unconfirmed) {
        if (!p.fresh) reset();
        return fail(t.m_unconfirmed_text, t.m_unconfirmed_code);
    }
    if (t.m_lost) {
        // Also a statement part-way through its rows: its transaction is gone.
        if (!p.fresh) reset();
        return fail(t.m_lost_text, t.m_lost_code);
    }
    if (p.fresh) {
        if (!p.bind_error.empty()) return fail(p.bind_error, SQLITE_MISMATCH);
        if (!t.before_run(p.stmt)) return sql_error;
        p.fresh = false;
        p.rows = 0;
    }
    // Whether a transaction is open right before this step: a failing step that leaves none
    // open took it with it. (A cursor of a committed unit steps outside any transaction.)
    const bool open_before = !sqlite3_get_autocommit(t.m_db);
    int rc = sqlite3_step(p.stmt);
    if (rc == SQLITE_ROW) {
        ++p.rows;
        return sql_ok;
    }
    p.fresh = true;
    if (rc == SQLITE_DONE) {
        std::int64_t n = p.readonly ? p.rows : sqlite3_changes64(t.m_db);
        sqlite3_reset(p.stmt);
        t.set_ok(n);
        return sql_no_row;
    }
    t.set_error_from_db(rc, open_before, !open_before && !p.readonly);
    sqlite3_reset(p.stmt);
    return sql_error;
}

int Statement::run() {
    int rc;
    while ((rc = step()) == sql_ok) {
    }
    return rc == sql_no_row ? sql_ok : sql_error;
}

void Statement::reset() {
    if (!m_prep) return;
    sqlite3_reset(m_prep->stmt);
    m_prep->fresh = true;
}

int Statement::column_count() const { return m_prep ? sqlite3_column_count(m_prep->stmt) : 0; }

std::string_view Statement::column_name(int index) const {
    const char* n = m_prep ? sqlite3_column_name(m_prep->stmt, index) : nullptr;
    return n ? std::string_view(n) : std::string_view();
}

ColumnKind Statement::column_kind(int index) const {
    if (!m_prep || index < 0 || std::size_t(index) >= m_prep->columns.size()) return ColumnKind::Any;
    return m_prep->columns[std::size_t(index)].kind;
}

int Statement::column_scale(int index) const {
    if (!m_prep || index < 0 || std::size_t(index) >= m_prep->columns.size()) return -1;
    return m_prep->columns[std::size_t(index)].scale;
}

bool Statement::is_null(int index) const { return sqlite3_column_type(m_prep->stmt, index) == SQLITE_NULL; }

std::string_view Statement::text(int index) const {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(m_prep->stmt, index));
    if (!t) return {};
    return std::string_view(t, std::size_t(sqlite3_column_bytes(m_prep->stmt, index)));
}

std::int64_t Statement::integer(int index) const { return sqlite3_column_int64(m_prep->stmt, index); }

double Statement::real(int index) const { return sqlite3_column_double(m_prep->stmt, index); }

Value Statement::raw_value(int index) const {
    sqlite3_stmt* s = m_prep->stmt;
    switch (sqlite3_column_type(s, index)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_column_int64(s, index)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(s, index));
    default:
        return Value(std::string(text(index)));
    }
}

Value Statement::column_value(int index) const {
    const DeclaredKind& k = (index >= 0 && std::size_t(index) < m_prep->columns.size())
                                ? m_prep->columns[std::size_t(index)]
                                : DeclaredKind{};
    return column_value(index, k.kind, k.scale);
}

Value Statement::column_value(int index, ColumnKind kind, int scale) const {
    sqlite3_stmt* s = m_prep->stmt;
    int type = sqlite3_column_type(s, index);
    if (type == SQLITE_NULL) return {};
    switch (kind) {
    case ColumnKind::Any:
        return raw_value(index);
    case ColumnKind::Text:
        if (type == SQLITE_INTEGER) return Value(integer_text(sqlite3_column_int64(s, index)));
        if (type == SQLITE_FLOAT) {
            Value d = real_to_decimal(sqlite3_column_double(s, index), -1);
            if (d.is_null()) return Value(std::to_string(sqlite3_column_double(s, index)));
            return Value(d.decimal().str());
        }
        return Value(std::string(text(index)));
    case ColumnKind::Integer:
        if (type == SQLITE_INTEGER) return Value(static_cast<long long>(sqlite3_column_int64(s, index)));
        if (type == SQLITE_FLOAT) {
            double d = sqlite3_column_double(s, index);
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return {};
            return Value(static_cast<long long>(d));
        } else {
            std::int64_t i = 0;
            if (parse_integer(text(index), i)) return Value(static_cast<long long>(i));
            return {};
        }
    case ColumnKind::Double:
        if (type == SQLITE_INTEGER) return Value(double(sqlite3_column_int64(s, index)));
        if (type == SQLITE_FLOAT) return Value(sqlite3_column_double(s, index));
        {
            double d = 0;
            if (parse_double(text(index), d)) return Value(d);
            return {};
        }
    case ColumnKind::Decimal:
        if (type == SQLITE_INTEGER) return integer_at_scale(sqlite3_column_int64(s, index), scale);
        if (type == SQLITE_FLOAT) return real_to_decimal(sqlite3_column_double(s, index), scale);
        {
            auto d = Decimal::parse(text(index));
            if (!d) return {};
            return decimal_at_scale(*d, scale);
        }
    case ColumnKind::DateTime: {
        if (type != SQLITE_TEXT) return {};
        auto dt = DateTime::parse(text(index));
        if (!dt) return {};
        return Value(*dt);
    }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Transaction

struct Transaction::FunctionEntry {
    std::string name;
    int arg_count;
    SqlFunction fn;

    static void call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
        auto* self = static_cast<FunctionEntry*>(sqlite3_user_data(ctx));
        std::vector<Value> args;
        args.reserve(std::size_t(argc));
        for (int i = 0; i < argc; ++i) args.push_back(value_from_sqlite(argv[i]));
        std::string error;
        Value result = self->fn(args, error);
        if (!error.empty())
            sqlite3_result_error(ctx, error.c_str(), int(error.size()));
        else
            result_value(ctx, result);
    }
};

Transaction::Transaction() = default;

Transaction::~Transaction() { disconnect(); }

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

void Transaction::set_error_from_db(int rc, bool open_before, bool own_commit) {
    std::string text = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const bool rolled_back = open_before && m_db && sqlite3_get_autocommit(m_db);
    const int system_errno = m_db ? sqlite3_system_errno(m_db) : 0;
    if (own_commit && outcome_unknown(code)) {
        unconfirmed(std::move(text), code);
    } else if (rolled_back) {
        lose(text + " (the transaction was rolled back)", code);
    } else {
        set_error(std::move(text), code);
    }
    m_sql_system_errno = system_errno;
}

void Transaction::lose(std::string text, int db_code) {
    m_lost = true;
    m_lost_text = text;
    m_lost_code = db_code;
    set_error(std::move(text), db_code);
}

int Transaction::exec_plain(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

bool Transaction::before_run(sqlite3_stmt* stmt) {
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
        const bool unit = in_transaction() || (!m_autocommit && !sqlite3_stmt_readonly(stmt));
        if (in_transaction()) exec_plain("ROLLBACK");
        if (unit)
            lose(text + " (the transaction was rolled back)", code);
        else
            set_error(std::move(text), code);
        return false;
    }
    if (!m_autocommit && sqlite3_get_autocommit(m_db) && !sqlite3_stmt_readonly(stmt)) {
        int rc = exec_plain("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) {
            set_error_from_db(rc, false, false);
            return false;
        }
    }
    return true;
}

bool Transaction::register_functions() {
    int rc = sqlite3_create_function_v2(m_db, "vorel_fits", 3,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                        fits_function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return false;
    for (auto& f : m_functions) {
        rc = sqlite3_create_function_v2(m_db, f->name.c_str(), f->arg_count,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, f.get(),
                                        &FunctionEntry::call, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

std::size_t longest_database_path() {
    // The engine takes a full path of up to mxPathname bytes, less the room of the "-journal"
    // it may append.
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const int limit = vfs ? vfs->mxPathname : 512;
    return limit > 8 ? std::size_t(limit - 8) : 0;
}

bool Transaction::connect(const std::string& path) {
    if (m_db) disconnect();
    m_unconfirmed = false;
    if (is_server_target(path)) {
        set_error("cannot open the database " + redacted_target(path) +
                      ": this build has no database server engine yet",
                  SQLITE_CANTOPEN);
        return false;
    }
    const std::string prefix = "cannot open the database " + path + ": ";
    if (!install_file_locks()) {
        set_error(prefix + "the database's file locks cannot be installed", SQLITE_CANTOPEN);
        return false;
    }
    if (path != ":memory:") {
        std::string reason;
        if (!prepare_database_file(path, longest_database_path(), &reason)) {
            set_error(prefix + reason, SQLITE_CANTOPEN);
            return false;
        }
    }
    sqlite3* db = nullptr;
    // One thread uses a connection (the user-interface thread): no per-call mutex.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
        // The engine falls back to reading alone where it may not write: refused, so that no
        // form is filled that can never be stored.
        sqlite3_close_v2(db);
        set_error(prefix + "the database file cannot be written", SQLITE_READONLY);
        return false;
    }
    if (rc != SQLITE_OK) {
        std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const std::string full = full_disk_reason(rc, db ? sqlite3_system_errno(db) : 0);
        sqlite3_close_v2(db);
        set_error(prefix + (full.empty() ? text : full), rc);
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busy_timeout_ms);
    // Double quotes name identifiers only: a misspelt "column" fails instead of reading as a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    m_db = db;
    m_path = path;
    ++m_generation;

    auto fail = [&](std::string text) {
        int code = sqlite3_extended_errcode(m_db);
        const std::string full = full_disk_reason(code, sqlite3_system_errno(m_db));
        disconnect();
        set_error(prefix + (full.empty() ? text : full), code ? code : SQLITE_ERROR);
        return false;
    };
    // journal_mode answers with the mode now in force: "wal" for files, "memory" in memory.
    std::string mode;
    {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &s, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            mode = t ? t : "";
        }
        std::string err = sqlite3_errmsg(m_db);
        sqlite3_finalize(s);
        if (mode.empty()) return fail(err);
    }
    if (!ieq(mode, "wal") && !ieq(mode, "memory")) return fail("cannot use WAL journal mode (" + mode + ")");
    if (exec_plain("PRAGMA synchronous=FULL") != SQLITE_OK) return fail(sqlite3_errmsg(m_db));
    if (!register_functions()) return fail(sqlite3_errmsg(m_db));
    set_ok(0);
    return true;
}

void Transaction::disconnect() {
    if (!m_db) return;
    m_cache.clear();
    m_cached = 0;
    // After an unconfirmed commit nothing is written: no rollback, and the close leaves the
    // -wal as it is (no checkpoint) for the next start to recover.
    if (!m_unconfirmed && !sqlite3_get_autocommit(m_db)) exec_plain("ROLLBACK");
    sqlite3_close_v2(m_db);  // waits for Statements still held elsewhere
    m_db = nullptr;
    m_lost = false;
    m_unconfirmed = false;
    ++m_generation;
}

bool Transaction::in_transaction() const { return m_db && (m_lost || !sqlite3_get_autocommit(m_db)); }

Statement Transaction::prepare(std::string_view sql) {
    if (!m_db) {
        set_error("not connected", SQLITE_MISUSE);
        return {};
    }
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !it->second.empty()) {
        std::unique_ptr<Statement::Prepared> p = std::move(it->second.back());
        it->second.pop_back();
        --m_cached;
        return Statement(this, std::move(p), m_generation);
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
        set_error(sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
        sqlite3_finalize(stmt);
        return {};
    }
    if (!stmt) {
        set_error("empty statement", SQLITE_MISUSE);
        return {};
    }
    for (const char* e = sql.data() + sql.size(); tail && tail < e; ++tail) {
        char c = *tail;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';') {
            sqlite3_finalize(stmt);
            set_error("only one statement at a time", SQLITE_MISUSE);
            return {};
        }
    }
    auto p = std::make_unique<Statement::Prepared>();
    p->sql = std::string(sql);
    p->stmt = stmt;
    p->readonly = sqlite3_stmt_readonly(stmt) != 0;
    int n = sqlite3_column_count(stmt);
    p->columns.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const char* decl = sqlite3_column_decltype(stmt, i);
        p->columns[std::size_t(i)] = declared_kind(decl ? decl : "");
    }
    return Statement(this, std::move(p), m_generation);
}

void Transaction::give_back(std::unique_ptr<Statement::Prepared> prep) {
    sqlite3_reset(prep->stmt);
    sqlite3_clear_bindings(prep->stmt);
    prep->fresh = true;
    prep->bind_error.clear();
    prep->bind_error_index = -1;
    // The windows' statements are a fixed set; ad-hoc texts (operator scripts) are bounded here.
    if (m_cached >= 256) {
        m_cache.clear();
        m_cached = 0;
    }
    auto it = m_cache.find(std::string_view(prep->sql));
    if (it == m_cache.end()) it = m_cache.emplace(prep->sql, std::vector<std::unique_ptr<Statement::Prepared>>{}).first;
    it->second.push_back(std::move(prep));
    ++m_cached;
}

int Transaction::execute(std::string_view sql, std::span<const Value> binds) {
    Statement st = prepare(sql);
    if (!st) return sql_error;
    int n = st.parameter_count();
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
        m_sql_code = sql_no_row;
        m_sql_nrows = 0;
        return sql_no_row;
    }
    std::vector<Value> row;
    row.reserve(std::size_t(columns));
    for (int i = 0; i < columns; ++i) row.push_back(st.column_value(i));
    rc = st.step();
    if (rc == sql_error) return sql_error;
    if (rc == sql_ok) {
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
    m_autocommit = on;
    if (on && in_transaction()) return commit();
    return sql_ok;
}

int Transaction::commit() {
    if (!m_db) {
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
    if (m_faults.take_commit_fault(text, fault_code)) {
        if (fault_code == 0) {
            if (in_transaction()) exec_plain("ROLLBACK");
            set_error(std::move(text), SQLITE_ERROR);
            return sql_error;
        }
        // As a sync that failed after the commit record reached the -wal: stored, not confirmed.
        if (in_transaction()) exec_plain("COMMIT");
        unconfirmed(std::move(text), fault_code);
        return sql_error;
    }
    if (!in_transaction()) {
        set_ok(0);
        return sql_ok;
    }
    int rc = exec_plain("COMMIT");
    if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(m_db);
        int code = sqlite3_extended_errcode(m_db);
        if (outcome_unknown(code)) {
            unconfirmed(std::move(msg), code);
            return sql_error;
        }
        if (in_transaction()) exec_plain("ROLLBACK");
        set_error(msg + " (the transaction was rolled back)", code);
        return sql_error;
    }
    set_ok(0);
    return sql_ok;
}

void Transaction::unconfirmed(std::string reason, int db_code) {
    m_unconfirmed = true;
    m_lost = false;
    m_unconfirmed_code = db_code;
    m_unconfirmed_text = reason + " (" + unconfirmed_commit_note + ")";
    // The close of this connection must not fold the -wal into the database either.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    set_error(m_unconfirmed_text, db_code);
    UnconfirmedCommitHandler handler = unconfirmed_commit_handler();
    if (handler) handler(UnconfirmedCommit{m_path, std::move(reason), db_code});
    // The handler normally ends the program; if it returns, the state above stands.
    set_error(m_unconfirmed_text, db_code);
}

int Transaction::rollback() {
    if (!m_db) {
        set_error("not connected", SQLITE_MISUSE);
        return sql_error;
    }
    if (m_unconfirmed) {
        set_error(m_unconfirmed_text, m_unconfirmed_code);
        return sql_error;
    }
    m_lost = false;
    if (!in_transaction()) {
        set_ok(0);
        return sql_ok;
    }
    int rc = exec_plain("ROLLBACK");
    if (rc != SQLITE_OK) {
        set_error(sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
        return sql_error;
    }
    set_ok(0);
    return sql_ok;
}

bool Transaction::define_function(const std::string& name, int arg_count, SqlFunction fn) {
    FunctionEntry* entry = nullptr;
    for (auto& f : m_functions)
        if (ieq(f->name, name) && f->arg_count == arg_count) entry = f.get();
    if (entry) {
        entry->fn = std::move(fn);
    } else {
        m_functions.push_back(std::make_unique<FunctionEntry>(FunctionEntry{name, arg_count, std::move(fn)}));
        entry = m_functions.back().get();
    }
    if (!m_db) return true;
    int rc = sqlite3_create_function_v2(m_db, entry->name.c_str(), entry->arg_count,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, entry,
                                        &FunctionEntry::call, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        set_error(sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
        return false;
    }
    return true;
}

}  // namespace rt
