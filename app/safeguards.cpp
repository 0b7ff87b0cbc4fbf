/*
 * Guards the database's texts and commits: one check that GBK conversion gives known bytes and
 * reads them back, and two handlers that end the process when a commit is in doubt or the database
 * file was replaced. Both handlers take the same path: a box for the operator, flushed output, a
 * line on standard error, an immediate exit with status 1. A handler covers only what happens
 * after it is installed, so vorel_main installs both just before it opens the database.
 */
#include "app/safeguards.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "runtime/db/transaction.h"
#include "runtime/text/gbk.h"
#include "runtime/ui/desktop.h"

namespace app {

bool gbk_conversion_works(std::string* error) {
    // 王 is CD F5 in GBK; 发票 is B7 A2 C6 B1.
    const std::string sample = "王发票";
    const std::string bytes = "\xCD\xF5\xB7\xA2\xC6\xB1";
    std::string why;
    const auto encoded = rt::to_gbk(sample, &why);
    std::optional<std::string> decoded;
    // Decoding is tried only once encoding gave the expected bytes, so a failed first step is not
    // followed by a second one that could overwrite its reason in why.
    if (encoded && *encoded == bytes) decoded = rt::from_gbk(bytes, &why);
    if (encoded && *encoded == bytes && decoded && *decoded == sample) return true;
    *error = "the GBK conversion of the C library does not work on this system (its character-set "
             "conversion modules are missing)" +
             (why.empty() ? std::string() : ": " + why) +
             "; vorel stores every text in GBK and cannot work without it";
    return false;
}

std::string unconfirmed_commit_message(const rt::UnconfirmedCommit& commit) {
    return "数据库未能确认刚才的数据是否已经写入磁盘（" + commit.reason +
           "）！\r\n为保证数据正确，程序将关闭，不再写入任何数据。\r\n请重新启动程序，查看数据是否已经保存。";
}

void install_unconfirmed_commit_end() {
    rt::set_unconfirmed_commit_handler([](const rt::UnconfirmedCommit& commit) {
        rt::ui::MessageBox("提示信息", unconfirmed_commit_message(commit), rt::ui::Icon::Stop);
        std::cout.flush();
        std::cerr << "vorel: the database " << commit.path << " could not confirm a commit (" << commit.reason
                  << "); the program ends without writing more, the next start recovers the database\n";
        std::cerr.flush();
        // _Exit need not flush open streams, so the C streams are written out here and the C++
        // ones above; buffered output could be lost otherwise.
        std::fflush(nullptr);
        // No destructor, no close of the connection: nothing more reaches the database's files.
        std::_Exit(1);
    });
}

std::string replaced_database_message(const rt::ReplacedDatabase& replaced) {
    return "数据库文件 " + replaced.path +
           " 在程序运行期间被移动、删除或替换，刚才的数据没有写入！\r\n程序将关闭。\r\n请确认数据库文件的位置后重新启动程序。";
}

void install_replaced_database_end() {
    rt::set_replaced_database_handler([](const rt::ReplacedDatabase& replaced) {
        rt::ui::MessageBox("提示信息", replaced_database_message(replaced), rt::ui::Icon::Stop);
        std::cout.flush();
        std::cerr << "vorel: " << replaced.reason << "; the program ends\n";
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(1);
    });
}

}  // namespace app
