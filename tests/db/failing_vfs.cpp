#include "tests/db/failing_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace test_vfs {

namespace {

std::atomic<bool> wal_sync_fails{false};
std::atomic<int> write_code{0};
std::atomic<int> write_errno{0};
std::atomic<int> failed_syncs{0};
sqlite3_vfs* real_vfs = nullptr;

struct File {
    sqlite3_file base;
    bool wal;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

int x_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int x_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real_of(f)->pMethods->xRead(real_of(f), b, n, o); }
int x_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (const int code = write_code.load()) return code;
    return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 n) { return real_of(f)->pMethods->xTruncate(real_of(f), n); }
int x_sync(sqlite3_file* f, int flags) {
    if (reinterpret_cast<File*>(f)->wal && wal_sync_fails.load()) {
        ++failed_syncs;
        return SQLITE_IOERR_FSYNC;
    }
    return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int x_size(sqlite3_file* f, sqlite3_int64* n) { return real_of(f)->pMethods->xFileSize(real_of(f), n); }
int x_lock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); }
int x_unlock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); }
int x_check(sqlite3_file* f, int* r) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), r); }
int x_control(sqlite3_file* f, int op, void* a) { return real_of(f)->pMethods->xFileControl(real_of(f), op, a); }
int x_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int x_caps(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int x_shm_map(sqlite3_file* f, int i, int sz, int ext, void volatile** p) {
    return real_of(f)->pMethods->xShmMap(real_of(f), i, sz, ext, p);
}
int x_shm_lock(sqlite3_file* f, int off, int n, int fl) { return real_of(f)->pMethods->xShmLock(real_of(f), off, n, fl); }
void x_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int x_shm_unmap(sqlite3_file* f, int del) { return real_of(f)->pMethods->xShmUnmap(real_of(f), del); }
int x_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real_of(f)->pMethods->xFetch(real_of(f), o, n, p); }
int x_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real_of(f)->pMethods->xUnfetch(real_of(f), o, p); }

const sqlite3_io_methods methods = {3,         x_close,       x_read,      x_write,   x_truncate,  x_sync,
                                    x_size,    x_lock,        x_unlock,    x_check,   x_control,   x_sector,
                                    x_caps,    x_shm_map,     x_shm_lock,  x_shm_barrier, x_shm_unmap, x_fetch,
                                    x_unfetch};

int v_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->wal = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = real_vfs->xOpen(real_vfs, name, file->real(), flags, out);
    if (file->real()->pMethods) file->base.pMethods = &methods;
    return rc;
}
int v_delete(sqlite3_vfs*, const char* n, int s) { return real_vfs->xDelete(real_vfs, n, s); }
int v_access(sqlite3_vfs*, const char* n, int fl, int* r) { return real_vfs->xAccess(real_vfs, n, fl, r); }
int v_full(sqlite3_vfs*, const char* n, int sz, char* out) { return real_vfs->xFullPathname(real_vfs, n, sz, out); }
void* v_dlopen(sqlite3_vfs*, const char* n) { return real_vfs->xDlOpen(real_vfs, n); }
void v_dlerror(sqlite3_vfs*, int n, char* m) { real_vfs->xDlError(real_vfs, n, m); }
void (*v_dlsym(sqlite3_vfs*, void* h, const char* s))(void) { return real_vfs->xDlSym(real_vfs, h, s); }
void v_dlclose(sqlite3_vfs*, void* h) { real_vfs->xDlClose(real_vfs, h); }
int v_random(sqlite3_vfs*, int n, char* out) { return real_vfs->xRandomness(real_vfs, n, out); }
int v_sleep(sqlite3_vfs*, int us) { return real_vfs->xSleep(real_vfs, us); }
int v_time(sqlite3_vfs*, double* t) { return real_vfs->xCurrentTime(real_vfs, t); }
int v_last_error(sqlite3_vfs*, int n, char* m) {
    if (write_code.load() && write_errno.load()) return write_errno.load();
    return real_vfs->xGetLastError(real_vfs, n, m);
}
int v_time64(sqlite3_vfs*, sqlite3_int64* t) { return real_vfs->xCurrentTimeInt64(real_vfs, t); }
int v_set_call(sqlite3_vfs*, const char* n, sqlite3_syscall_ptr p) { return real_vfs->xSetSystemCall(real_vfs, n, p); }
sqlite3_syscall_ptr v_get_call(sqlite3_vfs*, const char* n) { return real_vfs->xGetSystemCall(real_vfs, n); }
const char* v_next_call(sqlite3_vfs*, const char* n) { return real_vfs->xNextSystemCall(real_vfs, n); }

sqlite3_vfs layer;

}  // namespace

void install() {
    static const bool done = [] {
        real_vfs = sqlite3_vfs_find("unix");
        layer = sqlite3_vfs{3,       int(sizeof(File)) + real_vfs->szOsFile, real_vfs->mxPathname, nullptr,
                            "vorel_test_faults", nullptr, v_open, v_delete, v_access, v_full, v_dlopen,
                            v_dlerror, v_dlsym,  v_dlclose, v_random, v_sleep, v_time, v_last_error, v_time64,
                            v_set_call, v_get_call, v_next_call};
        return sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
    }();
    (void)done;
}

void fail_wal_syncs(bool on) { wal_sync_fails = on; }

void fail_writes(int code, int system_errno) {
    write_errno = system_errno;
    write_code = code;
}

int wal_syncs_failed() { return failed_syncs.load(); }

}  // namespace test_vfs
