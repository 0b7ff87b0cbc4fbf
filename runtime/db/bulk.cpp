// Many rows into one table: a prepared INSERT per row, or on the server COPY into a temporary
// table and one INSERT … SELECT.
#include "runtime/db/bulk.h"

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "runtime/text/strings.h"

namespace rt {

namespace {

// The row-by-row path: every row its own run of one prepared statement.
int insert_one_by_one(Transaction& db, const BulkRows& rows, long& stored, long& failed_row) {
    std::string sql = "INSERT INTO " + quoted_identifier(rows.table) + " (", marks;
    for (std::size_t c = 0; c < rows.columns.size(); ++c) {
        sql += (c ? ", " : "") + quoted_identifier(rows.columns[c]);
        marks += c ? ", ?" : "?";
    }
    // Only a clash with a stored key is passed over; every other refusal fails the statement.
    Statement st = db.prepare(sql + ") VALUES (" + marks + ") ON CONFLICT DO NOTHING");
    if (!st) return -1;
    for (std::size_t r = 0; r < rows.count; ++r) {
        for (std::size_t c = 0; c < rows.columns.size(); ++c) st.bind_borrowed(int(c), rows.value(r, c));
        if (st.run() != 0) {
            failed_row = long(r) + 1;
            return -1;
        }
        stored += long(db.sql_nrows());
    }
    return 1;
}

// A name the server takes unquoted, lower case: letters, digits and '_' only.
bool plain_name(std::string_view name, std::string& out) {
    out.clear();
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
        out += c;
    }
    return true;
}

// One value in COPY's text format: \N for null; backslash, TAB, LF and CR escaped.
void copy_field(std::string& out, const Value& v) {
    if (v.is_null()) {
        out += "\\N";
        return;
    }
    if (!v.is_text()) {
        out += v.to_text();
        return;
    }
    for (char c : v.text()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// A raw statement on the server connection; true when it did what `expected` says.
bool raw(PGconn* conn, const std::string& sql, ExecStatusType expected, std::string* tuples = nullptr) {
    PGresult* res = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(res) == expected;
    if (ok && tuples) *tuples = PQcmdTuples(res);
    PQclear(res);
    return ok;
}

// Streams the rows through one COPY … FROM STDIN, each led by its index when `numbered`, in
// pieces of about 1 MB, so the memory taken stays bounded however many rows there are. True
// when the server took them all (`count` is its count); false leaves the COPY's results read.
bool copy_rows(PGconn* conn, const std::string& sql, const BulkRows& rows, bool numbered, std::string& count) {
    if (!raw(conn, sql, PGRES_COPY_IN)) return false;
    std::string chunk;
    constexpr std::size_t piece = 1 << 20;
    for (std::size_t r = 0; r < rows.count; ++r) {
        if (numbered) chunk += std::to_string(r) + '\t';
        for (std::size_t c = 0; c < rows.columns.size(); ++c) {
            if (c) chunk += '\t';
            copy_field(chunk, rows.value(r, c));
        }
        chunk += '\n';
        if (chunk.size() >= piece || r + 1 == rows.count) {
            if (PQputCopyData(conn, chunk.data(), int(chunk.size())) != 1) {
                PQputCopyEnd(conn, "not sent");
                return false;
            }
            chunk.clear();
        }
    }
    if (PQputCopyEnd(conn, nullptr) != 1) return false;
    PGresult* done = PQgetResult(conn);
    const bool ok = PQresultStatus(done) == PGRES_COMMAND_OK;
    if (ok) count = PQcmdTuples(done);
    PQclear(done);
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
    return ok;
}

enum class Fast { Done, RowByRow, Refused };

// The server's fast paths inside the open transaction. Done: `stored` set. RowByRow: nothing of it
// stays (rolled back to its savepoint), the caller goes row by row. Refused: the temporary table
// could not be made (the transaction object holds the reason).
Fast copy_and_move(Transaction& db, const BulkRows& rows, long& stored) {
    static unsigned long serial = 0;
    std::string table;
    std::vector<std::string> cols(rows.columns.size());
    if (!plain_name(rows.table, table)) return Fast::RowByRow;
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (!plain_name(rows.columns[c], cols[c])) return Fast::RowByRow;
    std::string list;
    for (const std::string& c : cols) list += ", " + c;

    // The temporary table has the target's column types and no key; it goes with the unit.
    // Made through the transaction object, so that the unit is open on the server.
    const std::string temp = "vorel_bulk_" + std::to_string(++serial);
    if (db.execute("CREATE TEMPORARY TABLE " + temp + " ON COMMIT DROP AS SELECT CAST(0 AS bigint) AS vorel_n" +
                   list + " FROM " + table + " WITH NO DATA") != sql_ok)
        return Fast::Refused;
    PGconn* conn = db.native_pg();
    if (!conn || PQtransactionStatus(conn) != PQTRANS_INTRANS) return Fast::RowByRow;
    if (!raw(conn, "SAVEPOINT vorel_bulk", PGRES_COMMAND_OK)) return Fast::RowByRow;
    auto undo = [&] {
        // A connection that broke leaves the rest to the row-by-row path, which reports it.
        while (PGresult* r = PQgetResult(conn)) PQclear(r);
        raw(conn, "ROLLBACK TO SAVEPOINT vorel_bulk", PGRES_COMMAND_OK);
        raw(conn, "RELEASE SAVEPOINT vorel_bulk", PGRES_COMMAND_OK);
        return Fast::RowByRow;
    };
    // Straight into the table first: when no row's key is stored or repeated, as in a restore
    // into a new database, that is all the work. A clash goes the way of the temporary table.
    std::string copied;
    if (copy_rows(conn, "COPY " + table + " (" + list.substr(2) + ") FROM STDIN", rows, false, copied)) {
        if (!raw(conn, "RELEASE SAVEPOINT vorel_bulk", PGRES_COMMAND_OK)) return undo();
        stored = copied.empty() ? 0 : std::stol(copied);
        return Fast::Done;
    }
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
    if (!raw(conn, "ROLLBACK TO SAVEPOINT vorel_bulk", PGRES_COMMAND_OK)) return undo();
    if (!copy_rows(conn, "COPY " + temp + " (vorel_n" + list + ") FROM STDIN", rows, true, copied)) return undo();

    std::string moved;
    if (!raw(conn,
             "INSERT INTO " + table + " (" + list.substr(2) + ") SELECT " + list.substr(2) + " FROM " + temp +
                 " ORDER BY vorel_n ON CONFLICT DO NOTHING",
             PGRES_COMMAND_OK, &moved))
        return undo();
    if (!raw(conn, "RELEASE SAVEPOINT vorel_bulk", PGRES_COMMAND_OK)) return undo();
    stored = moved.empty() ? 0 : std::stol(moved);
    return Fast::Done;
}

}  // namespace

int insert_new_rows(Transaction& db, const BulkRows& rows, long& stored, long& failed_row) {
    stored = 0;
    failed_row = 0;
    // A test's statement fault counts statements: it needs the row-by-row path to hit its row.
    if (db.engine() == Engine::PostgreSQL && !db.autocommit() && rows.count > 0 && !rows.columns.empty() &&
        !db.faults().statement_armed()) {
        const Fast fast = copy_and_move(db, rows, stored);
        if (fast == Fast::Done) return 1;
        if (fast == Fast::Refused) return -1;
        stored = 0;
    }
    return insert_one_by_one(db, rows, stored, failed_row);
}

}  // namespace rt
