// bench_restore: the restore of the backup window against the raw engine, in one run.
//
//   BM_InsertRaw  100,000 invoices in one transaction: a prepared INSERT bound by hand per row
//   BM_ImportRaw  the backup file fp_bfhf.txt as the stock sqlite3 shell's .import takes a
//                 tab-separated file: read in blocks, each line cut at its TABs and every field
//                 bound as text to one prepared INSERT, between BEGIN and COMMIT
//   BM_ImportShell the stock sqlite3 shell itself, run on the same file: ".mode tabs" and
//                 ".import" between BEGIN and COMMIT (the process's whole time; it starts in a
//                 few milliseconds)
//   BM_Restore    the same invoices from the same file as the window restores them: the file
//                 read and checked into the grid, then inserted and committed
//
// BM_InsertRaw and BM_Restore insert into an empty table of an in-memory database opened by the
// system. BM_ImportRaw and BM_ImportShell insert into the same table, with the same columns, key
// and indexes, of a plain connection, as the stock shell sees the database. Emptying the tables
// is outside the timing.
//
// Also a driver for the backup's memory, each step a process of its own so that its peak
// resident size is its own:
//   bench_restore --make-db FILE N      a database file holding N invoices
//   bench_restore --backup FILE FOLDER  retrieve every invoice into the window's grid and write
//                                       FOLDER/fp_bfhf.txt; prints the rows and the peak RSS
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/invoices.h"
#include "list_export/list_defs.h"
#include "list_export/list_files.h"
#include "list_export/w_vorel_sjjh.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/dw_io.h"
#include "schema/schema.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

constexpr long kRows = 100'000;

void connect(rt::Transaction& t, const std::string& path) {
    std::string error;
    if (!t.connect(path) || !schema::create_or_check(t, &error))
        throw std::runtime_error("database " + path + ": " + error + t.sql_err_text());
}

void fill(rt::Transaction& t, long n) {
    sqlite3* db = t.native_handle();
    sqlite3_stmt* ins = prepare(db, insert_sql());
    InvoiceMaker maker;
    exec(db, "BEGIN IMMEDIATE");
    for (long i = 0; i < n; ++i) {
        const std::vector<Value> row = raw_form(maker.next());  // bound without a copy
        raw_bind(ins, row);
        raw_step(db, ins);
    }
    exec(db, "COMMIT");
    sqlite3_finalize(ins);
}

double peak_rss_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// The window's grid over every stored invoice, as its query with empty bounds retrieves it.
long retrieve_all(rt::DataWindow& grid, rt::Transaction& t) {
    grid.SetTransObject(t);
    if (grid.SetDataObject("d_vorel_sjjh_show") != 1) throw std::runtime_error("no d_vorel_sjjh_show");
    return grid.Retrieve(*rt::DateTime::make(2000, 1, 1), *rt::DateTime::make(2999, 12, 31),
                         "00000000", "99999999", "00000001", "99999999", "9");
}

void register_definitions() {
    const std::string errors = list_export::register_list_export_definitions();
    if (!errors.empty()) throw std::runtime_error(errors);
}

// A plain in-memory connection with the invoice table and its indexes, as the stock shell would
// open a copy of the database.
sqlite3* open_plain() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw std::runtime_error("cannot open :memory:");
    exec(db, schema::create_sql(invoice_table()).c_str());
    for (const schema::Index& index : schema::indexes()) exec(db, schema::create_sql(index).c_str());
    return db;
}

// ---- Shared state -------------------------------------------------------------------------------

struct Env {
    rt::Transaction db;  // the empty table the restore and BM_InsertRaw insert into
    sqlite3* plain = nullptr;  // the same table without the system's checks, for BM_ImportRaw
    fs::path folder;     // holds the backup file
    std::vector<std::vector<Value>> raw;

    Env() {
        register_definitions();
        folder = fs::temp_directory_path() / ("bench_restore_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        {
            rt::Transaction full;
            connect(full, ":memory:");
            fill(full, kRows);
            rt::DataWindow grid("dw_show");
            if (retrieve_all(grid, full) != kRows) throw std::runtime_error("retrieve failed");
            rt::dw::IoProblem problem;
            if (rt::dw::SaveAs(grid, backup().string(), &problem) != 1)
                throw std::runtime_error("backup failed: " + problem.reason);
        }
        connect(db, ":memory:");
        plain = open_plain();
        InvoiceMaker maker;
        raw.reserve(kRows);
        for (long i = 0; i < kRows; ++i) raw.push_back(raw_form(maker.next()));
    }
    ~Env() {
        sqlite3_close(plain);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path backup() const { return folder / list_export::backup_file_name; }
    void empty_table() { exec(db.native_handle(), "DELETE FROM BDVORELTYFP"); }
};

Env& env() {
    static Env e;
    return e;
}

void BM_InsertRaw(benchmark::State& state) {
    Env& e = env();
    sqlite3* db = e.db.native_handle();
    sqlite3_stmt* st = prepare(db, insert_sql());
    for (auto _ : state) {
        exec(db, "BEGIN IMMEDIATE");
        for (const auto& r : e.raw) {
            raw_bind(st, r);
            raw_step(db, st);
        }
        exec(db, "COMMIT");
        state.PauseTiming();
        e.empty_table();
        state.ResumeTiming();
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMillisecond);

// One line: CR LF or LF taken off, each TAB-separated field bound as text.
void bind_line(sqlite3_stmt* st, const char* b, const char* e) {
    if (e > b && e[-1] == '\r') --e;
    int param = 1;
    for (;;) {
        const char* tab = static_cast<const char*>(std::memchr(b, '\t', std::size_t(e - b)));
        const char* end = tab ? tab : e;
        sqlite3_bind_text(st, param++, b, int(end - b), SQLITE_STATIC);
        if (!tab) break;
        b = tab + 1;
    }
}

void BM_ImportRaw(benchmark::State& state) {
    Env& e = env();
    sqlite3* db = e.plain;
    sqlite3_stmt* st = prepare(db, insert_sql());
    std::vector<char> block(1 << 20);
    std::string pending;
    for (auto _ : state) {
        const int fd = ::open(e.backup().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open the backup file");
        exec(db, "BEGIN");
        long rows = 0;
        pending.clear();
        for (;;) {
            const ssize_t n = ::read(fd, block.data(), block.size());
            if (n < 0) throw std::runtime_error("cannot read the backup file");
            if (n == 0) break;
            pending.append(block.data(), std::size_t(n));
            const char* b = pending.data();
            const char* end = b + pending.size();
            while (const char* lf = static_cast<const char*>(std::memchr(b, '\n', std::size_t(end - b)))) {
                bind_line(st, b, lf);
                raw_step(db, st);
                ++rows;
                b = lf + 1;
            }
            pending.erase(0, std::size_t(b - pending.data()));
        }
        ::close(fd);
        exec(db, "COMMIT");
        if (rows != kRows) state.SkipWithError("import: wrong number of rows");
        state.PauseTiming();
        exec(db, "DELETE FROM BDVORELTYFP");
        state.ResumeTiming();
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportRaw)->Unit(benchmark::kMillisecond);

void BM_ImportShell(benchmark::State& state) {
    Env& e = env();
    const fs::path script = e.folder / "import.sql";
    const fs::path out = e.folder / "import.out";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        if (!f) throw std::runtime_error("cannot write " + script.string());
        std::fprintf(f, "%s;\n", schema::create_sql(invoice_table()).c_str());
        for (const schema::Index& index : schema::indexes()) std::fprintf(f, "%s;\n", schema::create_sql(index).c_str());
        std::fprintf(f, ".mode tabs\nBEGIN;\n.import %s BDVORELTYFP\nCOMMIT;\nSELECT COUNT(*) FROM BDVORELTYFP;\n",
                     e.backup().c_str());
        std::fclose(f);
    }
    const std::string command = "sqlite3 :memory: < '" + script.string() + "' > '" + out.string() + "' 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::FILE* f = std::fopen(out.c_str(), "r");
        char line[256] = {};
        const bool read = f && std::fgets(line, sizeof line, f);
        if (f) std::fclose(f);
        if (rc != 0 || !read || std::atol(line) != kRows) {
            state.SkipWithError(("sqlite3 shell: " + std::string(line)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportShell)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Restore(benchmark::State& state) {
    Env& e = env();
    rt::DataWindow grid("dw_show");
    grid.SetTransObject(e.db);
    grid.SetDataObject("d_vorel_sjjh_show");
    double read_s = 0;  // the share of reading and checking the file, for the counters
    for (auto _ : state) {
        rt::dw::IoProblem problem;
        const auto start = std::chrono::steady_clock::now();
        const int r = list_export::read_backup(grid, e.backup().string(), problem);
        read_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r != kRows) state.SkipWithError(("import: " + problem.reason).c_str());
        const list_export::StoreOutcome out = list_export::store_backup(grid);
        if (!out.ok || out.stored != kRows) state.SkipWithError(("store: " + out.failure).c_str());
        state.PauseTiming();
        grid.Reset();
        e.empty_table();
        state.ResumeTiming();
    }
    state.counters["read_ms"] = 1000.0 * read_s / double(state.iterations());
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

// ---- The memory driver --------------------------------------------------------------------------

int make_db(const std::string& path, long n) {
    rt::Transaction t;
    connect(t, path);
    fill(t, n);
    std::printf("%ld invoices in %s\n", n, path.c_str());
    return 0;
}

int backup(const std::string& path, const std::string& folder) {
    register_definitions();
    rt::Transaction t;
    connect(t, path);
    rt::DataWindow grid("dw_show");
    const long rows = retrieve_all(grid, t);
    const double after_retrieve = peak_rss_mb();
    rt::dw::IoProblem problem;
    const std::string file = list_export::join_path(folder, list_export::backup_file_name);
    // As the window backs up: every row read back by the restore's checks, then the file.
    const auto started = std::chrono::steady_clock::now();
    if (rt::dw::CheckReadBack(grid, list_export::backup_import_options(problem)) != 1) {
        std::fprintf(stderr, "backup refused: row %zu: %s\n", problem.line, problem.reason.c_str());
        return 1;
    }
    const auto checked = std::chrono::steady_clock::now();
    const double after_check = peak_rss_mb();
    if (rt::dw::SaveAs(grid, file, &problem) != 1) {
        std::fprintf(stderr, "backup failed: %s\n", problem.reason.c_str());
        return 1;
    }
    const auto written = std::chrono::steady_clock::now();
    std::printf("rows %ld  file %.1f MB  check %.2f s  write %.2f s  peak RSS after retrieve %.1f MB  after "
                "check %.1f MB  after backup %.1f MB\n",
                rows, double(fs::file_size(file)) / 1048576.0,
                std::chrono::duration<double>(checked - started).count(),
                std::chrono::duration<double>(written - checked).count(), after_retrieve, after_check,
                peak_rss_mb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--make-db") return make_db(argv[2], std::atol(argv[3]));
        if (argc == 4 && std::string(argv[1]) == "--backup") return backup(argv[2], argv[3]);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
        return 1;
    }
    return 0;
}
