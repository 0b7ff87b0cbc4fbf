// A database of its own on the test cluster (VOREL_TEST_PG), for tests that need the server
// beside the embedded file in one run; dropped at the end. REQUIRE_SERVER skips the plain run
// when no cluster is given and fails the server run (VOREL_TEST_ENGINE=postgresql) without one.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/db/transaction.h"
#include "tests/support/database.h"

namespace vorel_test {

class ServerDatabase {
public:
    explicit ServerDatabase(const std::string& prefix = "vorel_t") {
        static int serial = 0;
        maintenance_ = known_server_target();
        if (maintenance_.empty()) return;
        name_ = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        rt::Transaction m;
        if (!m.connect(maintenance_) || m.execute("CREATE DATABASE " + name_) != rt::sql_ok) {
            failure_ = m.sql_err_text();
            name_.clear();
        }
    }
    ~ServerDatabase() {
        if (name_.empty()) return;
        rt::Transaction m;
        if (m.connect(maintenance_)) m.execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    bool ready() const { return !name_.empty(); }
    const std::string& failure() const { return failure_; }
    // The conninfo of the new database (a later dbname= overrides the maintenance one).
    std::string target() const { return maintenance_ + " dbname=" + name_; }

private:
    std::string maintenance_, name_, failure_;
};

}  // namespace vorel_test

#define REQUIRE_SERVER(db)                                                                         \
    do {                                                                                           \
        if (vorel_test::known_server_target().empty()) {                                           \
            const char* engine_ = std::getenv("VOREL_TEST_ENGINE");                                \
            if (engine_ && std::string(engine_) == "postgresql") FAIL() << "no test cluster (VOREL_TEST_PG)"; \
            GTEST_SKIP() << "no test cluster (VOREL_TEST_PG)";                                     \
        }                                                                                          \
        ASSERT_TRUE((db).ready()) << (db).failure();                                               \
    } while (0)
