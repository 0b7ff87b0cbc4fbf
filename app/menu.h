// The host's menu as a model: the entry windows of the system, grouped as the menu shows them,
// opened by class name. An entry whose window class is not registered (not built, or its library
// not loaded) is disabled. The desktop draws this model; the headless host only lists it.
#pragma once

#include <string>
#include <vector>

namespace rt::ui {
class Window;
}

namespace app {

struct MenuEntry {
    std::string group;         // the menu it sits in
    std::string label;         // the window's own title
    std::string window_class;  // opened with rt::ui::Open
};

// The entries in menu order.
const std::vector<MenuEntry>& menu_entries();

// The groups in menu order, each once.
std::vector<std::string> menu_groups();

// Whether the entry's window class is registered now.
bool menu_entry_enabled(const MenuEntry& entry);

// Opens the entry's window without a parameter, as the host's menu does. Nullptr when the entry
// is disabled or the window did not stay open.
rt::ui::Window* open_menu_entry(const MenuEntry& entry);

}  // namespace app
