// bench_pg: the data-window engine and the restore on the PostgreSQL server against raw libpq
// and the stock psql, in one run.
//
//   BM_RetrieveLibpq / BM_RetrieveDw   100,000 rows of the 39-column invoice table into memory:
//                                      a prepared SELECT through PQexecPrepared, each cell
//                                      copied into a row, vs Retrieve() of a grid
//   BM_InsertLibpq   / BM_UpdateDw     100,000 new rows in one transaction: a prepared INSERT
//                                      per row through PQexecPrepared vs Update() of new rows,
//                                      then COMMIT
//   BM_CopyPsql      / BM_Restore      the backup file fp_bfhf.txt of the same invoices: the
//                                      stock psql's \copy FROM the file (the process's whole
//                                      time) vs the restore as the backup window runs it
//   BM_CopyLibpq                       the file through COPY FROM STDIN by libpq in 1 MiB
//                                      blocks: the floor of any import of it
//
// The server is the cluster of VOREL_TEST_PG (a libpq conninfo of its maintenance database);
// without it the program starts a cluster of its own with scripts/pg-cluster and removes it at
// the end. Two databases of its own are made there (one with the invoices, one emptied after
// each insert) and dropped at the end. ratios.py in this folder reads the JSON output.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/invoice_grid.h"
#include "bench/common/invoices.h"
#include "list_export/list_defs.h"
#include "list_export/w_vorel_sjjh.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/dw_io.h"
#include "schema/schema.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

constexpr long kRows = 100'000;
using Rows = std::vector<std::vector<Value>>;

// ---- The server ---------------------------------------------------------------------------------

std::string run_output(const std::string& command) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (::pclose(p) != 0) throw std::runtime_error(command + " failed: " + out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A shell word.
std::string shell_word(const std::string& v) {
    std::string out = "'";
    for (char c : v) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A libpq value in key=value form, or a file name in psql's \copy.
std::string pq_quoted(const std::string& v) {
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The maintenance conninfo with another database name.
std::string with_dbname(const std::string& target, const std::string& dbname) {
    PQconninfoOption* opts = PQconninfoParse(target.c_str(), nullptr);
    if (!opts) throw std::runtime_error("VOREL_TEST_PG is not a connection libpq takes");
    std::string out;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val && std::string_view(o->keyword) != "dbname") out += std::string(o->keyword) + "=" + pq_quoted(o->val) + " ";
    PQconninfoFree(opts);
    return out + "dbname=" + dbname;
}

PGconn* connect_pg(const std::string& target) {
    PGconn* c = PQconnectdb(target.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot connect: " + why);
    }
    return c;
}

// Starts COPY ... FROM STDIN.
void start_copy(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
    std::string why = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw std::runtime_error(sql + ": " + why);
}

void run(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    std::string why = PQresultErrorMessage(r);
    PQclear(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + why);
}

// The cluster of VOREL_TEST_PG, or one started for this run.
struct Cluster {
    std::string maintenance;
    std::string own_dir;  // set when this program started the cluster

    Cluster() {
        if (const char* t = std::getenv("VOREL_TEST_PG"); t && *t) {
            maintenance = t;
            return;
        }
        char pattern[] = "/tmp/vorel-bench-pg.XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the cluster");
        own_dir = pattern;
        std::fprintf(stderr, "VOREL_TEST_PG is not set: starting a cluster in %s\n", own_dir.c_str());
        maintenance = run_output(std::string(VOREL_SOURCE_DIR "/scripts/pg-cluster start ") + own_dir);
    }
    ~Cluster() {
        if (!own_dir.empty())
            std::system((std::string(VOREL_SOURCE_DIR "/scripts/pg-cluster stop ") + own_dir).c_str());
    }
};

// ---- Raw libpq ----------------------------------------------------------------------------------

// The rows as a hand-written libpq program sends them: every value as its text, null as null.
std::vector<std::vector<std::string>> text_rows(std::vector<std::vector<bool>>& nulls) {
    InvoiceMaker maker;
    std::vector<std::vector<std::string>> rows;
    rows.reserve(kRows);
    nulls.clear();
    nulls.reserve(kRows);
    for (long i = 0; i < kRows; ++i) {
        std::vector<Value> r = maker.next();
        std::vector<std::string> t(r.size());
        std::vector<bool> n(r.size());
        for (std::size_t c = 0; c < r.size(); ++c) {
            n[c] = r[c].is_null();
            if (!n[c]) t[c] = r[c].to_text();
        }
        rows.push_back(std::move(t));
        nulls.push_back(std::move(n));
    }
    return rows;
}

std::string pg_insert_sql() {
    std::string q;
    for (std::size_t i = 0; i < invoice_table().columns.size(); ++i)
        q += (i ? ", $" : "$") + std::to_string(i + 1);
    return "INSERT INTO BDVORELTYFP (" + column_list() + ") VALUES (" + q + ")";
}

std::string select_sql() { return "SELECT " + column_list() + " FROM BDVORELTYFP"; }

void prepare_pg(PGconn* c, const char* name, const std::string& sql) {
    PGresult* r = PQprepare(c, name, sql.c_str(), 0, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string why = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw std::runtime_error(sql + ": " + why);
}

// The invoices into an empty table through COPY FROM STDIN (for setting up only).
void copy_rows(PGconn* c, const std::vector<std::vector<std::string>>& rows,
               const std::vector<std::vector<bool>>& nulls) {
    start_copy(c, "COPY BDVORELTYFP (" + column_list() + ") FROM STDIN");
    std::string block;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t col = 0; col < rows[i].size(); ++col) {
            if (col) block += '\t';
            if (nulls[i][col]) {
                block += "\\N";
                continue;
            }
            for (char ch : rows[i][col]) {
                if (ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r') block += '\\';
                block += ch;
            }
        }
        block += '\n';
        if (block.size() > (1 << 20) || i + 1 == rows.size()) {
            if (PQputCopyData(c, block.data(), int(block.size())) != 1) throw std::runtime_error(PQerrorMessage(c));
            block.clear();
        }
    }
    if (PQputCopyEnd(c, nullptr) != 1) throw std::runtime_error(PQerrorMessage(c));
    PGresult* r = PQgetResult(c);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string why = PQresultErrorMessage(r);
    PQclear(r);
    while ((r = PQgetResult(c))) PQclear(r);
    if (!ok) throw std::runtime_error("COPY: " + why);
}

// ---- Shared state -------------------------------------------------------------------------------

struct Env {
    Cluster cluster;
    PGconn* admin = nullptr;
    std::string full_name, empty_name;
    rt::Transaction full;   // holds the 100,000 invoices
    rt::Transaction empty;  // the same schema, emptied after each insert run
    PGconn* raw_full = nullptr;
    PGconn* raw_empty = nullptr;
    std::string empty_target;
    fs::path folder;  // holds the backup file
    std::vector<std::vector<std::string>> text;
    std::vector<std::vector<bool>> nulls;
    Rows rows;

    Env() {
        register_invoice_grid();
        if (const std::string e = list_export::register_list_export_definitions(); !e.empty())
            throw std::runtime_error(e);
        admin = connect_pg(cluster.maintenance);
        run(admin, "SET client_min_messages = warning");
        full_name = "vorel_bench_full_" + std::to_string(::getpid());
        empty_name = "vorel_bench_empty_" + std::to_string(::getpid());
        for (const std::string& name : {full_name, empty_name}) {
            run(admin, "DROP DATABASE IF EXISTS " + name);
            run(admin, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
        }
        const std::string full_target = with_dbname(cluster.maintenance, full_name);
        empty_target = with_dbname(cluster.maintenance, empty_name);
        for (auto [t, target] : {std::pair{&full, full_target}, std::pair{&empty, empty_target}}) {
            std::string error;
            if (!t->connect(target) || !schema::create_or_check(*t, &error))
                throw std::runtime_error("database " + target + ": " + error + t->sql_err_text());
        }
        raw_full = connect_pg(full_target);
        raw_empty = connect_pg(empty_target);
        text = text_rows(nulls);
        copy_rows(raw_full, text, nulls);
        run(raw_full, "VACUUM ANALYZE BDVORELTYFP");
        empty.set_autocommit(false);

        // The backup file, as the backup window writes it from the server.
        folder = fs::temp_directory_path() / ("bench_pg_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        rt::DataWindow grid("dw_show");
        grid.SetTransObject(full);
        grid.SetDataObject("d_vorel_sjjh_show");
        if (grid.Retrieve(*rt::DateTime::make(2000, 1, 1), *rt::DateTime::make(2999, 12, 31), "00000000",
                          "99999999", "00000001", "99999999", "9") != kRows)
            throw std::runtime_error("retrieve for the backup failed: " + full.sql_err_text());
        rt::dw::IoProblem problem;
        if (rt::dw::SaveAs(grid, backup().string(), &problem) != 1)
            throw std::runtime_error("backup failed: " + problem.reason);
    }
    ~Env() {
        full.disconnect();
        empty.disconnect();
        PQfinish(raw_full);
        PQfinish(raw_empty);
        for (const std::string& name : {full_name, empty_name}) {
            PGresult* r = PQexec(admin, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str());
            PQclear(r);
        }
        PQfinish(admin);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    const Rows& dw_rows() {
        if (rows.empty()) {
            InvoiceMaker maker;
            rows.reserve(kRows);
            for (long i = 0; i < kRows; ++i) rows.push_back(maker.next());
        }
        return rows;
    }
    fs::path backup() const { return folder / list_export::backup_file_name; }
    void empty_table() { run(raw_empty, "TRUNCATE BDVORELTYFP"); }
};

Env& env() {
    static Env e;
    return e;
}

double peak_rss_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// ---- Retrieve -----------------------------------------------------------------------------------

Rows raw_retrieve(PGconn* c) {
    PGresult* r = PQexecPrepared(c, "sel", 0, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::string why = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(why);
    }
    const int n = PQntuples(r), cols = PQnfields(r);
    Rows rows;
    rows.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        std::vector<Value> row;
        row.reserve(std::size_t(cols));
        for (int c2 = 0; c2 < cols; ++c2) {
            if (PQgetisnull(r, i, c2)) row.emplace_back();
            else row.emplace_back(std::string_view(PQgetvalue(r, i, c2), std::size_t(PQgetlength(r, i, c2))));
        }
        rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
}

void BM_RetrieveLibpq(benchmark::State& state) {
    Env& e = env();
    prepare_pg(e.raw_full, "sel", select_sql());
    for (auto _ : state) {
        Rows rows = raw_retrieve(e.raw_full);
        if (long(rows.size()) != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    run(e.raw_full, "DEALLOCATE sel");
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RetrieveLibpq)->Unit(benchmark::kMillisecond);

void BM_RetrieveDw(benchmark::State& state) {
    Env& e = env();
    rt::DataWindow w("dw_show");
    w.SetTransObject(e.full);
    w.SetDataObject("d_bench_invoice");
    for (auto _ : state) {
        if (w.Retrieve() != kRows) state.SkipWithError(("wrong row count: " + e.full.sql_err_text()).c_str());
    }
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RetrieveDw)->Unit(benchmark::kMillisecond);

// ---- Insert -------------------------------------------------------------------------------------

// The parameters of one row: pointers into the texts, null for a null.
std::vector<const char*> params(const std::vector<std::string>& row, const std::vector<bool>& nulls) {
    std::vector<const char*> p(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) p[i] = nulls[i] ? nullptr : row[i].c_str();
    return p;
}

void BM_InsertLibpq(benchmark::State& state) {
    Env& e = env();
    prepare_pg(e.raw_empty, "ins", pg_insert_sql());
    for (auto _ : state) {
        run(e.raw_empty, "BEGIN");
        for (std::size_t i = 0; i < e.text.size(); ++i) {
            const std::vector<const char*> p = params(e.text[i], e.nulls[i]);
            PGresult* r = PQexecPrepared(e.raw_empty, "ins", int(p.size()), p.data(), nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                state.SkipWithError(PQresultErrorMessage(r));
                PQclear(r);
                run(e.raw_empty, "ROLLBACK");
                return;
            }
            PQclear(r);
        }
        run(e.raw_empty, "COMMIT");
        state.PauseTiming();
        e.empty_table();
        state.ResumeTiming();
    }
    run(e.raw_empty, "DEALLOCATE ins");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertLibpq)->Unit(benchmark::kMillisecond);

void BM_UpdateDw(benchmark::State& state) {
    Env& e = env();
    rt::DataWindow w("dw_show");
    w.SetTransObject(e.empty);
    w.SetDataObject("d_bench_invoice");
    const Rows& rows = e.dw_rows();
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
        e.empty_table();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_UpdateDw)->Unit(benchmark::kMillisecond);

// ---- Restore ------------------------------------------------------------------------------------

long count_rows(PGconn* c) {
    PGresult* r = PQexec(c, "SELECT count(*) FROM BDVORELTYFP");
    const long n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atol(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return n;
}

void BM_CopyPsql(benchmark::State& state) {
    Env& e = env();
    const std::string copy = "\\copy BDVORELTYFP (" + column_list() + ") FROM " +
                             pq_quoted(e.backup().string()) + " WITH (FORMAT text, ENCODING 'GBK')";
    const fs::path script = e.folder / "copy.psql";
    std::ofstream(script) << copy << "\n";
    const std::string command = std::string(PSQL_EXE) + " -X -q -v ON_ERROR_STOP=1 -d " + shell_word(e.empty_target) +
                                " -f " + shell_word(script.string()) + " > " +
                                shell_word((e.folder / "copy.out").string()) + " 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rc != 0 || count_rows(e.raw_empty) != kRows) {
            std::ifstream in(e.folder / "copy.out");
            std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            state.SkipWithError(("psql: " + said).c_str());
            break;
        }
        e.empty_table();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CopyPsql)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CopyLibpq(benchmark::State& state) {
    Env& e = env();
    std::vector<char> block(1 << 20);
    const std::string copy = "COPY BDVORELTYFP (" + column_list() + ") FROM STDIN WITH (FORMAT text, ENCODING 'GBK')";
    for (auto _ : state) {
        std::FILE* f = std::fopen(e.backup().c_str(), "rb");
        if (!f) throw std::runtime_error("cannot open the backup file");
        start_copy(e.raw_empty, copy);
        std::size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), f)) > 0)
            if (PQputCopyData(e.raw_empty, block.data(), int(n)) != 1) throw std::runtime_error(PQerrorMessage(e.raw_empty));
        std::fclose(f);
        PQputCopyEnd(e.raw_empty, nullptr);
        PGresult* r = PQgetResult(e.raw_empty);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        std::string why = PQresultErrorMessage(r);
        PQclear(r);
        while ((r = PQgetResult(e.raw_empty))) PQclear(r);
        state.PauseTiming();
        if (!ok || count_rows(e.raw_empty) != kRows) state.SkipWithError(("COPY: " + why).c_str());
        e.empty_table();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CopyLibpq)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state) {
    Env& e = env();
    rt::DataWindow grid("dw_show");
    grid.SetTransObject(e.empty);
    grid.SetDataObject("d_vorel_sjjh_show");
    double read_s = 0;  // the share of reading and checking the file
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

}  // namespace

int main(int argc, char** argv) {
    try {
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
