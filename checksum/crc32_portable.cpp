// Slicing by 16: sixteen tables, where table k gives the effect of a byte followed by k zero
// bytes, so one step folds sixteen input bytes with sixteen independent lookups.
#include "checksum/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace ferrule {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;  // 0x04C11DB7 with its bits reversed

using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr Tables make_tables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < t.size(); ++k)
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr Tables kTables = make_tables();

// The well-known entries of the byte table.
static_assert(kTables[0][1] == 0x77073096u && kTables[0][128] == 0xEDB88320u &&
              kTables[0][255] == 0x2D02EF8Du);

inline std::uint64_t load_le64(const unsigned char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// An optimisation barrier: the value is computed here, not merged into a later expression.
inline void keep_apart([[maybe_unused]] std::uint32_t& v) noexcept {
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
}

inline std::uint32_t byte_step(std::uint32_t reg, unsigned char b) noexcept {
    return (reg >> 8) ^ kTables[0][(reg ^ b) & 0xFFu];
}

}  // namespace

std::uint32_t crc32_portable(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept {
    const auto& t = kTables;
    std::uint32_t reg = ~crc;
    while (size >= 16) {
        const std::uint64_t a = load_le64(data) ^ reg;
        const std::uint64_t b = load_le64(data + 8);
        // Four groups of four lookups, each kept whole: the compiler would otherwise chain all
        // sixteen exclusive-ors one after another. The groups of b do not depend on the register.
        std::uint32_t g0 = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][(a >> 24) & 0xFF];
        std::uint32_t g1 = t[11][(a >> 32) & 0xFF] ^ t[10][(a >> 40) & 0xFF] ^ t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56];
        std::uint32_t g2 = t[7][b & 0xFF] ^ t[6][(b >> 8) & 0xFF] ^ t[5][(b >> 16) & 0xFF] ^ t[4][(b >> 24) & 0xFF];
        std::uint32_t g3 = t[3][(b >> 32) & 0xFF] ^ t[2][(b >> 40) & 0xFF] ^ t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56];
        keep_apart(g0);
        keep_apart(g1);
        keep_apart(g2);
        keep_apart(g3);
        reg = (g0 ^ g1) ^ (g2 ^ g3);
        data += 16;
        size -= 16;
    }
    while (size--) reg = byte_step(reg, *data++);
    return ~reg;
}

}  // namespace ferrule
