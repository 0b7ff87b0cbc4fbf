// The one export of ferrule.
#include "checksum/ferrule.h"

#include "checksum/crc32.h"

extern "C" unsigned long crccheck(const char* filename) {
    return ferrule::crc_of_file(filename);
}
