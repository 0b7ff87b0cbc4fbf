/*
 * Offers one C-linkage entry point that registers the query, detail and stats parts.
 */
#include "queries/quillon.h"

#include "queries/detail_window.h"
#include "queries/query_frame.h"
#include "queries/stats_window.h"

extern "C" void quillon_register() {
    queries::register_query_windows();
    queries::register_detail();
    queries::register_stats();
}
