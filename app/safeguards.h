// What the host program makes sure of before and while it works on the tax records: the GBK
// conversion it stores every text through, and an end for a commit the disk did not confirm.
#pragma once

#include <string>

namespace rt {
struct UnconfirmedCommit;
struct ReplacedDatabase;
}

namespace app {

// True when the GBK conversion works both ways on a Chinese sample; else false with *error
// saying so (without it every Chinese text would be refused while the operator types).
bool gbk_conversion_works(std::string* error);

// The operator's message after a commit the database could not confirm.
std::string unconfirmed_commit_message(const rt::UnconfirmedCommit& commit);

// Installs, for the whole process, the end of the program after a commit the database could not
// confirm: the message in a box (the desktop's, or the script's transcript), a line on standard
// error, and exit status 1 without writing anything more, so that the next start recovers the
// database and shows what was stored.
void install_unconfirmed_commit_end();

// The operator's message when the database file was moved or replaced under the program.
std::string replaced_database_message(const rt::ReplacedDatabase& replaced);

// Installs, for the whole process, the end of the program when the database file it writes was
// moved, deleted or replaced while it ran: the message, a line on standard error, exit status 1.
void install_replaced_database_end();

}  // namespace app
