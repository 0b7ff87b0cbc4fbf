// The tables: creation, the check of an existing database, names, widths, keys, and the stock
// sqlite3 tool on the file.
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using rt::Transaction;
using rt::Value;

namespace {

// Googletest builds a new fixture object for each TEST_F, so every such test starts on its own
// in-memory database with the tables just created and no rows from another test. A failed ASSERT
// in SetUp keeps the test body from running on a half-made schema.
class Schema : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.connect(":memory:")) << db.sql_err_text();
        std::string error;
        ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
    }

    // Runs a query that yields one number. It uses EXPECT because ASSERT macros return without a
    // value and so cannot stand in a function that returns one. The -1 is a number COUNT(*) cannot
    // give, so it can't pass for a real count.
    std::int64_t count(std::string_view sql, std::initializer_list<Value> binds = {}) {
        Value n;
        EXPECT_EQ(db.select_into(sql, binds, {&n}), 0) << db.sql_err_text();
        return n.to_integer(-1);
    }

    Transaction db;
};

TEST_F(Schema, CreatedTablesMatchTheCatalogue) {
    EXPECT_EQ(schema::system_tables().size(), 8u);
    for (const schema::Table& t : schema::all_tables()) {
        rt::Statement info = db.prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
        info.bind(0, Value(std::string(t.name)));
        std::size_t i = 0;
        int keys = 0;
        while (info.step() == 0) {
            // Stops the test before t.columns[i] would read past the end when the database has
            // more columns than the catalogue. The opposite case, too few columns, ends the loop
            // early and shows up in the comparison of i after it.
            ASSERT_LT(i, t.columns.size()) << t.name;
            const schema::Column& c = t.columns[i];
            EXPECT_EQ(info.text(0), c.name) << t.name;
            EXPECT_EQ(info.text(1), c.declared_type()) << t.name << "." << c.name;
            EXPECT_EQ(info.integer(2) != 0, c.key) << t.name << "." << c.name;  // only keys NOT NULL
            EXPECT_TRUE(info.is_null(3)) << t.name << "." << c.name;             // no defaults
            EXPECT_EQ(info.integer(4) != 0, c.key) << t.name << "." << c.name;
            keys += c.key;
            ++i;
        }
        EXPECT_EQ(i, t.columns.size()) << t.name;
        EXPECT_GE(keys, 1) << t.name;
    }
    // A few fixed points of the table descriptions.
    const schema::Table* inv = schema::find_table("bdvoreltyfp");
    // An ASSERT, because the lines below dereference the pointer. The lookups that follow use
    // lower, upper and mixed case on purpose.
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(inv->columns.size(), 39u);
    EXPECT_EQ(inv->columns.front().name, "jddm");
    EXPECT_EQ(inv->columns.back().name, "xcrs");
    EXPECT_EQ(schema::find_table("QTYHXXFPHM")->columns.size(), 7u);
    EXPECT_EQ(schema::find_table("qtyhxx")->columns.size(), 7u);
    EXPECT_EQ(schema::find_table("QtCyXxXhDw")->columns.size(), 9u);
}

TEST_F(Schema, ColumnCatalogueLookupIgnoresCase) {
    struct Case {
        const char* table;
        const char* column;
        schema::Type type;
        int width;
        int scale;
        bool key;
    };
    // Width is set for the Char rows alone and is 0 for the other types. Scale matters for
    // Decimal: ZZSSL expects 5, while kyzs is a Decimal with scale 0, a whole number.
    const Case cases[] = {
        {"bdvoreltyfp", "KPRQ", schema::Type::DateTime, 0, 0, false},
        {"BDVORELTYFP", "jdhm", schema::Type::Char, 10, 0, true},
        {"BDVORELTYFP", "skm", schema::Type::Char, 150, 0, false},
        {"BDVORELTYFP", "ZZSSL", schema::Type::Decimal, 0, 5, false},
        {"QTYHXXFPHM", "kyzs", schema::Type::Decimal, 0, 0, false},
        {"QTYHXXFPHM", "FPZZHM", schema::Type::Char, 10, 0, true},
        {"QTYHXX", "YH_KL", schema::Type::Text, 0, 0, false},
        {"qtcyxxxhdw", "zgswjgdm", schema::Type::Char, 20, 0, false},
        {"QTCYXXGHDW", "ghdw", schema::Type::Char, 80, 0, false},
    };
    for (const Case& c : cases) {
        const schema::Column* col = schema::find_column(c.table, c.column);
        ASSERT_NE(col, nullptr) << c.table << "." << c.column;
        EXPECT_EQ(col->type, c.type) << c.column;
        EXPECT_EQ(col->width, c.width) << c.column;
        EXPECT_EQ(col->scale, c.scale) << c.column;
        EXPECT_EQ(col->key, c.key) << c.column;
    }
    EXPECT_EQ(schema::find_column("QTCYXXXHDW", "zgswjg_dm"), nullptr);  // the seller spells it zgswjgdm
    // An unknown table gives a null pointer just as an unknown column does, so a caller has one
    // result to test for both.
    EXPECT_EQ(schema::find_column("nosuch", "jddm"), nullptr);
}

TEST_F(Schema, NamesInAnyCaseAndQuotedUpperCaseReachTheSameTableAndColumn) {
    ASSERT_EQ(db.execute("INSERT INTO bdvoreltyfp (jddm, jdhm, kpr) VALUES (?, ?, ?)", {"123456789012", "00000001", "甲"}),
              0);
    ASSERT_EQ(db.execute("INSERT INTO QTYHXX (YH_ID, Yh_Mc) VALUES (?, ?)", {"u1", "张三"}), 0);
    // SQLite matches identifiers without regard to ASCII case even inside double quotes. A quoted
    // name that matches no column may be taken as a string literal instead, so a successful return
    // alone proves little: "KPR" would then yield the text KPR. The loop therefore compares the
    // value fetched as well.
    const char* selects[] = {
        "SELECT kpr FROM bdvoreltyfp WHERE jdhm = ?",
        "SELECT KPR FROM BDVORELTYFP WHERE JDHM = ?",
        "SELECT BDVORELTYFP.KPR FROM BdVorelTyFp WHERE bdvoreltyfp.jdhm = ?",
        "SELECT \"KPR\" FROM \"BDVORELTYFP\" WHERE \"JDHM\" = ?",
    };
    for (const char* sql : selects) {
        Value kpr;
        EXPECT_EQ(db.select_into(sql, {"00000001"}, {&kpr}), 0) << sql << ": " << db.sql_err_text();
        EXPECT_EQ(kpr.to_text(), "甲") << sql;
    }
    Value name;
    EXPECT_EQ(db.select_into("SELECT yh_mc FROM qtyhxx WHERE QTYHXX.YH_ID = ?", {"u1"}, {&name}), 0);
    EXPECT_EQ(name.to_text(), "张三");
}

TEST_F(Schema, KeysAreRequiredAndUniqueAndOtherColumnsStayNull) {
    ASSERT_EQ(db.execute("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm) VALUES (?, ?, ?, ?)",
                         {"123456789012", "00000001", "00000100", "00000001"}),
              0);
    // Filled with a text first, so that a null found afterwards must have come from the row and
    // not from a variable the select left untouched.
    Value zzs = "unset", xzbz = "unset";
    ASSERT_EQ(db.select_into("SELECT zzs, xzbz FROM QTYHXXFPHM", {}, {&zzs, &xzbz}), 0);
    EXPECT_TRUE(zzs.is_null());
    EXPECT_TRUE(xzbz.is_null());
    // Repeats the three key columns and changes only jdhm from 00000001 to 00000050. The refusal
    // therefore comes from the key, and the count below shows that the stored row kept its old
    // jdhm.
    EXPECT_EQ(db.execute("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm) VALUES (?, ?, ?, ?)",
                         {"123456789012", "00000001", "00000100", "00000050"}),
              -1);
    EXPECT_NE(db.sql_err_text().find("UNIQUE"), std::string::npos) << db.sql_err_text();
    EXPECT_EQ(count("SELECT COUNT(*) FROM QTYHXXFPHM WHERE jdhm = '00000001'"), 1);
    // Leaves out fpzzhm, a key column. SQLite lets nulls into a primary key that is not an INTEGER
    // one unless the column says NOT NULL, so the constraint has to be declared, and the error
    // text shows that it was this one that fired.
    EXPECT_EQ(db.execute("INSERT INTO QTYHXXFPHM (jddm, fpqshm) VALUES ('1', '2')"), -1);
    EXPECT_NE(db.sql_err_text().find("NOT NULL"), std::string::npos) << db.sql_err_text();
}

// The index names on a table with their columns, "NAME(a,b)", in name order.
std::vector<std::string> index_columns(Transaction& db, const char* table) {
    std::vector<std::string> out;
    // Origin 'c' selects indexes made by CREATE INDEX. Those SQLite makes itself for PRIMARY KEY
    // and UNIQUE have origin 'pk' and 'u' and would otherwise appear in the list under automatic
    // names.
    rt::Statement list = db.prepare("SELECT name FROM pragma_index_list(?) WHERE origin = 'c' ORDER BY name");
    list.bind(0, Value(std::string(table)));
    while (list.step() == 0) {
        std::string name(list.text(0)), line = name + "(";
        // seqno is the column's position within the index. Order matters here, since an index on
        // (jdhm, jddm) can be searched by jdhm alone but not by jddm alone.
        rt::Statement info = db.prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        info.bind(0, Value(name));
        // Puts a comma before every column but the first: jdhm, then ",jddm", giving
        // IX_BDVORELTYFP_JDHM_JDDM(jdhm,jddm) once the bracket is closed.
        for (int i = 0; info.step() == 0; ++i) line += (i ? "," : "") + std::string(info.text(0));
        out.push_back(line + ")");
    }
    return out;
}

// The plan SQLite takes for a statement, its detail lines joined.
std::string plan(Transaction& db, const std::string& sql, std::initializer_list<Value> binds = {}) {
    std::string out;
    // EXPLAIN QUERY PLAN returns the columns id, parent, notused and detail, hence text(3) below.
    // The statement itself is not run.
    rt::Statement st = db.prepare("EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(st) << db.sql_err_text();
    int i = 0;
    // Bound before the first step because SQLite can look at the value of a bound LIKE pattern
    // when it picks the plan: '00000012' permits a range search, '%' does not. Parameters without
    // a value here count as null.
    for (const Value& v : binds) st.bind(i++, v);
    while (st.step() == 0) out += std::string(st.text(3)) + "; ";
    return out;
}

// Must stay sorted by name, since index_columns orders its result that way and the tests compare
// the two lists element by element.
const std::vector<std::string> kInvoiceIndexes = {"IX_BDVORELTYFP_JDHM_JDDM(jdhm,jddm)", "IX_BDVORELTYFP_KPRQ(kprq)",
                                                  "IX_BDVORELTYFP_TPDM_TPHM(tpdm,tphm)"};

TEST_F(Schema, InvoiceIndexesServeTheDayRangeTheOriginalOfANegativeInvoiceAndTheCodeQuery) {
    // Compares the whole list, so an index added to this table in the schema needs an entry in
    // kInvoiceIndexes too.
    EXPECT_EQ(index_columns(db, "BDVORELTYFP"), kInvoiceIndexes);
    // The statistics' range and the check whether an original was already reversed.
    EXPECT_NE(plan(db, "SELECT jshj FROM BDVORELTYFP WHERE kprq >= ? AND kprq <= ? AND (fpbz = ? OR ? = '9')")
                  .find("USING INDEX IX_BDVORELTYFP_KPRQ (kprq>? AND kprq<?)"),
              std::string::npos);
    // Expects both columns in the search. Had the plan used tpdm alone, the text would end at
    // "(tpdm=?)" and the match would fail.
    EXPECT_NE(plan(db, "SELECT COUNT(*) FROM BDVORELTYFP WHERE fpbz = '2' AND tpdm = ? AND tphm = ?")
                  .find("USING INDEX IX_BDVORELTYFP_TPDM_TPHM (tpdm=? AND tphm=?)"),
              std::string::npos);
    // The code query's LIKE of a number given in full, with or without the code; a bound
    // pattern starting with a wildcard leaves nothing to search by.
    struct Case {
        const char* code;
        const char* number;
        const char* plan;
    };
    // In the second row the code is a bare wildcard and the index still serves, because jdhm is
    // its first column. In the third row the number is the wildcard, so that leading column has no
    // range and the expected plan reads the whole table.
    const Case cases[] = {
        {"144001100001", "00000012", "USING INDEX IX_BDVORELTYFP_JDHM_JDDM (jdhm>? AND jdhm<?)"},
        {"%", "00000012", "USING INDEX IX_BDVORELTYFP_JDHM_JDDM (jdhm>? AND jdhm<?)"},
        {"144001100001", "%", "SCAN BDVORELTYFP"},
    };
    for (const Case& c : cases) {
        const std::string got =
            plan(db, "SELECT kprq FROM BDVORELTYFP WHERE jddm LIKE ? AND jdhm LIKE ?", {c.code, c.number});
        EXPECT_NE(got.find(c.plan), std::string::npos) << c.code << " " << c.number << ": " << got;
    }
}

TEST(SchemaCheck, ExistingDatabasesWithAndWithoutTheIndexesAreAccepted) {
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vorel_schema_" + std::to_string(getpid()) + ".db");
    std::filesystem::remove(file);
    {
        // The tables of an earlier version: no index, one invoice stored.
        Transaction db;
        ASSERT_TRUE(db.connect(file.string()));
        // create_sql of a table gives the table alone, with no index; the empty list asserted
        // further down confirms that starting point before the check runs.
        for (const schema::Table& t : schema::all_tables()) ASSERT_EQ(db.execute(schema::create_sql(t)), 0);
        ASSERT_EQ(db.execute("INSERT INTO BDVORELTYFP (jddm, jdhm, kprq) VALUES ('144001100001', '00000001', ?)",
                             {*rt::DateTime::make(2024, 3, 1)}),
                  0);
        EXPECT_EQ(index_columns(db, "BDVORELTYFP"), std::vector<std::string>{});
        std::string error;
        EXPECT_TRUE(schema::create_or_check(db, &error)) << error;
        EXPECT_EQ(index_columns(db, "BDVORELTYFP"), kInvoiceIndexes);
        Value n;
        ASSERT_EQ(db.select_into("SELECT COUNT(*) FROM BDVORELTYFP WHERE kprq = ?", {*rt::DateTime::make(2024, 3, 1)},
                                 {&n}),
                  0);
        EXPECT_EQ(n.to_integer(), 1);
        // The check must leave no transaction open, or the caller's next statements would silently
        // become part of it.
        EXPECT_TRUE(db.autocommit());
    }
    {
        // With the indexes in place the check writes nothing: it passes while another
        // connection holds the write lock, at once.
        Transaction writer, db;
        ASSERT_TRUE(writer.connect(file.string()));
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. Other
        // connections can still read, so a check that merely reads gets through while one that
        // writes would have to wait or fail.
        ASSERT_EQ(writer.execute("BEGIN IMMEDIATE"), 0) << writer.sql_err_text();
        ASSERT_TRUE(db.connect(file.string()));
        std::string error;
        EXPECT_TRUE(schema::create_or_check(db, &error)) << error;
        EXPECT_EQ(index_columns(db, "BDVORELTYFP"), kInvoiceIndexes);
        EXPECT_EQ(writer.execute("ROLLBACK"), 0);
    }
    {
        // An index that cannot be made (its name taken by a table) refuses the database and
        // keeps none of the others.
        Transaction db;
        ASSERT_TRUE(db.connect(":memory:"));
        for (const schema::Table& t : schema::all_tables()) ASSERT_EQ(db.execute(schema::create_sql(t)), 0);
        // Tables and indexes share one namespace in SQLite, so this table makes the CREATE INDEX
        // of the same name fail while the invoice table itself stays in order.
        ASSERT_EQ(db.execute("CREATE TABLE IX_BDVORELTYFP_TPDM_TPHM (x)"), 0);
        std::string error;
        EXPECT_FALSE(schema::create_or_check(db, &error));
        // rfind with position 0 tests whether the message starts with this text. What follows the
        // colon is left unchecked.
        EXPECT_EQ(error.rfind("cannot create index IX_BDVORELTYFP_TPDM_TPHM: ", 0), 0u) << error;
        // An empty list means that indexes made before the failing one were undone as well, and
        // the autocommit test shows the transaction around them was ended.
        EXPECT_EQ(index_columns(db, "BDVORELTYFP"), std::vector<std::string>{});
        EXPECT_TRUE(db.autocommit());
    }
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
}

// SetUp has already run create_or_check once on this database, so the call here is a second start
// on a complete one.
TEST_F(Schema, ExistingCompleteDatabasePassesAndKeepsItsRows) {
    ASSERT_EQ(db.execute("INSERT INTO QTCYXXCD (cd) VALUES ('北京')"), 0);
    std::string error;
    EXPECT_TRUE(schema::create_or_check(db, &error)) << error;
    EXPECT_EQ(count("SELECT COUNT(*) FROM qtcyxxcd"), 1);
    EXPECT_TRUE(db.autocommit());
}

TEST(SchemaCheck, IncompleteDatabaseIsRefusedNamingWhatIsMissing) {
    Transaction db;
    ASSERT_TRUE(db.connect(":memory:"));
    for (const schema::Table& t : schema::system_tables()) {
        if (t.name == "QTCYXXCD") continue;
        std::string sql = schema::create_sql(t);
        // Keeps three columns, with names in another case than the catalogue's. The message
        // expected below lists the four absent ones and none of these three, so columns are
        // matched without regard to case.
        if (t.name == "QTYHXX") sql = "CREATE TABLE qtyhxx (yh_id CHAR(20), YH_MC CHAR(40), yh_kl TEXT)";
        ASSERT_EQ(db.execute(sql), 0) << db.sql_err_text();
    }
    std::string error;
    EXPECT_FALSE(schema::create_or_check(db, &error));
    EXPECT_NE(error.find("table QTCYXXCD is missing"), std::string::npos) << error;
    EXPECT_NE(error.find("table QTYHXX lacks column(s) yh_lx, isenter, fpsyzs, bssyts"), std::string::npos)
        << error;
    // A complete table must not be mentioned. Together with the two checks above, this shows that
    // one message gathers several faults but names just the tables concerned.
    EXPECT_EQ(error.find("BDVORELTYFP"), std::string::npos) << error;
    EXPECT_EQ(db.execute("SELECT 1 FROM VORELLOG"), -1);  // nothing created on a refused database

    // The eight complete without the log table: the host's table is added.
    Transaction db2;
    ASSERT_TRUE(db2.connect(":memory:"));
    for (const schema::Table& t : schema::system_tables()) ASSERT_EQ(db2.execute(schema::create_sql(t)), 0);
    EXPECT_TRUE(schema::create_or_check(db2, &error)) << error;
    // The insert names no id, yet the row reads back with id 1, so the database numbers the log
    // rows itself.
    EXPECT_EQ(db2.execute("INSERT INTO VORELLOG (log_time, user_id, code) VALUES (?, ?, ?)",
                          {*rt::DateTime::make(2024, 5, 1, 8, 0, 0, 1), "u1", "04"}),
              0);
    Value id;
    ASSERT_EQ(db2.select_into("SELECT id FROM vorellog", {}, {&id}), 0);
    EXPECT_EQ(id.to_integer(), 1);
}

// The catalogue's DDL of one table with another primary key clause ("" for none).
std::string with_key(std::string_view table, const std::string& key) {
    std::string sql = schema::create_sql(*schema::find_table(table));
    // Relies on the exact layout create_sql writes: the key clause last, on its own line with two
    // spaces, then the closing bracket on a line of its own. A change to that layout has to be
    // followed here.
    const auto from = sql.rfind(",\n  PRIMARY KEY (");
    const auto to = sql.rfind("\n)");
    // The text returned is no valid SQL, so the ASSERT that runs it fails with a visible cause.
    // Returning the DDL unchanged would let a case run with the ordinary key.
    if (from == std::string::npos || to == std::string::npos || to < from) return "missing key clause";
    // Replaces everything from the comma up to the line break before the closing bracket. With an
    // empty key the comma goes too, so the last column is followed directly by the bracket and the
    // statement stays valid.
    return sql.replace(from, to - from, key.empty() ? "" : ",\n  PRIMARY KEY (" + key + ")");
}

TEST(SchemaCheck, TableWhoseKeyIsLostOrOtherIsRefusedNamingTheKey) {
    struct Case {
        std::string_view table;
        std::string ddl;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {"BDVORELTYFP", with_key("BDVORELTYFP", ""), "table BDVORELTYFP lacks its primary key (jddm, jdhm)"},
        {"BDVORELTYFP", with_key("BDVORELTYFP", "jdhm"),
         "table BDVORELTYFP has the primary key (jdhm) instead of (jddm, jdhm)"},
        {"QTYHXXFPHM", with_key("QTYHXXFPHM", "jddm, fpqshm, fpzzhm, jdhm"),
         "table QTYHXXFPHM has the primary key (jddm, fpqshm, fpzzhm, jdhm) instead of (jddm, fpqshm, fpzzhm)"},
        // A unique column is not the key.
        {"QTCYXXCD", "CREATE TABLE QTCYXXCD (cd CHAR(80) NOT NULL UNIQUE)", "table QTCYXXCD lacks its primary key (cd)"},
        // The same columns in another order and case hold the same records apart.
        {"QTYHXXFPHM", with_key("QTYHXXFPHM", "FPZZHM, jddm, \"FPQSHM\""), ""},
        {"QTCYXXCD", "CREATE TABLE qtcyxxcd (CD CHAR(80) PRIMARY KEY)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ddl);
        Transaction db;
        ASSERT_TRUE(db.connect(":memory:"));
        // All the other tables are made as the catalogue has them, so the one replaced by c.ddl is
        // the only possible cause of a refusal.
        for (const schema::Table& t : schema::system_tables())
            ASSERT_EQ(db.execute(t.name == c.table ? c.ddl : schema::create_sql(t)), 0) << db.sql_err_text();
        std::string error;
        EXPECT_EQ(schema::create_or_check(db, &error), c.message.empty());
        if (c.message.empty()) {
            EXPECT_EQ(error, "");
        } else {
            // Compares the full text, not a part of it, so a second complaint about the same or
            // another table would fail the case.
            EXPECT_EQ(error, "the database does not hold the system's tables: " + c.message);
        }
    }
}

// ---- The file and the stock sqlite3 tool ----------------------------------------------------------

// Output and exit status of a shell command.
struct ShellRun {
    std::string out;
    // Stays -1 when the command could not be started, and is set to -1 when it ended by a signal,
    // so neither can be mistaken for an exit status, which is 0 to 255.
    int status = -1;
};
// Error output is merged into out, so an empty out also means no error message. For a pipeline,
// the appended redirection and the status belong to its last command.
ShellRun shell(const std::string& command) {
    ShellRun r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the command and returns a wait status, not an exit code. WEXITSTATUS has a
    // meaning only when WIFEXITED holds.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string quoted_path(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A database file of this test, removed with its -wal and -shm before and after.
struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("vorel_schema_" + std::to_string(getpid()) + "_" + name + ".db")) {
        remove();
    }
    ~TempFile() { remove(); }
    void remove() const {
        // The empty suffix is the database itself. std::filesystem::remove returns false for a
        // file that does not exist, so absent -wal and -shm files cause no error.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    }
};

// Every row of every table, by table, each value with its storage class, in rowid order.
std::map<std::string, std::vector<std::string>> contents(Transaction& db) {
    std::map<std::string, std::vector<std::string>> out;
    for (const schema::Table& t : schema::all_tables()) {
        rt::Statement st = db.prepare("SELECT * FROM " + std::string(t.name) + " ORDER BY rowid");
        EXPECT_TRUE(st) << db.sql_err_text();
        // Indexing the map creates the entry even when the table has no rows, so an empty table
        // still takes part when two results are compared.
        auto& rows = out[std::string(t.name)];
        while (st.step() == 0) {
            std::string line;
            for (int i = 0; i < st.column_count(); ++i) {
                // A null is written bare and every other value in single quotes, so a null gives
                // NULL| and an empty text gives ''|. Without that difference a copy that turned
                // one into the other would compare equal.
                line += st.is_null(i) ? "NULL" : "'" + std::string(st.text(i)) + "'";
                line += "|";
            }
            rows.push_back(line);
        }
    }
    return out;
}

// Rows of each kind of value: Chinese text, an empty text beside a null, decimals, date-times.
void fill(Transaction& db) {
    // Later tests build on these rows: the single invoice has fpbz '0', which the sales view
    // counts, and the QTCYXXGHDW row with the empty ghdw is stored last although its key is the
    // lower one. Statements without a column list depend on the order of the catalogue's columns.
    const char* statements[] = {
        "INSERT INTO QTYHXXFPHM VALUES ('144001100001', '00000001', '00000100', '00000008', 100, 93, '1')",
        "INSERT INTO QTYHXXFPHM VALUES ('144001100002', '00000001', '00000050', '00000000', 50, 0, '0')",
        "INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES ('110101', '张三')",
        "INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES ('110100', '')",
        "INSERT INTO QTCYXXCD VALUES ('北京')",
        "INSERT INTO BDVORELTYFP (jddm, jdhm, kprq, ghdw, cjfy, zzssl, bz, fpbz) VALUES ('144001100001', "
        "'00000007', '2024-03-01 08:30:00.123456', '李四', 100000.50, 0.17, '', '0')",
        "INSERT INTO VORELLOG (log_time, user_id, message) VALUES ('2024-03-01 08:30:00.000001', 'u1', '登录')",
    };
    for (const char* sql : statements) ASSERT_EQ(db.execute(sql), 0) << sql << ": " << db.sql_err_text();
}

TEST(SchemaFile, StockToolChecksDumpsAndReloadsADatabaseVorelMade) {
    // Two files, because the dump has to be loaded into an empty database: its CREATE TABLE
    // statements would collide with existing tables.
    TempFile made("made"), reloaded("reloaded");
    std::map<std::string, std::vector<std::string>> rows;
    {
        Transaction db;
        ASSERT_TRUE(db.connect(made.path.string()));
        std::string error;
        ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
        fill(db);
        rows = contents(db);
    }
    ShellRun check = shell("sqlite3 " + quoted_path(made.path) + " 'PRAGMA integrity_check'");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "ok\n");
    // -bail stops the load at the first error with a nonzero status. Without it the tool would
    // carry on after a failed statement and could leave a partly filled database.
    ShellRun dump = shell("sqlite3 " + quoted_path(made.path) + " .dump | sqlite3 -bail " + quoted_path(reloaded.path));
    ASSERT_EQ(dump.status, 0) << dump.out;
    EXPECT_EQ(dump.out, "");

    Transaction db;
    ASSERT_TRUE(db.connect(reloaded.path.string()));
    std::string error;
    EXPECT_TRUE(schema::create_or_check(db, &error)) << error;
    EXPECT_EQ(contents(db), rows);
    // Rows are in rowid order, so back() is the row stored last, '110100', and not the one with
    // the highest key.
    EXPECT_EQ(contents(db)["QTCYXXGHDW"].back(), "'110100'|''|");  // the empty text is no null
}

// The DDL an earlier version made: every CHAR(n) column with its width check calling vorel_fits.
std::string earlier_create_sql(const schema::Table& t) {
    std::string sql = "CREATE TABLE " + std::string(t.name) + " (";
    std::string keys;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const schema::Column& c = t.columns[i];
        // The separator goes before every column except the first, so the key clause can be
        // appended later with a comma of its own.
        sql += std::string(i ? "," : "") + "\n  " + std::string(c.name) + " " + c.declared_type();
        if (c.key) {
            sql += " NOT NULL";
            keys += (keys.empty() ? "" : ", ") + std::string(c.name);
        }
        // For jdhm of BDVORELTYFP, ten characters wide, this appends CHECK (vorel_fits(jdhm, 10,
        // 'BDVORELTYFP.jdhm')). The last argument is a text naming the column, not a reference to
        // it.
        if (c.type == schema::Type::Char)
            sql += " CHECK (vorel_fits(" + std::string(c.name) + ", " + std::to_string(c.width) + ", '" +
                   std::string(t.name) + "." + std::string(c.name) + "'))";
    }
    return sql + ",\n  PRIMARY KEY (" + keys + ")\n)";
}

// Whether any object of the database's schema still calls the width function.
bool calls_vorel_fits(Transaction& db) {
    // sqlite_schema keeps the CREATE text of tables, indexes, views and triggers alike, so one
    // search covers a leftover call in any of them.
    Value n;
    EXPECT_EQ(db.select_into("SELECT COUNT(*) FROM sqlite_schema WHERE sql LIKE '%vorel_fits%'", {}, {&n}), 0);
    return n.to_integer() != 0;
}

// An earlier file: every table with its width checks, the indexes, and `fill`'s rows.
void make_earlier_file(Transaction& db, const std::filesystem::path& path) {
    // The connection is left open for the caller to add more. An ASSERT here returns from this
    // helper alone, not from the test that called it.
    ASSERT_TRUE(db.connect(path.string()));
    for (const schema::Table& t : schema::all_tables())
        ASSERT_EQ(db.execute(earlier_create_sql(t)), 0) << db.sql_err_text();
    for (const schema::Index& ix : schema::indexes()) ASSERT_EQ(db.execute(schema::create_sql(ix)), 0);
    // Comes after the tables exist with their checks, so each insert into a CHAR column runs
    // vorel_fits. This connection therefore has to know that function.
    fill(db);
}

TEST(SchemaFile, EarlierFileWithWidthChecksIsRebuiltPlainKeepingEveryRowOrLeftAsItWas) {
    TempFile file("earlier");
    auto make_earlier = [&](Transaction& db) {
        ASSERT_TRUE(db.connect(file.path.string()));
        for (const schema::Table& t : schema::all_tables())
            ASSERT_EQ(db.execute(earlier_create_sql(t)), 0) << db.sql_err_text();
        for (const schema::Index& ix : schema::indexes()) ASSERT_EQ(db.execute(schema::create_sql(ix)), 0);
        // What a technician may have added: a column and an index of their own.
        ASSERT_EQ(db.execute("ALTER TABLE QTCYXXGHDW ADD COLUMN lxdh CHAR(20) CHECK (vorel_fits(lxdh, 20, "
                             "'QTCYXXGHDW.lxdh'))"),
                  0);
        ASSERT_EQ(db.execute("CREATE INDEX IX_GHDW_NAME ON QTCYXXGHDW (ghdw)"), 0);
        fill(db);
        ASSERT_EQ(db.execute("UPDATE QTCYXXGHDW SET lxdh = '13800000000' WHERE sfzhm = '110101'"), 0);
        // Rows stored out of key order come back in the order they were stored.
        ASSERT_EQ(db.execute("INSERT INTO QTCYXXCD VALUES ('上海'), ('天津')"), 0);
    };
    std::map<std::string, std::vector<std::string>> rows;
    {
        // A statement failing at any step of the start-up check changes nothing: the n-th one
        // fails, for every n until the check gets through.
        Transaction db;
        make_earlier(db);
        // The reference for every later comparison, taken after the added column and its value are
        // in place, so that column has to survive as well.
        rows = contents(db);
        ASSERT_TRUE(calls_vorel_fits(db));
        int rebuild_failures = 0;
        bool passed = false;
        // Each round makes a later statement fail. Once n is larger than the number of statements
        // the check runs, nothing fails and it passes. The bound of 400 ends the loop should the
        // check never succeed.
        for (int n = 1; n < 400 && !passed; ++n) {
            SCOPED_TRACE(n);
            db.faults().fail_statement(n, "disk on fire");
            std::string error;
            passed = schema::create_or_check(db, &error);
            // Cleared before anything else is queried, so that a fault not yet used up cannot hit
            // the test's own statements below.
            db.faults().clear();
            if (passed) break;
            EXPECT_NE(error.find("disk on fire"), std::string::npos) << error;
            // Counts the failures that fell inside the rebuild of a table, as opposed to other
            // steps of the check. The minimum demanded after the loop, 8 * 7 = 56, stands for
            // eight tables with at least seven failing steps apiece.
            if (error.rfind("cannot bring table ", 0) == 0) ++rebuild_failures;
            EXPECT_TRUE(db.autocommit());
            EXPECT_FALSE(db.in_transaction());
            // The width checks still being there means no table was half converted. It also keeps
            // the next round meaningful, since that one has to start from the same unconverted
            // file.
            ASSERT_TRUE(calls_vorel_fits(db));
            ASSERT_EQ(contents(db), rows);
        }
        EXPECT_TRUE(passed);
        // Each table with width checks fails at each step of its rebuild.
        EXPECT_GE(rebuild_failures, 8 * 7);
    }
    {
        Transaction db;
        ASSERT_TRUE(db.connect(file.path.string()));
        std::string error;
        // The last round above has already rebuilt the file, so this start, on a new connection,
        // must accept the result as it stands. The checks that follow read what was really stored
        // in the file.
        ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
        EXPECT_FALSE(calls_vorel_fits(db));
        EXPECT_EQ(contents(db), rows);
        EXPECT_EQ(contents(db)["QTCYXXCD"], (std::vector<std::string>{"'北京'|", "'上海'|", "'天津'|"}));
        Value phone;
        ASSERT_EQ(db.select_into("SELECT lxdh FROM QTCYXXGHDW WHERE sfzhm = '110101'", {}, {&phone}), 0);
        EXPECT_EQ(phone, Value("13800000000"));
        std::vector<std::string> buyer_indexes = index_columns(db, "QTCYXXGHDW");
        EXPECT_EQ(buyer_indexes, std::vector<std::string>{"IX_GHDW_NAME(ghdw)"});
        EXPECT_EQ(index_columns(db, "BDVORELTYFP"), kInvoiceIndexes);
        // The keys hold as before.
        EXPECT_EQ(db.execute("INSERT INTO QTCYXXCD VALUES ('北京')"), -1);
        EXPECT_TRUE(db.autocommit());
        // A second start finds nothing to do.
        Value version, again;
        // SQLite raises schema_version whenever the schema changes. An equal number before and
        // after therefore shows that the second start created, dropped or altered nothing.
        ASSERT_EQ(db.select_into("PRAGMA schema_version", {}, {&version}), 0);
        ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
        ASSERT_EQ(db.select_into("PRAGMA schema_version", {}, {&again}), 0);
        EXPECT_EQ(again, version);
    }
    ShellRun check = shell("sqlite3 " + quoted_path(file.path) + " 'PRAGMA integrity_check'");
    EXPECT_EQ(check.out, "ok\n");
    EXPECT_EQ(check.status, 0);
}

// What a technician added to an earlier file keeps working after the rebuild: a view on the
// invoices, a view on that view, a trigger of another table writing into the invoices, and a
// trigger of the invoice table itself. Setting the table aside before making it again left
// them pointing at the dropped aside table.
TEST(SchemaFile, ViewsAndTriggersNamingARebuiltTableWorkAfterIt) {
    TempFile file("views");
    {
        Transaction db;
        make_earlier_file(db, file.path);
        // These chain together: an insert into IMPORTED fires T_IMPORT, which inserts an invoice
        // with fpbz '0', which fires T_STORED and also appears in V_SALES and so in V_SALES_TOTAL.
        // One insert after the rebuild thus exercises all four objects.
        const char* added[] = {
            "CREATE VIEW V_SALES AS SELECT jddm, jdhm, ghdw, cjfy FROM BDVORELTYFP WHERE fpbz = '0'",
            "CREATE VIEW V_SALES_TOTAL AS SELECT COUNT(*) AS n, SUM(cjfy) AS total FROM V_SALES",
            "CREATE TABLE IMPORTED (jddm TEXT, jdhm TEXT, ghdw TEXT)",
            "CREATE TRIGGER T_IMPORT AFTER INSERT ON IMPORTED BEGIN INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw, "
            "fpbz) VALUES (new.jddm, new.jdhm, new.ghdw, '0'); END",
            "CREATE TABLE STORED_LOG (jdhm TEXT)",
            "CREATE TRIGGER T_STORED AFTER INSERT ON BDVORELTYFP BEGIN INSERT INTO STORED_LOG VALUES (new.jdhm); END",
        };
        for (const char* sql : added) ASSERT_EQ(db.execute(sql), 0) << sql << ": " << db.sql_err_text();
        ASSERT_TRUE(calls_vorel_fits(db));
    }
    Transaction db;
    ASSERT_TRUE(db.connect(file.path.string()));
    std::string error;
    ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
    EXPECT_FALSE(calls_vorel_fits(db));
    Value n, total;
    ASSERT_EQ(db.select_into("SELECT n, total FROM V_SALES_TOTAL", {}, {&n, &total}), 0) << db.sql_err_text();
    EXPECT_EQ(n.to_integer(), 1);
    ASSERT_EQ(db.execute("INSERT INTO IMPORTED VALUES ('144001100001', '00000008', '王五')"), 0)
        << db.sql_err_text();
    Value buyer, logged;
    ASSERT_EQ(db.select_into("SELECT ghdw FROM V_SALES WHERE jdhm = '00000008'", {}, {&buyer}), 0)
        << db.sql_err_text();
    EXPECT_EQ(buyer, Value("王五"));
    ASSERT_EQ(db.select_into("SELECT COUNT(*) FROM STORED_LOG WHERE jdhm = '00000008'", {}, {&logged}), 0)
        << db.sql_err_text();
    EXPECT_EQ(logged.to_integer(), 1);
    ASSERT_EQ(db.select_into("SELECT n FROM V_SALES_TOTAL", {}, {&n}), 0) << db.sql_err_text();
    // One invoice from fill plus the one written by the trigger.
    EXPECT_EQ(n.to_integer(), 2);
    Value objects;
    ASSERT_EQ(db.select_into("SELECT COUNT(*) FROM sqlite_schema WHERE type IN ('view', 'trigger')", {}, {&objects}),
              0);
    EXPECT_EQ(objects.to_integer(), 4);
    // Closes this connection before the separate tool opens the file. That tool does not have the
    // program's own SQL functions, so its reading of the view also shows that the file works
    // without them.
    db.disconnect();
    ShellRun check = shell("sqlite3 " + quoted_path(file.path) + " 'PRAGMA integrity_check; SELECT n FROM V_SALES_TOTAL'");
    EXPECT_EQ(check.out, "ok\n2\n");
}

// Two processes starting at once on an earlier file both start, and the file is rebuilt once:
// its schema ends at the version a single start gives an identical copy. The second one waits
// for the first one's write lock before it reads what to rebuild.
TEST(SchemaFile, TwoProcessesStartingAtOnceOnAnEarlierFileBothStartAndItIsRebuiltOnce) {
    TempFile earlier("earlier_pristine"), file("together"), alone("alone");
    {
        Transaction db;
        make_earlier_file(db, earlier.path);
        // Enough invoices that the rebuild takes a while.
        ASSERT_EQ(db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                             "INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw, bz) SELECT '144001100003', "
                             "printf('%08d', i), '购货单位' || i, printf('%0100d', i) FROM n"),
                  0)
            << db.sql_err_text();
    }
    // Copies the main file alone, so the connection that filled it has to be closed first; content
    // still waiting in a -wal file would be left behind.
    std::filesystem::copy_file(earlier.path, alone.path);
    auto schema_version = [](const std::filesystem::path& path) {
        Transaction db;
        Value v;
        EXPECT_TRUE(db.connect(path.string()));
        EXPECT_EQ(db.select_into("PRAGMA schema_version", {}, {&v}), 0);
        return v.to_integer(-1);
    };
    {
        Transaction db;
        ASSERT_TRUE(db.connect(alone.path.string()));
        std::string error;
        ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
    }
    // Both copies start with the same schema_version, as it is stored in the file. A second
    // rebuild would change the schema again and push the number past this one.
    const std::int64_t once = schema_version(alone.path);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // copy_file reports an error when the target exists, so the previous round's file has to
        // go, and its -wal and -shm must not be left beside a new database.
        file.remove();
        std::filesystem::copy_file(earlier.path, file.path);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            // No database connection is open in the parent at this point, and each child opens its
            // own after the fork. SQLite does not allow an open connection to be carried into a
            // child process.
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char c;
                // read returns 0 only when every copy of the write end is closed. That is why each
                // child closes its own copy first; the parent's close after both forks then
                // releases the two together.
                if (::read(go[0], &c, 1) != 0) ::_exit(3);  // both start when the pipe closes
                Transaction db;
                std::string error;
                // The child ends through _exit and never returns into the test, so its copies of
                // the TempFile objects do not delete the files the other process is using. Exit
                // status 1 means a refused start, 3 a failed wait on the pipe.
                const bool ok = db.connect(file.path.string()) && schema::create_or_check(db, &error);
                if (!ok) std::fprintf(stderr, "start-up refused: %s\n", error.c_str());
                ::_exit(ok ? 0 : 1);
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        // Checked after both children have ended. Two successful exits alone would not tell one
        // rebuild from two, whereas the version does.
        EXPECT_EQ(schema_version(file.path), once);
        Transaction db;
        ASSERT_TRUE(db.connect(file.path.string()));
        EXPECT_FALSE(calls_vorel_fits(db));
        Value invoices;
        ASSERT_EQ(db.select_into("SELECT COUNT(*) FROM BDVORELTYFP", {}, {&invoices}), 0);
        EXPECT_EQ(invoices.to_integer(), 40001);
    }
}

}  // namespace
