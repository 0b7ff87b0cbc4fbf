/*
 * Tests the path from opening the database to a working login: creating the first user, checking
 * the password, then loading user, seller and number range into the globals, and finally the
 * settings file that fills other globals. Everything runs on two pieces of shared state, the
 * connection behind sqlca() and the variables behind g(), so the fixtures reset them around each
 * test. The Session tests use an in-memory database, the OpenDatabase tests mostly real files, and
 * the Env tests a temporary folder with changed environment variables.
 */
#include "host/session.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "host/globals.h"
#include "host/password.h"
#include "runtime/db/transaction.h"
#include "tests/db/failing_vfs.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with cleared globals and a new in-memory database. Such a database lives only
// as long as its connection, so the disconnect in TearDown also discards the rows.
class Session : public ::testing::Test {
protected:
    void SetUp() override {
        host::reset_globals();
        std::string error;
        ASSERT_TRUE(host::open_database(":memory:", &error)) << error;
    }
    void TearDown() override {
        host::sqlca().disconnect();
        host::reset_globals();
    }

    // A fatal assertion returns only from the function it stands in. A failing statement therefore
    // marks the test as failed, but the test body carries on after this helper.
    static void sql(const std::string& statement, std::initializer_list<rt::Value> binds = {}) {
        ASSERT_EQ(host::sqlca().execute(statement, binds), 0) << host::sqlca().sql_err_text();
    }
    // The rate is bound as a scaled decimal: 17000 with 5 decimal places is 0.17, the value the
    // seller test expects in gd_zzssl.
    static void add_seller(const char* nsrsbh, const char* name) {
        sql("INSERT INTO QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) "
            "VALUES (?, ?, '0755-1234', '6222', '深圳', '银行', '1440300', '税务局', ?)",
            {nsrsbh, name, rt::Decimal(17000, 5)});
    }
    // The stored kyzs is a fixed 99, which none of the ranges used here would give by calculation,
    // so a test can tell a stored count from a recomputed one. An xzbz of "1" marks the row in
    // use.
    static void add_range(const char* jddm, const char* qs, const char* zz, const char* jdhm,
                          const char* xzbz) {
        sql("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
            "VALUES (?, ?, ?, ?, 10, 99, ?)",
            {jddm, qs, zz, jdhm, xzbz});
    }
};

TEST_F(Session, FirstUserIsCheckedAndStoredAsAVerifier) {
    ASSERT_TRUE(host::needs_first_user());
    const std::string fortyone(41, 'n');
    // Blank ids and names, an empty password, and texts over the limits are refused. Length is not
    // counted in UTF-8 bytes: a Chinese character counts as two, so 21 of them make 42 and are too
    // long, while the 20 in the accepted name below make 40 and fit. The single emoji is refused
    // although it is short.
    const struct {
        const char* id;
        std::string name;
        const char* password;
    } refused[] = {
        {"  ", "张三", "pw"},
        {"u1", " ", "pw"},
        {"u1", "张三", ""},
        {"u12345678901234567890", "张三", "pw"},  // 21 bytes
        {"u1", fortyone, "pw"},
        {"u1", "张三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑", "pw"},  // 21 characters, 42 bytes
        {"u1", "\U0001F600", "pw"},
    };
    for (const auto& r : refused) {
        std::string error;
        EXPECT_FALSE(host::create_first_user(r.id, r.name, r.password, &error)) << r.id << r.name;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(host::needs_first_user());

    std::string error;
    // The spaces around the id are trimmed before it is stored, as the select below shows. The
    // name is exactly at its limit, and the space inside the password is kept.
    ASSERT_TRUE(host::create_first_user(" admin ", "张三四五六七八九十甲乙丙丁戊己庚辛壬癸子", "pw 1",
                                        &error))
        << error;
    EXPECT_FALSE(host::needs_first_user());
    rt::Value id, kl, lx;
    ASSERT_EQ(host::sqlca().select_into("SELECT yh_id, yh_kl, yh_lx FROM QTYHXX", {}, {&id, &kl, &lx}), 0);
    EXPECT_EQ(id, rt::Value("admin"));
    EXPECT_EQ(lx, rt::Value("1"));
    ASSERT_TRUE(kl.is_text());
    // The stored column must not contain the typed password, only a verifier that accepts it.
    EXPECT_EQ(kl.text().find("pw 1"), std::string::npos);
    EXPECT_TRUE(host::verify_password("pw 1", kl.text()));

    // Once a user exists the first-user path is closed.
    EXPECT_FALSE(host::create_first_user("second", "李四", "pw", &error));
}

// The first user's store failing (its check's read, its INSERT, or the COMMIT of a caller's
// transaction) stores nobody, says the database's reason rather than "a user exists", and
// leaves the first-user path open for the retry.
TEST_F(Session, FailedFirstUserStoreLeavesTheTableEmptyForTheRetry) {
    // The statement number counts the statements create_first_user runs: 1 is its read of the
    // existing users, 2 its INSERT. The expected texts share the same database reason and differ
    // in the step named before it.
    struct Case {
        const char* what;
        int statement;  // 0: the COMMIT
        const char* says;
    } cases[] = {
        {"the read of the users", 1, "不能读取用户：数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
        {"the INSERT", 2, "不能保存用户：数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
        {"the COMMIT", 0, "不能提交用户：数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
    };
    rt::Transaction& db = host::sqlca();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.statement) {
            db.faults().fail_statement(c.statement, "disk I/O error");
        } else {
            // With autocommit off the INSERT succeeds inside an open transaction, and the failure
            // comes only at the commit. That is the one way here to reach the third message.
            ASSERT_EQ(db.set_autocommit(false), 0);
            db.faults().fail_next_commit("disk I/O error");
        }
        std::string error;
        EXPECT_FALSE(host::create_first_user("admin", "张三", "pw", &error));
        EXPECT_EQ(error, c.says);
        // Faults are cleared and autocommit restored before the table is looked at; otherwise a
        // leftover fault or an open transaction could distort the check and the next case.
        db.faults().clear();
        ASSERT_EQ(db.set_autocommit(true), 0);
        EXPECT_FALSE(db.in_transaction());
        EXPECT_TRUE(host::needs_first_user());
    }
    std::string error;
    // The retry on the same connection must succeed, and the login shows that the stored verifier
    // is usable.
    EXPECT_TRUE(host::create_first_user("admin", "张三", "pw", &error)) << error;
    EXPECT_TRUE(host::login("admin", "pw", &error)) << error;
}

TEST_F(Session, LoginVerifiesAndLoadsTheUser) {
    sql("INSERT INTO QTYHXX (yh_id, yh_mc, yh_kl, yh_lx, isenter, fpsyzs, bssyts) "
        "VALUES ('u1', '张三', ?, '1', '1', 50, 7)",
        {*host::make_verifier("right")});
    // This row holds the password itself as plain text. A plain comparison of the two texts would
    // let the user in, so the refusal below shows that only a real verifier counts.
    sql("INSERT INTO QTYHXX (yh_id, yh_mc, yh_kl) VALUES ('clear', '明文', 'right')");
    sql("INSERT INTO QTYHXX (yh_id, yh_mc, yh_kl) VALUES ('nokey', '无口令', NULL)");

    std::string error;
    EXPECT_FALSE(host::login("u1", "wrong", &error));
    // A wrong password and an unknown id give the same message, so the answer does not tell which
    // ids exist.
    EXPECT_EQ(error, "wrong user id or password");
    EXPECT_FALSE(host::login("nobody", "right", &error));
    EXPECT_EQ(error, "wrong user id or password");
    // Rows without a well-formed verifier cannot log in, whatever is typed.
    EXPECT_FALSE(host::login("clear", "right"));
    EXPECT_FALSE(host::login("nokey", ""));
    EXPECT_FALSE(host::g().gs_yh_id.has_value());  // failed logins load nothing

    // The id is trimmed at login as well. The seller and range tables are empty at this point, so
    // a login does not depend on finding either.
    ASSERT_TRUE(host::login(" u1", "right", &error)) << error;
    const host::Globals& g = host::g();
    EXPECT_EQ(g.gs_yh_id, "u1");
    EXPECT_EQ(g.gs_yh_mc, "张三");
    EXPECT_EQ(g.gs_yh_lx, "1");
    EXPECT_EQ(g.gs_isenter, "1");
    EXPECT_EQ(g.gl_fpsyzs, 50);
    // The global does not share its column's name: the 7 comes from bssyts.
    EXPECT_EQ(g.gl_kpzzsjts, 7);
    ASSERT_TRUE(g.gs_yh_kl.has_value());
    EXPECT_TRUE(host::verify_password("right", *g.gs_yh_kl));  // the verifier, not the password
}

TEST_F(Session, SellerIsLoadedOnlyWhenItIsTheOnlyOne) {
    EXPECT_EQ(host::load_seller(), host::Load::Missing);
    add_seller("440300123456789", "甲汽车销售公司");
    ASSERT_EQ(host::load_seller(), host::Load::Loaded);
    const host::Globals& g = host::g();
    EXPECT_EQ(g.gs_xhdw_dm, "440300123456789");
    EXPECT_EQ(g.gs_xhdw_mc, "甲汽车销售公司");
    EXPECT_EQ(g.gs_dh, "0755-1234");
    EXPECT_EQ(g.gs_zh, "6222");
    EXPECT_EQ(g.gs_dz, "深圳");
    EXPECT_EQ(g.gs_khyh, "银行");
    EXPECT_EQ(g.gs_zgswjg_dm, "1440300");
    EXPECT_EQ(g.gs_zgswjg_mc, "税务局");
    ASSERT_TRUE(g.gd_zzssl.has_value());
    EXPECT_DOUBLE_EQ(*g.gd_zzssl, 0.17);

    add_seller("440300999999999", "乙汽车销售公司");
    // Without this reset the values of the first load would still be set, and the check for an
    // empty gs_xhdw_dm could not show that a second seller keeps anything from being loaded.
    host::reset_globals();
    EXPECT_EQ(host::load_seller(), host::Load::Missing);
    EXPECT_FALSE(host::g().gs_xhdw_dm.has_value());
}

TEST_F(Session, CurrentRangeComesFromTheRowInUse) {
    add_range("144030000001", "00000001", "00000010", "00000005", "0");
    // No range in use: empty texts and 0 forms left, flag "1".
    EXPECT_EQ(host::load_current_range(), host::Load::Missing);
    // A reference, not a copy: the later checks through g see what each new load has written.
    const host::Globals& g = host::g();
    EXPECT_EQ(g.gs_jddm, "");
    EXPECT_EQ(g.gs_jdhm, "");
    EXPECT_EQ(g.gi_kyzs, 0);
    EXPECT_EQ(g.gs_xzbz, "1");

    add_range("144030000002", "00000001", "00000010", "00000005", "1");
    ASSERT_EQ(host::load_current_range(), host::Load::Loaded);
    EXPECT_EQ(g.gs_jddm, "144030000002");
    EXPECT_EQ(g.gs_qsfphm, "00000001");
    EXPECT_EQ(g.gs_fpzzhm, "00000010");
    EXPECT_EQ(g.gs_jdhm, "00000005");
    // Both end numbers count: 00000010 - 00000005 + 1 = 6.
    EXPECT_EQ(g.gi_kyzs, 6);  // recomputed from the numbers, not the stored 99
    // FormsLeft::stored takes the count from the row instead, here the 99 written by add_range.
    ASSERT_EQ(host::load_current_range(nullptr, host::FormsLeft::stored), host::Load::Loaded);
    EXPECT_EQ(g.gi_kyzs, 99);

    // A current number of 00000000 means 0 forms left. The plain formula would give 10 - 0 + 1 =
    // 11.
    sql("UPDATE QTYHXXFPHM SET jdhm = '00000000' WHERE xzbz = '1'");
    ASSERT_EQ(host::load_current_range(), host::Load::Loaded);
    EXPECT_EQ(g.gs_jdhm, "00000000");
    EXPECT_EQ(g.gi_kyzs, 0);

    // Two rows in use is a broken table: treated as none.
    add_range("144030000003", "00000001", "00000010", "00000001", "1");
    EXPECT_EQ(host::load_current_range(), host::Load::Missing);
    // The values of the row loaded before are replaced by the empty state, so no stale range
    // remains after a failed load.
    EXPECT_EQ(g.gs_jddm, "");
    EXPECT_EQ(g.gi_kyzs, 0);
}

// One login call must fill all three groups of globals, with no separate call to load_seller or
// load_current_range.
TEST_F(Session, LoginLoadsTheWholeWorkingContext) {
    ASSERT_TRUE(host::create_first_user("u1", "张三", "pw"));
    add_seller("440300123456789", "甲汽车销售公司");
    add_range("144030000002", "00000001", "00000010", "00000010", "1");
    ASSERT_TRUE(host::login("u1", "pw"));
    const host::Globals& g = host::g();
    EXPECT_EQ(g.gs_yh_mc, "张三");
    EXPECT_EQ(g.gs_xhdw_mc, "甲汽车销售公司");
    EXPECT_EQ(g.gs_jdhm, "00000010");
    // The current number equals the last one, so 10 - 10 + 1 leaves one form.
    EXPECT_EQ(g.gi_kyzs, 1);
}

TEST_F(Session, FormsLeftRecomputation) {
    host::Globals& g = host::g();
    // The count is end - current + 1, so 10 and 5 give 6. A current number of 00000000 or a
    // missing end number gives 0 instead. A current number past the end is not cut off at zero: 5
    // - 10 + 1 gives -4.
    const struct {
        host::Text fpzzhm, jdhm;
        int left;
    } cases[] = {
        {"00000010", "00000005", 6},  {"00000010", "00000010", 1},  {"99999999", "00000001", 99999999},
        {"00000010", "00000000", 0},  {"00000005", "00000010", -4}, {std::nullopt, "00000001", 0},
    };
    for (const auto& c : cases) {
        g.gs_fpzzhm = c.fpzzhm;
        g.gs_jdhm = c.jdhm;
        host::recompute_forms_left();
        // The message may dereference jdhm because every case sets it; only fpzzhm is null in one
        // of them.
        EXPECT_EQ(g.gi_kyzs, c.left) << c.fpzzhm.value_or("null") << " " << *c.jdhm;
    }
}

TEST(OpenDatabase, CreatesFoldersAndTheSchemaOnAFile) {
    // The process number keeps test runs at the same time out of each other's folders; the removal
    // clears what an earlier run with that number left.
    const fs::path dir = fs::temp_directory_path() / ("vorel_host_db_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path file = dir / "a" / "b" / "vorel.db";
    std::string error;
    // Under umask 022 ordinary creation gives folders 0755 and files 0644. The owner-only modes
    // checked below must therefore come from open_database itself and not from the environment.
    const mode_t old_umask = ::umask(022);
    ASSERT_TRUE(host::open_database(file.string(), &error)) << error;
    ::umask(old_umask);
    EXPECT_TRUE(fs::exists(file));
    // The folders made for it and the file are the owner's alone.
    for (const fs::path& made : {dir, dir / "a", dir / "a" / "b"})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(host::needs_first_user());
    ASSERT_TRUE(host::create_first_user("u1", "张三", "pw"));
    host::sqlca().disconnect();
    // Opening again checks the tables and keeps the data.
    ASSERT_TRUE(host::open_database(file.string(), &error)) << error;
    EXPECT_FALSE(host::needs_first_user());
    host::sqlca().disconnect();
    fs::remove_all(dir);
}

// A full disk while the tables are made is named as such, as it is when the file is opened.
TEST(OpenDatabase, AFullDiskIsNamed) {
    const fs::path dir = fs::temp_directory_path() / ("vorel_host_full_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "vorel.db";
    {
        // Made before the failing file layer is installed, so the file itself already exists and
        // the error strikes when open_database creates the tables. The block closes this
        // connection before the next one opens.
        rt::Transaction empty;  // a database in WAL mode without tables
        ASSERT_TRUE(empty.connect(file.string())) << empty.sql_err_text();
    }
    test_vfs::install();
    std::string error;
    test_vfs::fail_writes(SQLITE_FULL, 0);
    EXPECT_FALSE(host::open_database(file.string(), &error));
    // Writes work again from here, so the second open shows that the failed attempt left the file
    // usable.
    test_vfs::fail_writes(0, 0);
    EXPECT_EQ(error, "cannot open the database " + file.string() + ": the disk is full");
    ASSERT_TRUE(host::open_database(file.string(), &error)) << error;
    host::sqlca().disconnect();
    fs::remove_all(dir);
}

// The stand-in verifier for unknown ids is made when the database opens, so the first failed
// login of an unknown id costs one hash like any other. Checked in a fresh process, where no
// earlier test has made it.
TEST(OpenDatabase, MakesTheStandInVerifierBeforeAnyLogin) {
    // The threadsafe style starts the test program anew for the child and runs only this test in
    // it. The fast style would fork the present process and inherit a verifier that an earlier
    // test had made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the step that went wrong: 1 if the verifier existed before the open, 2
    // if the open failed, 3 if the open did not make it. _Exit ends the child without running
    // static destructors or exit handlers.
    EXPECT_EXIT(
        {
            if (host::decoy_verifier_ready()) std::_Exit(1);
            if (!host::open_database(":memory:")) std::_Exit(2);
            std::_Exit(host::decoy_verifier_ready() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- Places and settings ---

class Env : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment belongs to the whole process, so the old values are kept for TearDown.
        // An unset variable is saved as nullopt, since restoring it as an empty string would not
        // be the same as unsetting it.
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(v);
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        dir = fs::temp_directory_path() / ("vorel_host_env_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("HOME", "/home/tester", 1);
        host::reset_globals();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        fs::remove_all(dir);
        host::reset_globals();
    }
    fs::path write_ini(const std::string& text) {
        const fs::path p = dir / "vorel.ini";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(p) << text;
        return p;
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    fs::path dir;
};

TEST_F(Env, DefaultPathsFollowTheBaseDirectories) {
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // An unset XDG_DATA_HOME and a relative XDG_CONFIG_HOME both fall back to the folders under
    // HOME; only absolute values are used, as the second half shows.
    EXPECT_EQ(host::default_database_path(), "/home/tester/.local/share/vorel/vorel.db");
    EXPECT_EQ(host::default_settings_path(), "/home/tester/.config/vorel/vorel.ini");
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("XDG_CONFIG_HOME", "/conf", 1);
    EXPECT_EQ(host::default_database_path(), "/data/vorel/vorel.db");
    EXPECT_EQ(host::default_settings_path(), "/conf/vorel/vorel.ini");
}

TEST_F(Env, SettingsDefaultsAndValues) {
    std::vector<std::string> problems;
    // A missing file is no problem by default: the load succeeds and sets the defaults. With
    // must_exist the same path fails and reports one problem.
    EXPECT_TRUE(host::load_settings(dir / "none.ini", &problems));
    EXPECT_TRUE(problems.empty());
    const host::Globals& g = host::g();
    EXPECT_EQ(g.gi_kpdwlx, 0);
    EXPECT_EQ(g.gs_tooltip, "1");
    EXPECT_EQ(g.gi_enteristab, 1);
    EXPECT_EQ(g.gb_exit, true);
    EXPECT_EQ(g.gs_sysdir, "/home/tester");
    EXPECT_FALSE(host::load_settings(dir / "none.ini", &problems, /*must_exist=*/true));
    EXPECT_EQ(problems.size(), 1u);

    problems.clear();
    // One file covers the accepted forms: a CRLF line end, comments with # and an indented ;, keys
    // in upper case, spaces around = or none, "no" for false, and a quoted value whose ~ becomes
    // HOME.
    const fs::path ini = write_ini(
        "# host settings\r\n"
        "[host]\n"
        "gi_kpdwlx = 1\n"
        "GS_TOOLTIP=0\n"
        "  ; Enter acts as Tab\n"
        "gi_enteristab = 0\n"
        "gb_exit = no\n"
        "gs_sysdir = \"~/导出 文件\"\n");
    EXPECT_TRUE(host::load_settings(ini, &problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(g.gi_kpdwlx, 1);
    EXPECT_EQ(g.gs_tooltip, "0");
    EXPECT_EQ(g.gi_enteristab, 0);
    EXPECT_EQ(g.gb_exit, false);
    EXPECT_EQ(g.gs_sysdir, "/home/tester/导出 文件");
}

TEST_F(Env, SettingsProblemsAreReportedWithTheirLines) {
    std::vector<std::string> problems;
    const fs::path ini = write_ini(
        "gi_kpdwlx = one\n"
        "gb_exit = 2\n"
        "gs_tootip = 1\n"
        "gi_enteristab 1\n"
        "[window]\n"
        "gs_tooltip = 0\n"
        "gi_enteristab = 99999999999\n");
    EXPECT_FALSE(host::load_settings(ini, &problems));
    // Seven lines give six problems. The sixth line is good and is applied even though it follows
    // the unknown section, which the last check confirms.
    ASSERT_EQ(problems.size(), 6u);
    const std::string p = ini.string();
    EXPECT_EQ(problems[0], p + ":1: bad value for gi_kpdwlx: 'one' (an integer expected)");
    EXPECT_EQ(problems[1], p + ":2: bad value for gb_exit: '2' (true or false expected)");
    EXPECT_NE(problems[2].find(":3: unknown key 'gs_tootip'"), std::string::npos);
    EXPECT_NE(problems[3].find(":4: not a 'key = value' line"), std::string::npos);
    EXPECT_NE(problems[4].find(":5: unknown section [window]"), std::string::npos);
    // 99999999999 is all digits but does not fit a 32-bit integer, so it is refused, not wrapped
    // or cut.
    EXPECT_NE(problems[5].find(":7: bad value for gi_enteristab"), std::string::npos);
    // Bad values leave their defaults; good lines still apply.
    const host::Globals& g = host::g();
    EXPECT_EQ(g.gi_kpdwlx, 0);
    EXPECT_EQ(g.gb_exit, true);
    EXPECT_EQ(g.gi_enteristab, 1);
    EXPECT_EQ(g.gs_tooltip, "0");
}

// Only a regular file of at most 1 MiB is read: anything else is refused unread, with its
// kind named, and every setting keeps its default. A FIFO with no writer must not block.
TEST_F(Env, SettingsOtherThanASmallRegularFileAreRefused) {
    const fs::path folder = dir / "folder.ini";
    fs::create_directories(folder);
    const fs::path fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string head = "gb_exit = false\n";
    const fs::path big = dir / "big.ini";
    // The size is one byte over the limit: 16 bytes of head plus 1048561 fill characters make
    // 1048577. The valid setting comes first, so reading even the start of the file would show in
    // gb_exit.
    std::ofstream(big) << head << std::string(1024 * 1024 - head.size() + 1, '#');
    struct Case {
        fs::path path;
        const char* says;
    } cases[] = {
        {folder, "the settings file is a folder, not a regular file"},
        {fifo, "the settings file is a FIFO, not a regular file"},
        {"/dev/null", "the settings file is a device, not a regular file"},
        {big, "the settings file is larger than 1 MiB"},
        {dir / "none.ini", "cannot read the settings file: No such file or directory"},
    };
    for (const Case& c : cases) {
        // A file of the wrong kind or size is refused whether or not it has to exist; must_exist
        // excuses only a missing one.
        for (bool must_exist : {false, true}) {
            if (c.path == dir / "none.ini" && !must_exist) continue;  // missing: the defaults
            std::vector<std::string> problems;
            bool unusable = false;
            // Set to the opposite of the default first, so the true found afterwards proves that
            // the refused load still put the defaults in place.
            host::g().gb_exit = false;
            EXPECT_FALSE(host::load_settings(c.path, &problems, must_exist, &unusable)) << c.path;
            EXPECT_TRUE(unusable) << c.path;
            EXPECT_EQ(problems, std::vector<std::string>{c.path.string() + ": " + c.says});
            EXPECT_EQ(host::g().gb_exit, true) << c.path;  // the default, not the file's value
        }
    }

    // At the limit the file is read; a UTF-8 byte-order mark before the first key is skipped.
    std::ofstream(big, std::ios::trunc) << "\xEF\xBB\xBF" << head << std::string(1024 * 1024 - head.size() - 3, '#');
    // The mark counts towards the size: 3 + 16 + 1048557 bytes are exactly 1048576, the largest
    // size accepted.
    ASSERT_EQ(fs::file_size(big), 1024u * 1024u);
    std::vector<std::string> problems;
    // Starts as true so that the check below shows the call clearing it on success.
    bool unusable = true;
    EXPECT_TRUE(host::load_settings(big, &problems, true, &unusable));
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_FALSE(unusable);
    EXPECT_EQ(host::g().gb_exit, false);
}

}  // namespace
