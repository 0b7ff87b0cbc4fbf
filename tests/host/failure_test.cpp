// The clerk's words for a failed database operation: by the engine's extended result code, by
// its text where the code says no more, the program's own Chinese kept.
#include <gtest/gtest.h>

#include <string>

#include <sqlite3.h>

#include "host/failure.h"

namespace {

const std::string busy = "另一台工作站正在保存数据，数据库暂时被占用。请稍候再试。";
const std::string full = "磁盘已满，数据没有写入。请清理磁盘空间后再试。";
const std::string io = "数据库文件读写出错（磁盘或文件系统故障），数据没有写入。";
const std::string read_only = "数据库文件不能写入（只读或没有写权限），数据没有写入。";
const std::string changed = "数据在读出之后已被其他工作站修改或删除，请重新读取后再修改。";
const std::string duplicate = "数据库中已有关键字相同的记录，不能重复保存。";
const std::string lost = "与数据库服务器的连接已断开，数据没有写入。请检查网络后重新登录。";
const std::string damaged = "数据库文件已损坏或不是本系统的数据库。";

TEST(FailureReason, EveryKindOfFailureInTheClerksWords) {
    const struct {
        int code;
        const char* text;
        std::string reason;
    } cases[] = {
        {SQLITE_BUSY, "database is locked", busy},
        {SQLITE_BUSY_SNAPSHOT, "database is locked", busy},
        {SQLITE_LOCKED, "database table is locked", busy},
        {SQLITE_FULL, "database or disk is full", full},
        {SQLITE_FULL, "database or disk is full (the transaction was rolled back)", full},
        {SQLITE_IOERR_WRITE, "disk I/O error", io},
        {SQLITE_IOERR_FSYNC, "disk I/O error", io},
        {SQLITE_READONLY, "attempt to write a readonly database", read_only},
        {SQLITE_CORRUPT, "database disk image is malformed", damaged},
        {SQLITE_NOTADB, "file is not a database", damaged},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: QTYHXX.yh_id", duplicate},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: X.y", duplicate},
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: X.y", "必须填写的内容为空，数据没有写入。"},
        {SQLITE_CONSTRAINT_TRIGGER, "row 3 refused", "数据不符合数据库的约束条件，数据没有写入。"},
        // The schema's own checks, whatever code carries them.
        {SQLITE_ERROR, "value too long for column QTYHXX.yh_mc (41 bytes, at most 40)",
         "内容超过了数据库中该栏目允许的长度，数据没有写入。"},
        {SQLITE_CONSTRAINT_CHECK, "column X.y: text holds a character GBK cannot encode: 😀",
         "内容含有GBK字符集以外的字符，数据没有写入。"},
        // A generic code: the engine's text tells (also a server engine's words).
        {SQLITE_ERROR, "database is locked", busy},
        {SQLITE_ERROR, "disk full", full},
        {SQLITE_ERROR, "no such table: QTYHXXFPHM", "数据库中缺少本系统需要的表或列（数据库不完整或不是本版本的数据库）。"},
        {SQLITE_ERROR, "duplicate key value violates unique constraint \"pk\"", duplicate},
        {SQLITE_ERROR, "server closed the connection unexpectedly", lost},
        {SQLITE_ERROR, "could not obtain lock on row in relation", busy},
        {host::connection_lost_failure, "", lost},
        {rt::sql_database_replaced_code, "the database file was replaced",
         "数据库文件在程序运行时被移走、删除或替换，没有写入任何数据。"},
        // A row changed elsewhere: the data window's sentence names the row; without one, in general.
        {host::row_changed_failure, "第 1 行（用户ID clerk）在读出之后已被其他工作站修改或删除",
         "第 1 行（用户ID clerk）在读出之后已被其他工作站修改或删除"},
        {host::row_changed_failure, "", changed},
        // The program's own Chinese is kept; nothing English reaches the clerk.
        {-1, "没有连接数据库", "没有连接数据库"},
        {SQLITE_MISUSE, "not connected", "数据库操作没有完成（错误代码 21）。"},
        {SQLITE_ERROR, "near \"x\": syntax error", "数据库操作没有完成（错误代码 1）。"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::failure_reason(c.code, c.text), c.reason) << c.code << " " << c.text;
}

}  // namespace
