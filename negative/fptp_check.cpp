// The pre-print check of a negative invoice: 26 rules, one per column, in a fixed order; the
// first that fails shows its message and ends the check. A reversal needs a total and a price
// without VAT below zero, a VAT of zero or below, the flag "2" and the original's code and
// number.
#include <cstddef>
#include <optional>
#include <string>

#include "host/functions.h"
#include "negative/w_vorel_fptp.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace {

using rt::ui::Icon;
using OptText = std::optional<std::string>;

enum class Test {
    DateSet,       // a date-time that is not null
    NotEmpty,      // not null and not ""
    MaxBytes,      // not null and at most n1 bytes
    Code,          // not null, the host check true, exactly n1 or n2 bytes
    Taxpayer,      // 15 to 20 bytes and a taxpayer number, or an organisation code
    Below,         // a number: null, or below 0
    AtMostZero,    // a number: null, or at most 0
    NotNegative,   // a number: null, or at least 0
    NegativeFlag,  // null, or "2"
};

enum class Read { AsRead, Trimmed };
enum class Back { Nothing, Value, Upper };

struct Rule {
    const char* column;
    Test test;
    Read read;
    Back back;
    const char* message;
    Icon icon;
    bool lock;  // a value the window prepared: lock rather than send the operator there
    int n1 = 0;
    int n2 = 0;
    bool (*host_check)(const OptText&) = nullptr;
};

// The rules in the order they are applied. Codes, numbers and identifiers are tested as read,
// so a blank before or after them fails or counts towards the limit.
const Rule rules[] = {
    {"kprq", Test::DateSet, Read::AsRead, Back::Nothing,
     "无法正确获取日期！请重新进入本页面！", Icon::Stop, true},
    {"jddm", Test::Code, Read::AsRead, Back::Nothing,
     "机打代码为12位数字！请重新进入本页面！", Icon::Stop, true, 12, 12, host::f_isfphm},
    {"jdhm", Test::Code, Read::AsRead, Back::Nothing,
     "机打号码为8位数字！请重新进入本页面！", Icon::Stop, true, 8, 8, host::f_isfphm},
    {"ghdw", Test::NotEmpty, Read::Trimmed, Back::Value,
     "购货单位（人）名称不能为空！", Icon::Question, false},
    {"sfzhm", Test::NotEmpty, Read::AsRead, Back::Upper,
     "身份证号码/组织机构代码只能是9、10(第9位为'-')、15－20位数字或字母！", Icon::Question, false},
    {"cllx", Test::NotEmpty, Read::Trimmed, Back::Value, "车辆类型不能为空！", Icon::Question, false},
    {"cpxh", Test::NotEmpty, Read::Trimmed, Back::Value, "厂牌型号不能为空！", Icon::Question, false},
    {"cd", Test::NotEmpty, Read::Trimmed, Back::Value, "产地不能为空！", Icon::Question, false},
    {"fdjhm", Test::MaxBytes, Read::AsRead, Back::Value,
     "发动机号码长度不能大于52位！", Icon::Question, false, 52},
    {"cjhm", Test::MaxBytes, Read::AsRead, Back::Value,
     "车架号码/车辆识别代号长度不能大于23位！", Icon::Question, false, 23},
    {"jshj", Test::Below, Read::AsRead, Back::Nothing,
     "价税合计不能大于等于零！", Icon::Question, false},
    {"xhdwmc", Test::NotEmpty, Read::Trimmed, Back::Value, "销货单位名称不能为空！", Icon::Question, false},
    {"nsrsbh", Test::Taxpayer, Read::AsRead, Back::Upper,
     "纳税人识别号错误，只能是9、10(第9位为'-')、15－20位数字或字母！", Icon::Question, false},
    {"dz", Test::NotEmpty, Read::Trimmed, Back::Value, "地址不能为空！", Icon::Question, false},
    {"dh", Test::NotEmpty, Read::Trimmed, Back::Value,
     "电话不能为空！请重新进入本页面！", Icon::Question, false},
    {"khyh", Test::NotEmpty, Read::Trimmed, Back::Value,
     "开户银行不能为空！请重新进入本页面！", Icon::Question, false},
    {"zh", Test::NotEmpty, Read::Trimmed, Back::Value,
     "帐号不能为空！请重新进入本页面！", Icon::Question, false},
    {"zgswjg_mc", Test::NotEmpty, Read::Trimmed, Back::Value,
     "主管税务机关名称不能为空！请重新进入本页面！", Icon::Stop, true},
    {"zgswjg_dm", Test::Code, Read::AsRead, Back::Upper,
     "主管税务机关代码只能是7或9位数字！请重新进入本页面！", Icon::Stop, true, 7, 9, host::f_isswjgdm},
    {"zzssl", Test::NotNegative, Read::AsRead, Back::Nothing,
     "增值税税率或征收率不能小于零！", Icon::Question, false},
    {"zzsse", Test::AtMostZero, Read::AsRead, Back::Nothing,
     "增值税税额不能大于零！", Icon::Question, false},
    {"cjfy", Test::Below, Read::AsRead, Back::Nothing,
     "不含税价不能大于等于零！", Icon::Question, false},
    {"kpr", Test::NotEmpty, Read::Trimmed, Back::Value, "开票人姓名不能为空！", Icon::Question, false},
    {"fpbz", Test::NegativeFlag, Read::Trimmed, Back::Value,
     "发票标志错误！请重新进入本页面！", Icon::Stop, true},
    {"tpdm", Test::Code, Read::Trimmed, Back::Value,
     "原发票代码为12位数字！", Icon::Stop, false, 12, 12, host::f_isfphm},
    {"tphm", Test::Code, Read::Trimmed, Back::Value,
     "原发票号码为8位数字！", Icon::Stop, false, 8, 8, host::f_isfphm},
};

bool is_number_rule(const Rule& rule) {
    return rule.test == Test::Below || rule.test == Test::AtMostZero || rule.test == Test::NotNegative;
}

bool passes(const Rule& rule, const rt::DataWindow& entry, long row, const OptText& text) {
    // Lengths are GBK bytes: a Chinese character counts 2.
    const std::size_t len = text ? rt::gbk_width(*text) : 0;
    const auto n1 = static_cast<std::size_t>(rule.n1);
    const auto n2 = static_cast<std::size_t>(rule.n2);
    if (is_number_rule(rule)) {
        // Compared as read from the row; a null number passes.
        const std::optional<double> v = entry.GetItemNumber(row, rule.column);
        if (!v) return true;
        if (rule.test == Test::Below) return *v < 0;
        if (rule.test == Test::AtMostZero) return *v <= 0;
        return *v >= 0;
    }
    switch (rule.test) {
    case Test::DateSet: return entry.GetItemDateTime(row, rule.column).has_value();
    case Test::NotEmpty: return text && len > 0;
    case Test::MaxBytes: return text && len <= n1;
    case Test::Code: {
        const bool host_ok = rule.host_check(text);  // called whatever the length says
        return text && host_ok && (len == n1 || len == n2);
    }
    case Test::Taxpayer: {
        const bool taxpayer = host::f_isnsrsbh(text);
        const bool organisation = host::f_iszzjgdm(text);
        return text && ((len >= 15 && len <= 20 && taxpayer) || organisation);
    }
    case Test::NegativeFlag: return !text || *text == "2";
    default: return false;
    }
}

}  // namespace

bool w_vorel_fptp::wf_vorel_checkdata() {
    dw_show.AcceptText();
    const long row = dw_show.GetRow();

    for (const Rule& rule : rules) {
        OptText text;
        if (rule.test != Test::DateSet && !is_number_rule(rule)) {
            text = dw_show.GetItemString(row, rule.column);
            if (text && rule.read == Read::Trimmed) text = rt::trim(*text);
        }

        if (!passes(rule, dw_show, row, text)) {
            rt::ui::MessageBox("错误信息", rule.message, rule.icon, rt::ui::Buttons::OK);
            if (rule.lock) {
                wf_vorel_set_state();
            } else {
                dw_show.ScrollToRow(row);
                dw_show.SetColumn(rule.column);
                dw_show.SetFocus();
            }
            return false;
        }

        // A null value that passed (a null flag) is left as it is.
        if (!text) continue;
        if (rule.back == Back::Value)
            dw_show.SetItem(row, rule.column, rt::Value(*text));
        else if (rule.back == Back::Upper)
            dw_show.SetItem(row, rule.column, rt::Value(rt::upper_ascii(*text)));
    }
    return true;
}
