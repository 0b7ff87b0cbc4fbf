// Registration of the query windows and their definitions by name.
#include <memory>
#include <string>
#include <vector>

#include "queries/query_frame.h"
#include "queries/query_simple.h"
#include "queries/query_zhcx.h"
#include "runtime/print/print.h"

namespace queries {

namespace {

template <class W>
void add_window() {
    rt::ui::windows().add(W::class_name_text, [] { return std::make_unique<W>(); });
}

}  // namespace

std::string register_query_windows() {
    // Definitions first: the windows bind them when they are made.
    std::vector<rt::dw::Definition> defs = {d_vorel_fpdmcx(), d_vorel_kprqcx(), d_vorel_kprcx()};
    for (rt::dw::Definition& d : zhcx_definitions()) defs.push_back(std::move(d));
    std::string refused;
    for (rt::dw::Definition& d : defs) {
        const std::string name = d.name;
        const std::string error = rt::dw::registry().add(std::move(d));
        if (!error.empty()) refused += name + ": " + error + "\n";
    }
    add_window<w_vorel_fpdmcx>();
    add_window<w_vorel_kprqcx>();
    add_window<w_vorel_kprcx>();
    add_window<w_vorel_zhcx>();
    // The result grids print through the print library.
    rt::print::install_print_handler();
    return refused;
}

}  // namespace queries
