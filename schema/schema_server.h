// The tables on a PostgreSQL server: the same catalogue in the server's types, and its creation
// or check through the server's own catalogue.
//
// Names are lower case and unquoted. Types:
//  - Char: varchar(n). A text of n GBK bytes holds at most n characters, so the server never
//    refuses what vorel accepts; the byte width itself is vorel's check. Never char(n), whose
//    blank padding would change the stored texts.
//  - DateTime: timestamp(6) (without time zone).
//  - Decimal: numeric(15,s), exact.
//  - Text: text.
//  - Integer (the log's id): bigint, assigned by the server (an identity column).
// Every table also has `rowid`, a bigint the server assigns in the order rows are stored (an
// identity column): the file's rowid, by which the data windows give rows in stored order on
// both engines. It is never written by vorel.
#pragma once

#include <string>

#include "schema/schema.h"

namespace schema {

// The column of the stored order on the server.
inline constexpr std::string_view row_order_column = "rowid";

// "varchar(16)", "timestamp(6)", "numeric(15,2)", "text", "bigint".
std::string server_type(const Column& column);
// CREATE TABLE and CREATE INDEX IF NOT EXISTS statements of the server.
std::string server_create_sql(const Table& table);
std::string server_create_sql(const Index& index);

// create_or_check on a server connection: the same rules as on a file (see schema.h), read from
// information_schema and pg_catalog; a table without `rowid` gets it (numbered in the server's
// order of its rows), as a missing index is made. Besides a missing table, column or key it names a column
// whose type would change what is stored (char(n), a shorter varchar, a numeric of another
// scale, a timestamp with a time zone or another precision).
bool create_or_check_server(rt::Transaction& db, std::string* error);

}  // namespace schema
