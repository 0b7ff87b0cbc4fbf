// The command line of vorel:
//   vorel [--db PATH|CONNECTION] [--settings PATH] [--script FILE] [--print-dir DIR]
// Each option also takes the form --name=VALUE.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    std::optional<std::string> db;         // a file or a PostgreSQL connection; default: the
                                           // host setting `database`, else the user's data folder
    std::optional<std::string> settings;   // default: the user's configuration folder
    std::optional<std::string> script;     // run this operator script headless
    std::optional<std::string> print_dir;  // where a script's prints go (default: a temporary folder)
    bool help = false;
};

// Nullopt with *error set when the command line is malformed.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error);

// The usage text, one option per line.
std::string usage_text();

}  // namespace app
