// Files written whole or not at all, readable by their owner only: the one way the system writes
// a file (backups, lists and their checksums, print files and listings).
#pragma once

#include <string>
#include <string_view>

namespace rt::io {

// Why a write failed: the step that failed and the C library's error number of it.
struct WriteError {
    enum class Step {
        none,
        is_folder,    // the target names a folder
        not_a_file,   // the target names a pipe, a device or a socket
        create,       // no new file could be made beside the target
        write,
        sync,         // the flush to disk or the close of the new file
        rename,       // the new file could not replace the target
    };
    Step step = Step::none;
    int err = 0;
    // The clerk's words for `err` (system_error_text).
    std::string reason() const;
};

// A system error number in the clerk's words: "磁盘已满" for ENOSPC, "没有权限" for EACCES and
// the other common ones; any other by its number.
std::string system_error_text(int err);

// A file replaced at once. open() makes a new file in the target's folder, with mode 0600 whatever
// the umask: a file without a name where the file system offers one (so a kill leaves nothing),
// else a hidden one beside the target, never an existing name. It first removes the hidden
// temporaries in the folder whose writer was killed. write() appends to the new file in blocks;
// commit() flushes it to disk, gives it the target's name (a rename over the target, which thus
// keeps no wider mode than 0600, whatever it had) and flushes the folder so that the name
// survives a crash; a failure of that last flush is a failure of the write. A failure at any step
// closes and removes the new file: later write() and commit() calls fail with the same error
// until open() starts again. A file dropped before a successful commit leaves nothing behind and
// the target as it was. A target that is not a regular file is refused.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(std::string_view bytes);
    // A name of the new file, for a writer that opens and fills it itself (a PDF writer); it opens
    // the file without creating it, so that its mode stays 0600. For a file without a name it is
    // the descriptor's name under /proc/self/fd. Empty before open() and after a failure.
    const std::string& temp_path() const { return m_tmp; }
    bool commit();

    const std::string& path() const { return m_path; }
    const WriteError& error() const { return m_error; }

private:
    bool fail(WriteError::Step step, int err);
    void discard();
    bool flush();
    // Gives the new file without a name one: the target's when there is none, else a hidden one.
    bool name_unnamed(bool& in_place);

    std::string m_path;
    std::string m_tmp;
    bool m_unnamed = false;  // m_tmp names the descriptor, not a file in the folder
    bool m_failed = false;
    int m_fd = -1;
    std::string m_buffer;
    WriteError m_error;
};

// Whether open() may make a file without a name where the file system offers one (the default);
// off, it always makes a hidden named one. Process-wide, for tests of that way.
void set_unnamed_temporaries(bool allowed);

// The whole of `bytes` as the file `path`, through an AtomicFile.
bool write_file(const std::string& path, std::string_view bytes, WriteError* error = nullptr);

// The folder `path` and its missing parents; each folder made here gets mode 0700 whatever the
// umask, folders that exist keep theirs. False with the reason when a part cannot be made or is
// not a folder.
bool make_private_folders(const std::string& path, std::string* why = nullptr);

}  // namespace rt::io
