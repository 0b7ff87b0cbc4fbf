// The CRC engine's two paths and the exported crccheck, checked against zlib's crc32.
#include "checksum/crc32.h"
#include "checksum/ferrule.h"
#include "tests/checksum/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Compares the CRC engine paths and the exported crccheck with zlib as the reference. Reproducible
// random bytes are fed straight to each engine path, or written to files in a temporary folder and
// read back by crccheck. Both sides use zlib's convention, in which 0 starts a CRC and a returned
// value can be passed in again to continue it.
Bytes random_bytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<unsigned char>(gen());
    return out;
}

std::uint32_t zlib_crc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        // zlib takes the length as a uInt, so a larger size is fed in several pieces.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        crc = static_cast<std::uint32_t>(::crc32(crc, data, chunk));
        data += chunk;
        size -= chunk;
    }
    return crc;
}

std::uint32_t zlib_crc(const Bytes& bytes) { return zlib_crc(0, bytes.data(), bytes.size()); }

// zlib's CRC of `crc`'s bytes followed by `count` zero bytes, by doubling with crc32_combine.
std::uint32_t append_zeros(std::uint32_t crc, std::uint64_t count) {
    const unsigned char zero = 0;
    std::uint32_t piece = static_cast<std::uint32_t>(::crc32(0, &zero, 1));
    // piece is the CRC of piece_size zero bytes, and each set bit of count appends one such run.
    // For count 5 (binary 101) it appends 1 zero, skips 2, then appends 4. The work grows with the
    // number of bits in count, not with count itself.
    for (std::uint64_t piece_size = 1; count != 0; count >>= 1, piece_size *= 2) {
        if (count & 1) crc = static_cast<std::uint32_t>(::crc32_combine(crc, piece, static_cast<z_off_t>(piece_size)));
        // Joining the run to itself doubles it, in step with piece_size.
        piece = static_cast<std::uint32_t>(::crc32_combine(piece, piece, static_cast<z_off_t>(piece_size)));
    }
    return crc;
}

// --- The engine: each path against zlib ---------------------------------------------------

using Engine = std::uint32_t (*)(std::uint32_t, const unsigned char*, std::size_t) noexcept;

struct EnginePath {
    const char* name;
    Engine run;
    bool (*available)() noexcept;
};

bool always() noexcept { return true; }

class Crc32Engine : public ::testing::TestWithParam<EnginePath> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so unsupported instructions are never
        // executed.
        if (!GetParam().available())
            GTEST_SKIP() << "this processor lacks the instructions of the " << GetParam().name << " path";
    }
};

TEST_P(Crc32Engine, MatchesZlibOnEveryLengthAndAlignment) {
    // Short lengths run the byte loop alone; around 16, 64 and 256 the block loops of the paths
    // start; the tails that are not a multiple of 16 and every start offset within a 16-byte
    // line are covered.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 1023u, 4096u, 4111u, 65537u, (1u << 20) + 7u}) lengths.push_back(n);

    // The longest read ends at offset 15 plus 2^20 + 7, or 2^20 + 22, which is inside the 64 spare
    // bytes.
    const Bytes data = random_bytes((1u << 20) + 64, 1);
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t n : lengths) {
            const unsigned char* p = data.data() + offset;
            ASSERT_EQ(GetParam().run(0, p, n), zlib_crc(0, p, n)) << "offset " << offset << ", length " << n;
        }
    }
}

TEST_P(Crc32Engine, ContinuesFromAGivenCrc) {
    // The file reader feeds the engine block by block: a split anywhere must not change the result.
    const Bytes data = random_bytes(5000, 2);
    const std::uint32_t whole = zlib_crc(data);
    // The splits lie on and beside block sizes, so either part may be too short for a block loop
    // or leave a tail.
    for (std::size_t split : {1u, 15u, 16u, 63u, 64u, 100u, 256u, 1000u, 4095u, 4999u}) {
        const std::uint32_t first = GetParam().run(0, data.data(), split);
        EXPECT_EQ(GetParam().run(first, data.data() + split, data.size() - split), whole) << "split at " << split;
    }
}

// "Chosen" is the entry point crc32 itself and runs on every processor. The last argument makes
// the path's name the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Paths, Crc32Engine,
                         ::testing::Values(EnginePath{"Portable", ferrule::crc32_portable, always},
                                           EnginePath{"Clmul", ferrule::crc32_clmul, ferrule::clmul_supported},
                                           EnginePath{"ClmulWide", ferrule::crc32_clmul_wide, ferrule::clmul_wide_supported},
                                           EnginePath{"Chosen", ferrule::crc32, always}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The export on files ------------------------------------------------------------------

class Crccheck : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(Crccheck, KnownValues) {
    struct Case {
        const char* name;
        Bytes contents;
        unsigned long expected;
    };
    const Case cases[] = {
        {"digits", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xCBF43926ul},
        {"one zero byte", {0x00}, 0xD202EF8Dul},
        {"empty", {}, 0ul},
        // Zero bytes inside the file are data like any other.
        {"zeros inside", {'1', '2', '3', 0, 0, '4', '5', '6', '7', '8', '9', 0}, zlib_crc({'1', '2', '3', 0, 0, '4', '5', '6', '7', '8', '9', 0})},
    };
    for (const auto& c : cases) {
        const std::string path = folder.write(c.name, c.contents);
        EXPECT_EQ(crccheck(path.c_str()), c.expected) << c.name;
    }
}

TEST_F(Crccheck, WhatCannotBeReadAsAFileGivesZero) {
    const std::string fifo = (folder.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Named strings, because the list below keeps only their c_str pointers.
    const std::string missing = (folder.path() / "missing.xml").string();
    const std::string dir = folder.path().string();
    // A pipe must not wait for a writer and a device must not be read without end.
    for (const char* name : {missing.c_str(), dir.c_str(), fifo.c_str(), "/dev/zero", "", (const char*)nullptr})
        EXPECT_EQ(crccheck(name), 0ul) << (name ? name : "(null)");
}

TEST_F(Crccheck, UnreadableFileGivesZero) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not stop reading";
    // The file must not be empty: an empty file also gives 0, and the test would then pass even if
    // it were read.
    const std::string path = folder.write("locked", {'x'});
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(crccheck(path.c_str()), 0ul);
}

TEST_F(Crccheck, RandomFilesMatchZlib) {
    // Every small size, and sizes around the reader's 1 MiB block.
    std::vector<std::size_t> sizes;
    for (std::size_t n = 1; n <= 100; ++n) sizes.push_back(n);
    // One byte short of a block, exactly one block, one byte over, and three blocks with a tail of
    // 17.
    for (std::size_t n : {4095u, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, 3u * (1u << 20) + 17}) sizes.push_back(n);
    for (std::size_t n : sizes) {
        const Bytes data = random_bytes(n, n);
        // The same name each time: every write truncates the file, so the sizes do not add up on
        // disk.
        const std::string path = folder.write("random.bin", data);
        ASSERT_EQ(crccheck(path.c_str()), zlib_crc(data)) << "size " << n;
    }
}

TEST_F(Crccheck, ChineseFileName) {
    const Bytes data = random_bytes(777, 3);
    const std::string path = folder.write("机动车销售统一发票清单_JK.XML", data);
    EXPECT_EQ(crccheck(path.c_str()), zlib_crc(data));
}

TEST_F(Crccheck, ConcurrentCallsGiveEachFileItsOwnCrc) {
    constexpr int kThreads = 4;
    std::vector<std::string> paths;
    std::vector<unsigned long> expected;
    for (int i = 0; i < kThreads; ++i) {
        // Each file spans more than two of the reader's blocks and has its own length and seed, so
        // state shared between calls would show as a wrong CRC.
        const Bytes data = random_bytes((2u << 20) + 1000u * i, 10 + i);
        paths.push_back(folder.write("file" + std::to_string(i), data));
        expected.push_back(zlib_crc(data));
    }
    // Each thread writes only its own three slots, t * 3 to t * 3 + 2, so no lock is needed; the
    // results are read after the joins.
    std::vector<unsigned long> got(kThreads * 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) got[t * 3 + round] = crccheck(paths[t].c_str());
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < 3; ++round) EXPECT_EQ(got[t * 3 + round], expected[t]) << "file " << t;
}

TEST_F(Crccheck, FileLargerThan4GiB) {
    // Sparse: mostly a hole, with data where 32-bit sizes and signed counts would break.
    const std::uint64_t size = (std::uint64_t{1} << 32) + 100003;
    struct statvfs fs{};
    // The file needs little real space: the four pieces hold 3 * 65536 + 5000 = 201608 bytes, and
    // 64 MiB leaves ample room.
    if (::statvfs(folder.path().c_str(), &fs) != 0 || std::uint64_t(fs.f_bavail) * fs.f_frsize < (64u << 20))
        GTEST_SKIP() << "not enough free disk space for a file larger than 4 GiB";
    const std::string path = (folder.path() / "large.bin").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extends the empty file to its full size; the unwritten ranges read as zero bytes.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        GTEST_SKIP() << "the file system cannot hold a file larger than 4 GiB";
    }
    // In ascending order and without overlap, as the reference loop needs. The second piece
    // crosses 2^31, the third crosses 2^32 and the last ends exactly at the end of the file.
    const std::uint64_t spots[] = {0, (std::uint64_t{1} << 31) - 1000, (std::uint64_t{1} << 32) - 7, size - 5000};
    // The position is also the seed, so the reference loop makes the same bytes again without
    // keeping them.
    const auto data_at = [&](std::uint64_t spot) { return random_bytes(spot == size - 5000 ? 5000 : 65536, spot); };
    bool written = true;
    for (std::uint64_t spot : spots) {
        const Bytes data = data_at(spot);
        // After one failed or short write the rest are skipped, and the result is asserted only
        // once the descriptor is closed.
        written = written && ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(spot)) == ssize_t(data.size());
    }
    ::close(fd);
    ASSERT_TRUE(written);

    // zlib's CRC of the same layout, the holes computed without reading them.
    std::uint32_t reference = 0;
    std::uint64_t at = 0;
    for (std::uint64_t spot : spots) {
        // at is the first position not yet in the reference, so the difference is the hole before
        // this piece; for the first piece it is 0 and changes nothing.
        reference = append_zeros(reference, spot - at);
        const Bytes data = data_at(spot);
        reference = zlib_crc(reference, data.data(), data.size());
        at = spot + data.size();
    }
    // Shows that the reference covers the whole file, with no hole left after the last piece.
    ASSERT_EQ(at, size);

    EXPECT_EQ(crccheck(path.c_str()), reference);
}

}  // namespace
