// Database locks that survive the close of other descriptors of the same file.
//
// SQLite's unix layer locks the database and its -shm file with POSIX record locks. Those belong
// to the process, and the close of ANY descriptor of the file drops all of them: a file dialog
// or any library that opens and closes the database's folder entries silently unlocks the
// database, and another program then takes itself for the last user and deletes the -wal file
// that this process still writes its commits into.
//
// install_file_locks() gives SQLite's unix layer an fcntl() that takes every record lock as a
// Linux open-file-description lock on one descriptor per file (a "holder") that this layer
// opens itself and closes when SQLite has closed every descriptor of that file that locked.
// Such a lock is dropped only by its own descriptor, it conflicts with the ordinary locks of
// other programs (the sqlite3 shell, another vorel), and since one holder serves every
// connection of the process, SQLite's per-process lock bookkeeping keeps its meaning.
#pragma once

namespace rt {

// Installs the locks once per process, before any database file is opened (the library does it
// when it is loaded; Transaction::connect calls it too). True when they are in force.
bool install_file_locks();

}  // namespace rt
