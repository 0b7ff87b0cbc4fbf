#include "common_info/tarnwick.h"

extern "C" void tarnwick_register() {}
