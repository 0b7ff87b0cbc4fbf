// Page 6 of the manager, the invoice number ranges: the grid d_vorel_fphm over QTYHXXFPHM, the
// counts derived while the operator types, the one range in use, the row check
// wf_checkdata_other, the delete guard of the range in use, the save's in-use rule and the reload
// of the current range into the host values, and the rule that a next number typed is past every
// used form of its range.
//
// d_vorel_fphm is also bound read-only by the negative-invoice window, which finds it by name.
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common_info/w_vorel_cyxxgl.h"
#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/definition.h"
#include "runtime/text/decimal.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace common_info {

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

constexpr std::string_view used_up_marker = "00000000";
constexpr rt::dw::Color used_up_color = rt::dw::rgb(184, 213, 243);

// Layout units of a width the grid gives in pixels (4571 units are 1024 pixels).
int px(int pixels) { return rt::ui::PixelsToUnits(pixels, rt::ui::Axis::Horizontal); }

// A range is used up when its forms left are 0; an empty count is not.
bool used_up(const rt::dw::RowRef& r) {
    rt::Value v = r.item("kyzs");
    return !v.is_null() && v.to_double() == 0;
}

// The whole-number value of a stored text as the counts read it: null for a missing value,
// 0 for an empty text or one that is not a whole number.
std::optional<std::int64_t> whole_number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view s = rt::trim_view(*text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 0;
    return n;
}

// Texts that passed the 8-digit rules, as 32-bit integers.
std::int32_t number_of(std::string_view digits) {
    std::int32_t n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

rt::Value count_value(std::optional<std::int64_t> n) {
    return n ? rt::Value(rt::Decimal::from_int(*n)) : rt::Value();
}

}  // namespace

// ---- The grid -----------------------------------------------------------------------------------

void register_range_definitions() {
    namespace dw = rt::dw;
    dw::Definition d;
    d.name = "d_vorel_fphm";
    d.style = dw::Style::Grid;
    d.table = "QTYHXXFPHM";
    d.bands = {.header = 88, .detail = 76};

    struct column_row {
        const char* name;
        dw::ColumnType type;
        dw::EditStyle edit;
        const char* heading;
        int tab_order;
        int pixels;
        dw::Align align;
    };
    // The counts follow the numbers typed elsewhere in the row: shown, never typed into.
    dw::EditStyle count = dw::edit();
    count.display_only = true;
    // In data order; the check box column is shown first.
    const column_row column_rows[] = {
        {"jddm", dw::ColumnType::chars(16), dw::mask("############"), "发票代码", 20, 116,
         dw::Align::Center},
        {"fpqshm", dw::ColumnType::chars(10), dw::mask("########"), "发票起始号码", 30, 77,
         dw::Align::Center},
        {"fpzzhm", dw::ColumnType::chars(10), dw::mask("########"), "发票终止号码", 40, 80,
         dw::Align::Center},
        {"jdhm", dw::ColumnType::chars(10), dw::mask("########"), "当前发票号码", 50, 77,
         dw::Align::Center},
        {"zzs", dw::ColumnType::decimal(0), count, "总张数", 60, 91, dw::Align::Right},
        {"kyzs", dw::ColumnType::decimal(0), count, "可用张数", 70, 87, dw::Align::Right},
        {"xzbz", dw::ColumnType::chars(1), dw::checkbox("1", "0"), "选中标志", 10, 56,
         dw::Align::Center},
    };
    const char* display_order[] = {"xzbz", "jddm", "fpqshm", "fpzzhm", "jdhm", "zzs", "kyzs"};
    auto x_of = [&](std::string_view name) {
        int x = 9;
        for (const char* n : display_order) {
            if (name == n) return x;
            for (const auto& s : column_rows)
                if (std::string_view(s.name) == n) x += px(s.pixels) + 9;
        }
        return x;
    };
    for (const auto& s : column_rows) {
        dw::Column c{.name = s.name, .type = s.type, .edit = s.edit, .tab_order = s.tab_order};
        c.geom = {x_of(s.name), 4, px(s.pixels), 64};
        c.align = s.align;
        c.background_if = [](const dw::RowRef& r) {
            return used_up(r) ? used_up_color : dw::kWhite;
        };
        if (std::string_view(s.name) == "xzbz")
            c.visible_if = [](const dw::RowRef& r) { return !used_up(r); };
        dw::TextObject t{.name = std::string(s.name) + "_t", .text = s.heading};
        t.geom = {c.geom.x, 4, c.geom.width, 76};
        t.border = dw::border::raised;
        t.align = dw::Align::Center;
        t.transparent = false;
        t.background = dw::kButtonFace;
        t.band = dw::Band::Header;
        d.texts.push_back(std::move(t));
        d.columns.push_back(std::move(c));
    }
    d.update.table = "QTYHXXFPHM";
    d.update.keys = {"jddm", "fpqshm", "fpzzhm"};
    d.update.updatable = {"jddm", "fpqshm", "fpzzhm", "jdhm", "zzs", "kyzs", "xzbz"};
    dw::registry().add(std::move(d));
}

// ---- Row check ----------------------------------------------------------------------------------

bool w_vorel_cyxxgl::wf_checkdata_other() {
    rt::DataWindow& dw = tab_code.tabpage_fpqsh.dw;
    auto fail = [&](long row, std::string_view column, const std::string& text) {
        rt::ui::MessageBox("错误信息", text, Icon::Question, Buttons::OK);
        dw.ScrollToRow(row);
        dw.SetColumn(column);
        dw.SetFocus();
        dw.set_horizontal_scroll(0);
        return true;
    };
    // The cell as stored, tested for n digits: blanks count towards the length.
    auto digits_of_length = [](const std::optional<std::string>& v, std::size_t n) {
        return v && host::f_isfphm(v) && v->size() == n;
    };
    // Writes the trimmed text back; a text already trimmed leaves the row's status alone.
    auto write_trimmed = [&](long row, std::string_view column, const std::string& stored) {
        std::string t = rt::trim(stored);
        if (t != stored) dw.SetItem(row, column, t);
        return t;
    };

    dw.AcceptText();
    const long n = dw.RowCount();

    for (long r = 1; r <= n; ++r) {
        auto jddm = dw.GetItemString(r, "jddm");
        if (!digits_of_length(jddm, 12)) return fail(r, "jddm", "发票代码长度为１２位数字！");
        if (write_trimmed(r, "jddm", *jddm) == "000000000000")
            return fail(r, "jddm", "发票代码不能全为０！");

        auto fpqshm = dw.GetItemString(r, "fpqshm");
        if (!digits_of_length(fpqshm, 8)) return fail(r, "fpqshm", "发票起始号码长度为８位数字！");
        if (write_trimmed(r, "fpqshm", *fpqshm) == used_up_marker)
            return fail(r, "fpqshm", "发票起始号码不能全为０！");

        auto fpzzhm = dw.GetItemString(r, "fpzzhm");
        if (!digits_of_length(fpzzhm, 8)) return fail(r, "fpzzhm", "发票终止号码长度为８位数字！");
        if (write_trimmed(r, "fpzzhm", *fpzzhm) == used_up_marker)
            return fail(r, "fpzzhm", "发票终止号码不能全为０！");

        auto jdhm = dw.GetItemString(r, "jdhm");
        if (!digits_of_length(jdhm, 8)) return fail(r, "jdhm", "当前发票号码长度为８位数字！");
        const std::string next = write_trimmed(r, "jdhm", *jdhm);
        const std::string first = rt::trim(*dw.GetItemString(r, "fpqshm"));
        const std::string last = rt::trim(*dw.GetItemString(r, "fpzzhm"));

        if (number_of(first) > number_of(last))
            return fail(r, "fpqshm", "发票起始号码应该小于发票终止号码！");
        if ((number_of(next) < number_of(first) || number_of(next) > number_of(last)) &&
            next != used_up_marker)
            return fail(r, "jdhm", "当前发票号码应该在发票起始号码和发票终止号码之间！");
    }

    // Every row passed: the trimmed texts are in the rows now.
    auto text = [&](long row, std::string_view column) {
        return rt::trim(dw.GetItemString(row, column).value_or(""));
    };
    for (long i = 1; i <= n; ++i) {
        const std::string ci = text(i, "jddm"), si = text(i, "fpqshm");
        for (long j = i + 1; j <= n; ++j)
            if (text(j, "jddm") == ci && text(j, "fpqshm") == si)
                return fail(j, "jddm",
                            "\r\n发票代码为：" + ci + "\r\n\r\n发票起始号码为：" + si +
                                "\r\n\r\n      重复！");
    }
    for (long i = 1; i <= n; ++i) {
        const std::string ci = text(i, "jddm"), si = text(i, "fpqshm"), ei = text(i, "fpzzhm");
        for (long j = i + 1; j <= n; ++j) {
            // Eight-digit texts compare in numeric order; one shared number is an overlap.
            if (text(j, "jddm") == ci && si <= text(j, "fpzzhm") && ei >= text(j, "fpqshm"))
                return fail(j, "jddm", "\r\n发票号码段有重叠，请确认后重新输入！");
        }
    }
    return false;
}

// ---- The page's own rules -----------------------------------------------------------------------

namespace {

// Live rules while a cell is typed in: the counts follow the numbers, a twelve-zero code is
// pointed out.
void range_editchanged(w_vorel_cyxxgl& w, long row, const std::string& column) {
    rt::DataWindow& dw = w.tab_code.tabpage_fpqsh.dw;
    auto is = [&](std::string_view name) { return rt::dw::same_name(column, name); };
    if (is("fpqshm") || is("fpzzhm")) {
        dw.AcceptText();
        auto first = whole_number(dw.GetItemString(row, "fpqshm"));
        auto last = whole_number(dw.GetItemString(row, "fpzzhm"));
        dw.SetItem(row, "zzs",
                   count_value(first && last ? std::optional(*last - *first + 1) : std::nullopt));
    }
    if (is("jdhm") || is("fpzzhm")) {
        dw.AcceptText();
        auto jdhm = dw.GetItemString(row, "jdhm");
        if (jdhm && *jdhm == used_up_marker) {
            dw.SetItem(row, "kyzs", rt::Value(rt::Decimal::from_int(0)));
            dw.SetItem(row, "xzbz", "0");
        } else {
            auto last = whole_number(dw.GetItemString(row, "fpzzhm"));
            auto next = whole_number(jdhm);
            dw.SetItem(row, "kyzs",
                       count_value(last && next ? std::optional(*last - *next + 1) : std::nullopt));
        }
    }
    if (is("jddm")) {
        dw.AcceptText();
        auto jddm = dw.GetItemString(row, "jddm");
        if (jddm && *jddm == "000000000000") {
            rt::ui::MessageBox("错误信息", "发票代码不能为１２个０！", Icon::Question, Buttons::OK);
            dw.SetFocus();
        }
    }
}

// A committed cell value, before it is stored: one range in use, a zero count marks the range
// used up, eight-zero numbers are pointed out. The value is always accepted.
int range_itemchanged(w_vorel_cyxxgl& w, long row, const std::string& column,
                      const std::string& data) {
    rt::DataWindow& dw = w.tab_code.tabpage_fpqsh.dw;
    auto is = [&](std::string_view name) { return rt::dw::same_name(column, name); };
    if (is("xzbz")) {
        const long n = dw.RowCount();
        for (long r = 1; r <= n; ++r)
            if (r != row) dw.SetItem(r, "xzbz", "0");
    } else if (is("kyzs")) {
        auto left = whole_number(data);
        if (!rt::trim(data).empty() && left && *left == 0) {
            dw.SetItem(row, "jdhm", std::string(used_up_marker));
            dw.SetItem(row, "xzbz", "0");
        }
    } else if (is("fpqshm") || is("fpzzhm")) {
        auto first = is("fpqshm") ? std::optional(data) : dw.GetItemString(row, "fpqshm");
        auto last = is("fpzzhm") ? std::optional(data) : dw.GetItemString(row, "fpzzhm");
        if (first == used_up_marker || last == used_up_marker) {
            rt::ui::MessageBox("错误信息", "发票起始号码、终止号码不能为８个０！", Icon::Question,
                               Buttons::OK);
            dw.SetFocus();
        }
    }
    return 0;
}

// The save's in-use rule: while a range with forms left exists, one must be ticked. False
// stops the save (the box has been shown and the cursor placed).
bool range_in_use_rule(rt::DataWindow& dw) {
    const long n = dw.RowCount();
    std::optional<std::int64_t> ticked = 0;
    long used = 0;
    for (long r = 1; r <= n; ++r) {
        auto flag = whole_number(dw.GetItemString(r, "xzbz"));
        ticked = ticked && flag ? std::optional(*ticked + *flag) : std::nullopt;
    }
    for (long r = 1; r <= n; ++r) {
        auto jdhm = dw.GetItemString(r, "jdhm");
        if (jdhm && rt::trim(*jdhm) == used_up_marker) ++used;
    }
    // A cell without any value leaves the sum without value: the rule does not stop the save.
    if (n > 0 && used < n && ticked && *ticked == 0) {
        rt::ui::MessageBox("提示信息", "请选中一段发票！", Icon::Question, Buttons::OK);
        // The end of the list shows; the cursor goes to the check box of the last row.
        dw.ScrollToRow(n);
        dw.set_vertical_scroll(9999999);
        dw.SetColumn("xzbz");
        dw.SetFocus();
        dw.set_horizontal_scroll(0);
        return false;
    }
    return true;
}

// The save's next-number rule: a row whose next number (or code) this save adds or changes
// must not point at or before a used form of its range. Every used form (issued, negative or a
// voided blank) is an invoice row; one stored at or after the typed number inside the range
// would make every print on the range fail. Read inside the save's transaction, after the rows
// were written, so that no invoice stored meanwhile escapes it.
struct NextNumberRefusal {
    long row = 0;  // 0: none
    std::string text;
};

// False: the save must fail, with `refusal` set when a used form was found (nothing set when a
// statement failed).
bool next_number_rule(rt::DataWindow& dw, NextNumberRefusal& refusal) {
    rt::Transaction& db = host::sqlca();
    refusal = {};
    const long n = dw.RowCount();
    for (long r = 1; r <= n; ++r) {
        const rt::ItemStatus status = dw.GetItemStatus(r, 0);
        const bool typed = status == rt::ItemStatus::NewModified ||
                           (status == rt::ItemStatus::DataModified &&
                            (dw.GetItemStatus(r, "jdhm") == rt::ItemStatus::DataModified ||
                             dw.GetItemStatus(r, "jddm") == rt::ItemStatus::DataModified));
        if (!typed) continue;
        const std::string jddm = rt::trim(dw.GetItemString(r, "jddm").value_or(""));
        const std::string next = rt::trim(dw.GetItemString(r, "jdhm").value_or(""));
        const std::string last = rt::trim(dw.GetItemString(r, "fpzzhm").value_or(""));
        if (next == used_up_marker) continue;
        // Eight-digit numbers compare in numeric order as texts.
        rt::Value used;
        const rt::Value binds[] = {rt::Value(jddm), rt::Value(next), rt::Value(last)};
        if (db.select_into("SELECT MIN(jdhm) FROM BDVORELTYFP WHERE jddm = ? AND jdhm >= ? AND jdhm <= ?",
                           binds, std::initializer_list<rt::Value*>{&used}) != rt::sql_ok)
            return false;
        if (used.is_null()) continue;
        refusal = {r, "数据库中已有发票代码为：" + jddm + "  发票号码为：" + used.to_text() +
                          "  的发票！\r\n\r\n当前发票号码 " + next +
                          " 及以后的号码已有发票使用，请把当前发票号码调到未用的号码！"};
        return false;
    }
    return true;
}

// After the save that the rule refused was rolled back: its box, and the cursor on the next
// number of the row.
bool explain_refusal(rt::DataWindow& dw, NextNumberRefusal& refusal) {
    if (refusal.row == 0) return false;
    const NextNumberRefusal shown = std::exchange(refusal, {});
    rt::ui::MessageBox("错误信息", shown.text, Icon::Question, Buttons::OK);
    dw.ScrollToRow(shown.row);
    dw.SetColumn("jdhm");
    dw.SetFocus();
    dw.set_horizontal_scroll(0);
    return true;
}

// Inside the save's transaction, after the rows were written: each written range's forms left
// follow its stored next and last numbers, as they are now, never the grid's reading of them
// (another workstation may have issued on the range since the page was loaded). The grid shows
// the stored count. False: a statement failed (the save rolls back).
bool counts_from_stored_numbers(rt::DataWindow& dw) {
    rt::Transaction& db = host::sqlca();
    const long n = dw.RowCount();
    for (long r = 1; r <= n; ++r) {
        const rt::ItemStatus status = dw.GetItemStatus(r, 0);
        if (status != rt::ItemStatus::DataModified && status != rt::ItemStatus::NewModified) continue;
        const rt::Value key[] = {dw.GetItem(r, "jddm"), dw.GetItem(r, "fpqshm"), dw.GetItem(r, "fpzzhm")};
        rt::Value jdhm, fpzzhm, kyzs;
        const int rc = db.select_into(
            "SELECT jdhm, fpzzhm, kyzs FROM QTYHXXFPHM WHERE jddm = ? AND fpqshm = ? AND fpzzhm = ?", key,
            std::initializer_list<rt::Value*>{&jdhm, &fpzzhm, &kyzs});
        if (rc == rt::sql_no_row) continue;  // a row whose only changes were not stored
        if (rc != rt::sql_ok) return false;
        const std::optional<std::string> next =
            jdhm.is_null() ? std::nullopt : std::optional(jdhm.to_text());
        std::optional<std::int64_t> left;
        if (next && rt::trim(*next) == used_up_marker) {
            left = 0;
        } else {
            auto last = whole_number(fpzzhm.is_null() ? std::nullopt : std::optional(fpzzhm.to_text()));
            auto from = whole_number(next);
            if (last && from) left = *last - *from + 1;
        }
        const rt::Value count = count_value(left);
        if (!(kyzs == count)) {
            rt::Value binds[] = {count, key[0], key[1], key[2]};
            if (db.execute("UPDATE QTYHXXFPHM SET kyzs = ? WHERE jddm = ? AND fpqshm = ? AND fpzzhm = ?",
                           binds) != rt::sql_ok)
                return false;
        }
        if (!(dw.GetItem(r, "kyzs") == count)) dw.SetItem(r, "kyzs", count);
    }
    return true;
}

}  // namespace

void setup_range_page(w_vorel_cyxxgl& w) {
    list_page& p = w.tab_code.tabpage_fpqsh;
    auto& c = p.list.config;

    // The page's tab orders and its hint text.
    p.gb.set_tab_order(20);
    p.dw.set_tab_order(40);
    p.cb_selectall.set_tab_order(50);
    p.cb_add.set_tab_order(50);
    p.cb_del.set_tab_order(60);
    p.cb_save.set_tab_order(50);
    p.extras.push_back(
        make_page_hint(p, "st_other", "修改其他设置信息后请点击“保存”按钮让信息入库", 220));

    // No tip is registered for this page's controls, but its buttons relay their mouse moves.
    for (rt::ui::Button* b : {&p.cb_selectall, &p.cb_add, &p.cb_del, &p.cb_save})
        relay_mouse_moves(*b, w.iuo_tooltip);

    c.delete_refused = [&p] {
        const long n = p.dw.RowCount();
        for (long r = 1; r <= n; ++r) {
            if (p.dw.IsSelected(r) && p.dw.GetItemString(r, "xzbz") == "1") {
                rt::ui::MessageBox("错误信息", " 当前正在使用的发票段，不能被删除！", Icon::Stop,
                                   Buttons::OK);
                return true;
            }
        }
        return false;
    };
    c.prepare_rows = [&p] { return range_in_use_rule(p.dw); };
    auto refusal = std::make_shared<NextNumberRefusal>();
    c.in_transaction = [&p, refusal] {
        return counts_from_stored_numbers(p.dw) && next_number_rule(p.dw, *refusal);
    };
    c.failure_explained = [&p, refusal] { return explain_refusal(p.dw, *refusal); };
    c.saved = [&p] {
        p.list.finish_save();
        // The issuing windows read the range in use from these values when they next prepare
        // a form.
        host::load_current_range(nullptr, host::FormsLeft::stored);
    };
    c.on_editchanged = [&w](long row, const std::string& column, const std::string&) {
        range_editchanged(w, row, column);
    };
    c.on_itemchanged = [&w](long row, const std::string& column, const std::string& data) {
        return range_itemchanged(w, row, column, data);
    };
}

}  // namespace common_info
