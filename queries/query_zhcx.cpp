// The combined query: its definitions, the criteria rules, and the window.
#include "queries/query_zhcx.h"

#include <array>
#include <memory>

#include "host/form_behaviours.h"
#include "host/functions.h"
#include "host/globals.h"
#include "issuing/entry_behaviours.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

namespace queries {

namespace dw = rt::dw;

// ---- The criteria --------------------------------------------------------------------------------

namespace {

// Null and "" count alike as no criterion. A text of blanks is not empty here, since nothing is
// trimmed.
bool empty_text(const std::optional<std::string>& t) { return !t || t->empty(); }

// A number bound: empty or exactly 8 digits.
bool number_ok(const std::optional<std::string>& t) {
    // f_isfphm judges the characters and the width test the length, which is asked only of a
    // non-empty text: "" passes, "1234567" fails with width 7, "00001234" passes.
    return host::f_isfphm(t.value_or("")) && (empty_text(t) || rt::gbk_width(*t) == 8);
}

}  // namespace

// The values are matched by position with grid.arguments in zhcx_definitions: two days, code, two
// numbers, flag, buyer, seller, issuer. Seven of the nine are texts, so two swapped ones would
// still fit their types but be compared with the wrong column.
std::vector<rt::Value> ZhcxCriteria::arguments() const {
    return {days.from,    days.to, jddm_pattern,   first_number, last_number,
            fpbz,         sfzhm_pattern, nsrsbh_pattern, kpr_pattern};
}

// Works on the form's copy alone and touches no control, so the caller does the messages and the
// writing back. Each check returns at the first refusal, so the code after it may rely on what it
// has established.
std::variant<ZhcxCriteria, ZhcxRefusal> zhcx_criteria(
    const ZhcxForm& f, const std::optional<std::string>& logged_in_name) {
    ZhcxCriteria c;

    // 1. The day range; an empty bound is the widest day. A later start than end is refused.
    c.first_day = f.kprq ? f.kprq->date() : *rt::DateTime::make(1950, 1, 1);
    // kpsj bounds the issue day from above, although the column is a separate one in the form.
    // date() drops the time of day, so two moments of one day count as equal and pass the next
    // check as a one-day range.
    c.last_day = f.kpsj ? f.kpsj->date() : *rt::DateTime::make(2999, 12, 31);
    if (c.first_day > c.last_day) return ZhcxRefusal{"kprq", "开票起始日期晚于开票终止日期！"};

    // 2.-4. The code (any part of it) and the two number bounds. A null text passes like "".
    if (!host::f_isfphm(f.jddm.value_or("")) || rt::gbk_width(f.jddm.value_or("")) > 12)
        return ZhcxRefusal{"jddm", "发票代码长度最大为１２位数字！"};
    if (!number_ok(f.jdhm)) return ZhcxRefusal{"jdhm", "发票起始号码长度为８位数字！"};
    // The grid compares numbers as text, so both bounds need the full eight digits: "00000099"
    // sorts before "00000100", whereas "99" would sort after "100".
    c.first_number = empty_text(f.jdhm) ? "00000001" : *f.jdhm;
    if (!number_ok(f.jqbh)) return ZhcxRefusal{"jqbh", "发票截止号码长度为８位数字！"};
    c.last_number = empty_text(f.jqbh) ? "99999999" : *f.jqbh;

    // 5.-6. Buyer and seller: digits and letters only, no length rule.
    if (!host::f_isnsrsbh(f.sfzhm.value_or("")))
        return ZhcxRefusal{"sfzhm", "身份证号码/组织机构代码只能是数字或字母！"};
    if (!host::f_isnsrsbh(f.nsrsbh.value_or("")))
        return ZhcxRefusal{"nsrsbh", "纳税人识别号只能是数字或字母！"};

    // 7. The issuer: an empty text is refused (blanks pass, as typed); null is the user's name.
    if (f.kpr && f.kpr->empty()) return ZhcxRefusal{"kpr", "开票人不能为空！"};
    // Null and "" part ways here: "" was refused above, while null takes the logged-in name. That
    // name may be null as well, and then c.kpr stays null.
    const std::optional<std::string> issuer = f.kpr ? f.kpr : logged_in_name;

    // 8. The flag.
    static constexpr std::array<const char*, 4> kFlags = {"0", "1", "2", "9"};
    bool flag_ok = false;
    // The comparison is between optionals, so a null flag equals none of the four and is refused.
    // The dereference of f.fpbz below depends on that.
    for (const char* flag : kFlags) flag_ok = flag_ok || f.fpbz == std::optional<std::string>(flag);
    if (!flag_ok) return ZhcxRefusal{"fpbz", "请选择发票类型！"};
    c.fpbz = *f.fpbz;

    // Normalised values and patterns.
    if (issuer) c.kpr = rt::trim(*issuer);
    // Only ASCII letters change: "12345678901234567x" becomes "12345678901234567X". The same value
    // feeds the pattern and the form, so the user sees what was searched for.
    if (!empty_text(f.sfzhm)) c.sfzhm = rt::upper_ascii(*f.sfzhm);
    if (!empty_text(f.nsrsbh)) c.nsrsbh = rt::upper_ascii(*f.nsrsbh);

    // Built after the defaults are in, so two empty day fields still give real bounds, from
    // 1950-01-01 to 2999-12-31.
    c.days = day_bounds(c.first_day, c.last_day);
    // The code's pattern comes straight from the form, as the code has no normalised value to
    // write back; the other three patterns use the values prepared above.
    c.jddm_pattern = like_pattern(f.jddm);
    c.sfzhm_pattern = like_pattern(c.sfzhm);
    c.nsrsbh_pattern = like_pattern(c.nsrsbh);
    c.kpr_pattern = like_pattern(c.kpr);
    return c;
}

// ---- Definitions ---------------------------------------------------------------------------------

namespace {

dw::Font form_font(int weight = 400) { return dw::Font{"宋体", 9, weight, 134, false, false}; }

constexpr int kFieldHeight = 76;

// Builds one input of the form. The caller gives what differs, while font, border and the day
// format are the same throughout.
dw::Column field(std::string name, dw::ColumnType type, dw::EditStyle edit, int tab,
                 dw::Geometry geom, std::string tag) {
    dw::Column c;
    c.name = std::move(name);
    c.type = type;
    c.edit = std::move(edit);
    c.tab_order = tab;
    c.geom = geom;
    c.font = form_font();
    c.border = dw::border::lowered;
    c.tag = std::move(tag);
    // The columns hold a date with a time, but the form asks for days, so the display format
    // agrees with the yyyy-mm-dd edit mask.
    if (type.kind == dw::ColKind::DateTime) c.format = "yyyy-mm-dd";
    return c;
}

dw::TextObject label(std::string name, std::string text, dw::Geometry geom) {
    dw::TextObject t;
    t.name = std::move(name);
    t.text = std::move(text);
    t.geom = geom;
    t.font = form_font(700);
    t.color = rt::ui::rgb(0, 128, 0);
    t.align = dw::Align::Right;
    t.band = dw::Band::Detail;
    return t;
}

// The form's places: four lines of labelled fields.
constexpr std::array<int, 4> kLine = {16, 126, 236, 346};

// The column names are a contract with the window: open() fills them, cb_query_clicked() reads and
// writes them back, and a ZhcxRefusal names one of them to place the cursor. A renamed column has
// to change in all these places.
dw::Definition query_form() {
    using dw::ColumnType;
    dw::Definition d;
    d.name = "d_vorel_zhcxtj";
    d.style = dw::Style::FreeForm;
    d.table = "BDVORELTYFP";
    // The four lines and no more: a taller band than the control's view would take scroll bars,
    // which cover the last line.
    d.bands.detail = 430;

    // `line` indexes kLine, so it must be 0 to 3. at(420, 3, 560) gives x 420, y 346, width 560
    // and height 76; its lower edge at 422 still fits the band of 430.
    auto at = [](int x, int line, int width) { return dw::Geometry{x, kLine[line], width, kFieldHeight}; };
    d.columns = {
        field("kprq", ColumnType::datetime(), dw::mask("yyyy-mm-dd"), 10, at(420, 0, 420),
              "请输入开票起始日期！"),
        field("kpsj", ColumnType::datetime(), dw::mask("yyyy-mm-dd"), 20, at(1300, 0, 420),
              "请输入开票终止日期！"),
        field("jddm", ColumnType::chars(16), dw::mask("############"), 30, at(2020, 0, 540),
              "请输入固定长度的12位发票代码！"),
        field("jdhm", ColumnType::chars(10), dw::mask("########"), 40, at(420, 1, 420),
              "请输入8位的发票起始号码！"),
        field("jqbh", ColumnType::chars(20), dw::mask("########"), 50, at(1300, 1, 420),
              "请输入8位的发票终止号码！"),
        field("sfzhm", ColumnType::chars(20), dw::dropdown_dw("d_vorel_ghdw", "sfzhm", "sfzhm", 165, true, 20),
              60, at(720, 2, 560), "身份证号码/ 组织机构代码是15－18位的数字或字母组合！"),
        field("nsrsbh", ColumnType::chars(20), dw::edit(20), 70, at(2020, 2, 540),
              "纳税人识别号是15－18位的数字或字母组合！"),
        field("kpr", ColumnType::chars(40), dw::dropdown_dw("d_vorel_zhcx_kpr", "yh_mc", "yh_mc", 100, true, 40),
              80, at(420, 3, 560), "请输入开票人姓名！"),
        field("fpbz", ColumnType::chars(1),
              dw::dropdown_list({{"正常发票", "0"}, {"作废发票", "1"}, {"负数发票", "2"}, {"全部", "9"}}),
              90, at(1300, 3, 420), "请选择发票标志！"),
    };
    d.texts = {
        label("kprq_t", "开票起始日期：", at(10, 0, 400)),
        label("kpsj_t", "开票终止日期：", at(880, 0, 410)),
        label("jddm_t", "发票代码：", at(1740, 0, 270)),
        label("jdhm_t", "发票起始号码：", at(10, 1, 400)),
        label("jqbh_t", "发票终止号码：", at(880, 1, 410)),
        label("sfzhm_t", "身份证号码/组织机构代码：", at(10, 2, 700)),
        label("nsrsbh_t", "纳税人识别号：", at(1600, 2, 410)),
        label("kpr_t", "开票人：", at(10, 3, 400)),
        label("fpbz_t", "发票标志：", at(880, 3, 410)),
    };
    return d;
}

// Feeds the kpr drop-down of query_form, which refers to this definition by name and uses yh_mc
// both as the text shown and as the value stored. Its 40 characters match the width of the form's
// kpr column.
dw::Definition issuer_list() {
    dw::Definition d;
    d.name = "d_vorel_zhcx_kpr";
    d.style = dw::Style::Grid;
    d.table = "qtyhxx";
    dw::Column c;
    c.name = "yh_mc";
    c.type = dw::ColumnType::chars(40);
    c.geom = {0, 0, 800, 60};
    c.font = form_font();
    d.columns.push_back(std::move(c));
    d.bands.detail = 64;
    return d;
}

}  // namespace

// The flag's names are attached through columns.back(), so fpbz must stay the last column given to
// result_grid, and the hidden columns may be added only after that step.
std::vector<dw::Definition> zhcx_definitions() {
    dw::Definition grid = result_grid("d_vorel_zhcx", {
        {"kprq", 270, 384},  {"jddm", 663, 520, "机打代码"}, {"jdhm", 1192, 352, "机打号码"},
        {"sfzhm", 1553, 658}, {"cjfy", 2220, 407}, {"zzssl", 2636, 553}, {"zzsse", 3198, 379},
        {"jshj", 3586, 379}, {"fpbz", 3974, 300},
    }, /*updatable=*/true);
    // The flag by its name; a value outside the table is shown as stored.
    grid.columns.back().edit.codes = {{"正常发票", "0"}, {"作废发票", "1"}, {"负数发票", "2"}, {"全部", "9"}};
    // The seller and the issuer are only compared; the runtime wants every column of a WHERE
    // among the definition's columns, so they are read too but never shown.
    for (const char* name : {"nsrsbh", "kpr"}) {
        dw::Column hidden;
        hidden.name = name;
        // The string_view makes this a comparison of characters; comparing the two const char*
        // values directly would compare addresses. kpr gets 40 characters and nsrsbh 20, as in the
        // query form.
        hidden.type = dw::ColumnType::chars(std::string_view(name) == "kpr" ? 40 : 20);
        hidden.visible = false;
        grid.columns.push_back(std::move(hidden));
    }
    grid.arguments = {
        {"adt_kprq_qs", dw::ArgType::DateTime}, {"adt_kprq_zz", dw::ArgType::DateTime},
        {"as_jddm", dw::ArgType::Text},        {"as_jdhm_qs", dw::ArgType::Text},
        {"as_jdhm_zz", dw::ArgType::Text},     {"as_fpbz", dw::ArgType::Text},
        {"as_sfzhm", dw::ArgType::Text},       {"as_nsrsbh", dw::ArgType::Text},
        {"as_kpr", dw::ArgType::Text},
    };
    using dw::arg;
    using dw::col;
    // Every part must hold for a row to be found. The flag has two alternatives: with "1" only
    // rows whose fpbz is "1" pass, while with "9" the second comparison is true for every row and
    // the flag no longer restricts anything.
    grid.where = dw::all_of({
        dw::ge(col("kprq"), arg("adt_kprq_qs")),
        dw::le(col("kprq"), arg("adt_kprq_zz")),
        dw::like(col("jddm"), arg("as_jddm")),
        dw::ge(col("jdhm"), arg("as_jdhm_qs")),
        dw::le(col("jdhm"), arg("as_jdhm_zz")),
        dw::any_of({dw::eq(col("fpbz"), arg("as_fpbz")), dw::eq(arg("as_fpbz"), dw::lit("9"))}),
        dw::like(col("sfzhm"), arg("as_sfzhm")),
        dw::like(col("nsrsbh"), arg("as_nsrsbh")),
        dw::like(col("kpr"), arg("as_kpr")),
    });
    // By day as the index on kprq gives them, then as stored, on every engine.
    grid.order = {"kprq"};
    // The list behind the drop-down comes before the form that names it. The grid goes last and is
    // moved, so nothing may be set on it afterwards.
    std::vector<dw::Definition> defs;
    defs.push_back(issuer_list());
    defs.push_back(query_form());
    defs.push_back(std::move(grid));
    return defs;
}

// ---- The window ----------------------------------------------------------------------------------

namespace {

rt::ui::Font font(int points, int weight) { return rt::ui::Font{"宋体", points, weight, false, false}; }

// The three buttons share x and size and differ in y by 116. The lowest, at 288, ends at 384,
// inside the frame gb_1 with its height of 400.
void button(rt::ui::Button& b, const char* text, const char* tag, int tab, int y) {
    b.set_text(text);
    b.set_tag(tag);
    b.set_tab_order(tab);
    b.set_geometry(2805, y, 334, 96);
    b.set_font(font(9, 400));
}

// A narrow strip from x 5 to 96, which leaves the form and the grid, both starting at x 119,
// uncovered.
void caption(rt::ui::StaticText& s, const char* text, int y, int height) {
    s.set_text(text);
    s.set_geometry(5, y, 91, height);
    s.set_font(font(10, 700));
    s.set_text_color(rt::ui::rgb(0, 128, 0));
}

}  // namespace

// Sets up the look and the event handlers. SetDataObject names definitions that must be registered
// by then, but no connection is used yet: that, the first row and the tooltips wait for open().
w_vorel_zhcx::w_vorel_zhcx()
    : rt::ui::Window(class_name_text),
      cb_print(*this, "cb_print"),
      st_3(*this, "st_3"),
      st_2(*this, "st_2"),
      st_1(*this, "st_1"),
      st_result(*this, "st_result"),
      cb_exit(*this, "cb_exit"),
      cb_query(*this, "cb_query"),
      dw_show(*this, "dw_show"),
      dw_query(*this, "dw_query"),
      gb_1(*this, "gb_1"),
      gb_2(*this, "gb_2") {
    set_title("组合查询");
    set_control_menu(true);
    set_geometry(0, 0, 3301, 1740);

    dw_query.set_geometry(119, 8, 2600, 460);
    dw_query.set_tag("请输入查询条件！");
    dw_query.set_tab_order(10);
    dw_query.SetDataObject("d_vorel_zhcxtj");
    caption(st_2, "查询条件", 100, 300);

    gb_1.set_geometry(2760, 0, 424, 400);
    button(cb_query, "查询[&Q]", "查询对应的发票信息！", 20, 56);
    button(cb_print, "打印[&P]", "打印查询结果！", 30, 172);
    button(cb_exit, "退出[&X]", "退出组合查询！", 40, 288);
    gb_2.set_text(" 结果条数 ");
    gb_2.set_tag("查询结果条数！");
    gb_2.set_geometry(2760, 404, 424, 144);
    st_result.set_tag("查看结果条数！");
    st_result.set_geometry(2805, 460, 334, 72);
    st_result.set_font(font(9, 700));
    st_result.set_text_color(rt::ui::rgb(255, 0, 0));
    st_result.set_alignment(rt::ui::Align::Center);

    dw_show.set_geometry(119, 560, 3077, 930);
    dw_show.set_tag("查看详细发票信息！");
    dw_show.set_tab_order(50);
    dw_show.SetDataObject("d_vorel_zhcx");
    caption(st_3, "查询结果︵双击查看详细信息 ︶", 640, 780);
    st_1.set_text("注意：    白底：正常发票      紫底：作废发票       绿底：负数发票      ");
    st_1.set_geometry(718, 1516, 1961, 84);
    st_1.set_font(font(9, 400));
    st_1.set_text_color(rt::ui::rgb(255, 0, 0));

    // The handlers capture this, and they belong to controls that are members of the window, so
    // they last no longer than the window they refer to.
    cb_query.clicked = [this] { cb_query_clicked(); };
    cb_print.clicked = [this] { cb_print_clicked(); };
    cb_exit.clicked = [this] { Close(); };
    attach_result_grid(dw_show, is_clickedtitle, ii_sorttype);

    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
             &cb_print, &st_result, &cb_exit, &dw_query, &cb_query, &dw_show})
        c->ue_mousemove = [this](rt::ui::Control& under) {
            issuing::tooltip_relay(iuo_tooltip, under);
        };
    // Enter acts as Tab while gs_isenter is "1" or null.
    dw_query.ue_enterkey = [this] { return host::enter_as_tab_isenter(dw_query); };
    // One tip for the whole form would not tell its fields apart, so the object under the pointer
    // is passed on as well; position and row are not used.
    dw_query.ue_dwnmousemove = [this](int, int, long, const rt::DwObject& object) {
        dw_query_mousemove(object);
    };
    dw_query.dberror = [](int, const std::string&, const std::string&, rt::Buffer, long) { return 1; };
}

void w_vorel_zhcx::open() {
    SetRedraw(false);  // shown, and so painted, once open has finished
    // If placing fails, nothing below runs and the form gets no row. cb_query_clicked() then finds
    // no current row and does nothing.
    if (!rt::ui::place_window_or_report(*this)) return;

    // The connection has to be set before InsertRow below, because the arrival of the row fills
    // the drop-downs from the database.
    dw_query.SetTransObject(host::sqlca());
    dw_show.SetTransObject(host::sqlca());

    // This id is kept because column_tooltip needs it later to address the form's tool; the ids of
    // the other controls are not needed again.
    ii_id_query = iuo_tooltip.of_addtool(dw_query, dw_query.tag(), 0);
    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
             &dw_show, &st_result, &cb_query, &cb_print, &cb_exit})
        iuo_tooltip.of_addtool(*c, c->tag(), 0);

    // The form's one row; the two drop-downs are filled when it arrives.
    dw_query.AcceptText();
    // Clearing first keeps the form at exactly one row, which the query button reads as the
    // current row.
    dw_query.Reset();
    const long row = dw_query.InsertRow(0);
    const rt::DateTime today = rt::DateTime::today();
    const host::Globals& g = host::g();
    // Keeps a missing global as null instead of turning it into "". For kpr this matters:
    // zhcx_criteria replaces null by the logged-in name but refuses "".
    auto text_or_null = [](const host::Text& t) { return t ? rt::Value(*t) : rt::Value(); };
    dw_query.SetItem(row, "kprq", today.first_of_month());
    dw_query.SetItem(row, "kpsj", today);
    dw_query.SetItem(row, "jddm", text_or_null(g.gs_jddm));
    // Empty texts put no restriction on the search. The two number fields show their defaults only
    // after the first accepted query has written them back.
    for (const char* column : {"jdhm", "jqbh", "sfzhm", "nsrsbh"}) dw_query.SetItem(row, column, "");
    dw_query.SetItem(row, "kpr", text_or_null(g.gs_yh_mc));
    // The flag may not be empty, so the form starts with "9", which admits all flags.
    dw_query.SetItem(row, "fpbz", "9");

    st_result.set_text("0");
    cb_print.set_enabled(false);
    dw_query.SetFocus();
}

int w_vorel_zhcx::closequery() { return rt::ui::exit_question(host::g().gb_exit); }

// Reads the row, lets zhcx_criteria judge it, writes the normalised values back and only then
// retrieves. A refused query leaves the earlier result, its count and the print button as they
// were.
void w_vorel_zhcx::cb_query_clicked() {
    const long row = dw_query.GetRow();
    if (row < 1) return;
    // Moves the text still being edited into the row. Without it the field that has the cursor
    // would be read with its former value.
    dw_query.AcceptText();

    ZhcxForm form;
    form.kprq = dw_query.GetItemDateTime(row, "kprq");
    form.kpsj = dw_query.GetItemDateTime(row, "kpsj");
    form.jddm = dw_query.GetItemString(row, "jddm");
    form.jdhm = dw_query.GetItemString(row, "jdhm");
    form.jqbh = dw_query.GetItemString(row, "jqbh");
    form.sfzhm = dw_query.GetItemString(row, "sfzhm");
    form.nsrsbh = dw_query.GetItemString(row, "nsrsbh");
    form.kpr = dw_query.GetItemString(row, "kpr");
    form.fpbz = dw_query.GetItemString(row, "fpbz");

    const auto outcome = zhcx_criteria(form, host::g().gs_yh_mc);
    if (const auto* refused = std::get_if<ZhcxRefusal>(&outcome)) {
        criterion_error(refused->message);
        // The column named in the refusal gets the cursor, so the user can correct the value at
        // once.
        dw_query.ScrollToRow(row);
        dw_query.SetColumn(refused->column);
        dw_query.SetFocus();
        return;
    }
    // The refusal has returned above, so the variant holds the criteria. c refers into outcome,
    // which lives to the end of this method.
    const ZhcxCriteria& c = std::get<ZhcxCriteria>(outcome);
    // Shows the user the values really used: an empty first number becomes 00000001 and an empty
    // start day 1950-01-01. A null value is skipped, which leaves its field untouched.
    if (c.kpr) dw_query.SetItem(row, "kpr", *c.kpr);
    dw_query.SetItem(row, "kprq", c.first_day);
    dw_query.SetItem(row, "kpsj", c.last_day);
    dw_query.SetItem(row, "jdhm", c.first_number);
    dw_query.SetItem(row, "jqbh", c.last_number);
    if (c.sfzhm) dw_query.SetItem(row, "sfzhm", *c.sfzhm);
    if (c.nsrsbh) dw_query.SetItem(row, "nsrsbh", *c.nsrsbh);

    // Painting is off while the old rows go and the new ones arrive. It must be switched on again
    // below, so no return may come in between.
    dw_show.SetRedraw(false);
    dw_show.Reset();
    const long found = dw_show.Retrieve(c.arguments());
    dw_show.SetRedraw(true);

    st_result.set_text(std::to_string(found));
    // Printing follows the result: 12 rows enable the button, while 0 rows bring the notice and
    // disable it, as the grid is then empty.
    if (found > 0) {
        cb_print.set_enabled(true);
    } else if (found == 0) {
        notice("没有查询到符合条件的数据！");
        cb_print.set_enabled(false);
    }
    dw_query.SetFocus();
}

void w_vorel_zhcx::cb_print_clicked() { print_result_grid(dw_show, cb_print); }

// is_colname belongs to the window and not to this method, so its value carries over from one
// mouse move to the next.
void w_vorel_zhcx::dw_query_mousemove(const rt::DwObject& object) {
    issuing::column_tooltip(iuo_tooltip, dw_query, ii_id_query, is_colname, object);
}

}  // namespace queries
