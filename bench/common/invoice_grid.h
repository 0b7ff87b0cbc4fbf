// The grid over the whole invoice table that the data-window benchmarks retrieve and update:
// every column of BDVORELTYFP at its type, saved by the table's key.
#pragma once

#include <stdexcept>
#include <string>

#include "bench/common/invoices.h"
#include "runtime/dw/definition.h"

namespace bench {

inline void register_invoice_grid(const char* name = "d_bench_invoice") {
    namespace dw = rt::dw;
    dw::Definition d;
    d.name = name;
    d.style = dw::Style::Grid;
    d.table = std::string(invoice_table().name);
    int x = 0;
    for (const schema::Column& c : invoice_table().columns) {
        dw::Column col;
        col.name = std::string(c.name);
        switch (c.type) {
        case schema::Type::Decimal:
            col.type = dw::ColumnType::decimal(c.scale);
            col.format = c.scale == 5 ? "###,###,##0.00000" : "#,###,###,##0.00";
            break;
        case schema::Type::DateTime: col.type = dw::ColumnType::datetime(); break;
        default: col.type = dw::ColumnType::chars(c.width); break;
        }
        col.geom = {x, 4, 300, 64};
        x += 310;
        if (c.key) d.update.keys.push_back(col.name);
        d.update.updatable.push_back(col.name);
        d.columns.push_back(std::move(col));
    }
    d.update.table = d.table;
    d.bands = {80, 72, 0, 0};
    std::string error = dw::registry().add(std::move(d));
    if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace bench
