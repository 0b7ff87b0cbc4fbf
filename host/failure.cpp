/*
 * Turns a failed database operation's result code and text into one Chinese sentence. The more
 * specific answers come first: the program's own codes, then two texts about values that do not
 * fit, then the primary result code. Only a code without a case of its own falls through to known
 * engine phrases, then to a text free of English letters, and at last to a general sentence. The
 * transaction overload looks at the system error number before handing over to the other.
 */
#include "host/failure.h"

#include <cerrno>

#include "runtime/db/transaction.h"

namespace host {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether the text is the program's own Chinese wording (no English word in it).
bool own_words(std::string_view text) {
    // An empty text has no letters either; without this test it would pass as own wording and the
    // operator would get an empty sentence.
    if (text.empty()) return false;
    int letters = 0;
    // One ASCII letter is enough to disqualify a text, while digits and punctuation do not count.
    for (char c : text) letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letters == 0;
}

// Shared by the code switch and by_text, so a failure reads the same whichever way it is
// recognised.
constexpr const char* busy = "另一台工作站正在保存数据，数据库暂时被占用。请稍候再试。";
constexpr const char* full = "磁盘已满，数据没有写入。请清理磁盘空间后再试。";
constexpr const char* io_error = "数据库文件读写出错（磁盘或文件系统故障），数据没有写入。";
constexpr const char* read_only = "数据库文件不能写入（只读或没有写权限），数据没有写入。";
constexpr const char* changed = "数据在读出之后已被其他工作站修改或删除，请重新读取后再修改。";
constexpr const char* duplicate = "数据库中已有关键字相同的记录，不能重复保存。";
constexpr const char* lost = "与数据库服务器的连接已断开，数据没有写入。请检查网络后重新登录。";
constexpr const char* damaged = "数据库文件已损坏或不是本系统的数据库。";

// Texts engines give where the code says no more (a generic error), as SQLite and a server word them.
const char* by_text(std::string_view t) {
    if (contains(t, "database is locked") || contains(t, "database table is locked") ||
        contains(t, "is busy") || contains(t, "could not obtain lock") || contains(t, "deadlock"))
        return busy;
    if (contains(t, "disk is full") || contains(t, "disk full") || contains(t, "No space left"))
        return full;
    if (contains(t, "disk I/O error")) return io_error;
    if (contains(t, "readonly database") || contains(t, "read-only")) return read_only;
    if (contains(t, "UNIQUE constraint failed") || contains(t, "duplicate key")) return duplicate;
    if (contains(t, "server closed the connection") || contains(t, "connection to server") ||
        contains(t, "no connection to the server") || contains(t, "terminating connection"))
        return lost;
    if (contains(t, "malformed") || contains(t, "not a database")) return damaged;
    // The order matters: a text with both "connection to server" and "does not exist" has already
    // been answered as lost.
    if (contains(t, "no such table") || contains(t, "no such column") || contains(t, "does not exist"))
        return "数据库中缺少本系统需要的表或列（数据库不完整或不是本版本的数据库）。";
    return nullptr;
}

}  // namespace

std::string failure_reason(int db_code, std::string_view text) {
    // The data window's own sentence names the row and its key.
    if (db_code == row_changed_failure) return text.empty() ? changed : std::string(text);
    if (db_code == connection_lost_failure) return lost;
    if (db_code == database_replaced_failure)
        return "数据库文件在程序运行时被移走、删除或替换，没有写入任何数据。";
    // The value checks the schema makes every writer pass (vorel_fits): named by the column.
    if (contains(text, "value too long for column") || contains(text, "的值太长"))
        return "内容超过了数据库中该栏目允许的长度，数据没有写入。";
    if (contains(text, "character GBK cannot encode"))
        return "内容含有GBK字符集以外的字符，数据没有写入。";
    // The low byte of an extended code is its primary code: 2067 = 8 * 256 + 19 gives 19. A -1
    // becomes 255, matches no case and is judged by its text.
    switch (db_code & 0xFF) {
        case 5:   // SQLITE_BUSY
        case 6:   // SQLITE_LOCKED
            return busy;
        case 13:  // SQLITE_FULL
            return full;
        case 10:  // SQLITE_IOERR
            return contains(text, "full") ? full : io_error;
        case 8:   // SQLITE_READONLY
            return read_only;
        case 11:  // SQLITE_CORRUPT
        case 26:  // SQLITE_NOTADB
            return damaged;
        case 14:  // SQLITE_CANTOPEN
            return "不能打开数据库文件，请检查文件是否存在以及是否有读写权限。";
        case 7:   // SQLITE_NOMEM
            return "内存不足，数据库操作没有完成。";
        case 19:  // SQLITE_CONSTRAINT
            // The full code is needed here, since 1555, 2067 and 1299 all share the low byte 19.
            switch (db_code) {
                case 1555:  // PRIMARYKEY
                case 2067:  // UNIQUE
                    return duplicate;
                case 1299:  // NOTNULL
                    return "必须填写的内容为空，数据没有写入。";
                default:
                    return "数据不符合数据库的约束条件，数据没有写入。";
            }
        default:
            break;
    }
    if (const char* said = by_text(text)) return said;
    if (own_words(text)) return std::string(text);
    if (db_code == 0 && text.empty()) return "数据库操作没有完成。";
    return "数据库操作没有完成（错误代码 " + std::to_string(db_code) + "）。";
}

std::string failure_reason(const rt::Transaction& t) {
    // Checked first because a code 10 with the text "disk I/O error" would otherwise be reported
    // as io_error.
    if (t.sql_system_errno() == ENOSPC) return full;
    return failure_reason(t.sql_db_code(), t.sql_err_text());
}

}  // namespace host
