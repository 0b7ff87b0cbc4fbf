// Reading a file for its CRC: POSIX calls, fixed-size blocks, so any file size gives its true CRC
// and memory stays bounded. Only regular files are read; a folder, device or pipe gives 0 (a
// device such as /dev/zero would otherwise never end, and opening a pipe would wait for a writer).
#include "checksum/crc32.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrule {
namespace {

// Large enough to keep the read calls rare, small enough to stay in the processor's cache
// between the read and the CRC.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

class Fd {
public:
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

class Buffer {
public:
    explicit Buffer(std::size_t size) noexcept : data_(static_cast<unsigned char*>(std::malloc(size))) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(data_); }
    unsigned char* get() const noexcept { return data_; }

private:
    unsigned char* data_;
};

}  // namespace

std::uint32_t crc_of_file(const char* name) noexcept {
    if (name == nullptr) return 0;
    // O_NONBLOCK only so that opening a pipe cannot hang; it is cleared again before reading.
    Fd fd(::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return 0;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return 0;

    // The contents are the bytes the file holds at the time it is opened: exactly st_size of
    // them are read; a file that ends sooner (it shrank, or a read failed) is not read whole.
    std::uint64_t remaining = static_cast<std::uint64_t>(st.st_size);
    if (remaining == 0) return 0;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::size_t block = remaining < kBlockSize ? static_cast<std::size_t>(remaining) : kBlockSize;
    Buffer buffer(block);
    if (buffer.get() == nullptr) return 0;

    std::uint32_t crc = 0;
    while (remaining > 0) {
        const std::size_t want = remaining < block ? static_cast<std::size_t>(remaining) : block;
        const ssize_t got = ::read(fd.get(), buffer.get(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (got == 0) return 0;
        crc = crc32(crc, buffer.get(), static_cast<std::size_t>(got));
        remaining -= static_cast<std::uint64_t>(got);
    }
    return crc;
}

}  // namespace ferrule
