// The desktop front end fills this in; until it does, a desktop build says so.
#include "app/desktop_seam.h"

#ifdef VOREL_HAVE_DESKTOP
#include <cstdio>

namespace app {

int run_desktop(const Options& options, int argc, char** argv) {
    (void)options;
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "vorel: the desktop front end is not connected in this build; use --script FILE\n");
    return 1;
}

}  // namespace app
#endif
