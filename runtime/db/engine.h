// The engine under rt::Transaction: one connection and its prepared statements, in the
// terms of SQLite's result codes. sqlite_engine.cpp and pg_engine.cpp implement it; the
// transaction object keeps the state the windows see (SQLCode, the lost unit, the unconfirmed
// commit, fault hooks, the statement cache) the same on both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/db/transaction.h"

namespace rt::engine {

// Results of step() besides an error code (SQLite's numbers).
inline constexpr int row = 100;   // SQLITE_ROW
inline constexpr int done = 101;  // SQLITE_DONE

// A function callable from SQL, kept by the transaction object.
struct FunctionEntry {
    std::string name;
    int arg_count = 0;
    SqlFunction fn;
};

inline constexpr std::int64_t pow10_table[] = {1,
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
inline constexpr double pow10_double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                          1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// Conversions shared by the engines.
// An integral Decimal at `scale` places (< 0: 0), null when it does not fit 64 bits.
Value integer_at_scale(std::int64_t value, int scale);
// The Decimal brought to `scale` (< 0: as it is), null when it no longer fits 64 bits.
Value decimal_at_scale(Decimal d, int scale);
std::string integer_text(std::int64_t v);
bool parse_integer(std::string_view s, std::int64_t& out);
bool parse_double(std::string_view s, double& out);
bool ieq(std::string_view a, std::string_view b);

// What went wrong last on a connection.
struct Failure {
    std::string text;
    int code = 1;          // SQLite's extended result code, or sql_connection_lost_code
    int system_errno = 0;  // the system's error number behind it, where known
};

class Prepared {
public:
    explicit Prepared(std::string sql_text) : sql(std::move(sql_text)) {}
    virtual ~Prepared() = default;

    virtual int parameter_count() const = 0;
    // Writes or locks rows (auto-commit off begins the transaction before it).
    virtual bool writes() const = 0;
    // Changes data (a write, not a read that only locks rows): in auto-commit its own commit.
    virtual bool stores() const { return writes(); }
    // index from 0; false with `error` when the value cannot be stored.
    virtual bool bind(int index, const Value& value, bool copy, std::string& error) = 0;
    virtual void clear_bindings() = 0;
    // row, done, or an error code (the connection's failure() says more).
    virtual int step() = 0;
    virtual void reset() = 0;
    // Rows changed by the last completed run of a writing statement.
    virtual std::int64_t changes() const = 0;

    virtual int column_count() const = 0;
    virtual std::string_view column_name(int index) const = 0;
    virtual DeclaredKind column_kind(int index) const = 0;
    virtual bool is_null(int index) const = 0;
    virtual std::string_view text(int index) const = 0;
    virtual std::int64_t integer(int index) const = 0;
    virtual double real(int index) const = 0;
    virtual Value raw_value(int index) const = 0;
    virtual Value column_value(int index, ColumnKind kind, int scale) const = 0;

    const std::string sql;
    bool fresh = true;  // the next step starts a run
    std::int64_t rows = 0;
    std::string bind_error;
    int bind_error_index = -1;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual Engine engine() const = 0;
    // A transaction is open on the connection.
    virtual bool in_transaction() const = 0;
    // BEGIN (taking the write lock where the engine has one), COMMIT, ROLLBACK: 0 or an error code.
    virtual int begin() = 0;
    virtual int commit() = 0;
    virtual int rollback() = 0;
    virtual const Failure& failure() const = 0;
    // Null with failure() set when the text cannot be prepared.
    virtual std::unique_ptr<Prepared> prepare(std::string_view sql) = 0;
    // Before a unit of work writes (its first write, or an auto-commit write): false with
    // failure() set when the connection must not write (the database file was replaced).
    virtual bool may_write() { return true; }
    // Before a statement starts outside a transaction: a connection the server dropped while
    // idle is made again. False with failure() set when it cannot be.
    virtual bool ready() { return true; }
    // The connection is about to close: prepared statements need not be dropped one by one.
    virtual void closing() {}
    // Right before COMMIT is sent: false with failure() set when the connection is known to be
    // gone already (the server then rolled the transaction back: no unknown outcome).
    virtual bool alive() { return true; }
    // After an unconfirmed commit: the close leaves the log for the next start's recovery.
    virtual void keep_log_on_close() {}
    virtual void set_busy_timeout(int ms) = 0;
    // Registers the function on this connection (the entry outlives it).
    virtual bool define_function(const FunctionEntry& entry) = 0;

    virtual sqlite3* native_sqlite() const { return nullptr; }
    virtual pg_conn* native_pg() const { return nullptr; }
};

// The SQLite connection to the file at `path` (or ":memory:"), or null with *failure set
// (failure->text is the reason alone, without "cannot open the database ...").
std::unique_ptr<Connection> open_sqlite(const std::string& path, int busy_timeout_ms, Failure* failure);
// The server connection for a libpq target, or null with *failure set.
std::unique_ptr<Connection> open_pg(const std::string& target, int busy_timeout_ms, Failure* failure);

}  // namespace rt::engine
