// The host program: the command line, the window libraries, the database, the settings, and then
// either an operator script (headless), the desktop front end, or a short report of what was done.
// Exit status: 0 done (a script that ran to its end), 2 a script error, 1 the program failed.
#pragma once

namespace app {

int vorel_main(int argc, char** argv);

// Registers the windows of bellhaven, tarnwick and quillon (once).
void register_window_libraries();

}  // namespace app
