/*
 * Keeps the menu as one constant list, from which the groups, the enabled state and the opening of
 * windows are derived. A row added to it gives the main window another button.
 */
#include "app/menu.h"

#include "runtime/ui/window.h"

namespace app {

const std::vector<MenuEntry>& menu_entries() {
    static const std::vector<MenuEntry> entries = {
        {"发票管理", "发票开具", "w_vorel_fpkj"},
        {"发票管理", "负数发票开具", "w_vorel_fptp"},
        {"发票管理", "作废已开发票", "w_vorel_fpsjzf"},
        {"发票管理", "作废未开发票", "w_vorel_fpzzzf"},
        {"查询统计", "发票号码查询", "w_vorel_fpdmcx"},
        {"查询统计", "开票日期查询", "w_vorel_kprqcx"},
        {"查询统计", "开票人查询", "w_vorel_kprcx"},
        {"查询统计", "组合查询", "w_vorel_zhcx"},
        {"查询统计", "日期统计", "w_vorel_kprqtj"},
        {"系统维护", "常用信息管理", "w_vorel_cyxxgl"},
        {"系统维护", "发票清单", "w_vorel_list"},
        {"系统维护", "数据备份与恢复", "w_vorel_sjjh"},
    };
    return entries;
}

// Compares with the last group only, so the rows of a group must stand together: A, B, A would
// yield A twice.
std::vector<std::string> menu_groups() {
    std::vector<std::string> groups;
    for (const MenuEntry& e : menu_entries())
        if (groups.empty() || groups.back() != e.group) groups.push_back(e.group);
    return groups;
}

bool menu_entry_enabled(const MenuEntry& entry) { return rt::ui::windows().contains(entry.window_class); }

rt::ui::Window* open_menu_entry(const MenuEntry& entry) {
    // Asked again at opening time, so a caller need not have checked the button's state.
    if (!menu_entry_enabled(entry)) return nullptr;
    return rt::ui::Open(entry.window_class);
}

}  // namespace app
