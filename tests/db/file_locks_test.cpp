// The database's locks: other code of the process that opens and closes the database's files,
// another program on the same database and a kill leave every committed row in the file.
#include "runtime/db/file_locks.h"
#include "runtime/db/transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

using rt::Transaction;
using rt::Value;

namespace {

namespace fs = std::filesystem;

fs::path fresh_db(const std::string& tag) {
    fs::path p = fs::temp_directory_path() / ("vorel_locks_" + std::to_string(::getpid()) + "_" + tag + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
    return p;
}

// The sqlite3 shell on the database (an ordinary SQLite program with ordinary locks, no busy
// wait): what it prints, errors included.
std::string shell(const fs::path& db, const std::string& sql) {
    std::string cmd = "sqlite3 -batch '" + db.string() + "' \"" + sql + "\" 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 256> buf{};
        while (std::fgets(buf.data(), int(buf.size()), p)) out += buf.data();
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Opens and closes a file the way any library of the process may (a file dialog listing the
// folder): with ordinary locks this close dropped every lock the process held on it.
bool touch(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The work of the killed process; 0 when every step went as it must, else the step's number.
// Leaves a transaction open (row 'open') when it reports ready on `ready`.
int worker(const fs::path& db, int ready) {
    Transaction a, b;
    if (!a.connect(db.string()) || !b.connect(db.string())) return 1;
    if (a.execute("INSERT INTO T (k) VALUES ('1')") != 0) return 2;
    // One connection of the process closes while the other stays.
    a.disconnect();
    const std::string wal = db.string() + "-wal", shm = db.string() + "-shm";
    for (const std::string& f : {db.string(), wal, shm})
        if (!touch(f)) return 3;
    // Another program opens and closes the database: it must see that it is not the last user
    // and leave the -wal file, which holds the row, in place.
    if (shell(db, "SELECT COUNT(*) FROM T") != "1") return 4;
    if (!fs::exists(wal)) return 5;
    if (shell(db, "INSERT INTO T (k) VALUES ('shell')") != "") return 6;
    if (b.execute("INSERT INTO T (k) VALUES ('2')") != 0) return 7;
    for (const std::string& f : {db.string(), wal, shm})
        if (!touch(f)) return 8;
    b.set_autocommit(false);
    if (b.execute("INSERT INTO T (k) VALUES ('open')") != 0) return 9;
    char c = 'r';
    if (::write(ready, &c, 1) != 1) return 10;
    ::pause();
    return 11;
}

TEST(FileLocks, CommittedRowsSurviveOtherClosesAnotherProgramAndAKill) {
    ASSERT_TRUE(rt::install_file_locks());
    const fs::path db = fresh_db("kill");
    {
        Transaction setup;
        ASSERT_TRUE(setup.connect(db.string())) << setup.sql_err_text();
        ASSERT_EQ(setup.execute("CREATE TABLE T (k TEXT PRIMARY KEY)"), 0);
    }
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipe_fds[0]);
        ::_exit(worker(db, pipe_fds[1]));
    }
    ::close(pipe_fds[1]);
    char c = 0;
    const bool ready = ::read(pipe_fds[0], &c, 1) == 1;
    ::close(pipe_fds[0]);
    if (!ready) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        FAIL() << "the worker stopped at step " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }

    // While it holds its write transaction, neither the shell nor a second connection of another
    // process gets the write lock.
    EXPECT_NE(shell(db, "BEGIN IMMEDIATE").find("database is locked"), std::string::npos);
    {
        Transaction other;
        ASSERT_TRUE(other.connect(db.string())) << other.sql_err_text();
        sqlite3_busy_timeout(other.native_handle(), 0);
        EXPECT_EQ(other.execute("INSERT INTO T (k) VALUES ('other')"), -1);
        EXPECT_EQ(other.sql_db_code() & 0xff, SQLITE_BUSY) << other.sql_err_text();
        Value n;
        ASSERT_EQ(other.select_into("SELECT COUNT(*) FROM T", {}, {&n}), 0);
        EXPECT_EQ(n.to_integer(), 3);  // it reads the committed rows meanwhile
    }

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Every committed row is there, the open transaction is not, for this layer and the shell.
    EXPECT_EQ(shell(db, "SELECT group_concat(k, ',') FROM (SELECT k FROM T ORDER BY k)"), "1,2,shell");
    Transaction after;
    ASSERT_TRUE(after.connect(db.string())) << after.sql_err_text();
    EXPECT_EQ(after.execute("INSERT INTO T (k) VALUES ('after')"), 0) << after.sql_err_text();
    Value rows;
    ASSERT_EQ(after.select_into("SELECT group_concat(k, ',') FROM (SELECT k FROM T ORDER BY k)", {}, {&rows}), 0);
    EXPECT_EQ(rows.to_text(), "1,2,after,shell");
    after.disconnect();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
}

// The fcntl() the unix layer calls, as it sees another program's ordinary lock: a lock it cannot
// take, and F_GETLK naming the holder (SQLite reads only l_type).
TEST(FileLocks, HolderLocksAndOrdinaryLocksOfAnotherProcessExcludeEachOther) {
    ASSERT_TRUE(rt::install_file_locks());
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    auto layer_fcntl = reinterpret_cast<int (*)(int, int, ...)>(vfs->xGetSystemCall(vfs, "fcntl"));
    auto layer_close = reinterpret_cast<int (*)(int)>(vfs->xGetSystemCall(vfs, "close"));
    const fs::path file = fresh_db("exclude");
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    auto byte = [](short type) {
        struct flock l {};
        l.l_type = type;
        l.l_whence = SEEK_SET;
        l.l_start = 100;
        l.l_len = 1;
        return l;
    };
    int to_child[2], to_parent[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(to_parent), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // An ordinary program: a plain POSIX write lock, kept until told.
        int fd = ::open(file.c_str(), O_RDWR);
        struct flock l = byte(F_WRLCK);
        char c = ::fcntl(fd, F_SETLK, &l) == 0 ? 'l' : 'x';
        if (::write(to_parent[1], &c, 1) != 1 || ::read(to_child[0], &c, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(to_parent[0], &c, 1), 1);
    ASSERT_EQ(c, 'l');
    int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock l = byte(F_RDLCK);
    EXPECT_EQ(layer_fcntl(fd, F_SETLK, &l), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << errno;
    l = byte(F_WRLCK);
    l.l_pid = 12345;  // whatever the caller left there
    ASSERT_EQ(layer_fcntl(fd, F_GETLK, &l), 0);
    EXPECT_EQ(l.l_type, F_WRLCK);
    EXPECT_EQ(l.l_pid, pid);
    // Once the other program is gone the lock is ours, and the other way round it keeps a plain
    // lock out.
    ASSERT_EQ(::write(to_child[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    l = byte(F_WRLCK);
    EXPECT_EQ(layer_fcntl(fd, F_SETLK, &l), 0);
    // A plain F_GETLK of this process sees the holder's lock as another owner's (l_pid -1); the
    // close of that plain descriptor leaves it, the unix layer's close of its own frees it.
    auto seen = [&] {
        int plain = ::open(file.c_str(), O_RDWR);
        struct flock q = byte(F_RDLCK);
        const bool ok = ::fcntl(plain, F_GETLK, &q) == 0;
        ::close(plain);
        return ok ? q : flock{};
    };
    EXPECT_EQ(seen().l_type, F_WRLCK);
    EXPECT_EQ(seen().l_pid, -1);
    EXPECT_EQ(seen().l_type, F_WRLCK);
    layer_close(fd);
    EXPECT_EQ(seen().l_type, F_UNLCK);
    for (int p : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(p);
    fs::remove(file);
}

// Within one process the connections share the file's locks: one closes while the other goes on
// writing, and the last close still checkpoints and removes the -wal file.
TEST(FileLocks, ConnectionsOfOneProcessShareTheFileAndTheLastCloseRemovesTheWal) {
    const fs::path db = fresh_db("share");
    {
        Transaction a, b;
        ASSERT_TRUE(a.connect(db.string()));
        ASSERT_EQ(a.execute("CREATE TABLE T (k TEXT PRIMARY KEY)"), 0);
        ASSERT_TRUE(b.connect(db.string()));
        ASSERT_EQ(b.execute("INSERT INTO T (k) VALUES ('b')"), 0);
        a.disconnect();
        ASSERT_TRUE(touch(db.string()));
        b.set_autocommit(false);
        ASSERT_EQ(b.execute("INSERT INTO T (k) VALUES ('b2')"), 0);
        ASSERT_EQ(b.commit(), 0);
        ASSERT_TRUE(a.connect(db.string()));
        Value n;
        ASSERT_EQ(a.select_into("SELECT COUNT(*) FROM T", {}, {&n}), 0);
        EXPECT_EQ(n.to_integer(), 2);
    }
    // The last connection of the last process checkpoints and removes the -wal file, as before.
    EXPECT_FALSE(fs::exists(db.string() + "-wal"));
    EXPECT_EQ(shell(db, "SELECT COUNT(*) FROM T"), "2");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
}

}  // namespace
