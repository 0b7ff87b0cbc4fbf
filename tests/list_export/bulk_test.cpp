// The restore's bulk insert on both engines: rows whose key is stored, or came earlier, are
// passed over and counted out; a refused row is named and the caller's rollback leaves the table
// as it was. On the server this is COPY with the row-by-row path behind it.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/db/bulk.h"
#include "runtime/db/transaction.h"
#include "schema/schema.h"
#include "tests/support/server_database.h"

namespace {

using rt::Value;

struct Rows {
    std::vector<std::string> columns = {"jddm", "jdhm", "kprq", "jshj", "ghdw"};
    std::vector<std::vector<Value>> values;
    rt::BulkRows bulk() const {
        return {"BDVORELTYFP", columns, values.size(),
                [this](std::size_t r, std::size_t c) -> const Value& { return values[r][c]; }};
    }
};

std::vector<Value> row(const char* code, const Value& number, const char* buyer) {
    return {Value(code), number, Value(*rt::DateTime::make(2024, 2, 29, 23, 59, 59, 999999)),
            Value(rt::Decimal(-1234, 2)), Value(buyer)};
}

std::string stored(rt::Transaction& db) {
    rt::Statement st = db.prepare("SELECT jddm, jdhm, kprq, jshj, ghdw FROM BDVORELTYFP ORDER BY jddm, jdhm");
    std::string out;
    while (st.step() == rt::sql_ok) {
        for (int i = 0; i < 5; ++i) out += st.column_value(i).to_text("<null>") + (i < 4 ? "|" : "\n");
    }
    return out;
}

TEST(BulkInsert, PassesOverStoredKeysAndNamesARefusedRowOnBothEngines) {
    vorel_test::ServerDatabase server("vorel_bulk");
    REQUIRE_SERVER(server);
    for (const std::string& target : {std::string(":memory:"), server.target()}) {
        SCOPED_TRACE(target);
        rt::Transaction db;
        ASSERT_TRUE(db.connect(target)) << db.sql_err_text();
        std::string error;
        ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
        ASSERT_EQ(db.execute("INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw) VALUES (?, ?, ?)",
                             {Value("A"), Value("1"), Value("已在")}),
                  rt::sql_ok);
        db.set_autocommit(false);

        // A stored key and a key twice: the first of each stays.
        Rows rows;
        rows.values = {row("A", Value("2"), "张\t三\\"), row("A", Value("1"), "重复"), row("A", Value("3"), ""),
                       row("A", Value("2"), "第二次")};
        long n = -1, failed = -1;
        ASSERT_EQ(rt::insert_new_rows(db, rows.bulk(), n, failed), 1) << db.sql_err_text();
        EXPECT_EQ(n, 2);
        EXPECT_EQ(failed, 0);
        ASSERT_EQ(db.commit(), rt::sql_ok) << db.sql_err_text();
        const std::string after = stored(db);
        EXPECT_EQ(after,
                  "A|1|<null>|<null>|已在\n"
                  "A|2|2024-02-29 23:59:59.999999|-12.34|张\t三\\\n"
                  "A|3|2024-02-29 23:59:59.999999|-12.34|\n");

        // A row without its number is refused: named, and the rollback keeps the table.
        rows.values = {row("B", Value("1"), "一"), row("B", Value("2"), "二"), row("B", Value(), "三")};
        EXPECT_EQ(rt::insert_new_rows(db, rows.bulk(), n, failed), -1);
        EXPECT_EQ(failed, 3);
        EXPECT_NE(db.sql_err_text().find("jdhm"), std::string::npos) << db.sql_err_text();
        db.rollback();
        EXPECT_EQ(stored(db), after);

        // Only new keys (on the server the COPY goes straight into the table).
        rows.values = {row("C", Value("2"), "二"), row("C", Value("1"), "一")};
        ASSERT_EQ(rt::insert_new_rows(db, rows.bulk(), n, failed), 1) << db.sql_err_text();
        EXPECT_EQ(n, 2);
        ASSERT_EQ(db.commit(), rt::sql_ok) << db.sql_err_text();
        db.set_autocommit(true);
        EXPECT_EQ(stored(db), after + "C|1|2024-02-29 23:59:59.999999|-12.34|一\n"
                                      "C|2|2024-02-29 23:59:59.999999|-12.34|二\n");
    }
}

}  // namespace
