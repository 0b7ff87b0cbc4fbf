// The entry form's lookups, tax split, Enter as Tab and tooltips.
#include "issuing/entry_behaviours.h"

#include <array>

#include "host/functions.h"
#include "host/globals.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/format.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/window.h"

namespace issuing {

namespace {

// Neither null nor blanks only.
bool filled(const rt::Value& v) { return !v.is_null() && !rt::trim(v.to_text()).empty(); }

// A typed number as the windows convert text: what does not read as a number is 0.
double typed_number(const std::string& data) {
    auto d = rt::parse_number_text(data);
    return d ? d->to_double() : 0.0;
}

// After a negative amount was made positive in the row, the field goes on with the typed text
// less its sign, the caret where it was: the field would otherwise show the stored amount with
// its places ("5.00" for "-5"), and the keys that follow would land behind them and be lost.
// Putting the text back raises editchanged once more, which accepts the same positive amount.
void keep_typing_unsigned(rt::DataWindow& dw, long row, const std::string& column,
                          const std::string& data, std::size_t caret) {
    const std::size_t sign = data.find('-');
    if (sign == std::string::npos || dw.GetRow() != row || dw.GetColumnName() != column) return;
    std::string unsigned_text = data;
    unsigned_text.erase(sign, 1);
    if (dw.SetText(unsigned_text) != 1) return;
    // The sign is ASCII and only blanks stand before it: its byte index is its character index.
    dw.set_edit_caret(caret > sign ? caret - 1 : caret);
}

}  // namespace

bool seller_list_mode() { return host::g().gi_kpdwlx.value_or(0) == 1; }

void prefill_tax_office(rt::DataWindow& dw, long row) {
    const host::Globals& g = host::g();
    auto text = [](const host::Text& t) { return t ? rt::Value(*t) : rt::Value(); };
    dw.SetItem(row, "zgswjg_mc", text(g.gs_zgswjg_mc));
    dw.SetItem(row, "zgswjg_dm", text(g.gs_zgswjg_dm));
}

void prefill_seller(rt::DataWindow& dw, long row) {
    const host::Globals& g = host::g();
    if (!seller_list_mode()) {
        auto text = [](const host::Text& t) { return t ? rt::Value(*t) : rt::Value(); };
        dw.SetItem(row, "xhdwmc", text(g.gs_xhdw_mc));
        dw.SetItem(row, "nsrsbh", text(g.gs_xhdw_dm));
        dw.SetItem(row, "dh", text(g.gs_dh));
        dw.SetItem(row, "zh", text(g.gs_zh));
        dw.SetItem(row, "dz", text(g.gs_dz));
        dw.SetItem(row, "khyh", text(g.gs_khyh));
        dw.SetItem(row, "zzssl", g.gd_zzssl ? rt::Value(*g.gd_zzssl) : rt::Value());
    }
    prefill_tax_office(dw, row);
}

void buyer_lookup(rt::Transaction& sqlca, rt::DataWindow& dw, long row, const std::string& sfzhm) {
    rt::Value ghdw("");
    sqlca.select_into("SELECT ghdw FROM QTCYXXGHDW WHERE sfzhm = ?", {rt::Value(sfzhm)}, {&ghdw});
    if (filled(ghdw)) dw.SetItem(row, "ghdw", ghdw);
}

void seller_lookup(rt::Transaction& sqlca, rt::DataWindow& dw, long row, const std::string& nsrsbh) {
    std::array<rt::Value, 7> texts;
    texts.fill(rt::Value(""));
    rt::Value rate;
    const int rc = sqlca.select_into(
        "SELECT xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl FROM QTCYXXXHDW WHERE nsrsbh = ?",
        {rt::Value(nsrsbh)},
        {&texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5], &texts[6], &rate});
    static constexpr std::array<const char*, 7> targets = {"xhdwmc", "dh",        "zh",       "dz",
                                                           "khyh",   "zgswjg_dm", "zgswjg_mc"};
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (filled(texts[i])) dw.SetItem(row, targets[i], texts[i]);
    if (rc == rt::sql_ok && !rate.is_null()) dw.SetItem(row, "zzssl", rate);
}

std::optional<Split> split_total(std::optional<rt::Decimal> total, std::optional<rt::Decimal> rate) {
    if (!total || !rate) return Split{};
    const auto cjfy = total->divided(rt::Decimal(1, 0) + *rate, 2);
    if (!cjfy) return std::nullopt;
    return Split{rt::Value(*cjfy), rt::Value(*total - *cjfy)};
}

void tax_split(rt::DataWindow& dw, long row) {
    auto split = split_total(dw.GetItemDecimal(row, "jshj"), dw.GetItemDecimal(row, "zzssl"));
    if (!split) return;
    dw.SetItem(row, "cjfy", split->cjfy);
    dw.SetItem(row, "zzsse", split->zzsse);
}

int enter_as_tab(rt::DataWindow& dw) {
    const host::Int& on = host::g().gi_enteristab;
    if (!on || *on == 1) rt::ui::send_key(dw, rt::ui::Key::Tab);
    return 1;
}

// ---- EntryBehaviours ------------------------------------------------------------------------------

void EntryBehaviours::attach() {
    m_dw.itemchanged = [this](long row, const std::string& column, const std::string& data) {
        return itemchanged(row, column, data);
    };
    m_dw.editchanged = [this](long row, const std::string& column, const std::string& data) {
        editchanged(row, column, data);
    };
    m_dw.ue_enterkey = [this] { return enter_as_tab(m_dw); };
    m_dw.ue_dwnmousemove = [this](int, int, long, const rt::DwObject& object) {
        column_tooltip(m_tooltip, m_dw, m_tool_id, m_colname, object);
    };
    m_dw.ue_mousemove = [this](rt::ui::Control&) { tooltip_relay(m_tooltip, m_dw); };
    m_dw.dberror = [](int, const std::string&, const std::string&, rt::Buffer, long) { return 1; };
}

int EntryBehaviours::itemchanged(long row, const std::string& column, const std::string& data) {
    rt::Transaction& sqlca = host::sqlca();
    if (column == "sfzhm") buyer_lookup(sqlca, m_dw, row, data);
    if (column == "nsrsbh" && host::g().gi_kpdwlx.value_or(0) == 1)
        seller_lookup(sqlca, m_dw, row, data);
    if (column == "jshj" || column == "zzssl" || column == "nsrsbh") {
        m_dw.AcceptText();
        const auto total = m_dw.GetItemNumber(row, "jshj");
        if (total && *total > 0) {
            m_dw.AcceptText();
            tax_split(m_dw, row);
        }
    }
    return 0;
}

void EntryBehaviours::editchanged(long row, const std::string& column, const std::string& data) {
    if (column == "nsrsbh") {
        // Runs itemchanged with the text typed so far: the seller fills in as soon as it matches.
        m_dw.AcceptText();
        if (!host::f_isnsrsbh(data) && !host::f_iszzjgdm(data)) {
            rt::ui::MessageBox("提示信息", "纳税人识别号只能是9、10(第9位为'-')、15－20位数字或字母！",
                               rt::ui::Icon::Question, rt::ui::Buttons::OK, 1);
            m_dw.SetItem(row, "nsrsbh", host::f_get_nsrsbh(data, 20));
            return;
        }
    }
    if (column == "jshj" || column == "zzssl") {
        if (typed_number(data) < 0) {
            // `data` is the edit control's own text, which the rewrite below replaces: a copy.
            const std::string typed = data;
            const std::size_t caret = m_dw.edit_caret();
            m_dw.AcceptText();
            rt::ui::MessageBox("提示信息",
                               column == "jshj" ? "价税合计不能为负数！" : "增值税税率或征收率不能为负数！",
                               rt::ui::Icon::Question, rt::ui::Buttons::OK, 1);
            if (auto d = rt::parse_number_text(typed)) m_dw.SetItem(row, column, -*d);
            keep_typing_unsigned(m_dw, row, column, typed, caret);
        }
        // The split follows only a value the field takes: while the text is none ("1," on its
        // way, "1,5" with a decimal comma) the derived amounts stand empty, never those of the
        // value accepted before.
        if (m_dw.AcceptText() == 1) {
            tax_split(m_dw, row);
        } else {
            m_dw.SetItem(row, "cjfy", rt::Value());
            m_dw.SetItem(row, "zzsse", rt::Value());
        }
    }
}

}  // namespace issuing
