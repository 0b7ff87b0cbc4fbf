// The window classes of the list export and the backup, by class name.
#include <memory>

#include "list_export/list_defs.h"
#include "list_export/w_vorel_list.h"
#include "list_export/w_vorel_list_print.h"
#include "list_export/w_vorel_sjjh.h"

namespace list_export {

namespace {

template <class W>
void add_window() {
    if (!rt::ui::windows().contains(W::class_name_text))
        rt::ui::windows().add(W::class_name_text, [] { return std::make_unique<W>(); });
}

}  // namespace

void register_list_export_windows() {
    add_window<w_vorel_list>();
    add_window<w_vorel_list_print>();
    add_window<w_vorel_sjjh>();
}

}  // namespace list_export
