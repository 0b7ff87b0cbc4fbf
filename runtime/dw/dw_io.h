// Text export and import of a data window: tab-separated, one row per line, no heading, every
// column of the definition in data order, GBK on disk. The form is exact: what SaveAs writes,
// ImportFile reads back to the same values (null distinct from the empty text, date-times to the
// microsecond, decimals at their scale). README-io.md in this folder describes the form.
//
// File names are used as given: a '\' is part of a name, as the file system takes it.
// Both only ever read or replace regular files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "runtime/text/value.h"

namespace rt {
class DataWindow;
}

namespace rt::dw {

// Results of ImportFile: the number of rows read (> 0), or one of these.
namespace import_result {
constexpr int too_many_rows = 0;      // more data lines than ImportOptions::max_rows, or a file
                                      // larger than that many lines can be
constexpr int no_rows = -1;           // the file holds only empty lines
constexpr int empty_file = -2;        // zero bytes
constexpr int invalid_argument = -3;  // no file name, or no definition bound
constexpr int invalid_input = -4;     // a line with the wrong number of fields, a bad escape, a
                                      // value its column cannot hold, a row check that failed
constexpr int cannot_open = -5;
constexpr int cannot_close = -6;
constexpr int read_error = -7;        // reading failed (a folder, an I/O error)
constexpr int not_text = -8;          // NUL bytes, bytes that are neither GBK nor UTF-8, or no
                                      // regular file (a pipe, a device)
constexpr int cancelled = -9;         // ImportOptions::progress said stop
constexpr int unsupported = -10;      // a text in another encoding (byte-order mark, UTF-8)
constexpr int other = -11;            // anything else (out of memory, a row the control refused)
}  // namespace import_result

// Where and why a read or a write failed, in words for the operator.
struct IoProblem {
    std::size_t line = 0;  // line of the file, from 1; 0 when the failure is not about a line
    int column = 0;        // field of that line, from 1; 0 when not about a field
    std::string reason;    // empty when there is nothing to add to the result code
};

struct ImportOptions {
    // The largest number of data lines accepted; more give import_result::too_many_rows.
    std::size_t max_rows = 1'000'000;
    // Called every 1000 rows while the file is read (total 0: not known yet) and once after the
    // whole file was read and checked (total = the rows parsed), before any row is added.
    // Returning false stops the import: nothing is added and the result is
    // import_result::cancelled.
    std::function<bool(std::size_t parsed, std::size_t total)> progress;
    // A further check of every row once its fields were read (values in data order): "" lets
    // it in; any other text refuses the file as invalid input with that reason, at the field
    // `column` (from 1) that the check sets.
    std::function<std::string(const std::vector<Value>& values, int& column)> check_row;
    // Columns (from 1, in data order) that together identify a row: a line whose values there
    // equal an earlier line's refuses the file as invalid input, naming both lines, at the first
    // of these columns. Empty: no such check.
    std::vector<int> key;
    // Receives the line, field and reason of a failure when given.
    IoProblem* problem = nullptr;
};

// Writes the rows of the primary buffer, in their current order, to `path`, replacing the file
// at once (a temporary file in the same folder, written as the rows are encoded, flushed, then
// renamed over it). 1 on success; -1 when no definition is bound, `path` names something other
// than a regular file, a text cannot be encoded in GBK or the file cannot be written (no file is
// left behind then, an existing file is unchanged, and `problem` receives the reason).
int SaveAs(const DataWindow& dw, const std::string& path, IoProblem* problem = nullptr);

// Checks that ImportFile with `options` would read back what SaveAs writes of the primary
// buffer's rows, before any file is made: each row is encoded as SaveAs encodes it (GBK
// included) and read by the import's own rules (each value against its column, the line's
// length, ImportOptions::check_row and ImportOptions::key, ImportOptions::max_rows). 1 when every
// row passes; otherwise the import_result of the first refusal, with the row (as `line`), the
// field and the reason in ImportOptions::problem. ImportOptions::progress is not called.
int CheckReadBack(const DataWindow& dw, const ImportOptions& options);

// Reads a file that SaveAs wrote (or one of the same form) and appends its rows to the primary
// buffer as new-modified rows, without events. Every line is checked before the first row is
// added: the field count, the escapes, the encoding, each value against its column (type,
// places, digits, a text's GBK width against the column's width), ImportOptions::check_row and
// ImportOptions::key; a line longer than the columns allow is refused as soon as it is. All or
// nothing: on any failure no row is added. The number of rows added, or an import_result code.
int ImportFile(DataWindow& dw, const std::string& path, const ImportOptions& options = {});

}  // namespace rt::dw
