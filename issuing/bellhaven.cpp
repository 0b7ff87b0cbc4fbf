#include "issuing/bellhaven.h"

#include "issuing/invoice_form.h"
#include "issuing/w_vorel_fpkj.h"
#include "negative/w_vorel_fptp.h"
#include "runtime/print/print.h"
#include "voiding/voiding.h"

extern "C" void bellhaven_register() {
    // The lists and entry forms first: the windows bind them when they are made.
    issuing::register_fpkj_definitions();
    issuing::register_invoice_form();
    issuing::register_fpkj_window();
    negative::register_fptp();
    voiding::register_voiding();
    // The print forms of this library print through the print library.
    rt::print::install_print_handler();
}
