// The database's own files: private modes whatever the umask, one name, writable, a path that
// fits, a full disk named as such, and a commit the disk did not confirm.
#include "runtime/db/db_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/db/transaction.h"
#include "runtime/io/atomic_file.h"
#include "tests/db/failing_vfs.h"

namespace fs = std::filesystem;
using rt::Transaction;
using rt::Value;

namespace {

// Opens real database files in a scratch folder and checks their modes, the exact text of each
// refusal, and how a connection stops when its file or disk lets it down. Each test gets an empty
// folder of its own. Failures come from changed modes and links, from test_vfs, which a test
// installs before it connects, or from the connection's own fault hook. Umask, injected failures
// and handlers belong to the whole process, so what a test changes must be put back, by TearDown
// or by the test itself, before another test runs.
class DbFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep runs that go on at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() / ("vorel_db_files_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a run that was cut short may have left a folder of the
        // same name. Its files would make the checks for absent files fail.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A fixed starting umask makes the modes independent of the shell that started the tests.
        // The previous one is kept for TearDown.
        old_umask = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_umask);
        test_vfs::fail_wal_syncs(false);
        test_vfs::fail_writes(0, 0);
        rt::set_unconfirmed_commit_handler(nullptr);
        // Entries can be removed only from a folder its owner may write and search, so those
        // rights are added before the removal.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    static unsigned mode_of(const fs::path& p) {
        struct stat st {};
        // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file
        // type. A failed stat gives 0xffff, which is above 07777 and so can't equal the mode of a
        // file that exists.
        return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xffffu;
    }
    static bool exists(const fs::path& p) { return ::access(p.c_str(), F_OK) == 0; }

    fs::path dir;
    mode_t old_umask = 022;
};

// What connect() says about `path`, run as a user other than root when the test runs as root
// (root writes any file, whatever its mode): "" when it connected.
std::string connect_as_owner(const fs::path& path, const fs::path& owned) {
    // An ordinary user is bound by file modes already, so the connection is tried in this process.
    if (::geteuid() != 0) {
        Transaction db;
        return db.connect(path.string()) ? "" : db.sql_err_text();
    }
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    // Root gives up its rights in a child, because the change can't be undone and the test itself
    // still needs them. The message comes back through the pipe.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The files change hands while the child is still root, since it could not do so
        // afterwards. lchown changes a symbolic link itself and not what it points to.
        for (const auto& e : fs::recursive_directory_iterator(owned)) (void)::lchown(e.path().c_str(), 65534, 65534);
        (void)::chown(owned.c_str(), 65534, 65534);
        // The group goes first: once the user id is changed, the process may no longer change its
        // group. Exit code 3 makes the parent report a failed child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        Transaction db;
        const std::string out = db.connect(path.string()) ? "" : db.sql_err_text();
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    // The loop ends at end of file, which comes only when no process holds the write end, so the
    // parent closes its own copy first. Reading before waiting also keeps a child with a long
    // message from blocking on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that died early has written nothing, and an empty text means connected. The exit
    // status tells the two apart.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return out;
}

}  // namespace

TEST_F(DbFiles, FoldersAndDatabaseFilesAreTheOwnersAloneWhateverTheUmask) {
    const fs::path folder = dir / "data" / "vorel";
    std::string error;
    ASSERT_TRUE(rt::io::make_private_folders(folder.string(), &error)) << error;
    EXPECT_EQ(mode_of(dir / "data"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    // A folder that exists keeps its mode; a file in the way is named.
    fs::permissions(dir / "data", fs::perms(0750));
    // The second call finds both folders there. It must succeed and leave 0750 alone, so private
    // modes are given only to folders the call makes.
    ASSERT_TRUE(rt::io::make_private_folders(folder.string(), &error)) << error;
    EXPECT_EQ(mode_of(dir / "data"), 0750u);
    { std::ofstream(dir / "plain") << "x"; }
    // The parent of the wanted folder is a plain file, so the error names that file and not the
    // full path that was asked for.
    EXPECT_FALSE(rt::io::make_private_folders((dir / "plain" / "sub").string(), &error));
    EXPECT_EQ(error, (dir / "plain").string() + ": " + std::strerror(ENOTDIR));

    const fs::path db_path = folder / "vorel.db";
    Transaction db;
    ASSERT_TRUE(db.connect(db_path.string())) << db.sql_err_text();
    ASSERT_EQ(db.execute("CREATE TABLE t (k TEXT)"), 0);
    ASSERT_EQ(db.execute("INSERT INTO t VALUES ('a')"), 0);
    // The connection is still open here, because the -wal and -shm files exist beside the database
    // while it is in use and may go when the last connection closes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ASSERT_TRUE(exists(db_path.string() + suffix)) << suffix;
        EXPECT_EQ(mode_of(db_path.string() + suffix), 0600u) << suffix;
    }
    db.disconnect();
    // Under a umask that takes the owner's bits too, the modes are still exactly these.
    ::umask(0277);
    // Umask 0277 takes away the owner's write bit and all rights of others. A plain creation would
    // turn 0700 into 0500 and 0600 into 0400, so the exact modes below show that they are set
    // regardless of the umask.
    const fs::path other = dir / "strict" / "x.db";
    ASSERT_TRUE(rt::io::make_private_folders(other.parent_path().string(), &error)) << error;
    ASSERT_TRUE(db.connect(other.string())) << db.sql_err_text();
    ASSERT_EQ(db.execute("CREATE TABLE t (k TEXT)"), 0);
    EXPECT_EQ(mode_of(other.parent_path()), 0700u);
    EXPECT_EQ(mode_of(other), 0600u);
    EXPECT_EQ(mode_of(other.string() + "-wal"), 0600u);
}

// A file that cannot serve as the one writable database is refused before the engine opens it:
// no -wal or -shm is made beside it.
TEST_F(DbFiles, UnusableDatabaseFilesAreRefusedWithTheReasonAndNoLogFiles) {
    // The database has a folder of its own, so that changes of mode and owner stay inside it and
    // the scratch folder remains usable.
    const fs::path owned = dir / "own";
    fs::create_directories(owned);
    const fs::path real = owned / "real.db";
    {
        Transaction db;
        ASSERT_TRUE(db.connect(real.string())) << db.sql_err_text();
        ASSERT_EQ(db.execute("CREATE TABLE t (k TEXT)"), 0);
    }
    // The closed connection has left no log, so a log found after a refused case can only come
    // from that attempt.
    ASSERT_FALSE(exists(real.string() + "-wal"));
    // One byte longer than the engine takes (one shorter opens: below).
    const fs::path deep = dir / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    // The 1 is the slash between folder and name. If the limit were 500 and the folder path 420
    // bytes, room would be 79: 420 + 1 + 79 = 500 just fits, and the name with one more byte gives
    // 501.
    const std::size_t room = rt::longest_database_path() - deep.native().size() - 1;
    const std::string long_name = (deep / std::string(room + 1, 'c')).string();
    struct Case {
        const char* what;
        // The setup is a function and not a value, because each one alters the shared file or
        // folder and must run only when its own case comes up.
        std::function<fs::path()> make;
        std::string reason;
    } cases[] = {
        {"hard link",
         [&] {
             fs::create_hard_link(real, owned / "link.db");
             return owned / "link.db";
         },
         "the file has 2 names (hard links); a database must have exactly one name, else programs that open "
         "it under different names keep separate logs and overwrite each other's work (a symbolic link is fine)"},
        {"read-only file",
         [&] {
             fs::permissions(real, fs::perms(0444));
             return real;
         },
         "the database file cannot be written: Permission denied"},
        {"read-only folder",
         [&] {
             fs::permissions(owned, fs::perms(0555));
             return real;
         },
         "its folder " + owned.string() +
             " cannot be written (the database keeps its -wal and -shm files there): Permission denied"},
        {"a folder", [&] { return dir; }, "it is not a regular file"},
        {"path too long", [&] { return fs::path(long_name); },
         "the path is " + std::to_string(long_name.size()) +
             " bytes long, longer than the database engine accepts (at most " +
             std::to_string(rt::longest_database_path()) + " bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = c.make();
        // The text is compared whole, so the path, the reason and the system's own error wording
        // all have to match.
        EXPECT_EQ(connect_as_owner(p, owned), "cannot open the database " + p.string() + ": " + c.reason);
        for (const char* suffix : {"-wal", "-shm"}) {
            EXPECT_FALSE(exists(p.string() + suffix)) << suffix;
            // For the hard link the path under test and real.db are one file with two names, so
            // logs are looked for beside both.
            EXPECT_FALSE(exists(real.string() + suffix)) << suffix;
        }
        // Ownership goes back to root, so that the next case starts from the same state as the
        // first.
        if (::geteuid() == 0) {  // the child made the files another user's
            fs::permissions(owned, fs::perms(0755));
            for (const auto& e : fs::directory_iterator(owned)) (void)::lchown(e.path().c_str(), 0, 0);
        }
        // The folder must be writable again before the link in it can be removed. Link and modes
        // must both be undone, or later cases would be refused for the reason of an earlier one,
        // such as two names. Removing a link that isn't there does nothing.
        fs::permissions(owned, fs::perms(0700));
        fs::permissions(real, fs::perms(0600));
        fs::remove(owned / "link.db");
    }
    // A symbolic link is one more way to reach the one name; the longest path opens.
    fs::create_symlink(real, dir / "alias.db");
    EXPECT_EQ(connect_as_owner(dir / "alias.db", owned), "");
    const fs::path longest = deep / std::string(room, 'c');
    ASSERT_EQ(longest.native().size(), rt::longest_database_path());
    Transaction db;
    EXPECT_TRUE(db.connect(longest.string())) << db.sql_err_text();
    // Opening alone would not prove that the longest path works. The write also needs the
    // companion files, whose names are longer still.
    EXPECT_EQ(db.execute("CREATE TABLE t (k TEXT)"), 0) << db.sql_err_text();
}

// The reason depends on the system error as well as the engine's code: the same SQLITE_IOERR_WRITE
// reads as a full disk with ENOSPC and as a plain I/O error with EIO.
TEST_F(DbFiles, AFullDiskIsNamedAtStart) {
    test_vfs::install();
    struct Case {
        int code;
        int system_errno;
        const char* reason;
    } cases[] = {
        {SQLITE_FULL, 0, "the disk is full"},
        {SQLITE_IOERR_WRITE, ENOSPC, "the disk is full"},
        {SQLITE_IOERR_WRITE, EIO, "disk I/O error"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case uses a new file, so connecting has to write and runs into the failure.
        const fs::path p = dir / ("full" + std::to_string(++n) + ".db");
        // The failure is armed before connect() because the writes it must hit happen inside that
        // call. It is switched off right after.
        test_vfs::fail_writes(c.code, c.system_errno);
        Transaction db;
        EXPECT_FALSE(db.connect(p.string()));
        test_vfs::fail_writes(0, 0);
        EXPECT_EQ(db.sql_err_text(), "cannot open the database " + p.string() + ": " + c.reason);
    }
}

// A COMMIT whose -wal sync failed may be in the file: it is reported through the handler, never
// as a plain failure, and the connection writes nothing more. The next open finds the truth.
TEST_F(DbFiles, ACommitTheDiskDidNotConfirmStopsTheConnection) {
    test_vfs::install();
    std::vector<rt::UnconfirmedCommit> told;
    rt::set_unconfirmed_commit_handler([&](const rt::UnconfirmedCommit& c) { told.push_back(c); });
    struct Case {
        // The three cases reach the same state by different ways: an explicit commit, a statement
        // that commits by itself, and the hook, which needs no failing sync and carries another
        // error code.
        const char* how;
        bool autocommit;
        bool by_hook;
        int code;
    } cases[] = {
        {"COMMIT of a unit", false, false, SQLITE_IOERR_FSYNC},
        {"a statement committing alone", true, false, SQLITE_IOERR_FSYNC},
        {"the fault hook", false, true, SQLITE_IOERR_WRITE},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        told.clear();
        const fs::path p = dir / ("c" + std::to_string(++n) + ".db");
        Transaction db;
        ASSERT_TRUE(db.connect(p.string())) << db.sql_err_text();
        ASSERT_EQ(db.execute("CREATE TABLE t (k TEXT)"), 0);
        // The table is made first, so that it is already committed when the mode changes and only
        // the insert is at stake.
        ASSERT_EQ(db.set_autocommit(c.autocommit), 0);
        int rc = 0;
        if (c.by_hook) {
            ASSERT_EQ(db.execute("INSERT INTO t VALUES ('invoice')"), 0);
            db.faults().fail_next_commit_unconfirmed("disk I/O error", c.code);
            rc = db.commit();
        } else {
            if (!c.autocommit) {
                // In a unit the insert runs while syncs still work, so the failure falls on the
                // commit alone. With autocommit the insert is itself the commit and must wait
                // until the failure is armed.
                ASSERT_EQ(db.execute("INSERT INTO t VALUES ('invoice')"), 0);
            }
            test_vfs::fail_wal_syncs(true);
            const int before = test_vfs::wal_syncs_failed();
            rc = c.autocommit ? db.execute("INSERT INTO t VALUES ('invoice')") : db.commit();
            test_vfs::fail_wal_syncs(false);
            // The counter must have risen, which proves that the error came from a failed -wal
            // sync and not from something else.
            EXPECT_GT(test_vfs::wal_syncs_failed(), before);
        }
        const std::string text = "disk I/O error (" + std::string(rt::unconfirmed_commit_note) + ")";
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(db.sql_err_text(), text);
        EXPECT_EQ(db.sql_db_code(), c.code);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].path, p.string());
        EXPECT_EQ(told[0].reason, "disk I/O error");
        EXPECT_EQ(told[0].db_code, c.code);
        EXPECT_TRUE(db.unconfirmed_commit());
        // Nothing more on this connection, reads included; ending the unit changes nothing.
        Value one;
        // A read that touches no table is refused as well, with the first error text, so the stop
        // covers the whole connection and not just the table that was written.
        EXPECT_EQ(db.select_into("SELECT 1", {}, {&one}), -1);
        EXPECT_EQ(db.sql_err_text(), text);
        EXPECT_EQ(db.execute("INSERT INTO t VALUES ('later')"), -1);
        EXPECT_EQ(db.rollback(), -1);
        EXPECT_EQ(db.commit(), -1);
        EXPECT_EQ(db.sql_err_text(), text);
        // The refused calls above did not tell the handler again: one doubtful commit gives one
        // report.
        EXPECT_EQ(told.size(), 1u);
        // Closed without folding the -wal in: the commit record waits there for the next start.
        db.disconnect();
        EXPECT_TRUE(exists(p.string() + "-wal"));
        Transaction next;
        ASSERT_TRUE(next.connect(p.string())) << next.sql_err_text();
        Value rows;
        // group_concat joins all rows with commas, so "invoice" alone proves two things: the
        // doubtful commit was kept, and the later insert was not, since that would read
        // "invoice,later".
        ASSERT_EQ(next.select_into("SELECT group_concat(k) FROM t", {}, {&rows}), 0);
        EXPECT_EQ(rows.to_text(), "invoice");
    }
}

// The engine names its "-journal" (the longest), "-wal" and "-shm" files after the database: a
// name whose journal would pass the folder's NAME_MAX is refused before anything is made.
TEST_F(DbFiles, ANameWhoseJournalWouldNotFitTheFolderIsRefusedBeforeAnythingIsMade) {
    const long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when there is no limit or it fails. The check stops the test then, and
    // also keeps the subtraction below from going under zero.
    ASSERT_GT(name_max, 8);
    // 8 is the length of "-journal". With a limit of 255 the longest database name is 247 bytes.
    const std::size_t longest = std::size_t(name_max) - 8;
    // With a limit of 255 the lengths are 248, 251 and 255. At 251 the -wal and -shm names would
    // just fit and only the journal's would not; at 255 the name itself fits but no companion
    // does.
    for (const std::size_t length : {longest + 1, longest + 4, std::size_t(name_max)}) {
        SCOPED_TRACE(length);
        const fs::path p = dir / std::string(length, 'n');
        Transaction db;
        EXPECT_FALSE(db.connect(p.string()));
        EXPECT_EQ(db.sql_err_text(), "cannot open the database " + p.string() + ": the file name is " +
                                         std::to_string(length) +
                                         " bytes long; the database keeps files named after it with \"-journal\", "
                                         "\"-wal\" and \"-shm\" added, and the folder takes names of at most " +
                                         std::to_string(name_max) + " bytes (the database's file name may have at most " +
                                         std::to_string(longest) + ")");
        EXPECT_FALSE(exists(p));
    }
    const fs::path fits = dir / std::string(longest, 'n');
    Transaction db;
    // The longest name allowed must also work in use, so a table and a row are written under it.
    ASSERT_TRUE(db.connect(fits.string())) << db.sql_err_text();
    EXPECT_EQ(db.execute("CREATE TABLE t (k TEXT)"), 0) << db.sql_err_text();
    EXPECT_EQ(db.execute("INSERT INTO t VALUES ('a')"), 0) << db.sql_err_text();
}

// A database file moved, deleted or replaced under the running program: the next unit of work
// writes nothing, fails with the reason, and the process-wide handler is told.
TEST_F(DbFiles, ADatabaseFileReplacedUnderTheProgramStopsItsWrites) {
    const fs::path path = dir / "live.db";
    const fs::path older = dir / "older.db";
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* reason_part;
    } cases[] = {
        {"deleted", [&] { fs::remove(path); }, " was moved or deleted while the program ran; nothing was written"},
        {"moved", [&] { fs::rename(path, dir / "elsewhere.db"); },
         " was moved or deleted while the program ran; nothing was written"},
        {"an older copy moved over it", [&] { fs::rename(older, path); },
         " was replaced by another file while the program ran; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leftovers of any of these names would change the case, so all are removed first. Names
        // that don't exist are skipped without an error.
        for (const char* f : {"live.db", "live.db-wal", "live.db-shm", "older.db", "elsewhere.db"}) fs::remove(dir / f);
        for (const bool autocommit : {true, false}) {
            Transaction db;
            ASSERT_TRUE(db.connect(path.string())) << db.sql_err_text();
            ASSERT_EQ(db.execute("CREATE TABLE IF NOT EXISTS t (k TEXT)"), 0) << db.sql_err_text();
            ASSERT_EQ(db.execute("INSERT INTO t VALUES ('a')"), 0);
            // The copy is a separate file with valid database content, so in the third case the
            // path still leads to a database, just not to the one that was opened.
            fs::copy_file(path, older, fs::copy_options::overwrite_existing);
            std::vector<rt::ReplacedDatabase> seen;
            // The previous handler is kept and put back right after the insert: this one refers to
            // a local list, and TearDown resets only the handler for unconfirmed commits.
            auto previous = rt::set_replaced_database_handler([&](const rt::ReplacedDatabase& r) { seen.push_back(r); });
            c.act();
            db.set_autocommit(autocommit);
            // The first write after the change must fail in both modes. Without autocommit this is
            // the statement that would start the unit, so the refusal doesn't wait for the commit.
            EXPECT_EQ(db.execute("INSERT INTO t VALUES ('b')"), -1);
            rt::set_replaced_database_handler(previous);
            EXPECT_EQ(db.sql_db_code(), rt::sql_database_replaced_code);
            EXPECT_EQ(db.sql_err_text(), "the database file " + path.string() + c.reason_part);
            // The refused statement leaves no open transaction behind, so there is nothing to roll
            // back.
            EXPECT_FALSE(db.in_transaction());
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].path, path.string());
            EXPECT_EQ(seen[0].reason, db.sql_err_text());
            Value n;
            // The same connection still answers reads, unlike after an unconfirmed commit, and
            // finds no 'b', so the refused row did not go into the file it holds open either.
            ASSERT_EQ(db.select_into("SELECT COUNT(*) FROM t WHERE k = 'b'", {}, {&n}), 0) << db.sql_err_text();
            EXPECT_EQ(n.to_integer(), 0);
            db.disconnect();
            // The second autocommit pass needs a fresh database at the same path, so the files are
            // removed once the connection is closed.
            for (const char* f : {"live.db", "live.db-wal", "live.db-shm", "older.db", "elsewhere.db"})
                fs::remove(dir / f);
        }
    }
}
