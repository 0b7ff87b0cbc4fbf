// ferrule: the file checksum library. It has no user interface and no state; the list export
// loads it by name at run time and calls its one export to get the CRC-32 of the list file.
#pragma once

extern "C" {

// The CRC-32 (reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF; the
// nine digits "123456789" give 0xCBF43926) of the whole contents of the regular file `filename`.
// `filename` is a zero-terminated name in the operating system's bytes (UTF-8 here); it is only
// read. The file is read in blocks, so any size gives its true CRC and memory stays bounded.
//
// The result is 0 when the file cannot be opened, is not a regular file (a folder, a device, a
// pipe), or cannot be read whole; an empty file gives 0 as well, the CRC of no bytes.
//
// The callers declare the result as unsigned long. On Linux x86-64 that is 64 bits wide: the
// 32-bit CRC is returned in its low half and the high half is always zero.
//
// Safe to call from several threads at once: the tables are constants and each call has its
// own buffer.
__attribute__((visibility("default"))) unsigned long crccheck(const char* filename);

}
