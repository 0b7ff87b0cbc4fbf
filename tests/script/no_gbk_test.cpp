// vorel on a system without the GBK conversion: this program gives the C library's iconv_open
// its own definition, which knows no conversion at all.
#include <gtest/gtest.h>
#include <iconv.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "app/safeguards.h"
#include "app/vorel_main.h"

// The value -1 cast to iconv_t, with errno EINVAL, is how iconv_open refuses a pair of character
// sets, so callers meet an ordinary failure.
extern "C" iconv_t iconv_open(const char*, const char*) noexcept {
    errno = EINVAL;
    return iconv_t(-1);
}

TEST(NoGbk, StartStopsWithTheReasonBeforeTheDatabaseIsMade) {
    std::string error;
    EXPECT_FALSE(app::gbk_conversion_works(&error));
    const std::string says =
        "the GBK conversion of the C library does not work on this system (its character-set conversion "
        "modules are missing)";
    // Finding the text at position 0 makes this a prefix check: more detail may follow the reason.
    EXPECT_EQ(error.rfind(says, 0), 0u) << error;

    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vorel_no_gbk_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string db = (dir / "vorel.db").string(), script = (dir / "s.script").string();
    std::vector<std::string> args = {"vorel", "--db", db, "--script", script};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until vorel_main returns.
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream err;
    auto* old = std::cerr.rdbuf(err.rdbuf());
    const int status = app::vorel_main(int(argv.size()), argv.data());
    // cerr outlives err, so it needs its own buffer back before err is destroyed.
    std::cerr.rdbuf(old);
    EXPECT_EQ(status, 1);
    // The program must print the same reason as the direct call above, and nothing else.
    EXPECT_EQ(err.str(), "vorel: " + error + "\n");
    EXPECT_FALSE(fs::exists(db));
    fs::remove_all(dir);
}
