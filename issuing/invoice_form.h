// The printed invoice: the print form d_vorel_invoice (values only, at the fixed positions of the
// pre-printed paper form), the write function that fills it from an entry row, and the ten
// fitting functions that switch a long field between its one-line and its taller box.
//
// They work on any pair of data windows, so the issuing window, the negative-invoice window
// (same form) and the detail window (its own reprint form with the same ten fields at the same
// places) share them: the fitting functions only need a print form with those column names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/dw/definition.h"

namespace rt {
class DataWindow;
}

namespace issuing {

inline constexpr std::string_view invoice_form_name = "d_vorel_invoice";

// The definition of d_vorel_invoice: 34 text columns, the symbol text t_8, the hidden labels and
// grid lines of the paper form, one detail band.
rt::dw::Definition invoice_form_definition();
// Adds d_vorel_invoice to the registry (again: replaces it); bellhaven_register() does it.
void register_invoice_form();

// One long field of the print form and its two boxes. The object name is the one the Modify
// command writes (object names match without regard to case).
struct FittedField {
    std::string_view column;  // column of the print form
    std::string_view object;  // object name in the command text
    int limit;                // longest text, in GBK bytes, that prints in the one-line box
    int one_line_y;
    int one_line_height;
    int two_line_y;
    int two_line_height;
};

// The ten fields in the order their functions are declared: ghdw, dz, xhdwmc, zgswjg_mc, cpxh,
// fdjhm, sjdh, jkzmsh, cd, khyh.
extern const std::array<FittedField, 10> fitted_fields;

// The Modify command text that gives the field's box this Y and Height:
// "<object>.Y\t\t= <y>  <object>.Height\t= <height>  ".
std::string fitting_command(const FittedField& field, int y, int height);

// The fitting algorithm of every field: null gives "" in the one-line box; a text of at most
// `limit` bytes keeps the one-line box and is returned unchanged; a longer one gets the taller
// box and comes back as host f_get_string(text, limit) lays it out. Applies the command to
// `print` (its result is not examined) and returns the text to store; stores nothing itself.
std::string fit_field(rt::DataWindow& print, const FittedField& field,
                      const std::optional<std::string>& as_data);

}  // namespace issuing

// ---- The window functions, over the windows' data windows ------------------------------------

// Fills `print` (a d_vorel_invoice form) from row `row` of the entry form `entry`: accepts the
// pending edits of both, replaces the print form's rows by one filled row (dates, texts, fitted
// texts, amounts in figures and in capital figures, the rate as a percentage) and sets the ten
// fitted layouts. Stores nothing, prints nothing; returns true.
bool wf_vorel_write_data(rt::DataWindow& entry, long row, rt::DataWindow& print);

// The fitting functions: each sets its field's layout in `print` and returns the text to store.
std::string wf_vorel_change_ghdw_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_dz_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_xhdw_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_zgswjgmc_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_cpxh_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_fdjhm_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_sjdh_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_jkzmsh_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_cd_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
std::string wf_vorel_change_khyh_height(rt::DataWindow& print, const std::optional<std::string>& as_data);
