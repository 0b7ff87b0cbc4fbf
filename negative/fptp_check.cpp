// The pre-print check of a negative invoice: the rules of an invoice row as a reversal (see
// issuing/fpkj_check.h). A reversal needs a total and a price without VAT below zero, a VAT of
// zero or below, the flag "2" and the original's code and number.
#include "issuing/fpkj_check.h"
#include "negative/w_vorel_fptp.h"

bool w_vorel_fptp::wf_vorel_checkdata() {
    return issuing::check_invoice_row(dw_show, [this] { wf_vorel_set_state(); },
                                      issuing::InvoiceKind::reversal);
}
