// The one writer of the system's files: whole or nothing, owner-only whatever the umask, and the
// folders it makes for them owner-only too.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/io/atomic_file.h"

namespace fs = std::filesystem;
using rt::io::AtomicFile;
using rt::io::WriteError;

namespace {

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
// before its commit leaves nothing and the old file as it was.
TEST_F(Writer, UntilTheCommitNothingChangesAndNothingIsOpenToOthers) {
    const fs::path file = dir / "list.xml";
    make(file, "old", 0600);
    {
        AtomicFile f(file.string());
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write(std::string(3u << 20, 'x')));  // beyond a block: written out already
        EXPECT_EQ(fs::path(f.temp_path()).parent_path(), dir);
        EXPECT_EQ(mode_of(f.temp_path()), 0600u);
        EXPECT_GE(fs::file_size(f.temp_path()), 1u << 20);
        EXPECT_EQ(read(file), "old");
    }
    EXPECT_EQ(read(file), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"list.xml"});

    // A writer that fills the new file itself (by its name) is committed the same way.
    AtomicFile f(file.string());
    ASSERT_TRUE(f.open());
    std::ofstream(f.temp_path(), std::ios::binary) << "painted";
    ASSERT_TRUE(f.commit()) << f.error().reason();
    EXPECT_EQ(read(file), "painted");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"list.xml"});
}

// Failures name their step and leave the target and the folder as they were.
TEST_F(Writer, FailuresNameTheStepAndLeaveEverythingAsItWas) {
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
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
