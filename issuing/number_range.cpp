// The range in use, its forms left, the range message and the advance of the current number.
#include "issuing/number_range.h"

#include <cstdio>
#include <limits>

#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/strings.h"
#include "runtime/ui/control.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace issuing {

namespace {

std::string text_of(const host::Text& t) { return t.value_or(""); }

rt::Value value_of(const std::optional<std::int32_t>& v) {
    return v ? rt::Value(static_cast<int>(*v)) : rt::Value();
}

}  // namespace

Range current_range() {
    const host::Globals& g = host::g();
    return {text_of(g.gs_jddm), text_of(g.gs_qsfphm), text_of(g.gs_fpzzhm),
            text_of(g.gs_jdhm), g.gi_kyzs,           text_of(g.gs_xzbz)};
}

std::int32_t number_value(std::string_view text) {
    const std::string_view t = rt::trim_view(text);
    std::size_t start = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (start == t.size() || !rt::all_ascii_digits(t.substr(start))) return 0;
    std::int64_t v = 0;
    for (char c : t.substr(start)) {
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(t[0] == '-' ? -v : v);
}

std::string number_text(std::int32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08d", static_cast<int>(value));
    return buf;
}

std::int32_t forms_left(const Range& range) {
    if (range.jdhm.empty() || range.jdhm == used_up_marker) return 0;
    // 32-bit arithmetic as the globals hold it; wrapping instead of overflowing.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number_value(range.fpzzhm)) -
                                     static_cast<std::uint32_t>(number_value(range.jdhm)) + 1u);
}

void recompute_forms_left() { host::g().gi_kyzs = forms_left(current_range()); }

bool used_up(const Range& range) {
    if (range.jddm.empty() || range.jdhm.empty() || !rt::all_ascii_digits(range.jdhm)) return true;
    if (range.kyzs && *range.kyzs <= 0) return true;
    const std::int32_t next = number_value(range.jdhm);
    return next < number_value(range.qsfphm) || next > number_value(range.fpzzhm);
}

bool no_form_left() { return used_up(current_range()); }

std::string range_message_text(const Range& range) {
    // A range past its end or otherwise used up has no form left, whatever its count says.
    const std::string left = used_up(range) ? std::string("0")
                             : range.kyzs   ? std::to_string(*range.kyzs)
                                            : std::string();
    return "当前发票代码为：" + range.jddm + "\r\n\r\n发票起始号码为：" + range.jdhm +
           "\r\n\r\n发票终止号码为：" + range.fpzzhm + "\r\n\r\n目前还剩下 " + left +
           " 张发票可用！";
}

bool range_message() {
    return rt::ui::MessageBox("提示", range_message_text(current_range()), rt::ui::Icon::Question,
                              rt::ui::Buttons::OKCancel, 1) == rt::ui::answer::ok;
}

void range_notice() {
    rt::ui::MessageBox("提示", range_message_text(current_range()), rt::ui::Icon::Question,
                       rt::ui::Buttons::OK, 1);
}

bool confirm_range_at_open(rt::ui::Window& window) {
    recompute_forms_left();
    if (range_message()) return true;
    host::g().gb_exit = false;
    window.Close();
    return false;
}

Advance compute_advance(const Range& current, AdvanceRule rule) {
    Advance a;
    std::int32_t next = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(number_value(current.jdhm)) + 1u);
    if (current.kyzs)
        a.kyzs = static_cast<std::int32_t>(static_cast<std::uint32_t>(*current.kyzs) - 1u);
    a.xzbz = rule == AdvanceRule::invoice ? "1" : current.xzbz;
    if (next > 99999999) {
        next = 0;
        if (rule == AdvanceRule::invoice) a.xzbz = "0";
    }
    if (next > number_value(current.fpzzhm)) {
        next = 0;
        a.xzbz = "0";
    }
    a.jdhm = number_text(next);
    return a;
}

int write_advance(rt::Transaction& sqlca, const Range& current, const Advance& next) {
    const int rc = sqlca.execute(
        "UPDATE QTYHXXFPHM SET jdhm = ?, kyzs = ?, xzbz = ? "
        "WHERE jddm = ? AND fpqshm = ? AND fpzzhm = ? AND jdhm = ?",
        {rt::Value(next.jdhm), value_of(next.kyzs), rt::Value(next.xzbz), rt::Value(current.jddm),
         rt::Value(current.qsfphm), rt::Value(current.fpzzhm), rt::Value(current.jdhm)});
    if (rc != rt::sql_ok) return rt::sql_error;
    return sqlca.sql_nrows() == 1 ? rt::sql_ok : rt::sql_no_row;
}

void apply_advance(const Advance& next) {
    host::Globals& g = host::g();
    g.gs_jdhm = next.jdhm;
    g.gi_kyzs = next.kyzs;
    g.gs_xzbz = next.xzbz;
}

bool store_and_advance(rt::Transaction& sqlca, std::string_view jddm, std::string_view jdhm,
                       const std::function<bool()>& save, AdvanceRule rule) {
    const Range current = current_range();
    // A row prepared before the globals moved on, or a range without a form, stores nothing.
    if (jddm != current.jddm || jdhm != current.jdhm || used_up(current)) return false;
    const Advance next = compute_advance(current, rule);
    sqlca.set_autocommit(false);
    // A range row that is not there under its key and number counts as a failure too: the
    // invoice would be stored on a number that the range row no longer offers, or still offers.
    bool ok = save() && write_advance(sqlca, current, next) == rt::sql_ok &&
              sqlca.commit() == rt::sql_ok;
    if (!ok) sqlca.rollback();
    sqlca.set_autocommit(true);
    if (ok) apply_advance(next);
    return ok;
}

bool reread_range(std::string_view jddm, std::string_view jdhm) {
    host::Globals& g = host::g();
    const host::Globals before = g;
    const Range held = current_range();
    if (host::load_current_range() == host::Load::Failed) {
        g = before;
        return false;
    }
    const Range now = current_range();
    const bool same_range = now.jddm == held.jddm && now.qsfphm == held.qsfphm &&
                            now.fpzzhm == held.fpzzhm && now.jdhm == held.jdhm;
    if (same_range && now.jddm == jddm && now.jdhm == jdhm) {
        // Nothing moved: the failure was of another kind, and the globals keep their count.
        g = before;
        return false;
    }
    return true;
}

void store_failed(rt::DataWindow& dw, const char* code_object, const char* number_object,
                  const std::function<void()>& lock) {
    const long row = dw.GetRow();
    const std::string jddm = dw.GetItemString(row, "jddm").value_or("");
    const std::string jdhm = dw.GetItemString(row, "jdhm").value_or("");
    rt::ui::MessageBox("出错信息", "数据保存到数据库过程中失败！", rt::ui::Icon::Stop,
                       rt::ui::Buttons::OK, 1);
    if (!reread_range(jddm, jdhm)) return;
    range_notice();
    if (no_form_left()) {
        used_up_stop(lock);
        return;
    }
    // The row is still unsaved: with its new key it is inserted by the next attempt.
    const host::Globals& g = host::g();
    dw.SetItem(row, "jddm", rt::Value(g.gs_jddm.value_or("")));
    dw.SetItem(row, "jdhm", rt::Value(g.gs_jdhm.value_or("")));
    dw.SetObjectText(code_object, g.gs_jddm.value_or(""));
    dw.SetObjectText(number_object, g.gs_jdhm.value_or(""));
}

void locked_state(std::initializer_list<rt::ui::Control*> disable, rt::ui::Control& exit_button) {
    for (rt::ui::Control* c : disable) c->set_enabled(false);
    exit_button.SetFocus();
}

void open_range_manager() {
    if (rt::ui::windows().contains(range_manager_window)) {
        rt::ui::Open(range_manager_window);
        return;
    }
    if (auto* headless = dynamic_cast<rt::ui::HeadlessDesktop*>(&rt::ui::desktop()))
        headless->record("open " + std::string(range_manager_window));
}

void used_up_stop(const std::function<void()>& lock, rt::ui::Window* close) {
    rt::ui::MessageBox("提示信息", "发票已用完！", rt::ui::Icon::Question, rt::ui::Buttons::OK, 1);
    lock();
    if (close) close->Close();
    open_range_manager();
}

// ---- The entry row on the current form --------------------------------------------------------

long start_entry_row(rt::DataWindow& dw, rt::ui::Control& exit_button, const char* code_object,
                         const char* number_object) {
    const host::Globals& g = host::g();
    dw.AcceptText();
    dw.Reset();
    const long row = dw.InsertRow(0);
    exit_button.SetFocus();

    const rt::DateTime now = rt::DateTime::now();
    dw.SetObjectText(code_object, g.gs_jddm.value_or(""));
    dw.SetObjectText(number_object, g.gs_jdhm.value_or(""));

    auto text_of = [](const host::Text& t) { return t ? rt::Value(*t) : rt::Value(); };
    dw.SetItem(row, "jddm", text_of(g.gs_jddm));
    dw.SetItem(row, "jdhm", text_of(g.gs_jdhm));
    dw.SetItem(row, "kprq", rt::Value(now.date()));
    dw.SetItem(row, "kpsj", rt::Value(now));
    return row;
}

}  // namespace issuing
