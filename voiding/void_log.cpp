// The operation-log record that both voiding windows write.
#include "host/functions.h"
#include "host/globals.h"
#include "voiding/voiding.h"

namespace voiding {

bool write_void_log(bool committed, std::string_view success_text, std::string_view failure_text) {
    const host::Globals& g = host::g();
    return host::f_write_log(g.gs_yh_id, g.gs_yh_lx,
                      std::string(committed ? log_committed : log_rolled_back),
                      std::string(log_operation), std::string(log_table),
                      std::string(committed ? success_text : failure_text));
}

void write_failed_void_log(int failure_code, std::string_view failure_text) {
    // SQLite's SQLITE_BUSY (5) and SQLITE_LOCKED (6), in the primary byte of an extended code;
    // the server engine reports its lock timeouts as SQLITE_BUSY as well.
    const int primary = failure_code & 0xff;
    if (primary == 5 || primary == 6) return;
    write_void_log(false, {}, failure_text);
}

}  // namespace voiding
