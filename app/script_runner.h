// Runs an operator script headless: the runtime's window commands on a headless desktop, the
// host's commands, the transcript on `out`, script errors as "FILE:LINE: REASON" on `err`.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace app {

// 0 when the script ran to its end, 2 on a script error, 1 when the script cannot be read.
int run_script(const std::string& script_path, const std::filesystem::path& print_dir, std::ostream& out,
               std::ostream& err);

}  // namespace app
