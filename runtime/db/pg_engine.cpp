// The PostgreSQL engine (libpq): the windows' statement texts made the server's, values sent as
// text, server errors in SQLite's result codes, and a refused statement that fails alone.
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/db/engine.h"
#include "runtime/db/target.h"

namespace rt {

namespace {

using engine::decimal_at_scale;
using engine::integer_at_scale;
using engine::parse_double;
using engine::parse_integer;

// Type OIDs of the server's built-in types (pg_type.dat).
constexpr Oid oid_bool = 16, oid_name = 19, oid_int8 = 20, oid_int2 = 21, oid_int4 = 23, oid_text = 25,
              oid_float4 = 700, oid_float8 = 701, oid_bpchar = 1042, oid_varchar = 1043, oid_date = 1082,
              oid_timestamp = 1114, oid_timestamptz = 1184, oid_numeric = 1700;

bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A statement text of the windows in the server's terms:
//  - each ? outside literals, quoted names and comments becomes $1, $2, ...;
//  - a quoted name is lowercased (the schema's names are lower case on the server, and the
//    windows write them in any case, quoted or not, as the file matches them);
//  - LIKE becomes ILIKE: the file matches ASCII letters regardless of case.
// `writes` tells whether the statement writes or locks rows.
struct Translated {
    std::string text;
    bool writes = true;
    bool stores = true;    // not only a read that locks rows
    bool several = false;  // a second statement after a ';'
};

Translated translate(std::string_view sql) {
    Translated out;
    std::string& t = out.text;
    t.reserve(sql.size() + 16);
    int param = 0;
    std::string first;
    bool any_write_word = false, for_lock = false;
    std::string previous;
    bool ended = false;  // after a ';': anything but blanks and comments is a second statement
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        const bool comment = (c == '-' || c == '/') && i + 1 < n && sql[i + 1] == (c == '-' ? '-' : '*');
        if (ended && c != ';' && c != ' ' && c != '\t' && c != '\n' && c != '\r' && !comment) out.several = true;
        if (c == '\'') {
            // A literal, '' inside it a quote.
            std::size_t j = i + 1;
            while (j < n) {
                if (sql[j] == '\'') {
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = j < n ? j + 1 : n;
            t.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '"') {
            std::size_t j = i + 1;
            t += '"';
            while (j < n) {
                if (sql[j] == '"') {
                    if (j + 1 < n && sql[j + 1] == '"') {
                        t += "\"\"";
                        j += 2;
                        continue;
                    }
                    break;
                }
                const char d = sql[j];
                t += (d >= 'A' && d <= 'Z') ? char(d + 32) : d;
                ++j;
            }
            if (j < n) t += '"';
            i = j < n ? j + 1 : n;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            std::size_t j = sql.find('\n', i);
            j = j == std::string_view::npos ? n : j;
            t.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            std::size_t j = sql.find("*/", i + 2);
            j = j == std::string_view::npos ? n : j + 2;
            t.append(sql.substr(i, j - i));
            i = j;
        } else if (c == ';') {
            ended = true;
            t += c;
            ++i;
        } else if (c == '?') {
            t += '$';
            t += std::to_string(++param);
            ++i;
        } else if (word_char(c) && !(c >= '0' && c <= '9')) {
            std::size_t j = i;
            while (j < n && word_char(sql[j])) ++j;
            std::string_view word = sql.substr(i, j - i);
            if ((word == "E" || word == "e") && j < n && sql[j] == '\'') {
                // An escape literal: a backslash takes the next character.
                std::size_t k = j + 1;
                while (k < n && sql[k] != '\'') k += sql[k] == '\\' ? 2 : 1;
                k = k < n ? k + 1 : n;
                t.append(sql.substr(i, k - i));
                i = k;
                continue;
            }
            std::string upper(word);
            for (char& d : upper)
                if (d >= 'a' && d <= 'z') d = char(d - 32);
            if (first.empty()) first = upper;
            if (upper == "INSERT" || upper == "UPDATE" || upper == "DELETE" || upper == "MERGE")
                any_write_word = true;
            if (previous == "FOR" && (upper == "UPDATE" || upper == "SHARE" || upper == "NO" || upper == "KEY"))
                for_lock = true;
            previous = upper;
            if (upper == "LIKE")
                t += "ILIKE";
            else
                t.append(word);
            i = j;
        } else if (c == '$' && i + 1 < n && !(sql[i + 1] >= '0' && sql[i + 1] <= '9')) {
            // A dollar-quoted text: $tag$ ... $tag$.
            std::size_t j = i + 1;
            while (j < n && word_char(sql[j])) ++j;
            if (j < n && sql[j] == '$') {
                std::string_view tag = sql.substr(i, j - i + 1);
                std::size_t end = sql.find(tag, j + 1);
                end = end == std::string_view::npos ? n : end + tag.size();
                t.append(sql.substr(i, end - i));
                i = end;
            } else {
                t += c;
                ++i;
            }
        } else {
            t += c;
            ++i;
        }
    }
    if (first == "SELECT" || first == "VALUES" || first == "SHOW" || first == "EXPLAIN" || first == "TABLE") {
        out.writes = for_lock;
        out.stores = false;
    } else if (first == "WITH") {
        out.writes = any_write_word || for_lock;
        out.stores = any_write_word;
    }
    return out;
}

// libpq's text on one line.
std::string trimmed(const char* text) {
    std::string s;
    for (const char* p = text ? text : ""; *p; ++p) {
        const bool blank = *p == '\n' || *p == '\t' || *p == ' ';
        if (!blank)
            s += *p;
        else if (!s.empty() && s.back() != ' ')
            s += ' ';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The busy text of the file, so that windows and transcripts read the same on both engines.
constexpr const char* busy_text = "database is locked";

// A server error in SQLite's terms.
engine::Failure failure_of(const PGresult* res, PGconn* conn) {
    engine::Failure f;
    if (!conn || PQstatus(conn) == CONNECTION_BAD || !res) {
        f.code = sql_connection_lost_code;
        std::string why = trimmed(conn ? PQerrorMessage(conn) : "");
        if (res && why.empty()) why = trimmed(PQresultErrorMessage(res));
        f.text = "the connection to the database server was lost";
        if (!why.empty()) f.text += " (" + why + ")";
        return f;
    }
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const std::string s = state ? state : "";
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    f.text = primary ? primary : trimmed(PQresultErrorMessage(res));
    auto cls = [&](const char* two) { return s.size() == 5 && s.compare(0, 2, two) == 0; };
    if (s == "55P03") {
        f.code = SQLITE_BUSY;
        f.text = busy_text;
    } else if (s == "40P01") {
        f.code = SQLITE_BUSY;
        f.text = std::string(busy_text) + " (deadlock detected)";
    } else if (s == "40001") {
        f.code = SQLITE_BUSY;
        f.text = std::string(busy_text) + " (could not serialize access)";
    } else if (s == "23505") {
        const char* name = PQresultErrorField(res, PG_DIAG_CONSTRAINT_NAME);
        const std::string constraint = name ? name : "";
        f.code = constraint.size() > 5 && constraint.ends_with("_pkey") ? SQLITE_CONSTRAINT_PRIMARYKEY
                                                                        : SQLITE_CONSTRAINT_UNIQUE;
    } else if (s == "23502") {
        f.code = SQLITE_CONSTRAINT_NOTNULL;
    } else if (s == "23503") {
        f.code = SQLITE_CONSTRAINT_FOREIGNKEY;
    } else if (s == "23514") {
        f.code = SQLITE_CONSTRAINT_CHECK;
    } else if (cls("23")) {
        f.code = SQLITE_CONSTRAINT;
    } else if (s == "53100") {
        f.code = SQLITE_FULL;
    } else if (s == "53200") {
        f.code = SQLITE_NOMEM;
    } else if (s == "42501") {
        f.code = SQLITE_PERM;
    } else if (s == "58030") {
        f.code = SQLITE_IOERR;
    } else if (s == "XX001" || s == "XX002") {
        f.code = SQLITE_CORRUPT;
    } else if (s == "57014") {
        f.code = SQLITE_INTERRUPT;
    } else if (cls("08") || s == "57P01" || s == "57P02" || s == "57P03") {
        f.code = sql_connection_lost_code;
        f.text = "the connection to the database server was lost (" + f.text + ")";
    } else {
        f.code = SQLITE_ERROR;
    }
    return f;
}

class PgPrepared;

// One server session; shared with the prepared statements so that one outliving the connection
// object finds it closed.
struct Session {
    PGconn* conn = nullptr;
    // The read whose rows are still coming from the server: the session is busy until they are
    // all read. Anything else sent on the session first settles it (its rows are kept for it).
    PgPrepared* streaming = nullptr;
    bool streaming_in_unit = false;  // a transaction was open when it started
    std::uint64_t epoch = 0;  // counts the sessions: prepared statements are per session
    std::uint64_t next_name = 0;
    engine::Failure failure;
    int busy_timeout_ms = Transaction::busy_timeout_ms;
    bool closing = false;  // the session ends: its prepared statements go with it

    bool alive() const { return conn && PQstatus(conn) == CONNECTION_OK; }
    bool in_transaction() const {
        if (!alive()) return false;
        if (streaming) return streaming_in_unit;  // the session shows a command in progress
        const PGTransactionStatusType s = PQtransactionStatus(conn);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    // A command of the engine's own (no values): true when the server did it.
    bool exec(const char* sql) {
        settle();
        PGresult* res = PQexec(conn, sql);
        const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
        if (!ok) failure = failure_of(res, conn);
        PQclear(res);
        return ok;
    }
    // The settings every session runs with.
    bool configure() {
        const std::string setup = "SET lock_timeout = '" + std::to_string(busy_timeout_ms) +
                                  "ms'; SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; "
                                  "SET standard_conforming_strings = on; SET extra_float_digits = 1";
        return exec(setup.c_str());
    }
    // A session dropped while no unit was open is made again; false with failure set.
    bool reconnect() {
        settle();
        PQreset(conn);
        ++epoch;
        if (PQstatus(conn) != CONNECTION_OK) {
            failure.code = sql_connection_lost_code;
            failure.text = "the database server cannot be reached again (" + trimmed(PQerrorMessage(conn)) + ")";
            return false;
        }
        return configure();
    }
    // A session the server closed while idle (a restart, a terminated backend) shows as a
    // readable socket: read what is there (its last message, then the end of the stream).
    bool still_there() {
        settle();
        for (int i = 0; i < 4 && conn && PQstatus(conn) == CONNECTION_OK; ++i) {
            pollfd p{PQsocket(conn), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !PQconsumeInput(conn)) break;
        }
        return conn && PQstatus(conn) == CONNECTION_OK;
    }
    // SAVEPOINT and RELEASE prepared once per session (they run around every statement of a unit).
    std::uint64_t savepoints_epoch = ~std::uint64_t(0);
    bool savepoints_prepared() {
        if (savepoints_epoch == epoch) return true;
        settle();
        for (const auto& [name, sql] : {std::pair{"vorel_savepoint", "SAVEPOINT vorel_statement"},
                                        std::pair{"vorel_release", "RELEASE SAVEPOINT vorel_statement"}}) {
            PGresult* res = PQprepare(conn, name, sql, 0, nullptr);
            const bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
            if (!ok) failure = failure_of(res, conn);
            PQclear(res);
            if (!ok) return false;
        }
        savepoints_epoch = epoch;
        return true;
    }
    // Outside a unit: a session the server closed is made again before anything runs on it.
    bool ready() { return still_there() || reconnect(); }
    // The streaming read's remaining rows are read into its own buffer: the session is free.
    void settle();
};

void ignore_notice(void*, const char*) {}

class PgPrepared final : public engine::Prepared {
public:
    PgPrepared(std::string sql_text, std::shared_ptr<Session> session, Translated tr)
        : Prepared(std::move(sql_text)), m_session(std::move(session)), m_translated(std::move(tr)) {}
    ~PgPrepared() override {
        reset();
        m_session->settle();
        if (!m_session->closing && m_session->alive() && m_epoch == m_session->epoch && !m_name.empty() &&
            PQtransactionStatus(m_session->conn) != PQTRANS_INERROR) {
            const std::string sql = "DEALLOCATE " + m_name;
            PQclear(PQexec(m_session->conn, sql.c_str()));
        }
    }

    // Prepares on the server (again after a new session); false with the session's failure.
    bool make() {
        Session& s = *m_session;
        s.settle();
        m_name = "vorel_" + std::to_string(++s.next_name);
        const bool unit = s.in_transaction();
        // A statement the server refuses to prepare would abort an open transaction.
        if (unit && !s.exec("SAVEPOINT vorel_statement")) return false;
        // A parameter whose type the server cannot infer from its place (`? IS NULL`) is
        // declared text, as the file would take it; the others stay untyped.
        std::vector<Oid> declared;
        bool ok = false;
        for (;;) {
            PGresult* res = PQprepare(s.conn, m_name.c_str(), m_translated.text.c_str(), int(declared.size()),
                                      declared.empty() ? nullptr : declared.data());
            ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
            const std::size_t untyped = ok ? 0 : indeterminate_parameter(res);
            if (!ok) s.failure = failure_of(res, s.conn);
            PQclear(res);
            if (ok || untyped == 0 || untyped > 65535 || (untyped <= declared.size() && declared[untyped - 1] != 0))
                break;
            if (unit && !s.exec("ROLLBACK TO SAVEPOINT vorel_statement")) break;
            if (declared.size() < untyped) declared.resize(untyped, 0);
            declared[untyped - 1] = oid_text;
        }
        PGresult* res = nullptr;
        if (ok) {
            res = PQdescribePrepared(s.conn, m_name.c_str());
            ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
            if (ok) {
                // Made again on a new session, the values bound before stay bound.
                if (m_params.size() != std::size_t(PQnparams(res))) m_params.assign(std::size_t(PQnparams(res)), Param{});
                const int n = PQnfields(res);
                m_columns.clear();
                m_names.clear();
                m_types.clear();
                for (int i = 0; i < n; ++i) {
                    m_names.emplace_back(PQfname(res, i));
                    m_types.push_back(PQftype(res, i));
                    m_columns.push_back(kind_of(PQftype(res, i), PQfmod(res, i)));
                }
            } else {
                s.failure = failure_of(res, s.conn);
            }
            PQclear(res);
        }
        if (unit) end_savepoint(ok);
        if (ok) m_epoch = s.epoch;
        return ok;
    }

    int parameter_count() const override { return int(m_params.size()); }
    bool writes() const override { return m_translated.writes; }
    bool stores() const override { return m_translated.stores; }
    bool bind(int index, const Value& v, bool, std::string& error) override {
        if (index < 0 || std::size_t(index) >= m_params.size()) {
            error = "column index out of range";
            return false;
        }
        Param& p = m_params[std::size_t(index)];
        p.null = false;
        switch (v.type()) {
        case Value::Type::Null:
            p.null = true;
            p.text.clear();
            break;
        case Value::Type::Text:
            if (v.text().find('\0') != std::string::npos) {
                error = "a text with a NUL character cannot be stored";
                return false;
            }
            p.text = v.text();
            break;
        case Value::Type::Integer:
            p.text = std::to_string(v.integer());
            break;
        case Value::Type::Double: {
            const double d = v.real();
            if (std::isnan(d)) {
                p.text = "NaN";
            } else if (std::isinf(d)) {
                p.text = d > 0 ? "Infinity" : "-Infinity";
            } else {
                // The shortest text that reads back as the same double: 0.145 is sent as
                // "0.145", so a numeric column rounds it as the file reads it.
                char buf[40];
                auto r = std::to_chars(buf, buf + sizeof buf, d);
                p.text.assign(buf, r.ptr);
            }
            break;
        }
        case Value::Type::DateTime:
            p.text = v.datetime().db_text();
            break;
        case Value::Type::Decimal:
            if (v.decimal().scale() < 0 || v.decimal().scale() > Decimal::max_scale) {
                error = "decimal value with scale " + std::to_string(v.decimal().scale()) + " cannot be stored";
                return false;
            }
            p.text = v.decimal().str();
            break;
        }
        return true;
    }
    void clear_bindings() override {
        for (Param& p : m_params) {
            p.null = true;
            p.text.clear();
        }
    }

    int step() override {
        if (!m_running) {
            const int rc = run();
            if (rc != engine::row) return rc;
            m_running = true;
        }
        while (m_next >= m_rows) {
            // The rows at hand are used up: the next come from the buffer or the server.
            clear_result();
            if (m_buffer) {
                m_result = m_buffer;
                m_buffer = nullptr;
            } else if (m_streaming) {
                m_result = receive();
            } else {
                break;
            }
            m_rows = m_result ? PQntuples(m_result) : 0;
        }
        if (m_next < m_rows) {
            m_current = m_next++;
            return engine::row;
        }
        m_running = false;
        if (m_failed) {
            // The run failed part-way (read ahead while another statement ran): reported here,
            // after the rows that came before it.
            m_failed = false;
            m_session->failure = m_failure;
            return m_failure.code;
        }
        return engine::done;
    }
    void reset() override {
        if (m_streaming) {
            // The rest of the run is read and dropped: the session is needed for the next one.
            const engine::Failure kept = m_session->failure;
            while (m_streaming) PQclear(receive());
            m_session->failure = kept;
        }
        clear_result();
        PQclear(m_buffer);
        m_buffer = nullptr;
        m_running = m_failed = false;
    }
    // Reads the rest of the streaming run into the buffer, so that the session is free and the
    // run continues from memory.
    void drain() {
        while (m_streaming) {
            PGresult* r = receive();
            if (!r) continue;
            const int n = PQntuples(r), fields = PQnfields(r);
            if (!m_buffer) m_buffer = PQcopyResult(r, PG_COPYRES_ATTRS);
            bool copied = m_buffer != nullptr;
            for (int row = 0; copied && row < n; ++row) {
                const int at = PQntuples(m_buffer);
                for (int f = 0; copied && f < fields; ++f)
                    copied = PQgetisnull(r, row, f) ? PQsetvalue(m_buffer, at, f, nullptr, -1)
                                                    : PQsetvalue(m_buffer, at, f, PQgetvalue(r, row, f),
                                                                 PQgetlength(r, row, f));
            }
            PQclear(r);
            if (!copied && !m_failed) {
                m_failed = true;
                m_failure = {"out of memory reading the rows", SQLITE_NOMEM, 0};
            }
        }
    }
    std::int64_t changes() const override { return m_changes; }

    int column_count() const override { return int(m_columns.size()); }
    std::string_view column_name(int index) const override {
        if (index < 0 || std::size_t(index) >= m_names.size()) return {};
        return m_names[std::size_t(index)];
    }
    DeclaredKind column_kind(int index) const override {
        if (index < 0 || std::size_t(index) >= m_columns.size()) return {};
        return m_columns[std::size_t(index)];
    }
    bool is_null(int index) const override { return !valid(index) || PQgetisnull(m_result, m_current, index); }
    std::string_view text(int index) const override {
        if (!valid(index)) return {};
        return std::string_view(PQgetvalue(m_result, m_current, index),
                                std::size_t(PQgetlength(m_result, m_current, index)));
    }
    std::int64_t integer(int index) const override {
        const Value v = column_value(index, ColumnKind::Integer, -1);
        return v.type() == Value::Type::Integer ? v.integer() : 0;
    }
    double real(int index) const override {
        const Value v = column_value(index, ColumnKind::Double, -1);
        return v.type() == Value::Type::Double ? v.real() : 0.0;
    }
    // As the server holds it, in the form that binds back equal: numeric as Decimal at its
    // places, timestamp as DateTime, integers, doubles, texts.
    Value raw_value(int index) const override {
        if (is_null(index)) return {};
        const Oid type = m_types[std::size_t(index)];
        if (type == oid_bool) return Value(static_cast<long long>(text(index) == "t"));
        const DeclaredKind k = m_columns[std::size_t(index)];
        if (k.kind == ColumnKind::Decimal) {
            Value d = column_value(index, ColumnKind::Decimal, -1);
            return d.is_null() ? Value(std::string(text(index))) : d;
        }
        if (k.kind == ColumnKind::Any || k.kind == ColumnKind::Text) return Value(std::string(text(index)));
        Value v = column_value(index, k.kind, k.scale);
        return v.is_null() ? Value(std::string(text(index))) : v;
    }
    Value column_value(int index, ColumnKind kind, int scale) const override {
        if (is_null(index)) return {};
        const std::string_view t = text(index);
        const Oid type = m_types[std::size_t(index)];
        const bool boolean = type == oid_bool;
        const bool datetime = type == oid_timestamp || type == oid_timestamptz || type == oid_date;
        switch (kind) {
        case ColumnKind::Any:
            return raw_value(index);
        case ColumnKind::Text:
            if (datetime) {
                // The file's form of a date-time, six places always.
                auto dt = DateTime::parse(t);
                if (dt) return Value(dt->db_text());
            }
            if (boolean) return Value(std::string(t == "t" ? "1" : "0"));
            return Value(std::string(t));
        case ColumnKind::Integer: {
            if (boolean) return Value(static_cast<long long>(t == "t"));
            std::int64_t i = 0;
            if (parse_integer(t, i)) return Value(static_cast<long long>(i));
            double d = 0;
            if (!parse_double(t, d) || !std::isfinite(d) || std::fabs(d) >= 9.2e18) return {};
            return Value(static_cast<long long>(d));
        }
        case ColumnKind::Double: {
            if (boolean) return Value(t == "t" ? 1.0 : 0.0);
            double d = 0;
            if (parse_double(t, d)) return Value(d);
            return {};
        }
        case ColumnKind::Decimal: {
            if (boolean) return integer_at_scale(t == "t", scale);
            if (type == oid_float4 || type == oid_float8) {
                double d = 0;
                if (!parse_double(t, d)) return {};
                return real_to_decimal(d, scale);
            }
            auto d = Decimal::parse(t);
            if (!d) return {};
            return decimal_at_scale(*d, scale);
        }
        case ColumnKind::DateTime: {
            auto dt = DateTime::parse(t);
            if (!dt) return {};
            return Value(*dt);
        }
        }
        return {};
    }

private:
    struct Param {
        bool null = true;
        std::string text;
    };

    // The n of "could not determine data type of parameter $n", else 0.
    static std::size_t indeterminate_parameter(const PGresult* res) {
        const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        const char* text = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        if (!state || !text || std::strcmp(state, "42P18") != 0) return 0;
        const char* dollar = std::strrchr(text, '$');
        return dollar ? std::size_t(std::strtoul(dollar + 1, nullptr, 10)) : 0;
    }

    static DeclaredKind kind_of(Oid type, int typmod) {
        switch (type) {
        case oid_numeric:
            if (typmod >= 4) return {ColumnKind::Decimal, (typmod - 4) & 0xffff};
            return {ColumnKind::Decimal, -1};
        case oid_timestamp:
        case oid_timestamptz:
        case oid_date:
            return {ColumnKind::DateTime, -1};
        case oid_varchar:
        case oid_text:
        case oid_bpchar:
        case oid_name:
            return {ColumnKind::Text, -1};
        case oid_int2:
        case oid_int4:
        case oid_int8:
        case oid_bool:
            return {ColumnKind::Integer, -1};
        case oid_float4:
        case oid_float8:
            return {ColumnKind::Double, -1};
        default:
            return {};
        }
    }

    bool valid(int index) const {
        return m_result && index >= 0 && index < PQnfields(m_result) && m_current < m_rows;
    }
    // The next rows of the streaming run (one row each in single-row mode), or null at its end:
    // then the stream is over (the savepoint of a unit kept or undone) and a failure is kept in
    // m_failure.
    PGresult* receive() {
        Session& s = *m_session;
        PGresult* r = s.conn ? PQgetResult(s.conn) : nullptr;
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_SINGLE_TUPLE) return r;
        const bool ok = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
        if (!ok) {
            s.failure = failure_of(r, s.conn);
            PQclear(r);
            r = nullptr;
        } else if (PQntuples(r) == 0) {
            PQclear(r);
            r = nullptr;
        }
        end_stream(ok);
        return r;
    }
    // After the run's last result: the rest of what was sent with it is read.
    void end_stream(bool ok) {
        Session& s = *m_session;
        m_streaming = false;
        s.streaming = nullptr;
        PGconn* c = s.conn;
        if (!c) ok = false;
        if (!m_stream_unit) {
            while (c && PQstatus(c) == CONNECTION_OK)
                if (PGresult* r = PQgetResult(c))
                    PQclear(r);
                else
                    break;
        } else if (c) {
            // The run's end, RELEASE, then the pipeline's end.
            PGresult* released = nullptr;
            for (int nulls = 0; PQstatus(c) == CONNECTION_OK && nulls < 3;) {
                PGresult* r = PQgetResult(c);
                if (!r) {
                    ++nulls;
                    continue;
                }
                if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                    PQclear(r);
                    break;
                }
                if (!released)
                    released = r;
                else
                    PQclear(r);
            }
            PQexitPipelineMode(c);
            if (ok && (!released || PQresultStatus(released) != PGRES_COMMAND_OK)) {
                s.failure = failure_of(released, c);
                ok = false;
            }
            PQclear(released);
            if (!ok) end_savepoint(false);
        }
        if (!ok) {
            m_failed = true;
            m_failure = s.failure;
        }
    }
    void clear_result() {
        PQclear(m_result);
        m_result = nullptr;
        m_rows = m_next = m_current = 0;
    }
    // Ends the statement's savepoint: kept when it succeeded, else undone alone; a failure that
    // cost the server the transaction (deadlock, serialization, lock timeout) ends it whole.
    void end_savepoint(bool ok) {
        Session& s = *m_session;
        if (!s.alive()) return;
        const engine::Failure kept = s.failure;
        if (ok) {
            if (!s.exec("RELEASE SAVEPOINT vorel_statement")) s.exec("ROLLBACK");
            return;
        }
        if (kept.code == SQLITE_BUSY || !s.exec("ROLLBACK TO SAVEPOINT vorel_statement; RELEASE SAVEPOINT vorel_statement"))
            s.exec("ROLLBACK");
        s.failure = kept;
    }
    // The statement between SAVEPOINT and RELEASE in one pipeline; each result null where the
    // server sent none (the connection was lost).
    void pipelined(const std::vector<const char*>& values, PGresult*& saved, PGresult*& res, PGresult*& released) {
        PGconn* c = m_session->conn;
        if (!m_session->savepoints_prepared()) return;
        if (!PQenterPipelineMode(c)) return;
        const bool sent = PQsendQueryPrepared(c, "vorel_savepoint", 0, nullptr, nullptr, nullptr, 0) &&
                          PQsendQueryPrepared(c, m_name.c_str(), int(values.size()), values.data(), nullptr,
                                              nullptr, 0) &&
                          PQsendQueryPrepared(c, "vorel_release", 0, nullptr, nullptr, nullptr, 0) &&
                          PQpipelineSync(c);
        PGresult** slots[] = {&saved, &res, &released};
        std::size_t query = 0;
        while (sent) {
            PGresult* r = PQgetResult(c);
            if (!r) {
                if (PQstatus(c) != CONNECTION_OK || ++query > 3) break;
                continue;
            }
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (query < 3 && !*slots[query])
                *slots[query] = r;
            else
                PQclear(r);
        }
        PQexitPipelineMode(c);
    }

    // A read's rows come one by one as the statement is stepped (single-row mode), so that
    // memory stays bounded however many there are; row() when it has started.
    int start_stream(const std::vector<const char*>& values) {
        Session& s = *m_session;
        PGconn* c = s.conn;
        const bool unit = s.in_transaction();
        m_changes = 0;
        if (!unit) {
            if (!PQsendQueryPrepared(c, m_name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0)) {
                s.failure = failure_of(nullptr, c);
                return s.failure.code;
            }
        } else {
            // SAVEPOINT, the statement and RELEASE in one round trip, as a statement of a unit.
            if (!s.savepoints_prepared()) return s.failure.code;
            if (!PQenterPipelineMode(c) ||
                !(PQsendQueryPrepared(c, "vorel_savepoint", 0, nullptr, nullptr, nullptr, 0) &&
                  PQsendQueryPrepared(c, m_name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0) &&
                  PQsendQueryPrepared(c, "vorel_release", 0, nullptr, nullptr, nullptr, 0) && PQpipelineSync(c))) {
                s.failure = failure_of(nullptr, c);
                PQexitPipelineMode(c);
                return s.failure.code;
            }
            PGresult* saved = PQgetResult(c);
            const bool saved_ok = saved && PQresultStatus(saved) == PGRES_COMMAND_OK;
            if (!saved_ok) s.failure = failure_of(saved, c);
            PQclear(saved);
            if (saved_ok) PQclear(PQgetResult(c));  // the null after SAVEPOINT's result
            if (!saved_ok) {
                // Nothing of the pipeline ran: read to its end.
                for (int nulls = 0; PQstatus(c) == CONNECTION_OK && nulls < 3;) {
                    PGresult* r = PQgetResult(c);
                    const bool sync = r && PQresultStatus(r) == PGRES_PIPELINE_SYNC;
                    nulls += r ? 0 : 1;
                    PQclear(r);
                    if (sync) break;
                }
                PQexitPipelineMode(c);
                return s.failure.code;
            }
        }
        PQsetSingleRowMode(c);  // when refused, the rows come at once: still right
        m_streaming = true;
        m_stream_unit = unit;
        m_failed = false;
        s.streaming = this;
        s.streaming_in_unit = unit;
        return engine::row;
    }

    int run() {
        Session& s = *m_session;
        if (!s.conn) {
            s.failure = {"not connected", SQLITE_MISUSE, 0};
            return SQLITE_MISUSE;
        }
        s.settle();
        if (m_epoch != s.epoch && s.alive() && !make()) return s.failure.code;
        std::vector<const char*> values(m_params.size());
        for (std::size_t i = 0; i < m_params.size(); ++i)
            values[i] = m_params[i].null ? nullptr : m_params[i].text.c_str();
        if (!m_translated.writes) return start_stream(values);
        PGresult* res = nullptr;
        if (s.in_transaction()) {
            // SAVEPOINT, the statement and RELEASE go to the server in one round trip.
            PGresult* saved = nullptr;
            PGresult* released = nullptr;
            pipelined(values, saved, res, released);
            const bool saved_ok = saved && PQresultStatus(saved) == PGRES_COMMAND_OK;
            const bool res_ok = res && (PQresultStatus(res) == PGRES_TUPLES_OK || PQresultStatus(res) == PGRES_COMMAND_OK);
            const bool released_ok = released && PQresultStatus(released) == PGRES_COMMAND_OK;
            if (!saved_ok || !res_ok || !released_ok) {
                s.failure = failure_of(!saved_ok ? saved : !res_ok ? res : released, s.conn);
                PQclear(saved);
                PQclear(res);
                PQclear(released);
                if (saved_ok) end_savepoint(false);
                return s.failure.code;
            }
            PQclear(saved);
            PQclear(released);
        } else {
            res = PQexecPrepared(s.conn, m_name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
            const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
            if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT) {
                // A COPY has no rows for a statement to step through: ended at once, the
                // session left ready for the next statement.
                PQclear(res);
                if (st == PGRES_COPY_IN) {
                    PQputCopyEnd(s.conn, "COPY is not run as a statement");
                } else {
                    char* buffer = nullptr;
                    while (PQgetCopyData(s.conn, &buffer, 0) > 0) PQfreemem(buffer);
                }
                while (PGresult* r = PQgetResult(s.conn)) PQclear(r);
                s.failure = {"COPY cannot run as a statement (the bulk paths run it)", SQLITE_MISUSE, 0};
                return s.failure.code;
            }
            if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
                s.failure = failure_of(res, s.conn);
                PQclear(res);
                return s.failure.code;
            }
        }
        m_result = res;
        m_rows = PQntuples(res);
        m_next = m_current = 0;
        const char* changed = PQcmdTuples(res);
        m_changes = changed && *changed ? std::atoll(changed) : 0;
        return engine::row;
    }

    std::shared_ptr<Session> m_session;
    Translated m_translated;
    std::string m_name;
    std::uint64_t m_epoch = 0;
    std::vector<Param> m_params;
    std::vector<DeclaredKind> m_columns;
    std::vector<Oid> m_types;
    std::vector<std::string> m_names;
    PGresult* m_result = nullptr;  // the rows at hand
    int m_rows = 0, m_next = 0, m_current = 0;
    std::int64_t m_changes = 0;
    bool m_running = false;      // a run has started and not ended
    bool m_streaming = false;    // its rows are still coming from the server
    bool m_stream_unit = false;  // it runs in a unit, between SAVEPOINT and RELEASE
    PGresult* m_buffer = nullptr;  // rows read ahead for it while the session was needed
    bool m_failed = false;         // the run ended with m_failure after the rows at hand
    engine::Failure m_failure;
};

void Session::settle() {
    if (streaming) streaming->drain();
}

class PgConnection final : public engine::Connection {
public:
    explicit PgConnection(std::shared_ptr<Session> s) : m_session(std::move(s)) {}
    ~PgConnection() override {
        PQfinish(m_session->conn);  // an open transaction ends with the session, not stored
        m_session->conn = nullptr;
    }

    Engine engine() const override { return Engine::PostgreSQL; }
    bool in_transaction() const override { return m_session->in_transaction(); }
    int begin() override { return command("BEGIN ISOLATION LEVEL READ COMMITTED"); }
    int commit() override {
        Session& s = *m_session;
        s.settle();
        PGresult* res = PQexec(s.conn, "COMMIT");
        const bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
        // COMMIT of a transaction the server had aborted answers ROLLBACK.
        const bool rolled_back = ok && std::strcmp(PQcmdStatus(res), "ROLLBACK") == 0;
        if (!ok) s.failure = failure_of(res, s.conn);
        PQclear(res);
        if (rolled_back) {
            s.failure = {"the server rolled the transaction back", SQLITE_ABORT, 0};
            return SQLITE_ABORT;
        }
        return ok ? SQLITE_OK : s.failure.code;
    }
    int rollback() override {
        if (!m_session->alive()) return SQLITE_OK;  // the server has ended the transaction
        return command("ROLLBACK");
    }
    const engine::Failure& failure() const override { return m_session->failure; }
    std::unique_ptr<engine::Prepared> prepare(std::string_view sql) override {
        Session& s = *m_session;
        bool blank = true;
        for (char c : sql)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';') blank = false;
        if (blank) {
            s.failure = {"empty statement", SQLITE_MISUSE, 0};
            return nullptr;
        }
        if (!s.in_transaction() && !s.ready()) return nullptr;
        Translated tr = translate(sql);
        if (tr.several) {
            s.failure = {"only one statement at a time", SQLITE_MISUSE, 0};
            return nullptr;
        }
        auto p = std::make_unique<PgPrepared>(std::string(sql), m_session, std::move(tr));
        if (!p->make()) return nullptr;
        return p;
    }
    bool ready() override { return m_session->ready(); }
    bool alive() override {
        if (m_session->still_there()) return true;
        m_session->failure = failure_of(nullptr, m_session->conn);
        m_session->failure.text += " before the commit was sent";
        return false;
    }
    void closing() override { m_session->closing = true; }
    void set_busy_timeout(int ms) override {
        m_session->busy_timeout_ms = ms;
        const std::string sql = "SET lock_timeout = '" + std::to_string(ms) + "ms'";
        m_session->exec(sql.c_str());
    }
    bool define_function(const engine::FunctionEntry&) override {
        m_session->failure = {"SQL functions of the program are not available on a database server", SQLITE_ERROR,
                              0};
        return false;
    }
    pg_conn* native_pg() const override {
        m_session->settle();  // the caller may send anything on it
        return m_session->conn;
    }

private:
    int command(const char* sql) { return m_session->exec(sql) ? SQLITE_OK : m_session->failure.code; }

    std::shared_ptr<Session> m_session;
};

}  // namespace

namespace engine {

std::unique_ptr<Connection> open_pg(const std::string& target, int busy_timeout_ms, Failure* failure) {
    std::string parse_error;
    if (!parse_server_target(target, &parse_error)) {
        failure->text = parse_error;
        failure->code = SQLITE_CANTOPEN;
        return nullptr;
    }
    const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {target.c_str(), "vorel", nullptr};
    auto session = std::make_shared<Session>();
    session->busy_timeout_ms = busy_timeout_ms;
    session->conn = PQconnectdbParams(keywords, values, 1);
    if (!session->conn || PQstatus(session->conn) != CONNECTION_OK) {
        failure->text = session->conn ? trimmed(PQerrorMessage(session->conn)) : "out of memory";
        failure->code = SQLITE_CANTOPEN;
        PQfinish(session->conn);
        return nullptr;
    }
    PQsetNoticeProcessor(session->conn, ignore_notice, nullptr);
    auto conn = std::make_unique<PgConnection>(session);
    if (!session->configure()) {
        *failure = session->failure;
        return nullptr;
    }
    return conn;
}

}  // namespace engine

}  // namespace rt
