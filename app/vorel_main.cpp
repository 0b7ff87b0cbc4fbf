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

// A fresh folder under the temporary folder for a script's prints.
std::optional<fs::path> temporary_print_dir(std::string* error) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "vorel-prints-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        *error = std::string("cannot make a folder for the prints under ") + base.string();
        return std::nullopt;
    }
    return fs::path(pattern);
}

// The database: --db, else the host setting `database`, else the default file.
std::string database_target(const Options& options) {
    if (options.db) return *options.db;
    const fs::path settings = options.settings ? fs::path(*options.settings) : host::default_settings_path();
    host::load_settings(settings);  // its problems are reported where the settings are loaded
    const std::string& configured = host::settings_database();
    return configured.empty() ? host::default_database_path().string() : configured;
}

int run(const Options& options, int argc, char** argv) {
    register_window_libraries();
    std::string error;
    if (!gbk_conversion_works(&error)) {
        std::cerr << "vorel: " << error << '\n';
        return 1;
    }
    // Every commit from here on: one the disk did not confirm ends the program.
    install_unconfirmed_commit_end();
    install_replaced_database_end();

    // The database: made with its tables on first use.
    const std::string target = database_target(options);
    const bool server = rt::is_server_target(target);
    std::error_code ec;
    const bool fresh = !server && (!fs::exists(target, ec) || fs::file_size(target, ec) == 0);
    if (!host::open_database(target, &error)) {
        std::cerr << "vorel: " << error << '\n';
        return 1;
    }
    if (fresh) std::cerr << "vorel: created the database " << target << '\n';

    // The host settings; problems leave the setting at its default and are reported. A file
    // named on the command line that cannot be used at all stops the start.
    const fs::path settings_path = options.settings ? fs::path(*options.settings) : host::default_settings_path();
    std::vector<std::string> problems;
    bool unusable = false;
    if (!host::load_settings(settings_path, &problems, options.settings.has_value(), &unusable)) {
        for (const std::string& p : problems) std::cerr << "vorel: " << p << '\n';
        if (options.settings && unusable) return 1;
    }

    if (options.script) {
        if (!std::ifstream(*options.script)) {
            std::cerr << "vorel: cannot read the script " << *options.script << '\n';
            return 1;
        }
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
        const auto print_dir = temporary_print_dir(&error);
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
