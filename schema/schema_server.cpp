// The tables on a PostgreSQL server: DDL in the server's types, and the creation or check of a
// database through information_schema and pg_catalog.
#include "schema/schema_server.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace schema {

namespace {

// Catalogue table names are upper case, while PostgreSQL folds unquoted names to lower case and
// reports them so: BDVORELTYFP is found in Holdings only as "bdvoreltyfp". Only A to Z are
// changed, independent of the locale.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return r;
}

// A null `error` is accepted, so callers pass theirs through unchecked.
void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// What the server holds of one column.
struct ServerColumn {
    // The three numbers below use -1 for the server's NULL, which keeps "no limit given" apart
    // from a real 0, such as the scale of numeric(15,0).
    std::string data_type;  // information_schema's name of the type
    std::int64_t length = -1;     // varchar's length; -1 when none
    std::int64_t scale = -1;      // numeric's scale; -1 when none
    std::int64_t precision = -1;  // timestamp's places; -1 when none
};

// "" when the server's column keeps what vorel stores unchanged, else what is wrong with it.
std::string type_fault(const Column& c, const ServerColumn& s) {
    // A match returns at once; a `break` means the column is refused and leads to the message at
    // the end.
    const std::string& t = s.data_type;
    switch (c.type) {
    case Type::Char:
        // Wider is accepted, narrower is not: for a width of 16, varchar(16), varchar(20), an
        // unlimited varchar and text all pass, while varchar(10) gives "column x is character
        // varying(10) instead of varchar(16)".
        if (t == "text" || (t == "character varying" && (s.length < 0 || s.length >= c.width))) return "";
        break;
    case Type::Text:
        if (t == "text" || (t == "character varying" && s.length < 0)) return "";
        break;
    case Type::DateTime:
        // Fewer places would round the stored microseconds, so exactly 6 is required.
        if (t == "timestamp without time zone" && s.precision == 6) return "";
        break;
    case Type::Decimal:
        // A numeric declared without a scale has -1 here and is refused, since no catalogue scale
        // equals it.
        if (t == "numeric" && s.scale == c.scale) return "";
        break;
    case Type::Integer:
        if (t == "bigint" || t == "integer") return "";
        break;
    }
    // The type's name decides which number is added, because the server also reports numbers for
    // other types: an integer column has scale 0 and a date has precision 0, which would only
    // confuse the message.
    std::string held = t;
    if (s.length >= 0) held += "(" + std::to_string(s.length) + ")";
    else if (t == "numeric" && s.scale >= 0) held += " of scale " + std::to_string(s.scale);
    else if (t.rfind("timestamp", 0) == 0 && s.precision >= 0) held += " of precision " + std::to_string(s.precision);
    return "column " + std::string(c.name) + " is " + held + " instead of " + server_type(c);
}

// Runs a bound read and hands each row to `row`; false with the error set when it fails.
template <class F>
bool each_row(rt::Transaction& db, const char* sql, std::initializer_list<rt::Value> binds, F&& row,
              std::string* error) {
    // `binds` fill the statement's parameters from index 0 in list order, so the list must follow
    // the order of the question marks in `sql`.
    rt::Statement st = db.prepare(sql);
    if (!st) {
        set_error(error, db.sql_err_text());
        return false;
    }
    int i = 0;
    for (const rt::Value& v : binds) st.bind(i++, v);
    int rc;
    while ((rc = st.step()) == rt::sql_ok) row(st);
    // The loop ends on the first code that is not sql_ok, so the end of the rows and a failure are
    // told apart only here. Rows handed over before a failure stay with the caller, who must
    // discard them.
    if (rc == rt::sql_error) {
        set_error(error, db.sql_err_text());
        return false;
    }
    return true;
}

std::int64_t integer_or_none(const rt::Statement& st, int i) { return st.is_null(i) ? -1 : st.integer(i); }

// What the server's current schema holds: tables, their columns and primary keys, and the
// indexes, all by lower-case name.
struct Holdings {
    // Base tables only: a view that bears a table's name does not count as that table.
    std::set<std::string> tables;
    std::map<std::string, std::map<std::string, ServerColumn>> columns;
    // The key columns are a set, so their order in the server's key is lost; the check compares
    // them without order.
    std::map<std::string, std::set<std::string>> keys;
    std::set<std::string> indexes;
};

// Four reads joined by &&: the first that fails ends the chain with its error set and leaves `h`
// partly filled, so `h` may be used only after true. The casts turn the catalogue's own name and
// number types into plain text and integers for the statement's readers.
bool read_holdings(rt::Transaction& db, Holdings& h, std::string* error) {
    return each_row(
               db,
               "SELECT CAST(table_name AS text) FROM information_schema.tables "
               "WHERE table_schema = current_schema() AND table_type = ?",
               {rt::Value("BASE TABLE")}, [&](const rt::Statement& st) { h.tables.emplace(st.text(0)); }, error) &&
           each_row(
               db,
               "SELECT CAST(table_name AS text), CAST(column_name AS text), CAST(data_type AS text), "
               "CAST(character_maximum_length AS integer), CAST(numeric_scale AS integer), "
               "CAST(datetime_precision AS integer) FROM information_schema.columns "
               "WHERE table_schema = current_schema()",
               {},
               [&](const rt::Statement& st) {
                   // The values are positional: the SELECT's length, scale and precision must stay
                   // in the order of ServerColumn's fields, or the type check would compare the
                   // wrong numbers without an error.
                   h.columns[std::string(st.text(0))][std::string(st.text(1))] = {
                       std::string(st.text(2)), integer_or_none(st, 3), integer_or_none(st, 4),
                       integer_or_none(st, 5)};
               },
               error) &&
           each_row(
               db,
               "SELECT CAST(c.relname AS text), CAST(a.attname AS text) FROM pg_catalog.pg_index i "
               "JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
               "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
               "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (i.indkey) "
               "WHERE i.indisprimary AND n.nspname = current_schema()",
               {}, [&](const rt::Statement& st) { h.keys[std::string(st.text(0))].emplace(st.text(1)); }, error) &&
           each_row(
               db, "SELECT CAST(indexname AS text) FROM pg_catalog.pg_indexes WHERE schemaname = current_schema()",
               {}, [&](const rt::Statement& st) { h.indexes.emplace(st.text(0)); }, error);
}

// Every missing table, column and key and every column of a wrong type; "" when none.
std::string faults_of(const Holdings& h) {
    // Faults are gathered over all eight tables instead of stopping at the first, so one message
    // shows everything that has to be put right.
    std::string missing;
    auto note = [&](const std::string& what) {
        missing += missing.empty() ? "" : "; ";
        missing += what;
    };
    for (const Table& t : system_tables()) {
        const std::string name = lower(t.name);
        // An absent table is reported once; without the `continue` its columns and key would be
        // listed as missing too.
        if (!h.tables.count(name)) {
            note("table " + std::string(t.name) + " is missing");
            continue;
        }
        // Gives `have` something lasting to refer to when a table has no columns on the server;
        // both branches are then lvalues of one type and no map is copied.
        static const std::map<std::string, ServerColumn> none;
        auto cit = h.columns.find(name);
        const auto& have = cit == h.columns.end() ? none : cit->second;
        // Kept apart so that a table yields at most one note for absent columns and one for wrong
        // types, however many there are.
        std::string cols, types;
        for (const Column& c : t.columns) {
            auto it = have.find(lower(c.name));
            if (it == have.end()) cols += (cols.empty() ? "" : ", ") + std::string(c.name);
            else if (std::string why = type_fault(c, it->second); !why.empty())
                types += (types.empty() ? "" : ", ") + why;
        }
        if (!cols.empty()) note("table " + std::string(t.name) + " lacks column(s) " + cols);
        if (!types.empty()) note("table " + std::string(t.name) + ": " + types);
        std::string expected, found;
        // The lower-case set is for comparing, `expected` for the message in the catalogue's
        // spelling and order. A server key (b, a) therefore equals a catalogue key (a, b).
        std::set<std::string> expected_set;
        for (const Column& c : t.columns)
            if (c.key) {
                expected += (expected.empty() ? "" : ", ") + std::string(c.name);
                expected_set.insert(lower(c.name));
            }
        auto kit = h.keys.find(name);
        if (kit == h.keys.end() || kit->second.empty()) {
            note("table " + std::string(t.name) + " lacks its primary key (" + expected + ")");
        } else if (kit->second != expected_set) {
            for (const std::string& k : kit->second) found += (found.empty() ? "" : ", ") + k;
            note("table " + std::string(t.name) + " has the primary key (" + found + ") instead of (" + expected +
                 ")");
        }
    }
    return missing;
}

// For the invoice table this gives "ix_bdvoreltyfp_rowid". The look-up in Holdings and the CREATE
// INDEX both take the name from here; if they differed, the index would be found missing at each
// start.
std::string row_order_index(const Table& t) { return "ix_" + lower(t.name) + "_" + std::string(row_order_column); }

// Refused means the database could not be read or does not fit, which a second look would not
// change. CreateFailed means that a statement or the commit failed, possibly because another
// workstation was creating the same things.
enum class Outcome { Done, Refused, CreateFailed };

// Works in two stages: it reads what the server holds and lists what is lacking, then makes all of
// it in one transaction. A refusal comes before the first change.
Outcome create_or_check_once(rt::Transaction& db, std::string* error) {
    Holdings h;
    if (!read_holdings(db, h, error)) return Outcome::Refused;
    std::vector<const Table*> to_create;
    // Empty means that none of the nine tables is there; other tables in the schema do not matter.
    // If only one of the nine exists, the database is checked instead of filled, and the absent
    // system tables are reported.
    const bool empty = std::none_of(all_tables().begin(), all_tables().end(),
                                    [&](const Table& t) { return h.tables.count(lower(t.name)); });
    if (empty) {
        for (const Table& t : all_tables()) to_create.push_back(&t);
    } else {
        if (std::string missing = faults_of(h); !missing.empty()) {
            set_error(error, "the database does not hold the system's tables: " + missing);
            return Outcome::Refused;
        }
        // The fault check covers the eight system tables only, so a missing log table arrives here
        // and is created.
        if (!h.tables.count(lower(log_table))) to_create.push_back(find_table(log_table));
    }
    std::vector<const Index*> to_index;
    for (const Index& ix : indexes())
        if (!h.indexes.count(lower(ix.name))) to_index.push_back(&ix);
    // The stored order: numbered now, in the server's order, where a table lacks it.
    std::vector<const Table*> to_number;
    // A table created in this run is not in `h.columns` and is skipped: its CREATE TABLE already
    // includes the column.
    if (!empty)
        for (const Table& t : all_tables()) {
            auto it = h.columns.find(lower(t.name));
            if (it != h.columns.end() && !it->second.count(std::string(row_order_column))) to_number.push_back(&t);
        }
    // The stored order's index, so that a grid's ORDER BY rowid reads the table in order
    // instead of sorting it.
    std::vector<const Table*> to_index_order;
    // Covers tables still to be created or numbered as well, which is why these indexes are made
    // last.
    for (const Table& t : all_tables())
        if (!h.indexes.count(row_order_index(t))) to_index_order.push_back(&t);
    // The usual start ends here, without opening a transaction.
    if (to_create.empty() && to_index.empty() && to_number.empty() && to_index_order.empty()) return Outcome::Done;

    // With auto-commit off the statements below stand or fall together, as PostgreSQL can roll
    // back DDL. The caller's setting is put back on both the failing and the succeeding path.
    const bool was_autocommit = db.autocommit();
    db.set_autocommit(false);
    auto refused = [&](const std::string& what) {
        // The error text is read before the rollback, while the failed statement is still the last
        // one run.
        std::string text = "cannot create " + what + ": " + db.sql_err_text();
        db.rollback();
        db.set_autocommit(was_autocommit);
        set_error(error, text);
        return Outcome::CreateFailed;
    };
    // The order matters: tables before their indexes, and the rowid column before the index on it.
    for (const Table* t : to_create)
        if (db.execute(server_create_sql(*t)) != rt::sql_ok) return refused("table " + std::string(t->name));
    for (const Index* ix : to_index)
        if (db.execute(server_create_sql(*ix)) != rt::sql_ok) return refused("index " + std::string(ix->name));
    // Adding an identity column also numbers the rows already stored, so old rows get their place
    // without a separate update.
    for (const Table* t : to_number)
        if (db.execute("ALTER TABLE " + lower(t->name) + " ADD COLUMN " + std::string(row_order_column) +
                       " bigint GENERATED BY DEFAULT AS IDENTITY") != rt::sql_ok)
            return refused("the column " + std::string(row_order_column) + " of " + std::string(t->name));
    for (const Table* t : to_index_order)
        if (db.execute("CREATE INDEX IF NOT EXISTS " + row_order_index(*t) + " ON " + lower(t->name) + " (" +
                       std::string(row_order_column) + ")") != rt::sql_ok)
            return refused("index " + row_order_index(*t));
    const bool ok = db.commit() == rt::sql_ok;
    // Taken right after the commit and before the setting is changed, so that the text belongs to
    // the commit.
    const std::string text = db.sql_err_text();
    db.set_autocommit(was_autocommit);
    if (ok) return Outcome::Done;
    set_error(error, "cannot create the tables and indexes: " + text);
    return Outcome::CreateFailed;
}

}  // namespace

// Used for the DDL and for the "instead of" part of the fault message, so both name a type alike.
std::string server_type(const Column& column) {
    switch (column.type) {
    case Type::Char:
        return "varchar(" + std::to_string(column.width) + ")";
    case Type::DateTime:
        return "timestamp(6)";
    case Type::Decimal:
        return "numeric(15," + std::to_string(column.scale) + ")";
    case Type::Text:
        return "text";
    case Type::Integer:
        return "bigint";
    }
    return "";
}

// The table needs at least one key column, since an empty PRIMARY KEY () is not valid SQL.
std::string server_create_sql(const Table& table) {
    std::string sql = "CREATE TABLE " + lower(table.name) + " (";
    std::string keys;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column& c = table.columns[i];
        sql += i ? ",\n  " : "\n  ";
        sql += std::string(c.name) + " " + server_type(c);
        // BY DEFAULT lets the server number the row while an insert may still give its own value.
        if (c.type == Type::Integer && c.key) sql += " GENERATED BY DEFAULT AS IDENTITY";
        if (c.key) {
            sql += " NOT NULL";
            keys += (keys.empty() ? "" : ", ") + std::string(c.name);
        }
    }
    // Placed after the catalogue's columns and outside the primary key.
    sql += ",\n  " + std::string(row_order_column) + " bigint GENERATED BY DEFAULT AS IDENTITY";
    return sql + ",\n  PRIMARY KEY (" + keys + ")\n)";
}

std::string server_create_sql(const Index& index) {
    // The code query's LIKE ignores case; codes and numbers are digits, so a pattern with a
    // fixed beginning can use a pattern index of the plain texts.
    std::string columns;
    std::string_view rest = index.columns;
    while (!rest.empty()) {
        // For the last column `comma` is npos, and substr then takes all that is left.
        std::size_t comma = rest.find(',');
        std::string_view part = rest.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        // Must be looked for before the next line cuts the part at its first blank. "jdhm COLLATE
        // NOCASE" becomes "jdhm varchar_pattern_ops", while a plain "kprq" stays as it is.
        const bool without_case = part.find("NOCASE") != std::string_view::npos;
        part = part.substr(0, part.find(' '));
        columns += (columns.empty() ? "" : ", ") + std::string(part) + (without_case ? " varchar_pattern_ops" : "");
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return "CREATE INDEX IF NOT EXISTS " + lower(index.name) + " ON " + lower(index.table) + " (" + columns + ")";
}

bool create_or_check_server(rt::Transaction& db, std::string* error) {
    // Two workstations starting on an empty database at once: the one whose creation lost finds
    // the other's tables on a second look.
    Outcome first = create_or_check_once(db, error);
    // Only a failed creation gets the second look; Done and Refused are final.
    if (first != Outcome::CreateFailed) return first == Outcome::Done;
    // The second attempt writes its error here, so that on failure the caller still sees why the
    // first one failed. After a successful second look `error` keeps the first text, so success is
    // told by the return value alone.
    std::string again;
    if (create_or_check_once(db, &again) == Outcome::Done) return true;
    return false;
}

}  // namespace schema
