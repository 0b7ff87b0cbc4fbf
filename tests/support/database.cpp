#include "tests/support/database.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vorel_test {

namespace {

[[noreturn]] void fail_loudly(const std::string& why) {
    ADD_FAILURE() << why;
    throw std::runtime_error(why);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A value in libpq's key=value form: quoted when it holds a blank, a quote or a backslash.
std::string conninfo_value(std::string_view v) {
    if (!v.empty() && v.find_first_of(" \t\n\r\f\v'\\") == std::string_view::npos) return std::string(v);
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The maintenance target with its database name replaced.
std::string with_dbname(const std::string& target, const std::string& dbname) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(target.c_str(), &err);
    if (!opts) {
        std::string why = "VOREL_TEST_PG is not a connection libpq takes: ";
        why += err ? err : "out of memory";
        PQfreemem(err);
        fail_loudly(why);
    }
    std::string out;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || std::string_view(o->keyword) == "dbname") continue;
        out += std::string(o->keyword) + "=" + conninfo_value(o->val) + " ";
    }
    PQconninfoFree(opts);
    return out + "dbname=" + conninfo_value(dbname);
}

struct ServerDatabase {
    std::string name;
    std::string target;
    const ::testing::TestInfo* taken_by = nullptr;  // the test it was handed to last
    bool for_the_program = false;                   // handed out while no test ran: never reused
};

// The process's maintenance connection and the databases it made.
struct Pool {
    std::mutex lock;
    pid_t owner = 0;
    PGconn* maintenance = nullptr;
    std::vector<ServerDatabase> made;
    int next = 0;
};

Pool& pool() {
    static Pool* p = new Pool;  // outlives the statics that may still use a database at exit
    return *p;
}

// Runs statements on a connection; a failure fails the test, naming them.
void run(PGconn* conn, const std::string& sql, const char* what) {
    PGresult* r = PQexec(conn, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    const std::string message = PQresultErrorMessage(r);
    PQclear(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        fail_loudly(std::string("test database server: cannot ") + what + ": " + message);
}

std::string quoted_name(PGconn* conn, const std::string& name) {
    char* q = PQescapeIdentifier(conn, name.c_str(), name.size());
    if (!q) fail_loudly(std::string("test database server: ") + PQerrorMessage(conn));
    std::string out = q;
    PQfreemem(q);
    return out;
}

void drop_all_at_exit() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    // A forked child leaves the databases to the process that made them.
    if (p.owner != getpid() || !p.maintenance) return;
    for (const ServerDatabase& d : p.made) {
        const std::string sql = "DROP DATABASE IF EXISTS " + quoted_name(p.maintenance, d.name) + " WITH (FORCE)";
        PQclear(PQexec(p.maintenance, sql.c_str()));
    }
    p.made.clear();
    PQfinish(p.maintenance);
    p.maintenance = nullptr;
}

PGconn* maintenance(Pool& p) {
    if (p.maintenance && p.owner == getpid() && PQstatus(p.maintenance) == CONNECTION_OK) return p.maintenance;
    const std::string target = server_maintenance_target();
    if (p.owner != getpid()) {
        // In a forked child the parent's connection and databases are the parent's.
        p.maintenance = nullptr;
        p.made.clear();
        if (p.owner == 0) std::atexit(drop_all_at_exit);
        p.owner = getpid();
    }
    if (p.maintenance) PQfinish(p.maintenance);
    p.maintenance = PQconnectdb(target.c_str());
    if (PQstatus(p.maintenance) != CONNECTION_OK) {
        std::string why = std::string("cannot reach the test database server (VOREL_TEST_PG): ") +
                          PQerrorMessage(p.maintenance);
        PQfinish(p.maintenance);
        p.maintenance = nullptr;
        fail_loudly(why);
    }
    PQclear(PQexec(p.maintenance, "SET client_min_messages = warning"));
    return p.maintenance;
}

// Empties a database handed out before: its sessions ended, every schema of its own dropped,
// public made again as a new database has it.
void empty_database(const ServerDatabase& d) {
    PGconn* conn = PQconnectdb(d.target.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string why = std::string("cannot reach the test database ") + d.name + ": " + PQerrorMessage(conn);
        PQfinish(conn);
        fail_loudly(why);
    }
    try {
        run(conn,
            "SET client_min_messages = warning;"
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
            " WHERE datname = current_database() AND pid <> pg_backend_pid();"
            "DO $$ DECLARE s name; BEGIN "
            "  FOR s IN SELECT nspname FROM pg_namespace "
            "           WHERE nspname NOT LIKE 'pg\\_%' AND nspname <> 'information_schema' LOOP "
            "    EXECUTE format('DROP SCHEMA %I CASCADE', s); "
            "  END LOOP; END $$;"
            "CREATE SCHEMA public AUTHORIZATION pg_database_owner;"
            "GRANT USAGE ON SCHEMA public TO PUBLIC;",
            "empty a test database");
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    PQfinish(conn);
}

std::string server_database() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    PGconn* conn = maintenance(p);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (ServerDatabase& d : p.made) {
        if (d.for_the_program || d.taken_by == test) continue;  // still in use
        empty_database(d);
        d.taken_by = test;
        d.for_the_program = test == nullptr;
        return d.target;
    }
    ServerDatabase d;
    d.name = "vorel_t_" + std::to_string(getpid()) + "_" + std::to_string(++p.next);
    d.target = with_dbname(server_maintenance_target(), d.name);
    const std::string name = quoted_name(conn, d.name);
    // A crashed program of an earlier run with the same process number may have left it.
    run(conn, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)", "drop a left-over test database");
    run(conn, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'", "create a test database");
    d.taken_by = test;
    d.for_the_program = test == nullptr;
    p.made.push_back(d);
    return d.target;
}

}  // namespace

bool on_server() {
    const std::string engine = env("VOREL_TEST_ENGINE");
    if (engine.empty() || engine == "sqlite") return false;
    if (engine == "postgresql") return true;
    fail_loudly("VOREL_TEST_ENGINE is '" + engine + "'; it takes sqlite or postgresql");
}

std::string known_server_target() {
    std::string target = env("VOREL_TEST_PG");
    if (target.empty() && !env("VOREL_BINARY_DIR").empty()) {
        // The cluster CTest's fixture pg_cluster started for the run.
        std::ifstream in(env("VOREL_BINARY_DIR") + "/pg-cluster/conninfo");
        std::getline(in, target);
    }
    return target;
}

std::string server_maintenance_target() {
    std::string target = known_server_target();
    if (target.empty())
        fail_loudly("VOREL_TEST_ENGINE=postgresql but VOREL_TEST_PG is not set and no test cluster runs: "
                    "run the tests through ctest or scripts/test, or start a cluster with "
                    "scripts/pg-cluster start DIR and export what it prints as VOREL_TEST_PG");
    return target;
}

std::string fresh_database_target() { return on_server() ? server_database() : ":memory:"; }

std::string fresh_database_target(const std::string& sqlite_file) {
    return on_server() ? server_database() : sqlite_file;
}

}  // namespace vorel_test
