// bench_stats: the daily statistics of ten years over 20,000 invoices, against the raw engine's
// one grouped SELECT over the same range, in one run.
//
//   BM_GroupedSelect  the day, the count and the three sums of every day of the range: one
//                     prepared GROUP BY stepped by hand (binary sums, nothing built from them)
//   BM_StatsWindow    the statistics button of w_vorel_kprqtj over the same range and category:
//                     its one retrieval, the exact decimal sums and the grid's lines
//
// Both read one in-memory database with the system's schema and indexes. ratios.py in this
// folder reads the JSON output.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "bench/stats/invoices.h"
#include "host/globals.h"
#include "host/session.h"
#include "queries/stats_window.h"
#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"

namespace {

constexpr long kInvoices = 20'000;
const char* const kFirst = "2015-01-01";
const char* const kLast = "2024-12-31";
constexpr int kDays = 3653;

struct Env {
    rt::ui::HeadlessDesktop desk;
    w_vorel_kprqtj* window = nullptr;

    Env() {
        std::string error;
        if (!host::open_database(":memory:", &error)) throw std::runtime_error("database: " + error);
        if (!bench_invoices::fill(host::sqlca(), kInvoices, *rt::DateTime::parse_date(kFirst), kDays, &error))
            throw std::runtime_error("invoices: " + error);
        rt::ui::install_desktop(&desk);
        host::g().gb_exit = false;
        if (std::string refused = queries::register_stats(); !refused.empty()) throw std::runtime_error(refused);
        window = dynamic_cast<w_vorel_kprqtj*>(rt::ui::Open(w_vorel_kprqtj::class_name_text));
        if (!window) throw std::runtime_error("the statistics window did not open");
        window->em_qsrq.set_text(kFirst);
        window->em_zzrq.set_text(kLast);
        window->rb_fpbz4.click();
    }
};

Env& env() {
    static Env e;
    return e;
}

void BM_GroupedSelect(benchmark::State& state) {
    sqlite3* db = host::sqlca().native_handle();
    env();
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "SELECT kprq, COUNT(*), SUM(jshj), SUM(zzsse), SUM(cjfy) FROM BDVORELTYFP "
        "WHERE kprq >= ?1 AND kprq <= ?2 AND (fpbz = ?3 OR ?3 = '9') GROUP BY kprq";
    if (sqlite3_prepare_v2(host::sqlca().native_handle(), sql, -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    const std::string first = std::string(kFirst) + " 00:00:00.000000", last = std::string(kLast) + " 00:00:00.000000";
    long days = 0, records = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, first.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, last.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "9", -1, SQLITE_STATIC);
        days = records = 0;
        double sums = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++days;
            records += sqlite3_column_int64(st, 1);
            sums += sqlite3_column_double(st, 2) + sqlite3_column_double(st, 3) + sqlite3_column_double(st, 4);
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sums);
    }
    sqlite3_finalize(st);
    state.counters["days"] = double(days);
    state.counters["records"] = double(records);
}
BENCHMARK(BM_GroupedSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StatsWindow(benchmark::State& state) {
    w_vorel_kprqtj& w = *env().window;
    for (auto _ : state) {
        w.cb_tj.click();
        env().desk.clear_lines();
    }
    // The lines must hold every record of the range, or the figure measures something else.
    long records = 0;
    for (long r = 1; r <= w.dw_show.RowCount(); ++r)
        records += long(w.dw_show.GetItemDecimal(r, "zzssl").value_or(rt::Decimal()).rescaled(0).mantissa());
    if (records != kInvoices) state.SkipWithError("the statistics did not count every invoice");
    state.counters["days"] = double(w.dw_show.RowCount());
    state.counters["records"] = double(records);
}
BENCHMARK(BM_StatsWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
