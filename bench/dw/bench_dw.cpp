// bench_dw: the data-window engine against the raw engine doing the same work, in one run.
//
//   BM_RetrieveRaw / BM_RetrieveDw   100,000 rows of the 39-column invoice table into memory:
//                                    a prepared SELECT stepped by hand vs Retrieve() of a grid
//   BM_InsertRaw   / BM_UpdateDw     100,000 new rows in one transaction: a prepared INSERT
//                                    bound by hand vs Update() of new rows, then COMMIT
//   BM_SortTextStd / BM_SortTextDw   100,000 rows by a text column: std::stable_sort of the
//                                    keys vs SetSort()/Sort()
//   BM_SortDecimalStd / BM_SortDecimalDw   the same by a decimal column
//
// Both sides share one in-memory SQLite database with the system's schema (so the width
// checks of the table apply to both). ratios.py in this folder reads the JSON output.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "schema/schema.h"
#include "bench/common/invoice_grid.h"
#include "bench/common/invoices.h"

namespace {

using namespace bench;
using rt::DateTime;
using rt::Decimal;
using rt::Value;
namespace dw = rt::dw;

constexpr long kRows = 100'000;
using Rows = std::vector<std::vector<Value>>;

// ---- Test data ----------------------------------------------------------------------------------

Rows make_rows() {
    InvoiceMaker maker;
    Rows rows;
    rows.reserve(kRows);
    for (long i = 0; i < kRows; ++i) rows.push_back(maker.next());
    return rows;
}

Rows raw_rows() {
    InvoiceMaker maker;
    Rows rows;
    rows.reserve(kRows);
    for (long i = 0; i < kRows; ++i) rows.push_back(raw_form(maker.next()));
    return rows;
}

std::string select_sql() { return "SELECT " + column_list() + " FROM BDVORELTYFP"; }

void raw_insert(sqlite3* db, sqlite3_stmt* st, const Rows& rows) {
    exec(db, "BEGIN IMMEDIATE");
    for (const auto& r : rows) {
        raw_bind(st, r);
        raw_step(db, st);
    }
    exec(db, "COMMIT");
}

Rows raw_retrieve(sqlite3_stmt* st) {
    Rows rows;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<Value> r;
        r.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL: r.emplace_back(); break;
            case SQLITE_INTEGER: r.emplace_back(static_cast<long long>(sqlite3_column_int64(st, i))); break;
            case SQLITE_FLOAT: r.emplace_back(sqlite3_column_double(st, i)); break;
            default:
                r.emplace_back(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                std::size_t(sqlite3_column_bytes(st, i))));
            }
        }
        rows.push_back(std::move(r));
    }
    sqlite3_reset(st);
    return rows;
}

// ---- Shared state -------------------------------------------------------------------------------

// The two databases; the rows for the insert benchmarks are made when first asked for, so that
// a run of the retrieve benchmarks alone holds no more than the database and the rows read.
struct Env {
    rt::Transaction full;   // holds the 100,000 invoices
    rt::Transaction empty;  // the same schema, emptied after each insert run

    Env() {
        register_invoice_grid();
        for (rt::Transaction* t : {&full, &empty}) {
            std::string error;
            if (!t->connect(":memory:") || !schema::create_or_check(*t, &error))
                throw std::runtime_error("database: " + error + t->sql_err_text());
        }
        sqlite3* db = full.native_handle();
        sqlite3_stmt* ins = prepare(db, insert_sql());
        InvoiceMaker maker;
        exec(db, "BEGIN IMMEDIATE");
        for (long i = 0; i < kRows; ++i) {
            std::vector<Value> r = raw_form(maker.next());
            raw_bind(ins, r);
            raw_step(db, ins);
        }
        exec(db, "COMMIT");
        sqlite3_finalize(ins);
        empty.set_autocommit(false);
    }

    const Rows& rows() {
        if (m_rows.empty()) m_rows = make_rows();
        return m_rows;
    }
    const Rows& raw() {
        if (m_raw.empty()) m_raw = raw_rows();
        return m_raw;
    }

private:
    Rows m_rows;
    Rows m_raw;
};

Env& env() {
    static Env e;
    return e;
}

std::size_t heap_in_use() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void report_memory(benchmark::State& state, std::size_t before, std::size_t after) {
    state.counters["heap_MB"] = double(after > before ? after - before : 0) / (1024.0 * 1024.0);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
}

// ---- Retrieve -----------------------------------------------------------------------------------

void BM_RetrieveRaw(benchmark::State& state) {
    Env& e = env();
    sqlite3_stmt* st = prepare(e.full.native_handle(), select_sql());
    for (auto _ : state) {
        Rows rows = raw_retrieve(st);
        if (long(rows.size()) != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    std::size_t before = heap_in_use();
    Rows kept = raw_retrieve(st);
    report_memory(state, before, heap_in_use());
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RetrieveRaw)->Unit(benchmark::kMillisecond);

void BM_RetrieveDw(benchmark::State& state) {
    Env& e = env();
    rt::DataWindow w("dw_show");
    w.SetTransObject(e.full);
    w.SetDataObject("d_bench_invoice");
    for (auto _ : state) {
        if (w.Retrieve() != kRows) state.SkipWithError("wrong row count");
    }
    w.Reset();
    std::size_t before = heap_in_use();
    w.Retrieve();
    report_memory(state, before, heap_in_use());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RetrieveDw)->Unit(benchmark::kMillisecond);

// ---- Insert -------------------------------------------------------------------------------------

void BM_InsertRaw(benchmark::State& state) {
    Env& e = env();
    sqlite3* db = e.empty.native_handle();
    e.empty.set_autocommit(true);
    sqlite3_stmt* st = prepare(db, insert_sql());
    const Rows& rows = e.raw();  // made before the timing starts
    for (auto _ : state) {
        raw_insert(db, st, rows);
        state.PauseTiming();
        exec(db, "DELETE FROM BDVORELTYFP");
        state.ResumeTiming();
    }
    sqlite3_finalize(st);
    e.empty.set_autocommit(false);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMillisecond);

void BM_UpdateDw(benchmark::State& state) {
    Env& e = env();
    rt::DataWindow w("dw_show");
    w.SetTransObject(e.empty);
    w.SetDataObject("d_bench_invoice");
    const Rows& rows = e.rows();
    for (auto _ : state) {
        state.PauseTiming();
        w.Reset();
        for (const auto& r : rows) w.append_row(r, rt::ItemStatus::NewModified);
        state.ResumeTiming();
        if (w.Update() != 1 || e.empty.commit() != 0) {
            state.SkipWithError(e.empty.sql_err_text().c_str());
            break;
        }
        state.PauseTiming();
        e.empty.execute("DELETE FROM BDVORELTYFP");
        e.empty.commit();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_UpdateDw)->Unit(benchmark::kMillisecond);

// ---- Sort ---------------------------------------------------------------------------------------

// The rows of the table in their stored order, and the data window holding them.
struct SortFixture {
    rt::DataWindow w{"dw_sort"};
    SortFixture() {
        w.SetTransObject(env().full);
        w.SetDataObject("d_bench_invoice");
        if (w.Retrieve() != kRows) throw std::runtime_error("retrieve for the sort failed");
    }
    // Back to the stored order (the key order) before each timed sort.
    void restore() {
        w.SetSort("jddm A, jdhm A");
        w.Sort();
    }
};

template <class Key, class Get>
void sort_std(benchmark::State& state, Get get) {
    SortFixture f;
    std::vector<Key> keys;
    keys.reserve(kRows);
    for (long r = 1; r <= kRows; ++r) keys.push_back(get(f.w, r));
    std::vector<Key> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = keys;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void sort_dw(benchmark::State& state, const char* criteria) {
    SortFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.restore();
        state.ResumeTiming();
        if (f.w.SetSort(criteria) != 1 || f.w.Sort() != 1) state.SkipWithError("sort refused");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SortTextStd(benchmark::State& state) {
    const int col = column_of("ghdw") + 1;
    sort_std<std::string>(state, [col](const rt::DataWindow& w, long r) {
        return w.value_at(r, col).to_text();
    });
}
BENCHMARK(BM_SortTextStd)->Unit(benchmark::kMillisecond);

void BM_SortTextDw(benchmark::State& state) { sort_dw(state, "ghdw A"); }
BENCHMARK(BM_SortTextDw)->Unit(benchmark::kMillisecond);

void BM_SortDecimalStd(benchmark::State& state) {
    const int col = column_of("jshj") + 1;
    sort_std<Decimal>(state, [col](const rt::DataWindow& w, long r) {
        return w.value_at(r, col).decimal();
    });
}
BENCHMARK(BM_SortDecimalStd)->Unit(benchmark::kMillisecond);

void BM_SortDecimalDw(benchmark::State& state) { sort_dw(state, "jshj A"); }
BENCHMARK(BM_SortDecimalDw)->Unit(benchmark::kMillisecond);

}  // namespace

// Each case runs for at least two seconds unless the command line says otherwise (a time set
// per benchmark would become part of its name, and the names are what the ratios are read by).
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string min_time = "--benchmark_min_time=2";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string_view(argv[i]).starts_with("--benchmark_min_time");
    if (!given) args.insert(args.begin() + 1, min_time.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
