// Pieces shared by the data-window sources; not part of the public interface.
#pragma once

#include <string>
#include <vector>

#include "runtime/dw/datawindow.h"

namespace rt {

struct DataWindow::RowChange {
    dw::RowValues original;       // empty for a row that never came from the database
    std::vector<bool> modified;   // per column
};

// The row an expression is evaluated for (row 0: no row, for band objects).
class DataWindow::RowCtx final : public dw::RowRef {
public:
    RowCtx(const DataWindow& dw, long row) : m_dw(dw), m_row(row) {}
    Value item(std::string_view column) const override;
    long row() const override { return m_row; }
    long row_count() const override { return m_dw.RowCount(); }
    Value sum(std::string_view column) const override;

private:
    const DataWindow& m_dw;
    long m_row;
};

namespace dwi {
// Value of a computed field at a row.
Value eval_compute(const DataWindow& dw, const dw::ComputedField& c, long row);
// The null Value that out-of-range reads return.
const Value& null_value();
}  // namespace dwi

}  // namespace rt
