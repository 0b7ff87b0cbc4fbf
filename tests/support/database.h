// The database a test runs on. A test program runs on the embedded file by default; with
// VOREL_TEST_ENGINE=postgresql (the `<name>_pg` variant CTest registers) it runs on the server
// whose maintenance database VOREL_TEST_PG names (a libpq conninfo or URI, as scripts/test and
// scripts/pg-cluster give it), else the cluster CTest's fixture pg_cluster started for the run.
// A server variant without either fails, never skips.
#pragma once

#include <string>

namespace vorel_test {

// True when the test program runs on the database server.
bool on_server();

// A new, empty database for one test. On the file: ":memory:". On the server: a database made
// through the maintenance connection (vorel_t_<pid>_<n>), returned as its conninfo. A server
// database is handed out once per test: a later test may get it back, emptied (every schema
// dropped, its sessions ended); every one is dropped when the program ends.
std::string fresh_database_target();
// The same, but on the file the given path: for tests that reach one database from two
// connections or processes.
std::string fresh_database_target(const std::string& sqlite_file);

// The maintenance conninfo (VOREL_TEST_PG, else the fixture's); a missing one fails the test
// loudly.
std::string server_maintenance_target();
// The same, or "" when no cluster is known (for tests that use the server beside the file).
std::string known_server_target();

}  // namespace vorel_test
