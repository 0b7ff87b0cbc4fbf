// The SQLite engine: a database file (WAL, synchronous=FULL) or ":memory:".
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "runtime/db/db_files.h"
#include "runtime/db/engine.h"
#include "runtime/db/file_locks.h"
#include "runtime/text/gbk.h"

namespace rt {

namespace {

using engine::decimal_at_scale;
using engine::ieq;
using engine::integer_at_scale;
using engine::integer_text;
using engine::parse_double;
using engine::parse_integer;
using engine::pow10_double;
using engine::pow10_table;

// Binds one value to a parameter (1-based). False with `error` set when it cannot be stored.
bool bind_value(sqlite3_stmt* stmt, int param, const Value& v, bool copy, std::string& error) {
    int rc = SQLITE_OK;
    switch (v.type()) {
    case Value::Type::Null:
        rc = sqlite3_bind_null(stmt, param);
        break;
    case Value::Type::Text: {
        const std::string& t = v.text();
        // Without copy, SQLite keeps a pointer into the caller's string, so the Value must stay
        // alive and unchanged until the parameter is bound again, the bindings are cleared or the
        // statement is finalized.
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
        // The text is a local that dies at the end of this case, so SQLite must take its own copy
        // whatever the caller passed for copy.
        rc = sqlite3_bind_text64(stmt, param, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case Value::Type::Decimal: {
        const Decimal& d = v.decimal();
        std::int64_t m = d.mantissa();
        int s = d.scale();
        // The scale indexes the power-of-ten tables below, so it has to be range-checked before
        // any lookup.
        if (s < 0 || s > Decimal::max_scale) {
            error = "decimal value with scale " + std::to_string(s) + " cannot be stored";
            return false;
        }
        if (s == 0) {
            rc = sqlite3_bind_int64(stmt, param, m);
            break;
        }
        // A decimal with no fractional part is stored as an exact integer: mantissa 300 at scale 2
        // binds 3. A zero mantissa also leaves here, which the loop below depends on, since 0 % 10
        // == 0 would keep it running forever.
        if (m % pow10_table[s] == 0) {
            rc = sqlite3_bind_int64(stmt, param, m / pow10_table[s]);
            break;
        }
        // Trailing zeros are dropped so that they don't count as significant digits: 12.50 is
        // mantissa 1250 at scale 2 and becomes 125 at scale 1. The mantissa is not a multiple of
        // 10^s here, so s stays above zero.
        while (m % 10 == 0) {
            m /= 10;
            --s;
        }
        // The magnitude is formed in unsigned arithmetic because negating the smallest int64 as a
        // signed number would overflow.
        std::uint64_t a = m < 0 ? std::uint64_t(0) - std::uint64_t(m) : std::uint64_t(m);
        // A double keeps any decimal of up to 15 significant digits so that it can be read back
        // unchanged. Longer ones are refused rather than silently rounded.
        if (a >= std::uint64_t(pow10_table[15])) {
            error = "decimal value " + d.str() +
                    " has more than 15 significant digits and cannot be stored exactly";
            return false;
        }
        // Both operands are exact doubles, as the mantissa is below 10^15, so the single division
        // gives the double nearest to the decimal: 125 / 10 for 12.5.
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

// Turns an argument of an SQL function into a Value by its storage class. Blobs take the default
// branch and arrive as text holding their bytes.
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
        // The byte count is read after the text call, because that call may convert the value and
        // the count must describe the converted form.
        int n = sqlite3_value_bytes(v);
        return Value(std::string(t ? t : "", std::size_t(n)));
    }
    }
}

// The counterpart of value_from_sqlite for the way back. Strings are handed over as
// SQLITE_TRANSIENT because the Value may be gone once the function returns.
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
    // NULL fits any width; whether a column may be NULL is not decided here. The function answers
    // 1 or raises an error, which makes the calling statement fail with a message naming the
    // column.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::size_t bytes = std::size_t(sqlite3_value_bytes(argv[0]));
    std::string_view s(text ? text : "", bytes);
    sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
    // The column name is needed for error messages alone, so the third argument is read on demand
    // and the passing case doesn't pay for it.
    auto column = [&] {
        const char* col = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        return std::string(col ? col : "?");
    };

    // ASCII characters take one byte in UTF-8 and in GBK alike, so for pure ASCII text the byte
    // count is already the GBK length and the conversion is skipped.
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    std::size_t length = bytes;
    if (!ascii) {
        // Other text has to be measured in GBK: two common Chinese characters are 6 bytes in UTF-8
        // but 4 in GBK, so they fit a limit of 4. An empty result means that some character has no
        // GBK form.
        auto n = gbk_len(s);
        if (!n) {
            std::string bad;
            // Called for its second output, the offending text, which goes into the message.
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



// One compiled statement, which it owns and finalizes. The usual cycle is bind, step until
// engine::done or an error, reading columns after each engine::row. It shares the failure record
// with the connection that prepared it, so that the connection's failure() can report on this
// statement's steps.
class SqlitePrepared final : public engine::Prepared {
public:
    SqlitePrepared(std::string sql_text, sqlite3* db_, sqlite3_stmt* s, std::shared_ptr<engine::Failure> own)
        : Prepared(std::move(sql_text)), db(db_), stmt(s), own_failure(std::move(own)) {
        readonly = sqlite3_stmt_readonly(stmt) != 0;
        int n = sqlite3_column_count(stmt);
        columns.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            // SQLite gives a declared type for plain table columns and null for expressions such
            // as count(*); those are passed on as an empty declaration.
            const char* decl = sqlite3_column_decltype(stmt, i);
            columns[std::size_t(i)] = declared_kind(decl ? decl : "");
        }
    }
    ~SqlitePrepared() override { sqlite3_finalize(stmt); }

    int parameter_count() const override { return sqlite3_bind_parameter_count(stmt); }
    bool writes() const override { return !readonly; }
    bool bind(int index, const Value& value, bool copy, std::string& error) override {
        // Callers count parameters from 0, SQLite from 1.
        return bind_value(stmt, index + 1, value, copy, error);
    }
    void clear_bindings() override { sqlite3_clear_bindings(stmt); }
    int step() override {
        // Drops an earlier message of this layer. Otherwise the connection's failure() would
        // prefer that stale text to the engine error this step may raise.
        own_failure->text.clear();
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return engine::row;
        if (rc == SQLITE_DONE) {
            // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE on the
            // connection, so a reading statement must report 0 and not the count of another
            // statement.
            m_changes = readonly ? 0 : sqlite3_changes64(db);
            // Resetting at once ends the statement's read or write state, so a finished statement
            // holds no lock while it is kept for reuse. The bindings survive a reset.
            sqlite3_reset(stmt);
            return engine::done;
        }
        // Any other code goes back as SQLite gave it, and the statement is left as it is: the
        // caller has to call reset() before using it again.
        return rc;
    }
    void reset() override { sqlite3_reset(stmt); }
    std::int64_t changes() const override { return m_changes; }

    int column_count() const override { return sqlite3_column_count(stmt); }
    std::string_view column_name(int index) const override {
        const char* n = sqlite3_column_name(stmt, index);
        return n ? std::string_view(n) : std::string_view();
    }
    DeclaredKind column_kind(int index) const override {
        if (index < 0 || std::size_t(index) >= columns.size()) return {};
        return columns[std::size_t(index)];
    }
    bool is_null(int index) const override { return sqlite3_column_type(stmt, index) == SQLITE_NULL; }
    std::string_view text(int index) const override {
        // The text is fetched before its length, since fetching may convert the value. The view
        // points into SQLite's memory and is valid until the next step, reset or finalize, or
        // another conversion of the same column; copy it to keep it longer.
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        if (!t) return {};
        return std::string_view(t, std::size_t(sqlite3_column_bytes(stmt, index)));
    }
    std::int64_t integer(int index) const override { return sqlite3_column_int64(stmt, index); }
    double real(int index) const override { return sqlite3_column_double(stmt, index); }
    // Returns the value by the storage class SQLite holds, ignoring the declared column type. Text
    // and blobs are copied, so the result outlives the row.
    Value raw_value(int index) const override {
        switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return Value(static_cast<long long>(sqlite3_column_int64(stmt, index)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt, index));
        default:
            return Value(std::string(text(index)));
        }
    }
    // Converts a stored value to the kind the caller expects. SQLite columns can hold any storage
    // class whatever their declaration, so each kind handles integers, reals and text. Content
    // that cannot be converted gives a null Value and no error.
    Value column_value(int index, ColumnKind kind, int scale) const override {
        sqlite3_stmt* s = stmt;
    // The storage class is read before any text access, because sqlite3_column_type is undefined
    // after a conversion.
    int type = sqlite3_column_type(s, index);
    if (type == SQLITE_NULL) return {};
    switch (kind) {
    case ColumnKind::Any:
        return raw_value(index);
    case ColumnKind::Text:
        if (type == SQLITE_INTEGER) return Value(integer_text(sqlite3_column_int64(s, index)));
        if (type == SQLITE_FLOAT) {
            // The real goes through a decimal to get its text. Where that yields none,
            // std::to_string steps in, with six digits after the point.
            Value d = real_to_decimal(sqlite3_column_double(s, index), -1);
            if (d.is_null()) return Value(std::to_string(sqlite3_column_double(s, index)));
            return Value(d.decimal().str());
        }
        return Value(std::string(text(index)));
    case ColumnKind::Integer:
        if (type == SQLITE_INTEGER) return Value(static_cast<long long>(sqlite3_column_int64(s, index)));
        if (type == SQLITE_FLOAT) {
            double d = sqlite3_column_double(s, index);
            // Casting a double outside the int64 range is undefined, so infinities, NaN and values
            // from 9.2e18 up, a little below 2^63, become null. The rest are cut towards zero: 3.9
            // gives 3 and -3.9 gives -3.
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
        // Dates are stored as text by bind_value, so a number in such a column is not interpreted
        // and reads as null.
        if (type != SQLITE_TEXT) return {};
        auto dt = DateTime::parse(text(index));
        if (!dt) return {};
        return Value(*dt);
    }
    }
    return {};
}

    // Borrowed from the connection. The handle stays valid while this statement exists, because
    // sqlite3_close_v2 postpones the real close until the last statement is finalized.
    sqlite3* db;
    sqlite3_stmt* stmt;
    // Held by shared_ptr because a statement may outlive the SqliteConnection object that prepared
    // it, and step() still writes to the record.
    std::shared_ptr<engine::Failure> own_failure;
    bool readonly = true;
    std::vector<DeclaredKind> columns;
    std::int64_t m_changes = 0;
};

// The one C callback behind all functions added by define_function; the user data tells which
// entry to run. A non-empty error text takes precedence over the returned value and fails the SQL
// statement.
void call_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* entry = static_cast<const engine::FunctionEntry*>(sqlite3_user_data(ctx));
    std::vector<Value> args;
    args.reserve(std::size_t(argc));
    for (int i = 0; i < argc; ++i) args.push_back(value_from_sqlite(argv[i]));
    std::string error;
    Value result = entry->fn(args, error);
    if (!error.empty())
        sqlite3_result_error(ctx, error.c_str(), int(error.size()));
    else
        result_value(ctx, result);
}

// Owns the database handle. Errors come from two sources: SQLite's own state, and m_own_failure
// for refusals made by this class. Each operation clears the latter first, and failure() prefers
// it when it has a text.
class SqliteConnection final : public engine::Connection {
public:
    explicit SqliteConnection(sqlite3* db_) : db(db_) {}

    // The file this connection opened, by device and inode (not for ":memory:").
    void remember_file(std::string full_path) {
        struct stat st {};
        // If the file cannot be examined, m_file stays empty and may_write() makes no comparison.
        if (::stat(full_path.c_str(), &st) != 0) return;
        m_file = std::move(full_path);
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    }
    bool may_write() override {
        *m_own_failure = {};
        // Empty for ":memory:", where there is no file to compare.
        if (m_file.empty()) return true;
        struct stat st {};
        const bool there = ::stat(m_file.c_str(), &st) == 0;
        // The open handle follows the inode, not the name. If the path now leads elsewhere, writes
        // would still succeed but land in a file nobody finds under that name, so device and inode
        // must both match.
        if (there && st.st_dev == m_dev && st.st_ino == m_ino) return true;
        m_own_failure->code = sql_database_replaced_code;
        m_own_failure->text = "the database file " + m_file +
                             (there ? " was replaced by another file" : " was moved or deleted") +
                             " while the program ran; nothing was written";
        return false;
    }
    ~SqliteConnection() override {
        // Rolling back explicitly releases the write lock now. If statements are still held, the
        // close below is deferred and the open transaction would otherwise keep its lock until
        // they go. After keep_log_on_close() this step is skipped.
        if (!keep_log && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);  // waits for statements still held elsewhere
    }

    Engine engine() const override { return Engine::SQLite; }
    // Asks SQLite instead of keeping a flag, because some errors make the engine roll back by
    // itself and a flag would then be out of date.
    bool in_transaction() const override { return !sqlite3_get_autocommit(db); }
    // IMMEDIATE takes the write lock at the start. A competing writer is therefore met here, under
    // the busy timeout, and not halfway through when a reading transaction tries to become a
    // writing one.
    int begin() override { return exec("BEGIN IMMEDIATE"); }
    int commit() override { return exec("COMMIT"); }
    int rollback() override { return exec("ROLLBACK"); }
    // Collects the state left by the latest operation, so call it before using the connection
    // again. The reference points to one member that the next call overwrites.
    const engine::Failure& failure() const override {
        m_failure.text = sqlite3_errmsg(db);
        m_failure.code = sqlite3_extended_errcode(db);
        m_failure.system_errno = sqlite3_system_errno(db);
        if (!m_own_failure->text.empty()) m_failure = *m_own_failure;
        return m_failure;
    }
    std::unique_ptr<engine::Prepared> prepare(std::string_view sql) override {
        *m_own_failure = {};
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        // The length is passed because a string_view need not end in a zero byte. PERSISTENT tells
        // SQLite that the statement will be kept and reused for long.
        int rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        // SQLite reports success with no statement for input that is empty or holds just blanks
        // and comments; that is turned into a failure here.
        if (!stmt) return own_failure("empty statement", SQLITE_MISUSE);
        // SQLite compiles the first statement and points tail at the rest. Blanks and semicolons
        // may follow, so "SELECT 1; " passes, while "SELECT 1; SELECT 2" is refused instead of
        // dropping the second part. A comment after the semicolon is refused too.
        for (const char* e = sql.data() + sql.size(); tail && tail < e; ++tail) {
            char c = *tail;
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';') {
                sqlite3_finalize(stmt);
                return own_failure("only one statement at a time", SQLITE_MISUSE);
            }
        }
        return std::make_unique<SqlitePrepared>(std::string(sql), db, stmt, m_own_failure);
    }
    void keep_log_on_close() override {
        keep_log = true;
        // Closing the last connection normally copies the WAL into the database and deletes it.
        // With this switch on, the close leaves the log file in place.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    void set_busy_timeout(int ms) override { sqlite3_busy_timeout(db, ms); }
    // SQLite stores the address of entry and no destructor is given, so the entry must stay at the
    // same address for as long as the function can be called. DETERMINISTIC promises equal results
    // for equal arguments, and a function registered here has to keep that promise.
    bool define_function(const engine::FunctionEntry& entry) override {
        *m_own_failure = {};
        return sqlite3_create_function_v2(db, entry.name.c_str(), entry.arg_count,
                                          SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                          const_cast<engine::FunctionEntry*>(&entry), &call_function,
                                          nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3* native_sqlite() const override { return db; }

    int exec(const char* sql) {
        *m_own_failure = {};
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }

    sqlite3* db;

private:
    // Returns nullptr so that prepare() can record the reason and leave in one statement.
    std::nullptr_t own_failure(std::string text, int code) {
        m_own_failure->text = std::move(text);
        m_own_failure->code = code;
        return nullptr;
    }

    bool keep_log = false;
    std::string m_file;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    // Mutable because failure() is const but fills it on each call.
    mutable engine::Failure m_failure;
    // A failure of this layer's own (not the engine's); cleared when the next operation starts.
    std::shared_ptr<engine::Failure> m_own_failure = std::make_shared<engine::Failure>();
};

}  // namespace

std::size_t longest_database_path() {
    // The engine takes a full path of up to mxPathname bytes, less the room of the "-journal"
    // it may append.
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const int limit = vfs ? vfs->mxPathname : 512;
    // "-journal" is 8 bytes long, so a limit of 512 leaves 504 for the path. The comparison keeps
    // a tiny limit from wrapping round to a huge unsigned value.
    return limit > 8 ? std::size_t(limit - 8) : 0;
}

namespace engine {

// Opens and sets up a connection, or returns null with *failure filled in, so failure must point
// to a record. The order matters: locks and file preparation come before the open, and the
// settings come before anyone can prepare a statement.
std::unique_ptr<Connection> open_sqlite(const std::string& path, int busy_timeout_ms, Failure* failure) {
    auto fail = [&](std::string text, int code, int system_errno = 0) -> std::unique_ptr<Connection> {
        failure->text = std::move(text);
        failure->code = code;
        failure->system_errno = system_errno;
        return nullptr;
    };
    if (!install_file_locks()) return fail("the database's file locks cannot be installed", SQLITE_CANTOPEN);
    if (path != ":memory:") {
        std::string reason;
        if (!prepare_database_file(path, longest_database_path(), &reason)) return fail(reason, SQLITE_CANTOPEN);
    }
    sqlite3* db = nullptr;
    // One thread uses a connection (the user-interface thread): no per-call mutex.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
        // The engine falls back to reading alone where it may not write: refused, so that no
        // form is filled that can never be stored.
        sqlite3_close_v2(db);
        return fail("the database file cannot be written", SQLITE_READONLY);
    }
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails. It must still be closed,
        // and its message copied first, because the text belongs to the handle. A null handle
        // leaves just the general text for the code.
        std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const std::string full = full_disk_reason(rc, db ? sqlite3_system_errno(db) : 0);
        sqlite3_close_v2(db);
        return fail(full.empty() ? text : full, rc);
    }
    // From here on, results carry the detailed codes, such as a particular kind of I/O error,
    // instead of the basic class.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busy_timeout_ms);
    // Double quotes name identifiers only: a misspelt "column" fails instead of reading as a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The connection object owns the handle from this point, so the later failure returns need no
    // close of their own: its destructor does it.
    auto conn = std::make_unique<SqliteConnection>(db);
    if (path != ":memory:") {
        std::error_code ec;
        // Stored as an absolute path so that may_write() still looks at the same place if the
        // program changes its working directory.
        const std::filesystem::path full = std::filesystem::absolute(path, ec);
        conn->remember_file(ec ? path : full.string());
    }

    auto fail_open = [&](std::string text) {
        // Read while conn is still alive, as the handle closes when open_sqlite returns. A refusal
        // without an engine error, such as an unsuitable journal mode, has code 0 and is reported
        // as SQLITE_ERROR.
        int code = sqlite3_extended_errcode(db);
        const std::string full = full_disk_reason(code, sqlite3_system_errno(db));
        return fail(full.empty() ? text : full, code ? code : SQLITE_ERROR);
    };
    // journal_mode answers with the mode now in force: "wal" for files, "memory" in memory.
    std::string mode;
    {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &s, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            mode = t ? t : "";
        }
        // The message is copied before the finalize, which may change the connection's error
        // state.
        std::string err = sqlite3_errmsg(db);
        sqlite3_finalize(s);
        if (mode.empty()) return fail_open(err);
    }
    // SQLite doesn't treat a refused switch as an error; it answers with the old mode, for example
    // "delete" where WAL is not possible. The answer itself therefore has to be checked.
    if (!ieq(mode, "wal") && !ieq(mode, "memory")) return fail_open("cannot use WAL journal mode (" + mode + ")");
    // In WAL mode FULL syncs the log at each commit, so a committed transaction survives a power
    // cut. The setting belongs to the connection and not to the file, and so is made at every
    // open.
    if (conn->exec("PRAGMA synchronous=FULL") != SQLITE_OK) return fail_open(sqlite3_errmsg(db));
    // SQL functions are also registered per connection: without this, a statement that has to
    // evaluate vorel_fits would fail. The 3 is the exact number of arguments, which lets
    // fits_function read argv[0] to argv[2] unchecked.
    if (sqlite3_create_function_v2(db, "vorel_fits", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, fits_function, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail_open(sqlite3_errmsg(db));
    return conn;
}

}  // namespace engine

}  // namespace rt
