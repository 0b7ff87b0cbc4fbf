// The tables of the system and their creation.
//
// Eight tables hold the system's state (invoices, number ranges, users, sellers and four
// lookup lists); a ninth, VORELLOG, is the host's operation log. The catalogue below is the
// one description of them: the DDL, the check of an existing database and every caller that
// needs a column's type, width, scale or key flag are made from it.
//
// Table names are upper case, column names lower case; lookups ignore case. Types:
//  - Char: text of at most `width` GBK bytes, declared CHAR(n). The DDL is plain SQL, so that the
//    stock sqlite3 tool can check, dump and reload the file; vorel's own writes check the width
//    (the data window before it binds, the restore before it stores).
//  - DateTime: DATETIME, stored as "YYYY-MM-DD HH:MM:SS.ffffff".
//  - Decimal: DECIMAL(15,s), exact at scale s (see runtime/db/transaction.h).
//  - Text: unbounded text (the password verifier, the log's texts).
//  - Integer: the log's row id.
// Key columns are NOT NULL and form the primary key; every other column is nullable and no
// column has a default.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/db/transaction.h"

namespace schema {

enum class Type { Char, DateTime, Decimal, Text, Integer };

struct Column {
    std::string_view name;
    Type type;
    int width = 0;  // Char: GBK bytes
    int scale = 0;  // Decimal: places after the point
    bool key = false;

    // How runtime/db reads and binds it.
    rt::ColumnKind kind() const;
    // "CHAR(16)", "DATETIME", "DECIMAL(15,2)", "TEXT", "INTEGER".
    std::string declared_type() const;
};

struct Table {
    std::string_view name;
    std::span<const Column> columns;

    const Column* find(std::string_view column) const;  // case-insensitive
    int index_of(std::string_view column) const;        // -1 when absent
};

// The invoice table and the host's log table by name.
inline constexpr std::string_view invoice_table = "BDVORELTYFP";
inline constexpr std::string_view log_table = "VORELLOG";

// The eight tables of the system, in the order of their description.
std::span<const Table> system_tables();
// The eight and the log table.
std::span<const Table> all_tables();

// Case-insensitive lookups; null when unknown.
const Table* find_table(std::string_view name);
const Column* find_column(std::string_view table, std::string_view column);

// CREATE TABLE statement of one table.
std::string create_sql(const Table& table);

// An index of a system table: its name (upper case) and its columns, comma-separated.
struct Index {
    std::string_view name;
    std::string_view table;
    std::string_view columns;
};
// The indexes every database gets: the invoice table's on kprq, on (tpdm, tphm) and on
// (jdhm, jddm) without case.
std::span<const Index> indexes();
// CREATE INDEX IF NOT EXISTS statement of one index.
std::string create_sql(const Index& index);

// On a database without tables: creates all nine and the indexes in one transaction. On any
// other: checks that each of the eight tables exists with all its columns and its primary key
// (the key columns of the catalogue, in any order); a missing log table and missing indexes
// (looked up by name) are created, and a table of an earlier version whose DDL calls the width
// function vorel_fits is rebuilt without those checks, keeping every row, its other columns and
// its indexes; all of it in one transaction. On failure returns false and `error` names every
// missing table, column and key (or the database's error), and nothing is changed. Leaves the
// transaction's auto-commit setting as it was.
bool create_or_check(rt::Transaction& db, std::string* error = nullptr);

}  // namespace schema
