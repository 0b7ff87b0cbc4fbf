// What a database target names: a SQLite file, or a PostgreSQL server connection.
//
// A target is a server connection when it is
//  - a URI starting with "postgresql://" or "postgres://" (libpq's own prefixes), or
//  - a libpq key=value string: its first word is one of libpq's connection keywords (host,
//    dbname, user, service, ...; as libpq, case matters), followed by '=' (blanks allowed
//    around it).
// Anything else is a file path (or ":memory:"), so "./a=b.db", "data/x=1.db", "a b=c" or
// "HOST=x" stay files. A file whose name itself starts with a keyword and '=' ("host=x") is
// written with a folder in front ("./host=x"). A text that starts like a connection string
// but that libpq's parser (PQconninfoParse) refuses in its rest is still a server target:
// connect() reports libpq's reason (parse_server_target) instead of making a new, empty
// database file under that name.
#pragma once

#include <string>
#include <string_view>

namespace rt {

bool is_server_target(std::string_view target);

// Whether libpq takes the server target as written; false with *error set to the reason: libpq's
// for an unknown keyword, else a fixed text (libpq's other reasons quote the text they stumbled
// on, which may be a password).
bool parse_server_target(std::string_view target, std::string* error);

// The target as every message, transcript and standard-error line shows it: a password is
// removed (URI "user:secret@" -> "user@", a "password=" parameter of a URI or a key=value
// string is dropped). A file path comes back unchanged.
std::string redacted_target(std::string_view target);

}  // namespace rt
