#pragma once
// The update download's writer: the chunks of a download written to its file
// and hashed beside the transfer, and the file flushed while it grows.

#include "app/core/safe_file.h"
#include "app/core/security.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace app::core::updater {

// The size of a download's chunks, the transfer's buffer among them.
inline constexpr qsizetype CHUNK = 262144;
// How much of a download is written before the disk is set to write it out,
// and before what has gone out is flushed from the disk's own cache: the final
// sync then waits for the last few megabytes instead of the whole file.
inline constexpr qint64 WRITE_BEHIND = 8LL * 1024 * 1024;

// Writes a download's chunks to its file and hashes them on a thread of its
// own, so the transfer goes on reading and decrypting while the last chunk is
// written and hashed. At most QUEUED chunks wait (the transfer waits for room
// beyond them); the buffers go round between the two threads.
//
// A third thread flushes the file while it grows. Setting the disk writing
// (write_behind) only fills the disk's own cache, and the final sync then
// waited for the whole file to leave it; a flush takes a while, so it is
// neither the writer's nor the transfer's to wait for. A failed flush stops
// the download: the system tells it once, and the final sync could pass.
class ChunkWriter {
public:
    // Raises std::system_error when a thread cannot be started.
    explicit ChunkWriter(safe_file::Held& file);
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;
    // A download given up leaves the chunks still waiting unwritten.
    ~ChunkWriter();

    // An empty buffer of CHUNK bytes' room, a used one when one has come back.
    QByteArray buffer();
    // False once a write has failed: nothing more is written.
    bool put(QByteArray&& chunk);
    // Waits until every chunk put is written and hashed; true when all were written.
    bool finish();
    // The digest of what was written; only after `finish`.
    QString hex() { return hash_.hex(); }

private:
    static constexpr size_t QUEUED = 32;

    void run();
    // Flushes what is written whenever WRITE_BEHIND more has come since the
    // last flush, until the end; the final sync flushes the rest.
    void flush_while_written();
    // Nothing more is written, and the transfer is let go of its wait for room.
    void fail();

    safe_file::Held& file_;
    security::Sha256 hash_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::condition_variable grown_;
    std::deque<QByteArray> queue_;
    std::vector<QByteArray> spare_;
    qint64 written_ = 0;  // written and hashed
    qint64 flushed_ = 0;  // on the disk by the last flush
    bool ended_ = false;
    bool failed_ = false;
    // Last: they start once everything they read is made.
    std::thread thread_;
    std::thread flusher_;
};

}  // namespace app::core::updater
