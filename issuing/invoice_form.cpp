// The print form of an invoice and its filling: see invoice_form.h.
#include "issuing/invoice_form.h"

#include <string>

#include "host/functions.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/text/format.h"
#include "runtime/text/strings.h"
#include "runtime/text/value.h"

namespace issuing {

namespace dw = rt::dw;

namespace {

// ---- The form ---------------------------------------------------------------------------------

enum class Face { Courier12, Courier11, Song9, Song11, Song9Western };

// Turns the short face code of the tables into a full font, so that a table row stays on one line.
// Song9 and Song9Western share the name, size and weight and differ only in the last value; jshj_d
// is the one column that takes the Western variant.
dw::Font font_of(Face f) {
    switch (f) {
    case Face::Courier12: return {"Courier New", 12, 400, 0};
    case Face::Courier11: return {"Courier New", 11, 400, 0};
    case Face::Song9: return {"宋体", 9, 400, 134};
    case Face::Song11: return {"宋体", 11, 400, 134};
    case Face::Song9Western: return {"宋体", 9, 400, 0};
    }
    // Reached only for a value that no case names. An enumerator added to Face without a case here
    // would fall through to a default-constructed font instead of failing.
    return {};
}

// One row of print_columns, holding what differs from column to column. invoice_form_definition()
// copies it into a dw::Column and adds the settings that all columns share.
struct PrintColumn {
    const char* name;
    int length;
    // False for month, day and bz: they stay in the data layout, so their names remain valid, but
    // the column is made invisible and transparent.
    bool printed;
    // In the order x, y, width, height. For the fitted fields, y and height must agree with the
    // one-line values in fitted_fields: ghdw has 840 and 64 in both places. A change made only
    // here would last until the first fit, whose command sets both values again.
    dw::Geometry geom;
    Face face;
};

// The 34 columns in data order. y and height of the ten fitted fields are their one-line boxes.
// The certificate number's box reaches down its row, so that a long one takes a second line at a
// readable size.
constexpr PrintColumn print_columns[] = {
    {"year", 50, true, {389, 204, 773, 76}, Face::Courier12},
    {"month", 50, false, {238, 2724, 110, 72}, Face::Courier12},
    {"day", 50, false, {448, 2724, 146, 72}, Face::Courier12},
    {"jddm", 50, true, {622, 376, 937, 76}, Face::Courier12},
    {"jdhm", 50, true, {622, 484, 937, 76}, Face::Courier12},
    {"jqbh", 50, true, {622, 580, 937, 76}, Face::Courier12},
    {"skm", 200, true, {1760, 348, 1696, 376}, Face::Courier12},
    {"ghdw", 80, true, {567, 840, 1125, 64}, Face::Song9},
    {"sfzhm", 20, true, {2542, 832, 919, 76}, Face::Courier12},
    {"cllx", 50, true, {567, 1004, 937, 64}, Face::Song9},
    {"cpxh", 50, true, {1883, 1004, 713, 64}, Face::Song9},
    {"cd", 100, true, {2921, 1004, 539, 64}, Face::Song9},
    {"hgzs", 100, true, {562, 1140, 937, 92}, Face::Song9},
    {"jkzmsh", 50, true, {2011, 1140, 530, 64}, Face::Song9},
    {"sjdh", 50, true, {2921, 1140, 530, 64}, Face::Song9},
    {"fdjhm", 100, true, {567, 1276, 1125, 64}, Face::Courier11},
    {"cjhm", 50, true, {2427, 1276, 1029, 76}, Face::Courier12},
    {"jshj_d", 200, true, {645, 1424, 1888, 64}, Face::Song9Western},
    {"jshj_x", 50, true, {2747, 1416, 759, 76}, Face::Courier12},
    {"xhdwmc", 100, true, {567, 1564, 1755, 64}, Face::Song9},
    {"nsrsbh", 50, true, {567, 1696, 1728, 76}, Face::Courier12},
    {"dh", 50, true, {2546, 1564, 910, 64}, Face::Song11},
    {"zh", 50, true, {2546, 1704, 910, 64}, Face::Song11},
    {"dz", 100, true, {567, 1844, 1307, 64}, Face::Song9},
    {"khyh", 100, true, {2208, 1844, 1248, 64}, Face::Song9},
    {"zzssl", 50, true, {567, 2004, 375, 76}, Face::Courier12},
    {"zzsse", 100, true, {1257, 2004, 690, 76}, Face::Courier12},
    {"zgswjg_mc", 100, true, {2363, 1960, 1102, 64}, Face::Song9},
    {"zgswjg_dm", 50, true, {2363, 2040, 1102, 76}, Face::Courier12},
    {"cjfy", 50, true, {731, 2160, 1294, 76}, Face::Courier12},
    {"dw", 50, true, {2267, 2164, 389, 64}, Face::Courier12},
    {"xcrs", 50, true, {2994, 2164, 466, 64}, Face::Courier12},
    {"kpr", 50, true, {1746, 2284, 608, 64}, Face::Song9},
    {"bz", 50, false, {2830, 2652, 581, 68}, Face::Song9},
};

// Only the name, wording and box vary between labels. Font, band and the hidden state are the same
// for all and are set in the loop that adds them.
struct Label {
    const char* name;
    const char* text;
    dw::Geometry geom;
};

// The labels of the paper form. They are never printed (the paper carries them); they sit
// beside their boxes so that the form can be read on screen or proofed on plain paper.
constexpr Label labels[] = {
    {"t_1", "机 动 车 销 售 统 一 发 票", {1100, 40, 1400, 96}},
    {"t_2", "发  票  联", {1500, 140, 500, 64}},
    {"t_3", "发票代码", {2600, 60, 300, 64}},
    {"t_5", "发票号码", {2600, 140, 300, 64}},
    {"t_fpdm", "000000000000", {2910, 60, 560, 64}},
    {"t_fphm", "00000000", {2910, 140, 560, 64}},
    {"year_t", "开票日期", {130, 212, 250, 64}},
    {"jddm_t", "机打代码", {130, 384, 420, 64}},
    {"jdhm_t", "机打号码", {130, 492, 420, 64}},
    {"jqbh_t", "机器编号", {130, 588, 420, 64}},
    {"skm_t", "税  控  码", {1580, 500, 170, 64}},
    {"ghdw_t", "购货单位(人)", {130, 840, 420, 64}},
    {"sfzhm_t", "身份证号码/组织机构代码", {1700, 840, 830, 64}},
    {"cllx_t", "车辆类型", {130, 1004, 420, 64}},
    {"cpxh_t", "厂牌型号", {1520, 1004, 350, 64}},
    {"cd_t", "产   地", {2610, 1004, 300, 64}},
    {"hgzs_t", "合格证号", {130, 1140, 420, 64}},
    {"jkzmsh_t", "进口证明书号", {1520, 1140, 480, 64}},
    {"sjdh_t", "商检单号", {2610, 1140, 300, 64}},
    {"fdjhm_t", "发动机号码", {130, 1276, 420, 64}},
    {"cjhm_t", "车辆识别代号/车架号码", {1700, 1276, 715, 64}},
    {"jshj_d_t", "价税合计", {130, 1424, 420, 64}},
    {"jshj_x_t", "小写", {2560, 1424, 175, 64}},
    {"xhdwmc_t", "销货单位名称", {130, 1564, 420, 64}},
    {"dh_t", "电 话", {2340, 1564, 195, 64}},
    {"nsrsbh_t", "纳税人识别号", {130, 1704, 420, 64}},
    {"zh_t", "帐 号", {2340, 1704, 195, 64}},
    {"dz_t", "地       址", {130, 1844, 420, 64}},
    {"khyh_t", "开户银行", {1890, 1844, 305, 64}},
    {"zzssl_t", "增值税税率\n或 征 收 率", {130, 1970, 420, 128}},
    {"zzsse_t", "增值税税额", {960, 2004, 285, 64}},
    {"zgswjg_mc_t", "主管税务机关", {1960, 1960, 390, 64}},
    {"zgswjg_dm_t", "及代码", {1960, 2040, 390, 64}},
    {"cjfy_t", "不含税价", {130, 2160, 420, 64}},
    {"t_6", "小写", {560, 2160, 165, 64}},
    {"dw_t", "吨位", {2040, 2164, 220, 64}},
    {"xcrs_t", "限乘人数", {2670, 2164, 320, 64}},
    {"kpr_t", "开票人", {1500, 2284, 240, 64}},
    {"t_4", "销货单位盖章", {2500, 2284, 500, 64}},
    {"t_7", "备注：一车一票", {130, 2284, 600, 64}},
    {"bz_t", "备注：", {2600, 2652, 220, 68}},
    {"month_t", "-", {350, 2724, 90, 72}},
    {"day_t", "-", {600, 2724, 90, 72}},
};

// The two end points of a straight line. Equal y values make a row rule (l_1 runs from 130 to 3480
// at y 800), equal x values a vertical (l_12 runs from 800 to 2260 at x 130, the left side of the
// frame).
struct GridLine {
    const char* name;
    int x1, y1, x2, y2;
};

// The grid of the paper form, never printed either: the row rules, the frame and the
// separators between label and box within each row. l_32 does not exist.
constexpr GridLine grid[] = {
    {"l_1", 130, 800, 3480, 800},     {"l_2", 130, 960, 3480, 960},
    {"l_3", 130, 1100, 3480, 1100},   {"l_4", 130, 1236, 3480, 1236},
    {"l_5", 130, 1390, 3480, 1390},   {"l_6", 130, 1520, 3480, 1520},
    {"l_7", 130, 1670, 3480, 1670},   {"l_8", 130, 1800, 3480, 1800},
    {"l_9", 130, 1940, 3480, 1940},   {"l_10", 130, 2130, 3480, 2130},
    {"l_11", 130, 2260, 3480, 2260},  {"l_12", 130, 800, 130, 2260},
    {"l_13", 3480, 800, 3480, 2260},  {"l_14", 560, 800, 560, 2260},
    {"l_15", 1700, 800, 1700, 960},   {"l_16", 2535, 800, 2535, 960},
    {"l_17", 1510, 960, 1510, 1100},  {"l_18", 1875, 960, 1875, 1100},
    {"l_19", 2600, 960, 2600, 1100},  {"l_20", 2915, 960, 2915, 1100},
    {"l_21", 1510, 1100, 1510, 1236}, {"l_22", 2005, 1100, 2005, 1236},
    {"l_23", 2600, 1100, 2600, 1236}, {"l_24", 2915, 1100, 2915, 1236},
    {"l_25", 1700, 1236, 1700, 1390}, {"l_26", 2420, 1236, 2420, 1390},
    {"l_27", 2550, 1390, 2550, 1520}, {"l_28", 2740, 1390, 2740, 1520},
    {"l_29", 2330, 1520, 2330, 1800}, {"l_30", 2540, 1520, 2540, 1800},
    {"l_31", 1880, 1800, 1880, 1940}, {"l_33", 2200, 1800, 2200, 1940},
    {"l_34", 950, 1940, 950, 2130},   {"l_35", 1250, 1940, 1250, 2130},
    {"l_36", 1950, 1940, 1950, 2130}, {"l_37", 2355, 1940, 2355, 2130},
    {"l_38", 2030, 2130, 2030, 2260},
};

}  // namespace

// Builds a new definition from the three tables on each call and returns it by value, so a caller
// can change its copy without touching the tables. A new printed field needs a row in
// print_columns and also a step in wf_vorel_write_data(), which names its columns one by one.
dw::Definition invoice_form_definition() {
    dw::Definition d;
    d.name = std::string(invoice_form_name);
    d.style = dw::Style::External;
    for (const PrintColumn& pc : print_columns) {
        dw::Column c;
        c.name = pc.name;
        c.type = dw::ColumnType::chars(pc.length);
        c.format = "[general]";
        c.visible = pc.printed;
        c.geom = pc.geom;
        c.font = font_of(pc.face);
        c.color = dw::kWindowText;
        c.background = dw::kWhite;
        // The issuer's name sits on the paper's own line; the hidden columns never print.
        c.transparent = !pc.printed || std::string_view(pc.name) == "kpr";
        c.border = dw::border::none;
        c.align = dw::Align::Left;
        c.band = dw::Band::Detail;
        d.columns.push_back(std::move(c));
    }

    // The symbol in front of the amount in capital figures.
    dw::TextObject symbol;
    // The symbol starts at x 567, where the other value boxes of that left column begin; the box
    // of jshj_d starts further right, at 645, to leave room for it. Its visible flag is left at
    // the default, while the labels below are switched off explicitly.
    symbol.name = "t_8";
    // The letter selects a glyph of the symbol font set below, so text and font belong together:
    // with an ordinary font a plain U would be printed.
    symbol.text = "U";
    symbol.geom = {567, 1420, 82, 76};
    symbol.font = {"Wingdings 2", 12, 700, 2};
    symbol.color = dw::rgb(128, 0, 0);
    symbol.background = dw::kWhite;
    symbol.transparent = false;
    symbol.align = dw::Align::Left;
    symbol.band = dw::Band::Detail;
    d.texts.push_back(std::move(symbol));

    // The labels follow t_8 in the same list of text objects, so the names in the labels table
    // must differ from t_8 as well as from each other.
    for (const Label& l : labels) {
        dw::TextObject t;
        t.name = l.name;
        t.text = l.text;
        t.geom = l.geom;
        t.font = font_of(Face::Song9);
        t.visible = false;
        t.band = dw::Band::Detail;
        d.texts.push_back(std::move(t));
    }
    for (const GridLine& g : grid) {
        dw::LineObject line;
        line.name = g.name;
        line.x1 = g.x1, line.y1 = g.y1, line.x2 = g.x2, line.y2 = g.y2;
        line.visible = false;
        line.band = dw::Band::Detail;
        d.lines.push_back(std::move(line));
    }

    // High enough for everything that prints: the lowest printed box, kpr, ends at 2284 + 64 =
    // 2348. The unprinted month, day and bz columns and their labels start at 2652 or lower on the
    // page, beyond this height.
    d.bands.detail = 2384;
    // Paper, orientation and source come from the printer dialog.
    d.print = {110, 110, 96, 96, std::string(invoice_form_name)};
    return d;
}

void register_invoice_form() { dw::registry().add(invoice_form_definition()); }

// ---- Fitting ----------------------------------------------------------------------------------

const std::array<FittedField, 10> fitted_fields = {{
    {"ghdw", "GHDW", 34, 840, 64, 816, 104},
    {"dz", "dz", 40, 1844, 64, 1820, 104},
    {"xhdwmc", "xhdwmc", 48, 1564, 64, 1540, 104},
    {"zgswjg_mc", "zgswjg_mc", 38, 1960, 64, 1947, 104},
    {"cpxh", "cpxh", 24, 1004, 64, 980, 104},
    {"fdjhm", "fdjhm", 26, 1276, 64, 1252, 114},
    {"sjdh", "sjdh", 16, 1140, 64, 1116, 104},
    {"jkzmsh", "jkzmsh", 18, 1140, 64, 1116, 104},
    {"cd", "cd", 16, 1004, 64, 980, 104},
    {"khyh", "khyh", 40, 1844, 64, 1820, 104},
}};

// Puts both settings into one command, so that the box moves and grows in a single Modify call.
// For a long ghdw the result is "GHDW.Y\t\t= 816  GHDW.Height\t= 104  ": the box starts 24 higher,
// is 40 taller and ends at 920, still inside its row, which runs from 800 to 960.
std::string fitting_command(const FittedField& field, int y, int height) {
    std::string command;
    command += field.object;
    command += ".Y\t\t= ";
    command += std::to_string(y);
    command += "  ";
    command += field.object;
    command += ".Height\t= ";
    command += std::to_string(height);
    command += "  ";
    return command;
}

// The text is chosen first and the box is set last, on every path. With the ghdw limit of 34, 17
// Chinese characters take 34 GBK bytes and stay on one line, while 18 take 36 and get the taller
// box.
std::string fit_field(rt::DataWindow& print, const FittedField& field,
                      const std::optional<std::string>& as_data) {
    int y = field.one_line_y;
    int height = field.one_line_height;
    std::string result;
    if (as_data) {
        // The width is measured in GBK bytes, two for a Chinese character and one for an ASCII
        // one, because that follows the printed width; the limit itself still fits. The cast keeps
        // the comparison unsigned on both sides, so a limit must not be negative.
        if (rt::gbk_width(*as_data) <= static_cast<std::size_t>(field.limit)) {
            result = *as_data;
        } else {
            y = field.two_line_y;
            height = field.two_line_height;
            // The laid-out text can differ from the input, so callers have to store the returned
            // string and not the one they passed in.
            result = host::f_get_string(*as_data, field.limit);
        }
    }
    // Applied for short and null texts too. Otherwise a form that had shown a long text would keep
    // the taller box for the next short one.
    print.Modify(fitting_command(field, y, height));
    return result;
}

}  // namespace issuing

// ---- The window functions ---------------------------------------------------------------------

namespace {

using issuing::fitted_fields;
using OptText = std::optional<std::string>;

// Indexes into fitted_fields, in the declaration order of the functions.
enum Fitted { ghdw, dz, xhdwmc, zgswjg_mc, cpxh, fdjhm, sjdh, jkzmsh, cd, khyh };

// Uses the enumerator directly as an array index, without a range check, so Fitted and
// fitted_fields must keep the same order: ghdw is 0 and khyh is 9. If the two drifted apart, a
// text would be measured against another field's limit and another field's box would move.
std::string fit(rt::DataWindow& print, Fitted f, const OptText& as_data) {
    return issuing::fit_field(print, fitted_fields[f], as_data);
}

// Blank-trimmed text of an entry column, "" for null.
std::string text_of(const rt::DataWindow& entry, long row, std::string_view column) {
    const OptText v = entry.GetItemString(row, column);
    // Null and all-blank entries both become "", so the print form receives an empty text and
    // never a null from here. For the same reason the null branch of fit_field() is not used by
    // wf_vorel_write_data(), only through the wf_vorel_change functions.
    return v ? rt::trim(*v) : std::string();
}

// An amount that is absent or zero prints as ten blanks and 0.00 (trimmed where a yuan sign
// goes in front).
constexpr std::string_view zero_amount = "          0.00";

// "￥" and the amount in figures: ￥123,456.50, ￥-1,234.50, ￥0.00. Formatted from the stored
// Decimal, so that the paper shows exactly the stored amount whatever its size.
std::string money_text(const rt::DataWindow& entry, long row, std::string_view column) {
    // One optional covers both special cases: null and zero take the fixed text, and only a
    // non-zero amount reaches the formatter.
    const std::optional<rt::Decimal> v = entry.GetItemDecimal(row, column);
    const std::string s = (!v || v->is_zero()) ? std::string(zero_amount)
                                               : rt::format_decimal(*v, "#,###,###,##0.00");
    return "￥" + rt::trim(s);
}

// The amount in capital figures. The capital-figure text is stored as it comes, never read as a
// display format (a format character in it would garble the amount); a negative total reads
// "负" and the wording of its absolute value.
std::string capitals_text(const rt::DataWindow& entry, long row, std::string_view column) {
    const std::optional<rt::Decimal> v = entry.GetItemDecimal(row, column);
    // Returned with its leading blanks and without a currency sign, unlike money_text(). It also
    // means that f_numtocap() is called only with a non-zero amount.
    if (!v || v->is_zero()) return std::string(zero_amount);
    return host::f_numtocap(*v);
}

// The rate fraction as a percentage: 0.17 -> 17%, 0.175 -> 17.5%, null or 0 -> 0%.
std::string rate_text(const rt::DataWindow& entry, long row, std::string_view column) {
    // The rate is read as a double, whereas the amounts are read as Decimal to keep their stored
    // digits.
    const std::optional<double> v = entry.GetItemNumber(row, column);
    const std::string s =
        (!v || *v == 0) ? std::string("0") : rt::format_value(rt::Value(*v * 100.0), "[general]");
    // The percent sign is added as plain text after formatting, which is why the multiplication by
    // 100 is done above and not left to the format.
    return rt::trim(s) + "%";
}

}  // namespace

// Every value takes one of three routes: copied as trimmed text, fitted to its box, or formatted
// as a date, amount or rate. The row number is used as given, so it must name an existing row of
// the entry form. The results of the SetItem calls are not examined, and the return value is true
// on every path.
bool wf_vorel_write_data(rt::DataWindow& entry, long row, rt::DataWindow& print) {
    // Has to come before the first read: the getters below see the stored values, and text still
    // being typed in a field would be missing from the invoice.
    entry.AcceptText();
    print.AcceptText();

    // Clears the previous invoice first, so that the row inserted next is the only one and a
    // second call does not add another form.
    print.Reset();
    // Row 0 means append at the end. The returned row number is the target of all the SetItem
    // calls below.
    const long p = print.InsertRow(0);

    // The whole issue date goes into `year`; month and day stay unused.
    const std::optional<rt::DateTime> kprq = entry.GetItemDateTime(row, "kprq");
    // An entry without an issue date is printed with today's date, so the same undated row gives a
    // different text on another day.
    print.SetItem(p, "year", rt::Value((kprq ? kprq->date() : rt::DateTime::today()).date_text()));

    // Relies on the entry form and the print form using the same column name; a field whose names
    // differ needs its own SetItem call.
    auto text = [&](std::string_view column) { print.SetItem(p, column, rt::Value(text_of(entry, row, column))); };
    // Setting the box is a side effect of computing the argument, so the layout is changed before
    // the text is stored. The column name selects the data and the index selects the limit and
    // box; both must mean the same field, and nothing checks that they do.
    auto fitted = [&](std::string_view column, Fitted f) {
        print.SetItem(p, column, rt::Value(fit(print, f, text_of(entry, row, column))));
    };

    // The steps from here on each write their own column, so their order does not affect the
    // result. The columns jqbh, skm and bz get no value in this function.
    text("jddm");
    text("jdhm");
    fitted("ghdw", ghdw);
    text("sfzhm");
    text("cllx");
    fitted("cpxh", cpxh);
    fitted("cd", cd);
    text("hgzs");
    fitted("jkzmsh", jkzmsh);
    fitted("sjdh", sjdh);
    fitted("fdjhm", fdjhm);
    text("cjhm");
    // The figures and the capital wording are both derived from the one stored jshj, so the two
    // amounts on the paper come from the same number.
    print.SetItem(p, "jshj_x", rt::Value(money_text(entry, row, "jshj")));
    print.SetItem(p, "jshj_d", rt::Value(capitals_text(entry, row, "jshj")));
    fitted("xhdwmc", xhdwmc);
    text("nsrsbh");
    text("dh");
    text("zh");
    fitted("dz", dz);
    fitted("khyh", khyh);
    text("dw");
    text("xcrs");
    // The entry row holds the rate as a fraction, so it cannot go through text(): a stored 0.17
    // has to appear as 17%.
    print.SetItem(p, "zzssl", rt::Value(rate_text(entry, row, "zzssl")));
    print.SetItem(p, "cjfy", rt::Value(money_text(entry, row, "cjfy")));
    // Taken from the entry row as stored, not worked out here from cjfy and zzssl, so rounding is
    // settled before printing.
    print.SetItem(p, "zzsse", rt::Value(money_text(entry, row, "zzsse")));
    fitted("zgswjg_mc", zgswjg_mc);
    text("zgswjg_dm");
    text("kpr");
    return true;
}

// Like the nine functions after it, this one only binds an index. The text is measured as passed,
// without the trimming that wf_vorel_write_data() does first, so trailing blanks count towards the
// limit and can switch a field to its taller box.
std::string wf_vorel_change_ghdw_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, ghdw, as_data); }
std::string wf_vorel_change_dz_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, dz, as_data); }
std::string wf_vorel_change_xhdw_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, xhdwmc, as_data); }
std::string wf_vorel_change_zgswjgmc_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, zgswjg_mc, as_data); }
std::string wf_vorel_change_cpxh_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, cpxh, as_data); }
// The taller box of this field is 114 high instead of 104. It ends at 1252 + 114 = 1366, above the
// row rule at 1390.
std::string wf_vorel_change_fdjhm_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, fdjhm, as_data); }
std::string wf_vorel_change_sjdh_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, sjdh, as_data); }
std::string wf_vorel_change_jkzmsh_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, jkzmsh, as_data); }
std::string wf_vorel_change_cd_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, cd, as_data); }
// khyh and dz share a row of the form and have the same limit and box heights, but each is fitted
// by itself, so one can take two lines while the other stays on one.
std::string wf_vorel_change_khyh_height(rt::DataWindow& print, const OptText& as_data) { return fit(print, khyh, as_data); }
