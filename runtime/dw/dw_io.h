// Text export and import of a data window: tab-separated, one row per line, no heading, every
// column of the definition in data order, GBK on disk. The form is exact: what SaveAs writes,
// ImportFile reads back to the same values (null distinct from the empty text, date-times to the
// microsecond, decimals at their scale). README-io.md in this folder describes the form.
//
// File names may use '\' as the folder separator, as the windows build them; it is taken as '/'.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace rt {
class DataWindow;
}

namespace rt::dw {

// Results of ImportFile: the number of rows read (> 0), or one of these.
namespace import_result {
constexpr int too_many_rows = 0;      // more data lines than ImportOptions::max_rows
constexpr int no_rows = -1;           // the file holds only empty lines
constexpr int empty_file = -2;        // zero bytes
constexpr int invalid_argument = -3;  // no file name, or no definition bound
constexpr int invalid_input = -4;     // a line with the wrong number of fields, a bad escape, a
                                      // value its column cannot hold
constexpr int cannot_open = -5;
constexpr int cannot_close = -6;
constexpr int read_error = -7;        // reading failed (a folder, an I/O error)
constexpr int not_text = -8;          // NUL bytes, or bytes that are neither GBK nor UTF-8
constexpr int cancelled = -9;         // ImportOptions::progress said stop
constexpr int unsupported = -10;      // a text in another encoding (byte-order mark, UTF-8)
constexpr int other = -11;            // anything else (out of memory, a row the control refused)
}  // namespace import_result

struct ImportOptions {
    // The largest number of data lines accepted; more give import_result::too_many_rows.
    std::size_t max_rows = 1'000'000;
    // Called after the file has been read and checked, with the number of rows parsed and the
    // total, at least once before any row is added (and every 1000 rows). Returning false stops
    // the import: nothing is added and the result is import_result::cancelled.
    std::function<bool(std::size_t parsed, std::size_t total)> progress;
};

// Writes the rows of the primary buffer, in their current order, to `path`, replacing the file
// at once (a temporary file in the same folder, flushed, then renamed over it). 1 on success;
// -1 when no definition is bound, a text cannot be encoded in GBK or the file cannot be written
// (no file is left behind then, and an existing file is unchanged).
int SaveAs(const DataWindow& dw, const std::string& path);

// Reads a file that SaveAs wrote (or one of the same form) and appends its rows to the primary
// buffer as new-modified rows, without events. All or nothing: on any failure no row is added.
// The number of rows added, or an import_result code.
int ImportFile(DataWindow& dw, const std::string& path, const ImportOptions& options = {});

}  // namespace rt::dw
