// The database's own files: private folders and file, one name, writable, a path that fits.
#include "runtime/db/db_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace rt {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// Whether `file` can be opened for writing; *why is the system's reason when not.
bool writable(const std::string& file, std::string* why) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = errno_text(errno);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

bool prepare_database_file(const std::string& path, std::size_t max_path, std::string* reason) {
    std::error_code ec;
    // The engine names the -wal and -shm files after the file a symbolic link leads to.
    fs::path full = fs::absolute(fs::path(path), ec);
    if (!ec) {
        fs::path resolved = fs::weakly_canonical(full, ec);
        if (!ec) full = resolved;
        ec.clear();
    }
    if (ec) {
        *reason = ec.message();
        return false;
    }
    if (full.native().size() > max_path) {
        *reason = "the path is " + std::to_string(full.native().size()) +
                  " bytes long, longer than the database engine accepts (at most " +
                  std::to_string(max_path) + " bytes)";
        return false;
    }
    const fs::path folder = full.parent_path();
    // The engine makes "-journal", "-wal" and "-shm" files beside the database under its name
    // with the suffix: the longest of them must fit the folder's limit on a name, else the
    // engine fails later with no reason given.
    const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t name = full.filename().native().size();
    constexpr std::size_t longest_suffix = sizeof("-journal") - 1;
    if (name_max > 0 && name + longest_suffix > std::size_t(name_max)) {
        *reason = "the file name is " + std::to_string(name) +
                  " bytes long; the database keeps files named after it with \"-journal\", \"-wal\" "
                  "and \"-shm\" added, and the folder takes names of at most " +
                  std::to_string(name_max) + " bytes (the database's file name may have at most " +
                  std::to_string(std::size_t(name_max) - longest_suffix) + ")";
        return false;
    }
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) {
        const int e = errno;
        if (e != ENOENT) {
            *reason = errno_text(e);
            return false;
        }
        // A new database: made here with the owner's mode only, before the engine sees it.
        const int fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST) {
            const int c = errno;
            *reason = c == ENOENT ? "the folder " + folder.string() + " does not exist"
                                  : "cannot create the file: " + errno_text(c);
            return false;
        }
        if (fd >= 0) {
            const bool ok = ::fchmod(fd, 0600) == 0;
            const int c = errno;
            ::close(fd);
            if (!ok) {
                *reason = "cannot make the file private: " + errno_text(c);
                return false;
            }
        }
        if (::stat(full.c_str(), &st) != 0) {
            *reason = errno_text(errno);
            return false;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = "it is not a regular file";
        return false;
    }
    if (st.st_nlink > 1) {
        *reason = "the file has " + std::to_string(st.st_nlink) +
                  " names (hard links); a database must have exactly one name, else programs that "
                  "open it under different names keep separate logs and overwrite each other's "
                  "work (a symbolic link is fine)";
        return false;
    }
    std::string why;
    if (!writable(full.string(), &why)) {
        *reason = "the database file cannot be written: " + why;
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string side = full.string() + suffix;
        if (::access(side.c_str(), F_OK) == 0 && !writable(side, &why)) {
            *reason = "its file " + side + " cannot be written: " + why;
            return false;
        }
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *reason = "its folder " + folder.string() +
                  " cannot be written (the database keeps its -wal and -shm files there): " +
                  errno_text(errno);
        return false;
    }
    return true;
}

std::string full_disk_reason(int extended_code, int system_errno) {
    if ((extended_code & 0xff) == SQLITE_FULL || system_errno == ENOSPC) return "the disk is full";
    return {};
}

}  // namespace rt
