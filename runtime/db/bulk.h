// Many rows into one table at once, passing over rows whose key is already stored: the restore.
//
// The file: one prepared INSERT … ON CONFLICT DO NOTHING per row. The server: the rows stream
// through COPY … FROM STDIN straight into the table; when a key clashes, into a temporary table
// of the target's column types, and one INSERT … SELECT … ON CONFLICT DO NOTHING, in their
// order, moves them over; when that refuses anything (a value the column cannot take, a null
// key), the rows go again one by one, so the refusal names its row and carries the engine's own
// reason, as on the file.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/db/transaction.h"

namespace rt {

struct BulkRows {
    std::string_view table;
    std::span<const std::string> columns;  // names in the table
    std::size_t count = 0;
    // The value of a row (from 0) and column (an index into `columns`); it must stay valid
    // until the next call.
    std::function<const Value&(std::size_t row, std::size_t column)> value;
};

// Inserts the rows in the caller's unit of work (with auto-commit off nothing is committed here;
// the server's COPY path needs it off and otherwise goes row by row). 1: done, `stored` rows
// stored (the others clashed with a stored key or an earlier row of the same key); -1: refused,
// the transaction's SQLCode and SQLErrText say why and `failed_row` is the row (from 1) where
// known, else 0. The caller rolls back on -1.
int insert_new_rows(Transaction& db, const BulkRows& rows, long& stored, long& failed_row);

}  // namespace rt
