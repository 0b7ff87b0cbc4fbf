// The tables on a PostgreSQL server: made once in the server's types, a second start that
// changes nothing, an existing database refused naming what it lacks or holds wrongly, and
// what an existing one lacks without harm (log table, indexes, the stored order) added.
// Needs the test cluster (VOREL_TEST_PG); the plain run without one skips, the server run fails.
#include "schema/schema.h"
#include "schema/schema_server.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/server_database.h"

using rt::Transaction;
using rt::Value;
using vorel_test::ServerDatabase;

namespace {

// Returns the first column of the one row as text. A null becomes "<null>", so it cannot be taken
// for an empty text. A failed statement is recorded with the server's message and the test goes
// on.
std::string text_of(Transaction& db, const std::string& sql, std::initializer_list<Value> binds) {
    Value v;
    EXPECT_EQ(db.select_into(sql, binds, {&v}), rt::sql_ok) << sql << ": " << db.sql_err_text();
    return v.to_text("<null>");
}

// format_type includes the length or precision, as in character varying(16), so a wrong size shows
// up as well as a wrong type. The names must be given in lower case, as PostgreSQL stores unquoted
// ones.
std::string column_type(Transaction& db, const char* table, const char* column) {
    return text_of(db,
                   "SELECT CAST(format_type(a.atttypid, a.atttypmod) AS text) FROM pg_catalog.pg_attribute a "
                   "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                   "WHERE c.relname = ? AND a.attname = ? AND c.relnamespace = CAST(current_schema() AS regnamespace)",
                   {Value(table), Value(column)});
}

// pg_class holds indexes and sequences as well as tables, so an unchanged count shows that none of
// these was added.
std::int64_t objects(Transaction& db) {
    Value n;
    EXPECT_EQ(db.select_into("SELECT COUNT(*) FROM pg_catalog.pg_class WHERE relnamespace = "
                             "CAST(current_schema() AS regnamespace)",
                             {}, {&n}),
              rt::sql_ok)
        << db.sql_err_text();
    return n.to_integer(-1);
}

TEST(ServerSchema, AnEmptyDatabaseGetsTheTablesInExactTypesOnceAndASecondStartChangesNothing) {
    ServerDatabase server;
    REQUIRE_SERVER(server);
    Transaction db;
    ASSERT_TRUE(db.connect(server.target())) << db.sql_err_text();
    std::string error;
    ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
    // The connection must come back in autocommit, with no transaction left open by the creation.
    EXPECT_TRUE(db.autocommit());

    struct Case {
        const char* table;
        const char* column;
        const char* type;
    };
    for (const Case& c : {Case{"bdvoreltyfp", "jddm", "character varying(16)"},
                          Case{"bdvoreltyfp", "kprq", "timestamp(6) without time zone"},
                          Case{"bdvoreltyfp", "jshj", "numeric(15,2)"},
                          Case{"bdvoreltyfp", "zzssl", "numeric(15,5)"},
                          Case{"qtyhxxfphm", "kyzs", "numeric(15,0)"}, Case{"qtyhxx", "yh_kl", "text"},
                          Case{"vorellog", "id", "bigint"}, Case{"vorellog", "message", "text"},
                          Case{"qtcyxxcd", "rowid", "bigint"}})
        EXPECT_EQ(column_type(db, c.table, c.column), c.type) << c.table << "." << c.column;
    // No blank-padded text anywhere.
    EXPECT_EQ(text_of(db,
                      "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                      "AND data_type = ?",
                      {Value("character")}),
              "0");
    // Counts by name pattern, so an index added to this table under the same prefix changes the
    // expected number.
    EXPECT_EQ(text_of(db, "SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE schemaname = current_schema() AND "
                          "indexname LIKE ?",
                      {Value("ix_bdvoreltyfp_%")}),
              "4");  // kprq, tpdm+tphm, jdhm+jddm and rowid
    EXPECT_EQ(text_of(db, "SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE schemaname = current_schema() AND "
                          "indexname LIKE ?",
                      {Value("ix_%_rowid")}),
              "9");

    // Trailing blanks, the empty text and null stay three different values; amounts are exact.
    ASSERT_EQ(db.execute("INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES (?, ?), (?, ?), (?, ?)",
                         {Value("1"), Value("张三  "), Value("2"), Value(""), Value("3"), Value()}),
              rt::sql_ok)
        << db.sql_err_text();
    // The bar appended to the text makes the trailing blanks visible in the result. A blank-padded
    // column type would lose them here.
    EXPECT_EQ(text_of(db, "SELECT ghdw || ? FROM QTCYXXGHDW WHERE sfzhm = ?", {Value("|"), Value("1")}), "张三  |");
    // Only the second row matches: in PostgreSQL an empty text is a value, and comparing a null
    // with it is not true.
    EXPECT_EQ(text_of(db, "SELECT COUNT(*) FROM QTCYXXGHDW WHERE ghdw = ?", {Value("")}), "1");
    EXPECT_EQ(text_of(db, "SELECT COUNT(*) FROM QTCYXXGHDW WHERE ghdw IS NULL", {}), "1");

    // A second start on the same database: accepted, nothing made again, the rows kept.
    const std::int64_t before = objects(db);
    // The second start uses a new connection, so it can rely only on what the database itself
    // holds.
    db.disconnect();
    Transaction again;
    ASSERT_TRUE(again.connect(server.target())) << again.sql_err_text();
    EXPECT_TRUE(schema::create_or_check(again, &error)) << error;
    // Together with the row count below, this rules out tables that were dropped and made again as
    // well as extra indexes.
    EXPECT_EQ(objects(again), before);
    EXPECT_EQ(text_of(again, "SELECT COUNT(*) FROM QTCYXXGHDW", {}), "3");
}

TEST(ServerSchema, AnExistingDatabaseIsRefusedNamingWhatItLacksOrHoldsWronglyAndNothingIsMade) {
    // The change is one statement that spoils a complete database in a single way; named is the
    // part of the error text that must point to it.
    struct Case {
        const char* change;
        const char* named;
    };
    // The cases cover a missing column, a missing table, a missing or different primary key, and
    // columns of the wrong type, length, scale or time zone. The key on n can be created although
    // each row would get the default 0, because the table is still empty.
    const Case cases[] = {
        {"ALTER TABLE bdvoreltyfp DROP COLUMN skm", "table BDVORELTYFP lacks column(s) skm"},
        {"DROP TABLE qtcyxxcd", "table QTCYXXCD is missing"},
        {"ALTER TABLE qtcyxxghdw DROP CONSTRAINT qtcyxxghdw_pkey", "table QTCYXXGHDW lacks its primary key (sfzhm)"},
        {"ALTER TABLE qtcyxxcllx DROP CONSTRAINT qtcyxxcllx_pkey, ADD COLUMN n integer NOT NULL DEFAULT 0, "
         "ADD PRIMARY KEY (n)",
         "table QTCYXXCLLX has the primary key (n) instead of (cllx)"},
        {"ALTER TABLE bdvoreltyfp ALTER COLUMN ghdw TYPE char(80)",
         "table BDVORELTYFP: column ghdw is character(80) instead of varchar(80)"},
        {"ALTER TABLE bdvoreltyfp ALTER COLUMN jddm TYPE varchar(8)",
         "table BDVORELTYFP: column jddm is character varying(8) instead of varchar(16)"},
        {"ALTER TABLE bdvoreltyfp ALTER COLUMN jshj TYPE numeric(15,4)",
         "table BDVORELTYFP: column jshj is numeric of scale 4 instead of numeric(15,2)"},
        {"ALTER TABLE qtyhxx ALTER COLUMN yh_kl TYPE varchar(40)",
         "table QTYHXX: column yh_kl is character varying(40) instead of text"},
        {"ALTER TABLE bdvoreltyfp ALTER COLUMN kpsj TYPE timestamptz",
         "table BDVORELTYFP: column kpsj is timestamp with time zone of precision 6 instead of timestamp(6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case gets its own database, as the change before it has left the last one unusable.
        ServerDatabase server;
        REQUIRE_SERVER(server);
        Transaction db;
        ASSERT_TRUE(db.connect(server.target())) << db.sql_err_text();
        std::string error;
        ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
        ASSERT_EQ(db.execute(c.change), rt::sql_ok) << db.sql_err_text();
        // The log table and this index are things that a start normally adds. Removing them first
        // makes it possible to see whether a refused start added anything.
        ASSERT_EQ(db.execute("DROP TABLE vorellog"), rt::sql_ok) << db.sql_err_text();
        ASSERT_EQ(db.execute("DROP INDEX ix_bdvoreltyfp_kprq"), rt::sql_ok) << db.sql_err_text();

        EXPECT_FALSE(schema::create_or_check(db, &error));
        // The fixed opening of the message and the fault itself are looked for separately, so the
        // test does not depend on the text between them.
        EXPECT_NE(error.find("the database does not hold the system's tables: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        // A semicolon would mean a second fault in the list. The missing log table and index must
        // not appear there, since they are no reason to refuse.
        EXPECT_EQ(error.find(";"), std::string::npos) << "only the one fault is named: " << error;
        // Refused: neither the log table nor the index was made.
        EXPECT_EQ(text_of(db, "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                              "AND table_name = ?",
                          {Value("vorellog")}),
                  "0");
        // The index belongs to a table that is present in all the cases, so a start that added
        // first and checked later would have made it again.
        EXPECT_EQ(text_of(db, "SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE indexname = ?",
                          {Value("ix_bdvoreltyfp_kprq")}),
                  "0");
    }
}

// The counterpart of the refusal test: what is missing here can be added without touching the
// stored data, so the start must succeed and repair it.
TEST(ServerSchema, AMissingLogTableAndIndexAreAddedToACompleteDatabase) {
    ServerDatabase server;
    REQUIRE_SERVER(server);
    Transaction db;
    ASSERT_TRUE(db.connect(server.target())) << db.sql_err_text();
    // The eight tables as an older start or another tool left them, without log and indexes.
    for (const schema::Table& t : schema::system_tables())
        ASSERT_EQ(db.execute(schema::server_create_sql(t)), rt::sql_ok) << db.sql_err_text();
    // One without the stored order: it is numbered in the order the server holds its rows.
    ASSERT_EQ(db.execute("ALTER TABLE qtcyxxcd DROP COLUMN rowid"), rt::sql_ok) << db.sql_err_text();
    // These rows exist before the start runs, so it has to number them itself and not just add an
    // empty column.
    ASSERT_EQ(db.execute("INSERT INTO qtcyxxcd (cd) VALUES (?), (?)", {Value("长春"), Value("一汽")}), rt::sql_ok);
    std::string error;
    ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
    // Puts each value and its number into one text, in numbered order. 长春 was inserted first and
    // gets 1, 一汽 gets 2.
    EXPECT_EQ(text_of(db, "SELECT string_agg(cd || ? || CAST(rowid AS text), ? ORDER BY rowid) FROM qtcyxxcd",
                      {Value("="), Value(",")}),
              "长春=1,一汽=2");
    ASSERT_EQ(db.execute("DELETE FROM qtcyxxcd WHERE cd = ?", {Value("一汽")}), rt::sql_ok);
    EXPECT_EQ(text_of(db, "SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE schemaname = current_schema() AND "
                          "indexname LIKE ?",
                      {Value("ix_bdvoreltyfp_%")}),
              "4");
    // The log's id is assigned by the server.
    ASSERT_EQ(db.execute("INSERT INTO VORELLOG (log_time, user_id) VALUES (?, ?)",
                         {Value(*rt::DateTime::make(2024, 5, 1, 8, 0, 0, 1)), Value("u1")}),
              rt::sql_ok)
        << db.sql_err_text();
    // The first record of a newly made log table gets 1.
    EXPECT_EQ(text_of(db, "SELECT id FROM vorellog", {}), "1");
    EXPECT_EQ(text_of(db, "SELECT cd FROM qtcyxxcd", {}), "长春");
}

// The refusal comes from the server, and the user must see its reason together with the name of
// the table that could not be made.
TEST(ServerSchema, ARoleThatMayNotCreateGetsTheServersReasonAndNoTable) {
    ServerDatabase server;
    REQUIRE_SERVER(server);
    // PostgreSQL 15 gives no role but the database owner CREATE on its public schema.
    const std::string role = "vorel_clerk_" + std::to_string(::getpid());
    {
        Transaction admin;
        ASSERT_TRUE(admin.connect(server.target())) << admin.sql_err_text();
        ASSERT_EQ(admin.execute("CREATE ROLE " + role + " LOGIN"), rt::sql_ok) << admin.sql_err_text();
        // Servers before version 15 let every role create tables in the public schema. Taking that
        // right away gives the same conditions on all of them.
        ASSERT_EQ(admin.execute("REVOKE CREATE ON SCHEMA public FROM PUBLIC"), rt::sql_ok) << admin.sql_err_text();
    }
    {
        Transaction clerk;
        // The added user= makes this connection run as the new role, which may log in but not
        // create tables.
        ASSERT_TRUE(clerk.connect(server.target() + " user=" + role)) << clerk.sql_err_text();
        std::string error;
        EXPECT_FALSE(schema::create_or_check(clerk, &error));
        // Names the first table tried, so the start stopped there and did not go on through the
        // rest.
        EXPECT_NE(error.find("cannot create table BDVORELTYFP: "), std::string::npos) << error;
        EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
        // Asks for public by name, and the count must be 0: the failed start has left no table
        // behind.
        EXPECT_EQ(text_of(clerk, "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = ?",
                          {Value("public")}),
                  "0");
    }
    Transaction admin;
    ASSERT_TRUE(admin.connect(server.target())) << admin.sql_err_text();
    // A role cannot be dropped while it still owns objects or holds rights in the database, so
    // these go first. The results are not checked, as this is only clean-up.
    admin.execute("DROP OWNED BY " + role);
    admin.execute("DROP ROLE " + role);
}

}  // namespace
