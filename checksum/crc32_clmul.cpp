// CRC-32 by folding with the carry-less multiply instruction. The data is cut into 128-bit lanes;
// multiplying a lane by x^D mod P moves it D bits forward, where it is added to the data found
// there. Several lanes run side by side to hide the multiply's latency, then they are folded into
// one, and one 128-bit lane is reduced to the 32-bit register (Barrett).
//
// Two widths: 128-bit registers (PCLMULQDQ, four lanes over 64 bytes per step) and 512-bit
// registers (VPCLMULQDQ with AVX-512, sixteen lanes over 256 bytes per step). Only these
// functions are compiled for those instructions (target attributes), so the rest of the library
// runs on any x86-64; the path is chosen at run time.
#include "checksum/crc32.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FERRULE_HAVE_CLMUL 1
#endif

namespace ferrule {

#if FERRULE_HAVE_CLMUL
namespace {

#define FERRULE_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
#define FERRULE_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

// x^n mod P (P = 0x104C11DB7, normal form), bit-reversed to match the reflected CRC and shifted
// one place for the multiply's output alignment.
constexpr long long power_constant(unsigned n) {
    std::uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (std::uint64_t{1} << 32)) r ^= 0x104C11DB7u;
    }
    std::uint32_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (r & (std::uint64_t{1} << bit)) reflected |= std::uint32_t{1} << (31 - bit);
    return static_cast<long long>(reflected) << 1;
}

// The pair that moves a lane forward by `bits`: the low half is multiplied by the first, the
// high half by the second.
struct Fold {
    long long lo, hi;
};
constexpr Fold fold_by(unsigned bits) { return {power_constant(bits + 32), power_constant(bits - 32)}; }

constexpr Fold kFold128 = fold_by(128);
constexpr Fold kFold256 = fold_by(256);
constexpr Fold kFold384 = fold_by(384);
constexpr Fold kFold512 = fold_by(512);
constexpr Fold kFold2048 = fold_by(2048);
constexpr long long kFold64 = power_constant(64);  // 64 bits to 32
constexpr long long kPoly = 0x1db710641;           // P, reflected, with its x^32 term
constexpr long long kMu = 0x1f7011641;             // floor(x^64 / P), reflected

// The published constants of the 128-bit method.
static_assert(kFold512.lo == 0x154442bd4 && kFold512.hi == 0x1c6e41596);
static_assert(kFold128.lo == 0x1751997d0 && kFold128.hi == 0x0ccaa009e && kFold64 == 0x163cd6124);

FERRULE_CLMUL_TARGET inline __m128i load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

FERRULE_CLMUL_TARGET inline __m128i constants(Fold f) { return _mm_set_epi64x(f.hi, f.lo); }

// Moves lane x forward by the constants' distance and adds `data` there.
FERRULE_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i data) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
}

// Folds the remaining whole 16-byte lines into x; then reduces x to the 32-bit register.
FERRULE_CLMUL_TARGET inline std::uint32_t finish(__m128i x, const unsigned char* p, std::size_t size) {
    const __m128i k128 = constants(kFold128);
    for (; size >= 16; p += 16, size -= 16) x = fold(x, k128, load16(p));

    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    // 128 bits to 64, appending the 32 zero bits the reduction expects.
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(k128, x, 0x01));
    // 64 bits to 32 + 32.
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, mask32), _mm_set_epi64x(0, kFold64), 0x00));
    // Barrett reduction to the register.
    const __m128i pm = _mm_set_epi64x(kMu, kPoly);
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), pm, 0x10), mask32);
    t = _mm_clmulepi64_si128(t, pm, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
}

// The register after `size` bytes (at least 64, a multiple of 16) starting from register `reg`.
FERRULE_CLMUL_TARGET std::uint32_t fold_narrow(std::uint32_t reg, const unsigned char* p, std::size_t size) {
    const __m128i k512 = constants(kFold512);
    const __m128i k128 = constants(kFold128);
    __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = load16(p + 16);
    __m128i x2 = load16(p + 32);
    __m128i x3 = load16(p + 48);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        x0 = fold(x0, k512, load16(p));
        x1 = fold(x1, k512, load16(p + 16));
        x2 = fold(x2, k512, load16(p + 32));
        x3 = fold(x3, k512, load16(p + 48));
    }
    x0 = fold(x0, k128, x1);
    x0 = fold(x0, k128, x2);
    x0 = fold(x0, k128, x3);
    return finish(x0, p, size);
}

FERRULE_WIDE_TARGET inline __m512i load64(const unsigned char* p) { return _mm512_loadu_si512(p); }

FERRULE_WIDE_TARGET inline __m512i repeat4(Fold f) { return _mm512_set_epi64(f.hi, f.lo, f.hi, f.lo, f.hi, f.lo, f.hi, f.lo); }

FERRULE_WIDE_TARGET inline __m512i fold(__m512i x, __m512i k, __m512i data) {
    // 0x96: the three-way exclusive or.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), data,
                                     0x96);
}

// As fold_narrow, for at least 256 bytes.
FERRULE_WIDE_TARGET std::uint32_t fold_wide(std::uint32_t reg, const unsigned char* p, std::size_t size) {
    const __m512i k2048 = repeat4(kFold2048);
    const __m512i k512 = repeat4(kFold512);
    __m512i z0 = _mm512_xor_si512(load64(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i z1 = load64(p + 64);
    __m512i z2 = load64(p + 128);
    __m512i z3 = load64(p + 192);
    for (p += 256, size -= 256; size >= 256; p += 256, size -= 256) {
        z0 = fold(z0, k2048, load64(p));
        z1 = fold(z1, k2048, load64(p + 64));
        z2 = fold(z2, k2048, load64(p + 128));
        z3 = fold(z3, k2048, load64(p + 192));
    }
    z0 = fold(z0, k512, z1);
    z0 = fold(z0, k512, z2);
    z0 = fold(z0, k512, z3);
    for (; size >= 64; p += 64, size -= 64) z0 = fold(z0, k512, load64(p));

    // The four lanes of z0 into its last one: moved by 384, 256 and 128 bits.
    const __m512i k_lanes = _mm512_set_epi64(0, 0, kFold128.hi, kFold128.lo, kFold256.hi, kFold256.lo, kFold384.hi,
                                             kFold384.lo);
    const __m512i moved = _mm512_xor_si512(_mm512_clmulepi64_epi128(z0, k_lanes, 0x00),
                                           _mm512_clmulepi64_epi128(z0, k_lanes, 0x11));
    // Through memory: the lane extracts of this compiler's headers warn falsely.
    alignas(64) unsigned char lanes[2][64];
    _mm512_store_si512(lanes[0], moved);
    _mm512_store_si512(lanes[1], z0);
    const __m128i x = _mm_xor_si128(_mm_xor_si128(load16(lanes[0]), load16(lanes[0] + 16)),
                                    _mm_xor_si128(load16(lanes[0] + 32), load16(lanes[1] + 48)));
    return finish(x, p, size);
}

// Runs `folder` over the whole 16-byte lines of at least `minimum` bytes and the tail bytewise.
template <std::uint32_t (*folder)(std::uint32_t, const unsigned char*, std::size_t)>
std::uint32_t run(std::uint32_t crc, const unsigned char* data, std::size_t size, std::size_t minimum) noexcept {
    if (size < minimum) return crc32_portable(crc, data, size);
    const std::size_t lines = size & ~std::size_t{15};
    const std::uint32_t reg = folder(~crc, data, lines);
    return crc32_portable(~reg, data + lines, size - lines);
}

}  // namespace

bool clmul_supported() noexcept { return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"); }

bool clmul_wide_supported() noexcept {
    return clmul_supported() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
}

std::uint32_t crc32_clmul(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept {
    return run<fold_narrow>(crc, data, size, 64);
}

std::uint32_t crc32_clmul_wide(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept {
    if (size < 256) return crc32_clmul(crc, data, size);
    return run<fold_wide>(crc, data, size, 256);
}

std::uint32_t crc32(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept {
    if (clmul_wide_supported()) return crc32_clmul_wide(crc, data, size);
    if (clmul_supported()) return crc32_clmul(crc, data, size);
    return crc32_portable(crc, data, size);
}

#else

bool clmul_supported() noexcept { return false; }
bool clmul_wide_supported() noexcept { return false; }

std::uint32_t crc32_clmul(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept {
    return crc32_portable(crc, data, size);
}

std::uint32_t crc32_clmul_wide(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept {
    return crc32_portable(crc, data, size);
}

std::uint32_t crc32(std::uint32_t crc, const unsigned char* data, std::size_t size) noexcept {
    return crc32_portable(crc, data, size);
}

#endif

}  // namespace ferrule
