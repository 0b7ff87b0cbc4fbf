// The transaction object (`sqlca`): one connection, to a SQLite file or a PostgreSQL server,
// with the state the windows test. The engine under it (engine.h: sqlite_engine.cpp,
// pg_engine.cpp) is chosen by the target given to connect(); callers do not know which it is.
//
// Every statement binds its values; no value is ever pasted into SQL text. After each
// operation sql_code() is 0 (done), 100 (no row) or -1 (error, sql_err_text() says why) and
// sql_nrows() counts the rows affected or returned. sql_db_code() is SQLite's extended result
// code on both engines (the server's errors are mapped onto them, see pg_engine.cpp).
//
// Storage of the typed values in the file (what the schema's declared types mean there):
//  - text: UTF-8 TEXT; an empty text stays distinct from null.
//  - DateTime: TEXT "YYYY-MM-DD HH:MM:SS.ffffff", which compares in time order as text.
//  - Decimal: a number, so that >=, <=, = and sums compare numerically. An integral value
//    is stored as INTEGER (exact to 19 digits); any other as REAL, which holds up to 15
//    significant digits exactly (amounts have at most 10 digits before the point). A
//    non-integral Decimal of more than 15 significant digits cannot be stored exactly and
//    fails its statement with an error instead of being rounded silently.
//    A number is read back as a Decimal at the column's scale through its 15 significant
//    decimal digits, rounding half away from zero (so a REAL 0.145 read at scale 2 is 0.15).
//  - A column declared DECIMAL(p,s) is read as Decimal at scale s, DATETIME as DateTime,
//    CHAR/TEXT as text, INTEGER as integer, REAL/DOUBLE as double; a result column with no
//    declared type (COUNT(*), expressions) is read as stored.
// On the server every value is sent as text with no type, so that the server takes it as the
// column's type (numeric, timestamp, varchar); null stays null and '' stays ''. A double is
// sent as its shortest exact text (0.145, which numeric(15,2) rounds to 0.15 as the file
// reads it). Columns are read by their types: numeric(p,s) as Decimal at scale s (numeric
// without a scale, as SUM gives, at its own places, exactly), timestamp and date as DateTime
// (microseconds kept), varchar/text/char as text (a timestamp read as text in the file's
// form), integers and bool as integer, float as double. raw_value() gives each in the form that
// binds back equal (Decimal, DateTime, integer, double, text).
//
// Transactions:
//  - Auto-commit on (the default): every statement is its own transaction.
//  - Auto-commit off: BEGIN IMMEDIATE (on the server BEGIN ISOLATION LEVEL READ COMMITTED) is
//    issued implicitly before the first statement that writes (on the server also a SELECT ...
//    FOR UPDATE/SHARE); reads before it see the latest committed data. commit() and rollback()
//    end it. commit()/rollback() with no open transaction succeed and do nothing.
//  - Switching auto-commit on while a transaction is open commits it (result recorded).
//  - A failed COMMIT is reported (-1) and the transaction is rolled back: nothing of it is
//    stored and no transaction is left open. Except a COMMIT whose outcome is unknown: see
//    UnconfirmedCommit below.
//  - A refused statement (duplicate key, too long a value, an unknown column) fails alone:
//    the earlier statements of the open transaction stay in force. (The server would abort the
//    whole transaction: there every statement inside an open transaction runs under a
//    savepoint that is undone alone when the statement is refused.)
//  - A unit that the database threw away stays failed: when the engine itself rolled the
//    whole transaction back (the file: disk full, I/O error, busy, a trigger's
//    RAISE(ROLLBACK); the server: a lock waited for in vain, a deadlock, a serialization
//    failure, a lost connection), the error text says "(the transaction was rolled back)" and
//    every later statement fails with that same reason until the caller ends the unit:
//    rollback(), or commit(), which then fails with it. Nothing of the unit's rest is run, so
//    it can never be committed without its beginning. (On the server the first write of a
//    unit that fails so lost nothing but its own BEGIN: it fails alone, as a busy BEGIN on
//    the file.)
//  - A busy database (another connection's lock held past the busy timeout, 5 s) reads
//    "database is locked" with SQLITE_BUSY on both engines; a deadlock or serialization failure
//    on the server is SQLITE_BUSY too, its text says which.
//  - A server connection lost outside a unit is made again before the next statement; if the
//    server cannot be reached, that statement fails saying so (sql_connection_lost_code).
//  - disconnect() rolls back an open transaction.
//
// Names of tables and columns match without regard to case, also as quoted identifiers (the
// server's names are lower case: a quoted name is lowercased on the way there).
// LIKE ignores the case of ASCII letters (on the server it runs as ILIKE).
//
// Width checks: every file connection has the function vorel_fits(value, n, 'TABLE.column'): 1
// when the value is null or its text takes at most n GBK bytes; otherwise the statement fails
// with "value too long for column TABLE.column (m bytes, at most n)", or with "column
// TABLE.column: text holds a character GBK cannot encode: X". The schema does not call it (its
// tables are plain SQL): vorel's writers check the widths of what they store themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/value.h"

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

namespace rt {

namespace engine {
class Prepared;
class Connection;
struct FunctionEntry;
}  // namespace engine

// SQLCode values.
inline constexpr int sql_ok = 0;
inline constexpr int sql_no_row = 100;
inline constexpr int sql_error = -1;

// The engine behind a connection.
enum class Engine { SQLite, PostgreSQL };

// sql_db_code() of a lost server connection (outside SQLite's result codes).
inline constexpr int sql_connection_lost_code = 0x7001;

// How a result column is read. Any: as stored (text, integer, double or null).
enum class ColumnKind { Any, Text, Integer, Decimal, Double, DateTime };

// The kind and scale a declared SQL type stands for: "DECIMAL(15,2)" -> Decimal 2,
// "DATETIME" -> DateTime, "CHAR(16)" -> Text, "" -> Any.
struct DeclaredKind {
    ColumnKind kind = ColumnKind::Any;
    int scale = -1;  // Decimal only; -1 when not declared
};
DeclaredKind declared_kind(std::string_view declared_type);

// Conversions between stored numbers and Decimal, as described above (exposed for the
// data-window engine and tests).
// Null when the double is not finite or does not fit; scale < 0 keeps the significant places.
Value real_to_decimal(double value, int scale);

class Transaction;

// The longest full path of a database file that the engine opens, in bytes.
std::size_t longest_database_path();

// One prepared statement, taken from the transaction's cache and given back when destroyed
// (reset, bindings cleared). Reusable: bind, step until 100, bind again, step again.
// The Transaction must outlive its Statements.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // False when preparing failed (the transaction's SQLCode and SQLErrText say why).
    explicit operator bool() const { return m_prep != nullptr; }
    const std::string& sql() const;

    // Parameters (the ?s in order of appearance), counted from 0 like columns.
    int parameter_count() const;
    // Binds a copy of the value.
    void bind(int index, const Value& value);
    // Binds without copying text: the value must stay unchanged until the next reset/step
    // sequence ends. For the bulk paths of the data-window engine.
    void bind_borrowed(int index, const Value& value);
    // Binds all parameters in order (copies); missing ones are null.
    void bind_all(std::span<const Value> values);
    void clear_bindings();

    // One step: 0 a row is ready, 100 no more rows, -1 error. On 100 and -1 the statement is
    // reset (ready to run again with its bindings) and the transaction's SQLCode, SQLErrText
    // and SQLNRows are set: on 100 SQLCode is 0 and SQLNRows the number of rows returned, or
    // for a writing statement the number of rows changed.
    int step();
    // Runs the statement to its end (a writing statement): 0 done, -1 error.
    int run();
    // Abandons the current run (rows not read are dropped).
    void reset();

    // Result columns of the current row (index from 0).
    int column_count() const;
    std::string_view column_name(int index) const;
    // The kind and scale read by column_value(index), from the column's declared type.
    ColumnKind column_kind(int index) const;
    int column_scale(int index) const;

    // Raw access, no conversion beyond SQLite's own.
    bool is_null(int index) const;
    std::string_view text(int index) const;  // empty for null
    std::int64_t integer(int index) const;
    double real(int index) const;
    Value raw_value(int index) const;  // text, integer, double or null as stored

    // Typed reads. A stored value that cannot be read as the kind (a datetime column holding
    // "abc") gives null.
    Value column_value(int index) const;  // by the declared type
    Value column_value(int index, ColumnKind kind, int scale = -1) const;

private:
    friend class Transaction;
    Statement(Transaction* owner, std::unique_ptr<engine::Prepared> prep, std::uint64_t generation);
    void release();
    int fail(const std::string& text, int db_code);

    Transaction* m_owner = nullptr;
    std::unique_ptr<engine::Prepared> m_prep;
    std::uint64_t m_generation = 0;
};

// Test hooks that simulate failures. Part of the design, for tests only: a statement or COMMIT
// failed through here is not run at all and reports the given text with SQLCode -1.
class FaultHooks {
public:
    // The n-th statement from now fails (1 = the next). Counted: execute(), select_into() and
    // each run of a Statement (its first step after a reset). Not counted: the implicit BEGIN,
    // COMMIT and ROLLBACK.
    void fail_statement(int n, std::string error_text);
    // The n-th statement fails with SQLite's extended result code `db_code` and takes its whole
    // transaction with it, as SQLite does after disk full or an I/O error.
    void fail_statement_rolling_back(int n, std::string error_text, int db_code);
    // The next commit() fails (and rolls the transaction back, like a real failed COMMIT).
    void fail_next_commit(std::string error_text);
    // The next commit() stores the transaction and then reports `db_code` (an I/O error), as a
    // COMMIT whose sync failed after its commit record reached the -wal: an unconfirmed commit.
    void fail_next_commit_unconfirmed(std::string error_text, int db_code);
    void clear();

private:
    friend class Transaction;
    friend class Statement;
    bool take_statement_fault(std::string& text, int& db_code, bool& rolls_back);
    bool take_commit_fault(std::string& text, int& db_code);

    int m_statement_countdown = 0;
    std::string m_statement_text;
    int m_statement_code = 1;
    bool m_statement_rolls_back = false;
    bool m_commit_armed = false;
    std::string m_commit_text;
    int m_commit_code = 0;  // 0: a plain failure; else the code of an unconfirmed commit
};

// A COMMIT the database could not confirm: on the file, an I/O error while it wrote or synced
// the commit, and any I/O error of a writing statement in auto-commit (the statement is its own
// unit, so the error may come from its commit); on the server, the connection lost during a
// COMMIT or during a writing statement in auto-commit. (A server session found gone right
// before COMMIT is sent has a known outcome: the server rolled it back; commit() fails with
// "(the transaction was rolled back)".) The transaction may be stored or not;
// only the next open of the database tells. The connection then writes nothing more: every
// later statement, commit() and rollback() fail with the commit's text, and disconnect()
// closes without rollback (and on the file without checkpoint, leaving the -wal for the next
// start).
struct UnconfirmedCommit {
    std::string path;    // the database
    std::string reason;  // the engine's text, such as "disk I/O error"
    int db_code = 0;     // its extended result code, or sql_connection_lost_code
};
// Called once per unconfirmed commit, on the connection's thread; the host program installs
// one that tells the operator and ends the program. Process-wide; returns the previous one.
using UnconfirmedCommitHandler = std::function<void(const UnconfirmedCommit&)>;
UnconfirmedCommitHandler set_unconfirmed_commit_handler(UnconfirmedCommitHandler handler);
UnconfirmedCommitHandler unconfirmed_commit_handler();
// The note the failing commit's SQLErrText ends with, in parentheses.
inline constexpr const char* unconfirmed_commit_note =
    "the database could not confirm the commit; nothing more is written on this connection";

// The database file that the path no longer names: moved, deleted, or another file (an older
// copy) put in its place while the program ran. Before a unit of work writes (its first write,
// or a write in auto-commit) the connection checks that its path still names the file it opened
// (device and inode); if not, the statement writes nothing and fails with sql_database_replaced_code
// and a reason naming the path, and the process-wide handler is called (vorel's ends the program:
// its writes would go to a file nobody opens again, or the replacing one be overwritten).
inline constexpr int sql_database_replaced_code = 0x7002;
struct ReplacedDatabase {
    std::string path;
    std::string reason;
};
using ReplacedDatabaseHandler = std::function<void(const ReplacedDatabase&)>;
ReplacedDatabaseHandler set_replaced_database_handler(ReplacedDatabaseHandler handler);

// A function callable from SQL. Arguments arrive as stored (text, integer, double, null);
// setting `error` makes the statement fail with that text.
using SqlFunction = std::function<Value(std::span<const Value> args, std::string& error)>;

class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Connection. `path` is a file (created when missing, 0600) or ":memory:", or a server
    // connection (target.h: a postgresql:// URI or a libpq key=value string; the password as
    // libpq finds it). Files use WAL mode with synchronous=FULL; every connection waits up to
    // busy_timeout_ms for a lock (on the server lock_timeout). A file is refused before the
    // engine opens it when prepare_database_file (db_files.h) refuses it, and when the engine
    // could only read it. On failure SQLErrText is "cannot open the database PATH: REASON",
    // with "the disk is full" as the reason on a full disk; PATH is shown without a password.
    bool connect(const std::string& path);
    void disconnect();
    bool connected() const { return m_conn != nullptr; }
    // True after an unconfirmed commit until disconnect().
    bool unconfirmed_commit() const { return m_unconfirmed; }
    // The file, or the server target without its password (redacted_target).
    const std::string& path() const { return m_path; }
    static constexpr int busy_timeout_ms = 5000;
    // How long a write waits for another connection's lock, from now on (tests shorten it).
    void set_busy_timeout_ms(int ms);

    // State of the last operation.
    int sql_code() const { return m_sql_code; }
    const std::string& sql_err_text() const { return m_sql_err_text; }
    std::int64_t sql_nrows() const { return m_sql_nrows; }
    // SQLite's extended result code of the last failure (0 after success).
    int sql_db_code() const { return m_sql_db_code; }
    // The system's error number behind the last failure where the engine had one (ENOSPC for a
    // full disk behind an I/O error), else 0.
    int sql_system_errno() const { return m_sql_system_errno; }

    // Embedded statements. execute: INSERT, UPDATE, DELETE or DDL; 0 done (also when no row
    // matched: see sql_nrows()), -1 error.
    int execute(std::string_view sql, std::span<const Value> binds = {});
    int execute(std::string_view sql, std::initializer_list<Value> binds);
    // Single-row SELECT INTO: 0 and every target set; 100 no row; -1 on error, on a target
    // count that differs from the column count, or when several rows match. On 100 and -1
    // the targets are untouched. Columns are read by their declared types.
    int select_into(std::string_view sql, std::span<const Value> binds,
                    std::span<Value* const> targets);
    int select_into(std::string_view sql, std::initializer_list<Value> binds,
                    std::initializer_list<Value*> targets);

    // A prepared statement from the cache (prepared once per SQL text). Check it with
    // `if (stmt)`; on failure SQLCode is -1 with the reason.
    Statement prepare(std::string_view sql);

    // Transactions.
    int set_autocommit(bool on);  // 0, or -1 when switching on had to commit and failed
    bool autocommit() const { return m_autocommit; }
    // True while a transaction is open, and also while a unit that the database rolled back
    // waits for the caller's rollback().
    bool in_transaction() const;
    int commit();
    int rollback();

    // SQL functions, kept and registered again on every later connect. Deterministic.
    bool define_function(const std::string& name, int arg_count, SqlFunction fn);

    FaultHooks& faults() { return m_faults; }

    Engine engine() const { return m_engine; }

    // The raw connection, for benchmarks and tools that need the engine itself: the SQLite
    // connection (null on a server), the libpq connection (null on a file).
    sqlite3* native_handle() const;
    pg_conn* native_pg() const;

private:
    friend class Statement;

    void set_ok(std::int64_t nrows);
    void set_error(std::string text, int db_code);
    // open_before: a transaction was open right before the failing step; own_commit: the
    // statement wrote as its own unit, so the step also committed.
    void set_error_from_db(bool open_before, bool own_commit);
    // A commit with an unknown outcome: see UnconfirmedCommit.
    void unconfirmed(std::string reason, int db_code);
    // The database rolled the unit of work back: every later statement fails with this until
    // rollback() or commit() (which fails with it too) ends the unit.
    void lose(std::string text, int db_code);
    // Before a statement runs: the fault hook and the implicit BEGIN. False: already failed.
    // `began`: the implicit BEGIN was issued for this statement.
    bool before_run(const engine::Prepared& prep, bool& began);
    void give_back(std::unique_ptr<engine::Prepared> prep);
    bool register_functions();

    std::unique_ptr<engine::Connection> m_conn;
    Engine m_engine = Engine::SQLite;
    std::string m_path;
    std::uint64_t m_generation = 0;
    bool m_autocommit = true;
    int m_sql_code = 0;
    std::string m_sql_err_text;
    std::int64_t m_sql_nrows = 0;
    int m_sql_db_code = 0;
    int m_sql_system_errno = 0;
    bool m_lost = false;        // the open unit's transaction was rolled back by the database
    bool m_unconfirmed = false; // a commit could not be confirmed: nothing more is written
    std::string m_unconfirmed_text;
    int m_unconfirmed_code = 0;
    std::string m_lost_text;
    int m_lost_code = 0;
    FaultHooks m_faults;
    std::map<std::string, std::vector<std::unique_ptr<engine::Prepared>>, std::less<>> m_cache;
    std::size_t m_cached = 0;
    std::vector<std::unique_ptr<engine::FunctionEntry>> m_functions;
    int m_busy_timeout_ms = busy_timeout_ms;
};

}  // namespace rt
