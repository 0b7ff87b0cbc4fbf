// Reading and writing the database: the SELECT built from the definition, Retrieve, and
// Update (deletes, updates and inserts by key, each statement prepared once per Update).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

#include "runtime/db/bulk.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/dw_internal.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace rt {

namespace {

// One '?' of the generated WHERE: an argument (by its index) or a constant.
struct BindSlot {
    int argument = -1;
    Value constant;
};

void where_sql(const dw::Definition& def, const dw::Where& w, std::string& sql,
               std::vector<BindSlot>& slots) {
    using Op = dw::Where::Op;
    switch (w.op) {
    case Op::None: return;
    case Op::Column: sql += quoted_identifier(w.name); return;
    case Op::Argument: {
        int index = -1;
        for (std::size_t i = 0; i < def.arguments.size(); ++i)
            if (dw::same_name(def.arguments[i].name, w.name)) index = int(i);
        sql += '?';
        slots.push_back({index, {}});
        return;
    }
    case Op::Constant:
        sql += '?';
        slots.push_back({-1, w.constant});
        return;
    case Op::Eq: case Op::Ge: case Op::Le: case Op::Lt: case Op::Like: {
        const char* op = w.op == Op::Eq ? " = " : w.op == Op::Ge ? " >= " : w.op == Op::Le ? " <= "
                         : w.op == Op::Lt ? " < " : " LIKE ";
        sql += '(';
        where_sql(def, w.children[0], sql, slots);
        sql += op;
        where_sql(def, w.children[1], sql, slots);
        sql += ')';
        return;
    }
    case Op::And: case Op::Or: {
        sql += '(';
        for (std::size_t i = 0; i < w.children.size(); ++i) {
            if (i) sql += w.op == Op::And ? " AND " : " OR ";
            where_sql(def, w.children[i], sql, slots);
        }
        sql += ')';
        return;
    }
    }
}

// A retrieval argument brought to its declared type; null when it cannot be.
Value argument_value(dw::ArgType type, const Value& v) {
    if (v.is_null()) return v;
    switch (type) {
    case dw::ArgType::Text: return v.is_text() ? v : Value(v.to_text());
    case dw::ArgType::Date:
    case dw::ArgType::DateTime: {
        std::optional<DateTime> d;
        if (v.type() == Value::Type::DateTime) d = v.datetime();
        else if (v.is_text()) d = DateTime::parse(trim(v.text()));
        if (!d) return {};
        return Value(type == dw::ArgType::Date ? d->date() : *d);
    }
    case dw::ArgType::Number:
        if (v.type() == Value::Type::Integer || v.type() == Value::Type::Double) return v;
        if (v.type() == Value::Type::Decimal) return Value(v.decimal().to_double());
        return Value(v.to_double());
    case dw::ArgType::Decimal:
        if (v.type() == Value::Type::Decimal || v.type() == Value::Type::Integer) return v;
        if (v.type() == Value::Type::Double) return real_to_decimal(v.real(), -1);
        return Value(v.to_decimal(6));
    }
    return v;
}

// The columns an insert writes: the key and the updatable ones that are in the table, in data
// order.
std::vector<int> insert_columns(const dw::Definition& def) {
    auto named = [](const std::vector<std::string>& names, const std::string& column) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return dw::same_name(n, column); });
    };
    std::vector<int> cols;
    for (std::size_t c = 0; c < def.columns.size(); ++c) {
        const dw::Column& col = def.columns[c];
        if (!col.external && (named(def.update.keys, col.name) || named(def.update.updatable, col.name)))
            cols.push_back(int(c));
    }
    return cols;
}

std::string insert_sql(const dw::Definition& def, const std::vector<int>& cols) {
    std::string sql = "INSERT INTO " + quoted_identifier(def.update.table) + " (";
    std::string values;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) { sql += ", "; values += ", "; }
        sql += quoted_identifier(def.columns[std::size_t(cols[i])].name);
        values += '?';
    }
    return sql + ") VALUES (" + values + ")";
}

ColumnKind read_kind(const dw::ColumnType& t) {
    switch (t.kind) {
    case dw::ColKind::Char: return ColumnKind::Text;
    case dw::ColKind::Decimal: return ColumnKind::Decimal;
    case dw::ColKind::DateTime: return ColumnKind::DateTime;
    case dw::ColKind::Number: return ColumnKind::Any;
    }
    return ColumnKind::Any;
}

// Whether a decimal read binds back as the number stored: an integral one as that integer, any
// other as the double of its digits (as the statement binds it).
bool binds_as_stored(const Decimal& read, const Value& stored) {
    if (stored.type() == Value::Type::Integer) return read == Decimal::from_int(stored.integer());
    if (stored.type() != Value::Type::Double) return false;
    static constexpr double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    std::int64_t m = read.mantissa();
    int scale = read.scale();
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    if (scale <= 0 || scale >= int(std::size(pow10))) return false;
    return double(m) / pow10[scale] == stored.real();
}

}  // namespace

int DataWindow::raise_dberror(int code, const std::string& text, const std::string& sql,
                              Buffer buffer, long row) {
    int rc = dberror ? dberror(code, text, sql, buffer, row) : 0;
    if (rc != 1)
        ui::MessageBox("出错信息", "数据库操作失败！\r\n\r\n" + db_failure_wording(code, text),
                       ui::Icon::Stop, ui::Buttons::OK, 1);
    return rc;
}

std::string DataWindow::changed_row_text(long row, const Row& r, Buffer buffer) const {
    const auto& def = *m_def;
    // Each key column by its heading (the text object <column>_t, without a trailing colon)
    // and its value as read.
    std::string keys;
    for (const auto& k : def.update.keys) {
        const int c = def.column_index(k);
        if (c < 0) continue;
        std::string label = def.columns[std::size_t(c)].name;
        for (const auto& t : def.texts)
            if (dw::same_name(t.name, label + "_t")) {
                std::string h = trim(t.text);
                for (std::string_view colon : {"：", ":"})
                    if (h.size() > colon.size() && h.compare(h.size() - colon.size(), colon.size(), colon) == 0)
                        h.resize(h.size() - colon.size());
                if (!h.empty()) label = h;
            }
        const Value& v = r.change && !r.change->original.empty() ? r.change->original[std::size_t(c)]
                                                                  : r.values[std::size_t(c)];
        if (!keys.empty()) keys += "，";
        keys += label + " " + (v.is_null() ? std::string("（空）") : v.to_text());
    }
    // A deleted row is no longer on the page: its key alone names it.
    const std::string which = buffer == Buffer::Delete ? "要删除的记录" : "第 " + std::to_string(row) + " 行";
    return which + "（" + keys + "）在读出之后已被其他工作站修改或删除";
}

long DataWindow::Retrieve(std::vector<Value> args) {
    if (!m_def) return -1;
    const auto& def = *m_def;
    clear_rows();
    if (def.table.empty() || !m_trans) {
        notify();
        return -1;
    }
    // The SELECT and its bind slots. External columns are not in the table: the SELECT leaves
    // them out and every row holds null there.
    std::vector<BindSlot> slots;
    std::vector<int> read;  // per selected column, its data index
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (def.columns[i].external) continue;
        if (!read.empty()) sql += ", ";
        sql += quoted_identifier(def.columns[i].name);
        read.push_back(int(i));
    }
    sql += " FROM " + quoted_identifier(def.table);
    if (!def.where.empty()) {
        sql += " WHERE ";
        where_sql(def, def.where, sql, slots);
    }
    // The definition's order, null first as the embedded database sorts ascending and texts by
    // their code points, as it does, whatever collation the server's database has; then, and
    // without an order alone, the order the rows were stored in (the file's rowid, the server
    // tables' rowid column), so that both engines give the rows in the same order.
    sql += " ORDER BY ";
    for (const std::string& name : def.order) {
        const dw::Column* c = def.column(name);
        sql += quoted_identifier(name);
        if (c && c->type.kind == dw::ColKind::Char && m_trans->engine() == Engine::PostgreSQL)
            sql += " COLLATE ucs_basic";
        sql += " NULLS FIRST, ";
    }
    sql += "rowid";
    m_select_sql = sql;

    Statement stmt = m_trans->prepare(sql);
    if (!stmt) {
        raise_dberror(m_trans->sql_db_code(), m_trans->sql_err_text(), sql, Buffer::Primary, 0);
        notify();
        return -1;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& s = slots[i];
        if (s.argument < 0) {
            stmt.bind(int(i), s.constant);
        } else {
            const auto& a = def.arguments[std::size_t(s.argument)];
            Value v = std::size_t(s.argument) < args.size() ? args[std::size_t(s.argument)] : Value();
            stmt.bind(int(i), argument_value(a.type, v));
        }
    }

    const std::size_t n = def.columns.size();
    std::vector<ColumnKind> kinds(n);
    std::vector<int> scales(n);
    for (std::size_t c = 0; c < n; ++c) {
        kinds[c] = read_kind(def.columns[c].type);
        scales[c] = def.columns[c].type.kind == dw::ColKind::Decimal ? def.columns[c].type.scale : -1;
    }
    // The columns read as decimals or date-times may hold a value in another type or form (a
    // REAL with more places, a date-time without microseconds, a text that is no number, written
    // by another program): the row keeps those as stored, for the compares of Update. Texts
    // and untyped columns are read as stored.
    std::vector<std::size_t> converted;  // selected columns, by their place in the SELECT
    for (std::size_t s = 0; s < read.size(); ++s)
        if (kinds[std::size_t(read[s])] == ColumnKind::Decimal ||
            kinds[std::size_t(read[s])] == ColumnKind::DateTime)
            converted.push_back(s);
    int rc;
    std::vector<Value> values;
    std::vector<Value> stored;
    while ((rc = stmt.step()) == 0) {
        values.assign(n, Value());
        for (std::size_t s = 0; s < read.size(); ++s) {
            const auto c = std::size_t(read[s]);
            values[c] = stmt.column_value(int(s), kinds[c], scales[c]);
        }
        Row r;
        for (std::size_t s : converted) {
            if (stmt.is_null(int(s))) continue;
            const auto c = std::size_t(read[s]);
            const Value& v = values[c];
            const bool same = v.is_null() ? false
                              : v.type() == Value::Type::DateTime
                                  ? v.datetime().is_db_text(stmt.text(int(s)))
                                  : v.type() == Value::Type::Decimal &&
                                        binds_as_stored(v.decimal(), stmt.raw_value(int(s)));
            if (same) continue;
            if (stored.empty()) stored.assign(n, Value());
            stored[c] = stmt.raw_value(int(s));
        }
        if (!stored.empty()) r.stored = std::make_unique<dw::RowValues>(std::move(stored));
        stored.clear();
        r.values = dw::RowValues(std::move(values));
        m_rows.push_back(std::move(r));
    }
    if (rc != 100) {
        std::string text = m_trans->sql_err_text();
        int code = m_trans->sql_db_code();
        clear_rows();
        raise_dberror(code, text, sql, Buffer::Primary, 0);
        notify();
        return -1;
    }
    if (!m_rows.empty()) m_row = 1;
    if (m_sort_valid && !m_sort.empty()) Sort();
    load_edit();
    rows_arrived();
    clamp_scroll();
    notify();
    return RowCount();
}

int DataWindow::Update(bool accept, bool reset_flags) {
    if (!m_def) return -1;
    const auto& def = *m_def;
    const auto& up = def.update;
    if (up.table.empty() || !m_trans) {
        raise_dberror(-1, up.table.empty() ? "数据窗口不能更新（没有更新表）" : "没有连接数据库",
                      "", Buffer::Primary, 0);
        return -1;
    }
    if (accept && AcceptText() == -1) return -1;

    const std::size_t n = def.columns.size();
    std::vector<int> keys;        // data indexes, 0-based
    std::vector<bool> updatable(n, false);
    for (const auto& k : up.keys) keys.push_back(def.column_index(k));
    for (const auto& u : up.updatable) updatable[std::size_t(def.column_index(u))] = true;
    // External columns are never written (validate keeps them out of keys and updatable; this
    // holds whatever the definition says).
    for (std::size_t c = 0; c < n; ++c)
        if (def.columns[c].external) updatable[c] = false;
    const std::vector<int> insert_cols = insert_columns(def);
    // The text columns with a width among them: the only ones the width check looks at.
    std::vector<int> insert_widths;
    for (int c : insert_cols)
        if (def.columns[std::size_t(c)].type.kind == dw::ColKind::Char &&
            def.columns[std::size_t(c)].type.width > 0)
            insert_widths.push_back(c);

    // Which columns an update of the row sets: its modified updatable ones.
    auto set_columns = [&](const Row& r) {
        std::vector<bool> mask(n, false);
        if (r.change)
            for (std::size_t c = 0; c < n; ++c) mask[c] = r.change->modified[c] && updatable[c];
        return mask;
    };

    // A new row whose only changes are in external columns holds nothing for the table: it
    // writes nothing (as a changed row whose changes are all external). A new row without
    // column flags (its status set, copied or imported) is written as always.
    auto inserted = [&](const Row& r) {
        if (r.status != ItemStatus::NewModified) return false;
        if (!r.change) return true;
        bool any = false;
        for (std::size_t c = 0; c < n; ++c) {
            if (!r.change->modified[c]) continue;
            if (!def.columns[c].external) return true;
            any = true;
        }
        return !any;
    };

    // Width check of every text to be written, before any statement runs.
    auto check_width = [&](const Row& r, std::size_t c) -> std::string {
        const auto& col = def.columns[c];
        if (col.type.kind != dw::ColKind::Char) return "";
        const Value& v = r.values[c];
        if (!v.is_text()) return "";
        // The tables are plain SQL: this is where the width rule holds. A text of ASCII only is
        // as long in GBK; any other is measured, which also finds a character GBK lacks.
        if (col.type.width <= 0) return "";
        const std::string& t = v.text();
        if (std::all_of(t.begin(), t.end(), [](char ch) { return (unsigned char)ch < 0x80; }) &&
            t.size() <= std::size_t(col.type.width))
            return "";
        auto len = gbk_len(t);
        if (!len) return "列 " + col.name + " 的值含有GBK字符集以外的字符";
        if (col.type.width > 0 && *len > std::size_t(col.type.width))
            return "列 " + col.name + " 的值太长：" + std::to_string(*len) + " 字节，最多 " +
                   std::to_string(col.type.width) + " 字节";
        return "";
    };
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        std::string err;
        if (inserted(r)) {
            for (int c : insert_widths)
                if (err = check_width(r, std::size_t(c)); !err.empty()) break;
        } else if (r.status == ItemStatus::DataModified) {
            auto mask = set_columns(r);
            for (std::size_t c = 0; c < n && err.empty(); ++c)
                if (mask[c]) err = check_width(r, c);
        }
        if (!err.empty()) {
            raise_dberror(-1, err + "（第 " + std::to_string(i + 1) + " 行）", "", Buffer::Primary,
                          long(i) + 1);
            return -1;
        }
    }

    // A row is found by its original key and, as it was read, by its original values of the
    // columns this save changes ("key and modified columns"): what another workstation changed
    // in those columns since is never overwritten, and a statement that finds no row fails.
    auto key_where = [&] {
        std::string where = " WHERE ";
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (k) where += " AND ";
            where += quoted_identifier(def.columns[std::size_t(keys[k])].name) + " = ?";
        }
        return where;
    };
    std::vector<bool> is_key(n, false);
    for (int k : keys) is_key[std::size_t(k)] = true;
    // The columns compared beside the key: the modified updatable ones (null-safe).
    auto compared = [&](const std::vector<bool>& mask) {
        std::string where = key_where();
        for (std::size_t c = 0; c < n; ++c)
            if (mask[c] && !is_key[c]) where += " AND " + quoted_identifier(def.columns[c].name) + " IS NOT DISTINCT FROM ?";
        return where;
    };
    // The original as the database holds it: its stored form where that differs from the value
    // read, else the value read.
    auto original_of = [](const Row& r, std::size_t c) -> const Value& {
        if (r.stored)
            if (const Value& s = (*r.stored)[c]; !s.is_null()) return s;
        if (r.change && !r.change->original.empty()) return r.change->original[c];
        return r.values[c];
    };
    auto bind_where = [&](Statement& st, int p, const Row& r, const std::vector<bool>& mask) {
        for (int k : keys) st.bind_borrowed(p++, original_of(r, std::size_t(k)));
        for (std::size_t c = 0; c < n; ++c)
            if (mask[c] && !is_key[c]) st.bind_borrowed(p++, original_of(r, c));
    };
    auto fail = [&](Statement& st, Buffer buffer, long row) {
        raise_dberror(m_trans->sql_db_code() ? m_trans->sql_db_code() : -1,
                      m_trans->sql_err_text(), st ? st.sql() : std::string(), buffer, row);
        return -1;
    };
    // A statement that found no row: the row was changed or deleted since it was read.
    auto changed = [&](Statement& st, Buffer buffer, long row, const Row& r) {
        raise_dberror(row_changed_code, changed_row_text(row, r, buffer), st.sql(), buffer, row);
        return -1;
    };

    // Deletes by the original key and the original values of every updatable column: a row
    // that another workstation changed in any of them since it was read is not deleted.
    if (!m_deleted.empty()) {
        Statement st = m_trans->prepare("DELETE FROM " + quoted_identifier(up.table) + compared(updatable));
        if (!st) return fail(st, Buffer::Delete, 1);
        for (std::size_t i = 0; i < m_deleted.size(); ++i) {
            const Row& r = m_deleted[i];
            bind_where(st, 0, r, updatable);
            if (st.run() != 0) return fail(st, Buffer::Delete, long(i) + 1);
            if (m_trans->sql_nrows() == 0) return changed(st, Buffer::Delete, long(i) + 1, r);
        }
    }

    // Updates by the original key; one statement per set of changed columns.
    std::map<std::vector<bool>, Statement> updates;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        if (r.status != ItemStatus::DataModified) continue;
        auto mask = set_columns(r);
        if (std::find(mask.begin(), mask.end(), true) == mask.end()) continue;
        auto it = updates.find(mask);
        if (it == updates.end()) {
            std::string sql = "UPDATE " + quoted_identifier(up.table) + " SET ";
            bool first = true;
            for (std::size_t c = 0; c < n; ++c) {
                if (!mask[c]) continue;
                if (!first) sql += ", ";
                first = false;
                sql += quoted_identifier(def.columns[c].name) + " = ?";
            }
            sql += compared(mask);
            Statement st = m_trans->prepare(sql);
            if (!st) return fail(st, Buffer::Primary, long(i) + 1);
            it = updates.emplace(mask, std::move(st)).first;
        }
        Statement& st = it->second;
        int p = 0;
        for (std::size_t c = 0; c < n; ++c)
            if (mask[c]) st.bind_borrowed(p++, r.values[c]);
        bind_where(st, p, r, mask);
        if (st.run() != 0) return fail(st, Buffer::Primary, long(i) + 1);
        if (m_trans->sql_nrows() == 0) return changed(st, Buffer::Primary, long(i) + 1, r);
    }

    // Inserts of the new rows that hold data.
    bool any_insert = std::any_of(m_rows.begin(), m_rows.end(), inserted);
    if (any_insert) {
        Statement st = m_trans->prepare(insert_sql(def, insert_cols));
        if (!st) return fail(st, Buffer::Primary, 1);
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Row& r = m_rows[i];
            if (!inserted(r)) continue;
            for (std::size_t p = 0; p < insert_cols.size(); ++p)
                st.bind_borrowed(int(p), r.values[std::size_t(insert_cols[p])]);
            if (st.run() != 0) return fail(st, Buffer::Primary, long(i) + 1);
        }
    }

    if (reset_flags) {
        // A new row that wrote nothing (only external changes) is still not in the table: it
        // stays new, so that a later change of its columns inserts it.
        std::vector<bool> unwritten(m_rows.size(), false);
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            unwritten[i] = m_rows[i].status == ItemStatus::NewModified && !inserted(m_rows[i]);
        ResetUpdate();
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (unwritten[i]) m_rows[i].status = ItemStatus::New;
    }
    return 1;
}

int DataWindow::InsertRows(long& stored, long& failed_row) {
    stored = 0;
    failed_row = 0;
    if (!m_def || !m_trans || m_def->update.table.empty()) return -1;
    const auto& def = *m_def;
    const std::vector<int> cols = insert_columns(def);
    std::vector<std::string> names;
    for (int c : cols) names.push_back(def.columns[std::size_t(c)].name);
    BulkRows rows{def.update.table, names, m_rows.size(),
                  [&](std::size_t r, std::size_t c) -> const Value& { return m_rows[r].values[std::size_t(cols[c])]; }};
    return insert_new_rows(*m_trans, rows, stored, failed_row);
}

}  // namespace rt
