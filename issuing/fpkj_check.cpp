// The pre-print check of an invoice row, issued or a reversal: see fpkj_check.h.
#include "issuing/fpkj_check.h"

#include <vector>

#include "host/functions.h"
#include "issuing/row_check.h"
#include "issuing/w_vorel_fpkj.h"

namespace issuing {

namespace {

using rt::ui::Icon;
using row_check::Back;
using row_check::Read;
using row_check::Rule;
using row_check::Test;

// The rules in the order they are applied. Codes, numbers and identifiers are tested as read,
// so a blank before or after them fails or counts towards the limit. A reversal differs in the
// signs of its amounts and its flag, and names the original it reverses.
std::vector<Rule> invoice_rules(InvoiceKind kind) {
    // The kind turns only the tests of jshj, zzsse and cjfy, the wanted fpbz and the two extra
    // rules at the end. An issued total of 117.00 passes Test::Positive and a reversal's -117.00
    // passes Test::Negative, while 0 fails either way. The VAT may be 0 in both kinds, as it is at
    // a rate of 0.
    const bool reversal = kind == InvoiceKind::reversal;
    // Each entry gives column, test, reading, write-back, message, icon and whether a failure
    // calls `lock` instead of moving the cursor. The numbers after that are lengths: 12 and 12 for
    // jddm, 7 and 9 for zgswjg_dm, a single 52 as the byte limit of fdjhm. The fpbz entry fills
    // these slots with 0, 0 and nullptr only to reach the last one, the wanted flag. Since the
    // first failure ends the check, moving an entry changes which message the operator sees.
    std::vector<Rule> rules = {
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
        reversal ? Rule{"jshj", Test::Negative, Read::AsRead, Back::Nothing,
                        "价税合计不能大于等于零！", Icon::Question, false}
                 : Rule{"jshj", Test::Positive, Read::AsRead, Back::Nothing,
                        "价税合计不能小于等于零！", Icon::Question, false},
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
        reversal ? Rule{"zzsse", Test::NotPositive, Read::AsRead, Back::Nothing,
                        "增值税税额不能大于零！", Icon::Question, false}
                 : Rule{"zzsse", Test::NotNegative, Read::AsRead, Back::Nothing,
                        "增值税税额不能小于零！", Icon::Question, false},
        reversal ? Rule{"cjfy", Test::Negative, Read::AsRead, Back::Nothing,
                        "不含税价不能大于等于零！", Icon::Question, false}
                 : Rule{"cjfy", Test::Positive, Read::AsRead, Back::Nothing,
                        "不含税价不能小于等于零！", Icon::Question, false},
        {"kpr", Test::NotEmpty, Read::Trimmed, Back::Value, "开票人姓名不能为空！", Icon::Question, false},
        // A reversal may still hold no flag; an issued invoice holds "0".
        {"fpbz", reversal ? Test::NullOrFlag : Test::Flag, Read::Trimmed, Back::Value,
         "发票标志错误！请重新进入本页面！", Icon::Stop, true, 0, 0, nullptr, reversal ? "2" : "0"},
    };
    // These come last, so the original's code and number are looked at only once the reversal's
    // own values have passed. Unlike jddm and jdhm they are read trimmed: twelve digits with a
    // blank on either side pass and go back without the blanks.
    if (reversal) {
        rules.push_back({"tpdm", Test::Code, Read::Trimmed, Back::Value,
                         "原发票代码为12位数字！", Icon::Stop, false, 12, 12, host::f_isfphm});
        rules.push_back({"tphm", Test::Code, Read::Trimmed, Back::Value,
                         "原发票号码为8位数字！", Icon::Stop, false, 8, 8, host::f_isfphm});
    }
    return rules;
}

}  // namespace

bool check_invoice_row(rt::DataWindow& entry, const std::function<void()>& lock, InvoiceKind kind) {
    // Both tables are built on the first call, whichever kind it asks for, and reused afterwards,
    // so a rule must not depend on anything that changes between calls.
    static const std::vector<Rule> issued = invoice_rules(InvoiceKind::issued);
    static const std::vector<Rule> reversal = invoice_rules(InvoiceKind::reversal);
    return row_check::check_row(entry, kind == InvoiceKind::reversal ? reversal : issued, lock);
}

}  // namespace issuing

bool w_vorel_fpkj::wf_vorel_checkdata() {
    // The kind is left at its default, issued. The lambda runs only when a rule with the lock flag
    // fails, such as a missing kprq or a wrong fpbz.
    return issuing::check_invoice_row(dw_show, [this] { wf_vorel_set_state(); });
}
