// w_vorel_fpkj, "发票开具": the window in which an operator issues an invoice on the next paper
// form of the range in use. It prepares one entry row on the current code and number, lets the
// operator fill it, validates it, fills the hidden print form, stores the row together with the
// advanced range in one transaction, prints, and offers the next invoice. It opens on the range
// in use as the database holds it. A used-up range, a range that cannot be read, or a printer
// dialog cancelled, locks it: only leaving remains.
//
// States: editing (dw_show and cb_print enabled, cb_next disabled), printed (only cb_next and
// cb_exit), locked (only cb_exit). cb_exit is always enabled.
#pragma once

#include <string>
#include <vector>

#include "host/tooltip.h"
#include "issuing/entry_behaviours.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/definition.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class w_vorel_fpkj : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_fpkj";

    w_vorel_fpkj();

    // Controls, in creation order.
    rt::ui::Button cb_next;
    rt::ui::Button cb_exit;
    rt::ui::Button cb_print;
    rt::DataWindow dw_show;   // the entry form: d_vorel_fpkj or d_vorel_fpdkkj, one row
    rt::DataWindow dw_print;  // the print form d_vorel_invoice, not visible

    // Instance variables.
    host::uo_tooltip iuo_tooltip;
    int ii_id_main = 0;      // the tooltip id of dw_show
    std::string is_colname;  // the column whose tip is shown

    // Events.
    void open() override;
    int closequery() override;

    // Window functions.
    // Prepares a fresh entry row on the current code and number (editing state); true.
    bool wf_vorel_add_row();
    // locked_state: dw_show, cb_print and cb_next disabled, the focus on cb_exit.
    void wf_vorel_set_state();
    void lock() { wf_vorel_set_state(); }
    // The pre-print check of the entry row: true when every rule passed. A failing rule has
    // shown its message and placed the cursor (or locked the window) already.
    bool wf_vorel_checkdata();

    // Handlers of the buttons.
    void cb_print_clicked();  // the print road
    void cb_next_clicked();   // the next invoice
    void cb_exit_clicked();   // closes (through closequery)

private:

    issuing::EntryBehaviours m_entry;
};

namespace issuing {

// The entry forms d_vorel_fpkj and d_vorel_fpdkkj and the lists d_vorel_ghdw, d_vorel_xhdw,
// d_vorel_cllx, d_vorel_cpxh and d_vorel_cd, the lists first.
std::vector<rt::dw::Definition> fpkj_definitions();
// Adds them to the registry; "" when all were sound, otherwise what was refused.
std::string register_fpkj_definitions();

// Adds w_vorel_fpkj to the window registry.
void register_fpkj_window();

}  // namespace issuing
