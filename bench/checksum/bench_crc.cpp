// Throughput of crccheck on a cached 1 GiB file, against the same reading loop with zlib's crc32,
// and of the engine's two paths on a buffer in memory against zlib's crc32 on the same buffer.
//
//   bench_crc [benchmark options]     (the file goes to $TMPDIR, or /tmp, and is removed after)
#include "checksum/crc32.h"
#include "checksum/ferrule.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFileSize = std::size_t{1} << 30;
constexpr std::size_t kBlock = std::size_t{1} << 20;  // the block size crccheck reads with
std::string g_file;

bool make_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::mt19937_64 gen(42);
    std::vector<std::uint64_t> block(kBlock / sizeof(std::uint64_t));
    bool ok = true;
    for (std::size_t done = 0; ok && done < kFileSize; done += kBlock) {
        for (auto& w : block) w = gen();
        ok = ::write(fd, block.data(), kBlock) == static_cast<ssize_t>(kBlock);
    }
    return ::close(fd) == 0 && ok;
}

// The reference: what a caller would write with zlib, reading the file the same way.
unsigned long zlib_file_crc(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> buffer(kBlock);
    uLong crc = ::crc32(0, nullptr, 0);
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
        crc = ::crc32(crc, buffer.data(), static_cast<uInt>(got));
    ::close(fd);
    return crc;
}

void BM_CrcZlib(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(zlib_file_crc(g_file.c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_CrcFerrule(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(crccheck(g_file.c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_CrcZlib)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CrcFerrule)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The engines alone, on one block in memory.
const std::vector<unsigned char>& memory_block() {
    static const std::vector<unsigned char> block = [] {
        std::vector<unsigned char> b(kBlock);
        std::mt19937 gen(7);
        for (auto& c : b) c = static_cast<unsigned char>(gen());
        return b;
    }();
    return block;
}

void BM_BufferZlib(benchmark::State& state) {
    const auto& b = memory_block();
    for (auto _ : state) benchmark::DoNotOptimize(::crc32(0, b.data(), static_cast<uInt>(b.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void BM_BufferPortable(benchmark::State& state) {
    const auto& b = memory_block();
    for (auto _ : state) benchmark::DoNotOptimize(ferrule::crc32_portable(0, b.data(), b.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void BM_BufferClmul(benchmark::State& state) {
    if (!ferrule::clmul_supported()) {
        state.SkipWithError("no carry-less multiply instruction");
        return;
    }
    const auto& b = memory_block();
    for (auto _ : state) benchmark::DoNotOptimize(ferrule::crc32_clmul(0, b.data(), b.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void BM_BufferClmulWide(benchmark::State& state) {
    if (!ferrule::clmul_wide_supported()) {
        state.SkipWithError("no carry-less multiply on 512-bit registers");
        return;
    }
    const auto& b = memory_block();
    for (auto _ : state) benchmark::DoNotOptimize(ferrule::crc32_clmul_wide(0, b.data(), b.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

BENCHMARK(BM_BufferZlib);
BENCHMARK(BM_BufferPortable);
BENCHMARK(BM_BufferClmul);
BENCHMARK(BM_BufferClmulWide);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const char* tmp = std::getenv("TMPDIR");
    g_file = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bench_crc-" + std::to_string(::getpid()) + ".bin";
    if (!make_file(g_file)) {
        std::fprintf(stderr, "cannot write the 1 GiB test file %s\n", g_file.c_str());
        ::unlink(g_file.c_str());
        return 1;
    }
    // Read once so that every run finds the file in the page cache, and check both agree.
    const unsigned long reference = zlib_file_crc(g_file.c_str());
    const unsigned long ours = crccheck(g_file.c_str());
    if (reference != ours) {
        std::fprintf(stderr, "crccheck gives %08lx, zlib %08lx\n", ours, reference);
        ::unlink(g_file.c_str());
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::unlink(g_file.c_str());
    return 0;
}
