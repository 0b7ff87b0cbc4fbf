/*
 * Decides whether the program can start, and turns each refusal into an English line for the log
 * and a Chinese reason for the box. A check returns nothing when the start may go on, else a
 * StartRefusal that refusal_box_text lays out for the clerk. The reasons come as English text from
 * other layers or from the checks here, and chinese_reason recognises them by pattern, so the
 * wording on both sides has to stay in step. vorel_main runs the database step last, because it is
 * the one that may create something.
 */
#include "app/start_checks.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/safeguards.h"
#include "host/session.h"
#include "runtime/db/target.h"
#include "runtime/db/transaction.h"
#include "runtime/io/atomic_file.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// The system's error texts (strerror) in the clerk's words, through the error number they stand
// for; one that is no system error text reads as a general refusal.
std::string system_reason(const std::string& text) {
    // Goes back from text to number by comparing with strerror for 1 to 255, so the text must be
    // exactly what strerror gives in this process, in the same locale. On Linux "Permission
    // denied" is found at 13, and that number picks the clerk's wording.
    for (int code = 1; code < 256; ++code)
        if (text == std::strerror(code)) return rt::io::system_error_text(code);
    return "系统拒绝了这一操作";
}

// One refused table of the check of an existing database.
std::string table_reason(const std::string& part) {
    // The patterns must cover the whole part, so a message with anything added before or after it
    // ends at the general answer below.
    std::smatch m;
    static const std::regex missing("table (\\S+) is missing");
    static const std::regex columns("table (\\S+) lacks column\\(s\\) (.*)");
    static const std::regex no_key("table (\\S+) lacks its primary key \\((.*)\\)");
    static const std::regex other_key("table (\\S+) has the primary key \\((.*)\\) instead of \\((.*)\\)");
    if (std::regex_match(part, m, missing)) return "缺少表 " + m.str(1);
    if (std::regex_match(part, m, columns)) return "表 " + m.str(1) + " 缺少列 " + m.str(2);
    if (std::regex_match(part, m, no_key)) return "表 " + m.str(1) + " 没有主键（" + m.str(2) + "）";
    if (std::regex_match(part, m, other_key))
        return "表 " + m.str(1) + " 的主键是（" + m.str(2) + "），应为（" + m.str(3) + "）";
    return "表的结构不对";
}

}  // namespace

// Tries the patterns from top to bottom and answers with the first that fits the whole text. The
// match m points into text, a local copy that lives until the return, so the groups stay readable
// after the lambda's temporary regex is gone. A message reworded at its source no longer fits and
// falls through to the fallback.
std::string chinese_reason(std::string_view english, std::string_view fallback) {
    const std::string text(english);
    std::smatch m;
    auto is = [&](const char* pattern) { return std::regex_match(text, m, std::regex(pattern)); };

    // The database file (runtime/db, schema).
    if (is("the path is (\\d+) bytes long, longer than the database engine accepts \\(at most (\\d+) bytes\\)"))
        return "路径长 " + m.str(1) + " 字节，超过数据库所能接受的 " + m.str(2) + " 字节";
    if (is("it is not a regular file")) return "它不是一个普通文件";
    if (is("the file name is (\\d+) bytes long; .* at most (\\d+) bytes \\(the database's file name may have at most (\\d+)\\)"))
        return "文件名长 " + m.str(1) + " 字节；数据库在它旁边还要建立名字加上“-journal”“-wal”“-shm”的文件，而这个文件夹里的文件名最多 " +
               m.str(2) + " 字节，所以数据库的文件名最多只能有 " + m.str(3) + " 字节";
    if (is("the file has (\\d+) names \\(hard links\\).*"))
        return "文件有 " + m.str(1) +
               " 个名字（硬链接）；数据库文件只能有一个名字，否则用不同名字打开它的程序各写各的日志，会互相覆盖"
               "（符号链接可以）";
    // The match covers the whole text, so this line does not catch the longer message with a
    // cause, which the next one handles.
    if (is("the database file cannot be written")) return "数据库文件只能读，不能写入";
    if (is("the database file cannot be written: (.*)")) return "数据库文件不能写入：" + system_reason(m.str(1));
    if (is("its file (.*) cannot be written: (.*)"))
        return "它的文件 " + m.str(1) + " 不能写入：" + system_reason(m.str(2));
    if (is("its folder (.*) cannot be written \\(.*\\): (.*)"))
        return "它所在的文件夹 " + m.str(1) + " 不能写入（数据库的 -wal 和 -shm 文件放在那里）：" +
               system_reason(m.str(2));
    if (is("the folder (.*) does not exist")) return "文件夹 " + m.str(1) + " 不存在";
    if (is("cannot create the file: (.*)")) return "不能建立文件：" + system_reason(m.str(1));
    if (is("cannot make the file private: (.*)"))
        return "不能把文件设为只有本人可以读写：" + system_reason(m.str(1));
    if (is("cannot create the folder (.*): (.*)"))
        return "不能建立文件夹 " + m.str(1) + "：" + system_reason(m.str(2));
    if (is("the disk is full")) return "磁盘已满";
    if (is("the database's file locks cannot be installed")) return "不能为数据库加文件锁";
    if (is("file is not a database")) return "它不是本系统的数据库文件（或已损坏）";
    if (is("database disk image is malformed")) return "数据库文件已损坏";
    if (is("database is locked")) return "另一个程序正在使用数据库";
    if (is("disk I/O error")) return "磁盘读写出错";
    if (is("the database does not hold the system's tables: (.*)")) {
        std::string parts;
        const std::string list = m.str(1);
        std::size_t start = 0;
        // Cuts the list at each "; " and translates the pieces one by one. For "table a is
        // missing; table b is missing" (38 characters) the first piece ends at 18 and start
        // becomes 20; the second find has no hit, so end is 38, start becomes 40 and the loop
        // stops. An empty list still runs once and gives the general table reason.
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find("; ", start), list.size());
            parts += (parts.empty() ? "" : "；") + table_reason(list.substr(start, end - start));
            start = end + 2;
        }
        return "数据库里没有本系统所需的全部表：" + parts;
    }

    // The print folder (check_print_folder).
    if (is("it is not a folder")) return "它不是一个文件夹";
    if (is("it cannot be written: (.*)")) return "不能在它里面写入文件：" + system_reason(m.str(1));
    // Has to come after the test for "it is not a folder", which this pattern would match too,
    // with "it" taken for the path.
    if (is("(.*) is not a folder")) return "路径中的 " + m.str(1) + " 不是文件夹";
    if (is("a folder cannot be made in (.*): (.*)"))
        return "不能在文件夹 " + m.str(1) + " 里建立文件夹：" + system_reason(m.str(2));
    if (is("(.*) cannot be looked at: (.*)")) return "不能查看 " + m.str(1) + "：" + system_reason(m.str(2));

    // The settings file (host/session.cpp).
    if (is("cannot read the settings file: (.*)")) return "不能读取设置文件：" + system_reason(m.str(1));
    if (is("the settings file is (.*), not a regular file")) {
        const std::string kind = m.str(1);
        const char* what = kind == "a folder" ? "一个文件夹"
                           : kind == "a FIFO" ? "一个命名管道"
                           : kind == "a device" ? "一个设备"
                           : kind == "a socket" ? "一个套接字"
                                                : "一个特殊文件";
        return std::string("设置文件是") + what + "，不是普通文件";
    }
    if (is("the settings file is larger than 1 MiB")) return "设置文件大于 1 MiB";
    return std::string(fallback);
}

// An empty file field marks a refusal that concerns the system itself and selects the second
// heading. The reason must come without a closing full stop, since one is added here.
std::string refusal_box_text(const StartRefusal& refusal) {
    std::string text;
    if (!refusal.file.empty()) text = "不能使用" + refusal.what + "：\r\n" + refusal.file + "\r\n";
    else text = "本系统不能启动：\r\n";
    return text + "原因：" + refusal.reason + "。\r\n程序将关闭。";
}

std::optional<StartRefusal> check_gbk() {
    std::string error;
    if (gbk_conversion_works(&error)) return std::nullopt;
    return StartRefusal{error, "", "",
                        "本机的 GBK 字符转换不能使用（C 库的字符集转换模块缺失）；本系统的文字都以 GBK "
                        "存放，没有它不能工作"};
}

std::optional<StartRefusal> load_start_settings(const fs::path& path, bool named) {
    std::vector<std::string> problems;
    bool unusable = false;
    if (host::load_settings(path, &problems, named, &unusable)) return std::nullopt;
    // Every problem but the one that stops the start is a line of its own.
    const std::string prefix = path.string() + ": ";
    // The start stops only for a file named by the user that proved unusable and left a problem to
    // report; otherwise the problems are printed and the start goes on.
    const bool stops = named && unusable && !problems.empty();
    // With three problems and a stop, indexes 0 and 1 are printed here and the third goes into the
    // refusal, whose line the caller prints; printing it here as well would show it twice.
    for (std::size_t i = 0; i + (stops ? 1 : 0) < problems.size(); ++i)
        std::cerr << "vorel: " << problems[i] << '\n';
    if (!stops) return std::nullopt;
    const std::string& line = problems.back();
    // The path in front is cut off because chinese_reason matches whole messages; with it, the
    // settings patterns, which start at the reason itself, would not fit.
    const std::string why = line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
    return StartRefusal{line, "设置文件", path.string(), chinese_reason(why, "设置文件不能读取")};
}

std::optional<StartRefusal> check_script(const std::string& script) {
    // The stream is a temporary that closes at once. run_script opens the file again later and
    // keeps its own check, as the file may change in between.
    if (std::ifstream(script)) return std::nullopt;
    return StartRefusal{"cannot read the script " + script, "操作脚本", script, "文件不能读取"};
}

std::optional<StartRefusal> check_print_folder(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec).lexically_normal();
    // With the trailing slash kept, a regular file named "prints" would fail stat, be found one
    // step up and be reported as a different path from the one asked for.
    if (!full.has_filename()) full = full.parent_path();  // "prints/" is "prints"
    const auto refuse = [&](const std::string& why) {
        return StartRefusal{"cannot use the print folder " + path.string() + ": " + why, "打印文件夹",
                            path.string(), chinese_reason(why, "打印文件夹不能使用")};
    };
    if (ec) return refuse(full.string() + " cannot be looked at: " + ec.message());
    // The nearest of the path and the folders above it that is there.
    fs::path there = full;
    struct stat st{};
    // Climbs until something exists: for /data/a/b with only /data present it tries /data/a/b,
    // then /data/a, and stops at /data. stat follows symbolic links, so a link to a folder counts
    // as a folder.
    while (::stat(there.c_str(), &st) != 0) {
        // Only a missing entry or a non-folder in the middle of the path lets the climb go on. In
        // the second case it arrives at the offending file, which the folder test below then
        // names. Other errors, such as a denied search, refuse at once, and the root test keeps
        // the loop from running forever.
        if ((errno != ENOENT && errno != ENOTDIR) || there == there.root_path())
            return refuse(there.string() + " cannot be looked at: " + std::strerror(errno));
        there = there.parent_path();
    }
    const bool itself = there == full;
    if (!S_ISDIR(st.st_mode)) return refuse(itself ? std::string("it is not a folder") : there.string() + " is not a folder");
    // Writing in it (or making the folders below it) needs write and search permission.
    if (::faccessat(AT_FDCWD, there.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        // Copied at once, before building the message can change errno. The check above uses the
        // effective user and group, the ones that count when files are written.
        const std::string why = std::strerror(errno);
        return refuse(itself ? "it cannot be written: " + why : "a folder cannot be made in " + there.string() + ": " + why);
    }
    return std::nullopt;
}

std::optional<StartRefusal> open_start_database(const std::string& target, bool* fresh) {
    std::string error;
    if (rt::is_server_target(target)) {
        // A server: nothing is made here, and the target is named without its password.
        *fresh = false;
        if (host::open_database(target, &error)) return std::nullopt;
        const std::string shown = rt::redacted_target(target);
        std::string why = error;
        // Only a matching prefix is removed. An error that begins otherwise is passed on whole,
        // and probably ends at the fallback text.
        for (const std::string& prefix :
             {"cannot open the database " + shown + ": ", "the database " + shown + " is not usable: "})
            if (error.rfind(prefix, 0) == 0) why = error.substr(prefix.size());
        return StartRefusal{error, "数据库", shown, chinese_reason(why, "数据库服务器不能连接或数据库不能使用")};
    }
    const fs::path path(target);
    // The state is taken before opening, since opening may create the file. An existing file of
    // zero bytes counts as fresh too. A size that cannot be read comes back as the largest value,
    // not 0, and so does not count as fresh.
    std::error_code ec;
    *fresh = !fs::exists(path, ec) || fs::file_size(path, ec) == 0;
    // A path the engine cannot take is refused before its folders are made.
    const fs::path full = fs::absolute(path, ec).lexically_normal();
    // The absolute form is measured, so a short relative name in a deep folder can still be
    // refused; a path of exactly the limit passes. ":memory:" is left out because it names no
    // file, though fs::absolute would make a path of it.
    if (!ec && path != ":memory:" && full.native().size() > rt::longest_database_path()) {
        // This wording is what the first pattern in chinese_reason expects, which takes both
        // numbers from it; change the two together.
        const std::string why = "the path is " + std::to_string(full.native().size()) +
                                " bytes long, longer than the database engine accepts (at most " +
                                std::to_string(rt::longest_database_path()) + " bytes)";
        return StartRefusal{"cannot open the database " + path.string() + ": " + why, "数据库文件", path.string(),
                            chinese_reason(why, "路径太长")};
    }
    if (host::open_database(path.string(), &error)) return std::nullopt;
    // The reason after the database's own prefix: "cannot open the database PATH: ",
    // "the database PATH is not usable: ".
    std::string why = error;
    // Both prefixes use the path as it was given, not the absolute form, because that is what
    // open_database was called with.
    for (const std::string& prefix :
         {"cannot open the database " + path.string() + ": ", "the database " + path.string() + " is not usable: "})
        if (error.rfind(prefix, 0) == 0) why = error.substr(prefix.size());
    return StartRefusal{error, "数据库文件", path.string(), chinese_reason(why, "数据库不能打开或不能使用")};
}

}  // namespace app
