// w_vorel_sjjh, "数据备份与恢复": selects invoices by issue-date range, code, number range and
// flag into a read-only grid, backs the grid's rows up into the text file fp_bfhf.txt in a
// chosen folder, and restores such a file: the whole file is checked first, then its rows are
// shown and inserted in one transaction, rows whose key is already stored being passed over;
// any other failure restores nothing.
#pragma once

#include <string>
#include <vector>

#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/dw_io.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace list_export {

inline constexpr const char* backup_file_name = "fp_bfhf.txt";

// The reason text of a failed import result r (r < 1); "" for any other failure.
std::string import_reason(int r);

// The rules of a backup line beyond its columns' types and widths (ImportOptions::check_row):
// code and number present, without blanks or control characters; the flag "0", "1" or "2";
// no control character in any text but TAB, CR and LF; kpsj present and kprq midnight of its
// day. "" when the row passes.
std::string check_backup_row(const std::vector<rt::Value>& values, int& column);

// The import options of a backup file (check_backup_row, the invoice's code and number as the
// key), reporting into `problem`: the restore reads a file by them, and the backup checks its
// rows by them before it writes.
rt::dw::ImportOptions backup_import_options(rt::dw::IoProblem& problem);

// The refusal of a backup whose row the restore would refuse: the invoice's code and number, the
// column as the grid's heading names it, and why.
std::string backup_refusal_text(const rt::DataWindow& grid, const rt::dw::IoProblem& problem);

// Empties the grid and reads the backup file into it, every line checked before any row is
// added; the import result (the grid stays empty below 1) with the line, field and reason of a
// refusal in `problem`.
int read_backup(rt::DataWindow& grid, const std::string& path, rt::dw::IoProblem& problem);

// After a restore: when invoices are stored in the range in use at or past its next number
// (every Print there would fail on a taken number), the words that say so, naming the first and
// last of them; "" when there are none or no single range is in use.
std::string range_overlap_text(rt::Transaction& db);

// The refusal of a backup file as the operator reads it: the file, the reason of the result,
// then its line, field (number, and the name the grid's heading gives it) and why.
std::string import_failure_text(const rt::DataWindow& grid, const std::string& path, int r,
                                const rt::dw::IoProblem& problem);

struct StoreOutcome {
    bool ok = false;
    long stored = 0;        // rows written (0 unless ok)
    long failed_row = 0;    // the grid row the database refused; 0 when none
    bool commit_failed = false;
    std::string failure;    // the database's reason when not ok
};

// Inserts the grid's rows in one transaction of the grid's own connection, passing over rows
// whose key is stored; any other refusal or a failed COMMIT rolls everything back. Auto-commit
// is left as it was.
StoreOutcome store_backup(rt::DataWindow& grid);

class w_vorel_sjjh : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_sjjh";

    w_vorel_sjjh();

    // Controls, in creation order.
    rt::ui::StaticText st_1;   // the colour legend
    rt::ui::Button cb_exit;
    rt::ui::Button cb_inport;  // restore
    rt::ui::Button cb_export;  // backup; enabled only after a query that found rows
    rt::ui::StaticText st_rs;  // the number of rows in the grid
    rt::ui::Button cb_query;
    rt::DataWindow dw_show;    // d_vorel_sjjh_show
    rt::DataWindow dw_query;   // d_vorel_sjjh_query, one row
    rt::ui::GroupBox gb_1;

    // Instance variables.
    host::uo_tooltip iuo_tooltip;
    int ii_id_query = 0;          // the tool id of dw_query
    std::string is_colname;       // the form column whose tip is shown
    std::string is_clickedtitle;  // the grid object pressed outside the rows; "" when none

    void open() override;
    int closequery() override;

    void cb_query_clicked();
    void cb_export_clicked();  // backup
    void cb_inport_clicked();  // restore
};

}  // namespace list_export
