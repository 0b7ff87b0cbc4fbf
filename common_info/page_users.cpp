// Page 7 of the manager, the users: the grid d_vorel_qtczyxx over QTYHXX with its password
// entry, the row check wf_checkdata_administrator, the lock of the logged-in user's id, the
// delete guard of the logged-in user, the save that turns typed passwords into verifiers and
// the reload of the logged-in user's values.
//
// Passwords: the grid never shows the stored verifier (yh_kl is a hidden column). A password is
// typed into the entry column yh_kl_new, which is not part of the table; the save replaces each
// typed text by a fresh Argon2id verifier in yh_kl and empties the entry before any row is
// written, so the text reaches no table, host value, message or log.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common_info/w_vorel_cyxxgl.h"
#include "host/globals.h"
#include "host/password.h"
#include "host/session.h"
#include "runtime/dw/definition.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace common_info {

using rt::ui::Buttons;
using rt::ui::Icon;

namespace {

constexpr std::string_view password_entry = "yh_kl_new";

// Overwrites a copy of a typed password before its memory is given back.
void wipe(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

bool empty_text(const std::optional<std::string>& v) { return !v || v->empty(); }

// The password typed into a row's entry since it was loaded, or nullopt. Only a value the
// operator put there counts, whatever a retrieve left in the column.
std::optional<std::string> typed_password(const rt::DataWindow& dw, long row) {
    if (dw.GetItemStatus(row, password_entry) != rt::ItemStatus::DataModified) return std::nullopt;
    auto v = dw.GetItemString(row, password_entry);
    if (empty_text(v)) return std::nullopt;
    return v;
}

// The entry column lives in memory only: the SELECT leaves it out and no save writes it.
// (Set through a requires-expression until every runtime in use has the member.)
template <class C>
void mark_not_in_table(C& column) {
    if constexpr (requires { column.external = true; }) column.external = true;
}

}  // namespace

// ---- The grid -----------------------------------------------------------------------------------

void register_users_definitions() {
    namespace dw = rt::dw;
    dw::Definition d;
    d.name = "d_vorel_qtczyxx";
    d.style = dw::Style::Grid;
    d.table = "QTYHXX";
    d.bands = {.header = 88, .detail = 76};

    dw::EditStyle id_edit = dw::edit(20);
    dw::EditStyle type_list = dw::dropdown_list({{"开票员", "1"}});
    // In data order: the seven table columns, then the password entry, which stands where the
    // verifier would be shown.
    struct column_row {
        const char* name;
        dw::ColumnType type;
        dw::EditStyle edit;
        const char* format;
        const char* heading;
        int tab_order;
        int x;
        int width;
    };
    const column_row column_rows[] = {
        {"yh_id", dw::ColumnType::chars(20), id_edit, "[general]", "用户ID", 10, 9, 823},
        {"yh_mc", dw::ColumnType::chars(40), dw::edit(40), "", "用户名称", 20, 841, 1042},
        // The verifier: hidden, and masked wherever rows are listed.
        {"yh_kl", dw::ColumnType::chars(0), dw::password(), "", "", 0, 0, 0},
        {"yh_lx", dw::ColumnType::chars(1), type_list, "", "用户类型", 40, 2760, 270},
        {"isenter", dw::ColumnType::chars(1), dw::edit(1), "", "是否用回车键代替TAB键", 50, 3039,
         594},
        {"fpsyzs", dw::ColumnType::decimal(0), dw::count(), "[general]", "发票剩余张数", 60, 3642,
         384},
        {"bssyts", dw::ColumnType::decimal(0), dw::count(), "", "报税剩余天数", 70, 4035, 384},
        {"yh_kl_new", dw::ColumnType::chars(20), dw::password(20), "", "用户口令", 30, 1892, 855},
    };
    for (const auto& s : column_rows) {
        dw::Column c{.name = s.name, .type = s.type, .edit = s.edit, .format = s.format,
                     .tab_order = s.tab_order};
        c.geom = {s.x, 4, s.width, 64};
        const std::string_view name = s.name;
        if (name == "yh_kl") {
            // The verifier is kept for the save and never shown.
            c.visible = false;
        } else {
            dw::TextObject t{.name = (name == password_entry ? std::string("yh_kl")
                                                             : std::string(name)) + "_t",
                             .text = s.heading};
            t.geom = {s.x, 4, s.width, 76};
            t.border = dw::border::raised;
            t.align = dw::Align::Center;
            t.transparent = false;
            t.background = dw::kButtonFace;
            t.band = dw::Band::Header;
            d.texts.push_back(std::move(t));
        }
        if (name == password_entry) mark_not_in_table(c);
        d.columns.push_back(std::move(c));
    }
    d.update.table = "QTYHXX";
    d.update.keys = {"yh_id"};
    d.update.updatable = {"yh_id", "yh_mc", "yh_kl", "yh_lx", "isenter", "fpsyzs", "bssyts"};
    dw::registry().add(std::move(d));
}

// ---- Row check ----------------------------------------------------------------------------------

bool w_vorel_cyxxgl::wf_checkdata_administrator() {
    rt::DataWindow& dw = tab_code.tabpage_administrator.dw;
    auto fail = [&](long row, std::string_view column, const std::string& text) {
        rt::ui::MessageBox("错误信息", text, Icon::Question, Buttons::OK);
        dw.ScrollToRow(row);
        dw.SetColumn(column);
        dw.SetFocus();
        dw.set_horizontal_scroll(0);
        return true;
    };
    // The trimmed text, written back when trimming changed it (an unchanged text leaves the
    // row's status alone); null stays null.
    auto trimmed = [&](long row, std::string_view column) -> std::optional<std::string> {
        auto v = dw.GetItemString(row, column);
        if (!v) return v;
        std::string t = rt::trim(*v);
        if (t != *v) dw.SetItem(row, column, t);
        return t;
    };

    dw.AcceptText();
    const long n = dw.RowCount();
    for (long i = 1; i <= n; ++i) {
        auto id = trimmed(i, "yh_id");
        if (empty_text(id)) return fail(i, "yh_id", "用户ＩＤ不能为空！");
        auto name = trimmed(i, "yh_mc");
        if (empty_text(name)) return fail(i, "yh_mc", "用户名称不能为空！");
        // A row that is written must carry a verifier: a user without one could not log in,
        // or would be a login left unchecked.
        if (dw.GetItemStatus(i, 0) != rt::ItemStatus::NotModified &&
            empty_text(dw.GetItemString(i, "yh_kl")) &&
            !typed_password(dw, i))
            return fail(i, password_entry, "用户口令不能为空！");
    }
    for (long i = 1; i <= n; ++i) {
        const std::string id = rt::trim(dw.GetItemString(i, "yh_id").value_or(""));
        for (long j = i + 1; j <= n; ++j)
            if (rt::trim(dw.GetItemString(j, "yh_id").value_or("")) == id)
                return fail(j, "yh_id", "用户ＩＤ为：" + id + " 重复！");
    }
    return false;
}

// ---- The page's own rules -----------------------------------------------------------------------

namespace {

// Each typed password becomes a fresh verifier in yh_kl and the entry is emptied. False when a
// verifier could not be made; nothing is written then.
bool make_verifiers(rt::DataWindow& dw) {
    const long n = dw.RowCount();
    for (long r = 1; r <= n; ++r) {
        auto typed = typed_password(dw, r);
        if (!typed) continue;
        auto verifier = host::make_verifier(*typed);
        wipe(*typed);
        if (!verifier) {
            rt::ui::MessageBox("出错信息", "保存数据失败！\r\n\r\n不能生成口令的校验值，数据没有写入。", Icon::Stop, Buttons::OK);
            return false;
        }
        dw.SetItem(r, "yh_kl", *verifier);
        dw.SetItem(r, password_entry, rt::Value());
    }
    return true;
}

}  // namespace

void setup_users_page(w_vorel_cyxxgl& w) {
    list_page& p = w.tab_code.tabpage_administrator;
    auto& c = p.list.config;

    p.gb.set_tab_order(20);
    p.dw.set_tab_order(30);
    p.cb_selectall.set_tab_order(50);
    p.cb_add.set_tab_order(50);
    p.cb_del.set_tab_order(60);
    p.cb_save.set_tab_order(70);
    p.extras.push_back(make_page_hint(p, "st_1", "修改用户信息后请点击“保存”按钮让信息入库", 220));

    for (rt::ui::Button* b : {&p.cb_selectall, &p.cb_add, &p.cb_del, &p.cb_save})
        relay_mouse_moves(*b, w.iuo_tooltip);

    c.delete_refused = [&w, &p] {
        if (w.ll_userid == 0 || !p.dw.IsSelected(w.ll_userid)) return false;
        rt::ui::MessageBox("错误信息",
                           "用户ＩＤ为：" + host::g().gs_yh_id.value_or("") +
                               " 是当前用户，不能被删除！",
                           Icon::Stop, Buttons::OK);
        return true;
    };
    // Every entry starts empty after the page entry's retrieve, whatever the SELECT gave for a
    // column that is not in the table (a runtime without the external-column flag reads one).
    auto entered = w.tab_code.selectionchanged;
    w.tab_code.selectionchanged = [entered, &p](int oldindex, int newindex) {
        if (entered) entered(oldindex, newindex);
        if (newindex != page_administrator) return;
        const long n = p.dw.RowCount();
        for (long r = 1; r <= n; ++r) {
            if (p.dw.GetItemStatus(r, 0) != rt::ItemStatus::NotModified ||
                p.dw.GetItem(r, password_entry).is_null())
                continue;
            p.dw.SetItem(r, password_entry, rt::Value());
            // A retrieved row stays unchanged.
            p.dw.SetItemStatus(r, 0, rt::Buffer::Primary, rt::ItemStatus::NotModified);
        }
    };
    c.after_delete = [&w] { w.find_userid(); };
    c.after_add = [&w] { w.find_userid(); };
    c.prepare_rows = [&p] { return make_verifiers(p.dw); };
    c.saved = [&w, &p] {
        w.b_save = true;
        w.find_userid();
        // The logged-in user's values afresh; with no row under that id they stay as they were.
        if (const auto id = host::g().gs_yh_id) host::load_user(*id);
        rt::ui::MessageBox("提示", "操作员信息保存成功！", Icon::Question, Buttons::OK);
        p.cb_save.set_enabled(false);
    };
    // The logged-in user's id cannot be changed here: the first keystroke puts it back.
    c.on_editchanged = [&w, &p](long row, const std::string& column, const std::string&) {
        if (!rt::dw::same_name(column, "yh_id") || w.ll_userid == 0 || row != w.ll_userid) return;
        p.dw.AcceptText();
        const std::string id = host::g().gs_yh_id.value_or("");
        rt::ui::MessageBox("提示", "用户ＩＤ为：" + id + " 是当前用户，不能被修改！",
                           Icon::Question, Buttons::OK);
        p.dw.SetItem(row, "yh_id", host::g().gs_yh_id ? rt::Value(id) : rt::Value());
    };
}

}  // namespace common_info
