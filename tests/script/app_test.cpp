#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/menu.h"
#include "app/options.h"
#include "app/start_checks.h"
#include "app/vorel_main.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/db/failing_vfs.h"

namespace {

// The options as one line, for comparing whole results.
std::string shown(const std::vector<std::string>& args) {
    std::string error;
    const auto o = app::parse_options(args, &error);
    if (!o) return "error: " + error;
    auto one = [](const char* name, const std::optional<std::string>& v) {
        return v ? std::string(name) + "=" + *v + " " : std::string();
    };
    return one("db", o->db) + one("settings", o->settings) + one("script", o->script) +
           one("print-dir", o->print_dir) + (o->help ? "help" : "");
}

}  // namespace

TEST(Options, ParsesTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* parsed;
    } cases[] = {
        {{}, ""},
        {{"--db", "a.db", "--script", "s.txt"}, "db=a.db script=s.txt "},
        {{"--settings=x.ini", "--print-dir", "out dir"}, "settings=x.ini print-dir=out dir "},
        {{"--help"}, "help"},
        {{"--db"}, "error: --db needs a value"},
        {{"--db="}, "error: --db needs a value"},
        {{"--db", "a", "--db", "b"}, "error: --db is given twice"},
        {{"--dbx", "a"}, "error: unknown argument \"--dbx\""},
        {{"file.script"}, "error: unknown argument \"file.script\""},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.args), c.parsed) << ::testing::PrintToString(c.args);
}

TEST(Menu, EntriesOpenTheirWindowOnlyWhenItIsRegistered) {
    const auto& entries = app::menu_entries();
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(app::menu_groups(), (std::vector<std::string>{"发票管理", "查询统计", "系统维护"}));

    // Nothing registered in this program but one stand-in for the issuing window.
    struct Stand : rt::ui::Window {
        Stand() : Window("w_vorel_fpkj") {}
    };
    rt::ui::windows().add("w_vorel_fpkj", [] { return std::make_unique<Stand>(); });
    for (const auto& e : entries) {
        const bool registered = e.window_class == "w_vorel_fpkj";
        EXPECT_EQ(app::menu_entry_enabled(e), registered) << e.window_class;
        rt::ui::Window* w = app::open_menu_entry(e);
        EXPECT_EQ(w != nullptr, registered) << e.window_class;
        if (w) {
            EXPECT_EQ(w->class_name(), "w_vorel_fpkj");
            w->Close();
            rt::ui::collect_closed();
        }
    }
}

namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("vorel_app_test_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// vorel run in this process with `args` after the program name; what it wrote on standard error.
int run_vorel(std::vector<std::string> args, std::string* err) {
    args.insert(args.begin(), "vorel");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream captured;
    auto* old = std::cerr.rdbuf(captured.rdbuf());
    const int status = app::vorel_main(int(args.size()), argv.data());
    std::cerr.rdbuf(old);
    *err = captured.str();
    return status;
}

}  // namespace

// A start that cannot use the database names it once, with the reason, and stops.
// An operator script that sets up a first user, a seller and a range, types an invoice and
// prints it; `before_print` runs right before the print.
std::string issuing_script(const std::string& before_print) {
    return R"(today 2024-03-05 09:30:00.000000
firstuser kp01 王开票 secret
sql insert into QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) values ('220101123456789', '长春汽车贸易有限公司', '0431-85001234', '220012345678', '长春市人民大街100号', '工商银行人民大街支行', '220101001', '长春市国家税务局', 0.17)
sql insert into QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) values ('122010800111', '00000001', '00000010', '00000001', 10, 10, '1')
login kp01 secret
open w_vorel_fpkj
focus dw_show.ghdw 1
type 张三
focus dw_show.sfzhm 1
type 220102197505051111
focus dw_show.cllx 1
type 客车
focus dw_show.cpxh 1
type 金杯SY6483
focus dw_show.cd 1
type 沈阳
focus dw_show.fdjhm 1
type 4G69S4N-1001
focus dw_show.cjhm 1
type LSYAB2AD0A0000001
focus dw_show.jshj 1
key Backspace
key Backspace
key Backspace
key Backspace
type 234000
key Tab
)" + before_print + "answer Yes\nclick cb_print\n";
}

TEST(Start, RefusesAnUnusableDatabaseNamingItOnce) {
    const fs::path dir = fresh_folder("refused");
    const fs::path db = dir / "real.db";
    { std::ofstream(dir / "empty.script") << "\n"; }
    std::string err;
    ASSERT_EQ(run_vorel({"--db", db.string(), "--script", (dir / "empty.script").string()}, &err), 0) << err;
    fs::create_hard_link(db, dir / "link.db");
    EXPECT_EQ(run_vorel({"--db", (dir / "link.db").string(), "--script", (dir / "empty.script").string()}, &err), 1);
    EXPECT_EQ(err, "vorel: cannot open the database " + (dir / "link.db").string() +
                       ": the file has 2 names (hard links); a database must have exactly one name, else "
                       "programs that open it under different names keep separate logs and overwrite each "
                       "other's work (a symbolic link is fine)\n");
    host::sqlca().disconnect();
    fs::remove_all(dir);
}

// An invoice whose COMMIT could not be synced to the disk: the operator is told that the
// database could not confirm it and the program ends; killed there, the next start finds the
// invoice that the commit record in the -wal holds, and nothing reported it as a plain failure.
TEST(Start, AnInvoiceCommitTheDiskDidNotConfirmEndsTheProgram) {
    const fs::path dir = fresh_folder("unconfirmed");
    const fs::path db = dir / "vorel.db";
    const fs::path script = dir / "issue.script";
    std::ofstream(script) << issuing_script("sql select fail_wal_syncs_from_now()\n");
    const fs::path out = dir / "transcript.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(90);
        test_vfs::install();
        host::sqlca().define_function("fail_wal_syncs_from_now", 0, [](std::span<const rt::Value>, std::string&) {
            test_vfs::fail_wal_syncs(true);
            return rt::Value(1LL);
        });
        std::string prints = (dir / "prints").string();
        std::vector<std::string> args = {"vorel", "--db", db.string(), "--script", script.string(), "--print-dir", prints};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int status = app::vorel_main(int(args.size()), argv.data());
        ::_exit(100 + status);  // not reached when the commit ends the program
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string transcript = read_file(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << transcript;
    EXPECT_NE(transcript.find("box 提示信息 | 数据库未能确认刚才的数据是否已经写入磁盘（disk I/O error）！\\r\\n"
                              "为保证数据正确，程序将关闭，不再写入任何数据。\\r\\n请重新启动程序，查看数据是否已经保存。"
                              " | stop | OK"),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("vorel: the database " + db.string() + " could not confirm a commit (disk I/O error)"),
              std::string::npos)
        << transcript;
    EXPECT_EQ(transcript.find("失败"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("发票打印成功"), std::string::npos) << transcript;

    // The next start: the invoice and the advanced range, both from the commit in the -wal.
    rt::Transaction next;
    ASSERT_TRUE(next.connect(db.string())) << next.sql_err_text();
    rt::Value invoices, jdhm;
    ASSERT_EQ(next.select_into("SELECT group_concat(jdhm || ' ' || ghdw) FROM BDVORELTYFP", {}, {&invoices}), 0)
        << next.sql_err_text();
    ASSERT_EQ(next.select_into("SELECT jdhm FROM QTYHXXFPHM", {}, {&jdhm}), 0);
    EXPECT_EQ(invoices.to_text(), "00000001 张三");
    EXPECT_EQ(jdhm.to_text(), "00000002");
    next.disconnect();
    fs::remove_all(dir);
}

// A print folder that can no longer be written when the print comes: the print fails and the
// window says so; no transcript line reports the print as made, and the script ends with the
// error.
TEST(Start, APrintWhoseListingCannotBeWrittenIsReportedAsFailed) {
    const fs::path dir = fresh_folder("unwritable");
    const fs::path prints = dir / "prints";
    fs::create_directories(prints);
    const fs::path script = dir / "issue.script";
    std::ofstream(script) << issuing_script("sql select make_prints_read_only()\n");
    const fs::path out = dir / "transcript.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(90);
        // The folder made read-only, in a mount namespace of this process alone, by the script
        // once the start has passed (which refuses a print folder that cannot be written).
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(prints.c_str(), prints.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        host::sqlca().define_function("make_prints_read_only", 0, [prints](std::span<const rt::Value>, std::string& error) {
            if (::mount(nullptr, prints.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                error = "cannot make the print folder read-only";
            return rt::Value(1LL);
        });
        std::vector<std::string> args = {"vorel", "--db", (dir / "vorel.db").string(), "--script", script.string(),
                                         "--print-dir", prints.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::_exit(app::vorel_main(int(args.size()), argv.data()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string transcript = read_file(out);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 2) << transcript;
    EXPECT_NE(transcript.find("print dw_print → fail"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("box 提示信息 | 发票打印失败！"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("print dw_print → ok"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("发票打印成功"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("cannot write the print listing " + (prints / "dw_print-001.txt").string()),
              std::string::npos)
        << transcript;
    EXPECT_TRUE(fs::is_empty(prints));
    fs::remove_all(dir);
}

// A print folder that cannot be used stops the start before the database is made: the line
// names the folder and the reason, and neither the database nor its folder is left behind.
TEST(Start, APrintFolderThatCannotBeUsedLeavesNoDatabase) {
    const fs::path dir = fresh_folder("printdir");
    const fs::path file = dir / "a-file";
    std::ofstream(file) << "x";
    { std::ofstream(dir / "empty.script") << "\n"; }
    const struct {
        const char* what;
        fs::path prints;
        std::string why;     // on standard error
        std::string reason;  // the clerk's words
    } cases[] = {
        {"the folder is a file", file, "it is not a folder", "它不是一个文件夹"},
        {"a file above the folder", file / "prints" / "day",
         file.string() + " is not a folder", "路径中的 " + file.string() + " 不是文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir / "data";
        std::string err;
        EXPECT_EQ(run_vorel({"--db", (data / "vorel.db").string(), "--script", (dir / "empty.script").string(),
                             "--print-dir", c.prints.string()},
                            &err),
                  1);
        EXPECT_EQ(err, "vorel: cannot use the print folder " + c.prints.string() + ": " + c.why + "\n");
        EXPECT_FALSE(fs::exists(data)) << "the database's folder was made";
        const auto refused = app::check_print_folder(c.prints);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(app::refusal_box_text(*refused),
                  "不能使用打印文件夹：\r\n" + c.prints.string() + "\r\n原因：" + c.reason + "。\r\n程序将关闭。");
    }
    // Folders that are there or can be made pass, and the check makes none of them.
    for (const fs::path& fine : {dir, dir / "new" / "prints", fs::path("relative-prints")}) {
        EXPECT_FALSE(app::check_print_folder(fine).has_value()) << fine;
        EXPECT_EQ(fs::exists(fine), fine == dir) << fine;
    }
    host::sqlca().disconnect();
    fs::remove_all(dir);
}

// The same under a read-only folder (as root writes anywhere else): a folder that is there and
// one that would have to be made in it.
TEST(Start, APrintFolderOnAReadOnlyFileSystemLeavesNoDatabase) {
    const fs::path dir = fresh_folder("printdir_ro");
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    { std::ofstream(dir / "empty.script") << "\n"; }
    const fs::path out = dir / "stderr.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(90);
        // The folder read-only in a mount namespace of this process alone.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        int statuses = 0;
        for (const fs::path& prints : {locked, locked / "prints"}) {
            std::string args[] = {"vorel", "--db", (dir / "data" / "vorel.db").string(), "--script",
                                  (dir / "empty.script").string(), "--print-dir", prints.string()};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            statuses = statuses * 10 + app::vorel_main(int(argv.size() - 1), argv.data());
        }
        ::_exit(statuses);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 11);
    EXPECT_EQ(read_file(out), "vorel: cannot use the print folder " + locked.string() +
                                  ": it cannot be written: Read-only file system\n"
                                  "vorel: cannot use the print folder " + (locked / "prints").string() +
                                  ": a folder cannot be made in " + locked.string() + ": Read-only file system\n");
    EXPECT_FALSE(fs::exists(dir / "data")) << "the database's folder was made";
    EXPECT_TRUE(fs::is_empty(locked));
    fs::remove_all(dir);
}
