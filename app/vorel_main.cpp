#include "app/vorel_main.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>
#include <system_error>
#include <unistd.h>

#include "app/desktop_seam.h"
#include "app/host_windows.h"
#include "app/menu.h"
#include "app/options.h"
#include "app/safeguards.h"
#include "app/start_checks.h"
#include "app/script_runner.h"
#include "common_info/tarnwick.h"
#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "queries/quillon.h"
#include "runtime/db/target.h"
#include "runtime/io/atomic_file.h"
#include "runtime/print/print.h"

namespace app {

namespace fs = std::filesystem;

void register_window_libraries() {
    static bool done = false;
    if (done) return;
    done = true;
    // DataWindow::Print() prints through the print library; installed here by name so that the
    // library cannot be dropped by the linker, whatever the window libraries do.
    rt::print::install_print_handler();
    bellhaven_register();
    tarnwick_register();
    quillon_register();
    // The host's own windows (first user, login, main menu, please-wait), for every run.
    register_host_windows();
}

namespace {

// The folder under which a script without a print folder of its own gets a fresh one.
fs::path temporary_print_base() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

// A fresh folder under `base` for a script's prints.
std::optional<fs::path> temporary_print_dir(const fs::path& base, std::string* error) {
    std::string pattern = (base / "vorel-prints-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        *error = std::string("cannot make a folder for the prints under ") + base.string();
        return std::nullopt;
    }
    return fs::path(pattern);
}

// A refused start: the line on standard error and, when the desktop would run, the box.
int refuse_start(const StartRefusal& refusal, const Options& options, int argc, char** argv) {
    std::cerr << "vorel: " << refusal.line << '\n';
#ifdef VOREL_HAVE_DESKTOP
    if (!options.script) show_start_refusal(refusal_box_text(refusal), argc, argv);
#else
    (void)options;
    (void)argc;
    (void)argv;
#endif
    return 1;
}

// The database: --db, else the host setting `database` (the settings are loaded by then), else the
// default file.
std::string database_target(const Options& options) {
    if (options.db) return *options.db;
    const std::string& configured = host::settings_database();
    return configured.empty() ? host::default_database_path().string() : configured;
}

int run(const Options& options, int argc, char** argv) {
    register_window_libraries();
    const fs::path settings_path = options.settings ? fs::path(*options.settings) : host::default_settings_path();

    // What can stop the start without making anything first, then the database, which is made
    // with its tables on first use. Problems of the settings that do not stop the start leave
    // the setting at its default and are reported.
    std::optional<StartRefusal> refused = check_gbk();
    if (!refused) refused = load_start_settings(settings_path, options.settings.has_value());
    if (!refused && options.script) refused = check_script(*options.script);
    // The prints' folder is only looked at here; it is made once the database is open.
    const fs::path print_base = temporary_print_base();
    if (!refused && options.script)
        refused = check_print_folder(options.print_dir ? fs::path(*options.print_dir) : print_base);
    if (refused) return refuse_start(*refused, options, argc, argv);
    // Every commit from here on: one the disk did not confirm ends the program.
    install_unconfirmed_commit_end();
    install_replaced_database_end();
    const std::string target = database_target(options);
    bool fresh = false;
    if (auto db_refused = open_start_database(target, &fresh)) return refuse_start(*db_refused, options, argc, argv);
    if (fresh) std::cerr << "vorel: created the database " << target << '\n';

    std::string error;
    std::error_code ec;
    if (options.script) {
        if (options.print_dir) {
            const fs::path print_dir = *options.print_dir;
            // The prints hold buyers' data: a folder made for them is the owner's only.
            if (!rt::io::make_private_folders(print_dir.string(), &error)) {
                std::cerr << "vorel: cannot use the print folder " << print_dir.string() << ": " << error << '\n';
                return 1;
            }
            return run_script(*options.script, print_dir, std::cout, std::cerr);
        }
        // No folder named: a fresh temporary one, kept only when something was printed.
        const auto print_dir = temporary_print_dir(print_base, &error);
        if (!print_dir) {
            std::cerr << "vorel: " << error << '\n';
            return 1;
        }
        const int status = run_script(*options.script, *print_dir, std::cout, std::cerr);
        if (fs::is_empty(*print_dir, ec) && !ec)
            fs::remove(*print_dir, ec);
        else
            std::cerr << "vorel: the prints are in " << print_dir->string() << '\n';
        return status;
    }

#ifdef VOREL_HAVE_DESKTOP
    return run_desktop(options, argc, argv);
#else
    (void)argc;
    (void)argv;
    // Without a desktop there is nothing to show: say what is ready and how to drive it.
    const bool first = host::needs_first_user(&error);
    if (!error.empty()) {
        std::cerr << "vorel: cannot read the users: " << error << '\n';
        return 1;
    }
    std::cout << "vorel: database " << rt::redacted_target(target) << " is ready"
              << (first ? "; it has no user yet" : "") << '\n'
              << "vorel: this build has no desktop; run an operator script with --script FILE\n"
              << "vorel: windows of the menu:\n";
    for (const MenuEntry& e : menu_entries())
        std::cout << "  " << e.group << " / " << e.label << " (" << e.window_class << ")"
                  << (menu_entry_enabled(e) ? "" : " - not available") << '\n';
    return 0;
#endif
}

}  // namespace

int vorel_main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = parse_options(args, &error);
    if (!options) {
        std::cerr << "vorel: " << error << '\n' << usage_text();
        return 1;
    }
    if (options->help) {
        std::cout << usage_text();
        return 0;
    }
    try {
        return run(*options, argc, argv);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "vorel: internal failure: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace app
