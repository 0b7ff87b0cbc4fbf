// w_vorel_list_print, "打印清单": the monthly list of one seller and tax office as a printable
// report. Opened by w_vorel_list with the 54-character list_print_parm; it reads the list again
// from the database, so the printed list is the same selection as the list window's grid.
#pragma once

#include "runtime/dw/datawindow.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace list_export {

class w_vorel_list_print : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_list_print";

    w_vorel_list_print();

    rt::DataWindow dw_print;  // d_vorel_list_print
    rt::ui::Button cb_print;
    rt::ui::Button cb_exit;
    rt::ui::GroupBox gb_1;

    void open() override;  // closing asks nothing

    void cb_print_clicked();
};

}  // namespace list_export
