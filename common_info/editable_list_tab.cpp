// The shared list behaviour of the manager's pages: the four commands, the grid's events and the
// save as one transaction.
#include "common_info/editable_list_tab.h"

#include <memory>
#include <string>
#include <utility>

#include "host/failure.h"
#include "host/globals.h"
#include "host/tooltip.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace common_info {

using rt::ui::Buttons;
using rt::ui::Icon;

// Both the grid's Update and the hook must succeed before COMMIT is tried; the first failure skips
// the rest. All paths past the opening step meet again at the end, where auto-commit goes back to
// the value found on entry, so a caller that already had it off keeps it off.
bool save_grid_in_transaction(rt::Transaction& sqlca, rt::DataWindow& dw,
                              const std::function<bool()>& in_transaction, std::string* reason) {
    const bool was_autocommit = sqlca.autocommit();
    // The failure's reason is taken before the ROLLBACK, which has a result of its own.
    auto failed = [&] {
        // A hook that merely returns false, with no database error behind it, leaves `*reason`
        // untouched, so the caller then shows its general text alone.
        if (reason && sqlca.sql_code() == rt::sql_error) *reason = host::failure_reason(sqlca);
    };
    // Every statement of the save goes into one transaction.
    if (sqlca.set_autocommit(false) != 0) {
        failed();
        return false;
    }
    // The hook runs after Update so that its reads on the same transaction see the rows just
    // written; it is skipped when Update does not return 1.
    bool ok = dw.Update(true, false) == 1;
    if (ok && in_transaction) ok = in_transaction();
    if (ok) {
        // A failed COMMIT has rolled back already; it is a failed save all the same.
        ok = sqlca.commit() == 0;
        if (!ok) failed();
    } else {
        failed();
        sqlca.rollback();
    }
    if (!ok) sqlca.rollback();  // nothing open is left behind whatever failed
    // Restored only once the transaction has ended by COMMIT or ROLLBACK, so the mode never
    // changes over open work.
    sqlca.set_autocommit(was_autocommit);
    if (ok) dw.ResetUpdate();
    return ok;
}

std::unique_ptr<rt::ui::StaticText> make_page_hint(rt::ui::Container& page, std::string name,
                                                   std::string text, int height) {
    auto hint = std::make_unique<rt::ui::StaticText>(page, std::move(name));
    hint->set_text(std::move(text));
    hint->set_geometry(3008, 232, 366, height);
    hint->set_text_color(rt::ui::rgb(128, 0, 0));
    return hint;
}

// An unset tooltip option counts as off, the same as any value other than "1".
void relay_mouse_moves(rt::ui::Control& c, host::uo_tooltip& tooltip) {
    c.ue_mousemove = [&tooltip](rt::ui::Control& ctl) {
        const auto& tip = host::g().gs_tooltip;
        if (tip && *tip == "1") tooltip.of_relaymsg(ctl);
    };
}

editable_list_tab::editable_list_tab(rt::DataWindow& dw, rt::ui::Button& save,
                                     rt::ui::Button& del, rt::ui::Button& add,
                                     rt::ui::Button& select_all, rt::ui::GroupBox& count,
                                     bool& b_save, host::uo_tooltip& tooltip)
    : m_dw(dw), m_save(save), m_del(del), m_add(add), m_select_all(select_all), m_count(count),
      m_b_save(b_save), m_tooltip(tooltip) {
    // The parameters `save`, `add` and `select_all` hide the methods of the same names here, hence
    // the explicit `this->`. The handlers hold `this`, which is why the class cannot be copied.
    m_save.clicked = [this] { this->save(); };
    m_del.clicked = [this] { delete_rows(); };
    m_add.clicked = [this] { this->add(); };
    m_select_all.clicked = [this] { this->select_all(); };

    m_dw.ue_enterkey = [this] { return enter_key(); };
    relay_mouse_moves(m_dw, m_tooltip);
    m_dw.editchanged = [this](long row, const std::string& column, const std::string& data) {
        edited();
        if (config.on_editchanged) config.on_editchanged(row, column, data);
    };
    m_dw.itemchanged = [this](long row, const std::string& column, const std::string& data) {
        edited();
        return config.on_itemchanged ? config.on_itemchanged(row, column, data) : 0;
    };
    m_dw.clicked = [this](int, int, long row, const std::string&) {
        // A click outside the rows clears the whole selection, and the button's caption must
        // follow because select_all() decides by it.
        if (row < 1) {
            m_dw.SelectRow(0, false);
            m_select_all.set_text(std::string(caption_select_all));
        }
        return 0;
    };
    m_dw.doubleclicked = [this](int, int, long row, const std::string&) {
        // A form that no longer accepts input (the own seller after its save) takes no command.
        if (row < 1 || !m_dw.enabled()) return;
        m_dw.SelectRow(0, false);
        m_dw.SelectRow(row, true);
        m_select_all.set_text(std::string(caption_clear));
        // Goes through the button's handler instead of calling delete_rows(), so a page that has
        // put its own handler on the button gets it here too.
        if (m_del.clicked) m_del.clicked();
    };
    m_dw.dberror = [this](int code, const std::string& text, const std::string&, rt::Buffer, long) {
        // The save's own box gives the reason (report_failed_save); a row changed elsewhere is
        // named there with what happens next.
        if (!m_saving) return config.suppress_dberror ? 1 : 0;
        // The two texts are kept apart because a non-empty m_changed_row is what makes
        // report_failed_save reload the page; an ordinary error only adds its reason to the box.
        if (code == rt::DataWindow::row_changed_code) m_changed_row = text;
        else m_failure_reason = host::failure_reason(code, text);
        return 1;
    };
}

void editable_list_tab::edited() {
    m_save.set_enabled(true);
    m_b_save = false;
}

void editable_list_tab::set_count(long n, std::string_view prefix) {
    m_count.set_text(std::string(prefix) + std::to_string(n));
}

void editable_list_tab::finish_save() {
    rt::ui::MessageBox("提示", config.success_text, Icon::Question);
    m_save.set_enabled(false);
    m_b_save = true;
}

void editable_list_tab::save() {
    // Both conditions are needed to skip the save. A delete clears b_save, so it is still sent
    // when ModifiedCount gives 0.
    if (m_b_save && m_dw.ModifiedCount() < 1) return;
    if (config.check && config.check()) return;
    if (config.prepare_rows && !config.prepare_rows()) return;
    if (!save_rows()) {
        if (!config.failure_explained || !config.failure_explained())
            report_failed_save(config.failure_text);
        return;
    }
    if (config.saved)
        config.saved();
    else
        finish_save();
}

bool editable_list_tab::save_rows(const std::function<bool()>& also) {
    // Cleared before each attempt, since report_failed_save would otherwise act on the texts of an
    // earlier failure.
    m_changed_row.clear();
    m_failure_reason.clear();
    std::string reason;
    m_saving = true;
    // With `also`, the page's own hook runs first and a false from it keeps `also` from running;
    // either false rolls the save back.
    const bool ok = also ? save_grid_in_transaction(host::sqlca(), m_dw,
                                                    [this, &also] {
                                                        return (!config.in_transaction || config.in_transaction()) &&
                                                               also();
                                                    },
                                                    &reason)
                         : save_grid_in_transaction(host::sqlca(), m_dw, config.in_transaction, &reason);
    m_saving = false;
    // A reason caught by the grid's dberror event wins; the transaction's reason fills in only
    // when the event gave none.
    if (!ok && m_failure_reason.empty()) m_failure_reason = reason;
    return ok;
}

void editable_list_tab::report_failed_save(const std::string& failure_text) {
    if (m_changed_row.empty()) {
        rt::ui::MessageBox("出错信息", m_failure_reason.empty() ? failure_text : failure_text + "\r\n\r\n" + m_failure_reason,
                           Icon::Stop);
        return;
    }
    rt::ui::MessageBox("出错信息",
                       failure_text + "\r\n\r\n" + m_changed_row +
                           "，本次保存没有写入任何数据。\r\n\r\n将重新读取本页数据，请核对后重新修改。",
                       Icon::Stop);
    m_changed_row.clear();
    if (config.reload) config.reload();
}

void editable_list_tab::delete_rows() {
    if (m_dw.GetRow() < 1 || m_dw.RowCount() < 1) return;
    long selected = 0;
    for (long i = 1; i <= m_dw.RowCount(); ++i)
        if (m_dw.IsSelected(i)) ++selected;
    // With nothing selected the current row becomes the selection, so the loop below needs no
    // special case. The row stays selected if the question is then answered No.
    if (selected == 0) {
        m_dw.SelectRow(m_dw.GetRow(), true);
        selected = 1;
        if (m_select_all.text() == caption_select_all)
            m_select_all.set_text(std::string(caption_clear));
    }
    const char* question = selected == 1 ? "是否删除当前记录？" : "是否删除所选记录？";
    if (rt::ui::MessageBox("确认", question, Icon::Question, Buttons::YesNo, 2) !=
        rt::ui::answer::yes)
        return;
    if (config.delete_refused && config.delete_refused()) return;
    // Runs from the last row up because a delete renumbers the rows below it. With rows 2 and 3
    // selected, deleting 2 first would make the old row 3 the new row 2, and a rising loop would
    // step past it.
    for (long i = m_dw.RowCount(); i >= 1; --i)
        if (m_dw.IsSelected(i)) m_dw.DeleteRow(i);
    set_count(m_dw.RowCount());
    if (m_select_all.text() == caption_clear)
        m_select_all.set_text(std::string(caption_select_all));
    m_dw.SetColumn(config.first_column);
    m_dw.SetFocus();
    m_b_save = false;
    if (m_dw.RowCount() == 0) {
        m_select_all.set_enabled(false);
        m_del.set_enabled(false);
    }
    // Enabled even when the grid is now empty, as the deletes reach the table only through a save.
    m_save.set_enabled(true);
    if (config.after_delete) config.after_delete();
}

void editable_list_tab::add() {
    if (config.check && config.check()) return;
    m_dw.SelectRow(0, false);
    const long row = m_dw.InsertRow(0);
    // When no row was appended, the steps inside are skipped, but b_save is still cleared and the
    // buttons enabled below.
    if (row > 0) {
        if (config.new_row_defaults) config.new_row_defaults(row);
        m_dw.ScrollToRow(row);
        m_dw.SetColumn(config.first_column);
        m_dw.SetFocus();
        if (config.reset_hscroll_on_add) m_dw.set_horizontal_scroll(0);
        set_count(m_dw.RowCount(), config.add_count_prefix);
        m_select_all.set_text(std::string(caption_select_all));
    }
    m_b_save = false;
    m_dw.set_vertical_scroll(9999999);
    m_select_all.set_enabled(true);
    m_del.set_enabled(true);
    if (config.after_add) config.after_add();
}

void editable_list_tab::select_all() {
    if (m_dw.RowCount() < 1) return;
    // The caption is the only record of which way the button works, so every method that changes
    // the selection has to set it as well. Row 0 stands for all rows.
    if (m_select_all.text() == caption_select_all) {
        m_dw.SelectRow(0, true);
        m_select_all.set_text(std::string(caption_clear));
    } else {
        m_dw.SelectRow(0, false);
        m_select_all.set_text(std::string(caption_select_all));
    }
}

int editable_list_tab::enter_key() {
    const auto& g = host::g();
    if (config.enter == EnterOption::IsEnter) {
        // Any value other than "1" swallows the key: no Tab is sent, yet the result is still 1.
        if (!g.gs_isenter || *g.gs_isenter == "1") rt::ui::send_key(m_dw, rt::ui::Key::Tab);
        return 1;
    }
    // This test comes before the add, so with the option set to 0 Enter does not append a row
    // either.
    if (g.gi_enteristab && *g.gi_enteristab != 1) return 1;
    // With enter_add_column 3 and five rows, Enter in column 3 of row 5 adds a row, while in
    // column 3 of row 4 it moves on like Tab.
    if (config.enter_add_column > 0 && m_dw.GetColumn() == config.enter_add_column &&
        m_dw.GetRow() == m_dw.RowCount()) {
        if (m_add.clicked) m_add.clicked();
        return 1;
    }
    rt::ui::send_key(m_dw, rt::ui::Key::Tab);
    return 1;
}

long editable_list_tab::enter_list(bool reset_first) {
    m_select_all.set_text(std::string(caption_select_all));
    m_add.set_enabled(true);
    m_save.set_enabled(false);
    if (reset_first) {
        m_dw.SetRedraw(false);
        m_dw.Reset();
    }
    const long n = m_dw.Retrieve();
    // A result of 0 or below leaves select-all and delete disabled and sends the focus to the add
    // button.
    m_select_all.set_enabled(n > 0);
    m_del.set_enabled(n > 0);
    set_count(n);
    if (n > 0)
        m_dw.SetFocus();
    else
        m_add.SetFocus();
    // Needed after reset_first, which turned redrawing off; done last so that the emptied grid is
    // not painted before the new rows are in.
    m_dw.SetRedraw(true);
    return n;
}

}  // namespace common_info
