/*
 * Registers the grid definitions of the common-information pages, then the list export's
 * definitions and windows, and last a factory for the manager window under its class name, skipped
 * when that name is already registered.
 */
#include "common_info/tarnwick.h"

#include <memory>

#include "common_info/w_vorel_cyxxgl.h"
#include "list_export/list_defs.h"
#include "runtime/ui/window.h"

extern "C" void tarnwick_register() {
    // Definitions first: the manager binds them when it is created.
    common_info::register_seller_definitions();
    common_info::register_lookup_definitions();
    common_info::register_range_definitions();
    common_info::register_users_definitions();
    list_export::register_list_export_definitions();
    list_export::register_list_export_windows();
    if (!rt::ui::windows().contains(common_info::manager_class))
        rt::ui::windows().add(std::string(common_info::manager_class),
                              [] { return std::make_unique<common_info::w_vorel_cyxxgl>(); });
}
