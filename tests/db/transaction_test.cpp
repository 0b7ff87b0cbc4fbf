// The transaction object: typed values through the database, SQLCode, transactions, fault hooks.
#include "runtime/db/transaction.h"

#include "runtime/db/target.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>
#include <functional>
#include <string>
#include <vector>

using rt::DateTime;
using rt::Decimal;
using rt::Transaction;
using rt::Value;

namespace {

// A fresh database on one engine: ":memory:" for the file, or a new database on the server
// named by VOREL_TEST_PG (a libpq key=value string), dropped again after the test.
class DbBase : public ::testing::Test {
protected:
    void open(rt::Engine engine) {
        m_engine = engine;
        if (engine == rt::Engine::SQLite) {
            ASSERT_TRUE(db.connect(":memory:")) << db.sql_err_text();
        } else {
            const char* server = std::getenv("VOREL_TEST_PG");
            if (!server || !*server) {
                const char* chosen = std::getenv("VOREL_TEST_ENGINE");
                if (chosen && std::string_view(chosen) == "postgresql")
                    FAIL() << "VOREL_TEST_PG is not set for a run on the database server";
                GTEST_SKIP() << "VOREL_TEST_PG is not set: no database server for this run";
            }
            m_server = server;
            static int counter = 0;
            m_database = "vorel_dbt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
            admin("DROP DATABASE IF EXISTS " + m_database);
            admin("CREATE DATABASE " + m_database);
            ASSERT_TRUE(db.connect(target())) << db.sql_err_text();
            ASSERT_EQ(db.engine(), rt::Engine::PostgreSQL);
        }
        ASSERT_EQ(db.execute(on_server() ? "CREATE TABLE t ("
                                           " k varchar(10) NOT NULL PRIMARY KEY, name varchar(20),"
                                           " amount numeric(15,2), rate numeric(15,5), qty numeric(15,0),"
                                           " at timestamp(6), n integer)"
                                         : "CREATE TABLE T ("
                                           " k CHAR(10) NOT NULL PRIMARY KEY CHECK (vorel_fits(k, 10, 'T.k')),"
                                           " name CHAR(20) CHECK (vorel_fits(name, 20, 'T.name')),"
                                           " amount DECIMAL(15,2), rate DECIMAL(15,5), qty DECIMAL(15,0),"
                                           " at DATETIME, n INTEGER)"),
                  0)
            << db.sql_err_text();
    }
    void TearDown() override {
        db.disconnect();
        if (!m_database.empty()) admin("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
    }

    bool on_server() const { return m_engine == rt::Engine::PostgreSQL; }
    // The test's database on the server.
    std::string target() const { return m_server + " dbname=" + m_database; }
    // A command on the server's maintenance database (no values: names made here).
    void admin(const std::string& sql) {
        Transaction a;
        ASSERT_TRUE(a.connect(m_server)) << a.sql_err_text();
        PGresult* r = PQexec(a.native_pg(), sql.c_str());
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
            << sql << ": " << PQresultErrorMessage(r);
        PQclear(r);
    }

    std::int64_t count(std::string_view sql, std::initializer_list<Value> binds = {}) {
        Value n;
        EXPECT_EQ(db.select_into(sql, binds, {&n}), 0) << db.sql_err_text();
        return n.to_integer(-1);
    }

    Transaction db;
    rt::Engine m_engine = rt::Engine::SQLite;
    std::string m_server, m_database;
};

// The cases that hold on both engines.
class Db : public DbBase, public ::testing::WithParamInterface<rt::Engine> {
protected:
    void SetUp() override { open(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Engines, Db, ::testing::Values(rt::Engine::SQLite, rt::Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<rt::Engine>& info) {
                             return info.param == rt::Engine::SQLite ? "File" : "Server";
                         });

// The file's own: its storage, triggers, pragmas and SQL functions.
class FileDb : public DbBase {
protected:
    void SetUp() override { open(rt::Engine::SQLite); }
};

// The server's own: locks between sessions, deadlocks, lost connections.
class ServerDb : public DbBase {
protected:
    void SetUp() override { open(rt::Engine::PostgreSQL); }
};

TEST_P(Db, DecimalsReadBackExactlyAtTheirScale) {
    struct Case {
        const char* column;
        Decimal value;
        const char* text;
    };
    const Case cases[] = {
        {"amount", Decimal(11700, 2), "117.00"},
        {"rate", Decimal(17000, 5), "0.17000"},
        {"amount", Decimal(-123450, 2), "-1234.50"},
        {"amount", Decimal(999999999999, 2), "9999999999.99"},
        {"rate", Decimal(1, 5), "0.00001"},
        {"amount", Decimal(0, 2), "0.00"},
        {"amount", Decimal(-1, 2), "-0.01"},
        {"qty", Decimal(99999999, 0), "99999999"},
        {"amount", Decimal(123456789012345, 2), "1234567890123.45"},  // 15 digits
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string key = "k" + std::to_string(i++);
        std::string column = c.column;
        ASSERT_EQ(db.execute("INSERT INTO T (k, " + column + ") VALUES (?, ?)", {key, c.value}), 0)
            << db.sql_err_text();
        Value back;
        ASSERT_EQ(db.select_into("SELECT " + column + " FROM T WHERE k = ?", {key}, {&back}), 0);
        ASSERT_EQ(back.type(), Value::Type::Decimal) << c.text;
        EXPECT_EQ(back.decimal().str(), c.text);
    }
}

TEST_P(Db, DecimalsCompareAsNumbersInSql) {
    for (auto [k, v] : {std::pair{"a", Decimal(950, 2)}, {"b", Decimal(1000, 2)}, {"c", Decimal(10000, 2)},
                        {"d", Decimal(-50, 2)}})
        ASSERT_EQ(db.execute("INSERT INTO T (k, amount) VALUES (?, ?)", {k, v}), 0);
    // Compared as texts, "100.00" would sort before "9.50".
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE amount >= ?", {Decimal(1000, 2)}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE amount <= ?", {Decimal(10, 0)}), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE amount = ?", {Decimal(95, 1)}), 1);
    Value sum;
    ASSERT_EQ(db.select_into("SELECT SUM(amount) FROM T", {}, {&sum}), 0);
    EXPECT_DOUBLE_EQ(sum.to_double(), 119.0);
}

TEST_P(Db, NumbersWithMorePlacesRoundHalfAwayFromZeroOnRead) {
    // A double such as 0.145 is just below .145 in binary; the read goes by its decimal digits.
    struct Case {
        Value stored;
        const char* at_scale_2;
    };
    const Case cases[] = {{0.145, "0.15"}, {2.675, "2.68"}, {-2.675, "-2.68"}, {Decimal(1005, 3), "1.01"},
                          {Value(7LL), "7.00"},  {"12.345", "12.35"}};
    int i = 0;
    for (const Case& c : cases) {
        std::string key = "r" + std::to_string(i++);
        ASSERT_EQ(db.execute("INSERT INTO T (k, amount) VALUES (?, ?)", {key, c.stored}), 0);
        Value back;
        ASSERT_EQ(db.select_into("SELECT amount FROM T WHERE k = ?", {key}, {&back}), 0);
        EXPECT_EQ(back.to_text(), c.at_scale_2) << key;
    }
}

TEST_F(FileDb, DecimalTooWideToStoreExactlyFailsItsStatement) {
    // 17 significant digits with places: no SQLite storage keeps it exactly.
    EXPECT_EQ(db.execute("INSERT INTO T (k, amount) VALUES ('x', ?)", {Decimal(1234567890123456789, 2)}), -1);
    EXPECT_NE(db.sql_err_text().find("15 significant digits"), std::string::npos) << db.sql_err_text();
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
    // An integral value of that size is exact as an integer.
    EXPECT_EQ(db.execute("INSERT INTO T (k, qty) VALUES ('y', ?)", {Decimal(1234567890123456789, 0)}), 0);
    Value back;
    ASSERT_EQ(db.select_into("SELECT qty FROM T WHERE k = 'y'", {}, {&back}), 0);
    EXPECT_EQ(back.decimal().str(), "1234567890123456789");
}

TEST_P(Db, DateTimesKeepMicrosecondsAndDayRangesIncludeTheLastMicrosecond) {
    DateTime day = *DateTime::make(2024, 2, 29);
    DateTime last = *DateTime::make(2024, 2, 29, 23, 59, 59, 999999);
    DateTime next = *DateTime::make(2024, 3, 1);
    DateTime before = *DateTime::make(2024, 2, 28, 23, 59, 59, 999999);
    for (auto [k, v] : {std::pair{"a", day}, {"b", last}, {"c", next}, {"d", before}})
        ASSERT_EQ(db.execute("INSERT INTO T (k, at) VALUES (?, ?)", {k, v}), 0);

    Value back;
    ASSERT_EQ(db.select_into("SELECT at FROM T WHERE k = 'b'", {}, {&back}), 0);
    ASSERT_EQ(back.type(), Value::Type::DateTime);
    EXPECT_EQ(back.datetime(), last);
    Value raw;
    ASSERT_EQ(db.select_into("SELECT at || '' FROM T WHERE k = 'b'", {}, {&raw}), 0);
    EXPECT_EQ(raw.text(), "2024-02-29 23:59:59.999999");

    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE at >= ? AND at <= ?", {day, day.end_of_day()}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE at = ?", {day}), 1);
}

TEST_P(Db, NullAndEmptyTextStayDistinctAndPercentMatchesOnlyTheEmptyText) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('e', ?), ('n', ?)", {"", Value::null()}), 0);
    Value e = "unset", n = "unset";
    ASSERT_EQ(db.select_into("SELECT name FROM T WHERE k = 'e'", {}, {&e}), 0);
    ASSERT_EQ(db.select_into("SELECT name FROM T WHERE k = 'n'", {}, {&n}), 0);
    EXPECT_TRUE(e.is_text());
    EXPECT_EQ(e.text(), "");
    EXPECT_TRUE(n.is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE name LIKE ?", {"%"}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE name = ?", {""}), 1);
}

TEST_P(Db, DoubleQuotesNameColumnsAndNeverMakeATextOfAMisspeltOne) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('a', 'one')"), 0);
    Value name = "old";
    EXPECT_EQ(db.select_into("SELECT \"NAME\" FROM \"T\" WHERE \"K\" = 'a'", {}, {&name}), 0)
        << db.sql_err_text();
    EXPECT_EQ(name.to_text(), "one");
    EXPECT_EQ(db.select_into("SELECT \"nosuchcolumn\" FROM T WHERE k = 'a'", {}, {&name}), -1);
    EXPECT_EQ(name.to_text(), "one");
}

TEST_P(Db, SelectIntoGivesZeroHundredOrMinusOneAndTouchesTargetsOnlyOnSuccess) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('a', 'one'), ('b', 'two'), ('c', 'two')"), 0);
    struct Case {
        const char* sql;
        int code;
        const char* name_after;
        std::int64_t nrows;
    };
    const Case cases[] = {
        {"SELECT k, name FROM T WHERE name = 'none'", 100, "old", 0},
        {"SELECT k, name FROM T WHERE name = 'one'", 0, "one", 1},
        {"SELECT k, name FROM T WHERE name = 'two'", -1, "old", 0},
        {"SELECT k, name FROM T WHERE nosuchcolumn = 1", -1, "old", 0},
        {"SELECT k FROM T WHERE name = 'one'", -1, "old", 0},  // one column, two targets
    };
    for (const Case& c : cases) {
        Value k = "old", name = "old";
        EXPECT_EQ(db.select_into(c.sql, {}, {&k, &name}), c.code) << c.sql;
        EXPECT_EQ(db.sql_code(), c.code) << c.sql;
        EXPECT_EQ(name.to_text(), c.name_after) << c.sql;
        EXPECT_EQ(db.sql_nrows(), c.nrows) << c.sql;
        EXPECT_EQ(db.sql_err_text().empty(), c.code != -1) << c.sql << ": " << db.sql_err_text();
    }
}

TEST_P(Db, RefusedStatementFailsAloneInsideATransaction) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, amount) VALUES ('a', 1), ('b', 2), ('c', 3)"), 0);
    db.set_autocommit(false);
    ASSERT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('x', 'first')"), 0);
    EXPECT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('x', 'second')"), -1);
    EXPECT_EQ(db.sql_db_code() & 0xff, SQLITE_CONSTRAINT) << db.sql_err_text();
    // A multi-row update that fails on a later row undoes its own earlier rows only.
    EXPECT_EQ(db.execute("UPDATE T SET name = CASE k WHEN 'c' THEN '123456789012345678901' ELSE 'upd' END "
                         "WHERE k IN ('a', 'b', 'c')"),
              -1);
    EXPECT_TRUE(db.in_transaction());
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('y')"), 0);
    ASSERT_EQ(db.commit(), 0);
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k = 'x' AND name = 'first'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k = 'y'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE name = 'upd'"), 0);
}

TEST_P(Db, FailedCommitIsReportedAndRollsTheTransactionBack) {
    db.set_autocommit(false);
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('a')"), 0);
    db.faults().fail_next_commit("disk I/O error");
    EXPECT_EQ(db.commit(), -1);
    EXPECT_EQ(db.sql_code(), -1);
    EXPECT_EQ(db.sql_err_text(), "disk I/O error");
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
    // The hook fires once.
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('b')"), 0);
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(db.sql_err_text(), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
}

// When the database throws the open unit away, nothing more of that unit runs (so its rest can
// never be committed without its beginning) until the caller rolls back.
TEST_F(FileDb, UnitRolledBackByTheDatabaseFailsEveryLaterStatementUntilRollback) {
    ASSERT_EQ(db.execute("CREATE TRIGGER refuse BEFORE INSERT ON T WHEN NEW.k = 'boom' "
                         "BEGIN SELECT RAISE(ROLLBACK, 'refused by the trigger'); END"),
              0);
    // Without constraints a single-row insert keeps no statement journal: disk full there
    // takes the whole transaction (with one, only the statement is undone).
    ASSERT_EQ(db.execute("CREATE TABLE U (b BLOB)"), 0);
    const std::string rolled_back = " (the transaction was rolled back)";
    struct Case {
        const char* cause;
        std::function<int()> fail;
        std::string text;
        int code;
        bool ended_by_commit;  // else by rollback()
    };
    const Case cases[] = {
        {"trigger", [&] { return db.execute("INSERT INTO T (k) VALUES ('boom')"); },
         "refused by the trigger" + rolled_back, SQLITE_CONSTRAINT_TRIGGER, false},
        {"disk full",
         [&] {
             // No page more than the database has now: the new row does not fit.
             EXPECT_EQ(db.execute("PRAGMA max_page_count = 1"), 0);
             return db.execute("INSERT INTO U (b) VALUES (randomblob(100000))");
         },
         "database or disk is full" + rolled_back, SQLITE_FULL, true},
        {"I/O error",
         [&] {
             db.faults().fail_statement_rolling_back(1, "disk I/O error", SQLITE_IOERR_WRITE);
             return db.execute("UPDATE T SET name = 'x'");
         },
         "disk I/O error" + rolled_back, SQLITE_IOERR_WRITE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        db.set_autocommit(false);
        ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('first')"), 0);
        rt::Statement reading = db.prepare("SELECT k FROM T");
        ASSERT_EQ(reading.step(), 0);  // part-way through its rows
        EXPECT_EQ(c.fail(), -1);
        EXPECT_EQ(db.sql_err_text(), c.text);
        EXPECT_EQ(db.sql_db_code(), c.code);
        // The rest of the unit: every statement fails with the same reason.
        EXPECT_EQ(reading.step(), -1);
        EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('rest')"), -1);
        EXPECT_EQ(db.sql_err_text(), c.text);
        EXPECT_EQ(db.sql_db_code(), c.code);
        Value n;
        EXPECT_EQ(db.select_into("SELECT COUNT(*) FROM T", {}, {&n}), -1);
        EXPECT_TRUE(db.in_transaction());  // until the caller ends the unit
        // Ended by rollback(), or by commit(), which fails with the reason.
        if (c.ended_by_commit) {
            EXPECT_EQ(db.commit(), -1);
            EXPECT_EQ(db.sql_err_text(), c.text);
        } else {
            EXPECT_EQ(db.rollback(), 0);
        }
        EXPECT_FALSE(db.in_transaction());
        EXPECT_EQ(db.set_autocommit(true), 0);
        ASSERT_EQ(db.execute("PRAGMA max_page_count = 1000000"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);  // neither its beginning nor its rest
        // The next unit runs.
        ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('next')"), 0);
        ASSERT_EQ(db.execute("DELETE FROM T"), 0);
    }
}

// A cursor that outlives its unit fails on its own after the unit was committed or rolled back:
// its failure is no lost unit, and the connection goes on working.
TEST_F(FileDb, CursorFailingAfterItsUnitEndedLeavesTheConnectionWorking) {
    ASSERT_TRUE(db.define_function("refuse_x", 1, [](std::span<const Value> a, std::string& error) {
        if (a[0].to_text() == "x") error = "refused x";
        return a[0];
    }));
    for (const bool by_commit : {true, false}) {
        SCOPED_TRACE(by_commit ? "commit" : "rollback");
        ASSERT_EQ(db.execute("DELETE FROM T"), 0);
        ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('a'), ('x')"), 0);
        db.set_autocommit(false);
        ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('b')"), 0);
        rt::Statement cursor = db.prepare("SELECT refuse_x(k) FROM T ORDER BY k");
        ASSERT_EQ(cursor.step(), 0);  // 'a', inside the unit
        ASSERT_EQ(by_commit ? db.commit() : db.rollback(), 0);
        ASSERT_FALSE(db.in_transaction());
        int rc = 0;
        while ((rc = cursor.step()) == 0) {
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(db.sql_err_text(), "refused x");
        EXPECT_FALSE(db.in_transaction());
        Value one;
        EXPECT_EQ(db.select_into("SELECT 1", {}, {&one}), 0) << db.sql_err_text();
        EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('c')"), 0) << db.sql_err_text();
        EXPECT_EQ(db.commit(), 0) << db.sql_err_text();
        EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k IN ('b', 'c')"), by_commit ? 2 : 1);
        db.set_autocommit(true);
    }
}

TEST_P(Db, RollingBackFaultTakesTheTransactionItWouldHaveBegun) {
    // Auto-commit on: the statement was its own unit, the next one runs.
    db.faults().fail_statement_rolling_back(1, "disk I/O error", SQLITE_IOERR_WRITE);
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('a')"), -1);
    EXPECT_EQ(db.sql_err_text(), "disk I/O error");
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('b')"), 0);
    EXPECT_FALSE(db.in_transaction());
    // The first write of a unit: the unit is gone with it.
    db.set_autocommit(false);
    db.faults().fail_statement_rolling_back(1, "database or disk is full", SQLITE_FULL);
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('c')"), -1);
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('d')"), -1);
    EXPECT_EQ(db.sql_err_text(), "database or disk is full (the transaction was rolled back)");
    EXPECT_EQ(db.rollback(), 0);
    EXPECT_EQ(db.set_autocommit(true), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k <> 'b'"), 0);
}

TEST_P(Db, FaultHookFailsTheNthStatementWithoutRunningIt) {
    db.faults().fail_statement(2, "simulated failure");
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('a')"), 0);
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('b')"), -1);
    EXPECT_EQ(db.sql_err_text(), "simulated failure");
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('c')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k = 'b'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2);

    // A Statement run counts once, however many rows it returns.
    db.faults().fail_statement(2, "second run");
    rt::Statement st = db.prepare("SELECT k FROM T");
    ASSERT_TRUE(st);
    EXPECT_EQ(st.step(), 0);
    EXPECT_EQ(st.step(), 0);
    EXPECT_EQ(st.step(), 100);
    EXPECT_EQ(st.step(), -1);
    EXPECT_EQ(db.sql_err_text(), "second run");
    EXPECT_EQ(st.step(), 0);
}

TEST_P(Db, AutocommitOffStartsATransactionAtTheFirstWrite) {
    db.set_autocommit(false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
    EXPECT_FALSE(db.in_transaction());  // reads alone hold no transaction open
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('a')"), 0);
    EXPECT_TRUE(db.in_transaction());
    EXPECT_EQ(db.rollback(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
    // Nothing open: COMMIT and ROLLBACK succeed and do nothing.
    EXPECT_EQ(db.commit(), 0);
    EXPECT_EQ(db.rollback(), 0);
    // Switching auto-commit on commits what is open.
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('b')"), 0);
    EXPECT_EQ(db.set_autocommit(true), 0);
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(db.rollback(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k = 'b'"), 1);
}

TEST(DbFile, WalFullSyncAndDisconnectRollsBack) {
    auto path = std::filesystem::temp_directory_path() / ("vorel_db_test_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(path);
    {
        Transaction db;
        ASSERT_TRUE(db.connect(path.string())) << db.sql_err_text();
        Value mode, sync;
        ASSERT_EQ(db.select_into("PRAGMA journal_mode", {}, {&mode}), 0);
        ASSERT_EQ(db.select_into("PRAGMA synchronous", {}, {&sync}), 0);
        EXPECT_EQ(mode.to_text(), "wal");
        EXPECT_EQ(sync.to_integer(), 2);  // FULL
        ASSERT_EQ(db.execute("CREATE TABLE t (k TEXT)"), 0);
        ASSERT_EQ(db.execute("INSERT INTO t VALUES ('kept')"), 0);
        db.set_autocommit(false);
        ASSERT_EQ(db.execute("INSERT INTO t VALUES ('dropped')"), 0);
        db.disconnect();
        EXPECT_FALSE(db.connected());
        EXPECT_EQ(db.execute("INSERT INTO t VALUES ('x')"), -1);
        EXPECT_EQ(db.sql_err_text(), "not connected");
        ASSERT_TRUE(db.connect(path.string()));
        Value n;
        ASSERT_EQ(db.select_into("SELECT group_concat(k) FROM t", {}, {&n}), 0);
        EXPECT_EQ(n.to_text(), "kept");
    }
    Transaction bad;
    EXPECT_FALSE(bad.connect((path.parent_path() / "no_such_dir" / "x.db").string()));
    EXPECT_EQ(bad.sql_code(), -1);
    EXPECT_FALSE(bad.sql_err_text().empty());
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

TEST_P(Db, StatementsAreReusableAndTheSameTextCanRunNested) {
    {
        rt::Statement ins = db.prepare("INSERT INTO T (k, amount, at) VALUES (?, ?, ?)");
        ASSERT_TRUE(ins);
        ASSERT_EQ(ins.parameter_count(), 3);
        for (int i = 0; i < 100; ++i) {
            Value k = "k" + std::to_string(i);
            ins.bind_borrowed(0, k);
            ins.bind(1, Decimal(i * 25, 2));
            ins.bind(2, DateTime::make(2024, 1, 1 + i % 28)->add_microseconds(i));
            ASSERT_EQ(ins.run(), 0) << db.sql_err_text();
            EXPECT_EQ(db.sql_nrows(), 1);
        }
    }
    const char* sql = "SELECT k, amount, at, COUNT(*) OVER () FROM T WHERE amount >= ?";
    rt::Statement outer = db.prepare(sql);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer.column_kind(0), rt::ColumnKind::Text);
    EXPECT_EQ(outer.column_kind(1), rt::ColumnKind::Decimal);
    EXPECT_EQ(outer.column_scale(1), 2);
    EXPECT_EQ(outer.column_kind(2), rt::ColumnKind::DateTime);
    // COUNT has no declared type in the file; the server's is bigint.
    EXPECT_EQ(outer.column_kind(3), on_server() ? rt::ColumnKind::Integer : rt::ColumnKind::Any);
    outer.bind(0, Decimal(2400, 2));
    ASSERT_EQ(outer.step(), 0);
    // The same SQL while the first run is still open: a separate prepared statement.
    rt::Statement inner = db.prepare(sql);
    inner.bind(0, Decimal(0, 0));
    int inner_rows = 0;
    while (inner.step() == 0) ++inner_rows;
    EXPECT_EQ(inner_rows, 100);
    EXPECT_EQ(db.sql_nrows(), 100);
    int outer_rows = 1;
    EXPECT_EQ(outer.column_value(1).decimal().str(), "24.00");
    EXPECT_EQ(outer.column_value(2).datetime().microsecond(), 96);
    while (outer.step() == 0) ++outer_rows;
    EXPECT_EQ(outer_rows, 4);
    // Run again with another binding.
    outer.bind(0, Decimal(2450, 2));
    ASSERT_EQ(outer.step(), 0);
    EXPECT_EQ(outer.column_value(0).text(), "k98");
    // As text: the file holds the number 24.5, the server numeric(15,2).
    EXPECT_EQ(outer.column_value(1, rt::ColumnKind::Text).text(), on_server() ? "24.50" : "24.5");
    EXPECT_EQ(outer.raw_value(3).integer(), 2);
}

TEST_P(Db, BindAndStatementErrorsAreReported) {
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES (?)", {}), -1);  // missing value
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('a'); DELETE FROM T"), -1);
    EXPECT_EQ(db.sql_err_text(), "only one statement at a time");
    EXPECT_EQ(db.execute("INSERT INTO nosuch VALUES (1)"), -1);
    EXPECT_NE(db.sql_err_text().find("nosuch"), std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
    // A bad binding fails the run; binding a good value in its place recovers.
    rt::Statement st = db.prepare("INSERT INTO T (k, amount) VALUES ('z', ?)");
    st.bind(0, Decimal(1234567890123456789, 3));
    EXPECT_EQ(st.run(), -1);
    EXPECT_EQ(st.run(), -1);
    st.bind(0, Decimal(5, 1));
    EXPECT_EQ(st.run(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE amount = 0.5"), 1);
}

TEST_F(FileDb, WidthFunctionCountsGbkBytes) {
    struct Case {
        const char* text;
        bool fits;
        const char* error_part;
    };
    const Case cases[] = {
        {"abcd", true, ""},
        {"中文", true, ""},
        {"abcde", false, "value too long for column T.c (5 bytes, at most 4)"},
        {"中文a", false, "(5 bytes, at most 4)"},
        {"\xF0\x9F\x98\x80", false, "column T.c: text holds a character GBK cannot encode"},
    };
    for (const Case& c : cases) {
        Value r;
        int rc = db.select_into("SELECT vorel_fits(?, 4, 'T.c')", {c.text}, {&r});
        EXPECT_EQ(rc, c.fits ? 0 : -1) << c.text;
        if (!c.fits) {
            EXPECT_NE(db.sql_err_text().find(c.error_part), std::string::npos) << db.sql_err_text();
        }
    }
    // Through the CHECK of a table.
    EXPECT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('a', ?)", {"一二三四五六七八九十"}), 0);
    EXPECT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('b', ?)", {"一二三四五六七八九十a"}), -1);
    EXPECT_NE(db.sql_err_text().find("T.name"), std::string::npos) << db.sql_err_text();
}

TEST_F(FileDb, DefinedFunctionsWorkAndSurviveReconnect) {
    ASSERT_TRUE(db.define_function("twice", 1, [](std::span<const Value> args, std::string& error) -> Value {
        if (args[0].is_null()) {
            error = "twice of null";
            return {};
        }
        return Value(static_cast<long long>(args[0].to_integer() * 2));
    }));
    Value r;
    ASSERT_EQ(db.select_into("SELECT twice(?)", {21}, {&r}), 0);
    EXPECT_EQ(r.integer(), 42);
    EXPECT_EQ(db.select_into("SELECT twice(NULL)", {}, {&r}), -1);
    EXPECT_EQ(db.sql_err_text(), "twice of null");
    ASSERT_TRUE(db.connect(":memory:"));
    ASSERT_EQ(db.select_into("SELECT TWICE(4)", {}, {&r}), 0);
    EXPECT_EQ(r.integer(), 8);
}

TEST_P(Db, TypedReadsGiveTheColumnsKindsAndRawValuesBindBackEqual) {
    const DateTime at = *DateTime::make(2024, 12, 31, 23, 59, 58, 123456);
    ASSERT_EQ(db.execute("INSERT INTO T (k, name, amount, rate, qty, at, n) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {"a", "", Decimal(1250, 2), Decimal(17000, 5), Decimal(3, 0), at, 7}),
              0)
        << db.sql_err_text();
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('b')"), 0);
    rt::Statement st = db.prepare("SELECT k, name, amount, rate, qty, at, n FROM T ORDER BY k");
    ASSERT_TRUE(st) << db.sql_err_text();
    const rt::ColumnKind kinds[] = {rt::ColumnKind::Text,    rt::ColumnKind::Text,    rt::ColumnKind::Decimal,
                                    rt::ColumnKind::Decimal, rt::ColumnKind::Decimal, rt::ColumnKind::DateTime,
                                    rt::ColumnKind::Integer};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(st.column_kind(i), kinds[i]) << i;
    EXPECT_EQ(st.column_scale(3), 5);
    ASSERT_EQ(st.step(), 0);
    EXPECT_EQ(st.column_value(2).decimal().str(), "12.50");
    EXPECT_EQ(st.column_value(3).decimal().str(), "0.17000");
    EXPECT_EQ(st.column_value(5).datetime(), at);
    EXPECT_EQ(st.column_value(6).integer(), 7);
    EXPECT_TRUE(st.column_value(1).is_text());
    EXPECT_FALSE(st.is_null(1));  // '' is not null
    std::vector<Value> raw;
    for (int i = 0; i < 7; ++i) raw.push_back(st.raw_value(i));
    ASSERT_EQ(st.step(), 0);
    for (int i = 1; i < 7; ++i) EXPECT_TRUE(st.column_value(i).is_null()) << i;
    EXPECT_EQ(st.step(), 100);
    // What was read binds back as equal to what the database holds.
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k = ? AND name = ? AND amount = ? AND rate = ? AND qty = ? "
                    "AND at = ? AND n = ?",
                    {raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6]}),
              1);
}

TEST_P(Db, LikeMatchesAsciiLettersRegardlessOfCaseAndPlaceholdersSkipLiterals) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('1', 'Abc'), ('2', 'aBD'), ('3', 'xyz'), ('4', '?like')"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE name LIKE ?", {"ab%"}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE name LIKE 'AB_'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE name not like ?", {"A%"}), 2);
    // A ? or LIKE inside a literal or a quoted name is no placeholder and no operator.
    rt::Statement st = db.prepare("SELECT COUNT(*) FROM \"T\" WHERE \"NAME\" = '?like' AND k <> ? -- ?");
    ASSERT_TRUE(st) << db.sql_err_text();
    EXPECT_EQ(st.parameter_count(), 1);
    st.bind(0, "x");
    ASSERT_EQ(st.step(), 0);
    EXPECT_EQ(st.column_value(0, rt::ColumnKind::Integer).integer(), 1);
    // A value whose type only its value tells (no column beside it), also inside a unit.
    db.set_autocommit(false);
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('5')"), 0);
    for (const Value& wanted : {Value::null(), Value("5")})
        EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE (? IS NULL OR k = ?)", {wanted, wanted}),
                  wanted.is_null() ? 5 : 1);
    EXPECT_EQ(db.commit(), 0);
}

// A write that waits for another session's lock gives up after the busy timeout with the file's
// text; the first write of a unit loses nothing, a later one takes the unit with it.
TEST_F(ServerDb, WriteWaitingOnAnotherSessionsLockGivesUpWithTheFilesText) {
    Value timeout;
    ASSERT_EQ(db.select_into("SHOW lock_timeout", {}, {&timeout}), 0) << db.sql_err_text();
    EXPECT_EQ(timeout.to_text(), "5s");
    ASSERT_EQ(db.execute("INSERT INTO T (k, n) VALUES ('r', 1), ('s', 1)"), 0);
    Transaction other;
    ASSERT_TRUE(other.connect(target())) << other.sql_err_text();
    other.set_busy_timeout_ms(300);
    db.set_autocommit(false);
    ASSERT_EQ(db.execute("UPDATE T SET n = 2 WHERE k = 'r'"), 0);

    other.set_autocommit(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(other.execute("UPDATE T SET n = 3 WHERE k = 'r'"), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(other.sql_err_text(), "database is locked");
    EXPECT_EQ(other.sql_db_code(), SQLITE_BUSY);
    EXPECT_FALSE(other.in_transaction());

    ASSERT_EQ(other.execute("UPDATE T SET n = 3 WHERE k = 's'"), 0) << other.sql_err_text();
    EXPECT_EQ(other.execute("UPDATE T SET n = 3 WHERE k = 'r'"), -1);
    EXPECT_EQ(other.sql_err_text(), "database is locked (the transaction was rolled back)");
    EXPECT_TRUE(other.in_transaction());
    EXPECT_EQ(other.execute("UPDATE T SET n = 4 WHERE k = 's'"), -1);
    EXPECT_EQ(other.commit(), -1);
    EXPECT_FALSE(other.in_transaction());
    ASSERT_EQ(db.commit(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k = 's' AND n = 1"), 1);  // nothing of the lost unit
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE k = 'r' AND n = 2"), 1);
}

TEST_F(ServerDb, DeadlockFailsOneUnitWholeAndTheOtherCommits) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, n) VALUES ('r', 0), ('s', 0)"), 0);
    Transaction other;
    ASSERT_TRUE(other.connect(target())) << other.sql_err_text();
    db.set_autocommit(false);
    other.set_autocommit(false);
    ASSERT_EQ(db.execute("UPDATE T SET n = 1 WHERE k = 'r'"), 0);
    ASSERT_EQ(other.execute("UPDATE T SET n = 2 WHERE k = 's'"), 0);
    int other_rc = 0;
    std::thread waiting([&] { other_rc = other.execute("UPDATE T SET n = 2 WHERE k = 'r'"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the other session waits for r
    const int rc = db.execute("UPDATE T SET n = 1 WHERE k = 's'");
    waiting.join();  // the unit that lost frees its rows; the other's update goes through
    ASSERT_NE(rc == 0, other_rc == 0) << "exactly one of the two units fails";
    Transaction& failed = rc == 0 ? other : db;
    Transaction& kept = rc == 0 ? db : other;
    EXPECT_EQ(failed.sql_db_code(), SQLITE_BUSY);
    EXPECT_EQ(failed.sql_err_text(), "database is locked (deadlock detected) (the transaction was rolled back)");
    EXPECT_TRUE(failed.in_transaction());
    EXPECT_EQ(failed.rollback(), 0);
    EXPECT_EQ(kept.commit(), 0) << kept.sql_err_text();
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE n = ?", {rc == 0 ? 1 : 2}), 2);
}

namespace {

// Ends the server session of `victim` from another one, as an administrator or a restart does.
void terminate_session(Transaction& victim, const std::string& target) {
    Value pid;
    ASSERT_EQ(victim.select_into("SELECT pg_backend_pid()", {}, {&pid}), 0) << victim.sql_err_text();
    Transaction admin;
    ASSERT_TRUE(admin.connect(target)) << admin.sql_err_text();
    Value done;
    ASSERT_EQ(admin.select_into("SELECT pg_terminate_backend(CAST(? AS integer), 5000)", {pid}, {&done}), 0)
        << admin.sql_err_text();
    ASSERT_EQ(done.to_integer(), 1);
}

}  // namespace

TEST_F(ServerDb, ConnectionLostBetweenUnitsIsMadeAgainAtTheNextAction) {
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "a write" : "a read");
        terminate_session(db, target());
        if (writing)
            EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES (?)", {std::to_string(int(writing))}), 0)
                << db.sql_err_text();
        else
            EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
        EXPECT_FALSE(db.unconfirmed_commit());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
    // A server that takes no connection now: the action says so, and a later one gets through.
    admin("ALTER DATABASE " + m_database + " ALLOW_CONNECTIONS false");
    terminate_session(db, target().substr(0, target().size() - m_database.size()) + "postgres");
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('x')"), -1);
    EXPECT_EQ(db.sql_db_code(), rt::sql_connection_lost_code);
    EXPECT_TRUE(db.sql_err_text().starts_with("the database server cannot be reached again (")) << db.sql_err_text();
    admin("ALTER DATABASE " + m_database + " ALLOW_CONNECTIONS true");
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('y')"), 0) << db.sql_err_text();
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2);
}

TEST_F(ServerDb, ConnectionLostInsideAUnitFailsItWholeAndTheNextUnitReconnects) {
    db.set_autocommit(false);
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('first')"), 0);
    Value n;
    ASSERT_EQ(db.select_into("SELECT COUNT(*) FROM T", {}, {&n}), 0);  // a cached statement
    terminate_session(db, target());
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('second')"), -1);
    EXPECT_EQ(db.sql_db_code(), rt::sql_connection_lost_code);
    EXPECT_NE(db.sql_err_text().find("the connection to the database server was lost"), std::string::npos)
        << db.sql_err_text();
    EXPECT_TRUE(db.sql_err_text().ends_with("(the transaction was rolled back)")) << db.sql_err_text();
    EXPECT_TRUE(db.in_transaction());
    EXPECT_EQ(db.select_into("SELECT COUNT(*) FROM T", {}, {&n}), -1);  // the rest of the unit fails too
    EXPECT_EQ(db.sql_db_code(), rt::sql_connection_lost_code);
    EXPECT_EQ(db.rollback(), 0);
    EXPECT_FALSE(db.unconfirmed_commit());
    // The next unit runs on a new session; the statement cache works on it.
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('next')"), 0) << db.sql_err_text();
    ASSERT_EQ(db.commit(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
    Value k;
    ASSERT_EQ(db.select_into("SELECT k FROM T", {}, {&k}), 0);
    EXPECT_EQ(k.to_text(), "next");

    // Lost at the first write of a unit (a trigger ends the session): a failed write, no
    // unconfirmed commit, since the unit commits only at commit().
    ASSERT_EQ(db.execute("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS "
                         "'BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END'"),
              0);
    ASSERT_EQ(db.execute("CREATE TRIGGER ends BEFORE INSERT ON T FOR EACH ROW WHEN (NEW.k = 'end') "
                         "EXECUTE FUNCTION end_session()"),
              0);
    ASSERT_EQ(db.commit(), 0);
    bool unconfirmed = false;
    auto previous = rt::set_unconfirmed_commit_handler([&](const rt::UnconfirmedCommit&) { unconfirmed = true; });
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('end')"), -1);
    rt::set_unconfirmed_commit_handler(previous);
    EXPECT_EQ(db.sql_db_code(), rt::sql_connection_lost_code);
    EXPECT_FALSE(unconfirmed);
    EXPECT_FALSE(db.unconfirmed_commit());
    EXPECT_EQ(db.rollback(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
}

// Lost before COMMIT was sent, the outcome is known: rolled back. Lost while the server commits
// (here a deferred trigger ends its own session at COMMIT), it is not: an unconfirmed commit.
TEST_F(ServerDb, ConnectionLostAtCommitIsAnUnconfirmedCommitAndBeforeItARollback) {
    std::vector<rt::UnconfirmedCommit> seen;
    auto previous = rt::set_unconfirmed_commit_handler([&](const rt::UnconfirmedCommit& u) { seen.push_back(u); });
    db.set_autocommit(false);
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('a')"), 0);
    terminate_session(db, target());
    EXPECT_EQ(db.commit(), -1);
    EXPECT_EQ(db.sql_db_code(), rt::sql_connection_lost_code);
    EXPECT_TRUE(db.sql_err_text().ends_with("before the commit was sent (the transaction was rolled back)"))
        << db.sql_err_text();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);  // a new session

    ASSERT_EQ(db.execute("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS "
                         "'BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END'"),
              0)
        << db.sql_err_text();
    ASSERT_EQ(db.execute("CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON T DEFERRABLE INITIALLY DEFERRED "
                         "FOR EACH ROW WHEN (NEW.k = 'end') EXECUTE FUNCTION end_session()"),
              0)
        << db.sql_err_text();
    ASSERT_EQ(db.commit(), 0);
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('end')"), 0) << db.sql_err_text();
    EXPECT_EQ(db.commit(), -1);
    rt::set_unconfirmed_commit_handler(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].db_code, rt::sql_connection_lost_code);
    EXPECT_EQ(seen[0].path, db.path());
    EXPECT_TRUE(db.unconfirmed_commit());
    EXPECT_NE(db.sql_err_text().find(rt::unconfirmed_commit_note), std::string::npos) << db.sql_err_text();
    // Nothing more is written on this connection.
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('b')"), -1);
    EXPECT_EQ(db.rollback(), -1);
}

TEST_F(ServerDb, NumericSumsStayExactAndServerTimestampsReadWithMicroseconds) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, amount, at) VALUES ('a', ?, '2024-01-02 03:04:05.5'), "
                         "('b', ?, '2024-01-02 03:04:05'), ('c', ?, NULL)",
                         {Decimal(999999999999999, 2), Decimal(1, 2), Decimal(10, 2)}),
              0)
        << db.sql_err_text();
    Value sum;
    ASSERT_EQ(db.select_into("SELECT SUM(amount) FROM T", {}, {&sum}), 0) << db.sql_err_text();
    ASSERT_EQ(sum.type(), Value::Type::Decimal);
    EXPECT_EQ(sum.decimal().str(), "10000000000000.10");
    rt::Statement st = db.prepare("SELECT at FROM T WHERE at IS NOT NULL ORDER BY k");
    ASSERT_EQ(st.step(), 0);
    EXPECT_EQ(st.column_value(0).datetime().microsecond(), 500000);
    EXPECT_EQ(st.column_value(0, rt::ColumnKind::Text).text(), "2024-01-02 03:04:05.500000");
    ASSERT_EQ(st.step(), 0);
    EXPECT_EQ(st.column_value(0).datetime(), *DateTime::make(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(db.path(), rt::redacted_target(target()));
}

namespace {

// Resident memory of this process, in bytes.
std::int64_t resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return std::int64_t(resident) * ::sysconf(_SC_PAGESIZE);
}

// Rows of about 300 bytes, made by the server: 200,000 of them are some 60 MB.
constexpr const char* many_rows = "SELECT i, repeat('x', 300) FROM generate_series(1, CAST(? AS integer)) i";

}  // namespace

TEST_F(ServerDb, ReadStreamsItsRowsInBoundedMemory) {
    for (const bool unit : {false, true}) {
        SCOPED_TRACE(unit ? "inside a unit" : "in auto-commit");
        db.set_autocommit(!unit);
        if (unit) {
            ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('u')"), 0);
        }
        rt::Statement st = db.prepare(many_rows);
        ASSERT_TRUE(st) << db.sql_err_text();
        st.bind(0, Value(200000LL));
        const std::int64_t before = resident_bytes();
        for (int i = 1; i <= 1000; ++i) {
            ASSERT_EQ(st.step(), 0) << db.sql_err_text();
            ASSERT_EQ(st.column_value(0).to_integer(), i);
        }
        // The whole result held at once would be some 60 MB more.
        EXPECT_LT(resident_bytes() - before, 16 << 20);
        std::int64_t n = 1000;
        int rc;
        while ((rc = st.step()) == 0) ASSERT_EQ(st.column_value(0).to_integer(), ++n);
        EXPECT_EQ(rc, 100) << db.sql_err_text();
        EXPECT_EQ(n, 200000);
        EXPECT_EQ(db.sql_nrows(), 200000);
        if (unit) {
            ASSERT_EQ(db.commit(), 0) << db.sql_err_text();
            EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
        }
    }
}

TEST_F(ServerDb, StatementsRunWhileAReadStreamsAndBothGiveTheirRows) {
    // Another statement needs the session part-way through the read: the read's remaining rows
    // are kept for it, in a unit and outside one, and a refused statement between them fails alone.
    for (const bool unit : {false, true}) {
        SCOPED_TRACE(unit ? "inside a unit" : "in auto-commit");
        db.set_autocommit(!unit);
        ASSERT_EQ(db.execute("DELETE FROM T"), 0);
        rt::Statement outer = db.prepare(many_rows);
        outer.bind(0, Value(50000LL));
        std::int64_t n = 0;
        int rc;
        while ((rc = outer.step()) == 0) {
            ASSERT_EQ(outer.column_value(0).to_integer(), ++n);
            if (n % 10000 != 1) continue;
            const std::string k = "k" + std::to_string(n);
            ASSERT_EQ(db.execute("INSERT INTO T (k, n) VALUES (?, ?)", {k, n}), 0) << db.sql_err_text();
            EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES (?)", {k}), -1);  // its key is stored
            EXPECT_EQ(db.sql_db_code(), SQLITE_CONSTRAINT_PRIMARYKEY) << db.sql_err_text();
            // A second read streaming in turn, interrupted by the first one's next step.
            rt::Statement inner = db.prepare("SELECT n FROM T ORDER BY n");
            ASSERT_EQ(inner.step(), 0) << db.sql_err_text();
            EXPECT_EQ(inner.column_value(0).to_integer(), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE n <= ?", {n}), n / 10000 + 1);
            std::int64_t inner_rows = 1;
            while (inner.step() == 0) ++inner_rows;
            EXPECT_EQ(inner_rows, n / 10000 + 1);
        }
        EXPECT_EQ(rc, 100) << db.sql_err_text();
        EXPECT_EQ(n, 50000);
        EXPECT_EQ(db.sql_nrows(), 50000);
        if (unit) {
            ASSERT_EQ(db.commit(), 0) << db.sql_err_text();
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 5);
        // Committed while the read was at its first row: the rest is read from memory.
        if (unit) {
            ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('c')"), 0);
        }
        rt::Statement st = db.prepare(many_rows);
        st.bind(0, Value(30000LL));
        ASSERT_EQ(st.step(), 0);
        if (unit) {
            ASSERT_EQ(db.commit(), 0) << db.sql_err_text();
        }
        n = 1;
        while ((rc = st.step()) == 0) ASSERT_EQ(st.column_value(0).to_integer(), ++n);
        EXPECT_EQ(rc, 100) << db.sql_err_text();
        EXPECT_EQ(n, 30000);
    }
}

TEST_F(ServerDb, ReadFailingPartWayFailsAloneAfterItsRows) {
    // Row 40,000 divides by zero: the rows before it are given, then the step fails; in a unit
    // only the read is undone. Read ahead for another statement, the failure comes at its place.
    for (const bool read_ahead : {false, true}) {
        SCOPED_TRACE(read_ahead ? "read ahead" : "streamed");
        db.set_autocommit(false);
        const std::string k = read_ahead ? "ahead" : "streamed";
        ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES (?)", {k}), 0);
        rt::Statement st = db.prepare("SELECT 1 / (40000 - i) FROM generate_series(1, 100000) i");
        std::int64_t n = 0;
        int rc;
        while ((rc = st.step()) == 0) {
            if (++n == 1 && read_ahead) {
                EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2);
            }
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(n, 39999);
        EXPECT_NE(db.sql_err_text().find("division by zero"), std::string::npos) << db.sql_err_text();
        EXPECT_FALSE(db.sql_err_text().ends_with("(the transaction was rolled back)")) << db.sql_err_text();
        ASSERT_EQ(db.commit(), 0) << db.sql_err_text();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2);
}

TEST_F(ServerDb, ConnectionLostWhileAReadStreamsFailsTheStepAndItsUnit) {
    for (const bool unit : {false, true}) {
        SCOPED_TRACE(unit ? "inside a unit" : "in auto-commit");
        db.set_autocommit(!unit);
        if (unit) {
            ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('lost')"), 0);
        }
        Value pid;
        ASSERT_EQ(db.select_into("SELECT pg_backend_pid()", {}, {&pid}), 0) << db.sql_err_text();
        rt::Statement st = db.prepare(many_rows);
        st.bind(0, Value(2000000LL));
        ASSERT_EQ(st.step(), 0) << db.sql_err_text();
        {
            Transaction admin;
            ASSERT_TRUE(admin.connect(m_server)) << admin.sql_err_text();
            Value done;
            ASSERT_EQ(admin.select_into("SELECT pg_terminate_backend(CAST(? AS integer), 5000)", {pid}, {&done}), 0)
                << admin.sql_err_text();
        }
        // The rows already on their way are given; then the step fails.
        std::int64_t n = 1;
        int rc;
        while ((rc = st.step()) == 0) ASSERT_LT(++n, 2000000);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(db.sql_db_code(), rt::sql_connection_lost_code) << db.sql_err_text();
        EXPECT_NE(db.sql_err_text().find("the connection to the database server was lost"), std::string::npos)
            << db.sql_err_text();
        if (unit) {
            EXPECT_TRUE(db.sql_err_text().ends_with("(the transaction was rolled back)")) << db.sql_err_text();
            EXPECT_TRUE(db.in_transaction());
            EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('after')"), -1);  // the rest of the unit fails too
            EXPECT_EQ(db.sql_db_code(), rt::sql_connection_lost_code);
            EXPECT_EQ(db.rollback(), 0);
        }
        // The next action runs on a new session.
        EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
    }
}

TEST_F(ServerDb, CopyRunAsAStatementFailsAndLeavesTheSessionWorking) {
    EXPECT_EQ(db.execute("COPY T (k) FROM STDIN"), -1);
    EXPECT_EQ(db.execute("COPY T TO STDOUT"), -1);
    EXPECT_EQ(db.execute("INSERT INTO T (k) VALUES ('a')"), 0) << db.sql_err_text();
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
}

TEST_F(ServerDb, DisconnectRollsBackAndAFailedConnectNeverShowsThePassword) {
    db.set_autocommit(false);
    ASSERT_EQ(db.execute("INSERT INTO T (k) VALUES ('a')"), 0);
    db.disconnect();
    ASSERT_TRUE(db.connect(target())) << db.sql_err_text();
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);

    Transaction other;
    const std::string wrong = m_server + " password=s3cret dbname=vorel_no_such_database";
    EXPECT_FALSE(other.connect(wrong));
    EXPECT_TRUE(other.sql_err_text().starts_with("cannot open the database " + rt::redacted_target(wrong) + ": "))
        << other.sql_err_text();
    EXPECT_NE(other.sql_err_text().find("vorel_no_such_database"), std::string::npos);
    EXPECT_EQ(other.sql_err_text().find("s3cret"), std::string::npos) << other.sql_err_text();
    EXPECT_FALSE(other.connect(m_server + " nosuchkeyword=1"));
    EXPECT_NE(other.sql_err_text().find("nosuchkeyword"), std::string::npos) << other.sql_err_text();
}

TEST(DeclaredKind, FromDeclaredTypes) {
    struct Case {
        const char* decl;
        rt::ColumnKind kind;
        int scale;
    };
    const Case cases[] = {
        {"DECIMAL(15,2)", rt::ColumnKind::Decimal, 2}, {"decimal(15, 5)", rt::ColumnKind::Decimal, 5},
        {"NUMERIC(8)", rt::ColumnKind::Decimal, 0},    {"DATETIME", rt::ColumnKind::DateTime, -1},
        {"CHAR(16)", rt::ColumnKind::Text, -1},        {"TEXT", rt::ColumnKind::Text, -1},
        {"INTEGER", rt::ColumnKind::Integer, -1},      {"DOUBLE", rt::ColumnKind::Double, -1},
        {"", rt::ColumnKind::Any, -1},
    };
    for (const Case& c : cases) {
        rt::DeclaredKind k = rt::declared_kind(c.decl);
        EXPECT_EQ(k.kind, c.kind) << c.decl;
        EXPECT_EQ(k.scale, c.scale) << c.decl;
    }
}

}  // namespace
