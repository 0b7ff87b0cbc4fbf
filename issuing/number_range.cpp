// The range in use, its forms left, the range message and the advance of the current number.
#include "issuing/number_range.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "host/failure.h"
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

constexpr std::string_view save_failed_text = "数据保存到数据库过程中失败！";
constexpr std::string_view range_changed_text = "发票号码段已被更改！";
constexpr std::string_view used_up_text = "发票已用完！";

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

bool confirm_range_at_open(rt::ui::Window& window, const std::function<void()>& lock) {
    // The range in use as the database holds it now, not as the login found it: another
    // workstation may have switched or consumed it since.
    if (host::load_current_range() == host::Load::Failed) {
        rt::ui::MessageBox("发票号码出错！", host::failure_reason(host::sqlca()), rt::ui::Icon::Stop,
                           rt::ui::Buttons::OK, 1);
        lock();
        return false;
    }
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

namespace {

// Writes the advanced values into the range row `read` by its key, and only while the row is
// still as read: next number, count (null as null) and in-use flag, each bound as the database
// held it. Does not commit. 0 when exactly that row was written; 100 when no row is so (another
// workstation moved, recounted or switched it); -1 on a database error.
int write_advance(rt::Transaction& sqlca, const host::RangeAsRead& read, const Advance& next) {
    const int rc = sqlca.execute(
        "UPDATE QTYHXXFPHM SET jdhm = ?, kyzs = ?, xzbz = ? "
        "WHERE jddm = ? AND fpqshm = ? AND fpzzhm = ? AND jdhm = ? AND kyzs IS NOT DISTINCT FROM ? "
        "AND xzbz = ?",
        {rt::Value(next.jdhm), value_of(next.kyzs), rt::Value(next.xzbz), read.stored.jddm,
         read.stored.fpqshm, read.stored.fpzzhm, read.stored.jdhm, read.stored.kyzs,
         read.stored.xzbz});
    if (rc != rt::sql_ok) return rt::sql_error;
    return sqlca.sql_nrows() == 1 ? rt::sql_ok : rt::sql_no_row;
}

// The advanced values into the globals gs_jdhm, gi_kyzs, gs_xzbz and into range_as_read().
void apply_advance(const Advance& next) {
    host::Globals& g = host::g();
    g.gs_jdhm = next.jdhm;
    g.gi_kyzs = next.kyzs;
    g.gs_xzbz = next.xzbz;
    // The row as this workstation wrote it: what the next store compares.
    host::RangeAsRead& read = host::range_as_read();
    read.jdhm = next.jdhm;
    read.kyzs = next.kyzs;
    read.xzbz = next.xzbz;
    read.stored.jdhm = rt::Value(next.jdhm);
    read.stored.kyzs = value_of(next.kyzs);
    read.stored.xzbz = rt::Value(next.xzbz);
    read.found = next.xzbz == "1";
}

}  // namespace

bool store_and_advance(rt::Transaction& sqlca, std::string_view jddm, std::string_view jdhm,
                       const std::function<bool()>& save, AdvanceRule rule, std::string* reason,
                       int* db_code) {
    auto refuse = [&](std::string_view why) {
        if (reason) *reason = why;
        if (db_code) *db_code = 0;
        return false;
    };
    const Range current = current_range();
    // A range without a form, or a row prepared before the globals moved on, stores nothing.
    if (used_up(current)) return refuse(used_up_text);
    if (jddm != current.jddm || jdhm != current.jdhm) return refuse(range_changed_text);
    // The globals must be the range row as it was read; the UPDATE compares that row.
    const host::RangeAsRead& read = host::range_as_read();
    if (!read.found || read.jddm != current.jddm || read.fpqshm != current.qsfphm ||
        read.fpzzhm != current.fpzzhm || read.jdhm != current.jdhm)
        return refuse(range_changed_text);
    const Advance next = compute_advance(current, rule);
    sqlca.set_autocommit(false);
    // The reason is taken before the ROLLBACK, which has a result of its own. A range row that
    // is no longer as read (moved on, taken out of use, recounted or gone) fails the store too:
    // the invoice would be stored on a number or a range that the database no longer offers.
    std::string why;
    int code = 0;
    bool ok = save();
    if (!ok) {
        why = host::failure_reason(sqlca);
        code = sqlca.sql_db_code();
    } else if (const int rc = write_advance(sqlca, read, next); rc != rt::sql_ok) {
        ok = false;
        why = rc == rt::sql_no_row ? std::string(range_changed_text) : host::failure_reason(sqlca);
        code = rc == rt::sql_no_row ? 0 : sqlca.sql_db_code();
    } else if (sqlca.commit() != rt::sql_ok) {
        ok = false;
        why = host::failure_reason(sqlca);
        code = sqlca.sql_db_code();
    }
    if (!ok) sqlca.rollback();
    sqlca.set_autocommit(true);
    if (ok) {
        apply_advance(next);
    } else {
        if (reason) *reason = why;
        if (db_code) *db_code = code;
    }
    return ok;
}

bool reread_range(std::string_view jddm, std::string_view jdhm) {
    host::Globals& g = host::g();
    const host::Globals before = g;
    const host::RangeAsRead read_before = host::range_as_read();
    if (host::load_current_range() == host::Load::Failed) {
        g = before;
        host::range_as_read() = read_before;
        return false;
    }
    const Range now = current_range();
    if (host::range_as_read() == read_before && now.jddm == jddm && now.jdhm == jdhm) {
        // Nothing moved: the failure was of another kind, and the globals keep their count.
        g = before;
        return false;
    }
    return true;
}

namespace {

// "数据库中已有发票代码为：<code>  发票号码为：<number>  的发票！" when an invoice is stored on that
// code and number; nothing otherwise (or when it cannot be read).
std::optional<std::string> stored_invoice_text(std::string_view jddm, std::string_view jdhm) {
    rt::Value code, number;
    if (host::sqlca().select_into("SELECT jddm, jdhm FROM BDVORELTYFP WHERE jddm = ? AND jdhm = ?",
                                  {rt::Value(std::string(jddm)), rt::Value(std::string(jdhm))},
                                  {&code, &number}) != rt::sql_ok)
        return std::nullopt;
    return "数据库中已有发票代码为：" + code.to_text() + "  发票号码为：" + number.to_text() +
           "  的发票！";
}

// What a consuming window does after a failed store: "数据保存到数据库过程中失败！" with the
// reason (a stored invoice on the row's number named instead of the database's text, and, when
// the range still offers that number, that it must be moved on in 常用信息管理); then, when
// reread_range() found another form, the range message with the new figures (OK only) and
// either the entry row of `dw` moved to the new code and number (what was typed stays; the
// text objects named show them) or, with no form left, used_up_stop(lock).
void store_failed(rt::DataWindow& dw, const char* code_object, const char* number_object,
                  const std::function<void()>& lock, const std::string& reason) {
    const long row = dw.GetRow();
    const std::string jddm = dw.GetItemString(row, "jddm").value_or("");
    const std::string jdhm = dw.GetItemString(row, "jdhm").value_or("");
    // A stored invoice on the row's number says more than the database's words for it.
    const std::optional<std::string> taken = stored_invoice_text(jddm, jdhm);
    const bool moved = reread_range(jddm, jdhm);
    std::string text = std::string(save_failed_text);
    if (taken) {
        text += "\r\n\r\n" + *taken;
        // The range still offers that number: every store would fail until it is moved on.
        if (!moved) text += "\r\n\r\n请在常用信息管理中把发票号码段的当前发票号码调到未用的号码！";
    } else if (!reason.empty()) {
        text += "\r\n\r\n" + reason;
    }
    rt::ui::MessageBox("出错信息", text, rt::ui::Icon::Stop, rt::ui::Buttons::OK, 1);
    if (!moved) return;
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

// Puts a data window's dberror handler back however the scope is left.
class DberrorRestore {
public:
    explicit DberrorRestore(rt::DataWindow& dw) : m_dw(dw), m_saved(dw.dberror) {}
    DberrorRestore(const DberrorRestore&) = delete;
    DberrorRestore& operator=(const DberrorRestore&) = delete;
    ~DberrorRestore() { m_dw.dberror = std::move(m_saved); }
    const decltype(rt::DataWindow::dberror)& saved() const { return m_saved; }

private:
    rt::DataWindow& m_dw;
    decltype(rt::DataWindow::dberror) m_saved;
};

}  // namespace

bool store_entry_row(rt::DataWindow& dw, const char* code_object, const char* number_object,
                     const std::function<void()>& lock, AdvanceRule rule,
                     const std::function<bool()>& also, int* failure_code) {
    const long row = dw.GetRow();
    const std::string jddm = dw.GetItemString(row, "jddm").value_or("");
    const std::string jdhm = dw.GetItemString(row, "jdhm").value_or("");
    // What the data window reports of a refused save (a width, a constraint) is the reason; the
    // window's own handler still decides whether the runtime shows its box too.
    std::string dw_reason;
    bool ok = false;
    std::string reason;
    {
        const DberrorRestore restore(dw);
        dw.dberror = [&](int code, const std::string& text, const std::string& sql,
                         rt::Buffer buffer, long at) {
            dw_reason = host::failure_reason(code, text);
            const auto& handler = restore.saved();
            return handler ? handler(code, text, sql, buffer, at) : 0;
        };
        ok = store_and_advance(
            host::sqlca(), jddm, jdhm, [&] { return dw.Update(true, false) == 1 && (!also || also()); },
            rule, &reason, failure_code);
    }
    if (!ok) {
        store_failed(dw, code_object, number_object, lock, dw_reason.empty() ? reason : dw_reason);
        return false;
    }
    // The statuses were kept until the COMMIT, so that a failed store sends the row again.
    dw.ResetUpdate();
    return true;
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
