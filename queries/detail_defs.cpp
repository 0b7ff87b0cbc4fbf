// The definitions of the detail window: the three faces of a stored invoice (normal, negative,
// void), each modelled on the paper invoice with one field beside each label, and the reprint
// form d_vorel_fpmx_print, the whole face of the invoice with its ruled table and a stamp word.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "issuing/invoice_form.h"
#include "queries/detail_window.h"
#include "runtime/dw/definition.h"
#include "runtime/print/document.h"

namespace queries {

namespace {

using namespace rt::dw;

constexpr Color kLabelGreen = 32768;  // rgb(0, 128, 0): labels, title and rules of the form
constexpr Color kCodeRed = 128;       // rgb(128, 0, 0): code and number in the head
const std::string kMoney = "#,###,###,##0.00";
const std::string kRate = "###,###,##0.00000";

// ---- The detail faces ---------------------------------------------------------------------------

enum class Layout { Normal, Negative, Void };

// Types of the invoice record.
ColumnType invoice_type(std::string_view column) {
    static const std::map<std::string_view, ColumnType> types = {
        {"jddm", ColumnType::chars(16)},      {"jdhm", ColumnType::chars(10)},
        {"jqbh", ColumnType::chars(20)},      {"kprq", ColumnType::datetime()},
        {"kpsj", ColumnType::datetime()},     {"skm", ColumnType::chars(150)},
        {"ghdw", ColumnType::chars(80)},      {"sfzhm", ColumnType::chars(20)},
        {"xhdwmc", ColumnType::chars(80)},    {"nsrsbh", ColumnType::chars(20)},
        {"zgswjg_mc", ColumnType::chars(80)}, {"zgswjg_dm", ColumnType::chars(20)},
        {"dz", ColumnType::chars(80)},        {"dh", ColumnType::chars(40)},
        {"khyh", ColumnType::chars(80)},      {"zh", ColumnType::chars(40)},
        {"cpxh", ColumnType::chars(80)},      {"cllx", ColumnType::chars(40)},
        {"hgzs", ColumnType::chars(80)},      {"jkzmsh", ColumnType::chars(40)},
        {"cd", ColumnType::chars(80)},        {"sjdh", ColumnType::chars(40)},
        {"fdjhm", ColumnType::chars(80)},     {"cjhm", ColumnType::chars(40)},
        {"cjfy", ColumnType::decimal(2)},     {"zzssl", ColumnType::decimal(5)},
        {"zzsse", ColumnType::decimal(2)},    {"jshj", ColumnType::decimal(2)},
        {"bz", ColumnType::chars(200)},       {"shdw", ColumnType::chars(80)},
        {"kpr", ColumnType::chars(40)},       {"fpbz", ColumnType::chars(1)},
        {"zfrq", ColumnType::datetime()},     {"zfsj", ColumnType::datetime()},
        {"zfr", ColumnType::chars(40)},       {"tpdm", ColumnType::chars(16)},
        {"tphm", ColumnType::chars(10)},      {"dw", ColumnType::chars(100)},
        {"xcrs", ColumnType::chars(100)},
    };
    return types.at(column);
}

// One field of the face: its label in each layout ("" = none) and where label and field sit.
struct FaceField {
    const char* column;
    const char* normal;
    const char* negative;
    const char* void_;
    Geometry label;
    Geometry field;
};

constexpr int kH = 72;  // height of a one-line field

// The face proper, in reading order.
const FaceField face[] = {
    {"kprq", "开票日期：", "开票日期：", "开票日期：", {40, 100, 300, kH}, {350, 100, 600, kH}},
    {"jddm", "机打代码", "机打代码", "机打代码", {40, 200, 300, kH}, {350, 200, 620, kH}},
    {"jdhm", "机打号码", "机打号码", "机打号码", {40, 290, 300, kH}, {350, 290, 620, kH}},
    {"jqbh", "机器编号", "机器编号", "机器编号", {40, 380, 300, kH}, {350, 380, 620, kH}},
    {"skm", "税控码", "税 控 码", "税控码", {1010, 200, 220, kH}, {1240, 200, 2220, 252}},
    {"ghdw", "购货单位（人）", "购货单位（人）", "购货单位（人）", {40, 480, 300, kH}, {350, 480, 1300, kH}},
    {"sfzhm", "身份证号码/组织机构代码", "身份证号码/组织机构代码", "身份证号码/组织机构代码",
     {1680, 480, 740, kH}, {2430, 480, 1030, kH}},
    {"cllx", "车辆类型", "车辆类型", "车辆类型", {40, 570, 300, kH}, {350, 570, 700, kH}},
    {"cpxh", "厂牌型号", "厂牌型号", "车牌型号", {1080, 570, 300, kH}, {1390, 570, 820, kH}},
    {"cd", "产地", "产   地", "产   地", {2240, 570, 240, kH}, {2490, 570, 970, kH}},
    {"hgzs", "合格证号", "合格证号", "合格证号", {40, 660, 300, kH}, {350, 660, 700, kH}},
    {"jkzmsh", "进口说明书号", "进口证明书号", "进口证明书号", {1080, 660, 300, kH}, {1390, 660, 820, kH}},
    {"sjdh", "商检单号", "商检单号", "商检单号", {2240, 660, 240, kH}, {2490, 660, 970, kH}},
    {"fdjhm", "发动机号码", "发动机号码", "发动机号码", {40, 750, 300, kH}, {350, 750, 1300, kH}},
    {"cjhm", "车架号码/车辆识别号", "车架号码/车辆识别代号", "车架号码/车辆识别号",
     {1680, 750, 740, kH}, {2430, 750, 1030, kH}},
    {"jshj", "价税合计", "价税合计", "价税合计", {40, 840, 300, kH}, {350, 840, 700, kH}},
    {"cjfy", "不含税价", "不含税价", "不含税价", {1080, 840, 300, kH}, {1390, 840, 700, kH}},
    {"zzssl", "增值税税率或征收率", "增值税税率或  征收率", "增值税税率   或征收率",
     {40, 930, 600, kH}, {650, 930, 400, kH}},
    {"zzsse", "增值税税额", "增值税税额", "增值税税额", {1080, 930, 300, kH}, {1390, 930, 700, kH}},
    {"xhdwmc", "销货单位名称", "销货单位名称", "销货单位名称", {40, 1020, 300, kH}, {350, 1020, 1600, kH}},
    {"dh", "电话", "电  话", "电 话", {2000, 1020, 240, kH}, {2250, 1020, 1210, kH}},
    {"nsrsbh", "纳税人识别号", "纳税人识别号", "纳税人识别号", {40, 1110, 300, kH}, {350, 1110, 1600, kH}},
    {"zh", "帐号", "帐  号", "帐 号", {2000, 1110, 240, kH}, {2250, 1110, 1210, kH}},
    {"dz", "地址", "地       址", "地址", {40, 1200, 300, kH}, {350, 1200, 1600, kH}},
    {"khyh", "开户银行", "开户银行", "开户银行", {2000, 1200, 240, kH}, {2250, 1200, 1210, kH}},
    {"zgswjg_mc", "主管税务机关", "主管税务机关", "主管税务机关", {40, 1290, 300, kH}, {570, 1290, 1380, kH}},
    {"zgswjg_dm", "及代码", "及代码", "及代码", {350, 1290, 210, kH}, {2250, 1290, 1210, kH}},
    {"dw", "吨位", "吨位", "吨位", {40, 1380, 300, kH}, {350, 1380, 500, kH}},
    {"xcrs", "限乘人数", "限乘人数", "限乘人数", {900, 1380, 300, kH}, {1210, 1380, 400, kH}},
    {"kpr", "开票人", "开票人", "开票人", {1700, 1380, 240, kH}, {1950, 1380, 600, kH}},
};

// The columns beside or below the face, stacked in this order from y 1500.
struct ExtraField {
    const char* column;
    const char* normal;
    const char* negative;  // "" where the negative layout keeps the column out of sight
    const char* void_;     // nullptr: the void layout does not retrieve it
};
const ExtraField extras[] = {
    {"kpsj", "Kpsj:", "开票时间", "开票时间："},
    {"bz", "Bz:", "备注：", "备注"},
    {"shdw", "Shdw:", "售货单位盖章", nullptr},
    {"fpbz", "Fpbz:", "发票标志", "发票标志"},
    {"zfrq", "Zfrq:", "", "作废日期："},
    {"zfsj", "Zfsj:", "", "作废时间："},
    {"zfr", "Zfr:", "", "作废人"},
    {"tpdm", "Tpdm:", "原发票代码：", nullptr},
    {"tphm", "Tphm:", "原发票号码：", nullptr},
};

const char* label_in(Layout l, const char* normal, const char* negative, const char* void_) {
    switch (l) {
    case Layout::Normal: return normal;
    case Layout::Negative: return negative;
    case Layout::Void: return void_;
    }
    return normal;
}

// Display format and edit style of a column in a layout.
void style_column(Column& c, Layout l) {
    const std::string& n = c.name;
    if (n == "kprq" || (n == "zfrq" && l == Layout::Void)) c.format = "yyyy-mm-dd";
    if (n == "kpsj") c.format = "[shortdate] [time]";
    if (n == "jshj" || n == "cjfy" || n == "zzsse") c.format = kMoney;
    if (n == "zzssl") c.format = kRate;
    if (n == "jddm" || (n == "jqbh" && l != Layout::Normal)) c.edit = mask("############");
    if (n == "jdhm") c.edit = mask("########");
    if (n == "jshj" || n == "cjfy" || n == "zzsse" || n == "zzssl") c.align = Align::Right;
    if (l != Layout::Negative) return;

    // The negative face carries the edit styles of an entry face: its lists show the stored
    // values and are filled through the connection when the face gets its row.
    if (n == "sfzhm") c.edit = dropdown_dw("d_vorel_ghdw", "sfzhm", "sfzhm", 165);
    if (n == "nsrsbh") c.edit = dropdown_dw("d_vorel_xhdw", "nsrsbh", "nsrsbh", 165);
    if (n == "cllx") c.edit = dropdown_dw("d_vorel_cllx", "cllx", "cllx");
    if (n == "cpxh") c.edit = dropdown_dw("d_vorel_cpxh", "cpxh", "cpxh");
    if (n == "cd") c.edit = dropdown_dw("d_vorel_cd", "cd", "cd");
    if (n == "zzssl") {
        std::vector<CodeEntry> rates;
        for (const char* r : {"0.04000", "0.06000", "0.13000", "0.17000"}) rates.push_back({r, r});
        c.edit = dropdown_list(std::move(rates));
    }
    if (n == "dw") c.edit = mask("XXXXXXXX");
    if (n == "xcrs") c.edit = mask("#####");
}

TextObject label(std::string name, std::string text, Geometry geom) {
    TextObject t;
    t.name = std::move(name);
    t.text = std::move(text);
    t.geom = geom;
    t.color = kLabelGreen;
    t.band = Band::Detail;
    return t;
}

Definition detail_layout(Layout l, std::string name, const std::vector<const char*>& order,
                         const char* code_arg, const char* number_arg) {
    Definition d;
    d.name = std::move(name);
    d.style = Style::FreeForm;
    d.table = "BDVORELTYFP";
    d.bands.detail = 2400;

    std::map<std::string, Geometry> field_at;
    for (const FaceField& f : face) {
        field_at[f.column] = f.field;
        d.texts.push_back(label(std::string(f.column) + "_t", label_in(l, f.normal, f.negative, f.void_), f.label));
    }
    int y = 1500;
    for (const ExtraField& e : extras) {
        const char* text = label_in(l, e.normal, e.negative, e.void_);
        if (!text) continue;
        field_at[e.column] = {450, y, 1400, kH};
        if (*text) d.texts.push_back(label(std::string(e.column) + "_t", text, {40, y, 400, kH}));
        y += 90;
    }

    for (const char* column : order) {
        Column c;
        c.name = column;
        c.type = invoice_type(column);
        c.geom = field_at.at(column);
        c.border = border::lowered;
        // The void data of a negative invoice lies outside its face.
        if (l == Layout::Negative && (c.name == "zfrq" || c.name == "zfsj" || c.name == "zfr"))
            c.visible = false;
        style_column(c, l);
        d.columns.push_back(std::move(c));
    }

    // The head of the face, where the paper prints its code and number; the void mark.
    d.texts.push_back(label("t_fpdmmc", "发票代码：", {2500, 20, 320, kH}));
    TextObject code = label("t_fpdm", "", {2830, 20, 620, kH});
    code.color = kCodeRed;
    d.texts.push_back(std::move(code));
    d.texts.push_back(label("t_fphmmc", "发票号码：", {2500, 100, 320, kH}));
    TextObject number = label("t_fphm", "", {2830, 100, 620, kH});
    number.color = kCodeRed;
    d.texts.push_back(std::move(number));
    TextObject mark = label("t_fpbz", l == Layout::Negative ? "text" : "作废", {1400, 40, 500, 120});
    mark.color = rgb(255, 0, 0);
    mark.font = {"宋体", 22, 700, 134};
    mark.visible = false;
    d.texts.push_back(std::move(mark));
    if (l == Layout::Negative) {
        d.texts.push_back(label("t_1", "销货单位盖章", {2000, 1500, 500, kH}));
        d.texts.push_back(label("t_2", "备注：一车一票", {2000, 1590, 600, kH}));
    }

    d.arguments = {{code_arg, ArgType::Text}, {number_arg, ArgType::Text}};
    d.where = all_of({eq(col("jddm"), arg(code_arg)), eq(col("jdhm"), arg(number_arg))});
    // Rows are identified by code and number; the window never saves a face.
    d.update.keys = {"jddm", "jdhm"};
    return d;
}

// ---- The reprint form ---------------------------------------------------------------------------

enum class Face { Song9, Song11, Song12, Courier11, Courier12 };

Font font_of(Face f) {
    switch (f) {
    case Face::Song9: return {"宋体", 9, 400, 134};
    case Face::Song11: return {"宋体", 11, 400, 134};
    case Face::Song12: return {"宋体", 12, 400, 134};
    case Face::Courier11: return {"Courier New", 11, 400, 0};
    case Face::Courier12: return {"Courier New", 12, 400, 0};
    }
    return {};
}

struct PrintField {
    const char* column;
    const char* label;  // "" = the label is shared with another column or drawn separately
    Face face;
};

// The 31 columns in data order with the label printed before each.
const PrintField print_fields[] = {
    {"kprq", "开票日期", Face::Song12},
    {"jddm", "机打代码", Face::Courier12},
    {"jdhm", "机打号码", Face::Courier12},
    {"jqbh", "机器编号", Face::Courier12},
    {"skm", "税控码", Face::Courier12},
    {"ghdw", "购货单位（人）", Face::Song9},
    {"sfzhm", "身份证号码/组织机构代码", Face::Courier12},
    {"cllx", "车辆类型", Face::Song9},
    {"cpxh", "厂牌型号", Face::Song9},
    {"cd", "产地", Face::Song9},
    {"hgzs", "合格证号", Face::Song9},
    {"jkzmsh", "进口说明书号", Face::Song9},
    {"sjdh", "商检单号", Face::Song9},
    {"fdjhm", "发动机号码", Face::Courier11},
    {"cjhm", "车架号码/车辆识别号", Face::Courier12},
    {"jshj_d", "价税合计", Face::Song9},
    {"jshj_x", "小写", Face::Courier12},
    {"xhdwmc", "销货单位名称", Face::Song9},
    {"nsrsbh", "纳税人识别号", Face::Courier12},
    {"dh", "电话", Face::Song11},
    {"zh", "帐号", Face::Song11},
    {"dz", "地址", Face::Song9},
    {"khyh", "开户银行", Face::Song9},
    {"zzssl", "增值税税率\n或征收率", Face::Courier12},
    {"zzsse", "增值税税额", Face::Courier12},
    {"zgswjg_mc", "主管税务\n机关及代码", Face::Song9},
    {"zgswjg_dm", "", Face::Courier12},
    {"cjfy", "不含税价", Face::Courier12},
    {"dw", "吨位", Face::Song9},
    {"xcrs", "限乘人数", Face::Song9},
    {"kpr", "开票人", Face::Song9},
};

// The table: eleven rows between 292 and 2260 (outer frame heavier than the inner rules).
constexpr int kRows[] = {292, 768, 960, 1100, 1240, 1380, 1520, 1660, 1800, 1940, 2124, 2260};
constexpr int kLeft = 130, kRight = 3480, kLabelEnd = 560;

struct Rule {
    int x1, y1, x2, y2;
};
// The vertical separators inside the rows (label | value | label | value ...).
const Rule inner_verticals[] = {
    {1580, 292, 1580, 768},   {1750, 292, 1750, 768},                             // 税控码
    {1700, 768, 1700, 960},   {2535, 768, 2535, 960},                             // row 2
    {1510, 960, 1510, 1100},  {1875, 960, 1875, 1100}, {2600, 960, 2600, 1100}, {2915, 960, 2915, 1100},
    {1510, 1100, 1510, 1240}, {2005, 1100, 2005, 1240}, {2600, 1100, 2600, 1240}, {2915, 1100, 2915, 1240},
    {1700, 1240, 1700, 1380}, {2420, 1240, 2420, 1380},                           // row 5
    {2550, 1380, 2550, 1520}, {2740, 1380, 2740, 1520},                           // row 6
    {2330, 1520, 2330, 1800}, {2540, 1520, 2540, 1800},                           // rows 7-8
    {1880, 1800, 1880, 1940}, {2200, 1800, 2200, 1940},                           // row 9
    {950, 1940, 950, 2124},   {1250, 1940, 1250, 2124}, {1950, 1940, 1950, 2124}, {2355, 1940, 2355, 2124},
    {2030, 2124, 2030, 2260},                                                     // row 11
};

// Narrows a form evenly so that everything on it lies within `width` units from its left edge
// (the paper form's horizontal positions on a narrower sheet); vertical positions stay.
void fit_across(Definition& d, int width) {
    int left = INT_MAX, right = INT_MIN;
    auto extent = [&](int x0, int x1) {
        left = std::min({left, x0, x1});
        right = std::max({right, x0, x1});
    };
    for (const Column& c : d.columns) extent(c.geom.x, c.geom.x + c.geom.width);
    for (const TextObject& t : d.texts) extent(t.geom.x, t.geom.x + t.geom.width);
    for (const LineObject& l : d.lines) extent(l.x1, l.x2);
    if (right <= left) return;
    const double scale = std::min(1.0, double(width) / double(right - left));
    auto at = [&](int x) { return int(std::lround((x - left) * scale)); };
    auto fit = [&](Geometry& g) {
        const int x1 = at(g.x + g.width);
        g.x = at(g.x);
        g.width = x1 - g.x;
    };
    for (Column& c : d.columns) fit(c.geom);
    for (TextObject& t : d.texts) fit(t.geom);
    for (LineObject& l : d.lines) {
        l.x1 = at(l.x1);
        l.x2 = at(l.x2);
    }
}

Definition reprint_form() {
    Definition d;
    d.name = std::string(reprint_form_name);
    d.style = Style::External;
    d.bands.detail = 2384;
    // On A4 upright, 9 mm at either side: the paper form's face is wider than that and is
    // narrowed to it (fit_across at the end).
    const int side = rt::print::units_x_from_mm(9.0);
    d.print = {side, side, 96, 96, std::string(reprint_form_name)};

    // The ten fitted fields and their neighbours stand where the print form of the issuing
    // window puts them: the fitting functions set the same boxes on both.
    const Definition paper = issuing::invoice_form_definition();
    std::map<std::string, Geometry> label_at;
    for (const TextObject& t : paper.texts) label_at[t.name] = t.geom;

    for (const PrintField& f : print_fields) {
        const std::string name = f.column;
        const std::string paper_name = name == "kprq" ? "year" : name;
        Column c;
        c.name = name;
        c.type = ColumnType::chars(100);
        c.format = "[general]";
        c.geom = paper.column(paper_name)->geom;
        c.font = font_of(f.face);
        c.transparent = true;
        c.align = Align::Left;
        d.columns.push_back(std::move(c));
        if (*f.label) {
            const std::string paper_label = paper_name + "_t";
            TextObject t = label(name + "_t", f.label, label_at.count(paper_label) ? label_at[paper_label] : Geometry{});
            t.font = font_of(Face::Song9);
            d.texts.push_back(std::move(t));
        }
    }
    // Labels whose boxes differ from the paper form's hidden ones.
    for (TextObject& t : d.texts) {
        if (t.name == "kprq_t") t.geom = {130, 212, 250, 64};
        if (t.name == "skm_t") t.geom = {1590, 360, 150, 360};
        if (t.name == "zzssl_t") t.geom = {140, 1960, 400, 150};
        if (t.name == "zgswjg_mc_t") t.geom = {1960, 1960, 390, 150};
    }

    auto text = [&](const char* name, const char* value, Geometry geom, Font font, Color color) {
        TextObject t = label(name, value, geom);
        t.font = std::move(font);
        t.color = color;
        d.texts.push_back(std::move(t));
    };
    text("t_1", "机 动 车 销 售 统 一 发 票", {1000, 20, 1600, 110}, {"楷体_GB2312", 18, 700, 134}, kLabelGreen);
    text("t_2", "发 票 联", {1500, 150, 600, 96}, {"宋体", 16, 700, 134}, kLabelGreen);
    text("t_3", "发票代码", {2600, 40, 300, 72}, font_of(Face::Song9), kLabelGreen);
    text("t_fpdm", "000000000000", {2910, 40, 560, 72}, {"华文中宋", 12, 700, 134}, kCodeRed);
    text("t_5", "发票号码", {2600, 140, 300, 72}, font_of(Face::Song9), kLabelGreen);
    text("t_fphm", "00000000", {2910, 140, 560, 72}, {"华文中宋", 12, 700, 134}, kCodeRed);
    text("t_bd", "", {2400, 480, 400, 96}, {"Arial", 12, 400, 0}, kWindowText);
    text("t_4", "小写", {560, 2160, 165, 64}, font_of(Face::Song9), kLabelGreen);
    text("t_8", "U", {567, 1420, 82, 76}, {"Wingdings 2", 12, 700, 2}, kWindowText);
    text("t_6", "销货单位盖章", {130, 2284, 500, 64}, font_of(Face::Song9), kLabelGreen);
    text("t_7", "备注：一车一票", {2600, 2284, 600, 64}, font_of(Face::Song9), kLabelGreen);
    // kpr_t (made with its column) stands between the seal box and the remark.
    for (TextObject& t : d.texts)
        if (t.name == "kpr_t") t.geom = {1500, 2284, 240, 64};

    // 37 rules: 12 across, the two sides and the label column, then the inner separators.
    std::vector<Rule> rules;
    for (int y : kRows) rules.push_back({kLeft, y, kRight, y});
    rules.push_back({kLeft, kRows[0], kLeft, kRows[11]});
    rules.push_back({kRight, kRows[0], kRight, kRows[11]});
    rules.push_back({kLabelEnd, kRows[0], kLabelEnd, kRows[11]});
    for (const Rule& r : inner_verticals) rules.push_back(r);
    int n = 0;
    for (const Rule& r : rules) {
        LineObject line;
        line.name = "l_" + std::to_string(++n);
        line.x1 = r.x1, line.y1 = r.y1, line.x2 = r.x2, line.y2 = r.y2;
        const bool frame = r.y1 == r.y2 ? (r.y1 == kRows[0] || r.y1 == kRows[11])
                                        : (r.x1 == kLeft || r.x1 == kRight);
        line.pen_width = frame ? 3 : 1;
        line.color = kLabelGreen;
        d.lines.push_back(std::move(line));
    }
    fit_across(d, rt::print::units_x_from_mm(210.0) - 2 * side);
    return d;
}

}  // namespace

std::vector<Definition> detail_definitions() {
    std::vector<Definition> defs;
    defs.push_back(detail_layout(
        Layout::Normal, std::string(normal_layout_name),
        {"kprq", "jddm", "jdhm", "jqbh", "skm", "ghdw", "sfzhm", "xhdwmc", "nsrsbh", "zgswjg_mc",
         "zgswjg_dm", "dz", "dh", "khyh", "zh", "cpxh", "cllx", "hgzs", "jkzmsh", "cd", "sjdh",
         "fdjhm", "cjhm", "cjfy", "zzssl", "zzsse", "jshj", "bz", "shdw", "kpr", "fpbz", "zfrq",
         "zfsj", "zfr", "tpdm", "tphm", "dw", "xcrs", "kpsj"},
        "as_jddm", "as_jdhm"));
    defs.push_back(detail_layout(
        Layout::Negative, std::string(negative_layout_name),
        {"jddm", "jdhm", "jqbh", "kprq", "kpsj", "skm", "ghdw", "sfzhm", "xhdwmc", "nsrsbh",
         "zgswjg_mc", "zgswjg_dm", "dz", "dh", "khyh", "zh", "cpxh", "cllx", "hgzs", "jkzmsh", "cd",
         "sjdh", "fdjhm", "cjhm", "cjfy", "zzssl", "zzsse", "jshj", "bz", "shdw", "kpr", "fpbz",
         "zfrq", "zfsj", "zfr", "tpdm", "tphm", "dw", "xcrs"},
        "as_jddm", "as_jdhm"));
    defs.push_back(detail_layout(
        Layout::Void, std::string(void_layout_name),
        {"kprq", "kpsj", "jddm", "jdhm", "jqbh", "skm", "ghdw", "sfzhm", "xhdwmc", "nsrsbh",
         "zgswjg_mc", "zgswjg_dm", "dz", "dh", "khyh", "zh", "cpxh", "cllx", "hgzs", "jkzmsh", "cd",
         "sjdh", "fdjhm", "cjhm", "cjfy", "zzssl", "zzsse", "jshj", "bz", "kpr", "fpbz", "zfrq",
         "zfsj", "zfr", "dw", "xcrs"},
        "as_fpdm", "as_fphm"));
    defs.push_back(reprint_form());
    return defs;
}

}  // namespace queries
