// The table catalogue, the DDL made from it, and the creation or check of a database.
#include "schema/schema.h"
#include "schema/schema_server.h"

#include <array>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <vector>

namespace schema {

namespace {

constexpr Column key_char(std::string_view name, int width) { return {name, Type::Char, width, 0, true}; }
constexpr Column char_col(std::string_view name, int width) { return {name, Type::Char, width, 0, false}; }
constexpr Column datetime(std::string_view name) { return {name, Type::DateTime, 0, 0, false}; }
constexpr Column decimal(std::string_view name, int scale) { return {name, Type::Decimal, 0, scale, false}; }
constexpr Column text(std::string_view name) { return {name, Type::Text, 0, 0, false}; }

// Invoice records: one row per consumed paper form.
constexpr Column invoice_columns[] = {
    key_char("jddm", 16),     key_char("jdhm", 10),     char_col("jqbh", 20),     datetime("kprq"),
    datetime("kpsj"),         char_col("skm", 150),     char_col("ghdw", 80),     char_col("sfzhm", 20),
    char_col("xhdwmc", 80),   char_col("nsrsbh", 20),   char_col("zgswjg_mc", 80), char_col("zgswjg_dm", 20),
    char_col("dz", 80),       char_col("dh", 40),       char_col("khyh", 80),     char_col("zh", 40),
    char_col("cpxh", 80),     char_col("cllx", 40),     char_col("hgzs", 80),     char_col("jkzmsh", 40),
    char_col("cd", 80),       char_col("sjdh", 40),     char_col("fdjhm", 80),    char_col("cjhm", 40),
    decimal("cjfy", 2),       decimal("zzssl", 5),      decimal("zzsse", 2),      decimal("jshj", 2),
    char_col("bz", 200),      char_col("shdw", 80),     char_col("kpr", 40),      char_col("fpbz", 1),
    datetime("zfrq"),         datetime("zfsj"),         char_col("zfr", 40),      char_col("tpdm", 16),
    char_col("tphm", 10),     char_col("dw", 100),      char_col("xcrs", 100),
};

// Number ranges of pre-printed forms.
constexpr Column range_columns[] = {
    key_char("jddm", 16), key_char("fpqshm", 10), key_char("fpzzhm", 10), char_col("jdhm", 10),
    decimal("zzs", 0),    decimal("kyzs", 0),     char_col("xzbz", 1),
};

// Users; yh_kl holds the password verifier, whose length the hash decides.
constexpr Column user_columns[] = {
    key_char("yh_id", 20), char_col("yh_mc", 40), text("yh_kl"),       char_col("yh_lx", 1),
    char_col("isenter", 1), decimal("fpsyzs", 0), decimal("bssyts", 0),
};

constexpr Column seller_columns[] = {
    key_char("nsrsbh", 20),  char_col("xhdwmc", 80),   char_col("dh", 40),
    char_col("zh", 40),      char_col("dz", 80),       char_col("khyh", 80),
    char_col("zgswjgdm", 20), char_col("zgswjgmc", 80), decimal("zzssl", 5),
};

constexpr Column buyer_columns[] = {key_char("sfzhm", 20), char_col("ghdw", 80)};
constexpr Column vehicle_type_columns[] = {key_char("cllx", 40)};
constexpr Column brand_model_columns[] = {key_char("cpxh", 80)};
constexpr Column origin_columns[] = {key_char("cd", 80)};

// The host's operation log: an id of its own, the time of the record and what f_write_log got.
constexpr Column log_columns[] = {
    {"id", Type::Integer, 0, 0, true}, datetime("log_time"), text("user_id"), text("user_type"),
    text("code"),                      text("operation"),    text("table_name"), text("message"),
};

const std::array<Table, 9> tables = {{
    {"BDVORELTYFP", invoice_columns},
    {"QTYHXXFPHM", range_columns},
    {"QTYHXX", user_columns},
    {"QTCYXXXHDW", seller_columns},
    {"QTCYXXGHDW", buyer_columns},
    {"QTCYXXCLLX", vehicle_type_columns},
    {"QTCYXXCPXH", brand_model_columns},
    {"QTCYXXCD", origin_columns},
    {"VORELLOG", log_columns},
}};

// Indexes of the invoice table for single-invoice lookups and day ranges on a large table: the
// issue day (statistics, date queries), the original a negative invoice reverses, and number
// and code as the code query matches them with LIKE (which ignores case, so only an index
// without case can serve it; the key's index cannot).
constexpr Index invoice_indexes[] = {
    {"IX_BDVORELTYFP_KPRQ", "BDVORELTYFP", "kprq"},
    {"IX_BDVORELTYFP_TPDM_TPHM", "BDVORELTYFP", "tpdm, tphm"},
    {"IX_BDVORELTYFP_JDHM_JDDM", "BDVORELTYFP", "jdhm COLLATE NOCASE, jddm COLLATE NOCASE"},
};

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

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return r;
}

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// The names of the database's objects of one type ("table", "index"), upper case.
bool schema_names(rt::Transaction& db, const char* type, std::set<std::string>& names, std::string* error) {
    rt::Statement st = db.prepare("SELECT name FROM sqlite_schema WHERE type = ?");
    if (!st) {
        set_error(error, db.sql_err_text());
        return false;
    }
    st.bind(0, rt::Value(type));
    int rc;
    while ((rc = st.step()) == rt::sql_ok) names.insert(upper(st.text(0)));
    if (rc == rt::sql_error) {
        set_error(error, db.sql_err_text());
        return false;
    }
    return true;
}

// The width checks that earlier versions put into the tables' DDL call a function only vorel
// registers, so the stock sqlite3 tool could neither check nor reload such a file. Their text is
// " CHECK (vorel_fits(col, n, 'TABLE.col'))"; the widths are checked by vorel's own writes.
const std::regex& width_check_clause() {
    static const std::regex re(R"(\s*CHECK\s*\(\s*vorel_fits\s*\([^()]*\)\s*\))", std::regex::icase);
    return re;
}

bool calls_width_function(std::string_view sql) {
    static const std::regex re("vorel_fits", std::regex::icase);
    return std::regex_search(sql.begin(), sql.end(), re);
}

// A table of an earlier version whose DDL calls the width function: its name and its DDL
// without those checks.
struct PlainRebuild {
    std::string table;
    std::string plain_sql;
};

// The tables whose DDL calls the width function and can be made plain by dropping the checks
// (a DDL that still calls it after that is left as it is: vorel registers the function).
bool tables_to_make_plain(rt::Transaction& db, std::vector<PlainRebuild>& out, std::string* error) {
    rt::Statement st = db.prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND sql IS NOT NULL");
    if (!st) {
        set_error(error, db.sql_err_text());
        return false;
    }
    int rc;
    while ((rc = st.step()) == rt::sql_ok) {
        const std::string sql(st.text(1));
        if (!calls_width_function(sql)) continue;
        std::string plain = std::regex_replace(sql, width_check_clause(), "");
        if (calls_width_function(plain)) continue;
        out.push_back({std::string(st.text(0)), std::move(plain)});
    }
    if (rc == rt::sql_error) {
        set_error(error, db.sql_err_text());
        return false;
    }
    return true;
}

std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The DDL `sql` ("CREATE TABLE name (...)", as the engine stores it) for a table named `name`
// instead; "" when the name in it cannot be read.
std::string ddl_named(std::string_view sql, std::string_view name) {
    constexpr std::string_view head = "CREATE TABLE ";
    if (sql.size() < head.size() || !ieq(sql.substr(0, head.size()), head)) return "";
    std::size_t i = head.size();
    while (i < sql.size() && sql[i] == ' ') ++i;
    if (i >= sql.size()) return "";
    const char open = sql[i];
    if (open == '"' || open == '`' || open == '[' || open == '\'') {
        const char close = open == '[' ? ']' : open;
        for (++i; i < sql.size(); ++i) {
            if (sql[i] != close) continue;
            if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
                ++i;  // a doubled quote stands for one
                continue;
            }
            break;
        }
        if (i >= sql.size()) return "";
        ++i;
    } else {
        while (i < sql.size() && sql[i] != '(' && sql[i] != ' ' && sql[i] != '\n' && sql[i] != '\t') ++i;
    }
    return std::string(head) + quoted_name(name) + std::string(sql.substr(i));
}

// Rebuilds one table under its plain DDL inside the caller's transaction, in the order the engine
// documents for changing a table: made anew under another name, every row copied in rowid order
// (so they come back in the order they were stored), the counts compared, the old one dropped,
// the new one renamed to the old name and the old one's indexes made again. Setting the old table
// aside under another name first would instead make the engine point every view and trigger that
// names it at the aside name, which the drop then breaks. "" or the reason.
std::string make_plain(rt::Transaction& db, const PlainRebuild& t) {
    auto failed = [&](const std::string& step) { return step + ": " + db.sql_err_text(); };
    std::vector<std::string> indexes;
    {
        rt::Statement st =
            db.prepare("SELECT sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
        if (!st) return failed("cannot read the indexes of " + t.table);
        st.bind(0, rt::Value(t.table));
        int rc;
        while ((rc = st.step()) == rt::sql_ok) indexes.emplace_back(st.text(0));
        if (rc == rt::sql_error) return failed("cannot read the indexes of " + t.table);
    }
    const std::string fresh = t.table + "_VOREL_NEW";
    const std::string fresh_sql = ddl_named(t.plain_sql, fresh);
    if (fresh_sql.empty()) return "cannot read the table's name in its DDL";
    const std::string name = quoted_name(t.table), made = quoted_name(fresh);
    if (db.execute(fresh_sql) != rt::sql_ok) return failed("cannot make " + t.table + " again");
    if (db.execute("INSERT INTO " + made + " SELECT * FROM " + name + " ORDER BY rowid") != rt::sql_ok)
        return failed("cannot copy the rows of " + t.table);
    rt::Value before, after;
    if (db.select_into("SELECT COUNT(*) FROM " + name, {}, {&before}) != rt::sql_ok ||
        db.select_into("SELECT COUNT(*) FROM " + made, {}, {&after}) != rt::sql_ok)
        return failed("cannot count the rows of " + t.table);
    if (before.to_integer(-1) != after.to_integer(-2))
        return "the copy of " + t.table + " holds " + after.to_text() + " rows instead of " + before.to_text();
    if (db.execute("DROP TABLE " + name) != rt::sql_ok) return failed("cannot drop the old " + t.table);
    if (db.execute("ALTER TABLE " + made + " RENAME TO " + name) != rt::sql_ok)
        return failed("cannot give the new " + t.table + " its name");
    for (const std::string& sql : indexes)
        if (db.execute(sql) != rt::sql_ok) return failed("cannot make an index of " + t.table + " again");
    return "";
}

// The views and triggers of the database, as made (views first: a trigger may be on a view).
struct SchemaObject {
    std::string type, name, sql;
};

// Rebuilds the tables inside the caller's transaction. The views and triggers are set aside
// first and made again from their own text at the end: while a table is dropped and its new one
// not yet renamed, the engine refuses the rename over any view or trigger naming the table (or
// a view naming such a view). With foreign keys on (`check_keys`), the keys are checked before
// the caller commits, as the engine's procedure asks. "" or the reason.
std::string make_plain(rt::Transaction& db, const std::vector<PlainRebuild>& tables, bool check_keys) {
    auto failed = [&](const std::string& step) { return step + ": " + db.sql_err_text(); };
    std::vector<SchemaObject> objects;
    {
        rt::Statement st = db.prepare(
            "SELECT type, name, sql FROM sqlite_schema WHERE type IN ('view', 'trigger') AND sql IS NOT NULL "
            "ORDER BY type = 'trigger', rowid");
        if (!st) return "cannot bring the tables to the plain schema: " + failed("cannot read the views and triggers");
        int rc;
        while ((rc = st.step()) == rt::sql_ok)
            objects.push_back({std::string(st.text(0)), std::string(st.text(1)), std::string(st.text(2))});
        if (rc == rt::sql_error)
            return "cannot bring the tables to the plain schema: " + failed("cannot read the views and triggers");
    }
    // Triggers first: dropping a view takes its own triggers with it.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (db.execute((it->type == "view" ? "DROP VIEW IF EXISTS " : "DROP TRIGGER IF EXISTS ") +
                       quoted_name(it->name)) != rt::sql_ok)
            return "cannot bring the tables to the plain schema: " +
                   failed("cannot set the " + it->type + " " + it->name + " aside");
    for (const PlainRebuild& t : tables)
        if (std::string why = make_plain(db, t); !why.empty())
            return "cannot bring table " + t.table + " to the plain schema: " + why;
    for (const SchemaObject& o : objects)
        if (db.execute(o.sql) != rt::sql_ok)
            return "cannot bring the tables to the plain schema: " +
                   failed("cannot make the " + o.type + " " + o.name + " again");
    if (check_keys) {
        rt::Value table;
        const int rc = db.select_into("SELECT \"table\" FROM pragma_foreign_key_check LIMIT 1", {}, {&table});
        if (rc == rt::sql_error) return "cannot bring the tables to the plain schema: " +
                                        failed("cannot check the foreign keys");
        if (rc == rt::sql_ok)
            return "cannot bring the tables to the plain schema: a foreign key of table " + table.to_text() +
                   " does not hold";
    }
    return "";
}

}  // namespace

rt::ColumnKind Column::kind() const {
    switch (type) {
    case Type::Char:
    case Type::Text:
        return rt::ColumnKind::Text;
    case Type::DateTime:
        return rt::ColumnKind::DateTime;
    case Type::Decimal:
        return rt::ColumnKind::Decimal;
    case Type::Integer:
        return rt::ColumnKind::Integer;
    }
    return rt::ColumnKind::Any;
}

std::string Column::declared_type() const {
    switch (type) {
    case Type::Char:
        return "CHAR(" + std::to_string(width) + ")";
    case Type::DateTime:
        return "DATETIME";
    case Type::Decimal:
        return "DECIMAL(15," + std::to_string(scale) + ")";
    case Type::Text:
        return "TEXT";
    case Type::Integer:
        return "INTEGER";
    }
    return "";
}

const Column* Table::find(std::string_view column) const {
    int i = index_of(column);
    return i < 0 ? nullptr : &columns[std::size_t(i)];
}

int Table::index_of(std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (ieq(columns[i].name, column)) return int(i);
    return -1;
}

std::span<const Table> system_tables() { return std::span<const Table>(tables.data(), 8); }
std::span<const Table> all_tables() { return tables; }

const Table* find_table(std::string_view name) {
    for (const Table& t : tables)
        if (ieq(t.name, name)) return &t;
    return nullptr;
}

const Column* find_column(std::string_view table, std::string_view column) {
    const Table* t = find_table(table);
    return t ? t->find(column) : nullptr;
}

std::string create_sql(const Table& table) {
    std::string sql = "CREATE TABLE " + std::string(table.name) + " (";
    std::vector<std::string_view> keys;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column& c = table.columns[i];
        if (i) sql += ",";
        sql += "\n  ";
        sql += c.name;
        sql += " ";
        sql += c.declared_type();
        if (c.key) {
            sql += " NOT NULL";
            keys.push_back(c.name);
        }
    }
    sql += ",\n  PRIMARY KEY (";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) sql += ", ";
        sql += keys[i];
    }
    sql += ")";
    sql += "\n)";
    return sql;
}

std::span<const Index> indexes() { return invoice_indexes; }

std::string create_sql(const Index& index) {
    return "CREATE INDEX IF NOT EXISTS " + std::string(index.name) + " ON " + std::string(index.table) + " (" +
           std::string(index.columns) + ")";
}

namespace {

// The write lock of a start-up check that writes, and whether foreign keys were on before it.
struct WriteLock {
    bool foreign_keys = false;
};

// How long a start-up that must write waits for another process's write to end: a second
// process starting on an earlier file waits out the first one's rebuild, which takes longer
// than one busy wait on a large file.
constexpr int write_lock_tries = 24;  // of rt::Transaction::busy_timeout_ms each

// BEGIN IMMEDIATE on `db`, waiting while another connection writes; auto-commit is off after it.
bool take_write_lock(rt::Transaction& db, std::string* error) {
    db.set_autocommit(true);  // the statement itself, not the implicit one before a write
    for (int attempt = 1;; ++attempt) {
        if (db.execute("BEGIN IMMEDIATE") == rt::sql_ok) {
            db.set_autocommit(false);
            return true;
        }
        if ((db.sql_db_code() & 0xff) != 5 /* SQLITE_BUSY */ || attempt == write_lock_tries) break;
    }
    set_error(error, "cannot take the database's write lock: " + db.sql_err_text());
    return false;
}

// The check, and what it must create or rebuild. Without `lock` it reads only, and sets
// `must_lock` when something must be written; under the lock it reads again and writes.
bool check_or_create(rt::Transaction& db, std::string* error, const WriteLock* lock, bool& must_lock) {
    if (!db.connected()) {
        set_error(error, "not connected");
        return false;
    }
    if (db.engine() == rt::Engine::PostgreSQL) return create_or_check_server(db, error);
    // The tables present, by upper-case name.
    std::set<std::string> present;
    if (!schema_names(db, "table", present, error)) return false;

    std::vector<const Table*> to_create;
    if (present.empty()) {
        for (const Table& t : tables) to_create.push_back(&t);
    } else {
        std::string missing;
        auto note = [&](const std::string& what) {
            missing += missing.empty() ? "" : "; ";
            missing += what;
        };
        for (const Table& t : system_tables()) {
            if (!present.count(std::string(t.name))) {
                note("table " + std::string(t.name) + " is missing");
                continue;
            }
            std::set<std::string> have;
            std::map<std::int64_t, std::string> key_found;  // by place in the primary key
            rt::Statement info = db.prepare("SELECT name, pk FROM pragma_table_info(?)");
            if (!info) {
                set_error(error, db.sql_err_text());
                return false;
            }
            info.bind(0, rt::Value(std::string(t.name)));
            int rc;
            while ((rc = info.step()) == rt::sql_ok) {
                have.insert(upper(info.text(0)));
                if (info.integer(1) > 0) key_found[info.integer(1)] = std::string(info.text(0));
            }
            if (rc == rt::sql_error) {
                set_error(error, db.sql_err_text());
                return false;
            }
            std::string cols;
            for (const Column& c : t.columns)
                if (!have.count(upper(c.name))) cols += (cols.empty() ? "" : ", ") + std::string(c.name);
            if (!cols.empty()) note("table " + std::string(t.name) + " lacks column(s) " + cols);
            // The key decides what counts as one record: a table without it takes duplicates. Its
            // columns must be those of the catalogue, in any order (the same uniqueness).
            std::string expected, found;
            std::set<std::string> expected_set, found_set;
            for (const Column& c : t.columns)
                if (c.key) {
                    expected += (expected.empty() ? "" : ", ") + std::string(c.name);
                    expected_set.insert(upper(c.name));
                }
            for (const auto& [place, name] : key_found) {
                found += (found.empty() ? "" : ", ") + name;
                found_set.insert(upper(name));
            }
            if (found.empty())
                note("table " + std::string(t.name) + " lacks its primary key (" + expected + ")");
            else if (found_set != expected_set)
                note("table " + std::string(t.name) + " has the primary key (" + found + ") instead of (" +
                     expected + ")");
        }
        if (!missing.empty()) {
            set_error(error, "the database does not hold the system's tables: " + missing);
            return false;
        }
        if (!present.count(std::string(log_table))) to_create.push_back(find_table(log_table));
    }

    // The indexes a database lacks (an index changes no stored row, so an existing database
    // gets them as well); none is written when all are there.
    std::vector<const Index*> to_index;
    std::set<std::string> have_indexes;
    if (!schema_names(db, "index", have_indexes, error)) return false;
    for (const Index& ix : indexes())
        if (!have_indexes.count(std::string(ix.name))) to_index.push_back(&ix);
    std::vector<PlainRebuild> to_make_plain;
    if (!present.empty() && !tables_to_make_plain(db, to_make_plain, error)) return false;
    if (to_create.empty() && to_index.empty() && to_make_plain.empty()) return true;
    if (!lock) {
        must_lock = true;
        return true;
    }

    bool was_autocommit = db.autocommit();
    db.set_autocommit(false);
    // A statement that fails undoes all of them.
    auto refused = [&](const std::string& what) {
        std::string text = "cannot create " + what + ": " + db.sql_err_text();
        db.rollback();
        db.set_autocommit(was_autocommit);
        set_error(error, text);
        return false;
    };
    if (!to_make_plain.empty()) {
        if (std::string why = make_plain(db, to_make_plain, lock->foreign_keys); !why.empty()) {
            db.rollback();
            db.set_autocommit(was_autocommit);
            set_error(error, why);
            return false;
        }
    }
    for (const Table* t : to_create)
        if (db.execute(create_sql(*t)) != rt::sql_ok) return refused("table " + std::string(t->name));
    for (const Index* ix : to_index)
        if (db.execute(create_sql(*ix)) != rt::sql_ok) return refused("index " + std::string(ix->name));
    bool ok = db.commit() == rt::sql_ok;
    std::string text = db.sql_err_text();
    db.set_autocommit(was_autocommit);
    if (!ok) set_error(error, "cannot create the tables and indexes: " + text);
    return ok;
}

}  // namespace

bool create_or_check(rt::Transaction& db, std::string* error) {
    bool must_lock = false;
    if (!check_or_create(db, error, nullptr, must_lock)) return false;
    if (!must_lock) return true;
    // Something must be written: the write lock is taken before the plan is read again, so that
    // a second process starting on the same file waits for the first and then finds it done.
    // Foreign keys are off while tables are rebuilt (the engine ignores the switch inside a
    // transaction), and a rename must carry on into views and triggers as the engine does today.
    WriteLock lock;
    rt::Value keys_on;
    if (db.select_into("PRAGMA foreign_keys", {}, {&keys_on}) != rt::sql_ok ||
        db.execute("PRAGMA legacy_alter_table = OFF") != rt::sql_ok) {
        set_error(error, db.sql_err_text());
        return false;
    }
    lock.foreign_keys = keys_on.to_integer() != 0;
    if (lock.foreign_keys && db.execute("PRAGMA foreign_keys = OFF") != rt::sql_ok) {
        set_error(error, db.sql_err_text());
        return false;
    }
    const bool was_autocommit = db.autocommit();
    bool ok = take_write_lock(db, error) && check_or_create(db, error, &lock, must_lock);
    if (db.in_transaction()) db.rollback();  // refused under the lock, or nothing left to do
    db.set_autocommit(was_autocommit);
    if (lock.foreign_keys) db.execute("PRAGMA foreign_keys = ON");
    return ok;
}

}  // namespace schema
