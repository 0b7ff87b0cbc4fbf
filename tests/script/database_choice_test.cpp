// Which database vorel opens (--db, the host setting `database`, the default file), and that a
// password written into a server connection never shows in what the program writes.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/vorel_main.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/target.h"
#include "runtime/db/transaction.h"
#include "tests/support/database.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Pw-4711-never-shown";

fs::path fresh_folder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("vorel_db_choice_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct VorelRun {
    int status = -1;
    std::string out, err;
};

// vorel run in this process, in the folder `dir`, on `script` (one operator command a line)
// with `args` before it.
VorelRun run_vorel(const fs::path& dir, std::vector<std::string> args, const std::string& script) {
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    const fs::path s = dir / "run.script";
    std::ofstream(s) << script;
    args.insert(args.begin(), "vorel");
    args.insert(args.end(), {"--script", s.string(), "--print-dir", (dir / "prints").string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    auto* old_out = std::cout.rdbuf(out.rdbuf());
    auto* old_err = std::cerr.rdbuf(err.rdbuf());
    VorelRun r;
    r.status = app::vorel_main(int(args.size()), argv.data());
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    r.out = out.str();
    r.err = err.str();
    host::sqlca().disconnect();
    fs::current_path(was);
    return r;
}

// A settings file holding `lines`.
fs::path settings(const fs::path& dir, const std::string& lines) {
    const fs::path p = dir / "vorel.ini";
    std::ofstream(p) << lines;
    return p;
}

// One value of a libpq connection ("" when it has none).
std::string conninfo_value(const std::string& target, const std::string& key) {
    PQconninfoOption* opts = PQconninfoParse(target.c_str(), nullptr);
    std::string v;
    for (PQconninfoOption* o = opts; o && o->keyword; ++o)
        if (key == o->keyword && o->val) v = o->val;
    PQconninfoFree(opts);
    return v;
}

}  // namespace

// --db wins over the setting; the setting wins over the default file; without either the
// default file under XDG_DATA_HOME is made.
TEST(DatabaseChoice, CommandLineThenSettingThenDefaultFile) {
    const fs::path dir = fresh_folder("order");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const std::string script = "sql select count(*) from QTYHXX\n";
    const fs::path ini = settings(dir, "[host]\ndatabase = \"" + (dir / "from-setting.db").string() + "\"\n");

    VorelRun r = run_vorel(dir, {"--db", (dir / "from-option.db").string(), "--settings", ini.string()}, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "from-option.db"));
    EXPECT_FALSE(fs::exists(dir / "from-setting.db"));

    r = run_vorel(dir, {"--settings", ini.string()}, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "vorel: created the database " + (dir / "from-setting.db").string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "data" / "vorel" / "vorel.db"));

    r = run_vorel(dir, {"--settings", settings(dir, "gb_exit = true\n").string()}, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "data" / "vorel" / "vorel.db"));

    // An empty value is reported and leaves the default.
    r = run_vorel(dir, {"--settings", settings(dir, "database =\n").string()}, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vorel.ini:1: bad value for database: '' (a file path or a PostgreSQL connection expected)"),
              std::string::npos)
        << r.err;
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir);
}

// A server that cannot be reached, its password written in the connection: the start stops
// naming the server without the password, and no folder is made for it as for a file (the runs
// are in `dir`, so that a folder made from the connection's text would show there).
TEST(DatabaseChoice, AnUnreachableServerIsNamedWithoutItsPassword) {
    const fs::path dir = fresh_folder("unreachable");
    const std::string socket_dir = (dir / "no-server").string();
    const struct {
        std::string target;
        std::string shown;
    } cases[] = {
        {"postgresql://clerk:" + std::string(kPassword) + "@/vorel?host=" + socket_dir,
         "postgresql://clerk@/vorel?host=" + socket_dir},
        {"host=" + socket_dir + " dbname=vorel user=clerk password=" + kPassword,
         "host=" + socket_dir + " dbname=vorel user=clerk"},
    };
    for (const auto& c : cases) {
        for (bool by_setting : {false, true}) {
            SCOPED_TRACE(c.shown + (by_setting ? " (setting)" : " (--db)"));
            std::vector<std::string> args =
                by_setting ? std::vector<std::string>{"--settings", settings(dir, "database = " + c.target + "\n").string()}
                           : std::vector<std::string>{"--db", c.target};
            const VorelRun r = run_vorel(dir, args, "sql select 1\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
            EXPECT_EQ(r.err.rfind("vorel: cannot open the database " + c.shown, 0), 0u) << r.err;
            EXPECT_FALSE(fs::exists(socket_dir));
        }
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename() == "run.script" || entry.path().filename() == "vorel.ini")
            << "made for a server: " << entry.path();
    fs::remove_all(dir);
}

// On the server: a URI with the password in it and the same in a key=value setting. The run
// works, and neither its transcript nor its standard error carries the password, also where a
// statement fails and the engine's message is shown.
TEST(DatabaseChoice, APasswordOfAServerNeverShows) {
    if (!vorel_test::on_server()) GTEST_SKIP() << "runs on the database server (the _pg variant)";
    const std::string target = vorel_test::fresh_database_target();
    const std::string host = conninfo_value(target, "host"), port = conninfo_value(target, "port");
    const std::string user = conninfo_value(target, "user"), dbname = conninfo_value(target, "dbname");
    ASSERT_EQ(host.find_first_of("&?#% "), std::string::npos) << host;
    const fs::path dir = fresh_folder("password");
    const std::string uri = "postgresql://" + user + ":" + kPassword + "@/" + dbname + "?host=" + host +
                            "&port=" + port;
    const std::string pairs = target + " password=" + kPassword;
    const std::string script =
        "firstuser kp01 王开票 secret\n"
        "sql select yh_id from QTYHXX\n"
        "sql select no_such_column from QTYHXX\n";
    for (const auto& args : {std::vector<std::string>{"--db", uri},
                             std::vector<std::string>{"--settings", settings(dir, "database = " + pairs + "\n").string()}}) {
        SCOPED_TRACE(args[0] + " " + rt::redacted_target(args[1]));
        const VorelRun r = run_vorel(dir, args, script);
        EXPECT_NE(r.out.find("row: kp01"), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.out.find(kPassword), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
        // The next run starts again without a user.
        ASSERT_TRUE(host::open_database(target)) << "the database of the runs";
        host::sqlca().execute("DELETE FROM QTYHXX");
        host::sqlca().disconnect();
    }
    fs::remove_all(dir);
}
