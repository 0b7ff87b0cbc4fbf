/*
 * Exercises the host's process-wide variables through two routes that must agree: text access by
 * name with set_global and get_global, and the typed optional fields behind g(). The fixture
 * resets this shared state before and after each test, so a value set in one test cannot satisfy a
 * check in another.
 */
#include "host/globals.h"

#include <gtest/gtest.h>

namespace {

class Globals : public ::testing::Test {
protected:
    void SetUp() override { host::reset_globals(); }
    void TearDown() override { host::reset_globals(); }
};

TEST_F(Globals, StartNullAndAreReachedByName) {
    for (std::string_view name : host::global_names())
        EXPECT_EQ(host::get_global(name), "<null>") << name;
    EXPECT_EQ(host::global_names().size(), 29u);

    ASSERT_TRUE(host::set_global("gs_jdhm", "00000010"));
    EXPECT_EQ(host::g().gs_jdhm, "00000010");
    ASSERT_TRUE(host::set_global("GI_KYZS", "-3"));  // names ignore case
    EXPECT_EQ(host::g().gi_kyzs, -3);
    // The text must come back as 0.17, without binary rounding digits.
    ASSERT_TRUE(host::set_global("gd_zzssl", "0.17"));
    EXPECT_EQ(host::get_global("gd_zzssl"), "0.17");
    ASSERT_TRUE(host::set_global("gb_exit", "false"));
    EXPECT_EQ(host::g().gb_exit, false);
    EXPECT_EQ(host::get_global("gb_exit"), "false");
    ASSERT_TRUE(host::set_global("gl_fpsyzs", "2147483647"));
    EXPECT_EQ(host::get_global("gl_fpsyzs"), "2147483647");

    // Null and the empty text stay apart.
    ASSERT_TRUE(host::set_global("gs_tooltip", ""));
    EXPECT_EQ(host::get_global("gs_tooltip"), "");
    ASSERT_TRUE(host::set_global("gs_tooltip", "<null>"));
    EXPECT_FALSE(host::g().gs_tooltip.has_value());
    ASSERT_TRUE(host::set_global("gi_kyzs", "<null>"));
    EXPECT_FALSE(host::g().gi_kyzs.has_value());
}

TEST_F(Globals, RefuseUnknownNamesAndBadValues) {
    host::g().gi_kyzs = 5;
    // Integer text must be whole and in range: 2147483648 is one past the 32-bit signed maximum.
    // Empty text is refused here, though a text global accepts it.
    const std::pair<const char*, const char*> bad[] = {
        {"gi_kyzs", "abc"}, {"gi_kyzs", "2147483648"}, {"gi_kyzs", "1.5"}, {"gi_kyzs", ""},
        {"gd_zzssl", "x"},  {"gb_exit", "maybe"},       {"gs_nosuch", "1"},
    };
    for (auto [name, value] : bad) {
        std::string error;
        EXPECT_FALSE(host::set_global(name, value, &error)) << name << "=" << value;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    // A refused value leaves the earlier 5 untouched.
    EXPECT_EQ(host::g().gi_kyzs, 5);
    EXPECT_FALSE(host::get_global("gs_nosuch").has_value());
}

}  // namespace
