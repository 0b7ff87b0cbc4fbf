// The daily statistics: the worker and grid definitions, the window's opening, the computation,
// printing and the heading sort.
#include "queries/stats_window.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/functions.h"
#include "host/globals.h"
#include "issuing/entry_behaviours.h"
#include "runtime/db/transaction.h"
#include "runtime/print/print.h"
#include "runtime/text/datetime.h"
#include "runtime/text/decimal.h"
#include "runtime/ui/desktop.h"

using rt::ui::Buttons;
using rt::ui::Icon;

namespace queries {

namespace {

using namespace rt::dw;

const std::string kMoney = "#,###,###,##0.00";

Definition worker() {
    Definition d;
    d.name = std::string(stats_worker_name);
    d.style = Style::Grid;
    d.table = "BDVORELTYFP";
    d.bands = {.header = 76, .detail = 76};
    const std::pair<const char*, ColumnType> columns[] = {
        {"jshj", ColumnType::decimal(2)}, {"zzssl", ColumnType::decimal(5)},
        {"zzsse", ColumnType::decimal(2)}, {"cjfy", ColumnType::decimal(2)}};
    const char* headings[] = {"价税合计", "增值税税率或征收率", "增值税税额", "不含税价"};
    int x = 9;
    for (std::size_t i = 0; i < 4; ++i) {
        Column c{.name = columns[i].first, .type = columns[i].second};
        c.geom = {x, 4, 500, 64};
        d.columns.push_back(std::move(c));
        TextObject t{.name = std::string(columns[i].first) + "_t", .text = headings[i]};
        t.geom = {x, 4, 500, 64};
        d.texts.push_back(std::move(t));
        x += 510;
    }
    // The runtime reads every column its WHERE names: the day and the flag come along, unseen.
    // The day is read as the stored text, so that the computation can tell a record issued at
    // a day's midnight from one that carries a time of day or another form.
    for (auto [name, type] : {std::pair{"kprq", ColumnType::chars(26)}, std::pair{"fpbz", ColumnType::chars(1)}}) {
        Column c{.name = name, .type = type, .visible = false};
        d.columns.push_back(std::move(c));
    }
    d.arguments = {{"adt_qsrq", ArgType::DateTime}, {"adt_zzrq", ArgType::DateTime}, {"as_fpbz", ArgType::Text}};
    // The whole date range in one retrieval (the index on kprq serves it) and the flag rule:
    // "9" takes every flag.
    d.where = all_of({ge(col("kprq"), arg("adt_qsrq")), le(col("kprq"), arg("adt_zzrq")),
                      any_of({eq(col("fpbz"), arg("as_fpbz")), eq(arg("as_fpbz"), lit("9"))})});
    return d;
}

// The grid's columns reuse invoice column names for the day, the count and the sums.
Definition grid() {
    Definition d;
    d.name = std::string(stats_grid_name);
    d.style = Style::Grid;
    d.table = "BDVORELTYFP";
    d.bands = {.header = 88, .detail = 76, .summary = 84};

    auto heading = [&](std::string name, std::string text, Geometry geom, Band band = Band::Header) {
        TextObject t{.name = std::move(name), .text = std::move(text)};
        t.geom = geom;
        t.border = band == Band::Header ? border::raised : border::none;
        t.align = Align::Center;
        t.transparent = band != Band::Header;
        t.background = kButtonFace;
        t.band = band;
        d.texts.push_back(std::move(t));
    };

    ComputedField number{.name = "compute_1", .expr = getrow(), .format = "[GENERAL]"};
    number.geom = {9, 4, 200, 64};
    number.align = Align::Center;
    d.computes.push_back(std::move(number));
    heading("t_1", "序号", {9, 4, 200, 76});

    struct ColumnRow {
        const char* name;
        ColumnType type;
        const char* format;
        const char* heading;
        int x, width;
        const char* total;
        const char* total_format;
    };
    const ColumnRow column_rows[] = {
        {"sfzhm", ColumnType::chars(20), "[general]", "开票日期", 218, 380, nullptr, nullptr},
        {"zzssl", ColumnType::decimal(5), "###,##0", "发票数量", 607, 330, "compute_2", "#,###,###,##0"},
        {"jshj", ColumnType::decimal(2), kMoney.c_str(), "价税合计", 946, 560, "compute_3", kMoney.c_str()},
        {"zzsse", ColumnType::decimal(2), kMoney.c_str(), "增值税税额", 1515, 560, "compute_4", kMoney.c_str()},
        {"cjfy", ColumnType::decimal(2), kMoney.c_str(), "不含税价", 2084, 560, "compute_5", kMoney.c_str()},
    };
    for (const ColumnRow& s : column_rows) {
        Column c{.name = s.name, .type = s.type, .format = s.format};
        c.geom = {s.x, 4, s.width, 64};
        c.align = s.total ? Align::Right : Align::Center;
        d.columns.push_back(std::move(c));
        heading(std::string(s.name) + "_t", s.heading, {s.x, 4, s.width, 76});
        if (!s.total) continue;
        ComputedField total{.name = s.total, .expr = sum(s.name), .type = s.type, .format = s.total_format};
        total.geom = {s.x, 8, s.width, 64};
        total.align = Align::Right;
        total.band = Band::Summary;
        d.computes.push_back(std::move(total));
    }
    heading("t_2", "合计：", {218, 8, 380, 64}, Band::Summary);
    return d;
}

}  // namespace

std::vector<Definition> stats_definitions() { return {worker(), grid()}; }

std::string register_stats() {
    std::string refused;
    for (Definition& d : stats_definitions()) {
        const std::string name = d.name;
        const std::string error = registry().add(std::move(d));
        if (!error.empty()) refused += name + ": " + error + "\n";
    }
    rt::ui::windows().add(w_vorel_kprqtj::class_name_text,
                          [] { return std::make_unique<w_vorel_kprqtj>(); });
    rt::print::install_print_handler();
    return refused;
}

}  // namespace queries

namespace {

void stop(const char* text) { rt::ui::MessageBox("错误信息", text, Icon::Stop, Buttons::OK, 1); }
void notice(const char* text) { rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::OK, 1); }

// The host's please-wait window around a long step; nothing when the host has none.
class PleaseWait {
public:
    PleaseWait() : m_window(rt::ui::Open("w_public_show")) {}
    ~PleaseWait() {
        if (m_window && m_window->is_open()) m_window->Close();
    }
    PleaseWait(const PleaseWait&) = delete;
    PleaseWait& operator=(const PleaseWait&) = delete;

private:
    rt::ui::Window* m_window;
};

// One line of the statistics: the records of one day and the exact sums of their amounts.
struct DayLine {
    long count = 0;
    rt::Decimal jshj, zzsse, cjfy;
};

// An amount added exactly, a null adding nothing.
void add(rt::Decimal& sum, const rt::Value& v) {
    if (!v.is_null()) sum = sum + v.decimal();
}

// The worker's rows summed by their stored issue day, in day order (the text orders as the
// days do). Consecutive rows of one day, as the index delivers them, cost no lookup.
std::map<std::string, DayLine> sum_by_day(const rt::DataWindow& worker) {
    // The worker's columns by name, looked up once (value_at counts them from 1).
    const rt::dw::Definition& d = *worker.definition();
    auto place = [&](const char* name) { return d.column_index(name) + 1; };
    const int jshj = place("jshj"), zzsse = place("zzsse"), cjfy = place("cjfy"), kprq = place("kprq");
    std::map<std::string, DayLine> days;
    DayLine* line = nullptr;
    const std::string* key = nullptr;
    for (long r = 1, n = worker.RowCount(); r <= n; ++r) {
        const rt::Value& day = worker.value_at(r, kprq);
        if (!day.is_text()) continue;  // a null or a number: no text range lets one through
        if (!key || *key != day.text()) {
            auto it = days.try_emplace(day.text()).first;
            key = &it->first;
            line = &it->second;
        }
        ++line->count;
        add(line->jshj, worker.value_at(r, jshj));
        add(line->zzsse, worker.value_at(r, zzsse));
        add(line->cjfy, worker.value_at(r, cjfy));
    }
    return days;
}

// The day a stored issue date counts on: only a day's midnight in the stored form
// "YYYY-MM-DD 00:00:00.000000", character for character, as an equality with the day's
// midnight matches it. A time of day, another form or an impossible date counts on no day.
std::optional<rt::DateTime> issue_day(const std::string& stored) {
    const std::optional<rt::DateTime> d = rt::DateTime::parse(stored);
    if (!d || d->date() != *d || d->db_text() != stored) return std::nullopt;
    return d;
}

}  // namespace

w_vorel_kprqtj::w_vorel_kprqtj()
    : rt::ui::Window(class_name_text),
      rb_fpbz3(*this, "rb_fpbz3"),
      dw_fpje(*this, "dw_fpje"),
      st_3(*this, "st_3"),
      cb_exit(*this, "cb_exit"),
      cb_tj(*this, "cb_tj"),
      cb_print(*this, "cb_print"),
      dw_show(*this, "dw_show"),
      rb_fpbz4(*this, "rb_fpbz4"),
      rb_fpbz2(*this, "rb_fpbz2"),
      rb_fpbz1(*this, "rb_fpbz1"),
      em_zzrq(*this, "em_zzrq"),
      st_2(*this, "st_2"),
      em_qsrq(*this, "em_qsrq"),
      st_1(*this, "st_1"),
      gb_1(*this, "gb_1") {
    set_title("日期统计");
    set_control_menu(true);
    set_geometry(0, 0, 3200, 2100);

    // Top band: the two dates, then the framed categories.
    st_1.set_text("开票起始日期：");
    st_1.set_geometry(60, 70, 450, 72);
    em_qsrq.set_mask("yyyy-mm-dd");
    em_qsrq.set_geometry(520, 56, 420, 88);
    em_qsrq.set_tab_order(10);
    st_2.set_text("开票终止日期：");
    st_2.set_geometry(60, 190, 450, 72);
    em_zzrq.set_mask("yyyy-mm-dd");
    em_zzrq.set_geometry(520, 176, 420, 88);
    em_zzrq.set_tab_order(20);
    gb_1.set_geometry(1050, 20, 2080, 260);
    const std::pair<rt::ui::RadioButton*, const char*> radios[] = {
        {&rb_fpbz1, "正常发票"}, {&rb_fpbz2, "作废发票"}, {&rb_fpbz3, "负数发票"}, {&rb_fpbz4, "全部发票"}};
    int x = 1110, tab = 30;
    for (auto [rb, text] : radios) {
        rb->set_text(text);
        rb->set_geometry(x, 120, 450, 72);
        rb->set_tab_order(tab);
        x += 500, tab += 10;
    }
    rb_fpbz4.set_checked(true);

    // The grid with its caption at the left edge; the worker out of sight.
    st_3.set_text("统计结果");
    st_3.set_geometry(20, 320, 80, 1500);
    dw_show.set_geometry(110, 320, 3020, 1500);
    dw_show.set_tab_order(70);
    dw_show.SetDataObject(queries::stats_grid_name);
    dw_fpje.set_geometry(2900, 1900, 100, 60);
    dw_fpje.set_visible(false);
    dw_fpje.SetDataObject(queries::stats_worker_name);

    const std::pair<rt::ui::Button*, const char*> buttons[] = {
        {&cb_tj, "统计[&T]"}, {&cb_print, "打印[&P]"}, {&cb_exit, "退出[&X]"}};
    x = 1880, tab = 80;
    for (auto [b, text] : buttons) {
        b->set_text(text);
        b->set_geometry(x, 1870, 340, 96);
        b->set_tab_order(tab);
        x += 420, tab += 10;
    }

    cb_tj.clicked = [this] { cb_tj_clicked(); };
    cb_print.clicked = [this] { cb_print_clicked(); };
    cb_exit.clicked = [this] { cb_exit_clicked(); };
    for (rt::ui::EditMask* em : {&em_qsrq, &em_zzrq}) em->getfocus = [em] { em->select_all(); };

    // header_sort: the state starts with nothing pressed and an ascending sort.
    dw_show.constructor = [this] {
        is_clickedtitle = "";
        ii_sorttype = 1;
    };
    dw_show.clicked = [this](int, int, long row, const std::string& object) { return dw_show_clicked(row, object); };
    dw_show.ue_lbuttonup = [this](int, int) { dw_show_ue_buttonup(); };
    dw_show.ue_mousemove = [this](rt::ui::Control& c) { issuing::tooltip_relay(iuo_tooltip, c); };
    dw_show.dberror = [](int, const std::string&, const std::string&, rt::Buffer, long) { return 1; };
}

void w_vorel_kprqtj::open() {
    SetRedraw(false);
    if (!rt::ui::place_window_or_report(*this)) return;

    rt::Transaction& sqlca = host::sqlca();
    dw_show.SetTransObject(sqlca);
    dw_fpje.SetTransObject(sqlca);

    // No control carries a tag: every tip is empty.
    for (rt::ui::Control* c : std::initializer_list<rt::ui::Control*>{
             &dw_show, &em_qsrq, &em_zzrq, &rb_fpbz1, &rb_fpbz2, &rb_fpbz3, &rb_fpbz4, &cb_tj, &cb_exit})
        iuo_tooltip.of_addtool(*c, c->tag(), 0);

    const rt::DateTime today = rt::DateTime::today();
    em_qsrq.set_text(today.first_of_month().date_text());
    em_zzrq.set_text(today.date_text());
    rb_fpbz1.set_checked(false);
    rb_fpbz2.set_checked(false);
    rb_fpbz3.set_checked(false);
    rb_fpbz4.set_checked(true);
}

int w_vorel_kprqtj::closequery() { return rt::ui::exit_question(host::g().gb_exit); }

std::optional<std::string> w_vorel_kprqtj::category() const {
    if (rb_fpbz1.checked()) return "0";
    if (rb_fpbz2.checked()) return "1";
    if (rb_fpbz3.checked()) return "2";
    if (rb_fpbz4.checked()) return "9";
    return std::nullopt;
}

void w_vorel_kprqtj::cb_tj_clicked() {
    const std::string ls_qsrq = em_qsrq.text();
    const std::optional<rt::DateTime> first = rt::DateTime::parse_date(ls_qsrq);
    if (!first) {
        stop("请正确填写起始日期！");
        em_qsrq.SetFocus();
        return;
    }
    const std::string ls_zzrq = em_zzrq.text();
    const std::optional<rt::DateTime> last = rt::DateTime::parse_date(ls_zzrq);
    if (!last) {
        stop("请正确填写终止日期！");
        em_zzrq.SetFocus();
        return;
    }
    // Both texts have the mask's fixed form, so their text order is the date order.
    if (ls_qsrq > ls_zzrq) {
        stop("起始日期不应该大于终止日期！");
        em_qsrq.SetFocus();
        return;
    }
    const std::optional<std::string> ls_fpbz = category();
    if (!ls_fpbz) {
        stop("请选择发票类别！");
        return;
    }

    bool lb_show = true;  // nothing found yet
    dw_show.AcceptText();
    dw_fpje.AcceptText();
    dw_show.Reset();
    long ll_rowfpje;
    {
        PleaseWait wait;
        // One retrieval for the whole range, the days' lines built from it in day order.
        dw_fpje.SetRedraw(false);
        dw_fpje.Reset();
        ll_rowfpje = dw_fpje.Retrieve(*first, *last, *ls_fpbz);
        dw_fpje.SetRedraw(true);
        if (ll_rowfpje > 0) {
            dw_show.SetRedraw(false);
            for (const auto& [stored, line] : sum_by_day(dw_fpje)) {
                const std::optional<rt::DateTime> day = issue_day(stored);
                if (!day) continue;
                lb_show = false;
                const long row = dw_show.InsertRow(0);
                dw_show.SetItem(row, "sfzhm", rt::Value(day->date_text()));
                dw_show.SetItem(row, "zzssl", rt::Value(line.count));
                dw_show.SetItem(row, "jshj", rt::Value(line.jshj));
                dw_show.SetItem(row, "zzsse", rt::Value(line.zzsse));
                dw_show.SetItem(row, "cjfy", rt::Value(line.cjfy));
            }
            dw_show.SetRedraw(true);
            dw_fpje.Reset();  // the records are summed: free them
        }
    }
    // A failed retrieval has already said so (the runtime's database error box) and found
    // nothing: the grid stays empty without claiming that no record exists.
    if (lb_show && ll_rowfpje >= 0) notice("没有找到符合条件的数据！");
    em_qsrq.SetFocus();
}

void w_vorel_kprqtj::cb_print_clicked() {
    if (rt::ui::MessageBox("提示信息", "是否打印？", Icon::Question, Buttons::YesNo, 2) != rt::ui::answer::yes)
        return;
    if (host::f_printer_setup(dw_show, true) == 0) return;
    notice(dw_show.Print() == 1 ? "数据打印成功！" : "数据打印失败！");
}

int w_vorel_kprqtj::dw_show_clicked(long row, const std::string& object) {
    if (row >= 1) return 1;
    is_clickedtitle = object;
    dw_show.Modify(is_clickedtitle + ".Border=5");
    return 0;
}

void w_vorel_kprqtj::dw_show_ue_buttonup() {
    if (is_clickedtitle.empty()) return;
    PleaseWait wait;
    // The heading's name less its "_t" names the column; t_1 and t_2 give "t", no column, which
    // the grid refuses and keeps its order.
    const std::string column = is_clickedtitle.size() > 2 ? is_clickedtitle.substr(0, is_clickedtitle.size() - 2) : "";
    const std::string criteria = column + (ii_sorttype == 1 ? " A" : " D");
    ii_sorttype = ii_sorttype + 1 > 2 ? 1 : ii_sorttype + 1;
    dw_show.SetSort(criteria);
    dw_show.Sort();
    dw_show.Modify(is_clickedtitle + ".Border=6");
    is_clickedtitle = "";
}
