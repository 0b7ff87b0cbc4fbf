// The CRC-32 engine behind crccheck, linked into ferrule and into its tests; nothing here is
// exported from the shared library.
//
// All functions take and return the finished CRC value (the complement of the running register),
// so that crc32(crc32(0, a), b) is the CRC of a followed by b and crc32(0, nothing) is 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferrule {

// Table-driven, sixteen bytes per step (slicing by 16); runs on any processor.
std::uint32_t crc32_portable(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept;

// Folding with the carry-less multiply instruction on 128-bit registers; callable only when
// clmul_supported().
std::uint32_t crc32_clmul(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept;

// The same on 512-bit registers; callable only when clmul_wide_supported().
std::uint32_t crc32_clmul_wide(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept;

// Whether this processor (and its operating system, for the wide registers) offers the path.
bool clmul_supported() noexcept;
bool clmul_wide_supported() noexcept;

// The fastest path this processor offers.
std::uint32_t crc32(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept;

// The CRC-32 of the whole regular file `name`, or 0 when it cannot be opened or read whole.
std::uint32_t crc_of_file(const char* name) noexcept;

}  // namespace ferrule
