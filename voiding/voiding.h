// The two voiding windows of bellhaven: w_vorel_fpsjzf voids an invoice that was issued and
// stored; w_vorel_fpzzzf writes off the next blank paper form of the range in use. Both leave
// one record in the host's operation log for every void that reached the database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/dw/definition.h"

namespace voiding {

// ---- The operation log -------------------------------------------------------------------------

inline constexpr std::string_view log_committed = "04";
inline constexpr std::string_view log_rolled_back = "09";
inline constexpr std::string_view log_operation = "机动车销售统一发票作废";
inline constexpr std::string_view log_table = "BDVORELTYFP";

// One record through the host's f_write_log: the logged-in user's id and type (as they are, also
// null), "04" with `success_text` for a void, otherwise "09" with `failure_text`. Inside the
// void's open transaction the "04" record goes with it (stored together or not at all); a "09"
// record is written after the ROLLBACK it reports. True when the record was written.
bool write_void_log(bool committed, std::string_view success_text, std::string_view failure_text);

// The "09" record of a void that failed with the database's code `failure_code` (sql_db_code()
// of the failed step, 0 for a refusal of the window's own), after its ROLLBACK. Left out when
// the void waited in vain for another connection's lock: the record would wait for the same
// lock once more before it failed too.
void write_failed_void_log(int failure_code, std::string_view failure_text);

// ---- Definitions and windows ----------------------------------------------------------------------

// d_vorel_fpsjzf (the stored invoice looked up by code and number) and d_vorel_fpzzzf (the void
// record of a blank form, only ever inserted).
std::vector<rt::dw::Definition> voiding_definitions();

// Adds both definitions and both windows to the registries; "" when every definition was sound,
// otherwise what was refused.
std::string register_voiding();

}  // namespace voiding
