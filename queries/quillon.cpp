#include "queries/quillon.h"

extern "C" void quillon_register() {}
