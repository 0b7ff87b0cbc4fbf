// Printing a data window: its definition, rows and current run-time state (Modify: positions,
// visibility, texts, borders, colours) laid out into the pages of a Document.
//
// Bands as a data window prints them: the header at the top of every page, the detail band once
// per row (a row that does not fit below the rows before it starts the next page), the summary
// after the last row (on a new page when it does not fit), the footer at the bottom of every
// page. Objects keep their positions inside their band; an object that is invisible (by Modify
// or by its expression at that row) is not drawn, nor one lying wholly below its band. The
// printable height is the paper height less the top and bottom margins; the margins come from
// the definition's print settings unless the page setup overrides them.
#pragma once

#include "runtime/print/document.h"

namespace rt {
class DataWindow;
}

namespace rt::print {

// The least margin of every side of a print.
inline constexpr double min_margin_mm = 5.0;

Document layout(const DataWindow& dw, const PageSetup& setup = PageSetup::a4());

// Lays the data window out and hands the pages to the desktop (job: the control's name).
// 1 when printed; -1 when no definition is bound or the desktop reports a failed job.
int Print(const DataWindow& dw, const PageSetup& setup);
// The same with the paper of the last printer dialog (set_page_setup), A4 until one is set.
int Print(const DataWindow& dw);

// The paper that DataWindow::Print() uses; a front end sets it after its printer dialog.
void set_page_setup(const PageSetup& setup);
PageSetup page_setup();

// Makes DataWindow::Print() print through this library. Done when the library is loaded;
// a program may call it again to be sure of it.
void install_print_handler();

}  // namespace rt::print
