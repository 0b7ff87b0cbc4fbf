// bench_locks: the cost of the database's holder locks (runtime/db/file_locks) against the POSIX
// record locks SQLite's unix layer takes by itself, in one run.
//
//   BM_LockPairPosix / BM_LockPairHolder   one read lock and its release on a file: fcntl(F_SETLK)
//                                          vs the fcntl() the unix layer calls with holders
//   BM_ReadPosix     / BM_ReadHolder       one read transaction of the raw engine on a WAL file
//                                          (a one-row SELECT in auto-commit), unix layer without
//                                          and with the holders
//
// The unix layer's system calls are switched only while no database file is open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "runtime/db/file_locks.h"

namespace {

using FcntlFn = int (*)(int, int, ...);

struct Calls {
    sqlite3_syscall_ptr fcntl = nullptr;  // nullptr: SQLite's own
    sqlite3_syscall_ptr close = nullptr;
};

sqlite3_vfs* unix_vfs() {
    static sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    return vfs;
}

const Calls& holder_calls() {
    static const Calls calls = [] {
        if (!rt::install_file_locks()) throw std::runtime_error("holder locks not installed");
        return Calls{unix_vfs()->xGetSystemCall(unix_vfs(), "fcntl"), unix_vfs()->xGetSystemCall(unix_vfs(), "close")};
    }();
    return calls;
}

void use(const Calls& c) {
    unix_vfs()->xSetSystemCall(unix_vfs(), "close", c.close);
    unix_vfs()->xSetSystemCall(unix_vfs(), "fcntl", c.fcntl);
}

const std::string& db_path() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() /
                         ("vorel_bench_locks_" + std::to_string(::getpid()) + ".db"))
                            .string();
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE T (k TEXT); INSERT INTO T VALUES ('x');", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
        std::atexit([] {
            for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(db_path() + s);
        });
        return p;
    }();
    return path;
}

void lock_pair(benchmark::State& state, FcntlFn f) {
    int fd = ::open(db_path().c_str(), O_RDWR);
    struct flock l {};
    l.l_whence = SEEK_SET;
    l.l_start = 1 << 30;
    l.l_len = 1;
    for (auto _ : state) {
        l.l_type = F_RDLCK;
        if (f(fd, F_SETLK, &l) != 0) state.SkipWithError("lock failed");
        l.l_type = F_UNLCK;
        if (f(fd, F_SETLK, &l) != 0) state.SkipWithError("unlock failed");
    }
    reinterpret_cast<int (*)(int)>(holder_calls().close)(fd);  // lets a holder go with it
}

void BM_LockPairPosix(benchmark::State& state) { lock_pair(state, &::fcntl); }
void BM_LockPairHolder(benchmark::State& state) {
    lock_pair(state, reinterpret_cast<FcntlFn>(holder_calls().fcntl));
}

void read(benchmark::State& state, const Calls& calls) {
    const std::string& path = db_path();
    use(calls);
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT k FROM T WHERE rowid = 1", -1, &st, nullptr) != SQLITE_OK)
        state.SkipWithError("cannot open");
    for (auto _ : state) {
        if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("no row");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    use(holder_calls());
}

void BM_ReadPosix(benchmark::State& state) { read(state, Calls{}); }
void BM_ReadHolder(benchmark::State& state) { read(state, holder_calls()); }

}  // namespace

BENCHMARK(BM_LockPairPosix);
BENCHMARK(BM_LockPairHolder);
BENCHMARK(BM_ReadPosix);
BENCHMARK(BM_ReadHolder);
BENCHMARK_MAIN();
