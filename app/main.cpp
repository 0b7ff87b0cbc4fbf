// vorel: the host program. See app/vorel_main.h.
#include "app/vorel_main.h"

int main(int argc, char** argv) { return app::vorel_main(argc, argv); }
