// w_vorel_cxfpmx, " 发票明细": one stored invoice, read only, in the layout of its flag (normal,
// void or negative), with a reprint of its whole face once per opening. The query grids open it
// with the 21-character invoice_key (flag, code, number) as the string parameter.
//
// States of one opening: empty (nothing to show: malformed key, no row, unreadable screen;
// nothing to reprint, so cb_print is disabled), shown and reprintable (stamp "补打"), shown and
// void (stamp "作废", cb_print disabled), reprinted (cb_print disabled for the rest of it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/tooltip.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/definition.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace queries {

// ---- invoice_key ----------------------------------------------------------------------------

// flag (1) + code (12) + number (8), nothing trimmed.
struct InvoiceKey {
    std::string fpbz;
    std::string jddm;
    std::string jdhm;
};

// Null, a text of another length than 21 bytes, or one with a byte outside ASCII (no stored
// flag, code or number has one; cutting it by bytes could split a character) gives nullopt.
std::optional<InvoiceKey> parse_invoice_key(const std::optional<std::string>& parm);

// The detail layout of a flag compared as text: "2" negative, "1" void, anything else normal.
std::string_view detail_layout_for(std::string_view fpbz);

// ---- Definitions ------------------------------------------------------------------------------

inline constexpr std::string_view normal_layout_name = "d_vorel_cxfpmx";
inline constexpr std::string_view negative_layout_name = "d_vorel_cxtpmx";
inline constexpr std::string_view void_layout_name = "d_vorel_fpzfmx";
inline constexpr std::string_view reprint_form_name = "d_vorel_fpmx_print";

// The three detail layouts and the reprint form.
std::vector<rt::dw::Definition> detail_definitions();
// Adds them and the window class to the registries; "" when every definition was sound.
std::string register_detail();

}  // namespace queries

class w_vorel_cxfpmx : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_cxfpmx";

    w_vorel_cxfpmx();

    // Controls, in creation order.
    rt::DataWindow dw_print;  // the reprint form, not visible
    rt::ui::Button cb_exit;
    rt::ui::Button cb_print;
    rt::DataWindow dw_show;   // the detail layout, first in the tab order

    // Instance variables: the parts of invoice_key.
    std::string sr_fpbz;
    std::string sr_jddm;
    std::string sr_jdhm;
    host::uo_tooltip iuo_tooltip;

    // Events.
    void open() override;
    int closequery() override { return 0; }  // closes without asking, whatever gb_exit holds

    // Handlers.
    void cb_print_clicked();
    void cb_exit_clicked() { Close(); }

    // Window functions.
    // Rebuilds the single row of dw_print from the current row of dw_show: texts trimmed, the
    // ten long fields fitted to their boxes, the date, the amounts in figures and in capital
    // figures and the rate as a percentage, the code and number into the head. False only when
    // dw_show has no row to copy.
    bool wf_vorel_write_data();
    // The fitting functions on this window's reprint form (same limits and boxes as the
    // print form of the issuing window).
    std::string wf_vorel_change_ghdw_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_dz_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_xhdw_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_zgswjgmc_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_cpxh_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_fdjhm_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_sjdh_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_jkzmsh_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_cd_height(const std::optional<std::string>& as_data);
    std::string wf_vorel_change_khyh_height(const std::optional<std::string>& as_data);

private:
    // Holds the print form of the issuing window, filled by its write function: the value
    // rules (dates, amounts, capitals, rate) live there once and are read back from it.
    rt::DataWindow m_values;
};
