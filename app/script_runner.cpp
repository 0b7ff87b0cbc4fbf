/*
 * Reads an operator script whole, then runs it with a transcript, interpreter and driver of its
 * own, whose desktop answers the host's printer dialog meanwhile. The host commands and the
 * printer handler are in place before the script is loaded.
 */
#include "app/script_runner.h"

#include <fstream>
#include <sstream>

#include "app/host_commands.h"
#include "host/functions.h"
#include "runtime/dw/datawindow.h"
#include "runtime/script/driver.h"
#include "runtime/script/interpreter.h"
#include "runtime/script/transcript.h"

namespace app {

int run_script(const std::string& script_path, const std::filesystem::path& print_dir, std::ostream& out,
               std::ostream& err) {
    std::ifstream in(script_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty script passes: copying nothing sets the failure bit on text, not on in.
    if (!in.is_open() || in.bad()) {
        err << "vorel: cannot read the script " << script_path << '\n';
        return 1;
    }

    rt::script::Transcript transcript(&out);
    rt::script::Interpreter script(transcript);
    script.on_error = [&](int line, const std::string& reason) {
        err << script_path << ":" << line << ": " << reason << '\n';
    };
    rt::script::Driver driver(script, print_dir);
    add_host_commands(script);
    // The host's printer dialog goes to the script's desktop while the script runs.
    host::set_printer_setup_handler([&driver](rt::DataWindow& dw, bool) {
        return driver.desktop().printer_dialog(dw.name()) ? 1 : 0;
    });
    // Declared after driver and so destroyed before it: the handler holds a reference to driver
    // and must be gone first, also when the script throws.
    struct Unset {
        ~Unset() { host::set_printer_setup_handler(nullptr); }
    } unset;
    script.load(text.str());
    return script.run();
}

}  // namespace app
