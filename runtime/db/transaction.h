// The transaction object (`sqlca`): one SQLite connection with the state the windows test.
//
// Every statement binds its values; no value is ever pasted into SQL text. After each
// operation sql_code() is 0 (done), 100 (no row) or -1 (error, sql_err_text() says why) and
// sql_nrows() counts the rows affected or returned.
//
// Storage of the typed values (what the schema's declared types mean here):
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
//
// Transactions:
//  - Auto-commit on (the default): every statement is its own transaction.
//  - Auto-commit off: BEGIN IMMEDIATE is issued implicitly before the first statement that
//    writes; reads before it see the latest committed data. commit() and rollback() end it.
//    commit()/rollback() with no open transaction succeed and do nothing.
//  - Switching auto-commit on while a transaction is open commits it (result recorded).
//  - A failed COMMIT is reported (-1) and the transaction is rolled back: nothing of it is
//    stored and no transaction is left open. Except an I/O error at COMMIT, whose outcome is
//    unknown: see UnconfirmedCommit below.
//  - A refused statement (duplicate key, width check) fails alone: the earlier statements of
//    the open transaction stay in force.
//  - A unit that the database threw away stays failed: when SQLite itself rolled the whole
//    transaction back (disk full, I/O error, busy, a trigger's RAISE(ROLLBACK)), the error text
//    says "(the transaction was rolled back)" and every later statement fails with that same
//    reason until the caller ends the unit: rollback(), or commit(), which then fails with it.
//    Nothing of the unit's rest is run, so it can never be committed without its beginning.
//  - disconnect() rolls back an open transaction.
//
// Names of tables and columns match without regard to case, also as quoted identifiers.
// LIKE ignores the case of ASCII letters.
//
// Width checks: every connection has the function vorel_fits(value, n, 'TABLE.column'): 1 when
// the value is null or its text takes at most n GBK bytes; otherwise the statement fails with
// "value too long for column TABLE.column (m bytes, at most n)", or with "column TABLE.column:
// text holds a character GBK cannot encode: X". The schema's CHECK constraints call it, so
// the database refuses an over-long text from any writer.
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
    struct Prepared;
    Statement(Transaction* owner, std::unique_ptr<Prepared> prep, std::uint64_t generation);
    void release();
    int fail(const std::string& text, int db_code);

    Transaction* m_owner = nullptr;
    std::unique_ptr<Prepared> m_prep;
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

// A COMMIT the database could not confirm: an I/O error while it wrote or synced the commit
// (also the implicit commit of a writing statement in auto-commit). The transaction may be in
// the file or not; only the next open of the database tells. The connection then writes
// nothing more: every later statement, commit() and rollback() fail with the commit's text,
// and disconnect() closes without rollback or checkpoint, leaving the -wal for the next start.
struct UnconfirmedCommit {
    std::string path;    // the database
    std::string reason;  // the engine's text, such as "disk I/O error"
    int db_code = 0;     // its extended result code
};
// Called once per unconfirmed commit, on the connection's thread; the host program installs
// one that tells the operator and ends the program. Process-wide; returns the previous one.
using UnconfirmedCommitHandler = std::function<void(const UnconfirmedCommit&)>;
UnconfirmedCommitHandler set_unconfirmed_commit_handler(UnconfirmedCommitHandler handler);
UnconfirmedCommitHandler unconfirmed_commit_handler();
// The note the failing commit's SQLErrText ends with, in parentheses.
inline constexpr const char* unconfirmed_commit_note =
    "the database could not confirm the commit; nothing more is written on this connection";

// A function callable from SQL. Arguments arrive as stored (text, integer, double, null);
// setting `error` makes the statement fail with that text.
using SqlFunction = std::function<Value(std::span<const Value> args, std::string& error)>;

class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Connection. `path` is a file (created when missing, 0600) or ":memory:". Files use WAL mode
    // with synchronous=FULL; every connection waits up to busy_timeout_ms for a lock. A file is
    // refused before the engine opens it when prepare_database_file (db_files.h) refuses it, and
    // when the engine could only read it. On failure SQLErrText is "cannot open the database
    // PATH: REASON", with "the disk is full" as the reason on a full disk.
    bool connect(const std::string& path);
    void disconnect();
    bool connected() const { return m_db != nullptr; }
    // True after an unconfirmed commit until disconnect().
    bool unconfirmed_commit() const { return m_unconfirmed; }
    const std::string& path() const { return m_path; }
    static constexpr int busy_timeout_ms = 5000;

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
    sqlite3* native_handle() const { return m_db; }
    pg_conn* native_pg() const { return m_pg; }

private:
    friend class Statement;
    struct FunctionEntry;

    void set_ok(std::int64_t nrows);
    void set_error(std::string text, int db_code);
    // open_before: a transaction was open right before the failing step; own_commit: the
    // statement wrote as its own unit, so the step also committed.
    void set_error_from_db(int rc, bool open_before, bool own_commit);
    // A commit with an unknown outcome: see UnconfirmedCommit.
    void unconfirmed(std::string reason, int db_code);
    // The database rolled the unit of work back: every later statement fails with this until
    // rollback() or commit() (which fails with it too) ends the unit.
    void lose(std::string text, int db_code);
    // Before a statement runs: the fault hook and the implicit BEGIN. False: already failed.
    bool before_run(sqlite3_stmt* stmt);
    void give_back(std::unique_ptr<Statement::Prepared> prep);
    int exec_plain(const char* sql);
    bool register_functions();

    sqlite3* m_db = nullptr;
    pg_conn* m_pg = nullptr;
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
    std::map<std::string, std::vector<std::unique_ptr<Statement::Prepared>>, std::less<>> m_cache;
    std::size_t m_cached = 0;
    std::vector<std::unique_ptr<FunctionEntry>> m_functions;
};

}  // namespace rt
