// The record forms of the two voiding windows. Both show one invoice row in the layout of the
// paper invoice, line by line; neither takes typed input:
//  - d_vorel_fpsjzf: the stored invoice with the given code and number, 36 columns (the
//    table's shdw, tpdm and tphm are not part of it). The window voids it with an embedded
//    statement, never through the definition.
//  - d_vorel_fpzzzf: the void record of a blank form, the same 36 columns, never retrieved;
//    its one row is inserted by the window's save.
#include <string>
#include <utility>
#include <vector>

#include "issuing/entry_columns.h"
#include "voiding/voiding.h"

namespace voiding {

namespace {

using namespace rt::dw;
using issuing::entry_columns::label;

constexpr Color kRed = rgb(255, 0, 0);
const std::string kMoney = "#,###,###,##0.00";
const std::string kRate = "###,###,##0.00000";
const std::string kDate = "yyyy-mm-dd";
const std::string kDateTime = "[shortdate] [time]";

// Lines of the form, top to bottom: 1 the issue date and the current code and number, 2-4 code,
// number and machine number beside the tax-control code, 5 buyer, 6-8 vehicle, 9 total,
// 10-12 seller, 13 rate, VAT and tax office with 14 its code under it, 15 price, tonnage and
// passengers, 16 void date, voider and issuer, 17 the times and the flag, 18 remarks.
constexpr int kH = 68;
int line_y(int line) { return 8 + (line - 1) * 76; }

struct Place {
    const char* column;
    ColumnType type;
    int line;
    int label_x, label_width;
    int value_x, value_width;
    int lines_high = 1;
};

constexpr auto chars = ColumnType::chars;
constexpr ColumnType money = ColumnType::decimal(2);
constexpr ColumnType rate = ColumnType::decimal(5);
constexpr ColumnType when = ColumnType::datetime();

// The 36 columns in the order the table holds them (without shdw, tpdm, tphm) and where each
// stands; the width of dw and xcrs differs between the two forms.
std::vector<Place> places(int dw_width) {
    return {
        {"kprq", when, 1, 20, 250, 280, 400},
        {"kpsj", when, 17, 20, 300, 330, 600},
        {"jddm", chars(16), 2, 20, 250, 280, 700},
        {"jdhm", chars(10), 3, 20, 250, 280, 700},
        {"jqbh", chars(20), 4, 20, 250, 280, 700},
        {"skm", chars(150), 2, 1000, 80, 1090, 1770, 3},
        {"ghdw", chars(80), 5, 20, 340, 370, 1100},
        {"sfzhm", chars(20), 5, 1490, 560, 2060, 800},
        {"xhdwmc", chars(80), 10, 20, 300, 330, 1650},
        {"nsrsbh", chars(20), 11, 20, 300, 330, 1650},
        {"zgswjg_mc", chars(80), 13, 1630, 300, 1940, 920},
        {"zgswjg_dm", chars(20), 14, 1630, 300, 1940, 920},
        {"dz", chars(80), 12, 20, 300, 330, 1650},
        {"dh", chars(40), 10, 2000, 200, 2210, 650},
        {"khyh", chars(80), 12, 2000, 200, 2210, 650},
        {"zh", chars(40), 11, 2000, 200, 2210, 650},
        {"cpxh", chars(80), 6, 1000, 250, 1260, 700},
        {"cllx", chars(40), 6, 20, 250, 280, 700},
        {"hgzs", chars(80), 7, 20, 250, 280, 700},
        {"jkzmsh", chars(40), 7, 1000, 300, 1310, 650},
        {"cd", chars(80), 6, 1980, 200, 2190, 670},
        {"sjdh", chars(40), 7, 1980, 200, 2190, 670},
        {"fdjhm", chars(80), 8, 20, 250, 280, 1180},
        {"cjhm", chars(40), 8, 1490, 560, 2060, 800},
        {"cjfy", money, 15, 20, 300, 330, 500},
        {"zzssl", rate, 13, 20, 300, 330, 500},
        {"zzsse", money, 13, 850, 250, 1110, 500},
        {"jshj", money, 9, 20, 250, 280, 800},
        {"bz", chars(200), 18, 20, 300, 330, 2530},
        {"kpr", chars(40), 16, 1630, 300, 1940, 920},
        {"fpbz", chars(1), 17, 1980, 200, 2190, 200},
        {"zfrq", when, 16, 20, 300, 330, 500},
        {"zfsj", when, 17, 1000, 250, 1260, 600},
        {"zfr", chars(40), 16, 850, 250, 1110, 500},
        {"dw", chars(dw_width), 15, 850, 150, 1010, 600},
        {"xcrs", chars(dw_width), 15, 1630, 300, 1940, 920},
    };
}

// How one form shows a column: its label, display format, edit style, whether it is shown.
struct Look {
    std::string label;
    std::string format{};
    EditStyle edit_style = edit();
    bool shown = true;
};

// The text object that shows the current code or number: red, bold, a point larger, sunken.
TextObject current_value(std::string name, int x) {
    TextObject t = label(std::move(name), "", {x, line_y(1), 400, kH});
    t.color = kRed;
    t.font.height = 10;
    t.font.weight = 700;
    t.border = border::lowered;
    return t;
}

Definition record_form(std::string name, int detail_height, int dw_width,
                       const std::vector<std::pair<std::string, Look>>& looks) {
    Definition d;
    d.name = std::move(name);
    d.style = Style::FreeForm;
    d.table = "BDVORELTYFP";
    d.bands.detail = detail_height;
    for (const Place& p : places(dw_width)) {
        const Look* look = nullptr;
        for (const auto& [column, l] : looks)
            if (column == p.column) look = &l;
        const int height = kH + (p.lines_high - 1) * 76;
        Column c;
        c.name = p.column;
        c.type = p.type;
        c.edit = look->edit_style;
        c.format = look->format;
        c.visible = look->shown;
        c.geom = {p.value_x, line_y(p.line), p.value_width, height};
        c.border = look->shown ? border::lowered : border::none;
        c.align = p.type.kind == ColKind::Decimal ? Align::Right : Align::Left;
        d.columns.push_back(std::move(c));
        d.texts.push_back(label(std::string(p.column) + "_t", look->label,
                                {p.label_x, line_y(p.line), p.label_width, height}, look->shown));
    }
    // The rate's label is too long for one line at the form's font: it takes the free line under
    // it as well, as on the entry forms, so that it is shown whole at full size.
    for (TextObject& t : d.texts)
        if (t.name == "zzssl_t") t.geom.height += 76;
    d.update.table = "BDVORELTYFP";
    d.update.keys = {"jddm", "jdhm"};
    for (const Column& c : d.columns) d.update.updatable.push_back(c.name);
    return d;
}

Definition fpsjzf_form() {
    const std::vector<std::pair<std::string, Look>> looks = {
        {"kprq", {"开票日期：", kDate}},
        {"kpsj", {"开票时间：", kDateTime}},
        {"jddm", {"机打代码"}},
        {"jdhm", {"机打号码"}},
        {"jqbh", {"机器编号"}},
        {"skm", {"税控码"}},
        {"ghdw", {"购货单位（人）"}},
        {"sfzhm", {"身份证号码/组织机构代码"}},
        {"xhdwmc", {"销货单位名称"}},
        {"nsrsbh", {"纳税人识别号"}},
        {"zgswjg_mc", {"主管税务机关"}},
        {"zgswjg_dm", {"及代码"}},
        {"dz", {"地址"}},
        {"dh", {"电 话"}},
        {"khyh", {"开户银行"}},
        {"zh", {"帐 号"}},
        {"cpxh", {"车牌型号"}},
        {"cllx", {"车辆类型"}},
        {"hgzs", {"合格证号"}},
        {"jkzmsh", {"进口证明书号"}},
        {"cd", {"产   地"}},
        {"sjdh", {"商检单号"}},
        {"fdjhm", {"发动机号码"}},
        {"cjhm", {"车架号码/车辆识别号"}},
        {"cjfy", {"不含税价", kMoney}},
        {"zzssl", {"增值税税率   或征收率", kRate}},
        {"zzsse", {"增值税税额", kMoney}},
        {"jshj", {"价税合计", kMoney}},
        {"bz", {"备注"}},
        {"kpr", {"开票人"}},
        {"fpbz", {"发票标志", "[general]"}},
        {"zfrq", {"作废日期：", kDate}},
        {"zfsj", {"作废时间：", kDateTime}},
        // The one column the cursor can be put on (after an empty voider's name); nothing can
        // be typed into it: the void sets the name itself.
        {"zfr", {"作废人", "", [] {
                     EditStyle e = edit(40);
                     e.display_only = true;
                     return e;
                 }()}},
        {"dw", {"吨位"}},
        {"xcrs", {"限乘人数"}},
    };
    Definition d = record_form("d_vorel_fpsjzf", 1416, 100, looks);
    d.columns[std::size_t(d.column_index("zfr"))].tab_order = 10;
    d.arguments = {{"as_fpdm", ArgType::Text}, {"as_fphm", ArgType::Text}};
    d.where = all_of({eq(col("jddm"), arg("as_fpdm")), eq(col("jdhm"), arg("as_fphm"))});
    d.texts.push_back(label("t_fpdmmc", "发票代码：", {1500, line_y(1), 250, kH}));
    d.texts.push_back(current_value("t_fpdm", 1760));
    d.texts.push_back(label("t_fphmmc", "发票号码：", {2180, line_y(1), 250, kH}));
    d.texts.push_back(current_value("t_fphm", 2440));
    return d;
}

Definition fpzzzf_form() {
    const std::vector<std::pair<std::string, Look>> looks = {
        {"jddm", {"机打代码"}},
        {"jdhm", {"机打号码"}},
        {"jqbh", {"机器编号"}},
        {"kprq", {"开票日期：", kDateTime, mask(kDate)}},
        {"kpsj", {"开票时间", kDateTime, edit(), false}},
        {"skm", {"税控码"}},
        {"ghdw", {"购货单位（人）"}},
        {"sfzhm", {"身份证号码/组织机构代码"}},
        {"xhdwmc", {"销货单位名称"}},
        {"nsrsbh", {"纳税人识别号"}},
        {"zgswjg_mc", {"主管税务机关"}},
        {"zgswjg_dm", {"及代码"}},
        {"dz", {"地址"}},
        {"dh", {"电话"}},
        {"khyh", {"开户银行"}},
        {"zh", {"帐号"}},
        {"cpxh", {"厂牌型号"}},
        {"cllx", {"车辆类型"}},
        {"hgzs", {"合格证号"}},
        {"jkzmsh", {"进口证明书号"}},
        {"cd", {"产地"}},
        {"sjdh", {"商检单号"}},
        {"fdjhm", {"发动机号码"}},
        {"cjhm", {"车架号码/车辆识别号"}},
        {"cjfy", {"不含税价", kMoney, mask(kMoney)}},
        {"zzssl", {"增值税税率或征收率", kRate, mask(kRate)}},
        {"zzsse", {"增值税税额", kMoney, mask(kMoney)}},
        {"jshj", {"价税合计", kMoney, mask(kMoney)}},
        {"bz", {"备注", "", edit(), false}},
        {"kpr", {"开票人"}},
        {"fpbz", {"发票标志", "", edit(), false}},
        {"zfrq", {"作废日期", kDateTime, mask(kDate)}},
        {"zfsj", {"作废时间", kDateTime, edit(), false}},
        {"zfr", {"作废人"}},
        {"dw", {"吨位"}},
        {"xcrs", {"限乘人数"}},
    };
    Definition d = record_form("d_vorel_fpzzzf", 1496, 80, looks);
    d.texts.push_back(label("t_fpdm_mc", "发票代码:", {1500, line_y(1), 250, kH}));
    d.texts.push_back(current_value("t_fpdm", 1760));
    d.texts.push_back(label("t_fphm_mc", "发票号码:", {2180, line_y(1), 250, kH}));
    d.texts.push_back(current_value("t_fphm", 2440));
    d.texts.push_back(label("t_1", "销货单位盖章", {20, line_y(17), 300, kH}, false));
    d.texts.push_back(label("t_2", "备注：一车一票", {1000, line_y(17), 560, kH}, false));
    return d;
}

}  // namespace

std::vector<Definition> voiding_definitions() { return {fpsjzf_form(), fpzzzf_form()}; }

}  // namespace voiding
