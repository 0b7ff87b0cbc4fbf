// The issuing window's data-window definitions: the entry forms d_vorel_fpkj (own seller) and
// d_vorel_fpdkkj (seller chosen from the list), and the five drop-down lists that the entry
// forms of bellhaven and the query and detail forms of quillon bind by name.
#include <string>
#include <utility>
#include <vector>

#include "host/functions.h"
#include "issuing/entry_columns.h"
#include "issuing/w_vorel_fpkj.h"
#include "runtime/dw/definition.h"

namespace issuing {

namespace {

using namespace rt::dw;
using entry_columns::field;
using entry_columns::label;
using entry_columns::list_of;
using entry_columns::rate_codes;

constexpr Color kRed = rgb(255, 0, 0);
const std::string kMoney = "#,###,###,##0.00";
// Five decimals, as many as the rate column decimal(5) holds: 0.17 shows as 0.17000, the same text
// as in rate_codes().
const std::string kRate = "#,###,###,##0.00000";

// Rows of the form, top to bottom, in layout units.
constexpr int kH = 76;  // height of a one-line field
// Indexed by row number from 1; entry 0 only fills the gap, so a row passed to at() must lie
// between 1 and 15. at(280, 6, 700) gives y 468. Row 13 has 180 units up to row 14 because the tax
// office takes two lines there.
constexpr int kRow[] = {0, 12, 104, 192, 280, 380, 468, 556, 644, 732, 832, 920, 1008, 1104, 1284, 1384};

Geometry at(int x, int row, int width, int height = kH) { return {x, kRow[row], width, height}; }

// A column kept in the row but not shown (nor its label).
Column hidden(std::string name, ColumnType type, EditStyle edit, int tab, std::string format = "") {
    Column c = field(std::move(name), type, std::move(edit), tab, {0, kRow[15], 200, kH}, "",
                     std::move(format));
    // The column stays in the definition, so it is retrieved and, through the updatable list,
    // stored like a shown one; only the drawing is switched off.
    c.visible = false;
    c.border = border::none;
    return c;
}

// Outside the entry area, without label or border.
Column bare(std::string name, ColumnType type, int tab, Geometry geom, std::string format = "") {
    Column c = field(std::move(name), type, edit(), tab, geom, "", std::move(format));
    c.border = border::none;
    return c;
}

// The entry form of one mode; `seller_list` makes d_vorel_fpdkkj out of d_vorel_fpkj.
Definition entry_form(bool seller_list) {
    Definition d;
    d.name = seller_list ? "d_vorel_fpdkkj" : "d_vorel_fpkj";
    d.style = Style::FreeForm;
    d.table = "BDVORELTYFP";
    d.arguments = {{"as_jddm", ArgType::Text}, {"as_jdhm", ArgType::Text}};
    d.where = all_of({eq(col("jddm"), arg("as_jddm")), eq(col("jdhm"), arg("as_jdhm"))});
    d.bands.detail = 1496;

    const auto chars = ColumnType::chars;
    const ColumnType money = ColumnType::decimal(2);
    const ColumnType rate = ColumnType::decimal(5);
    const ColumnType when = ColumnType::datetime();

    // Buyer, vehicle and amounts: what the operator types.
    const int ghdw_tab = seller_list ? 20 : 10;
    // With a seller list the identifier comes first, so buyer_lookup can fill ghdw before the
    // cursor gets there; the own-seller form asks for the name first.
    const int sfzhm_tab = seller_list ? 10 : 20;
    Column cllx = seller_list
        ? field("cllx", chars(40), list_of("d_vorel_cllx", "cllx", 100, 0), 30, at(280, 6, 700),
                "请输入车辆类型！")
        : field("cllx", chars(40), list_of("d_vorel_cllx", "cllx", 120, 40), 30, at(280, 6, 700),
                "请输入车辆类型！");
    const std::string fdjhm_tag =
        seller_list ? "发动机号码是52位以内的数字或字母组合！" : "发动机号码长度大于52位！";

    // The seller block: read-only and prefilled, or chosen and editable.
    auto seller = [&](std::string name, int width, int tab, Geometry geom) {
        // `tab` counts only in seller-list mode: dz gets 160 there and 0 in the own-seller form.
        // The 0 keeps the operator out of a field whose value comes from prefill_seller.
        return field(std::move(name), chars(width), edit(width), seller_list ? tab : 0, geom);
    };
    // In seller-list mode a change here makes itemchanged call seller_lookup, which fills the
    // other seller fields; in the own-seller form prefill_seller supplies the number.
    Column nsrsbh = seller_list
        ? field("nsrsbh", chars(20), list_of("d_vorel_xhdw", "nsrsbh", 180, 20), 120, at(330, 11, 1650))
        : field("nsrsbh", chars(20), edit(20), 0, at(330, 11, 1650));
    Column zzssl = seller_list
        ? field("zzssl", rate,
                // The list values are stored as shown; 7 bytes hold "0.17000".
                dropdown_list(rate_codes(), true, 7),
                190, at(330, 13, 500), "请输入增值税税率或征收率！")
        : field("zzssl", rate, mask(kRate), 0, at(330, 13, 500), "请输入增值税税率或征收率！", kRate);
    Column tonnage = seller_list ? field("dw", chars(100), mask("XXXXXXXX"), 200, at(1010, 14, 600), "请输入吨位！")
                                 : field("dw", chars(100), edit(100), 120, at(1010, 14, 600), "请输入吨位！");
    Column xcrs = seller_list
        ? field("xcrs", chars(100), mask("#####"), 210, at(1940, 14, 920), "请输入限乘人数！")
        : field("xcrs", chars(100), edit(100), 130, at(1940, 14, 920), "请输入限乘人数！");

    // In the order of the invoice table.
    d.columns.push_back(field("jddm", chars(16), mask("############"), 0, at(280, 2, 700)));
    d.columns.push_back(field("jdhm", chars(10), mask("########"), 0, at(280, 3, 700)));
    d.columns.push_back(field("jqbh", chars(20), mask("############"), 0, at(280, 4, 700)));
    d.columns.push_back(field("kprq", when, mask("yyyy-mm-dd"), 0, at(280, 1, 400), "", "yyyy-mm-dd"));
    d.columns.push_back(hidden("kpsj", when, edit(), 0, "[shortdate] [time]"));
    // The box starts at row 2 (104) and is 252 high, so it ends at 356, level with the bottom of
    // row 4 (280 + 76).
    d.columns.push_back(field("skm", chars(150), edit(150), 0, at(1090, 2, 1770, 252)));
    // chars(80) is the width of the column and edit(68) the limit on typing; several fields below
    // keep the two apart in the same way.
    d.columns.push_back(field("ghdw", chars(80), edit(68), ghdw_tab, at(370, 5, 1100), "请输入购货单位（人）名称！"));
    d.columns.push_back(field("sfzhm", chars(20), list_of("d_vorel_ghdw", "sfzhm", 165, 20), sfzhm_tab, at(2060, 5, 800),
        "身份证号码/组织机构代码只能是9位或15－20位的数字或字母组合！"));
    d.columns.push_back(seller("xhdwmc", 80, 130, at(330, 10, 1650)));
    d.columns.push_back(nsrsbh);
    // No tab stop in either mode: prefill_tax_office writes name and code, and check_invoice_row
    // locks the row when either fails, as the operator can't correct them here.
    d.columns.push_back(field("zgswjg_mc", chars(80), edit(76), 0, at(1940, 13, 920)));
    // The second line of row 13: 1104 + 86 = 1190, ending at 1266, clear of row 14 at 1284.
    d.columns.push_back(field("zgswjg_dm", chars(20), edit(9), 0, {1940, kRow[13] + 86, 920, kH}));
    d.columns.push_back(seller("dz", 80, 160, at(330, 12, 1650)));
    d.columns.push_back(seller("dh", 40, 140, at(2210, 10, 650)));
    d.columns.push_back(seller("khyh", 80, 180, at(2210, 12, 650)));
    d.columns.push_back(seller("zh", 40, 150, at(2210, 11, 650)));
    d.columns.push_back(field("cpxh", chars(80), list_of("d_vorel_cpxh", "cpxh", 120, 48), 40, at(1260, 6, 700),
        "请输入厂牌型号！"));
    d.columns.push_back(cllx);
    d.columns.push_back(field("hgzs", chars(80), edit(80), 60, at(280, 7, 700), "请输入合格证号！"));
    d.columns.push_back(field("jkzmsh", chars(40), edit(36), 70, at(1310, 7, 650), "请输入进口说明书号！"));
    d.columns.push_back(field("cd", chars(80), list_of("d_vorel_cd", "cd", 120, 32), 50, at(2190, 6, 670), "请输入产地信息！"));
    d.columns.push_back(field("sjdh", chars(40), edit(32), 80, at(2190, 7, 670), "请输入商检单号！"));
    // The 52 is also the byte limit that check_invoice_row tests, as is the 23 of cjhm below;
    // change each pair together.
    d.columns.push_back(field("fdjhm", chars(80), edit(52), 90, at(280, 8, 1180), fdjhm_tag));
    d.columns.push_back(field("cjhm", chars(40), edit(23), 100, at(2060, 8, 800), "车架号码/车辆识别代号是17位数字或字母组合！"));
    // Price and VAT have no tab stop because tax_split derives them from jshj and zzssl: 117.00 at
    // 0.17 gives 100.00 here and 17.00 in zzsse.
    d.columns.push_back(field("cjfy", money, mask(kMoney), 0, at(330, 14, 500), "", kMoney));
    d.columns.push_back(zzssl);
    d.columns.push_back(field("zzsse", money, mask(kMoney), 0, at(1110, 13, 500), "", kMoney));
    d.columns.push_back(field("jshj", money, mask(kMoney), 110, at(280, 9, 2580), "请输入价税合计金额！", kMoney));
    d.columns.push_back(hidden("bz", chars(200), edit(200), 0));
    d.columns.push_back(hidden("shdw", chars(80), edit(), seller_list ? 170 : 140));
    d.columns.push_back(field("kpr", chars(40), edit(40), 0, at(1200, 15, 600)));
    // Not shown, yet checked before printing: a wrong flag locks the row, since there is no
    // visible field to send the cursor to.
    d.columns.push_back(hidden("fpbz", chars(1), edit(1), 0));
    // Only the own-seller form has these five columns, so code shared by both forms can't count on
    // them. The first three stand at x 2900, right of the entry fields, which reach 2860 at most.
    if (!seller_list) {
        d.columns.push_back(bare("zfrq", when, 150, {2900, kRow[1], 400, kH}, "[shortdate] [time]"));
        d.columns.push_back(bare("zfsj", when, 160, {2900, kRow[2], 400, kH}, "[shortdate] [time]"));
        d.columns.push_back(bare("zfr", chars(40), 170, {2900, kRow[3], 400, kH}));
        d.columns.push_back(bare("tpdm", chars(16), 180, {20, 1500, 700, kH}));
        d.columns.push_back(bare("tphm", chars(10), 190, {740, 1500, 500, kH}));
    }
    d.columns.push_back(tonnage);
    d.columns.push_back(xcrs);

    d.update.table = "BDVORELTYFP";
    // The same pair as in the retrieval condition above, so the row that was fetched is the row
    // that is updated; keep the two in step.
    d.update.keys = {"jddm", "jdhm"};
    // Must run after the last push_back, or a later column would be in the form but left out of
    // the update. Hidden columns and the two keys are included.
    for (const Column& c : d.columns) d.update.updatable.push_back(c.name);

    // Labels, laid out as the paper invoice.
    d.texts = {
        label("kprq_t", "开票日期：", at(20, 1, 250)),
        label("fpdm_t", "发票代码：", at(1500, 1, 250)),
        label("fphm_t", "发票号码：", at(2180, 1, 250)),
        label("jddm_t", "机打代码", at(20, 2, 250)),
        label("skm_t", "税\n控\n码", at(1000, 2, 80, 252)),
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
        label("xhdwgz_t", "销货单位盖章", at(20, 15, 300)),
        label("kpr_t", "开票人", at(1000, 15, 190)),
        label("bzyc_t", "备注：一车一票", at(2300, 15, 560)),
        label("kpsj_t", "开票时间", at(0, 15, 200), false),
        label("shdw_t", "售货单位盖章", at(0, 15, 200), false),
        label("fpbz_t", "发票标志", at(0, 15, 200), false),
        label("bz_t", "备注：", at(0, 15, 200), false),
    };
    // The current code and number, filled when the row is prepared.
    const std::pair<const char*, int> current[] = {{"t_jddm", 1760}, {"t_jdhm", 2440}};
    for (const auto& [name, x] : current) {
        TextObject t = label(name, "", at(x, 1, 400));
        t.color = kRed;
        t.font.height = 10;
        t.font.weight = 700;
        // Appended only after d.texts has been assigned as a whole, which would discard anything
        // added earlier.
        d.texts.push_back(std::move(t));
    }
    return d;
}

// A drop-down list over one lookup table: no arguments, no filter, every row.
Definition lookup_list(std::string name, std::string table, std::vector<Column> columns,
                       std::vector<ComputedField> computes = {}) {
    Definition d;
    d.name = std::move(name);
    d.style = Style::Grid;
    d.table = std::move(table);
    d.columns = std::move(columns);
    d.computes = std::move(computes);
    d.bands.detail = 64;
    return d;
}

Column list_column(std::string name, int width, bool visible) {
    Column c;
    c.name = std::move(name);
    c.type = ColumnType::chars(width);
    // 20 units a character, so a 20-character key is 400 wide. Columns all start at x 0, so a list
    // can show only one of them without overlap.
    c.geom = {0, 0, width * 20, 60};
    c.visible = visible;
    return c;
}

// "<key padded with blanks to 21 characters><name>", the line of a keyed list.
ComputedField keyed_line(std::string key, std::string name) {
    ComputedField f;
    f.name = "compute_1";
    f.type = ColumnType::chars(0);
    // The lambda owns key and name, because it is called after this function's parameters are
    // gone.
    f.expr = [key = std::move(key), name = std::move(name)](const RowRef& r) {
        // The key columns are 20 characters wide, so padding to 21 keeps at least one blank before
        // the name and lines the names up: a key of 15 gets 6 blanks.
        return rt::Value(host::f_fill_space(r.text(key), 21) + r.text(name));
    };
    f.geom = {0, 0, 2000, 60};
    return f;
}

}  // namespace

std::vector<Definition> fpkj_definitions() {
    std::vector<Definition> defs;
    // The lists first: an entry form binds them when it is bound itself.
    defs.push_back(lookup_list("d_vorel_ghdw", "QTCYXXGHDW",
                               {list_column("sfzhm", 20, false), list_column("ghdw", 80, false)},
                               {keyed_line("sfzhm", "ghdw")}));
    // Both stored columns are hidden and compute_1 is the visible line, but nsrsbh must stay:
    // list_of names it as the key the entry field shows and stores.
    defs.push_back(lookup_list("d_vorel_xhdw", "QTCYXXXHDW",
                               {list_column("nsrsbh", 20, false), list_column("xhdwmc", 80, false)},
                               {keyed_line("nsrsbh", "xhdwmc")}));
    defs.push_back(lookup_list("d_vorel_cllx", "QTCYXXCLLX", {list_column("cllx", 40, true)}));
    defs.push_back(lookup_list("d_vorel_cpxh", "QTCYXXCPXH", {list_column("cpxh", 48, true)}));
    defs.push_back(lookup_list("d_vorel_cd", "QTCYXXCD", {list_column("cd", 80, true)}));
    defs.push_back(entry_form(false));
    defs.push_back(entry_form(true));
    return defs;
}

std::string register_fpkj_definitions() {
    std::string errors;
    for (Definition& d : fpkj_definitions()) {
        // Copied first, since the move below leaves d.name unspecified and the error line needs
        // it.
        const std::string name = d.name;
        std::string e = registry().add(std::move(d));
        // A refused definition doesn't stop the rest; the caller gets one entry per failure, and
        // an empty string when all were added.
        if (!e.empty()) errors += name + ": " + e + "\n";
    }
    return errors;
}

}  // namespace issuing
