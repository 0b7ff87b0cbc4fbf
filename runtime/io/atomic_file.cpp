#include "runtime/io/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace rt::io {

namespace {

constexpr std::size_t block = 1 << 20;

std::atomic<bool> unnamed_allowed{true};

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

// This machine in the temporaries' names, so that a folder shared between machines is cleaned
// only of this machine's leftovers: 8 hex digits of a hash of the host name.
const std::string& host_tag() {
    static const std::string tag = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        std::uint32_t h = 2166136261u;
        for (const char* c = host; *c; ++c) h = (h ^ std::uint8_t(*c)) * 16777619u;
        char out[9];
        std::snprintf(out, sizeof out, "%08x", unsigned(h));
        return std::string(out);
    }();
    return tag;
}

// A hidden name beside the target: ".NAME.PID-N-HOST.tmp".
std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           host_tag() + ".tmp";
}

bool all_digits(std::string_view s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The writer's process id when `name` is a temporary this machine's writers make
// (".NAME.PID-N-HOST.tmp", or ".NAME.PID-N.tmp" of earlier versions), else 0.
pid_t temporary_writer(std::string_view name) {
    constexpr std::string_view tail = ".tmp";
    if (name.size() < 1 + 1 + 1 + 3 + tail.size() || name[0] != '.' || !name.ends_with(tail)) return 0;
    std::string_view core = name.substr(1, name.size() - 1 - tail.size());  // NAME.PID-N[-HOST]
    const auto dot = core.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return 0;
    std::string_view id = core.substr(dot + 1);  // PID-N[-HOST]
    const auto dash = id.find('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view pid = id.substr(0, dash);
    std::string_view rest = id.substr(dash + 1);
    if (const auto host = rest.find('-'); host != std::string_view::npos) {
        if (rest.substr(host + 1) != host_tag()) return 0;  // another machine's
        rest = rest.substr(0, host);
    }
    if (!all_digits(pid, 1, 9) || !all_digits(rest, 1, 10)) return 0;
    int value = 0;
    std::from_chars(pid.data(), pid.data() + pid.size(), value);
    return value > 0 ? pid_t(value) : 0;
}

// The process's state letter and start (seconds since the epoch), from /proc.
struct ProcessStart {
    char state = '?';
    double started = 0;
};

std::optional<ProcessStart> process_start(pid_t pid) {
    static const long long boot = [] {
        long long t = -1;
        if (std::FILE* f = std::fopen("/proc/stat", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "btime %lld", &t) == 1) break;
            std::fclose(f);
        }
        return t;
    }();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (boot < 0 || ticks <= 0) return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::FILE* f = std::fopen(path, "re");
    if (!f) return std::nullopt;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* close = std::strrchr(buf, ')');  // after the command's name, which may hold anything
    if (!close) return std::nullopt;
    ProcessStart out;
    unsigned long long start = 0;
    // Fields 3 (state) and 22 (start in clock ticks since boot).
    if (std::sscanf(close + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &out.state, &start) != 2)
        return std::nullopt;
    out.started = double(boot) + double(start) / double(ticks);
    return out;
}

// Whether the temporary of process `pid`, last written at `written`, may still be written: the
// process runs and started before that (a process that started after it reuses the number).
bool writer_may_run(pid_t pid, const timespec& written) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    const std::optional<ProcessStart> p = process_start(pid);
    if (!p) return true;  // not known: kept
    if (p->state == 'Z' || p->state == 'X') return false;
    // The start is known to within the second of the boot time.
    return p->started <= double(written.tv_sec) + double(written.tv_nsec) / 1e9 + 2.0;
}

// Removes from `folder` the temporaries this machine's writers left when killed before their
// commit: named as they make them, regular files of this user, and their writer no longer runs.
void remove_stale_temporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;  // the open of the new file says why
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const pid_t pid = temporary_writer(e->d_name);
        if (pid == 0) continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (writer_may_run(pid, st.st_mtim)) continue;
        ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

void set_unnamed_temporaries(bool allowed) { unnamed_allowed = allowed; }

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
        case EBUSY:
        case ETXTBSY: return "文件正被占用";
        case ELOOP: return "符号链接太多层";
        case ENXIO:
        case ENODEV: return "设备不存在";
        case EAGAIN: return "暂时不能使用，请稍后再试";
        default: return "系统错误（错误号 " + std::to_string(err) + "）";
    }
}

std::string WriteError::reason() const { return system_error_text(err); }

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (!m_unnamed && !m_tmp.empty()) ::unlink(m_tmp.c_str());
    m_tmp.clear();
    m_unnamed = false;
    m_buffer.clear();
}

bool AtomicFile::fail(WriteError::Step step, int err) {
    m_error = WriteError{step, err};
    discard();
    m_failed = true;
    return false;
}

bool AtomicFile::open() {
    if (m_fd >= 0) return true;
    m_failed = false;
    m_error = WriteError{};
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? WriteError::Step::is_folder : WriteError::Step::not_a_file,
                    S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const std::string folder = folder_of(m_path);
    remove_stale_temporaries(folder);
    int err = 0;
    if (unnamed_allowed) {
        // A file without a name, which a kill takes with it; it gets one only at the commit.
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        err = errno;
        if (m_fd >= 0) {
            m_unnamed = true;
            m_tmp = "/proc/self/fd/" + std::to_string(m_fd);
            if (::access(m_tmp.c_str(), F_OK) != 0) discard();  // no /proc to name it by: a named one
        } else if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) {
            return fail(WriteError::Step::create, err);
        }
    }
    // A hidden name beside the target, made afresh: never a file someone else prepared.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tmp = temporary_name(m_path);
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
    if (m_failed) return false;
    if (m_fd < 0 && !open()) return false;
    m_buffer.append(bytes);
    return m_buffer.size() < block || flush();
}

bool AtomicFile::name_unnamed(bool& in_place) {
    in_place = false;
    // No target yet: the new file takes its name at once.
    if (::linkat(AT_FDCWD, m_tmp.c_str(), AT_FDCWD, m_path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        in_place = true;
        m_unnamed = false;
        m_tmp.clear();
        return true;
    }
    int err = errno;
    if (err != EEXIST) return fail(WriteError::Step::rename, err);
    // A hidden name, renamed over the target below. A kill in between leaves a temporary that
    // the next write into the folder removes.
    const std::string proc = m_tmp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(m_path);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_unnamed = false;
            m_tmp = name;
            return true;
        }
        err = errno;
        if (err != EEXIST) break;
    }
    return fail(WriteError::Step::rename, err);
}

bool AtomicFile::commit() {
    if (m_failed) return false;
    if (m_fd < 0 && !open()) return false;
    if (!flush()) return false;
    // The flush covers what another descriptor of the new file wrote too (a PDF writer).
    if (::fsync(m_fd) != 0) return fail(WriteError::Step::sync, errno);
    bool in_place = false;
    if (m_unnamed && !name_unnamed(in_place)) return false;
    if (::close(std::exchange(m_fd, -1)) != 0) return fail(WriteError::Step::sync, errno);
    if (!in_place && ::rename(m_tmp.c_str(), m_path.c_str()) != 0) return fail(WriteError::Step::rename, errno);
    m_tmp.clear();
    // The new name itself reaches the disk: without it a crash may bring the old file back.
    const int dfd = ::open(folder_of(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return fail(WriteError::Step::sync, errno);
    if (::fsync(dfd) != 0) {
        const int err = errno;
        ::close(dfd);
        return fail(WriteError::Step::sync, err);
    }
    ::close(dfd);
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
