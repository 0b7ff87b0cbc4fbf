/*
 * Builds the data-window definitions used by the tests, registers them by name, and gives each
 * test a connected database whose schema is created or checked before its body runs. A derived
 * SetUp has to call the base one first, because SetDataObject looks the definitions up by name and
 * the seeding helpers go through the open connection. Those helpers write plain SQL, so the
 * control under test has no part in preparing its own data. The event log works separately: it
 * puts recording handlers on a control and turns their calls into text lines that can be counted.
 */
#include "tests/dw/fixture.h"

#include "runtime/text/strings.h"
#include "tests/support/database.h"

namespace dwtest {

using namespace rt;
using namespace rt::dw;

namespace {

Column column(std::string name, ColumnType type, EditStyle edit, int tab, Geometry g) {
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.edit = std::move(edit);
    c.tab_order = tab;
    c.geom = g;
    return c;
}

TextObject heading(std::string name, std::string text, Geometry g) {
    TextObject t;
    t.name = std::move(name);
    t.text = std::move(text);
    t.geom = g;
    t.band = Band::Header;
    t.border = border::raised;
    return t;
}

// The registry answers with an error text, empty when the definition was accepted. ASSERT_EQ
// leaves only this function, so the definitions after a refused one are still registered.
void add(Definition d) {
    std::string err = registry().add(std::move(d));
    ASSERT_EQ(err, "");
}

Definition ranges() {
    Definition d;
    d.name = "t_ranges";
    d.style = Style::Grid;
    d.table = "QTYHXXFPHM";
    // The x positions step by the cell width of 300, so the cells run edge to edge from 100 to
    // 2200 and leave the strip before 100 to compute_1.
    auto g = [](int x) { return Geometry{x, 4, 300, 76}; };
    d.columns = {
        column("jddm", ColumnType::chars(16), mask("############"), 20, g(400)),
        column("fpqshm", ColumnType::chars(10), mask("########"), 30, g(700)),
        column("fpzzhm", ColumnType::chars(10), mask("########"), 40, g(1000)),
        column("jdhm", ColumnType::chars(10), mask("########"), 50, g(1300)),
        column("zzs", ColumnType::decimal(0), edit(), 60, g(1600)),
        column("kyzs", ColumnType::decimal(0), edit(), 70, g(1900)),
        column("xzbz", ColumnType::chars(1), checkbox("1", "0"), 10, g(100)),
    };
    // Only a kyzs of exactly 0 counts as used up: such a row turns light blue and loses its
    // checkbox, while 51 or null stays white with the checkbox shown. The lambdas below copy
    // used_up because the definition outlives this function.
    auto used_up = [](const RowRef& r) { return !r.is_null("kyzs") && r.number("kyzs") == 0; };
    for (auto& c : d.columns)
        c.background_if = [used_up](const RowRef& r) { return used_up(r) ? kLightBlue : kWhite; };
    // Index 6 is xzbz, so the order of the column list above matters here.
    d.columns[6].visible_if = [used_up](const RowRef& r) { return !used_up(r); };
    for (const auto& c : d.columns)
        d.texts.push_back(heading(c.name + "_t", c.name, {c.geom.x, 4, c.geom.width, 68}));
    ComputedField n;
    n.name = "compute_1";
    n.expr = getrow();
    n.geom = {0, 4, 90, 76};
    d.computes.push_back(n);
    d.bands = {80, 84, 0, 0};
    // The key columns are listed among the updatable ones too, so that an INSERT writes them and a
    // changed key can be saved.
    d.update = {"QTYHXXFPHM", {"jddm", "fpqshm", "fpzzhm"},
                {"jddm", "fpqshm", "fpzzhm", "jdhm", "zzs", "kyzs", "xzbz"}};
    return d;
}

Definition buyers() {
    Definition d;
    d.name = "t_buyers";
    d.style = Style::Grid;
    d.table = "qtcyxxghdw";  // names match without regard to case
    d.columns = {column("sfzhm", ColumnType::chars(20), edit(20), 10, {0, 4, 400, 76}),
                 column("ghdw", ColumnType::chars(80), edit(80), 20, {400, 4, 800, 76})};
    d.bands = {80, 84, 0, 0};
    d.update = {"QTCYXXGHDW", {"sfzhm"}, {"sfzhm", "ghdw"}};
    return d;
}

// The update list copied from buyers names only sfzhm and ghdw; a column added here must stay out
// of it as long as it is external.
Definition buyers_note() {
    Definition d = buyers();
    d.name = "t_buyers_note";
    Column note = column("note", ColumnType::chars(20), password(20), 30, {1200, 4, 300, 76});
    note.external = true;
    d.columns.push_back(note);
    return d;
}

Definition ghdw_list() {
    Definition d;
    d.name = "t_ghdw";
    d.style = Style::Grid;
    d.table = "QTCYXXGHDW";
    d.columns = {column("sfzhm", ColumnType::chars(20), edit(), 0, {0, 0, 400, 64}),
                 column("ghdw", ColumnType::chars(80), edit(), 0, {400, 0, 800, 64})};
    // Both columns are fetched but hidden; the computed field below shows them as one line.
    d.columns[0].visible = false;
    d.columns[1].visible = false;
    ComputedField c;
    c.name = "compute_1";
    c.type = ColumnType::chars(0);
    // sfzhm is at most 20 wide, so padding to 21 keeps a gap before ghdw even at full width;
    // 110101 is padded by 15.
    c.expr = [](const RowRef& r) { return Value(pad_right(r.text("sfzhm"), 21) + r.text("ghdw")); };
    c.geom = {0, 0, 1200, 64};
    d.computes.push_back(c);
    d.bands = {0, 68, 0, 0};
    return d;
}

Definition entry() {
    Definition d;
    d.name = "t_entry";
    d.style = Style::FreeForm;
    d.table = "BDVORELTYFP";
    // Retrieve passes its values in this order, jddm first and then jdhm.
    d.arguments = {{"as_jddm", ArgType::Text}, {"as_jdhm", ArgType::Text}};
    // One argument is named plainly and the other with a leading colon; both spellings refer to
    // the declared arguments.
    d.where = all_of({eq(col("jddm"), arg("as_jddm")), eq(col("jdhm"), arg(":as_jdhm"))});
    d.columns = {
        column("jddm", ColumnType::chars(16), mask("############"), 0, {600, 100, 900, 76}),
        column("jdhm", ColumnType::chars(10), mask("########"), 0, {600, 200, 900, 76}),
        column("ghdw", ColumnType::chars(80), edit(68), 10, {567, 840, 1125, 64}),
        column("sfzhm", ColumnType::chars(20), dropdown_dw("t_ghdw", "sfzhm", "sfzhm", 165, true, 20),
               20, {2542, 832, 919, 76}),
        column("jshj", ColumnType::decimal(2), mask("#,###,###,##0.00"), 110, {600, 1400, 900, 76}),
        column("zzssl", ColumnType::decimal(5), mask("#,###,###,##0.00000"), 0, {600, 2000, 300, 76}),
        column("cjfy", ColumnType::decimal(2), mask("#,###,###,##0.00"), 0, {600, 2100, 900, 76}),
        column("zzsse", ColumnType::decimal(2), mask("#,###,###,##0.00"), 0, {1600, 2000, 600, 76}),
        column("shdw", ColumnType::chars(80), edit(), 140, {0, 2400, 100, 64}),
        column("fpbz", ColumnType::chars(1),
               dropdown_list({{"正常发票", "0"}, {"作废发票", "1"}, {"负数发票", "2"}}), 150,
               {2000, 2200, 300, 64}),
        column("kprq", ColumnType::datetime(), mask("yyyy-mm-dd"), 160, {600, 300, 600, 76}),
        column("kpr", ColumnType::chars(40), edit(40), 0, {1746, 2284, 608, 64}),
    };
    // The indexes follow the column list above: 2 is ghdw, 8 is shdw and 10 is kprq. Inserting a
    // column earlier in the list shifts them.
    d.columns[2].tag = "请输入购货单位（人）名称！";
    d.columns[8].visible = false;
    d.columns[10].label = "开票日期";
    d.texts = {heading("ghdw_t", "购货单位（人）", {100, 840, 400, 64}),
               heading("t_jddm", "", {2400, 100, 600, 76})};
    // heading() puts its texts in the header band, which has no height in this form, so they are
    // moved to the detail band.
    for (auto& t : d.texts) t.band = Band::Detail;
    d.bands = {0, 2500, 0, 0};
    d.update = {"BDVORELTYFP", {"jddm", "jdhm"},
                {"jddm", "jdhm", "ghdw", "sfzhm", "jshj", "zzssl", "cjfy", "zzsse", "shdw", "fpbz",
                 "kprq", "kpr"}};
    return d;
}

Definition query() {
    Definition d;
    d.name = "t_query";
    d.style = Style::Grid;
    d.table = "BDVORELTYFP";
    d.arguments = {{"adt_qs", ArgType::DateTime}, {"adt_zz", ArgType::DateTime},
                   {"as_jddm", ArgType::Text}, {"as_f", ArgType::Text}};
    // Both day limits are inclusive, so the caller passes the end of the last day. An as_f of "9"
    // makes the last alternative true for every row, including one whose fpbz is null; "0" finds
    // only rows holding "0", and a null as_f finds none, since both comparisons are then unknown.
    d.where = all_of({ge(col("kprq"), arg("adt_qs")), le(col("kprq"), arg("adt_zz")),
                      like(col("jddm"), arg("as_jddm")),
                      any_of({eq(col("fpbz"), arg("as_f")), eq(arg("as_f"), lit("9"))})});
    auto g = [](int x) { return Geometry{x, 4, 300, 76}; };
    d.columns = {column("kprq", ColumnType::datetime(), edit(), 0, g(100)),
                 column("jddm", ColumnType::chars(16), edit(), 0, g(400)),
                 column("jdhm", ColumnType::chars(10), edit(), 0, g(700)),
                 column("fpbz", ColumnType::chars(1), edit(), 0, g(1000)),
                 column("jshj", ColumnType::decimal(2), edit(), 0, g(1300))};
    d.columns[0].format = "yyyy-mm-dd";
    d.columns[4].format = "#,###,###,##0.00";
    for (const auto& c : d.columns)
        d.texts.push_back(heading(c.name + "_t", c.name, {c.geom.x, 4, c.geom.width, 68}));
    d.texts.push_back(heading("t_1", "序号", {0, 4, 100, 68}));
    ComputedField n;
    n.name = "compute_1";
    n.expr = getrow();
    n.geom = {0, 4, 100, 76};
    d.computes.push_back(n);
    ComputedField total;
    total.name = "total";
    total.expr = sum("jshj");
    total.band = Band::Summary;
    total.geom = {1300, 4, 300, 76};
    d.computes.push_back(total);
    // Unlike the other grids this one gives the summary band a height: total reaches 4 + 76 = 80
    // and fits in 84.
    d.bands = {80, 84, 84, 0};
    return d;
}

}  // namespace

void register_definitions() {
    // SetUp runs for every test but the registry lasts for the whole process. The flag is set
    // before the adds, so a refused definition is reported once and not tried again by the next
    // test.
    static bool done = false;
    if (done) return;
    done = true;
    add(ranges());
    add(buyers());
    add(buyers_note());
    add(ghdw_list());
    add(entry());
    add(query());
}

void DwTest::SetUp() {
    register_definitions();
    ASSERT_TRUE(db.connect(vorel_test::fresh_database_target())) << db.sql_err_text();
    std::string err;
    ASSERT_TRUE(schema::create_or_check(db, &err)) << err;
}

void DwTest::TearDown() {
    db.disconnect();
}

// A failure is fatal only to this helper: the test is marked failed, but its body goes on after
// the call.
void DwTest::exec(const std::string& sql, std::initializer_list<Value> binds) {
    ASSERT_EQ(db.execute(sql, binds), 0) << sql << ": " << db.sql_err_text();
}

Value DwTest::scalar(const std::string& sql, std::initializer_list<Value> binds) {
    Value v;
    db.select_into(sql, binds, {&v});
    return v;
}

long DwTest::count(const std::string& table) {
    // A table name cannot be a bound parameter in SQL, so it is joined into the text.
    return long(scalar("SELECT COUNT(*) FROM " + table).to_integer());
}

// zzs is fixed at 100 and nothing ties left to the numbers: for 00000001 to 00000100 with next
// 00000050 the caller works out 100 - 50 + 1 = 51. An empty flag is stored as empty text; a test
// needing null sets it afterwards.
void DwTest::add_range(const std::string& jddm, const std::string& from, const std::string& to,
                       const std::string& next, long left, const std::string& flag) {
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
         "VALUES (?, ?, ?, ?, ?, ?, ?)",
         {jddm, from, to, next, Decimal::from_int(100), Decimal::from_int(left), flag});
}

void DwTest::add_buyer(const std::string& sfzhm, const std::string& ghdw) {
    exec("INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES (?, ?)", {sfzhm, ghdw});
}

// kprq must be a text DateTime can parse, as the result is dereferenced unchecked; it is bound as
// a date-time, not as the text given. fpbz is a Value so that a row without a flag can be stored.
void DwTest::add_invoice(const std::string& jddm, const std::string& jdhm, const std::string& kprq,
                         const Value& fpbz, const Value& jshj) {
    exec("INSERT INTO BDVORELTYFP (jddm, jdhm, kprq, fpbz, jshj) VALUES (?, ?, ?, ?, ?)",
         {jddm, jdhm, *DateTime::parse(kprq), fpbz, jshj});
}

// The handlers replace those set before and hold a pointer to this log, so the log must stay in
// place for as long as the control can raise events.
void EventLog::attach(DataWindow& dw) {
    dw.editchanged = [this](long row, const std::string& col, const std::string& data) {
        lines.push_back("editchanged " + std::to_string(row) + " " + col + " " + data);
    };
    dw.itemchanged = [this](long row, const std::string& col, const std::string& data) {
        lines.push_back("itemchanged " + std::to_string(row) + " " + col + " " + data);
        return 0;
    };
    dw.rowfocuschanged = [this](long row) { lines.push_back("rowfocuschanged " + std::to_string(row)); };
}

// Matches only at the start of a line. "itemchanged 1" also counts row 10; a trailing space limits
// it to row 1.
long EventLog::count(const std::string& prefix) const {
    long n = 0;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

}  // namespace dwtest
