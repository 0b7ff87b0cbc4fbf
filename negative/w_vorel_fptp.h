// w_vorel_fptp, "负数发票开具": the window in which an operator issues a negative invoice, the
// reversal of an invoice issued earlier (the original). The operator names the original by code
// and number; a normal original is copied into the entry form with its amounts negated, on the
// current paper form of the range in use; an original not stored here gives an empty negative
// invoice to fill by hand. Print validates the row, stores it together with the advanced range
// in one transaction and prints it on the paper form.
//
// Beyond the bare road the window refuses what would corrupt the books: an original that a
// stored negative invoice already reverses, and any store while the range has no form left.
#pragma once

#include <optional>
#include <string>

#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/definition.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class w_vorel_fptp : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_fptp";

    w_vorel_fptp();

    // Controls, in creation order.
    rt::DataWindow dw_query;  // d_vorel_fptp, hidden: the original as stored
    rt::DataWindow dw_print;  // d_vorel_invoice, hidden: the print form
    rt::DataWindow dw_fphm;   // d_vorel_fphm, hidden: every range, source of the two lists
    rt::ui::Button cb_exit;
    rt::ui::Button cb_next;
    rt::ui::Button cb_print;
    rt::ui::Button cb_query;
    rt::ui::DropDownListBox ddlb_fphm;  // number of the original, typed or picked
    rt::ui::StaticText st_fphm;
    rt::ui::DropDownListBox ddlb_fpdm;  // code of the original, typed or picked
    rt::ui::StaticText st_fpdm;
    rt::DataWindow dw_show;  // d_vorel_fptp: the negative invoice being prepared, one row

    // Instance variables.
    host::uo_tooltip iuo_tooltip;
    int ii_id_main = 0;  // the tooltip id of dw_show

    // Events.
    void open() override;
    int closequery() override;

    // Window functions.
    // Fills the two lists with the distinct codes and first numbers of every range.
    void wf_fphmxx_initialize();
    // locked_state: dw_show, cb_print and cb_next disabled, the focus on cb_exit.
    void wf_vorel_set_state();
    // The locked state for want of a form: dw_print disabled too.
    void lock_for_want_of_form();
    // A fresh negative-invoice row on the current form (ready state); true.
    bool wf_vorel_add_row();
    // The pre-print check of the row: true when every rule passed. A failing rule has shown
    // its message and placed the cursor (or locked the window) already.
    bool wf_vorel_checkdata();
    // Fills dw_print from the current row of dw_show; true.
    bool wf_vorel_write_data();

    // Handlers of the buttons and of the entry form.
    void cb_query_clicked();
    void cb_print_clicked();
    void cb_next_clicked();
    void cb_exit_clicked();
    int dw_show_itemchanged(long row, const std::string& column, const std::string& data);
    void dw_show_editchanged(long row, const std::string& column, const std::string& data);

private:
    // The reason an original cannot be reversed ("" when it can): stored void, stored
    // negative, or reversed already by a stored negative invoice. nullopt when the database
    // could not be read.
    std::optional<std::string> refusal(const std::string& code, const std::string& number,
                                       const std::optional<std::string>& stored_flag);
    // The checks of the print beyond the row's rules: a form is left, the row is on it, and the
    // original it names may still be reversed.
    bool print_allowed();
};

namespace negative {

// The entry form of a negative invoice.
rt::dw::Definition fptp_definition();

// Adds d_vorel_fptp and w_vorel_fptp to their registries; bellhaven_register() does it.
void register_fptp();

}  // namespace negative
