#include "issuing/bellhaven.h"

extern "C" void bellhaven_register() {}
