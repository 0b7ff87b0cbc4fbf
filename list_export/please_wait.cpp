#include "list_export/please_wait.h"

#include <algorithm>

#include "runtime/ui/window.h"

namespace list_export {

PleaseWait::PleaseWait() : m_window(rt::ui::Open("w_public_show")) {}

PleaseWait::~PleaseWait() { close(); }

void PleaseWait::close() {
    if (!m_window) return;
    // Only a window that is still open: the operator may have closed it meanwhile.
    const auto open = rt::ui::open_windows();
    if (std::find(open.begin(), open.end(), m_window) != open.end() && m_window->is_open())
        m_window->Close();
    m_window = nullptr;
}

}  // namespace list_export
