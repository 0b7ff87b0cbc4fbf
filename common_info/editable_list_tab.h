// The behaviour that the seven pages of the common-information manager share: a grid over one
// table with save, delete, add and select-all buttons and a count box. The frame makes one
// editable_list_tab per page, wires the page's controls to it and fills in what the pages have
// in common (first column, box texts, Enter option, new-row defaults); the pages add their own
// rules through the hooks of list_tab_config.
//
// The contract of a page, in short:
//  - `check` is the page's check function (true: a rule failed, the check has shown its message
//    and placed the cursor). The save and the add stop on true.
//  - every other hook is optional; an empty hook means "nothing more".
//  - the save runs as one transaction (auto-commit off, Update, COMMIT or ROLLBACK, auto-commit
//    restored) and a failed COMMIT is a failed save. The grid's statuses are reset only after a
//    committed save, so a failed one can be sent again as it is.
//  - a save that finds a row changed by another workstation since the page read it writes
//    nothing, names the row in its failure box and loads the page afresh (`reload`).
//  - `b_save` is the window's flag, shared by all pages: every edit, add and delete clears it,
//    every committed save sets it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rt {
class DataWindow;
class Transaction;
}  // namespace rt
namespace rt::ui {
class Button;
class GroupBox;
class Control;
class Container;
class StaticText;
}  // namespace rt::ui
namespace host {
class uo_tooltip;
}

namespace common_info {

inline constexpr std::string_view caption_select_all = "全选[&A]";
inline constexpr std::string_view caption_clear = "取消[&C]";
inline constexpr std::string_view count_prefix = "数量：";

// Which host option turns Enter into Tab on the grid.
enum class EnterOption {
    IsEnter,     // the seller grid: gs_isenter "1" or null
    EnterIsTab,  // the six other grids: gi_enteristab 1 or null
};

struct list_tab_config {
    // ---- What the frame fills in for every page ----
    std::string first_column;                 // made current by delete and add
    std::string success_text;                 // box "提示" after a committed save
    std::string failure_text = "保存数据失败！";  // box "出错信息" after a failed save
    EnterOption enter = EnterOption::EnterIsTab;
    int enter_add_column = 0;                 // Enter on this column of the last row adds; 0 never
    bool reset_hscroll_on_add = false;        // the add scrolls fully to the left
    // The grid shows no database-error box of its own outside a save (a save's failure is
    // always told by the page's box, with the reason).
    bool suppress_dberror = false;
    std::string add_count_prefix{count_prefix};  // the count text the add writes

    // ---- Hooks of the page ----
    // The page's check function: true when a rule failed (message shown, cursor placed).
    std::function<bool()> check;
    // Fills the defaults of a row the add has just appended (row number > 0).
    std::function<void(long row)> new_row_defaults;
    // After the delete's confirmation was answered Yes, before any row is deleted: true refuses
    // the delete (the hook has shown its message); nothing is deleted and nothing else changes.
    std::function<bool()> delete_refused;
    // After the check passed, before the transaction opens: turns typed values into what is
    // stored (the users' password verifiers). False stops the save with nothing written; the
    // hook has shown its message.
    std::function<bool()> prepare_rows;
    // Inside the save's transaction, after the grid's rows were written and before the COMMIT:
    // the page's own reads and writes of what it stores (the range page's counts from the stored
    // next numbers). False fails the save: everything is rolled back.
    std::function<bool()> in_transaction;
    // After a failed save (rolled back): true when the page has told the operator why itself
    // (a rule of `in_transaction` refused the rows; its box shown, the cursor placed), so that
    // the failure box is not shown too.
    std::function<bool()> failure_explained;
    // Loads the page afresh (the frame's entry of the page): after a save that found a row
    // changed by another workstation.
    std::function<void()> reload;
    // Replaces the steps after a committed save (default: finish_save(), i.e. the success box,
    // save button disabled, b_save true). A page that reloads host values does its reload here
    // in the order its rules give and calls the parts of finish_save it needs.
    std::function<void()> saved;
    // After a delete that deleted rows, and after an add (whether or not a row was appended).
    std::function<void()> after_delete;
    std::function<void()> after_add;
    // Further work of the grid's edit events, after the shared part (save button enabled,
    // b_save false). on_itemchanged's result is the event's result (0 accepts the value).
    std::function<void(long row, const std::string& column, const std::string& data)>
        on_editchanged;
    std::function<int(long row, const std::string& column, const std::string& data)>
        on_itemchanged;
};

// Runs one save of a grid as a transaction on `sqlca`: auto-commit off, Update without
// resetting the statuses, `in_transaction` (when given), then COMMIT, or ROLLBACK on failure,
// and auto-commit back to what it was. The statuses are reset only after the COMMIT succeeded.
// True when the rows are committed; else `reason` (when given) has the clerk's words for a
// failure the transaction reported (host::failure_reason).
bool save_grid_in_transaction(rt::Transaction& sqlca, rt::DataWindow& dw,
                              const std::function<bool()>& in_transaction = {},
                              std::string* reason = nullptr);

// Sends the mouse moves over `c` to the window's tooltip object while the host has tooltips on
// (gs_tooltip "1"); the option is read at every move. The tooltip object must outlive `c`.
void relay_mouse_moves(rt::ui::Control& c, host::uo_tooltip& tooltip);

// A page's hint beside its grid: dark red text at the right, above the buttons, `height` high.
// The page keeps it among its extra controls.
std::unique_ptr<rt::ui::StaticText> make_page_hint(rt::ui::Container& page, std::string name,
                                                   std::string text, int height);

class editable_list_tab {
public:
    // The controls of one page and the window's shared state. Wires the grid's events and the
    // buttons' clicks; the controls and the referenced state must outlive this object.
    editable_list_tab(rt::DataWindow& dw, rt::ui::Button& save, rt::ui::Button& del,
                      rt::ui::Button& add, rt::ui::Button& select_all, rt::ui::GroupBox& count,
                      bool& b_save, host::uo_tooltip& tooltip);
    editable_list_tab(const editable_list_tab&) = delete;
    editable_list_tab& operator=(const editable_list_tab&) = delete;

    list_tab_config config;

    // ---- The commands (also reached through the buttons' clicked) ----
    void save();
    void delete_rows();
    void add();
    void select_all();

    // ---- Page entry of a list page (seller list, buyers, brand models, types, origins) ----
    // Caption "全选[&A]", add enabled, save disabled, (reset_first: redraw off and the grid
    // emptied), retrieve, buttons and count by the result, focus. Returns the retrieve's result.
    long enter_list(bool reset_first);

    // ---- Pieces the pages reuse ----
    // "数量：" (or the given prefix) followed by the number.
    void set_count(long n, std::string_view prefix = count_prefix);
    // The default end of a committed save: box "提示" / success_text, save button disabled,
    // b_save true.
    void finish_save();
    // The Enter handling of the grid; always 1 (the grid's own Enter never runs).
    int enter_key();
    // The grid's rows saved as one transaction (save_grid_in_transaction with the page's
    // in_transaction hook, then `also` when given). True when committed.
    bool save_rows(const std::function<bool()>& also = {});
    // From inside a save's transaction: what was read has changed on another workstation (the
    // text names it, as a stale row's does); the hook then returns false, and
    // report_failed_save tells so and loads the page afresh.
    void changed_elsewhere(std::string text) { m_changed_row = std::move(text); }
    // The box after a failed save_rows: "出错信息" with `failure_text` and the reason in the
    // clerk's words (host::failure_reason); when a row had been
    // changed by another workstation, the box names it and says that nothing was written, and
    // the page is loaded afresh.
    void report_failed_save(const std::string& failure_text);

    rt::DataWindow& dw() { return m_dw; }
    rt::ui::Button& save_button() { return m_save; }
    rt::ui::Button& delete_button() { return m_del; }
    rt::ui::Button& add_button() { return m_add; }
    rt::ui::Button& select_all_button() { return m_select_all; }
    rt::ui::GroupBox& count_box() { return m_count; }

private:
    void edited();

    rt::DataWindow& m_dw;
    rt::ui::Button& m_save;
    rt::ui::Button& m_del;
    rt::ui::Button& m_add;
    rt::ui::Button& m_select_all;
    rt::ui::GroupBox& m_count;
    bool& m_b_save;
    host::uo_tooltip& m_tooltip;
    // The text of the row the last save found changed by another workstation ("" when none).
    std::string m_changed_row;
    // The reason of the last failed save, in the clerk's words ("" when none was given).
    std::string m_failure_reason;
    bool m_saving = false;  // save_rows is running
};

}  // namespace common_info
