// The seam between the host program and the desktop front end. vorel calls run_desktop() when it
// runs without --script in a build with the desktop (VOREL_HAVE_DESKTOP): the front end shows the
// first-run dialog when no user exists, the login, then the main window with the host menu
// (app/menu.h), and returns the program's exit status.
#pragma once

#include <string>

#include "app/options.h"

namespace app {

#ifdef VOREL_HAVE_DESKTOP
int run_desktop(const Options& options, int argc, char** argv);
// The same on the QApplication that exists (tests): returns once the main window has closed, by
// whichever path, or when the first user or the login was given up.
int run_desktop_session();
// A start that was refused, shown to the clerk in a box titled "出错信息" (on the application that
// exists, else on one made for it). Without a display to show it on nothing is shown.
void show_start_refusal(const std::string& text, int argc, char** argv);
#endif

}  // namespace app
