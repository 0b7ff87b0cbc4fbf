// The clerk's words for why a database operation failed, for every failure box.
//
// A transaction reports a failure as an extended result code in SQLite's numbering (every engine
// maps its errors onto those numbers) and the engine's text, which is English. failure_reason
// turns them into one Chinese sentence: another workstation is saving (busy, locked), the disk
// is full, the row was changed elsewhere, a duplicate key, the file cannot be written (read-only,
// I/O error), the database is damaged, the connection to the server was lost. A failure the
// program words itself (Chinese already) is kept as it is; an unknown one gives its code.
#pragma once

#include <string>
#include <string_view>

#include "runtime/db/transaction.h"

namespace rt {
class Transaction;
}

namespace host {

// The data window's code for a row no longer as read (rt::DataWindow::row_changed_code).
inline constexpr int row_changed_failure = -2;
// The code the server engine gives for a connection to its server that was lost, and the one a
// write gets when the database file was moved or replaced under the program.
inline constexpr int connection_lost_failure = rt::sql_connection_lost_code;
inline constexpr int database_replaced_failure = rt::sql_database_replaced_code;

// `db_code`: the extended result code (sql_db_code(), a data window's dberror code, -1 for a
// failure of the program's own); `text`: the engine's or the program's text for it.
std::string failure_reason(int db_code, std::string_view text);
// The last failure of `t`, with the system's error number where the engine had one (a full disk
// behind an I/O error).
std::string failure_reason(const rt::Transaction& t);

}  // namespace host
