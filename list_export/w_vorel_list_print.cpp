/*
 * Fills a report grid from the parameter string received at opening and prints it on request.
 * open() decodes the string into period, seller and tax office, retrieves the rows for them, then
 * copies seller and month into the report's heading texts. cb_print_clicked() prints the grid as
 * open() left it, without another retrieval.
 */
#include "list_export/w_vorel_list_print.h"

#include <algorithm>
#include <cstdio>

#include "host/functions.h"
#include "host/globals.h"
#include "list_export/list_files.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/desktop.h"

namespace list_export {

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

// The width is a minimum with leading zeros: month 3 at width 2 gives "03", year 2024 at width 4
// gives "2024".
std::string digits(int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

}  // namespace

w_vorel_list_print::w_vorel_list_print()
    : rt::ui::Window(class_name_text),
      dw_print(*this, "dw_print"),
      cb_print(*this, "cb_print"),
      cb_exit(*this, "cb_exit"),
      gb_1(*this, "gb_1") {
    set_title("打印清单");
    // Centred on the screen (its open event does not place it, as the other windows do).
    int x = 0, y = 0;
    if (auto screen = rt::ui::desktop().screen_size()) {
        // Half of what the screen has beyond the window's 3680 units: a screen 4680 units wide
        // gives x = 500. On a smaller screen the difference is negative and max keeps the corner
        // at 0.
        x = std::max(0, (rt::ui::PixelsToUnits(screen->width, rt::ui::Axis::Horizontal) - 3680) / 2);
        y = std::max(0, (rt::ui::PixelsToUnits(screen->height, rt::ui::Axis::Vertical) - 1900) / 2);
    }
    set_geometry(x, y, 3680, 1900);
    gb_1.set_geometry(30, 10, 3620, 1700);
    dw_print.set_geometry(50, 50, 3580, 1640);
    dw_print.set_tab_order(10);
    dw_print.SetDataObject("d_vorel_list_print");
    cb_print.set_text("打印[&P]");
    cb_print.set_geometry(2700, 1740, 400, 100);
    cb_print.set_tab_order(20);
    cb_exit.set_text("返回[&X]");
    cb_exit.set_geometry(3200, 1740, 400, 100);
    cb_exit.set_tab_order(30);

    cb_print.clicked = [this] { cb_print_clicked(); };
    cb_exit.clicked = [this] { Close(); };
}

void w_vorel_list_print::open() {
    const std::optional<ListPrintParm> parm = read_list_print_parm(rt::ui::message().StringParm);
    if (!parm) return;  // an empty report, no message

    dw_print.SetTransObject(host::sqlca());
    dw_print.Reset();
    const long rows = dw_print.Retrieve(parm->first, parm->next, parm->seller_id, parm->tax_office,
                                        rt::Value("0"));
    // The headings are taken from row 1, so without a row they stay as the report definition has
    // them.
    if (rows < 1) return;
    dw_print.SetObjectText("t_xhdwmc", dw_print.GetItemString(1, "xhdwmc").value_or(""));
    dw_print.SetObjectText("t_nsrsbh", dw_print.GetItemString(1, "nsrsbh").value_or(""));
    dw_print.SetObjectText("t_year", digits(parm->first.year(), 4));
    dw_print.SetObjectText("t_month", digits(parm->first.month(), 2));
}

void w_vorel_list_print::cb_print_clicked() {
    if (rt::ui::MessageBox("确认", "是否打印？", Icon::Question, Buttons::YesNo, 2) !=
        rt::ui::answer::yes)
        return;
    // A 0 from the printer setup ends the step before printing, with no message.
    if (host::f_printer_setup(dw_print, true) == 0) return;
    const bool printed = dw_print.Print() == 1;
    rt::ui::MessageBox("提示信息", printed ? "数据打印成功！" : "数据打印失败！", Icon::Question,
                       Buttons::OK, 1);
    cb_exit.SetFocus();
}

}  // namespace list_export
