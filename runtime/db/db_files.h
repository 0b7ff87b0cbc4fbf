// The database's own files on disk: who may read them, one name, writable, a path the engine takes.
#pragma once

#include <filesystem>
#include <string>

namespace rt {

// What connect() checks before the engine opens a database file, so that a file that cannot be
// used is refused before any -wal or -shm file is made beside it:
//  - the path, made absolute, fits the engine's limit (max_path bytes), and the file's name with
//    the longest suffix the engine adds beside it ("-journal") fits the folder's NAME_MAX;
//  - an existing file is a regular file with one name (a second hard link gives a second -wal
//    and -shm under the other name: two programs would each commit into their own log), and it,
//    its -wal and -shm files where they exist, and its folder can be written;
//  - a missing file is made here, empty and readable by its owner only (0600 whatever the
//    umask); the engine gives its -wal and -shm files the database file's mode.
// False with *reason set (the file is named in it where it is not the database itself).
bool prepare_database_file(const std::string& path, std::size_t max_path, std::string* reason);

// "the disk is full" for a full disk (errno ENOSPC or the engine's SQLITE_FULL), else empty.
std::string full_disk_reason(int extended_code, int system_errno);

}  // namespace rt
