// The host program with the test windows registered beside the system's own: the scenario
// scripts drive it exactly as they drive vorel.
#include "app/vorel_main.h"
#include "tests/scenarios/test_windows.h"

int main(int argc, char** argv) {
    test_windows_register();
    return app::vorel_main(argc, argv);
}
