/*
 * Tools are only ever appended, so a tool's id is its position in m_tools plus one, and lookups by
 * id are a bounds check and an index. Each of_ call also appends to m_calls, whether or not it
 * finds its tool. A relayed mouse move leaves its result in m_current, which current() later
 * resolves.
 */
#include "host/tooltip.h"

namespace host {

int uo_tooltip::of_addtool(const ToolRef& control, std::string_view text, int flags) {
    const int id = static_cast<int>(m_tools.size()) + 1;
    m_tools.push_back(Tool{id, control, std::string(text), flags, std::nullopt});
    m_calls.push_back(Call{CallKind::AddTool, control.name, id, std::string(text), {}});
    return id;
}

int uo_tooltip::of_relaymsg(const ToolRef& control) {
    // Cleared first, so a move over an unregistered control leaves 0, which tool() turns into
    // null.
    m_current = 0;
    for (const Tool& t : m_tools) {
        if (t.control == control) {
            m_current = t.id;
            // A control registered twice, say as ids 2 and 5, yields 2.
            break;
        }
    }
    m_calls.push_back(Call{CallKind::RelayMsg, control.name, m_current, {}, {}});
    return m_current ? 1 : 0;
}

int uo_tooltip::of_settiptext(const ToolRef& dw, int id, std::string_view text) {
    // Logged before the lookup, so a call that returns -1 still shows in the log.
    m_calls.push_back(Call{CallKind::SetTipText, dw.name, id, std::string(text), {}});
    Tool* t = find(dw, id);
    if (!t) return -1;
    t->text = std::string(text);
    return 1;
}

int uo_tooltip::of_updatetiprect(const ToolRef& dw, int id, int left, int top, int right,
                                 int bottom) {
    const TipRect rect{left, top, right, bottom};
    m_calls.push_back(Call{CallKind::UpdateTipRect, dw.name, id, {}, rect});
    Tool* t = find(dw, id);
    if (!t) return -1;
    t->rect = rect;
    return 1;
}

const uo_tooltip::Tool* uo_tooltip::tool(int id) const {
    if (id < 1 || id > static_cast<int>(m_tools.size())) return nullptr;
    // The pointer lasts only until the next of_addtool, which may reallocate the vector.
    return &m_tools[static_cast<std::size_t>(id - 1)];
}

const uo_tooltip::Tool* uo_tooltip::tool_of(std::string_view control_name) const {
    for (const Tool& t : m_tools)
        if (t.control.name == control_name) return &t;
    return nullptr;
}

const uo_tooltip::Tool* uo_tooltip::current() const { return tool(m_current); }

uo_tooltip::Tool* uo_tooltip::find(const ToolRef& control, int id) {
    if (id < 1 || id > static_cast<int>(m_tools.size())) return nullptr;
    Tool& t = m_tools[static_cast<std::size_t>(id - 1)];
    // An id in range but registered for another control counts as not found.
    return t.control == control ? &t : nullptr;
}

}  // namespace host
