/*
 * Builds the four data window definitions for listing, printing, querying and backing up invoices,
 * and puts them into the registry. register_list_export_definitions() takes them from
 * list_export_definitions(), which calls one builder per form; the two grids share grid_layout(),
 * and the list and its print share their month selection. The invoice columns get their types by
 * name from the one table in invoice_columns(), whose order is also the order backup_columns()
 * reports. The definitions are built anew on each call, while the shared tables are built once and
 * only read afterwards.
 */
#include "list_export/list_defs.h"

#include <string_view>
#include <utility>

#include "runtime/ui/window.h"

namespace list_export {

namespace {

using namespace rt::dw;

const std::string kMoney = "#,###,###,##0.00";
// Five decimals, as many as zzssl holds in invoice_columns().
const std::string kRate = "###,###,##0.00000";
const std::string kDateTime = "[shortdate] [time]";

constexpr Color kGreen = rgb(214, 253, 210);
constexpr Color kPurple = rgb(234, 194, 237);

struct InvoiceColumn {
    const char* name;
    ColumnType type;
};

// BDVORELTYFP's columns, in the order of the backup file.
const std::vector<InvoiceColumn>& invoice_columns() {
    const auto c = ColumnType::chars;
    // The order matters beyond this table: all_names() hands it to backup_columns() and to the
    // data order of sjjh_show(), so a column inserted in the middle shifts the ones after it in
    // both. A name used in a layout must be spelled exactly as here, since type_of() compares it
    // as it stands.
    static const std::vector<InvoiceColumn> columns = {
        {"jddm", c(16)},       {"jdhm", c(10)},      {"jqbh", c(20)},
        {"kprq", ColumnType::datetime()},            {"kpsj", ColumnType::datetime()},
        {"skm", c(150)},       {"ghdw", c(80)},      {"sfzhm", c(20)},
        {"xhdwmc", c(80)},     {"nsrsbh", c(20)},    {"zgswjg_mc", c(80)},
        {"zgswjg_dm", c(20)},  {"dz", c(80)},        {"dh", c(40)},
        {"khyh", c(80)},       {"zh", c(40)},        {"cpxh", c(80)},
        {"cllx", c(40)},       {"hgzs", c(80)},      {"jkzmsh", c(40)},
        {"cd", c(80)},         {"sjdh", c(40)},      {"fdjhm", c(80)},
        {"cjhm", c(40)},       {"cjfy", ColumnType::decimal(2)},
        {"zzssl", ColumnType::decimal(5)},           {"zzsse", ColumnType::decimal(2)},
        {"jshj", ColumnType::decimal(2)},            {"bz", c(200)},
        {"shdw", c(80)},       {"kpr", c(40)},       {"fpbz", c(1)},
        {"zfrq", ColumnType::datetime()},            {"zfsj", ColumnType::datetime()},
        {"zfr", c(40)},        {"tpdm", c(16)},      {"tphm", c(10)},
        {"dw", c(100)},        {"xcrs", c(100)},
    };
    return columns;
}

ColumnType type_of(std::string_view name) {
    for (const InvoiceColumn& c : invoice_columns())
        if (c.name == name) return c.type;
    // An unknown name is not reported; it yields a text type of width 0. A new name in one of the
    // layout lists therefore needs its entry in invoice_columns() first.
    return ColumnType::chars(0);
}

std::vector<std::string> all_names() {
    std::vector<std::string> names;
    for (const InvoiceColumn& c : invoice_columns()) names.emplace_back(c.name);
    return names;
}

// Converts along the horizontal axis only, so it is applied to x positions and widths. The y
// positions and heights in this code are written in units directly.
int px(int pixels) { return rt::ui::PixelsToUnits(pixels, rt::ui::Axis::Horizontal); }

// A grid's width for a column: from its byte width, within reason.
int grid_pixels(const ColumnType& t) {
    switch (t.kind) {
        case ColKind::DateTime: return 150;
        case ColKind::Decimal: return 110;
        // Steps by declared width: fpbz with 1 gets 64 pixels, jdhm with 10 gets 90, jddm with 16
        // and nsrsbh with 20 get 130, and ghdw with 80 gets 200. Long texts are capped at 200 so
        // that one column does not push the rest far to the right.
        default: return t.width <= 2 ? 64 : t.width < 16 ? 90 : t.width <= 20 ? 130 : 200;
    }
}

// One column shown in a grid: heading, display format, and the code table if any.
struct Shown {
    const char* name;
    const char* heading;
    std::string format{};
    // When empty, the column keeps its default edit style; otherwise grid_layout() turns it into a
    // drop-down list that shows the text for the stored code.
    std::vector<CodeEntry> codes{};
};

// Columns in data order (`data_order`), laid out left to right in `shown` order after a first
// row-number column "序号"; headings in the header band, cells read-only.
void grid_layout(Definition& d, const std::vector<std::string>& data_order,
                 const std::vector<Shown>& shown, int header, int detail) {
    d.bands.header = header;
    d.bands.detail = detail;
    // Leaves 4 units above and 4 below each cell, which is why the cells start at y 4: a detail
    // band of 76 gives cells 68 high.
    const int row_height = detail - 8;

    // Takes only x and width from `g`; y and height come from the header band. A caller can
    // therefore pass the geometry of the cell itself, and the heading stands exactly above it.
    auto heading = [&](std::string name, std::string text, Geometry g) {
        TextObject t;
        t.name = std::move(name);
        t.text = std::move(text);
        t.geom = {g.x, 4, g.width, header - 8};
        t.border = border::lowered;
        t.align = Align::Center;
        t.transparent = false;
        t.background = kButtonFace;
        t.band = Band::Header;
        d.texts.push_back(std::move(t));
    };

    int x = 9;
    ComputedField number;
    number.name = "compute_1";
    number.expr = getrow();
    number.geom = {x, 4, px(50), row_height};
    number.align = Align::Right;
    d.computes.push_back(number);
    heading("compute_1_t", "序号", number.geom);
    x += px(50) + 9;

    // Every data column is created first, hidden and at x 0, so that d.columns keeps the data
    // order. The loop over `shown` then only places and reveals columns; it never reorders them,
    // and a column left out of `shown` would still be retrieved.
    for (const std::string& name : data_order) {
        Column c;
        c.name = name;
        c.type = type_of(name);
        c.visible = false;
        c.geom = {0, 4, px(grid_pixels(c.type)), row_height};
        d.columns.push_back(std::move(c));
    }
    for (const Shown& s : shown) {
        // The pointer goes into d.columns and stays valid because this loop adds texts but no
        // columns.
        Column* c = nullptr;
        for (Column& k : d.columns)
            if (k.name == s.name) c = &k;
        // A shown name that is not in the data order is skipped before x advances, so it leaves
        // neither a gap nor a heading.
        if (!c) continue;
        c->visible = true;
        c->geom.x = x;
        c->format = s.format;
        if (!s.codes.empty()) c->edit = dropdown_list(s.codes);
        if (c->type.kind == ColKind::Decimal) c->align = Align::Right;
        heading(std::string(s.name) + "_t", s.heading, c->geom);
        x += c->geom.width + 9;
    }
}

const Column* find_column(const Definition& d, std::string_view name) { return d.column(name); }

// The month's selection of the list and the printed list.
Where month_rule(const char* office_arg) {
    // The lower bound tests kprq and is inclusive, the upper one tests kpsj and is exclusive. With
    // 1 March and 1 April as arguments, an invoice dated 1 March 00:00:00 and one prepared on 31
    // March at 23:59:59 are both taken, while one prepared on 1 April at 00:00:00 is not. The flag
    // must match exactly; the "9" that sjjh_show() accepts for all flags has no special meaning
    // here.
    return all_of({all_of({ge(col("kprq"), arg("d_kprq_qd")), lt(col("kpsj"), arg("d_kprq_zd"))}),
                   eq(col("nsrsbh"), arg("sr_xhdw_dm")), eq(col("zgswjg_dm"), arg(office_arg)),
                   eq(col("fpbz"), arg("ls_fpbz"))});
}

// The order of the list, its print and the backup: by day, issue time and key, so that the files
// come out the same on every engine.
std::vector<std::string> listed_order() { return {"kprq", "kpsj", "jddm", "jdhm"}; }

std::vector<Argument> month_arguments(const char* office_arg) {
    // Declares the names month_rule() refers to. Both functions must get the same office_arg, as
    // the list and its print use different names for it.
    return {{"d_kprq_qd", ArgType::Date},
            {"d_kprq_zd", ArgType::Date},
            {"sr_xhdw_dm", ArgType::Text},
            {office_arg, ArgType::Text},
            {"ls_fpbz", ArgType::Text}};
}

Definition fpqd() {
    Definition d;
    d.name = "d_vorel_fpqd";
    d.style = Style::Grid;
    d.table = "bdvoreltyfp";
    d.arguments = month_arguments("sr_swjg_dm");
    d.where = month_rule("sr_swjg_dm");
    d.order = listed_order();
    // The data order, which is not the order on screen: fdjhm, for example, is 25th here but
    // stands directly after jshj in the grid. The same list names the columns to be saved in
    // d.update below.
    const std::vector<std::string> order = {
        "kprq", "jddm", "jdhm", "xhdwmc", "cpxh", "cjhm", "jshj", "jqbh", "kpsj", "skm",
        "ghdw", "sfzhm", "nsrsbh", "zgswjg_mc", "zgswjg_dm", "dz", "dh", "khyh", "zh", "cllx",
        "hgzs", "jkzmsh", "cd", "sjdh", "fdjhm", "cjfy", "zzssl", "zzsse", "bz", "shdw",
        "kpr", "fpbz", "dw", "xcrs", "zfrq", "zfsj", "zfr", "tpdm", "tphm"};
    grid_layout(d, order,
                {{"kprq", "开票日期", "yyyy-mm-dd"}, {"jddm", "机打代码"}, {"jdhm", "机打号码"},
                 {"xhdwmc", "销货单位名称"}, {"cpxh", "厂牌型号"}, {"cjhm", "车架号码/车辆识别代号"},
                 {"jshj", "价税合计", kMoney}, {"fdjhm", "发动机号码"},
                 {"zfrq", "作废日期", kDateTime}, {"jqbh", "机器编号"}, {"kpsj", "开票时间"},
                 {"skm", "税控码"}, {"ghdw", "购货单位"}, {"sfzhm", "身份证号码/组织机构代码"},
                 {"nsrsbh", "纳税人识别号"}, {"zgswjg_mc", "主管税务机关名称"},
                 {"zgswjg_dm", "主管税务机关代码"}, {"dz", "地址"}, {"dh", "电话"},
                 {"khyh", "开户银行"}, {"zh", "帐号"}, {"cllx", "车辆类型"}, {"hgzs", "合格证号"},
                 {"jkzmsh", "进口证明书号"}, {"cd", "产地"}, {"sjdh", "商检单号"},
                 {"cjfy", "不含税价"}, {"zzssl", "增值税税率或征收率"}, {"zzsse", "增值税税额"},
                 {"bz", "备注"}, {"shdw", "售货单位盖章"}, {"kpr", "开票人"}, {"fpbz", "发票标志"},
                 {"dw", "吨位"}, {"xcrs", "限乘人数"}, {"zfsj", "作废时间"}, {"zfr", "作废人"},
                 {"tpdm", "退票代码"}, {"tphm", "退票号码"}},
                88, 76);
    d.bands.footer = 80;
    // Both names must stay in `order`, because the pointers are used without a test. They remain
    // valid below since only texts and computed fields are added, not columns.
    const Column* cjhm = find_column(d, "cjhm");
    const Column* jshj = find_column(d, "jshj");
    // The label takes the place of cjhm because that column stands directly left of jshj in the
    // shown order, which puts it right beside the sum. Moving either column in the grid separates
    // the two.
    TextObject total{.name = "t_total", .text = "合计：", .geom = {cjhm->geom.x, 4, cjhm->geom.width, 68}};
    total.align = Align::Right;
    total.band = Band::Footer;
    d.texts.push_back(total);
    ComputedField sum_jshj{.name = "sum_jshj", .expr = sum("jshj"), .type = ColumnType::decimal(2),
                           .format = kMoney, .geom = {jshj->geom.x, 4, jshj->geom.width, 68}};
    sum_jshj.align = Align::Right;
    sum_jshj.band = Band::Footer;
    d.computes.push_back(sum_jshj);
    // Rows are identified by code and number together, since a number alone can occur under
    // several codes.
    d.update = {"bdvoreltyfp", {"jddm", "jdhm"}, order};
    return d;
}

Definition list_print() {
    Definition d;
    d.name = "d_vorel_list_print";
    d.style = Style::Report;
    d.table = "BDVORELTYFP";
    d.arguments = month_arguments("sr_zgswjg_dm");
    d.where = month_rule("sr_zgswjg_dm");
    d.order = listed_order();
    d.bands = {.header = 420, .detail = 72, .summary = 90};
    // A4 turned: the seven columns of the list in the face of the header, the other retrieved
    // columns smaller to their right (about 290 mm, narrowed on paper to the sheet's 286).
    d.print.landscape = true;
    d.print.margin_left = 90;
    d.print.margin_right = 90;
    d.print.margin_top = 96;
    d.print.margin_bottom = 96;
    d.print.document_name = "机动车销售统一发票清单";

    struct Cell {
        const char* name;
        const char* heading;
        int pixels;
    };
    const Cell listed[] = {{"jddm", "发票代码", 78}, {"jdhm", "发票号码", 54},
                           {"xhdwmc", "企业单位名称", 130}, {"cpxh", "厂牌型号", 104},
                           {"cjhm", "车架号码/车辆识别代号", 108}, {"jshj", "价税合计", 88}};
    const Cell others[] = {{"kprq", "Kprq", 80},      {"kpsj", "Kpsj", 80},
                           {"nsrsbh", "Nsrsbh", 70},  {"zgswjg_mc", "Zgswjg Mc", 84},
                           {"zgswjg_dm", "Zgswjg Dm", 44}, {"cjfy", "Cjfy", 44},
                           {"zzssl", "Zzssl", 32},    {"zzsse", "Zzsse", 42},
                           {"fpbz", "Fpbz", 20}};
    constexpr int kOtherPoints = 7;

    auto text = [&](std::string name, std::string t, Geometry g, Band band, int weight = 400,
                    int height = 9, Align align = Align::Left) {
        TextObject o{.name = std::move(name), .text = std::move(t), .geom = g};
        o.band = band;
        o.font.weight = weight;
        o.font.height = height;
        o.align = align;
        d.texts.push_back(std::move(o));
    };
    // Adds up in advance what x will reach below, so that the title can be centred over the whole
    // report: 28 for the row number, 562 for the listed columns, a gap of 8 and 496 for the others
    // make 1094 pixels. The gap and the number column must be changed in both places.
    int width = px(28);
    for (const Cell& c : listed) width += px(c.pixels);
    width += px(8);
    for (const Cell& c : others) width += px(c.pixels);
    text("t_title", "机动车销售统一发票清单", {0, 16, width, 100}, Band::Header, 700, 16,
         Align::Center);
    text("t_1", "企业名称：", {0, 150, px(80), 64}, Band::Header);
    // This text and t_nsrsbh, t_year and t_month are empty in the definition; their names are the
    // handle for setting them at run time.
    text("t_xhdwmc", "", {px(80), 150, px(330), 64}, Band::Header);
    text("t_2", "纳税人识别号：", {px(430), 150, px(110), 64}, Band::Header);
    text("t_nsrsbh", "", {px(540), 150, px(180), 64}, Band::Header);
    // The pieces of this line stand end to end, each x being the sum of the widths before it: 80,
    // then 80 + 40 = 120, then 140, then 164. Widening one means moving those after it.
    text("t_3", "所属期限：", {0, 240, px(80), 64}, Band::Header);
    text("t_year", "", {px(80), 240, px(40), 64}, Band::Header);
    text("t_4", "年", {px(120), 240, px(20), 64}, Band::Header);
    text("t_month", "", {px(140), 240, px(24), 64}, Band::Header);
    text("t_5", "月", {px(164), 240, px(20), 64}, Band::Header);

    int x = 0;
    ComputedField number{.name = "compute_1", .expr = getrow(), .geom = {x, 4, px(28), 64}};
    number.align = Align::Center;
    d.computes.push_back(number);
    text("t_no", "序号", {x, 340, px(28), 72}, Band::Header, 400, 9, Align::Center);
    x += px(28);
    // Each value a little inside its column, so that neighbouring values never touch.
    auto add_column = [&](const Cell& c, int points) {
        // The cell starts 2 pixels in and is 4 narrower than its column, so the 54 pixels of jdhm
        // leave 50 for the value. The heading below uses the full width, and x advances by the
        // full width too.
        Column col{.name = c.name, .type = type_of(c.name),
                   .geom = {x + px(2), 4, px(c.pixels - 4), 64}};
        col.font.height = points;
        if (col.type.kind == ColKind::Decimal) col.align = Align::Right;
        if (std::string_view(c.name) == "jshj") col.format = kMoney;
        if (std::string_view(c.name) == "kprq") col.format = kDateTime;
        text(std::string(c.name) + "_t", c.heading, {x, 340, px(c.pixels), 72}, Band::Header, 400,
             points, Align::Center);
        d.columns.push_back(std::move(col));
        x += px(c.pixels);
    };
    for (const Cell& c : listed) add_column(c, 9);
    // The right edge of the listed columns, 28 + 562 = 590 pixels. Both rules end here, so the
    // smaller columns to the right stand outside the ruled list.
    const int ruled = x;
    // The headings end at 340 + 72 = 412, so the rule at 416 runs just below them and still inside
    // the header band of 420.
    d.lines.push_back(LineObject{.name = "l_head", .x1 = 0, .y1 = 416, .x2 = ruled, .y2 = 416,
                                 .band = Band::Header});
    d.lines.push_back(LineObject{.name = "l_sum", .x1 = 0, .y1 = 4, .x2 = ruled, .y2 = 4,
                                 .band = Band::Summary});
    x += px(8);
    for (const Cell& c : others) add_column(c, kOtherPoints);

    // Data order as retrieved: the listed columns, kprq, kpsj, then the rest.
    const std::vector<std::string> order = {"jddm", "jdhm", "xhdwmc", "cpxh", "cjhm",
                                            "jshj", "kprq", "kpsj", "nsrsbh", "zgswjg_mc",
                                            "zgswjg_dm", "cjfy", "zzssl", "zzsse", "fpbz"};
    // The columns were appended in layout order and are now put into data order. Each carries its
    // own x, so the printed picture does not change. A column missing from `order` would be
    // dropped here while its heading stayed; the 6 listed and 9 other columns are all among the 15
    // names.
    std::vector<Column> sorted;
    for (const std::string& n : order)
        for (const Column& c : d.columns)
            if (c.name == n) sorted.push_back(c);
    d.columns = std::move(sorted);

    // Looked up only after d.columns has been replaced, since pointers into the earlier vector
    // would no longer be valid. Both names must stay in `order`, as they are used without a test.
    const Column* cjhm = find_column(d, "cjhm");
    const Column* jshj = find_column(d, "jshj");
    text("t_total", "合计：", {cjhm->geom.x, 16, cjhm->geom.width, 64}, Band::Summary, 400, 9,
         Align::Right);
    ComputedField total{.name = "sum_jshj", .expr = sum("jshj"), .type = ColumnType::decimal(2),
                        .format = kMoney, .geom = {jshj->geom.x, 16, jshj->geom.width, 64}};
    total.align = Align::Right;
    total.band = Band::Summary;
    d.computes.push_back(total);
    d.update = {};  // a report: never saved
    return d;
}

const std::vector<CodeEntry>& flag_codes() {
    // Each entry pairs the text shown with the value behind it. "9" is a choice for the query and
    // not the flag of a kind of invoice: the selection in sjjh_show() compares the argument with
    // it to let all flags through.
    static const std::vector<CodeEntry> codes = {
        {"正常发票", "0"}, {"作废发票", "1"}, {"负数发票", "2"}, {"全部", "9"}};
    return codes;
}

Definition sjjh_query() {
    Definition d;
    d.name = "d_vorel_sjjh_query";
    // An external form has no table behind it, so no selection or update is set; its one purpose
    // is to hold what the operator types.
    d.style = Style::External;
    d.bands.detail = 300;
    struct Field {
        const char* name;
        ColumnType type;
        EditStyle edit;
        const char* label;
        const char* tag;
        int x, y, width;
    };
    const auto c = ColumnType::chars;
    // The fields borrow the names of invoice columns but carry query limits: kprq and kpsj are the
    // first and last date, jdhm and jqbh the first and last number. Code that reads this form must
    // not take kpsj for a time of issue or jqbh for a machine number.
    const Field fields[] = {
        {"kprq", ColumnType::datetime(), mask("yyyy-mm-dd"), "开票起始日期：", "请输入发票开具起始日期！", 0, 20, 110},
        {"kpsj", ColumnType::datetime(), mask("yyyy-mm-dd"), "开票终止日期：", "请输入开票终止日期！", 260, 20, 110},
        {"jddm", c(16), mask("############"), "发票代码：", "请输入固定长度12位的发票代码！", 520, 20, 120},
        {"jdhm", c(10), mask("########"), "发票起始号码：", "请输入8位的发票起始号码！", 0, 110, 110},
        {"jqbh", c(20), mask("########"), "发票终止号码：", "请输入8位发票终止号码！", 260, 110, 110},
        {"fpbz", c(1), dropdown_list(flag_codes()), "发票标志：", "请选择发票标志！", 520, 110, 120},
    };
    // The tab order follows the array in steps of 10, so the order of the entries is the path of
    // the cursor: the two dates, the code, the two numbers, the flag.
    int tab = 10;
    for (const Field& f : fields) {
        const int label_w = 110;
        TextObject t{.name = std::string(f.name) + "_t", .text = f.label,
                     .geom = {px(f.x + 10), f.y, px(label_w), 64}};
        t.align = Align::Right;
        t.band = Band::Detail;
        d.texts.push_back(std::move(t));
        // The input begins where its label ends. For the first field the label runs from 10 to 120
        // pixels and the input from 120 to 230, which leaves 30 before the next field starts at
        // 260.
        Column col{.name = f.name, .type = f.type, .edit = f.edit, .tab_order = tab,
                   .geom = {px(f.x + 10 + label_w), f.y, px(f.width), 64}};
        col.border = border::lowered;
        col.tag = f.tag;
        d.columns.push_back(std::move(col));
        tab += 10;
    }
    return d;
}

Definition sjjh_show() {
    Definition d;
    d.name = "d_vorel_sjjh_show";
    d.style = Style::Grid;
    d.table = "BDVORELTYFP";
    d.arguments = {{"adt_kprq_qs", ArgType::DateTime}, {"adt_kprq_zz", ArgType::DateTime},
                   {"as_jddm_qs", ArgType::Text},      {"as_jddm_zz", ArgType::Text},
                   {"as_jdhm_qs", ArgType::Text},      {"as_jdhm_zz", ArgType::Text},
                   {"as_fpbz", ArgType::Text}};
    // All limits are inclusive, and both dates test kprq. Codes and numbers are compared as text,
    // which agrees with their numeric order only while they have equal length and leading zeros:
    // "00000099" comes before "00000100". The code and number limits are independent, so with
    // several codes in range the same number limits apply under each of them. With "9" the last
    // condition holds for any row, even one whose flag is null.
    d.where = all_of({ge(col("kprq"), arg("adt_kprq_qs")), le(col("kprq"), arg("adt_kprq_zz")),
                      ge(col("jddm"), arg("as_jddm_qs")), le(col("jddm"), arg("as_jddm_zz")),
                      ge(col("jdhm"), arg("as_jdhm_qs")), le(col("jdhm"), arg("as_jdhm_zz")),
                      any_of({eq(col("fpbz"), arg("as_fpbz")), eq(arg("as_fpbz"), lit("9"))})});
    d.order = listed_order();
    grid_layout(d, all_names(),
                {{"kprq", "开票日期", "yyyy-mm-dd"}, {"jddm", "发票代码", "############"},
                 {"jdhm", "发票号码", "########"}, {"ghdw", "购货单位（人）"},
                 {"sfzhm", "身份证号码/组织机构代码"}, {"xhdwmc", "销货单位名称"},
                 {"nsrsbh", "纳税人识别号"}, {"cjfy", "不含价税", kMoney},
                 {"zzssl", "增值税税率或征收率", kRate}, {"zzsse", "增值税税额", kMoney},
                 {"jshj", "价税合计", kMoney}, {"zgswjg_mc", "主管税务机关名称"},
                 {"zgswjg_dm", "主管税务机关代码"}, {"dz", "地址"}, {"dh", "电话"},
                 {"khyh", "开户银行"}, {"zh", "帐号"}, {"cpxh", "厂牌型号"}, {"cllx", "车辆类型"},
                 {"hgzs", "合格证号"}, {"jkzmsh", "进口证明书号"}, {"cd", "产地"},
                 {"sjdh", "商检单号"}, {"fdjhm", "发动机号码"}, {"cjhm", "车架号码/车辆识别代号"},
                 {"kpr", "开票人"}, {"dw", "吨位"}, {"xcrs", "限乘人数"},
                 {"fpbz", "发票标志", "", flag_codes()}, {"jqbh", "机器编号"},
                 {"kpsj", "开票时间", kDateTime}, {"skm", "税控码"}, {"bz", "备注"},
                 {"shdw", "单位盖章"}, {"zfrq", "作废日期", kDateTime},
                 {"zfsj", "作废时间", kDateTime}, {"zfr", "作废人"}, {"tpdm", "退票代码"},
                 {"tphm", "退票号码"}},
                88, 76);
    // The colours of the result grids: green for a negative invoice, purple for a void one;
    // the row number only shows the void.
    auto flag = [](const RowRef& r) { return r.text("fpbz"); };
    // The inner functions hold their own copy of `flag`, because they are called for rows long
    // after this builder has returned. A flag other than "1" or "2" leaves the cell white.
    for (Column& c : d.columns)
        c.background_if = [flag](const RowRef& r) {
            const std::string f = flag(r);
            return f == "2" ? kGreen : f == "1" ? kPurple : kWhite;
        };
    // The first computed field is the row number, which grid_layout() adds before anything else; a
    // field put in front of it would take the colour instead.
    d.computes.front().background_if = [flag](const RowRef& r) {
        return flag(r) == "1" ? kPurple : kWhite;
    };
    d.update = {"BDVORELTYFP", {"jddm", "jdhm"}, all_names()};
    return d;
}

}  // namespace

const std::vector<std::string>& backup_columns() {
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<std::string> names = all_names();
    return names;
}

std::vector<rt::dw::Definition> list_export_definitions() {
    std::vector<Definition> defs;
    defs.push_back(fpqd());
    defs.push_back(list_print());
    defs.push_back(sjjh_query());
    defs.push_back(sjjh_show());
    return defs;
}

std::string register_list_export_definitions() {
    std::string errors;
    for (Definition& d : list_export_definitions()) {
        // Copied before the move, because `d` no longer reliably holds its name when the error
        // line is put together.
        const std::string name = d.name;
        std::string e = registry().add(std::move(d));
        // A refused definition does not stop the loop: the remaining ones are still registered,
        // and the result collects one line per refusal, or stays "" when there was none.
        if (!e.empty()) errors += name + ": " + e + "\n";
    }
    return errors;
}

}  // namespace list_export
