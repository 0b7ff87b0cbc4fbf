// bench_large: the single-invoice actions and the one-year reports on a database file with
// many invoices (made by make_invoice_db), each as the window that owns it runs it: its data
// window definition retrieved with the arguments it passes, or its own statement, or the
// window itself driven on a headless desktop.
//
//   VOREL_LARGE_DB=/path/inv1m.db bench_large [benchmark options]
//
// The file is used in place (WAL, synchronous FULL, as the system opens it): the issuing case
// stores real invoices on the range in use. Figures are absolute times of this machine; the
// bounds are 0.1 s for a single-invoice action and 1 s for a report of one year.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "bench/stats/invoices.h"
#include "common_info/tarnwick.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "issuing/number_range.h"
#include "list_export/w_vorel_list.h"
#include "list_export/w_vorel_sjjh.h"
#include "queries/detail_window.h"
#include "queries/query_zhcx.h"
#include "queries/quillon.h"
#include "queries/stats_window.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace {

using rt::Value;

struct Env {
    rt::ui::HeadlessDesktop desk;
    long invoices = 0;
    std::filesystem::path out;  // where the list and the backup are written

    Env() {
        const char* path = std::getenv("VOREL_LARGE_DB");
        if (!path) throw std::runtime_error("set VOREL_LARGE_DB to a file made by make_invoice_db");
        std::string error;
        // The first opening of a database without the indexes builds them: its time is shown.
        const auto start = std::chrono::steady_clock::now();
        if (!host::open_database(path, &error)) throw std::runtime_error(error);
        std::fprintf(stderr, "opened %s in %.2f s\n", path,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rt::ui::install_desktop(&desk);
        bellhaven_register();
        quillon_register();
        tarnwick_register();
        host::Globals& g = host::g();
        g.gb_exit = false;
        g.gs_yh_mc = "王开票";
        if (host::load_seller(&error) != host::Load::Loaded || host::load_current_range(&error) != host::Load::Loaded)
            throw std::runtime_error("seller or range: " + error);
        // The generated invoices: those not issued on the range in use by earlier runs.
        Value n;
        if (host::sqlca().select_into("SELECT COUNT(*) FROM BDVORELTYFP WHERE jddm <> ?", {*g.gs_jddm}, {&n}) !=
            rt::sql_ok)
            throw std::runtime_error(host::sqlca().sql_err_text());
        invoices = long(n.to_integer());
        out = std::filesystem::temp_directory_path() / "vorel_bench_large";
        std::filesystem::create_directories(out);
    }
};

Env& env() {
    static Env e;
    return e;
}

// The n-th of a spread of stored invoices, different at every call.
struct Pick {
    long k = 0;
    long next() { return (k++ * 7919 + 4999) % env().invoices; }
};

// A negative invoice's original: every 50th generated invoice is reversed by the next.
long reversed_original(Pick& p) { return p.next() / 50 * 50 + 48; }

rt::DataWindow& bound(const std::string_view definition) {
    static std::map<std::string, std::unique_ptr<rt::DataWindow>, std::less<>> windows;
    auto& w = windows[std::string(definition)];
    if (!w) {
        w = std::make_unique<rt::DataWindow>("dw_bench");
        w->SetDataObject(definition);
        w->SetTransObject(host::sqlca());
    }
    return *w;
}

void expect_rows(benchmark::State& state, long got, long at_least) {
    if (got < at_least) state.SkipWithError("the action found fewer rows than it should");
}

// ---- Single-invoice actions ---------------------------------------------------------------

// The issuing window's store: the invoice row through its definition and the range row
// advanced, committed together.
void BM_IssueStore(benchmark::State& state) {
    env();
    rt::DataWindow& dw = bound("d_vorel_fpkj");
    for (auto _ : state) {
        host::Globals& g = host::g();
        dw.Reset();
        const long row = dw.InsertRow(0);
        const rt::DateTime now = rt::DateTime::now();
        const std::pair<const char*, Value> items[] = {
            {"jddm", *g.gs_jddm}, {"jdhm", *g.gs_jdhm}, {"kprq", now.date()}, {"kpsj", now},
            {"ghdw", "张伟汽车服务有限公司"}, {"sfzhm", "110101000000123456"}, {"cpxh", "大众牌SVW0001"},
            {"cjfy", rt::Decimal(10000000, 2)}, {"zzssl", rt::Decimal(13, 2)}, {"zzsse", rt::Decimal(1300000, 2)},
            {"jshj", rt::Decimal(11300000, 2)}, {"kpr", "王开票"}, {"fpbz", "0"}};
        for (const auto& [column, value] : items) dw.SetItem(row, column, value);
        if (!issuing::store_and_advance(host::sqlca(), *g.gs_jddm, *g.gs_jdhm,
                                        [&] { return dw.Update(true, false) == 1; })) {
            state.SkipWithError(("store: " + host::sqlca().sql_err_text()).c_str());
            break;
        }
        dw.ResetUpdate();
    }
}
BENCHMARK(BM_IssueStore)->Unit(benchmark::kMillisecond)->Iterations(50);

// The negative-invoice window's query: the original by its code and number, then the check
// whether it was already reversed.
void BM_NegativeQuery(benchmark::State& state) {
    Pick p;
    rt::DataWindow& dw = bound("d_vorel_fptp");
    for (auto _ : state) {
        const long n = reversed_original(p);
        const long found = dw.Retrieve(bench_invoices::code_of(n), bench_invoices::number_of(n));
        Value reversals;
        host::sqlca().select_into("SELECT count(*) FROM BDVORELTYFP WHERE fpbz = '2' AND tpdm = ? AND tphm = ?",
                                  {bench_invoices::code_of(n), bench_invoices::number_of(n)}, {&reversals});
        expect_rows(state, found + reversals.to_integer(), 2);
    }
}
BENCHMARK(BM_NegativeQuery)->Unit(benchmark::kMillisecond)->Iterations(200);

// Its check again at the print: the original's flag, then the reversal count.
void BM_NegativePrintCheck(benchmark::State& state) {
    Pick p;
    for (auto _ : state) {
        const long n = reversed_original(p);
        Value flag, reversals;
        host::sqlca().select_into("SELECT fpbz FROM BDVORELTYFP WHERE jddm = ? AND jdhm = ?",
                                  {bench_invoices::code_of(n), bench_invoices::number_of(n)}, {&flag});
        host::sqlca().select_into("SELECT count(*) FROM BDVORELTYFP WHERE fpbz = '2' AND tpdm = ? AND tphm = ?",
                                  {bench_invoices::code_of(n), bench_invoices::number_of(n)}, {&reversals});
        expect_rows(state, reversals.to_integer(), 1);
    }
}
BENCHMARK(BM_NegativePrintCheck)->Unit(benchmark::kMillisecond)->Iterations(200);

// One stored invoice by code and number, as each window retrieves it: voiding an issued
// invoice, the detail window (and its reprint) and the code query.
void BM_ByCodeAndNumber(benchmark::State& state, const char* definition) {
    Pick p;
    rt::DataWindow& dw = bound(definition);
    for (auto _ : state) {
        const long n = p.next();
        expect_rows(state, dw.Retrieve(bench_invoices::code_of(n), bench_invoices::number_of(n)), 1);
    }
}
BENCHMARK_CAPTURE(BM_ByCodeAndNumber, void_lookup, "d_vorel_fpsjzf")->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(BM_ByCodeAndNumber, detail, "d_vorel_cxfpmx")->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(BM_ByCodeAndNumber, code_query, "d_vorel_fpdmcx")->Unit(benchmark::kMillisecond)->Iterations(200);

// The date query of one day.
void BM_DayQuery(benchmark::State& state) {
    Pick p;
    rt::DataWindow& dw = bound("d_vorel_kprqcx");
    const rt::DateTime first = *rt::DateTime::make(2015, 1, 1);
    for (auto _ : state) {
        const rt::DateTime day = first.add_days(int(p.next() % 3653));
        expect_rows(state, dw.Retrieve(day, day.end_of_day()), 1);
    }
    state.counters["rows"] = double(dw.RowCount());
}
BENCHMARK(BM_DayQuery)->Unit(benchmark::kMillisecond)->Iterations(50);

// The combined query of one day, the other criteria at their defaults (the issuer: the
// logged-in user).
void BM_CombinedQueryDay(benchmark::State& state) {
    Pick p;
    rt::DataWindow& dw = bound("d_vorel_zhcx");
    const rt::DateTime first = *rt::DateTime::make(2015, 1, 1);
    for (auto _ : state) {
        queries::ZhcxForm form;
        form.kprq = form.kpsj = first.add_days(int(p.next() % 3653));
        form.fpbz = "9";
        const auto c = queries::zhcx_criteria(form, host::g().gs_yh_mc);
        if (!std::holds_alternative<queries::ZhcxCriteria>(c)) {
            state.SkipWithError("criteria refused");
            break;
        }
        expect_rows(state, dw.Retrieve(std::get<queries::ZhcxCriteria>(c).arguments()), 1);
    }
    state.counters["rows"] = double(dw.RowCount());
}
BENCHMARK(BM_CombinedQueryDay)->Unit(benchmark::kMillisecond)->Iterations(50);

// The issuer query: every invoice whose issuer name holds the text, for an issuer of a third
// of the table and for a name no invoice has (the scan alone).
void BM_IssuerQuery(benchmark::State& state, const char* pattern, long at_least) {
    rt::DataWindow& dw = bound("d_vorel_kprcx");
    for (auto _ : state) expect_rows(state, dw.Retrieve(pattern), at_least);
    state.counters["rows"] = double(dw.RowCount());
}
BENCHMARK_CAPTURE(BM_IssuerQuery, issuer, "%王开票%", 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_IssuerQuery, nobody, "%无此人%", 0)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Reports ---------------------------------------------------------------------------------

// The statistics window's button over one year or one month of every category.
void BM_Statistics(benchmark::State& state) {
    env();
    auto* w = dynamic_cast<w_vorel_kprqtj*>(rt::ui::Open(w_vorel_kprqtj::class_name_text));
    const long months = state.range(0);
    w->em_qsrq.set_text(months == 120 ? "2015-01-01" : "2024-01-01");
    w->em_zzrq.set_text(months == 1 ? "2024-01-31" : "2024-12-31");
    for (auto _ : state) {
        w->cb_tj.click();
        env().desk.clear_lines();
    }
    state.counters["days"] = double(w->dw_show.RowCount());
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
    if (w->dw_show.RowCount() < 28) state.SkipWithError("the statistics found too few days");
    w->Close();
}
BENCHMARK(BM_Statistics)->ArgName("months")->Arg(1)->Arg(12)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(5);

// The monthly list window: the query of a month and the export of its list and CRC files.
void BM_MonthlyList(benchmark::State& state) {
    env();
    auto* w = dynamic_cast<list_export::w_vorel_list*>(rt::ui::Open("w_vorel_list"));
    w->em_date.set_text("2024-06");
    w->sle_path.set_text(env().out.string());
    rt::ui::HeadlessDesktop& desk = env().desk;
    for (auto _ : state) {
        desk.queue_answer(rt::ui::Answer::Yes);
        w->cb_query.click();
        desk.queue_answer(rt::ui::Answer::Yes);
        w->cb_yield.click();
        desk.clear_lines();
        desk.clear_queues();
    }
    state.counters["rows"] = double(w->dw_show.RowCount());
    if (w->dw_show.RowCount() < 1000) state.SkipWithError("the list found too few invoices");
    w->Close();
}
BENCHMARK(BM_MonthlyList)->Unit(benchmark::kMillisecond)->Iterations(5);

// The backup window: the query of one year, then its backup file.
void BM_BackupYear(benchmark::State& state) {
    env();
    auto* w = dynamic_cast<list_export::w_vorel_sjjh*>(rt::ui::Open("w_vorel_sjjh"));
    rt::ui::HeadlessDesktop& desk = env().desk;
    const long row = w->dw_query.GetRow();
    w->dw_query.SetItem(row, "kprq", Value(*rt::DateTime::make(2024, 1, 1)));
    w->dw_query.SetItem(row, "kpsj", Value(*rt::DateTime::make(2024, 12, 31)));
    w->dw_query.SetItem(row, "fpbz", Value("9"));
    for (const char* column : {"jddm", "jdhm", "jqbh"}) w->dw_query.SetItem(row, column, Value(""));  // every code
    const bool export_too = state.range(0) == 1;
    for (auto _ : state) {
        w->cb_query.click();
        if (export_too) {
            desk.queue_answer(rt::ui::Answer::Yes);
            desk.queue_folder(env().out.string());
            w->cb_export.click();
        }
        desk.clear_lines();
        desk.clear_queues();
    }
    state.counters["rows"] = double(w->dw_show.RowCount());
    if (w->dw_show.RowCount() < 1000 || (export_too && !std::filesystem::exists(env().out / "fp_bfhf.txt")))
        state.SkipWithError("the backup found too few invoices or wrote no file");
    w->Close();
}
BENCHMARK(BM_BackupYear)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
