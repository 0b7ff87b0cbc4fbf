#include <gtest/gtest.h>

#include "app/menu.h"
#include "app/options.h"
#include "runtime/ui/window.h"

namespace {

// The options as one line, for comparing whole results.
std::string shown(const std::vector<std::string>& args) {
    std::string error;
    const auto o = app::parse_options(args, &error);
    if (!o) return "error: " + error;
    auto one = [](const char* name, const std::optional<std::string>& v) {
        return v ? std::string(name) + "=" + *v + " " : std::string();
    };
    return one("db", o->db) + one("settings", o->settings) + one("script", o->script) +
           one("print-dir", o->print_dir) + (o->help ? "help" : "");
}

}  // namespace

TEST(Options, ParsesTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* parsed;
    } cases[] = {
        {{}, ""},
        {{"--db", "a.db", "--script", "s.txt"}, "db=a.db script=s.txt "},
        {{"--settings=x.ini", "--print-dir", "out dir"}, "settings=x.ini print-dir=out dir "},
        {{"--help"}, "help"},
        {{"--db"}, "error: --db needs a value"},
        {{"--db="}, "error: --db needs a value"},
        {{"--db", "a", "--db", "b"}, "error: --db is given twice"},
        {{"--dbx", "a"}, "error: unknown argument \"--dbx\""},
        {{"file.script"}, "error: unknown argument \"file.script\""},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.args), c.parsed) << ::testing::PrintToString(c.args);
}

TEST(Menu, EntriesOpenTheirWindowOnlyWhenItIsRegistered) {
    const auto& entries = app::menu_entries();
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(app::menu_groups(), (std::vector<std::string>{"发票管理", "查询统计", "系统维护"}));

    // Nothing registered in this program but one stand-in for the issuing window.
    struct Stand : rt::ui::Window {
        Stand() : Window("w_vorel_fpkj") {}
    };
    rt::ui::windows().add("w_vorel_fpkj", [] { return std::make_unique<Stand>(); });
    for (const auto& e : entries) {
        const bool registered = e.window_class == "w_vorel_fpkj";
        EXPECT_EQ(app::menu_entry_enabled(e), registered) << e.window_class;
        rt::ui::Window* w = app::open_menu_entry(e);
        EXPECT_EQ(w != nullptr, registered) << e.window_class;
        if (w) {
            EXPECT_EQ(w->class_name(), "w_vorel_fpkj");
            w->Close();
            rt::ui::collect_closed();
        }
    }
}
