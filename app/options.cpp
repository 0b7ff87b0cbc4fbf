/*
 * Turns the argument words into Options in one pass from left to right, stopping at the first
 * fault with a message and no partial result. A table links each option name to its member, so the
 * steps for splitting, checking and storing a value are shared.
 */
#include "app/options.h"

namespace app {

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error) {
    Options o;
    struct Known {
        const char* name;
        std::optional<std::string> Options::*field;
    };
    const Known known[] = {{"--db", &Options::db},
                           {"--settings", &Options::settings},
                           {"--script", &Options::script},
                           {"--print-dir", &Options::print_dir}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Parsing goes on after the help flag, so a malformed argument later in the line still
            // makes the whole call fail.
            o.help = true;
            continue;
        }
        // Cut at the first '=' only, so "--db=host=h dbname=d" gives the name "--db" and the value
        // "host=h dbname=d". Without one, find returns npos and the name is the whole word.
        const std::string name = a.substr(0, a.find('='));
        const Known* k = nullptr;
        for (const Known& candidate : known)
            if (name == candidate.name) k = &candidate;
        if (!k) {
            if (error) *error = "unknown argument \"" + a + "\"";
            return std::nullopt;
        }
        std::string value;
        if (name.size() < a.size()) {
            value = a.substr(name.size() + 1);
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like: in "--db --script" the value of --db
            // is "--script".
            value = args[++i];
        } else {
            if (error) *error = name + " needs a value";
            return std::nullopt;
        }
        // Catches "--db=" and an empty word after the name.
        if (value.empty()) {
            if (error) *error = name + " needs a value";
            return std::nullopt;
        }
        // An option already set is refused, so neither value silently wins.
        if (o.*(k->field)) {
            if (error) *error = name + " is given twice";
            return std::nullopt;
        }
        o.*(k->field) = std::move(value);
    }
    return o;
}

std::string usage_text() {
    return "usage: vorel [--db PATH|CONNECTION] [--settings PATH] [--script FILE] [--print-dir DIR]\n"
           "  --db PATH         the database file (default: the host setting database, else\n"
           "                    $XDG_DATA_HOME/vorel/vorel.db)\n"
           "  --db CONNECTION   a PostgreSQL database: postgresql://USER@HOST/DB or\n"
           "                    'host=HOST dbname=DB user=USER' (passwords from ~/.pgpass or PGPASSWORD)\n"
           "  --settings PATH   the host settings (default $XDG_CONFIG_HOME/vorel/vorel.ini)\n"
           "  --script FILE     run an operator script without a display; the transcript goes to\n"
           "                    standard output\n"
           "  --print-dir DIR   where the prints of a script go (default a temporary folder)\n";
}

}  // namespace app
