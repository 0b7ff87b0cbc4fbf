#include "runtime/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace rt::io {

namespace {

constexpr std::size_t block = 1 << 20;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string system_error_text(int err) {
    switch (err) {
        case 0: return {};
        case ENOSPC: return "磁盘已满";
        case EDQUOT: return "超出了磁盘配额";
        case EACCES:
        case EPERM: return "没有权限";
        case EROFS: return "文件系统是只读的";
        case ENOENT: return "文件或文件夹不存在";
        case ENOTDIR: return "路径中有一段不是文件夹";
        case EISDIR: return "这是一个文件夹";
        case ENAMETOOLONG: return "文件名太长";
        case EIO: return "磁盘读写出错";
        case EEXIST: return "文件已存在";
        case EMFILE:
        case ENFILE: return "打开的文件太多";
        case ENOMEM: return "内存不足";
        case EFBIG: return "文件太大";
        case EBUSY: return "文件正被占用";
        case ELOOP: return "符号链接太多层";
        default: return "系统错误（错误号 " + std::to_string(err) + "）";
    }
}

std::string WriteError::reason() const { return system_error_text(err); }

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_tmp.empty()) ::unlink(m_tmp.c_str());
}

bool AtomicFile::fail(WriteError::Step step, int err) {
    m_error = WriteError{step, err};
    return false;
}

bool AtomicFile::open() {
    if (m_fd >= 0) return true;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? WriteError::Step::is_folder : WriteError::Step::not_a_file,
                    S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // A hidden name beside the target, made afresh: never a file someone else prepared.
    const std::string folder = folder_of(m_path);
    const auto slash = m_path.rfind('/');
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    int err = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tmp = (slash == std::string::npos ? std::string() : folder + "/") + "." + name + "." +
                std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        m_fd = ::open(m_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        err = errno;
        if (m_fd < 0 && err != EEXIST) break;
    }
    if (m_fd < 0) {
        m_tmp.clear();
        return fail(WriteError::Step::create, err);
    }
    // Exactly 0600: a umask may have taken the owner's bits too.
    if (::fchmod(m_fd, 0600) != 0) return fail(WriteError::Step::create, errno);
    return true;
}

bool AtomicFile::flush() {
    if (m_buffer.empty()) return true;
    if (!write_all(m_fd, m_buffer)) return fail(WriteError::Step::write, errno);
    m_buffer.clear();
    return true;
}

bool AtomicFile::write(std::string_view bytes) {
    if (m_fd < 0 && !open()) return false;
    m_buffer.append(bytes);
    return m_buffer.size() < block || flush();
}

bool AtomicFile::commit() {
    if (m_fd < 0 && !open()) return false;
    if (!flush()) return false;
    // The flush covers what another descriptor of the new file wrote too (a PDF writer).
    if (::fsync(m_fd) != 0) return fail(WriteError::Step::sync, errno);
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) return fail(WriteError::Step::sync, errno);
    if (::rename(m_tmp.c_str(), m_path.c_str()) != 0) return fail(WriteError::Step::rename, errno);
    m_tmp.clear();
    const int dfd = ::open(folder_of(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);  // the rename itself reaches the disk
        ::close(dfd);
    }
    return true;
}

bool write_file(const std::string& path, std::string_view bytes, WriteError* error) {
    AtomicFile file(path);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && error) *error = file.error();
    return ok;
}

bool make_private_folders(const std::string& path, std::string* why) {
    auto failed = [&](const std::string& part, int err) {
        if (why) *why = part + ": " + std::strerror(err);
        return false;
    };
    if (path.empty()) return failed(path, ENOENT);
    // Each prefix ending before a '/', then the whole path.
    std::size_t pos = path.find_first_not_of('/');
    while (true) {
        const std::size_t slash = path.find('/', pos);
        const std::string part = path.substr(0, slash);
        if (!part.empty() && part.find_first_not_of('/') != std::string::npos) {
            struct stat st {};
            if (::stat(part.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) return failed(part, ENOTDIR);
            } else if (errno != ENOENT) {
                return failed(part, errno);
            } else if (::mkdir(part.c_str(), 0700) == 0) {
                // Exactly 0700: a umask may have taken the owner's bits too.
                if (::chmod(part.c_str(), 0700) != 0) return failed(part, errno);
            } else {
                const int err = errno;  // made meanwhile by someone else: fine if a folder
                if (err != EEXIST) return failed(part, err);
                if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failed(part, ENOTDIR);
            }
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return true;
}

}  // namespace rt::io
