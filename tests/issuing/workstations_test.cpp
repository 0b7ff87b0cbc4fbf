// Several workstations issuing from one range of one database: a workstation whose number was
// taken by another moves its entry row to the number the database offers now and stores there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/globals.h"
#include "host/session.h"
#include "issuing/number_range.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/issuing/fixture.h"
#include "tests/support/support.h"

namespace issuing_test {
namespace {

namespace fs = std::filesystem;

// The failure box of a store whose number another workstation's invoice holds.
std::string number_taken(const std::string& number) {
    return "box 出错信息 | 数据保存到数据库过程中失败！\\r\\n\\r\\n数据库中已有发票代码为：" +
           std::string(kCode) + "  发票号码为：" + number + "  的发票！ | stop | OK | OK (default)";
}

std::string range_notice(const std::string& code, const std::string& next, const std::string& last,
                         const std::string& left) {
    return "box 提示 | 当前发票代码为：" + code + "\\r\\n\\r\\n发票起始号码为：" + next +
           "\\r\\n\\r\\n发票终止号码为：" + last + "\\r\\n\\r\\n目前还剩下 " + left +
           " 张发票可用！ | question | OK | OK (default)";
}

class Workstations : public IssuingTest {
protected:
    std::string range_row() {
        return scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM").to_text();
    }
    // What the other workstation's print commits: its invoice on `number` and the range row
    // advanced past it.
    void other_workstation_issues(const std::string& number, const std::string& next, int left,
                                  const std::string& flag) {
        exec("INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw, fpbz) VALUES (?, ?, '张三', '0')",
             {kCode, number});
        exec("UPDATE QTYHXXFPHM SET jdhm = ?, kyzs = ?, xzbz = ?", {next, left, flag});
    }
};

TEST_F(Workstations, ATakenNumberMovesTheEntryRowAndTheNextPrintStoresThere) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    other_workstation_issues("00000001", "00000002", 9, "1");
    desk.clear_lines();
    print(*w);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box 提示信息 | 是否打印？ | question | YesNo | Yes",
                                                 number_taken("00000001"),
                                                 range_notice(kCode, "00000002", "00000010", "9")}));
    EXPECT_FALSE(saw("print dw_print → ok (default)"));
    EXPECT_EQ(host::g().gs_jdhm, "00000002");
    EXPECT_EQ(host::g().gi_kyzs, 9);
    EXPECT_FALSE(host::sqlca().in_transaction());
    // The row is on the new number, with what the operator typed.
    EXPECT_EQ(item(*w, "jdhm"), "00000002");
    EXPECT_EQ(w->dw_show.Describe("t_jdhm.text"), "00000002");
    EXPECT_EQ(item(*w, "ghdw"), "李四");
    EXPECT_EQ(item(*w, "jshj"), "117.00");
    EXPECT_TRUE(w->cb_print.enabled());

    print(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
    EXPECT_EQ(vorel_test::joined("SELECT jdhm || ':' || ghdw FROM BDVORELTYFP ORDER BY jdhm"),
              "00000001:张三 00000002:李四");
    EXPECT_EQ(range_row(), "00000003/8/1");
    EXPECT_EQ(host::g().gs_jdhm, "00000003");
}

TEST_F(Workstations, ALastFormTakenByAnotherTakesTheUsedUpRoad) {
    use_range("00000001", "00000010", "00000010");
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    other_workstation_issues("00000010", "00000000", 0, "0");
    desk.clear_lines();
    print(*w);
    // No range is in use any more.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box 提示信息 | 是否打印？ | question | YesNo | Yes",
                                                 number_taken("00000010"), range_notice("", "", "", "0"),
                                                 notice_line("发票已用完！")}));
    EXPECT_EQ(desk.lines().back(), "open w_vorel_cyxxgl");
    EXPECT_FALSE(w->dw_show.enabled() || w->cb_print.enabled() || w->cb_next.enabled());
    EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer(), 1);
}

// The range row moved without the number being stored (the other workstation's print is not
// there yet, or the row was set by hand): the conditional UPDATE refuses, nothing is stored.
TEST_F(Workstations, ARangeRowThatMovedRefusesTheStoreAndIsFollowed) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    exec("UPDATE QTYHXXFPHM SET jdhm = '00000004', kyzs = 7");
    print(*w);
    EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer(), 0);
    EXPECT_EQ(range_row(), "00000004/7/1");
    EXPECT_EQ(item(*w, "jdhm"), "00000004");
    print(*w);
    EXPECT_EQ(scalar("SELECT jdhm FROM BDVORELTYFP").to_text(), "00000004");
    EXPECT_EQ(range_row(), "00000005/6/1");
}

// A stored invoice sits on the range's next number (a restore put it there): every Print names
// it and says where the range is moved on, until the manager moves it; then the next Print
// follows the range and stores there.
TEST_F(Workstations, AStoredInvoiceOnTheNextNumberIsNamedUntilTheRangeIsMovedOn) {
    exec("INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw, fpbz) VALUES (?, '00000001', '张三', '0')", {kCode});
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    const std::string stuck = "box 出错信息 | 数据保存到数据库过程中失败！\\r\\n\\r\\n数据库中已有发票代码为：" +
                              std::string(kCode) + "  发票号码为：00000001  的发票！\\r\\n\\r\\n"
                              "请在常用信息管理中把发票号码段的当前发票号码调到未用的号码！ | stop | OK | OK (default)";
    for (int attempt = 0; attempt < 2; ++attempt) {
        desk.clear_lines();
        print(*w);
        EXPECT_EQ(boxes(), (std::vector<std::string>{"box 提示信息 | 是否打印？ | question | YesNo | Yes", stuck}));
        EXPECT_EQ(item(*w, "jdhm"), "00000001");
        EXPECT_EQ(range_row(), "00000001/10/1");
    }
    // The manager moves the range past the stored invoice.
    exec("UPDATE QTYHXXFPHM SET jdhm = '00000002', kyzs = 9");
    desk.clear_lines();
    print(*w);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box 提示信息 | 是否打印？ | question | YesNo | Yes",
                                                 number_taken("00000001"),
                                                 range_notice(kCode, "00000002", "00000010", "9")}));
    print(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
    EXPECT_EQ(scalar("SELECT ghdw FROM BDVORELTYFP WHERE jdhm = '00000002'").to_text(), "李四");
    EXPECT_EQ(range_row(), "00000003/8/1");
}

// ---- Two processes ---------------------------------------------------------------------------

// A database that two processes share: a file in a folder of its own, or on the server a
// database of the test cluster (the folder then holds the other process's files).
class SharedDatabase : public IssuingTest {
protected:
    void SetUp() override {
        IssuingTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "vorel-workstations-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        db = vorel_test::fresh_database_target((folder / "vorel.db").string());
        std::string error;
        ASSERT_TRUE(host::open_database(db, &error)) << error;
        ASSERT_TRUE(host::create_first_user("kp01", "王开票", "secret", &error)) << error;
        exec("INSERT INTO QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) "
             "VALUES ('220101123456789', '长春汽车贸易有限公司', '0431-85001234', '220012345678', "
             "'长春市人民大街100号', '工商银行人民大街支行', '220101001', '长春市国家税务局', 0.17)");
        use_range("00000001", "00000010", "00000001");
    }
    void TearDown() override {
        IssuingTest::TearDown();
        host::open_database(":memory:");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Runs the program on the same database with `script` (after a login) and gives its
    // exit status; its transcript is in `transcript`.
    int other_workstation(const std::string& script) {
        const fs::path file = folder / "other.script";
        std::ofstream(file) << "login kp01 secret\nset gb_exit false\n" << script;
        for (const char* sub : {"config", "data", "prints"}) fs::create_directories(folder / sub);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("HOME", folder.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
            const std::string out = (folder / "other.out").string();
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(out.c_str(), "a", stderr))
                ::_exit(126);
            const std::string prints = (folder / "prints").string();
            ::execl(VOREL_PROGRAM, VOREL_PROGRAM, "--db", db.c_str(), "--script", file.c_str(),
                    "--print-dir", prints.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = -1;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        std::ifstream in(folder / "other.out");
        std::stringstream text;
        text << in.rdbuf();
        transcript = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder;
    std::string db;  // the shared database: the file in `folder`, or a database of the test server
    std::string transcript;
};

// The other workstation's invoice: typed into a fresh issuing window and printed.
const char* kOtherInvoice =
    "open w_vorel_fpkj\n"
    "focus dw_show.ghdw 1\ntype 张三\n"
    "focus dw_show.sfzhm 1\ntype 220102197505051111\n"
    "focus dw_show.cllx 1\ntype 客车\n"
    "focus dw_show.cpxh 1\ntype 金杯SY6483\n"
    "focus dw_show.cd 1\ntype 沈阳\n"
    "focus dw_show.hgzs 1\ntype WAC00000001\n"
    "focus dw_show.fdjhm 1\ntype 4G69S4N-1001\n"
    "focus dw_show.cjhm 1\ntype LSYAB2AD0A0000001\n"
    "focus dw_show.jshj 1\nkey Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
    "type 234000\nkey Tab\n"
    "answer Yes\nclick cb_print\n"
    "click cb_exit\n";

TEST_F(SharedDatabase, TwoProcessesIssueFromOneRangeAndTheLaterOneMovesOn) {
    // This workstation prepares its invoice on 00000001 ...
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    ASSERT_EQ(item(*w, "jdhm"), "00000001");

    // ... while the other one prints on 00000001 first.
    ASSERT_EQ(other_workstation(kOtherInvoice), 0) << transcript;
    EXPECT_NE(transcript.find("发票打印成功！"), std::string::npos) << transcript;
    EXPECT_EQ(scalar("SELECT ghdw FROM BDVORELTYFP WHERE jdhm = '00000001'").to_text(), "张三");

    desk.clear_lines();
    print(*w);
    EXPECT_EQ(boxes().back(), range_notice(kCode, "00000002", "00000010", "9"));
    EXPECT_EQ(item(*w, "jdhm"), "00000002");
    print(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));

    // And the other workstation, logging in again, goes on after both.
    ASSERT_EQ(other_workstation(kOtherInvoice), 0) << transcript;
    EXPECT_NE(transcript.find("发票号码为：00000003 的发票放入打印机中"), std::string::npos) << transcript;
    EXPECT_EQ(vorel_test::joined("SELECT jdhm || ':' || ghdw FROM BDVORELTYFP ORDER BY jdhm"),
              "00000001:张三 00000002:李四 00000003:张三");
    EXPECT_EQ(scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM").to_text(),
              "00000004/7/1");
}

constexpr const char* kOtherCode = "122010800222";

// The other workstation's operator ticks the second range on the range page and saves.
const char* kSwitchToTheSecondRange =
    "open w_vorel_cyxxgl\n"
    "tab tab_code 6\n"
    "focus dw_other.xzbz 2\nkey Space\n"
    "click cb_other_save\n"
    "click cb_exit\n";

class SwitchedRange : public SharedDatabase {
protected:
    void SetUp() override {
        SharedDatabase::SetUp();
        // A second range, not in use yet.
        exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
             "VALUES (?, '00000001', '00000050', '00000001', 50, 50, '0')",
             {kOtherCode});
    }
    std::string ranges() {
        return vorel_test::joined("SELECT jddm || ':' || xzbz || ':' || jdhm || '/' || kyzs FROM QTYHXXFPHM "
                                  "ORDER BY jddm");
    }
    void switch_on_the_other_workstation() {
        ASSERT_EQ(other_workstation(kSwitchToTheSecondRange), 0) << transcript;
        ASSERT_NE(transcript.find("发票段信息保存成功！"), std::string::npos) << transcript;
        ASSERT_EQ(ranges(), std::string(kCode) + ":0:00000001/10 " + kOtherCode + ":1:00000001/50");
    }
};

// The range is switched on the other workstation while this one has its invoice typed on the
// range it opened on: the store refuses the range taken out of use, the entry row moves to the
// range now in use keeping what was typed, and that range alone stays in use.
TEST_F(SwitchedRange, APrintAfterASwitchElsewhereStoresOnTheRangeNowInUse) {
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    fill(*w);
    ASSERT_NO_FATAL_FAILURE(switch_on_the_other_workstation());

    desk.clear_lines();
    print(*w);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "box 提示信息 | 是否打印？ | question | YesNo | Yes",
                           "box 出错信息 | 数据保存到数据库过程中失败！\\r\\n\\r\\n发票号码段已被更改！ | stop | OK | "
                           "OK (default)",
                           range_notice(kOtherCode, "00000001", "00000050", "50")}));
    EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer(), 0);
    EXPECT_EQ(ranges(), std::string(kCode) + ":0:00000001/10 " + kOtherCode + ":1:00000001/50");
    EXPECT_EQ(item(*w, "jddm"), kOtherCode);
    EXPECT_EQ(item(*w, "jdhm"), "00000001");
    EXPECT_EQ(w->dw_show.Describe("t_jddm.text"), kOtherCode);
    EXPECT_EQ(item(*w, "ghdw"), "李四");

    print(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
    EXPECT_EQ(vorel_test::joined("SELECT jddm || ':' || jdhm || ':' || ghdw FROM BDVORELTYFP"),
              std::string(kOtherCode) + ":00000001:李四");
    EXPECT_EQ(ranges(), std::string(kCode) + ":0:00000001/10 " + kOtherCode + ":1:00000002/49");

    // The other workstation is not locked out either: it issues on the range in use.
    ASSERT_EQ(other_workstation(kOtherInvoice), 0) << transcript;
    EXPECT_NE(transcript.find("发票代码为：" + std::string(kOtherCode) + " 和发票号码为：00000002 的发票放入打印机中"),
              std::string::npos)
        << transcript;
    EXPECT_EQ(ranges(), std::string(kCode) + ":0:00000001/10 " + kOtherCode + ":1:00000003/48");
}

// Logged in before the switch elsewhere, this workstation opens its window on the range the
// database holds in use, not on the one the login loaded.
TEST_F(SwitchedRange, AWindowOpenedAfterASwitchElsewhereOpensOnTheRangeNowInUse) {
    ASSERT_EQ(host::g().gs_jddm, kCode);
    ASSERT_NO_FATAL_FAILURE(switch_on_the_other_workstation());
    w_vorel_fpkj* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(boxes().empty());
    EXPECT_NE(boxes().front().find("当前发票代码为：" + std::string(kOtherCode) + "\\r\\n\\r\\n发票起始号码为：00000001"
                                   "\\r\\n\\r\\n发票终止号码为：00000050\\r\\n\\r\\n目前还剩下 50 张"),
              std::string::npos)
        << boxes().front();
    EXPECT_EQ(item(*w, "jddm"), kOtherCode);
    fill(*w);
    print(*w);
    EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
    EXPECT_EQ(ranges(), std::string(kCode) + ":0:00000001/10 " + kOtherCode + ":1:00000002/49");
}

// The range row changed by the other workstation in one of the values the store compares, with
// no invoice stored on the number: the store refuses, nothing is written over the other's
// change, and the next Print follows the range as it is now.
TEST_F(SharedDatabase, TheRangeUpdateRefusesARowTheOtherWorkstationChanged) {
    struct Case {
        const char* what;
        const char* change;   // the other workstation's statement
        const char* row;      // the range row after this workstation's first Print
        const char* stored;   // then the number the next Print stores, "" none
        const char* after;    // and the range row
    };
    const Case cases[] = {
        {"next number moved on", "update QTYHXXFPHM set jdhm = '00000004'", "00000004/10/1", "00000004",
         "00000005/6/1"},
        {"count changed", "update QTYHXXFPHM set kyzs = 7", "00000001/7/1", "00000001", "00000002/9/1"},
        {"taken out of use", "update QTYHXXFPHM set xzbz = '0'", "00000001/10/0", "", "00000001/10/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM BDVORELTYFP");
        use_range("00000001", "00000010", "00000001");
        w_vorel_fpkj* w = open();
        ASSERT_NE(w, nullptr);
        fill(*w);
        ASSERT_EQ(other_workstation(std::string("sql ") + c.change + "\n"), 0) << transcript;

        desk.clear_lines();
        print(*w);
        EXPECT_EQ(boxes().at(1), "box 出错信息 | 数据保存到数据库过程中失败！\\r\\n\\r\\n发票号码段已被更改！ | "
                                 "stop | OK | OK (default)");
        EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP").to_integer(), 0);
        EXPECT_EQ(scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM").to_text(), c.row);

        if (*c.stored) {
            EXPECT_EQ(item(*w, "jdhm"), c.stored);
            print(*w);
            EXPECT_EQ(boxes().back(), notice_line("发票打印成功！"));
        } else {
            // No range in use any more: the used-up road.
            EXPECT_EQ(boxes().back(), notice_line("发票已用完！"));
            EXPECT_FALSE(w->cb_print.enabled());
        }
        EXPECT_EQ(vorel_test::joined("SELECT jdhm FROM BDVORELTYFP ORDER BY jdhm", {}, ","), c.stored);
        EXPECT_EQ(scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM").to_text(), c.after);
        rt::ui::shutdown_windows();
    }
}

// Four processes store at the same time from one range, each retrying on the range it reads
// again after a failed store: every number is stored once, and no process stays stuck.
TEST_F(SharedDatabase, FourProcessesAtOnceStoreEveryNumberOnceAndNoneIsStuck) {
    constexpr int kProcesses = 4, kEach = 5;
    exec("UPDATE QTYHXXFPHM SET fpzzhm = '00000030', zzs = 30, kyzs = 30");
    host::open_database(":memory:");  // no connection to the database crosses the fork
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Exit status: 0 all stored, 1 cannot open, 2 a failure that did not move on.
            if (!host::open_database(db) || host::load_current_range() != host::Load::Loaded)
                ::_exit(1);
            int stored = 0, failures_in_a_row = 0;
            while (stored < kEach) {
                const std::string code = *host::g().gs_jddm, number = *host::g().gs_jdhm;
                const bool ok = issuing::store_and_advance(host::sqlca(), code, number, [&] {
                    return host::sqlca().execute(
                               "INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw, fpbz) VALUES (?, ?, ?, '0')",
                               {code, number, "P" + std::to_string(p)}) == rt::sql_ok;
                });
                if (ok) {
                    ++stored;
                    failures_in_a_row = 0;
                } else if (!issuing::reread_range(code, number) && ++failures_in_a_row > 50) {
                    ::_exit(2);  // a lock held past the wait, again and again
                }
            }
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::string error;
    ASSERT_TRUE(host::open_database(db, &error)) << error;
    EXPECT_EQ(scalar("SELECT count(*) || '/' || count(DISTINCT jdhm) || '/' || min(jdhm) || '/' || max(jdhm) "
                     "FROM BDVORELTYFP").to_text(),
              "20/20/00000001/00000020");
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP WHERE ghdw = ?", {"P" + std::to_string(p)})
                      .to_integer(), kEach);
    EXPECT_EQ(scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM").to_text(), "00000021/10/1");
}

// Three processes issue without pause and are killed (SIGKILL) at a random moment, three times
// over: every invoice a process saw committed is stored, the stored numbers are exactly the
// ones the range has passed (none twice, no gap), and the range then goes on from there.
TEST_F(SharedDatabase, AKillAtAnyMomentLosesNoCommittedInvoiceAndReusesNoNumber) {
    constexpr int kProcesses = 3, kRounds = 3;
    exec("UPDATE QTYHXXFPHM SET fpzzhm = '00099999', zzs = 99999, kyzs = 99999");
    host::open_database(":memory:");  // no connection to the database crosses the fork
    std::set<std::string> committed;  // what the processes reported after their commit
    std::mt19937 random(20261227u);
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                if (!host::open_database(db) || host::load_current_range() != host::Load::Loaded) ::_exit(1);
                for (;;) {
                    const std::string code = *host::g().gs_jddm, number = *host::g().gs_jdhm;
                    const bool ok = issuing::store_and_advance(host::sqlca(), code, number, [&] {
                        return host::sqlca().execute(
                                   "INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw, fpbz) VALUES (?, ?, ?, '0')",
                                   {code, number, "K" + std::to_string(round)}) == rt::sql_ok;
                    });
                    if (ok) {
                        // Reported only once the commit returned: a number the parent reads is committed.
                        const std::string line = number + "\n";
                        if (::write(fds[1], line.data(), line.size()) != ssize_t(line.size())) ::_exit(3);
                    } else {
                        issuing::reread_range(code, number);
                    }
                }
            }
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        ::close(fds[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 700));
        for (pid_t pid : children) ::kill(pid, SIGKILL);
        for (pid_t pid : children) {
            int status = -1;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        }
        std::string reported;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) reported.append(buf, std::size_t(n));
        ::close(fds[0]);
        std::istringstream lines(reported);
        for (std::string line; std::getline(lines, line);) committed.insert(line);

        SCOPED_TRACE("round " + std::to_string(round));
        std::string error;
        ASSERT_TRUE(host::open_database(db, &error)) << error;
        const std::string next = scalar("SELECT jdhm FROM QTYHXXFPHM").to_text();
        const long passed = std::stol(next) - 1;
        EXPECT_GT(passed, 0) << "nothing was issued before the kill";
        EXPECT_EQ(scalar("SELECT count(*) || '/' || count(DISTINCT jdhm) || '/' || min(jdhm) || '/' || max(jdhm) "
                         "FROM BDVORELTYFP").to_text(),
                  std::to_string(passed) + "/" + std::to_string(passed) + "/00000001/" +
                      [&] { std::string m = std::to_string(passed); return std::string(8 - m.size(), '0') + m; }());
        EXPECT_EQ(scalar("SELECT kyzs FROM QTYHXXFPHM").to_integer(), 99999 - passed);
        std::set<std::string> stored;
        std::istringstream rows(vorel_test::joined("SELECT jdhm FROM BDVORELTYFP"));
        for (std::string number; rows >> number;) stored.insert(number);
        for (const std::string& number : committed)
            EXPECT_TRUE(stored.count(number)) << "committed and lost: " << number;
        host::open_database(":memory:");
    }
    EXPECT_GT(committed.size(), 0u);

    // Issuing goes on from the range as the kills left it.
    std::string error;
    ASSERT_TRUE(host::open_database(db, &error)) << error;
    ASSERT_EQ(host::load_current_range(&error), host::Load::Loaded) << error;
    const std::string code = *host::g().gs_jddm, number = *host::g().gs_jdhm;
    EXPECT_TRUE(issuing::store_and_advance(host::sqlca(), code, number, [&] {
        return host::sqlca().execute("INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw, fpbz) VALUES (?, ?, '后来', '0')",
                                     {code, number}) == rt::sql_ok;
    }));
    EXPECT_EQ(scalar("SELECT count(*) FROM BDVORELTYFP WHERE jdhm = ?", {number}).to_integer(), 1);
}

}  // namespace
}  // namespace issuing_test
