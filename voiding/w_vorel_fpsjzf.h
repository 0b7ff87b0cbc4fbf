// w_vorel_fpsjzf, "作废已开发票": voids an invoice that was issued and stored. The operator types
// the code and number, the query shows the stored row, and the void button marks it void (flag
// "1", void date, void time, voider) by one update of its row, commits and leaves one record in
// the operation log. No paper form is consumed: ranges and the current-range globals are not
// touched.
//
// States: idle (empty record; form and void button disabled), ready (a voidable invoice on view;
// both enabled), shown void (an invoice voided already; both disabled), voided (the void committed;
// the form enabled, the button disabled), locked (a check of the prepared record failed; both
// disabled). A query finding an invoice leads from any state to ready or shown void.
#pragma once

#include <optional>
#include <string>

#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class w_vorel_fpsjzf : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_fpsjzf";

    w_vorel_fpsjzf();

    // Controls, in creation order.
    rt::ui::StaticText st_1;
    rt::ui::EditMask em_fpdm;  // invoice code, 12 digits
    rt::ui::StaticText st_2;
    rt::ui::EditMask em_fphm;  // invoice number, 8 digits
    rt::ui::Button cb_query;
    rt::DataWindow dw_main;  // d_vorel_fpsjzf: the invoice looked up
    rt::ui::Button cb_zf;
    rt::ui::Button cb_exit;

    // Instance variables: the values of the current void.
    rt::DateTime idt_zfdate;            // today at 00:00:00.000000
    rt::DateTime idt_zftime;            // today with the time of day
    std::optional<std::string> is_zfr;  // the logged-in user's name
    host::uo_tooltip iuo_tooltip;
    int ii_id_main = 0;

    // Events.
    void open() override;
    int closequery() override;

    // Window functions.
    // locked_state: the form and the void button disabled, the focus on the exit button.
    void wf_vorelsjzf_state_stop();
    // The cursor on one field of a record (row 0: the exit button gets the focus instead).
    void wf_vorelsjzf_state_normal(rt::DataWindow& dw_win_show, long al_row,
                                   const std::string& as_field);
    // The check of the record before it is voided; true when all nine rules pass. A failing rule
    // has shown its message and locked the window (or, for the voider, placed the cursor).
    bool wf_vorelsjzf_check_data();

    // Handlers.
    void cb_query_clicked();
    void cb_zf_clicked();
    void cb_exit_clicked();
};

namespace voiding {
void register_fpsjzf_window();
}
