// uo_tooltip: the tooltip object every window holds as iuo_tooltip. Here it is a model that
// records what the window told it: the registered tools with their tip text and rectangle, the
// control a mouse move was last relayed for, and the log of every call. The desktop reads the
// model to show a tip; tests read it to check what a window registered.
//
// Controls are named by an opaque reference (name plus address), so host/ needs nothing of the
// window runtime. Any object with a name() convertible to a string can be passed directly.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A control as the tooltip object knows it.
struct ToolRef {
    std::string name;
    const void* control = nullptr;

    // The same control: by address when both sides know it, else by name.
    bool operator==(const ToolRef& other) const {
        return control && other.control ? control == other.control : name == other.name;
    }
};

template <class C>
concept NamedControl = requires(const C& c) {
    { c.name() } -> std::convertible_to<std::string>;
};

template <NamedControl C>
ToolRef tool_ref(const C& control) {
    return ToolRef{std::string(control.name()), &control};
}

// A tip rectangle, in the units the caller used (the windows pass pixels).
struct TipRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TipRect&) const = default;
};

class uo_tooltip {
public:
    struct Tool {
        int id = 0;
        ToolRef control;
        std::string text;
        int flags = 0;
        std::optional<TipRect> rect;  // set by of_updatetiprect
    };

    enum class CallKind { AddTool, RelayMsg, SetTipText, UpdateTipRect };
    struct Call {
        CallKind kind;
        std::string control;  // the control's name
        int id = 0;           // the tool id (AddTool: the id returned)
        std::string text;     // AddTool, SetTipText
        TipRect rect;         // UpdateTipRect
    };

    // Registers a control with its tip text; returns the new tool id (1, 2, ...).
    int of_addtool(const ToolRef& control, std::string_view text, int flags);
    // A mouse move over the control; returns 1 when the control is registered, 0 otherwise.
    int of_relaymsg(const ToolRef& control);
    // Sets the text of tool `id`; returns 1, or -1 when no such tool belongs to `dw`.
    int of_settiptext(const ToolRef& dw, int id, std::string_view text);
    // Sets the rectangle of tool `id`; returns 1, or -1 when no such tool belongs to `dw`.
    int of_updatetiprect(const ToolRef& dw, int id, int left, int top, int right, int bottom);

    template <NamedControl C>
    int of_addtool(const C& control, std::string_view text, int flags) {
        return of_addtool(tool_ref(control), text, flags);
    }
    template <NamedControl C>
    int of_relaymsg(const C& control) {
        return of_relaymsg(tool_ref(control));
    }
    template <NamedControl C>
    int of_settiptext(const C& dw, int id, std::string_view text) {
        return of_settiptext(tool_ref(dw), id, text);
    }
    template <NamedControl C>
    int of_updatetiprect(const C& dw, int id, int left, int top, int right, int bottom) {
        return of_updatetiprect(tool_ref(dw), id, left, top, right, bottom);
    }

    // What the model was told.
    const std::vector<Tool>& tools() const { return m_tools; }
    const Tool* tool(int id) const;
    const Tool* tool_of(std::string_view control_name) const;  // the first tool of that control
    // The tool that the last relayed mouse move was over (null before any relay or after a
    // relay over an unregistered control): the tip the desktop shows.
    const Tool* current() const;
    const std::vector<Call>& calls() const { return m_calls; }

private:
    Tool* find(const ToolRef& control, int id);

    std::vector<Tool> m_tools;
    std::vector<Call> m_calls;
    int m_current = 0;
};

}  // namespace host
