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

}  // namespace voiding
