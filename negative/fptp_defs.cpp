// The entry form of a negative invoice, d_vorel_fptp: one invoice row of BDVORELTYFP, free form,
// fetched by code and number (the original) or prepared by the window, and inserted when the
// negative invoice is stored. The drop-down lists it binds are the issuing window's.
#include <string>
#include <utility>
#include <vector>

#include "issuing/entry_columns.h"
#include "negative/w_vorel_fptp.h"
#include "runtime/dw/definition.h"

namespace negative {

namespace {

using namespace rt::dw;
using issuing::entry_columns::field;
using issuing::entry_columns::label;
using issuing::entry_columns::list_of;
using issuing::entry_columns::rate_codes;

// Only the two header texts built at the end of fptp_definition use this colour.
constexpr Color kRed = rgb(255, 0, 0);
// One text serves as both edit mask and display format of jshj, zzsse and cjfy, so an amount keeps
// its look when the field is entered: 1234.5 reads 1,234.50.
const std::string kMoney = "#,###,###,##0.00";

// Rows of the form, top to bottom, in layout units.
constexpr int kH = 76;
// Row 13 is two lines high (the rate label, the tax office over its code), as on the issuing form.
constexpr int kRow[] = {0, 12, 104, 192, 280, 380, 468, 556, 644, 732, 832, 920, 1008, 1104, 1284, 1380, 1472};

// The row is an index into kRow, from 1 to 16; entry 0 is only a filler, and nothing checks the
// range. at(280, 2, 700) gives x 280, y 104, width 700 and height 76. A taller box spans rows: skm
// starts at 104 with height 252 and ends at 356, exactly where row 4 ends (280 + 76).
Geometry at(int x, int row, int width, int height = kH) { return {x, kRow[row], width, height}; }

}  // namespace

// Builds a fresh definition on each call; register_fptp puts it in the registry. The window binds
// it twice, to the visible form and to the hidden query, and copies the original from one to the
// other with RowsCopy, so both sides share one column list. The column list has to be filled
// before the update list is derived from it.
Definition fptp_definition() {
    Definition d;
    // The window's constructor passes this same text to SetDataObject, so a rename has to be made
    // in both places.
    d.name = "d_vorel_fptp";
    d.style = Style::FreeForm;
    d.table = "BDVORELTYFP";
    // Order matters: cb_query_clicked calls Retrieve(code, number), which fills the arguments by
    // position. Both are text, so leading zeros count in the comparison.
    d.arguments = {{"as_jddm", ArgType::Text}, {"as_jdhm", ArgType::Text}};
    // These two columns are also the update key, so a query is meant to find one original or none;
    // the window reads the flag from row 1 alone.
    d.where = all_of({eq(col("jddm"), arg("as_jddm")), eq(col("jdhm"), arg("as_jdhm"))});
    // Has to reach below the last row: row 16 starts at 1472 and is 76 high, so it ends at 1548
    // and leaves 16 units.
    d.bands.detail = 1564;

    // Gives the width of the column, which is separate from the limit on typing: ghdw is 80 wide
    // but its edit takes 68.
    const auto chars = ColumnType::chars;
    // Two decimals suit the amounts only; the rate zzssl has its own type with five, since its
    // list values look like 0.17000.
    const ColumnType money = ColumnType::decimal(2);
    // Shared by date and time columns alike; the display format decides what is seen, so kprq
    // shows the day alone while kpsj shows the time as well.
    const ColumnType when = ColumnType::datetime();

    // In the order of the invoice table. Tab order 0: only the window's routines set the column.
    d.columns = {
        field("jddm", chars(16), mask("############"), 0, at(280, 2, 700)),
        field("jdhm", chars(10), mask("########"), 0, at(280, 3, 700)),
        field("jqbh", chars(20), mask("############"), 0, at(280, 4, 700)),
        field("kprq", when, mask("yyyy-mm-dd"), 0, at(280, 1, 400), "", "yyyy-mm-dd"),
        field("kpsj", when, edit(), 0, at(1520, 16, 560), "", "[shortdate] [time]"),
        field("skm", chars(150), edit(150), 0, at(1090, 2, 1770, 252)),
        field("ghdw", chars(80), edit(68), 10, at(370, 5, 1100), "请输入购货单位（人）名称！"),
        field("sfzhm", chars(20), list_of("d_vorel_ghdw", "sfzhm", 165, 20), 20, at(2060, 5, 800),
              "身份证号码/组织机构代码只能是9位或15－20位的数字或字母组合！"),
        field("xhdwmc", chars(80), edit(80), 120, at(330, 10, 1650)),
        field("nsrsbh", chars(20), list_of("d_vorel_xhdw", "nsrsbh", 180, 20), 130, at(330, 11, 1650)),
        field("zgswjg_mc", chars(80), edit(76), 0, at(1940, 13, 920)),
        field("zgswjg_dm", chars(20), edit(9), 0, {1940, kRow[13] + 86, 920, kH}),
        field("dz", chars(80), edit(80), 160, at(330, 12, 1650)),
        field("dh", chars(40), edit(40), 140, at(2210, 10, 650)),
        field("khyh", chars(80), edit(80), 170, at(2210, 12, 650)),
        field("zh", chars(40), edit(40), 150, at(2210, 11, 650)),
        field("cpxh", chars(80), list_of("d_vorel_cpxh", "cpxh", 120, 48), 40, at(1260, 6, 700),
              "请输入厂牌型号！"),
        field("cllx", chars(40), list_of("d_vorel_cllx", "cllx", 120, 40), 30, at(280, 6, 700),
              "请输入车辆类型！"),
        field("hgzs", chars(80), edit(80), 60, at(280, 7, 700), "请输入合格证号！"),
        field("jkzmsh", chars(40), edit(36), 70, at(1310, 7, 650), "请输入进口说明书号！"),
        field("cd", chars(80), list_of("d_vorel_cd", "cd", 120, 32), 50, at(2190, 6, 670), "请输入产地信息！"),
        field("sjdh", chars(40), edit(32), 80, at(2190, 7, 670), "请输入商检单号！"),
        field("fdjhm", chars(80), edit(52), 90, at(280, 8, 1180), "发动机号码是52位以内的字符！"),
        field("cjhm", chars(40), edit(23), 100, at(2060, 8, 800), "车架号码/车辆识别代号是17位数字或字母组合！"),
        field("cjfy", money, mask(kMoney), 0, at(330, 14, 500), "", kMoney),
        // The list values are stored as shown; 7 bytes hold "0.17000".
        field("zzssl", ColumnType::decimal(5), dropdown_list(rate_codes(), true, 7), 180, at(330, 13, 500),
              "请输入增值税税率或征收率！", "[general]"),
        field("zzsse", money, mask(kMoney), 0, at(1110, 13, 500), "", kMoney),
        field("jshj", money, mask(kMoney), 110, at(280, 9, 2580), "请输入价税合计金额！", kMoney),
        field("bz", chars(200), edit(200), 0, at(1960, 15, 400)),
        field("shdw", chars(80), edit(), 190, at(330, 15, 600)),
        field("kpr", chars(40), edit(40), 0, at(1200, 15, 600)),
        field("fpbz", chars(1), edit(1), 0, at(2300, 16, 100)),
        field("zfrq", when, edit(), 220, {2900, kRow[1], 1, kH}, "", "[shortdate] [time]"),
        field("zfsj", when, edit(), 230, {2900, kRow[2], 1, kH}),
        field("zfr", chars(40), edit(), 240, {2900, kRow[3], 1, kH}),
        field("tpdm", chars(16), edit(12), 250, at(280, 16, 450)),
        field("tphm", chars(10), edit(8), 260, at(990, 16, 300)),
        field("dw", chars(100), mask("XXXXXXXX"), 200, at(1010, 14, 600), "请输入吨位！"),
        field("xcrs", chars(100), mask("#####"), 210, at(1940, 14, 920), "请输入限乘人数！"),
    };
    // The void columns carry what a copy brought and are not shown.
    for (Column& c : d.columns)
        if (c.name == "zfrq" || c.name == "zfsj" || c.name == "zfr") c.visible = false;

    d.update.table = "BDVORELTYFP";
    // A copied original arrives with its own code and number. The window overwrites both with
    // those of the current form before storing, so the new row gets its own key, and the
    // original's pair lives on in tpdm and tphm.
    d.update.keys = {"jddm", "jdhm"};
    // Runs after d.columns is complete, because it takes every name from there, hidden and tab
    // order 0 columns included. Values set only by SetItem, such as fpbz, are therefore stored
    // too, and a column added above must also exist in the table.
    for (const Column& c : d.columns) d.update.updatable.push_back(c.name);

    // This assignment replaces the whole list, so the two header texts can only be appended after
    // it. The label zzssl_t is 162 high to cover both lines of row 13: the second starts 86 lower
    // and is 76 high.
    d.texts = {
        label("kprq_t", "开票日期：", at(20, 1, 250)),
        label("fpdm_t", "发票代码：", at(1500, 1, 250)),
        label("fphm_t", "发票号码：", at(2180, 1, 250)),
        label("jddm_t", "机打代码", at(20, 2, 250)),
        label("skm_t", "税 控 码", at(1000, 2, 80, 252)),
        label("jdhm_t", "机打号码", at(20, 3, 250)),
        label("jqbh_t", "机器编号", at(20, 4, 250)),
        label("ghdw_t", "购货单位（人）", at(20, 5, 340)),
        label("sfzhm_t", "身份证号码/组织机构代码", at(1490, 5, 560)),
        label("cllx_t", "车辆类型", at(20, 6, 250)),
        label("cpxh_t", "厂牌型号", at(1000, 6, 250)),
        label("cd_t", "产   地", at(1980, 6, 200)),
        label("hgzs_t", "合格证号", at(20, 7, 250)),
        label("jkzmsh_t", "进口证明书号", at(1000, 7, 300)),
        label("sjdh_t", "商检单号", at(1980, 7, 200)),
        label("fdjhm_t", "发动机号码", at(20, 8, 250)),
        label("cjhm_t", "车架号码/车辆识别代号", at(1490, 8, 560)),
        label("jshj_t", "价税合计", at(20, 9, 250)),
        label("xhdwmc_t", "销货单位名称", at(20, 10, 300)),
        label("dh_t", "电  话", at(2000, 10, 200)),
        label("nsrsbh_t", "纳税人识别号", at(20, 11, 300)),
        label("zh_t", "帐  号", at(2000, 11, 200)),
        label("dz_t", "地       址", at(20, 12, 300)),
        label("khyh_t", "开户银行", at(2000, 12, 200)),
        label("zzssl_t", "增值税税率或  征收率", at(20, 13, 300, 162)),
        label("zzsse_t", "增值税税额", at(850, 13, 250)),
        label("zgswjg_t", "主管税务机关", at(1630, 13, 300)),
        label("zgswjg_dm_t", "及代码", {1630, kRow[13] + 86, 300, kH}),
        label("cjfy_t", "不含税价", at(20, 14, 300)),
        label("dw_t", "吨位", at(850, 14, 150)),
        label("xcrs_t", "限乘人数", at(1630, 14, 300)),
        label("shdw_t", "售货单位盖章", at(20, 15, 300)),
        label("kpr_t", "开票人", at(1000, 15, 190)),
        label("bz_t", "备注：", at(1850, 15, 110)),
        label("t_2", "备注：一车一票", at(2380, 15, 480)),
        label("tpdm_t", "原发票代码：", at(20, 16, 250)),
        label("tphm_t", "原发票号码：", at(750, 16, 230)),
        label("kpsj_t", "开票时间", at(1310, 16, 200)),
        label("fpbz_t", "发票标志", at(2100, 16, 190)),
        label("t_1", "销货单位盖章", at(2420, 16, 440)),
    };
    // The code and number of the paper form in use, set when a row is prepared.
    const std::pair<const char*, int> current[] = {{"t_jddm", 1760}, {"t_jdhm", 2440}};
    // The x values continue the captions of row 1: fpdm_t ends at 1750 and t_jddm starts at 1760,
    // fphm_t ends at 2430 and t_jdhm starts at 2440.
    for (const auto& [name, x] : current) {
        // Starts empty; the window fills it by name through SetObjectText and hands the same names
        // to start_entry_row and store_entry_row, so they must stay in step.
        TextObject t = label(name, "", at(x, 1, 400));
        t.color = kRed;
        t.font.height = 10;
        t.font.weight = 700;
        d.texts.push_back(std::move(t));
    }
    return d;
}

}  // namespace negative
