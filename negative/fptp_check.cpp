// The pre-print check of a negative invoice: 26 rules, one per column, in a fixed order; the
// first that fails shows its message and ends the check. A reversal needs a total and a price
// without VAT below zero, a VAT of zero or below, the flag "2" and the original's code and
// number.
#include "host/functions.h"
#include "issuing/row_check.h"
#include "negative/w_vorel_fptp.h"

namespace {

using rt::ui::Icon;
using issuing::row_check::Back;
using issuing::row_check::Read;
using issuing::row_check::Rule;
using issuing::row_check::Test;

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
    {"jshj", Test::Negative, Read::AsRead, Back::Nothing,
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
    {"zzsse", Test::NotPositive, Read::AsRead, Back::Nothing,
     "增值税税额不能大于零！", Icon::Question, false},
    {"cjfy", Test::Negative, Read::AsRead, Back::Nothing,
     "不含税价不能大于等于零！", Icon::Question, false},
    {"kpr", Test::NotEmpty, Read::Trimmed, Back::Value, "开票人姓名不能为空！", Icon::Question, false},
    {"fpbz", Test::NullOrFlag, Read::Trimmed, Back::Value,
     "发票标志错误！请重新进入本页面！", Icon::Stop, true, 0, 0, nullptr, "2"},
    {"tpdm", Test::Code, Read::Trimmed, Back::Value,
     "原发票代码为12位数字！", Icon::Stop, false, 12, 12, host::f_isfphm},
    {"tphm", Test::Code, Read::Trimmed, Back::Value,
     "原发票号码为8位数字！", Icon::Stop, false, 8, 8, host::f_isfphm},
};

}  // namespace

bool w_vorel_fptp::wf_vorel_checkdata() {
    return issuing::row_check::check_row(dw_show, rules, [this] { wf_vorel_set_state(); });
}
