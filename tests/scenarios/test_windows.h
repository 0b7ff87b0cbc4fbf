// Windows that exist only for the operator-script tests: a form with a button, a single-line
// edit, a password edit, a data window over a small external definition, a drop-down column, a
// message box on a click, a modal window, a print and a folder dialog. They exercise every
// script command without depending on the system's own windows.
#pragma once

// Registers w_test_form, w_test_modal and the definition d_test_items (once).
void test_windows_register();
