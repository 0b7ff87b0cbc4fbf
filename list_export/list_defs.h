// The data-window definitions of the list export and the backup: the month's list grid
// d_vorel_fpqd, the printed list d_vorel_list_print, the backup window's query form
// d_vorel_sjjh_query and result grid d_vorel_sjjh_show.
#pragma once

#include <string>
#include <vector>

#include "runtime/dw/definition.h"

namespace list_export {

// The invoice columns in the order of the backup file (and of d_vorel_sjjh_show).
const std::vector<std::string>& backup_columns();

std::vector<rt::dw::Definition> list_export_definitions();
// Adds them to the registry; "" when all were sound, otherwise what was refused.
std::string register_list_export_definitions();

// Adds w_vorel_list, w_vorel_list_print and w_vorel_sjjh to the window registry (once).
void register_list_export_windows();

}  // namespace list_export
