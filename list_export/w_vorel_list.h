// w_vorel_list, "发票清单": the monthly list of the seller's normal invoices under its tax
// office. The window reads the seller into the host values when it opens, lists the month in
// em_date (the period step), hands the listed month to the print window, and exports it as the
// XML list file with its CRC file for the tax authority (cb_yield).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace list_export {

// For tests: called during an export once the new list file stands in place, before its CRC
// file is written, with both paths; what the folder holds then is what a kill at that moment
// leaves.
inline std::function<void(const std::string& list_path, const std::string& crc_path)>
    after_list_written;

class w_vorel_list : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_list";

    w_vorel_list();

    // Controls, in creation order.
    rt::ui::SingleLineEdit sle_dw;    // seller display
    rt::ui::SingleLineEdit sle_swjg;  // tax-office display
    rt::ui::GroupBox gb_3;
    rt::ui::StaticText st_date;
    rt::ui::EditMask em_date;         // the list month, "yyyy-mm"
    rt::ui::StaticText st_path;
    rt::ui::SingleLineEdit sle_path;  // the export folder
    rt::ui::Button cb_look;
    rt::ui::GroupBox gb_2;
    rt::DataWindow dw_show;           // d_vorel_fpqd
    rt::ui::GroupBox gb_1;
    rt::ui::Button cb_yield;          // the export, shown beside the print button
    rt::ui::Button cb_print;
    rt::ui::Button cb_query;
    rt::ui::Button cb_exit;

    // Instance variables: the last completed period step, and the seller fixed at opening.
    rt::DateTime d_kprq_qd;
    rt::DateTime d_kprq_zd;
    std::optional<std::string> sr_xhdw_dm;  // null while the host holds none
    std::optional<std::string> sr_swjg_dm;

    void open() override;
    int closequery() override;

    // The period step for the month in em_date: false when the year check (or a month that
    // is no date) stopped it, leaving the period, the grid and the buttons as they were.
    bool wf_period();

    void cb_query_clicked();
    void cb_print_clicked();
    void cb_look_clicked();
    void cb_yield_clicked();  // the export of the listed month
};

}  // namespace list_export
