// The pre-print check of the issuing window: see fpkj_check.h.
#include "issuing/fpkj_check.h"

#include <cstddef>
#include <optional>
#include <string>

#include "host/functions.h"
#include "issuing/w_vorel_fpkj.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace issuing {

namespace {

using rt::ui::Icon;
using OptText = std::optional<std::string>;

enum class Test {
    DateSet,         // a date-time that is not null
    NotEmpty,        // not null and not ""
    MaxBytes,        // not null and at most n1 bytes
    Code,            // not null, the host check true, exactly n1 or n2 bytes
    TaxpayerNumber,  // 15 to 20 bytes and a taxpayer number, or 9 to 10 and an organisation code
    Positive,        // a number: null, or above 0
    NotNegative,     // a number: null, or at least 0
    Flag,            // exactly "0"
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
    bool lock;  // a value the window prepared: lock it rather than send the operator there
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
    {"jshj", Test::Positive, Read::AsRead, Back::Nothing,
     "价税合计不能小于等于零！", Icon::Question, false},
    {"xhdwmc", Test::NotEmpty, Read::Trimmed, Back::Value, "销货单位名称不能为空！", Icon::Question, false},
    {"nsrsbh", Test::TaxpayerNumber, Read::AsRead, Back::Upper,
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
    {"zzsse", Test::NotNegative, Read::AsRead, Back::Nothing,
     "增值税税额不能小于零！", Icon::Question, false},
    {"cjfy", Test::Positive, Read::AsRead, Back::Nothing,
     "不含税价不能小于等于零！", Icon::Question, false},
    {"kpr", Test::NotEmpty, Read::Trimmed, Back::Value, "开票人姓名不能为空！", Icon::Question, false},
    {"fpbz", Test::Flag, Read::Trimmed, Back::Value,
     "发票标志错误！请重新进入本页面！", Icon::Stop, true},
};

bool within(std::size_t n, int low, int high) {
    return n >= static_cast<std::size_t>(low) && n <= static_cast<std::size_t>(high);
}

bool passes(const Rule& rule, const rt::DataWindow& entry, long row, const OptText& text) {
    // Lengths are GBK bytes: a Chinese character counts 2.
    const std::size_t len = text ? rt::gbk_width(*text) : 0;
    switch (rule.test) {
    case Test::DateSet:
        return entry.GetItemDateTime(row, rule.column).has_value();
    case Test::NotEmpty:
        return text && len > 0;
    case Test::MaxBytes:
        return text && len <= static_cast<std::size_t>(rule.n1);
    case Test::Code:
        return text && rule.host_check(text) &&
               (len == static_cast<std::size_t>(rule.n1) || len == static_cast<std::size_t>(rule.n2));
    case Test::TaxpayerNumber:
        return text && ((within(len, 15, 20) && host::f_isnsrsbh(text)) ||
                        (within(len, 9, 10) && host::f_iszzjgdm(text)));
    case Test::Positive: {
        const std::optional<double> v = entry.GetItemNumber(row, rule.column);
        return !v || *v > 0;
    }
    case Test::NotNegative: {
        const std::optional<double> v = entry.GetItemNumber(row, rule.column);
        return !v || *v >= 0;
    }
    case Test::Flag:
        return text && *text == "0";
    }
    return false;
}

bool is_text_rule(const Rule& rule) {
    return rule.test != Test::DateSet && rule.test != Test::Positive &&
           rule.test != Test::NotNegative;
}

}  // namespace

bool check_invoice_row(rt::DataWindow& entry, const std::function<void()>& lock) {
    entry.AcceptText();
    const long row = entry.GetRow();

    for (const Rule& rule : rules) {
        OptText text;
        if (is_text_rule(rule)) {
            text = entry.GetItemString(row, rule.column);
            if (text && rule.read == Read::Trimmed) text = rt::trim(*text);
        }

        if (!passes(rule, entry, row, text)) {
            rt::ui::MessageBox("错误信息", rule.message, rule.icon, rt::ui::Buttons::OK);
            if (rule.lock) {
                if (lock) lock();
            } else {
                entry.ScrollToRow(row);
                entry.SetColumn(rule.column);
                entry.SetFocus();
            }
            return false;
        }

        // Taxpayer numbers, identity numbers and tax-office codes are kept in upper case
        // wherever the system normalises them, so that values from every window compare equal.
        if (rule.back == Back::Value)
            entry.SetItem(row, rule.column, rt::Value(*text));
        else if (rule.back == Back::Upper)
            entry.SetItem(row, rule.column, rt::Value(rt::upper_ascii(*text)));
    }
    return true;
}

}  // namespace issuing

bool w_vorel_fpkj::wf_vorel_checkdata() {
    return issuing::check_invoice_row(dw_show, [this] { wf_vorel_set_state(); });
}
