// w_vorel_kprqtj, "日期统计": one line per issue day of a date range for an invoice category (the
// day, the number of invoice records and the sums of jshj, zzsse and cjfy), grand totals
// underneath. A hidden worker data window reads the invoices of the whole range in one
// retrieval, summed by day in exact decimals; nothing is written. The grid sorts by a click on
// a heading (behind the please-wait window) and prints.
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

inline constexpr std::string_view stats_grid_name = "d_vorel_kprqtj";
inline constexpr std::string_view stats_worker_name = "d_vorel_kprqtj_je";

// The worker (jshj, zzssl, zzsse, cjfy and the stored kprq of the invoices issued in a date
// range, by the flag rule) and the statistics grid.
std::vector<rt::dw::Definition> stats_definitions();
// Adds them and the window class to the registries; "" when every definition was sound.
std::string register_stats();

}  // namespace queries

class w_vorel_kprqtj : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_kprqtj";

    w_vorel_kprqtj();

    // Controls, in creation order.
    rt::ui::RadioButton rb_fpbz3;
    rt::DataWindow dw_fpje;  // worker: the invoice rows of the range, never shown
    rt::ui::StaticText st_3;
    rt::ui::Button cb_exit;
    rt::ui::Button cb_tj;
    rt::ui::Button cb_print;
    rt::DataWindow dw_show;  // the statistics grid
    rt::ui::RadioButton rb_fpbz4;
    rt::ui::RadioButton rb_fpbz2;
    rt::ui::RadioButton rb_fpbz1;
    rt::ui::EditMask em_zzrq;
    rt::ui::StaticText st_2;
    rt::ui::EditMask em_qsrq;
    rt::ui::StaticText st_1;
    rt::ui::GroupBox gb_1;

    // Instance variables.
    host::uo_tooltip iuo_tooltip;
    std::string is_clickedtitle;  // heading pressed last, "" when none
    int ii_sorttype = 1;          // 1: the next sort ascends, 2: it descends

    // Events.
    void open() override;
    int closequery() override;

    // Handlers.
    void cb_tj_clicked();     // the computation
    void cb_print_clicked();  // prints the grid
    void cb_exit_clicked() { Close(); }
    int dw_show_clicked(long row, const std::string& object);
    void dw_show_ue_buttonup();

    // The category of the first checked radio button ("0", "1", "2", "9"); nullopt if none.
    std::optional<std::string> category() const;
};
