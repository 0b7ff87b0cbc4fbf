// A file layer for tests that wraps the real one and fails what a test asks: the sync of a -wal
// file (as a disk that took the bytes but could not make them durable), or every write.
#pragma once

namespace test_vfs {

// Registers the layer as the default for every database opened from now on (once per process).
void install();

// From now on, every sync of a -wal file fails with an I/O error after the bytes were written.
void fail_wal_syncs(bool on);
// From now on, every write of any database file fails with `code` (0: writes work again), and
// the system's error number reported for it is `system_errno`.
void fail_writes(int code, int system_errno);
// The number of -wal syncs failed so far.
int wal_syncs_failed();

}  // namespace test_vfs
