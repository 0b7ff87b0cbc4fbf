// w_vorel_fpzzzf, "作废未开发票": writes off spoiled blank paper forms of the range in use, one at
// a time. At open it reads the range flagged in use from QTYHXXFPHM into the current-range
// globals; for the form of the next number it prepares a void record (flag "1", no sale data),
// and the void button stores that record together with the advanced range in one transaction,
// leaves one record in the operation log and offers the next form.
//
// States: prepared (form and void button enabled, next disabled, focus on exit), voided (only
// next and exit), locked (only exit). A used-up range, a range that cannot be read and any
// failing check of the record lock the window.
#pragma once

#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class w_vorel_fpzzzf : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_fpzzzf";

    w_vorel_fpzzzf();

    // Controls, in creation order.
    rt::ui::Button cb_exit;
    rt::ui::Button cb_next;
    rt::ui::Button cb_zf;
    rt::DataWindow dw_show;  // d_vorel_fpzzzf: the void record of the current form

    // Instance variables.
    host::uo_tooltip iuo_tooltip;
    rt::DateTime idt_zfdate;  // void date of the last void: today at 00:00:00.000000
    rt::DateTime idt_zftime;  // void time of the last void

    // Events.
    void open() override;
    int closequery() override;

    // Window functions.
    // Replaces the record by a freshly prepared one on gs_jddm / gs_jdhm (prepared state); true.
    bool wf_vorelzzzf_add_row();
    // locked_state: dw_show, cb_zf and cb_next disabled, the focus on cb_exit.
    void wf_vorelzzzf_set_state();
    // The check of the record before it is stored: true when all rules pass. A failing rule
    // has shown its message and locked the window. Passing seller texts are written back
    // trimmed, identifiers upper-cased; the trimmed issuer goes into kpr and zfr.
    bool wf_vorelzzzf_check_data();

    // Handlers.
    void cb_zf_clicked();
    void cb_next_clicked();
    void cb_exit_clicked();

private:
    // Reads the one range flagged in use into the globals; false (reported, locked) otherwise.
    bool read_range_in_use();
};

namespace voiding {
void register_fpzzzf_window();
}
