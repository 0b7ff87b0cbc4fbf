// Behaviours of an invoice entry form, shared by the issuing and the negative-invoice windows:
// the buyer and seller lookups, the split of the total into the price without VAT and the VAT,
// Enter as Tab, the per-column tooltip and the relay of mouse moves to the tooltip object.
//
// The free functions work on any data window with the invoice columns; EntryBehaviours binds
// them to a form's events as the issuing window's entry form handles them.
#pragma once

#include <optional>
#include <string>

#include "host/form_behaviours.h"
#include "runtime/text/decimal.h"
#include "runtime/text/value.h"

namespace rt {
class DataWindow;
class Transaction;
struct DwObject;
}  // namespace rt
namespace rt::ui {
class Control;
}
namespace host {
class uo_tooltip;
}

namespace issuing {

// ---- The seller block -----------------------------------------------------------------------------

// Whether the unit issues for sellers chosen from its seller list (gi_kpdwlx 1) rather than as
// its own seller (any other value, also null).
bool seller_list_mode();

// The host's tax office (gs_zgswjg_mc, gs_zgswjg_dm) into zgswjg_mc and zgswjg_dm of the row, in
// either mode: the checks lock a row without it.
void prefill_tax_office(rt::DataWindow& dw, long row);

// The entry form's prefill of a new row: as its own seller (not seller-list mode) the host's
// seller values into xhdwmc, nsrsbh, dh, zh, dz, khyh and zzssl; then the tax office.
void prefill_seller(rt::DataWindow& dw, long row);

// ---- Lookups -------------------------------------------------------------------------------------

// The buyer's name from QTCYXXGHDW by `sfzhm` (used exactly as given) into ghdw of the row,
// when the stored name is neither null nor blank. No row, a failing statement or a blank name
// leave ghdw as it is; nothing is shown.
void buyer_lookup(rt::Transaction& sqlca, rt::DataWindow& dw, long row, const std::string& sfzhm);

// The seller's particulars from QTCYXXXHDW by `nsrsbh` into the row: xhdwmc, dh, zh, dz, khyh,
// zgswjg_dm (from zgswjgdm), zgswjg_mc (from zgswjgmc), each only when the stored text is neither
// null nor blank (a field the seller leaves blank keeps what the form holds); then the rate
// zzssl when the seller was found with a rate. Nothing is shown.
void seller_lookup(rt::Transaction& sqlca, rt::DataWindow& dw, long row, const std::string& nsrsbh);

// ---- tax_split -----------------------------------------------------------------------------------

// The price without VAT (total / (1 + rate)) at two places (rounded half away from zero) and
// the VAT the total less that price, so that price and VAT always add up to the total; both
// null when the total or the rate is null. Nullopt for a rate of -1, whose divisor is zero, or
// a quotient that would not fit (never for an amount the entry form allows): the derived
// amounts are then left as they are.
struct Split {
    rt::Value cjfy;
    rt::Value zzsse;
};
std::optional<Split> split_total(std::optional<rt::Decimal> total, std::optional<rt::Decimal> rate);

// Reads jshj and zzssl of the row and writes cjfy, then zzsse, split exactly.
void tax_split(rt::DataWindow& dw, long row);

// ---- Keys and tooltips ---------------------------------------------------------------------------

// Enter acts as Tab when gi_enteristab is 1 or null; otherwise it does nothing. Returns 1: the
// runtime does nothing more with the key.
int enter_as_tab(rt::DataWindow& dw);

// The column tip and the relay of mouse moves are the host's (host/form_behaviours.h), shared
// with the window libraries that do not link this one.
using host::column_tooltip;
using host::tooltip_relay;

// ---- The entry form's handlers -------------------------------------------------------------------

// itemchanged: buyer_lookup (sfzhm), seller_lookup (nsrsbh, seller-list mode only), and the
// split when jshj, zzssl or nsrsbh changed and the total is above 0. editchanged: the check of
// a typed taxpayer number, negative totals and rates made positive, and the split on every
// keystroke in the total or the rate. Enter as Tab, the column tooltip, the relay of mouse
// moves, and no database error box of the runtime's own.
class EntryBehaviours {
public:
    // `tool_id` and `colname` are the window's ii_id_main and is_colname.
    EntryBehaviours(rt::DataWindow& dw, host::uo_tooltip& tooltip, const int& tool_id,
                    std::string& colname)
        : m_dw(dw), m_tooltip(tooltip), m_tool_id(tool_id), m_colname(colname) {}

    // Sets the events of the data window (again after a change of its definition is harmless).
    void attach();

    int itemchanged(long row, const std::string& column, const std::string& data);
    void editchanged(long row, const std::string& column, const std::string& data);

private:
    rt::DataWindow& m_dw;
    host::uo_tooltip& m_tooltip;
    const int& m_tool_id;
    std::string& m_colname;
};

}  // namespace issuing
