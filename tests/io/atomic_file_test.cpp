// The one writer of the system's files: whole or nothing, owner-only whatever the umask, and the
// folders it makes for them owner-only too.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/io/atomic_file.h"

namespace fs = std::filesystem;
using rt::io::AtomicFile;
using rt::io::WriteError;

// Failures of the C library's calls, one at a time: the next call fails with the error number.
namespace fault {
std::atomic<int> fchmod_err{0};
std::atomic<int> file_fsync_err{0};
std::atomic<int> folder_fsync_err{0};
}  // namespace fault

extern "C" int fchmod(int fd, mode_t mode) {
    if (const int e = fault::fchmod_err.exchange(0)) {
        errno = e;
        return -1;
    }
    static const auto real = reinterpret_cast<int (*)(int, mode_t)>(::dlsym(RTLD_NEXT, "fchmod"));
    return real(fd, mode);
}

extern "C" int fsync(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        if (const int e = (S_ISDIR(st.st_mode) ? fault::folder_fsync_err : fault::file_fsync_err).exchange(0)) {
            errno = e;
            return -1;
        }
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

// Both ways of making the new file: without a name (where the file system offers it) and named.
struct Way {
    const char* what;
    bool unnamed;
};
constexpr Way ways[] = {{"without a name", true}, {"named", false}};

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        previous = ::umask(022);  // the usual one: files anyone may read unless the writer says no
        dir = fs::temp_directory_path() / ("vorel-io-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        rt::io::set_unnamed_temporaries(true);
        ::umask(previous);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    void make(const fs::path& p, const std::string& bytes, unsigned mode) {
        std::ofstream(p, std::ios::binary) << bytes;
        fs::permissions(p, fs::perms(mode));
    }
    mode_t previous = 0;
    fs::path dir;
};

}  // namespace

// New or replacing a file of any mode, under any umask: the file is the new bytes and 0600.
TEST_F(Writer, TheFileIsTheOwnersOnlyWhateverTheUmaskAndTheOldMode) {
    struct Case {
        const char* what;
        int old_mode;  // -1: no old file
        mode_t umask;
    } cases[] = {
        {"new, umask 022", -1, 022},
        {"over 0644", 0644, 022},
        {"over 0600", 0600, 022},
        {"over 0666, umask 0", 0666, 0},
        {"over 0400", 0400, 022},
        {"new, umask 0277 taking the owner's write", -1, 0277},
    };
    for (const Way& way : ways)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            rt::io::set_unnamed_temporaries(way.unnamed);
            const fs::path file = dir / "fp_bfhf.txt";
            fs::remove(file);
            if (c.old_mode >= 0) make(file, "an older and longer content", unsigned(c.old_mode));
            ::umask(c.umask);
            const std::string bytes("a\0b\r\n甲", 8);
            WriteError e;
            EXPECT_TRUE(rt::io::write_file(file.string(), bytes, &e)) << e.reason();
            ::umask(022);
            EXPECT_EQ(read(file), bytes);
            EXPECT_EQ(mode_of(file), 0600u);
            EXPECT_EQ(names(), std::vector<std::string>{"fp_bfhf.txt"});  // no temporary file left
        }
}

// While it is written the new file is already 0600 and the old one untouched; a file dropped
// before its commit leaves nothing and the old file as it was. A file without a name shows no
// name in the folder until its commit.
TEST_F(Writer, UntilTheCommitNothingChangesAndNothingIsOpenToOthers) {
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        rt::io::set_unnamed_temporaries(way.unnamed);
        const fs::path file = dir / "list.xml";
        make(file, "old", 0600);
        {
            AtomicFile f(file.string());
            ASSERT_TRUE(f.open());
            ASSERT_TRUE(f.write(std::string(3u << 20, 'x')));  // beyond a block: written out already
            if (way.unnamed) {
                EXPECT_EQ(names(), std::vector<std::string>{"list.xml"});
            } else {
                EXPECT_EQ(fs::path(f.temp_path()).parent_path(), dir);
                EXPECT_EQ(names().size(), 2u);
            }
            EXPECT_EQ(mode_of(f.temp_path()), 0600u);
            EXPECT_GE(fs::file_size(f.temp_path()), 1u << 20);
            EXPECT_EQ(read(file), "old");
        }
        EXPECT_EQ(read(file), "old");
        EXPECT_EQ(names(), std::vector<std::string>{"list.xml"});

        // A writer that fills the new file itself (by its name) is committed the same way, also
        // when no target exists yet.
        for (bool replaces : {true, false}) {
            if (!replaces) fs::remove(file);
            AtomicFile f(file.string());
            ASSERT_TRUE(f.open());
            std::ofstream(f.temp_path(), std::ios::binary) << "painted";
            ASSERT_TRUE(f.commit()) << f.error().reason();
            EXPECT_EQ(read(file), "painted");
            EXPECT_EQ(mode_of(file), 0600u);
            EXPECT_EQ(names(), std::vector<std::string>{"list.xml"});
        }
    }
}

// Failures name their step and leave the target and the folder as they were.
TEST_F(Writer, FailuresNameTheStepAndLeaveEverythingAsItWas) {
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        rt::io::set_unnamed_temporaries(way.unnamed);
        make(dir / "kept", "kept", 0644);
        struct Case {
            const char* what;
            fs::path target;
            WriteError::Step step;
        } cases[] = {
            {"a folder", dir / "sub", WriteError::Step::is_folder},
            {"a pipe", dir / "pipe", WriteError::Step::not_a_file},
            {"a missing folder", dir / "missing" / "x.txt", WriteError::Step::create},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            WriteError e;
            EXPECT_FALSE(rt::io::write_file(c.target.string(), "x", &e));
            EXPECT_EQ(e.step, c.step);
        }
        // A folder this user cannot write into (root may write anywhere: then the write succeeds).
        fs::permissions(dir, fs::perms(0500));
        WriteError e;
        const bool wrote = rt::io::write_file((dir / "kept").string(), "new", &e);
        fs::permissions(dir, fs::perms(0700));
        if (!wrote) {
            EXPECT_EQ(e.step, WriteError::Step::create);
        }
        EXPECT_EQ(read(dir / "kept"), wrote ? "new" : "kept");
        EXPECT_EQ(names(), (std::vector<std::string>{"kept", "pipe", "sub"}));
    }
}

// A failure of the mode, of the file's flush or of the folder's flush after the rename fails the
// write, closes and removes the new file, and a later write or commit of the same writer fails
// too: it never puts a file in place whose mode was not forced.
TEST_F(Writer, AFailedModeOrFlushFailsTheWriteAndLeavesNoNewFile) {
    struct Case {
        const char* what;
        std::atomic<int>* fault;
        WriteError::Step step;
        bool replaced;  // the target already holds the new bytes: only the folder's flush failed
    } cases[] = {
        {"fchmod", &fault::fchmod_err, WriteError::Step::create, false},
        {"fsync of the file", &fault::file_fsync_err, WriteError::Step::sync, false},
        {"fsync of the folder", &fault::folder_fsync_err, WriteError::Step::sync, true},
    };
    for (const Way& way : ways)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            rt::io::set_unnamed_temporaries(way.unnamed);
            const fs::path file = dir / "backup.txt";
            make(file, "old", 0600);
            AtomicFile f(file.string());
            c.fault->store(EIO);
            const bool opened = f.open();
            const bool written = opened && f.write("new");
            EXPECT_FALSE(opened && written && f.commit());
            EXPECT_EQ(c.fault->load(), 0);  // the fault was met
            EXPECT_EQ(f.error().step, c.step);
            EXPECT_EQ(f.error().err, EIO);
            EXPECT_TRUE(f.temp_path().empty());
            EXPECT_EQ(names(), std::vector<std::string>{"backup.txt"});
            // The same writer goes on: nothing more is written.
            EXPECT_FALSE(f.write("more"));
            EXPECT_FALSE(f.commit());
            EXPECT_EQ(f.error().step, c.step);
            EXPECT_EQ(read(file), c.replaced ? "new" : "old");
            EXPECT_EQ(names(), std::vector<std::string>{"backup.txt"});
        }
}

// The write into a folder first removes the temporaries that writers killed before their commit
// left there, for any target: those of this machine's naming, of this user, regular files, whose
// writer no longer runs (or a process that started after the file was last written now has its
// number). Everything else stays.
TEST_F(Writer, AWriteIntoTheFolderRemovesTheTemporariesOfKilledWriters) {
    const pid_t ended = ::fork();  // a process number that no longer runs
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended), alive = std::to_string(::getpid());
    // This machine's tag, from a temporary of its own.
    std::string tag;
    {
        rt::io::set_unnamed_temporaries(false);
        AtomicFile probe((dir / "probe").string());
        ASSERT_TRUE(probe.open());
        const std::string name = fs::path(probe.temp_path()).filename().string();
        tag = name.substr(name.size() - 12, 8);  // ".probe.PID-N-TAG.tmp"
    }
    ASSERT_EQ(names(), std::vector<std::string>{});
    struct Case {
        std::string name;
        bool removed;
        const char* what;
    } cases[] = {
        {".backup.txt." + dead + "-0-" + tag + ".tmp", true, "killed writer"},
        {".other.pdf." + dead + "-17-" + tag + ".tmp", true, "killed writer, another target"},
        {".a.b.txt." + dead + "-3.tmp", true, "killed writer of an earlier version"},
        {".old.txt." + alive + "-0-" + tag + ".tmp", true, "number reused by a later process"},
        {".live.txt." + alive + "-0-" + tag + ".tmp", false, "writer running"},
        {".backup.txt." + dead + "-0-0badf00d.tmp", false, "another machine's"},
        {".owned.txt." + dead + "-0-" + tag + ".tmp", false, "another user's"},
        {".link.txt." + dead + "-0-" + tag + ".tmp", false, "a symbolic link"},
        {"backup.txt." + dead + "-0-" + tag + ".tmp", false, "not hidden"},
        {".backup.txt." + dead + "-0-" + tag + ".tmp.bak", false, "not a temporary's name"},
        {".backup.txt." + dead + "-x-" + tag + ".tmp", false, "not a temporary's name"},
        {"." + dead + "-0-" + tag + ".tmp", false, "no target's name"},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        if (std::string(c.what) == "a symbolic link") {
            fs::create_symlink(dir / "probe", p);
            continue;
        }
        make(p, "buyers' records", 0600);
        if (std::string(c.what) == "another user's") {
            ASSERT_EQ(::chown(p.c_str(), 12345, 12345), 0);
        }
        if (std::string(c.what) == "number reused by a later process") {
            const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), hour_ago, 0), 0);
        }
    }
    for (const Way& way : ways) {
        rt::io::set_unnamed_temporaries(way.unnamed);
        ASSERT_TRUE(rt::io::write_file((dir / "list.xml").string(), "list"));
    }
    const std::vector<std::string> left = names();
    for (const Case& c : cases)
        EXPECT_EQ(std::count(left.begin(), left.end(), c.name), c.removed ? 0 : 1) << c.what << ": " << c.name;
    EXPECT_EQ(std::count(left.begin(), left.end(), "list.xml"), 1);
}

// A writer killed at any moment (a bounded number of runs, at random points of the writing and
// the commit) leaves the target whole, old or new, and once another write went into the folder
// no temporary, named or given a name, is left in it.
TEST_F(Writer, AKillAtAnyMomentLeavesNoTemporaryOnceTheFolderIsWrittenAgain) {
    const std::string big = [] {
        std::string s;
        for (int i = 0; s.size() < (3u << 20); ++i) s += "110101199001011234|购货单位" + std::to_string(i) + "\r\n";
        return s;
    }();
    std::random_device seed;
    const unsigned first = seed();
    std::mt19937 rng(first);
    for (const Way& way : ways) {
        SCOPED_TRACE(std::string(way.what) + ", seed " + std::to_string(first));
        rt::io::set_unnamed_temporaries(way.unnamed);
        const fs::path file = dir / "backup.txt";
        make(file, "old", 0600);
        auto writer = [&] {
            const pid_t child = ::fork();
            if (child == 0) {
                AtomicFile f(file.string());
                bool ok = f.open();
                for (std::size_t at = 0; ok && at < big.size(); at += 65536)
                    ok = f.write(std::string_view(big).substr(at, 65536));
                ::_exit(ok && f.commit() ? 0 : 1);
            }
            return child;
        };
        // How long one whole write takes (the quickest of three): the kills fall within it and a
        // little after.
        auto whole = std::chrono::microseconds::max();
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const pid_t timed = writer();
            ASSERT_GT(timed, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(timed, &status, 0), timed);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start));
        }
        make(file, "old", 0600);
        std::uniform_int_distribution<long> moment(0, whole.count() * 6 / 5);
        int killed = 0, left_temporaries = 0, status = 0;
        for (int run = 0; run < 100; ++run) {
            const pid_t child = writer();
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
            ::kill(child, SIGKILL);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            killed += WIFSIGNALED(status);
            const std::string now = read(file);
            ASSERT_TRUE(now == "old" || now == big) << "run " << run << ": " << now.size() << " bytes";
            if (names().size() > 1) ++left_temporaries;
        }
        EXPECT_GT(killed, 25);
        // Named temporaries were left while the folder was not written again: the cleanup had
        // something to do.
        if (!way.unnamed) {
            EXPECT_GT(left_temporaries, 0);
        }
        ASSERT_TRUE(rt::io::write_file((dir / "other.txt").string(), "x"));
        EXPECT_EQ(names(), (std::vector<std::string>{"backup.txt", "other.txt"}));
        fs::remove(dir / "other.txt");
    }
}

// Folders made for the files are 0700 under the usual umask; folders that exist keep their mode,
// and a file in the way is refused.
TEST_F(Writer, FoldersMadeForTheFilesAreTheOwnersOnly) {
    fs::create_directory(dir / "shared");
    fs::permissions(dir / "shared", fs::perms(0755));
    std::string why;
    ASSERT_TRUE(rt::io::make_private_folders((dir / "shared" / "prints" / "2026-12").string(), &why)) << why;
    EXPECT_EQ(mode_of(dir / "shared"), 0755u);
    EXPECT_EQ(mode_of(dir / "shared" / "prints"), 0700u);
    EXPECT_EQ(mode_of(dir / "shared" / "prints" / "2026-12"), 0700u);
    // Again: nothing to make, nothing changed; a trailing slash and a relative path work alike.
    EXPECT_TRUE(rt::io::make_private_folders((dir / "shared" / "prints").string() + "/", &why)) << why;
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    EXPECT_TRUE(rt::io::make_private_folders("rel/a", &why)) << why;
    fs::current_path(here);
    EXPECT_EQ(mode_of(dir / "rel" / "a"), 0700u);

    make(dir / "file", "x", 0600);
    EXPECT_FALSE(rt::io::make_private_folders((dir / "file" / "sub").string(), &why));
    EXPECT_NE(why.find("file"), std::string::npos) << why;
}
