// w_vorel_sjjh, "数据备份与恢复": selects invoices by issue-date range, code, number range and
// flag into a read-only grid, backs the grid's rows up into the text file fp_bfhf.txt in a
// chosen folder, and restores such a file: its rows are shown and inserted one by one, rows
// whose key is already stored being passed over.
#pragma once

#include <string>

#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace list_export {

inline constexpr const char* backup_file_name = "fp_bfhf.txt";

// The reason text of a failed import result r (r < 1); "" for any other failure.
std::string import_reason(int r);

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
