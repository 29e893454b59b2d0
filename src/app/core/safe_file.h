#pragma once
// Writing files so that a crash or a kill never leaves half a file under its
// final name: exclusive creation with owner-only access, an advisory lock held
// while the file is being written (so a start-up sweep can tell a live temporary
// from one a killed process left), sync, and rename into place with the folder
// synced after.
#include <QDateTime>
#include <QString>

namespace app::core::safe_file {

// A file this process is writing: created exclusively (mode 0600, never through
// a link) and locked for as long as the object lives. Removed on destruction
// unless `keep` was called.
class Held {
public:
    // Raises std::runtime_error (system reason) when the file cannot be created.
    explicit Held(const QString& path);
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();
    int fd() const { return fd_; }
    const QString& path() const { return path_; }
    // Writes all of `size` bytes; raises on failure.
    void write(const char* data, qint64 size);
    // Starts the disk writing what was written since the last call, without
    // waiting for it, so that a large file written in pieces is mostly on the
    // disk by the time `sync` is called instead of all of it being written
    // then. A failure here is left for `sync` to report.
    void write_behind();
    // Flushes the content to the disk; raises on failure.
    void sync();
    // Flushes what was written so far, leaving metadata the content does not
    // need for the closing `sync`; safe while another thread goes on writing.
    // Raises on failure. A failure is told once: whoever sees it must keep it,
    // as a later `sync` may then succeed over the lost pages.
    void sync_data();
    // Renames the file onto `final_path` (replacing it) and syncs the folder;
    // the file is then no longer removed on destruction.
    void commit_as(const QString& final_path);
    // Leaves the file where it is on destruction.
    void keep() { keep_ = true; }

private:
    QString path_;
    int fd_ = -1;
    bool keep_ = false;
    qint64 written_ = 0;
    qint64 behind_ = 0;  // where the writing started by write_behind has reached
};

// The system's reason for the last failure (errno), as text.
QString last_error();
// Syncs a folder's entries (after a rename or an unlink); false on failure.
bool sync_dir(const QString& folder);
// Syncs a file's content; false on failure.
bool sync_file(const QString& path);
// Removes `path` and its "-wal", "-shm" and "-journal" companions when no
// process holds the file's lock; true when it was removed.
bool remove_if_unheld(const QString& path);
// Sets a file's modification time (the access time too); false on failure.
bool set_mtime(const QString& path, const QDateTime& when);
// Removes the companions of an SQLite file.
void remove_companions(const QString& path);

}  // namespace app::core::safe_file
