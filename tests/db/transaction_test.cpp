// The transaction object: typed values through the database, SQLCode, transactions, fault hooks.
#include "runtime/db/transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using rt::DateTime;
using rt::Decimal;
using rt::Transaction;
using rt::Value;

namespace {

class Db : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.connect(":memory:")) << db.sql_err_text();
        ASSERT_EQ(db.execute("CREATE TABLE T ("
                             " k CHAR(10) NOT NULL PRIMARY KEY CHECK (vorel_fits(k, 10, 'T.k')),"
                             " name CHAR(20) CHECK (vorel_fits(name, 20, 'T.name')),"
                             " amount DECIMAL(15,2), rate DECIMAL(15,5), qty DECIMAL(15,0),"
                             " at DATETIME, n INTEGER)"),
                  0)
            << db.sql_err_text();
    }

    std::int64_t count(std::string_view sql, std::initializer_list<Value> binds = {}) {
        Value n;
        EXPECT_EQ(db.select_into(sql, binds, {&n}), 0) << db.sql_err_text();
        return n.to_integer(-1);
    }

    Transaction db;
};

TEST_F(Db, DecimalsReadBackExactlyAtTheirScale) {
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

TEST_F(Db, DecimalsCompareAsNumbersInSql) {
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

TEST_F(Db, NumbersWithMorePlacesRoundHalfAwayFromZeroOnRead) {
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

TEST_F(Db, DecimalTooWideToStoreExactlyFailsItsStatement) {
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

TEST_F(Db, DateTimesKeepMicrosecondsAndDayRangesIncludeTheLastMicrosecond) {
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

TEST_F(Db, NullAndEmptyTextStayDistinctAndPercentMatchesOnlyTheEmptyText) {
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

TEST_F(Db, DoubleQuotesNameColumnsAndNeverMakeATextOfAMisspeltOne) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('a', 'one')"), 0);
    Value name = "old";
    EXPECT_EQ(db.select_into("SELECT \"NAME\" FROM \"T\" WHERE \"K\" = 'a'", {}, {&name}), 0)
        << db.sql_err_text();
    EXPECT_EQ(name.to_text(), "one");
    EXPECT_EQ(db.select_into("SELECT \"nosuchcolumn\" FROM T WHERE k = 'a'", {}, {&name}), -1);
    EXPECT_EQ(name.to_text(), "one");
}

TEST_F(Db, SelectIntoGivesZeroHundredOrMinusOneAndTouchesTargetsOnlyOnSuccess) {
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

TEST_F(Db, RefusedStatementFailsAloneInsideATransaction) {
    ASSERT_EQ(db.execute("INSERT INTO T (k, amount) VALUES ('a', 1), ('b', 2), ('c', 3)"), 0);
    db.set_autocommit(false);
    ASSERT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('x', 'first')"), 0);
    EXPECT_EQ(db.execute("INSERT INTO T (k, name) VALUES ('x', 'second')"), -1);
    EXPECT_NE(db.sql_err_text().find("UNIQUE"), std::string::npos) << db.sql_err_text();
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

TEST_F(Db, FailedCommitIsReportedAndRollsTheTransactionBack) {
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
TEST_F(Db, UnitRolledBackByTheDatabaseFailsEveryLaterStatementUntilRollback) {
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
TEST_F(Db, CursorFailingAfterItsUnitEndedLeavesTheConnectionWorking) {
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

TEST_F(Db, RollingBackFaultTakesTheTransactionItWouldHaveBegun) {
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

TEST_F(Db, FaultHookFailsTheNthStatementWithoutRunningIt) {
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

TEST_F(Db, AutocommitOffStartsATransactionAtTheFirstWrite) {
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

TEST_F(Db, StatementsAreReusableAndTheSameTextCanRunNested) {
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
    EXPECT_EQ(outer.column_kind(3), rt::ColumnKind::Any);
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
    EXPECT_EQ(outer.column_value(1, rt::ColumnKind::Text).text(), "24.5");
    EXPECT_EQ(outer.raw_value(3).integer(), 2);
}

TEST_F(Db, BindAndStatementErrorsAreReported) {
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

TEST_F(Db, WidthFunctionCountsGbkBytes) {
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

TEST_F(Db, DefinedFunctionsWorkAndSurviveReconnect) {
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
