// SQLite's record locks as open-file-description locks on one holder descriptor per file.
#include "runtime/db/file_locks.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace rt {

namespace {

using FcntlFn = int (*)(int, int, ...);
using CloseFn = int (*)(int);

FcntlFn real_fcntl = nullptr;
CloseFn real_close = nullptr;

using FileKey = std::pair<dev_t, ino_t>;

struct Holder {
    int fd = -1;
    int users = 0;  // SQLite descriptors of the file that have locked through this holder
};

// The holders and their users. Never destroyed: a connection closed by a static destructor at
// exit still comes through descriptor_close.
struct State {
    std::mutex mu;  // held only around map changes, never across a (possibly waiting) lock
    std::map<FileKey, Holder> holders;
    std::map<int, FileKey> users;  // SQLite descriptor -> its file
};
State& state() {
    static State* s = new State;
    return *s;
}

// A descriptor of its own for the file behind `fd`: opened again for reading and writing where
// the file allows it, so that a read-only first user does not leave the holder unable to take
// write locks; else a duplicate. Close-on-exec: a started program must not share the locks.
int open_holder(int fd) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    int h = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    if (h < 0) h = real_fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return h;
}

// Drops one user of a holder; the last one closes it, which frees every lock it held. Called
// with `mu` held.
void release_user(State& st, std::map<int, FileKey>::iterator user) {
    auto h = st.holders.find(user->second);
    st.users.erase(user);
    if (h == st.holders.end() || --h->second.users > 0) return;
    real_close(h->second.fd);
    st.holders.erase(h);
}

// The holder descriptor that locks the file of SQLite's descriptor `fd`; -1 with errno set. A
// descriptor keeps its file until SQLite closes it (descriptor_close forgets it then), so the
// file is looked up once per descriptor.
int holder_for(int fd) {
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mu);
    auto user = st.users.find(fd);
    if (user != st.users.end()) {
        auto known = st.holders.find(user->second);
        if (known != st.holders.end()) return known->second.fd;
        st.users.erase(user);
    }
    struct stat file;
    if (::fstat(fd, &file) != 0) return -1;
    const FileKey key{file.st_dev, file.st_ino};
    auto h = st.holders.find(key);
    if (h == st.holders.end()) {
        int hfd = open_holder(fd);
        if (hfd < 0) return -1;
        h = st.holders.emplace(key, Holder{hfd, 0}).first;
    }
    st.users.emplace(fd, key);
    ++h->second.users;
    return h->second.fd;
}

int lock_command(int cmd) {
    switch (cmd) {
    case F_SETLK:
        return F_OFD_SETLK;
    case F_SETLKW:
        return F_OFD_SETLKW;
    case F_GETLK:
        return F_OFD_GETLK;
    default:
        return 0;
    }
}

// The fcntl() SQLite's unix layer calls. Record-lock commands go to the file's holder as
// open-file-description locks; every other command (SQLite passes an int with those) is passed
// through unchanged.
int descriptor_fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    const int ofd_cmd = lock_command(cmd);
    if (ofd_cmd == 0) {
        int arg = va_arg(ap, int);
        va_end(ap);
        return real_fcntl(fd, cmd, arg);
    }
    auto* request = va_arg(ap, struct flock*);
    va_end(ap);
    struct flock l = *request;
    if (l.l_whence == SEEK_CUR) {
        // Relative to fd's offset, which the holder does not share.
        off_t here = ::lseek(fd, 0, SEEK_CUR);
        if (here < 0) return -1;
        l.l_start += here;
        l.l_whence = SEEK_SET;
    }
    l.l_pid = 0;  // required for open-file-description locks
    int holder = holder_for(fd);
    if (holder < 0) return -1;
    int rc = real_fcntl(holder, ofd_cmd, &l);
    if (rc == 0 && cmd == F_GETLK) {
        // SQLite reads only l_type (F_UNLCK: nobody else holds a conflicting lock). A holder of
        // an open-file-description lock is reported with l_pid -1, another program's ordinary
        // lock with its process id.
        request->l_type = l.l_type;
        request->l_whence = l.l_whence;
        request->l_start = l.l_start;
        request->l_len = l.l_len;
        request->l_pid = l.l_pid;
    }
    return rc;
}

// The close() SQLite's unix layer calls: the last locking descriptor of a file frees its holder.
int descriptor_close(int fd) {
    {
        State& st = state();
        std::lock_guard<std::mutex> lock(st.mu);
        auto user = st.users.find(fd);
        if (user != st.users.end()) release_user(st, user);
    }
    return real_close(fd);
}

// A forked child shares the parent's holders and with them the parent's locks: it must neither
// use nor release them, so it closes its copies (the parent keeps its own) and starts afresh.
void before_fork() { state().mu.lock(); }
void after_fork_parent() { state().mu.unlock(); }
void after_fork_child() {
    State& st = state();
    for (auto& [key, h] : st.holders) real_close(h.fd);
    st.holders.clear();
    st.users.clear();
    st.mu.unlock();
}

bool install() {
    if (sqlite3_initialize() != SQLITE_OK) return false;
    state();
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xGetSystemCall) return false;
    real_fcntl = reinterpret_cast<FcntlFn>(vfs->xGetSystemCall(vfs, "fcntl"));
    real_close = reinterpret_cast<CloseFn>(vfs->xGetSystemCall(vfs, "close"));
    if (!real_fcntl || !real_close) return false;
    if (pthread_atfork(before_fork, after_fork_parent, after_fork_child) != 0) return false;
    // close() first: a descriptor must never lock through a holder without its close being seen.
    if (vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(descriptor_close)) != SQLITE_OK)
        return false;
    return vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(descriptor_fcntl)) ==
           SQLITE_OK;
}

// In force from the moment the library is loaded, before any caller can open a database.
const bool installed_at_load = install_file_locks();

}  // namespace

bool install_file_locks() {
    static const bool ok = install();
    return ok;
}

}  // namespace rt
